// The boundary files (tests/reference/Boundaries.h) through the library's
// pure steps against the readers written from their rules, and the report of
// the edges of the rules that the generators reach: each edge noted by the
// reference readers (tests/reference/Notes.h) is counted over the boundary
// files and over the differential's generated sets, and every edge must be
// reached by the boundary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Boundaries.h"
#include "FromLibrary.h"
#include "Generators.h"
#include "Notes.h"
#include "Reference.h"
#include "address/AddressReader.h"
#include "address/AddressScan.h"
#include "comment/CommentReader.h"
#include "program/ProgramReader.h"

namespace quorvane {
namespace {

using reference::BoundaryFile;
using reference::Bytes;
using reference::FromResult;
using reference::Kind;
using reference::Outcome;
namespace note = reference::note;

// Runs the library step that takes a borrowed view and turns its result into the same Outcome type
// the reference readers return, so the two can be compared with ==. The view points into f, so f
// has to outlive the call.
Outcome Pure(Kind kind, const Bytes& f) {
    const ByteView file(f.data(), f.size());
    switch (kind) {
        case Kind::kProgram: return FromResult(ParseProgram(file));
        case Kind::kComment: return FromResult(ParseComment(file));
        case Kind::kParameter: return FromResult(ParseParameter(file));
    }
    // Reached only for a value that no case names; the switch has no default, so a new Kind needs
    // its own case here.
    return {};
}

// The program's step over a block it owns, which starts with 68 bytes of room for the step index.
Outcome ProgramInItsBlock(const Bytes& f) {
    Block block = AllocateBlock(f.size());
    // data() of an empty container may be null, and memcpy must not be given a null pointer even
    // for zero bytes, so an empty file skips the copy.
    if (!f.empty()) std::memcpy(block.get(), f.data(), f.size());
    // The move hands the block over to the parser, so the block must not be used after this line.
    // The size is passed separately and comes from f, which the move leaves untouched.
    return FromResult(ParseProgram(std::move(block), f.size()));
}

// Every boundary file of a kind, the growth and large programs with the program's.
std::vector<BoundaryFile> AllBoundaryFiles(Kind kind) {
    std::vector<BoundaryFile> files = reference::BoundaryFiles(kind);
    if (kind == Kind::kProgram) {
        // The elements of an initializer list are const, so each list is copied into more by
        // value; that copy is what lets the inner loop move the files out. The additions follow
        // the basic files, which fixes the file numbers printed in failure messages.
        for (auto more : {reference::GrowthPrograms(), reference::LargeBoundaryPrograms()}) {
            for (BoundaryFile& b : more) files.push_back(std::move(b));
        }
    }
    return files;
}

TEST(Boundaries, PureStepsMatchTheRules) {
    for (Kind kind : reference::kKinds) {
        std::map<std::string, std::pair<long, long>> families;  // files, read
        const std::vector<BoundaryFile> files = AllBoundaryFiles(kind);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const BoundaryFile& b = files[i];
            const Outcome want = reference::Read(kind, b.file);
            const Outcome got = Pure(kind, b.file);
            // ASSERT leaves the test at the first mismatch, so later files and kinds are not
            // compared in that run. The file number is the index into AllBoundaryFiles(kind), not
            // a position within the family.
            ASSERT_EQ(got, want) << Name(kind) << ", " << b.family << ", file " << i << " (" << b.file.size()
                                 << " bytes)\n  library:   " << reference::Describe(got, &want)
                                 << "\n  reference: " << reference::Describe(want, &got);
            if (kind == Kind::kProgram) {
                // The same bytes go through the overload that owns its memory, which must agree
                // with the reference just as the view overload above did.
                const Outcome inBlock = ProgramInItsBlock(b.file);
                ASSERT_EQ(inBlock, want) << b.family << ", file " << i << ", in its own block: "
                                         << reference::Describe(inBlock, &want);
            }
            if (kind == Kind::kParameter) {
                // Every way of scanning finds the same block and the same slot 20.
                const ByteView file(b.file.data(), b.file.size());
                // The portable scan is the baseline; each of the other two paths must match it in
                // all three fields.
                const ScanEnd portable = ScanForSettingsBlock(file, ScanPath::kPortable);
                for (const ScanPath path : {ScanPath::kVector, ScanPath::kWideVector}) {
                    const ScanEnd vector = ScanForSettingsBlock(file, path);
                    ASSERT_EQ(portable.block, vector.block) << b.family << ", file " << i;
                    ASSERT_EQ(portable.record, vector.record) << b.family << ", file " << i;
                    ASSERT_EQ(portable.value, vector.value) << b.family << ", file " << i;
                }
            }
            // The first file of a family creates its entry with both counts at zero, and the
            // references make the increments change the map itself. A null outcome counts as a
            // file but not as read: five files with two null outcomes print as 5 files, 3 read.
            auto& [count, read] = families[b.family];
            ++count;
            read += want.null ? 0 : 1;
        }
        for (const auto& [family, counts] : families) {
            std::printf("%s, %s: %ld files, %ld read\n", Name(kind), family.c_str(), counts.first, counts.second);
        }
    }
}

// The edges of each reader's rules, as the reference readers note them.
std::vector<std::string> Edges(Kind kind) {
    // The strings are built with the same note helpers that name the edges elsewhere, because
    // GeneratorsReachEveryEdge looks each one up by its exact text. A kind without a case would
    // give an empty list, and that test would then check nothing for it.
    std::vector<std::string> edges;
    switch (kind) {
        case Kind::kParameter:
            // Three edges for each c from 0 to 62 make 189; the next loop takes 63 to 255 with one
            // edge each, so the two ranges cover every byte value once.
            for (int c = 0; c <= 62; ++c) {
                for (int d = -1; d <= 1; ++d) edges.push_back(note::SettingsTag(c, d));
            }
            for (int c = 63; c <= 255; ++c) edges.push_back(note::WrappedTag(c));
            for (int lane = 0; lane < 32; ++lane) edges.push_back(note::BlockLane(lane));
            for (int tail = 7; tail <= note::kLongestNotedTail; ++tail) edges.push_back(note::BlockTail(tail));
            for (int code = 0; code < 256; ++code) edges.push_back(note::EntryCode(code));
            for (int flag = 0; flag <= 3; ++flag) edges.push_back(note::EntryFlag(flag));
            for (int inside = 0; inside < 4; ++inside) edges.push_back(note::EntryCut(inside));
            for (const auto& [formByte, formChar] : std::vector<std::pair<int, int>>{
                     {0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}, {0x02, 0x31}, {0x02, 0x32}, {0x02, 0x33}}) {
                edges.push_back(note::RecordForm(formByte, formChar));
            }
            edges.push_back(note::kRecordWithoutEffect);
            for (const auto& [formByte, formChar] :
                 std::vector<std::pair<int, int>>{{0x00, 0x30}, {0x01, 0x31}, {0x01, 0x32}, {0x01, 0x33}}) {
                edges.push_back(note::RecordNearTheEnd(formByte, formChar));
            }
            // A copying record's value is wholly inside for any distance; cut,
            // only when the block's seven bytes end before it does.
            for (int distance = 1; distance <= note::kLongestNotedDistance; ++distance) {
                // Distances up to 7 add all three variants, distance 8 adds variants 2 and 1, and
                // from 9 on only variant 2 is expected. Raising either limit below would demand an
                // edge that the rule above excludes.
                edges.push_back(note::CopyingRecord(distance, 2));
                if (distance <= 8) edges.push_back(note::CopyingRecord(distance, 1));
                if (distance <= 7) edges.push_back(note::CopyingRecord(distance, 0));
            }
            edges.push_back(note::kNoSettingsBlock);
            for (int size = 256; size <= 264; ++size) edges.push_back(note::ParameterSize(size));
            break;
        case Kind::kComment:
            edges.push_back(note::kCountCut);
            for (int n : {0, -1, 1, 2, 3, 4, 32767}) edges.push_back(note::CommentCount(n));
            for (int s = 0; s <= 8; ++s) edges.push_back(note::TrailerCut(s));
            for (const char* e : {note::kEntriesCut, note::kNegativeSlotCount, note::kZeroSlotCount, note::kSlotTotalZero,
                                  note::kSlotTotalLargest, note::kSlotTotalTooLarge}) {
                edges.push_back(e);
            }
            // The widths cluster on both sides of 8, 24 and 32, where an off-by-one would show.
            for (int w : {0, 1, 2, 7, 8, 9, 23, 24, 25, 31, 32, 33, 34, 40, 41}) edges.push_back(note::FileWidth(w));
            for (int r = 0; r <= 9; ++r) edges.push_back(note::WidthRemainder(r));
            for (int over = 1; over <= 8; ++over) edges.push_back(note::SlotOverrun(over));
            for (const char* where : {"first", "in the middle", "last"}) edges.push_back(note::BlankEntry(where));
            for (int at = 0; at < 8; ++at) edges.push_back(note::NearlyBlank(at));
            break;
        case Kind::kProgram:
            for (const char* e : {note::kLengthZero, note::kCodeCut, note::kStepCountCut, note::kSkipLengthZero,
                                  note::kSkipCodeCut, note::kRunsPastTheEnd, note::kSkippedToTheEnd, note::kTakerToTheEnd,
                                  note::kSelfCloseByteCut, note::kConditionByteCut, note::kMarkingFails, note::kDense,
                                  note::kLongBody}) {
                edges.push_back(e);
            }
            // One below 65536, exactly 65536, and one above.
            for (int n = 65535; n <= 65537; ++n) edges.push_back(note::EntryTotal(n));
            break;
    }
    return edges;
}

// Files of each generated set the differential reads, per set.
constexpr int kGeneratedPerSet = 300;

// Only the boundary files decide whether this passes; the counts for the generated sets are
// printed for information.
TEST(Boundaries, GeneratorsReachEveryEdge) {
    for (Kind kind : reference::kKinds) {
        // How many files reached each edge: boundary files, and the generated sets.
        std::map<std::string, std::pair<long, long>> reached;
        reference::Notes notes;
        auto tally = [&](const Bytes& f, bool boundary) {
            // One Notes object serves all files, so it is emptied first or a file would be
            // credited with the edges of the one before it.
            notes.clear();
            (void)reference::Read(kind, f, &notes);
            // A file may note one edge several times but should count once. unique drops only
            // neighbouring duplicates, hence the sort: a, b, a becomes a, a, b and then a, b.
            std::sort(notes.begin(), notes.end());
            notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
            // The conditional picks one of the two counters as an lvalue, so the increment lands
            // in the map; a new edge starts at zero in both.
            for (const std::string& n : notes) (boundary ? reached[n].first : reached[n].second) += 1;
        };
        for (const BoundaryFile& b : AllBoundaryFiles(kind)) tally(b.file, true);
        for (reference::Shape shape : reference::kShapes) {
            // A fixed seed per kind and shape makes every run generate the same files. The factor
            // 16 keeps seeds of different kinds apart as long as shape values stay below 16: kind
            // 1 with shape 2 gives 0x5EED0012.
            reference::Rng rng(0x5EED0000u + static_cast<unsigned>(kind) * 16 + static_cast<unsigned>(shape));
            for (int i = 0; i < kGeneratedPerSet; ++i) tally(reference::Generate(kind, shape, rng), false);
        }
        std::printf("%s: files reaching each edge (boundary files / %d generated files of each set)\n", Name(kind),
                    kGeneratedPerSet);
        int missing = 0;
        // Only listed edges are printed and checked; a note that Edges does not list stays in the
        // map without being reported.
        for (const std::string& edge : Edges(kind)) {
            // An edge that no file reached has no entry and reads as 0 in both columns. One
            // reached only by generated files has an entry whose first count is 0, and it fails as
            // well.
            const auto it = reached.find(edge);
            const long boundary = it == reached.end() ? 0 : it->second.first;
            const long generated = it == reached.end() ? 0 : it->second.second;
            std::printf("  %-78s %7ld %7ld\n", edge.c_str(), boundary, generated);
            if (boundary == 0) ++missing;
            // EXPECT lets the loop go on, so one run prints the whole table and names every edge
            // that is missing.
            EXPECT_GT(boundary, 0) << Name(kind) << ": no boundary file reaches \"" << edge << "\"";
        }
        std::printf("%s: %zu edges, %d not reached\n", Name(kind), Edges(kind).size(), missing);
    }
}

}  // namespace
}  // namespace quorvane
