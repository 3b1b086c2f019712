// Faults injected at every point through the exports, in a test build of the
// core (the seams of common/Block.h and file/TFile.h):
// - every allocation of every reader fails, once and from then on: the result
//   is null, outLen untouched, and no block is left allocated;
// - each GetSize, Seek and Read of each reader fails or comes up short (0
//   bytes, 1 byte, all but one): the result is what the reader gives for the
//   file cut to what arrived.
// Each injection is seen to fire: the seams count what they changed.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FromExports.h"
#include "FromLibrary.h"
#include "Generators.h"
#include "Reference.h"
#include "comment/CommentLayout.h"
#include "common/Block.h"
#include "file/TFile.h"
#include "program/ProgramLayout.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using reference::Bytes;
using reference::Kind;
using reference::Outcome;

constexpr std::int32_t kUntouched = 0x5A5A5A5A;

Outcome Call(Kind kind, const std::string& path) {
    std::int32_t length = kUntouched;
    void* block = reference::ExportOf(kind)(path.c_str(), &length);
    return reference::FromCall(block, length, kUntouched, [](void* p) { FreeLadderData(p); });
}

struct Fixture {
    const char* name;
    Kind kind;
    Bytes file;
};

Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

// Files that take each reader down each of its paths: read, refused after
// its blocks are allocated, and (programs) a step index that grows six times.
std::vector<Fixture> Fixtures() {
    reference::Rng rng(404);
    const Bytes program = reference::ProgramOfBlocks(6, rng);
    const Bytes large = reference::ProgramOfBlocks(3500, rng);  // over 64 KiB: its header is read first
    Bytes zeroLength = program;
    zeroLength.push_back(0);  // a last record of length 0: the walk is refused after it has made entries
    zeroLength.push_back(0x10);
    Bytes unclosed = program;
    unclosed.insert(unclosed.end(), {0x03, 0x00, 0x00});  // a branch opened at the end: no block can close
    const Bytes comment = reference::ValidComment(rng);
    const Bytes parameter = reference::ValidParameter(rng);
    return {
        {"program", Kind::kProgram, program},
        {"large program", Kind::kProgram, large},
        {"program with an empty body", Kind::kProgram, WithByte(Bytes(68, 0), 42, 1)},
        {"program refused by its walk", Kind::kProgram, zeroLength},
        // 20,000 records of one byte each: an entry for every body byte, more than the room left before the body.
        {"program of one-byte records", Kind::kProgram, WithByte(Bytes(68 + 20000, 0x01), 42, 1)},
        {"program refused by its marking", Kind::kProgram, unclosed},
        {"comment", Kind::kComment, comment},
        {"comment without entries", Kind::kComment, WithByte(WithByte(comment, 72, 0), 73, 0)},
        {"parameter", Kind::kParameter, parameter},
        {"parameter without a settings block", Kind::kParameter, Bytes(400, 0x41)},
    };
}

class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("quorvane-faults-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const fs::path p = path_ / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

private:
    fs::path path_;
};

// Watches the calling thread's allocations for as long as it lives.
class Watch {
public:
    explicit Watch(long failAt = -1, bool andAfter = false, long failThrough = -1) {
        counts_.failAt = failAt;
        counts_.andAfter = andAfter;
        counts_.failThrough = failThrough;
        seam::tAllocations = &counts_;
    }
    ~Watch() { seam::tAllocations = nullptr; }
    const seam::Allocations& counts() const { return counts_; }

private:
    seam::Allocations counts_;
};

// A failed allocation either refuses the file (null, outLen untouched) or is
// made good by a smaller request (the shared read asks for less room before
// the body): then the result is the one the file gives. Either way nothing
// stays allocated but the block handed over, which the caller releases.
TEST(Faults, EveryAllocationFailsOnceAndFromThenOn) {
    Folder folder;
    long points = 0;
    long refused = 0;
    long madeGood = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write("f.bin", fx.file);
        const Outcome clean = reference::Read(fx.kind, fx.file);
        long calls = 0;
        {
            Watch watch;
            EXPECT_EQ(Call(fx.kind, path), clean);
            calls = watch.counts().calls;
            EXPECT_EQ(watch.counts().live, 0) << "left allocated after the call";
        }
        ASSERT_GT(calls, 0);
        points += calls;
        for (bool andAfter : {false, true}) {
            for (long at = 0; at < calls; ++at) {
                SCOPED_TRACE("allocation " + std::to_string(at) + (andAfter ? " and every later one" : " alone"));
                Watch watch(at, andAfter);
                const Outcome got = Call(fx.kind, path);
                EXPECT_EQ(watch.counts().failed, andAfter ? watch.counts().calls - at : 1) << "failures injected";
                const bool refusal = got == reference::RefusedUntouched();
                EXPECT_TRUE(refusal || got == clean) << reference::Describe(got, &clean);
                (refusal ? refused : madeGood) += 1;
                EXPECT_EQ(watch.counts().live, 0) << "left allocated after the call";
            }
        }
    }
    std::printf("%ld allocation points, each failed alone and from then on: %ld refusals, %ld made good\n", points,
                refused, madeGood);
    EXPECT_GE(points, static_cast<long>(Fixtures().size()));
    EXPECT_GT(refused, 0);
}

// A step index that outgrows its room asks for more than it needs; where
// that cannot be had (a 32-bit host's address space is short), the room the
// rest of the body needs is counted and asked for; where that cannot be had
// either, the block shrinks to the body and the walk is made again in a
// block of the result's size. The file is read either way.
TEST(Faults, GrowthRefusedTakesTheRoomCountedForTheRest) {
    Folder folder;
    for (const std::size_t records : {20000u, 200000u}) {
        SCOPED_TRACE(std::to_string(records) + " three-byte records");
        // Each a block of its own: an entry for every three body bytes, more than the room holds.
        Bytes file = WithByte(Bytes(68, 0), 42, 1);
        for (std::size_t r = 0; r < records; ++r) file.insert(file.end(), {0x03, 0x30, 0x00});
        const std::string path = folder.Write("MAIN.PRG", file);
        const Outcome clean = reference::Read(Kind::kProgram, file);
        ASSERT_NE(clean, reference::RefusedUntouched());
        long plain = 0;
        {
            Watch watch;
            ASSERT_EQ(Call(Kind::kProgram, path), clean);
            plain = watch.counts().calls;
        }
        // The first allocation is the block the file is read into; the next
        // one is the first growth.
        {
            Watch watch(1);
            EXPECT_EQ(Call(Kind::kProgram, path), clean);
            EXPECT_EQ(watch.counts().calls, plain + 1) << "one more request: the room counted";
            EXPECT_EQ(watch.counts().live, 0);
        }
        // Both growths refused: the body alone, then the result's block.
        {
            Watch both(1, false, 2);
            EXPECT_EQ(Call(Kind::kProgram, path), clean);
            EXPECT_EQ(both.counts().live, 0);
        }
        // And that block refused too: out of memory, nothing left allocated.
        {
            Watch all(1, false, 4);
            EXPECT_EQ(Call(Kind::kProgram, path), reference::RefusedUntouched());
            EXPECT_EQ(all.counts().live, 0);
        }
    }
}

// The bytes a reader examines when its file calls deliver less: the file's
// first bodyAt bytes as far as they arrived (0 for the others), then the body
// bytes that arrived.
std::size_t BodyAt(Kind kind) {
    switch (kind) {
        case Kind::kProgram: return kProgramHeaderSize;
        case Kind::kComment: return kCommentHeaderSize;
        case Kind::kParameter: return 0;
    }
    return 0;
}

Bytes Arrived(const Bytes& file, std::size_t bodyAt, const std::vector<std::pair<std::size_t, std::size_t>>& missing,
              std::size_t end) {
    Bytes image(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(end, file.size())));
    for (const auto& [from, to] : missing) {
        for (std::size_t i = from; i < to && i < image.size(); ++i) image[i] = 0;
    }
    if (image.size() < bodyAt && file.size() >= bodyAt) image.resize(bodyAt, 0);
    return image;
}

TEST(Faults, ShortReadsAndFailedCallsGiveTheFileCutToWhatArrived) {
    using ReadFault = seam::FileFaults::ReadFault;
    Folder folder;
    long injected = 0;
    long seeksFailed = 0;  // positionings that failed (they follow a short first part only)
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write("f.bin", fx.file);
        const std::size_t bodyAt = BodyAt(fx.kind);
        seam::FileFaults seen;
        seam::tFileFaults = &seen;
        const Outcome clean = Call(fx.kind, path);
        seam::tFileFaults = nullptr;
        ASSERT_EQ(clean, reference::Read(fx.kind, fx.file));
        ASSERT_LE(seen.calls, 16);

        // Each call alone; a short Read that is not the last is also tried with
        // the positioning that follows it failing.
        std::size_t readFrom = 0;  // where the next read starts: the clean run reads the file in order
        for (long at = 0; at < seen.calls; ++at) {
            const seam::FileCall call = seen.seen[at];
            const std::size_t asked = call == seam::FileCall::kRead ? seen.asked[at] : 0;
            const bool last = call == seam::FileCall::kRead && readFrom + asked >= fx.file.size();
            const std::vector<ReadFault> faults =
                call == seam::FileCall::kRead
                    ? std::vector<ReadFault>{ReadFault::kNothing, ReadFault::kOneByte, ReadFault::kAllButOne}
                    : std::vector<ReadFault>{ReadFault::kNothing};
            for (ReadFault fault : faults) {
                for (bool seekFails : {false, true}) {
                    if (seekFails && (call != seam::FileCall::kRead || last)) continue;
                    SCOPED_TRACE("call " + std::to_string(at) + " fault " + std::to_string(static_cast<int>(fault)) +
                                 (seekFails ? " and the positioning after it" : ""));
                    const std::size_t got = fault == ReadFault::kNothing   ? 0
                                            : fault == ReadFault::kOneByte ? std::min<std::size_t>(asked, 1)
                                                                           : (asked > 0 ? asked - 1 : 0);
                    if (call == seam::FileCall::kRead && got == asked) continue;  // a fault that changes nothing
                    Bytes arrived;
                    if (call == seam::FileCall::kGetSize) {
                        arrived.clear();  // no size: as a file that cannot be opened
                    } else if (call == seam::FileCall::kSeek) {
                        arrived = Arrived(fx.file, bodyAt, {}, readFrom);
                    } else if (last) {
                        arrived = Arrived(fx.file, bodyAt, {}, readFrom + got);
                    } else {
                        // A short first part: what it missed reads as 0; the rest comes after a positioning.
                        arrived = Arrived(fx.file, bodyAt, {{readFrom + got, readFrom + asked}},
                                          seekFails ? readFrom + asked : fx.file.size());
                    }
                    seam::FileFaults faulty;
                    faulty.faultAt = at;
                    faulty.alsoAt = seekFails ? at + 1 : -1;
                    faulty.read = fault;
                    seam::tFileFaults = &faulty;
                    const Outcome result = Call(fx.kind, path);
                    seam::tFileFaults = nullptr;
                    const bool seekFailed = seekFails && faulty.calls > at + 1 && faulty.seen[at + 1] == seam::FileCall::kSeek;
                    EXPECT_EQ(faulty.fired, seekFailed ? 2 : 1) << "faults injected";
                    if (seekFailed) ++seeksFailed;
                    const Outcome want = reference::Read(fx.kind, arrived);
                    EXPECT_EQ(result, want) << "library: " << reference::Describe(result, &want)
                                            << "\n  rules:   " << reference::Describe(want, &result);
                    ++injected;
                }
            }
            if (call == seam::FileCall::kRead) readFrom += asked;
        }
    }
    std::printf("%ld faults injected into file calls, %ld of them with a failed positioning\n", injected, seeksFailed);
    EXPECT_GT(seeksFailed, 0);
}

}  // namespace
}  // namespace quorvane
