// Faults that are seen to fire, through the exports of the test build of the
// core (the seams of common/Block.h and file/TFile.h). Every injection is
// counted by its seam, and each test asserts that it fired:
// - the growth of the step index fails at each of its steps, on programs that
//   are read when nothing fails: the result is a refusal or the clean one;
// - no allocation asks for more than the one rule below allows;
// - system calls interrupted by an error the platform retries (EINTR) and
//   reads that transfer less than asked change nothing;
// - the bytes a short read did not deliver are counted (and, with
//   AddressSanitizer, poisoned, so that a reader touching them stops the test);
// - the pure and the file steps refuse what memory cannot hold with kOutOfMemory;
//   a file size at the limit of a signed 32-bit length passes the size test,
//   one more is refused.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Boundaries.h"
#include "FromExports.h"
#include "FromLibrary.h"
#include "Generators.h"
#include "Reference.h"
#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "common/Block.h"
#include "common/Checked.h"
#include "file/TFile.h"
#include "program/ProgramReader.h"
#include "support/ZeroPages.h"

namespace quorvane {
namespace {

using reference::BoundaryFile;
using reference::Bytes;
using reference::Kind;
using reference::Outcome;

// The one rule every allocation of every reader keeps: it asks for at most
// 16 bytes for every byte of the file, and 16 KiB more. (The result of a
// program is at most 9 bytes for every body byte; the step index is grown
// ahead of need by at most half again.)
constexpr std::uint64_t kBytesPerFileByte = 16;
constexpr std::uint64_t kBytesBeyond = 16 * 1024;

constexpr std::uint64_t Allowed(std::size_t fileSize) { return kBytesPerFileByte * fileSize + kBytesBeyond; }

constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// A folder of its own under the system's temporary folder; one file per kind in it.
class Folder {
public:
    Folder()
        : path_(std::filesystem::temp_directory_path() /
                ("quorvane-faults-seen-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(Kind kind, const Bytes& bytes) const {
        const std::filesystem::path p = path_ / Name(kind);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out ? p.string() : std::string();
    }

private:
    // Named as a project's files are.
    static const char* Name(Kind kind) {
        switch (kind) {
            case Kind::kProgram: return "MAIN.program.bin";
            case Kind::kComment: return "MAIN.comment.bin";
            case Kind::kParameter: return "MAIN.parameter.bin";
        }
        return "MAIN.bin";
    }
    std::filesystem::path path_;
};

// What one call of a reader's export gave, with what its seams saw.
struct Watched {
    Outcome outcome;
    seam::Allocations allocations;
    seam::FileFaults files;
};

Watched Call(Kind kind, const std::string& path, seam::Allocations allocations = {}, seam::FileFaults files = {}) {
    Watched w;
    w.allocations = allocations;
    w.files = files;
    seam::tAllocations = &w.allocations;
    seam::tFileFaults = &w.files;
    // No error left over from a call before (an interruption injected then):
    // each retried error must be the one its own call reports.
    errno = 0;
    std::int32_t length = kUntouched;
    void* block = reference::ExportOf(kind)(path.c_str(), &length);
    // Released while watched: a block left allocated is then one the reader kept.
    w.outcome = reference::FromCall(block, length, kUntouched, [](void* p) { FreeLadderData(p); });
    seam::tAllocations = nullptr;
    seam::tFileFaults = nullptr;
    return w;
}

seam::Allocations FailAt(long at, bool andAfter) {
    seam::Allocations a;
    a.failAt = at;
    a.andAfter = andAfter;
    return a;
}

// One file of each kind that takes its reader down each of its paths, read
// and refused: small ones, a program over 64 KiB (its header is read first),
// and a program whose step index grows.
struct Fixture {
    std::string name;
    Kind kind;
    Bytes file;
};

std::vector<Fixture> Fixtures() {
    reference::Rng rng(2323);
    std::vector<Fixture> fixtures = {
        {"program", Kind::kProgram, reference::ProgramOfBlocks(6, rng)},
        {"large program", Kind::kProgram, reference::ProgramOfBlocks(5000, rng)},
        {"comment", Kind::kComment, reference::ValidComment(rng)},
        {"parameter", Kind::kParameter, reference::ValidParameter(rng)},
        {"program with one fault", Kind::kProgram, reference::WithOneFault(Kind::kProgram, rng)},
        {"comment with one fault", Kind::kComment, reference::WithOneFault(Kind::kComment, rng)},
        {"parameter with one fault", Kind::kParameter, reference::WithOneFault(Kind::kParameter, rng)},
    };
    for (const BoundaryFile& b : reference::GrowthPrograms()) {
        if (b.file.size() > 30000 && b.file.size() < 40000) fixtures.push_back({b.family, Kind::kProgram, b.file});
    }
    return fixtures;
}

// The step index outgrows its room at each growth step (one allocation call
// each) on programs that are read when nothing fails; each step's
// allocation fails, alone and with every later one. The result is then a
// refusal (null, outLen untouched) or the clean result, nothing stays
// allocated, and the failure was injected.
TEST(FaultsSeen, GrowthOfTheStepIndexFailsAtEachStep) {
    Folder folder;
    // The calls of a program whose index needs no growth: the block read into, and its final size.
    reference::Rng rng(1);
    std::string path = folder.Write(Kind::kProgram, reference::ProgramOfBlocks(1, rng));
    const long plainCalls = Call(Kind::kProgram, path).allocations.calls;
    std::map<long, long> programsBySteps;          // growth steps: programs
    std::map<long, std::pair<long, long>> byStep;  // growth step failed: refusals, clean results
    long injected = 0;
    for (const BoundaryFile& b : reference::GrowthPrograms()) {
        SCOPED_TRACE(std::string(b.family) + ", " + std::to_string(b.file.size()) + " bytes");
        path = folder.Write(Kind::kProgram, b.file);
        ASSERT_FALSE(path.empty());
        const Outcome want = reference::ReadProgram(b.file);
        const Watched clean = Call(Kind::kProgram, path);
        ASSERT_EQ(clean.outcome, want);
        ASSERT_EQ(clean.allocations.failed, 0);
        // A refused program makes no final allocation: its steps are counted with the read one's.
        const long steps = clean.allocations.calls - plainCalls + (want.null ? 1 : 0);
        if (!want.null) ++programsBySteps[steps];
        for (long at = 0; at < clean.allocations.calls; ++at) {
            for (bool andAfter : {false, true}) {
                SCOPED_TRACE("allocation " + std::to_string(at) + (andAfter ? " and every later one" : " alone"));
                const Watched w = Call(Kind::kProgram, path, FailAt(at, andAfter));
                EXPECT_GE(w.allocations.failed, 1) << "the failure was not injected";
                EXPECT_EQ(w.allocations.live, 0) << "left allocated";
                const bool refused = w.outcome == reference::RefusedUntouched();
                EXPECT_TRUE(refused || w.outcome == want) << reference::Describe(w.outcome, &want);
                EXPECT_LE(w.allocations.largest, Allowed(b.file.size()));
                if (at >= 1 && at <= steps && !want.null) {
                    auto& [refusals, made] = byStep[at];
                    (refused ? refusals : made) += 1;
                }
                ++injected;
            }
        }
    }
    std::printf("growth programs read, by the steps their index grows in the file step:");
    for (const auto& [steps, programs] : programsBySteps) std::printf(" %ld steps: %ld;", steps, programs);
    std::printf("\nstep failed (programs that are read): refusals, clean results:");
    for (const auto& [step, counts] : byStep) std::printf(" step %ld: %ld, %ld;", step, counts.first, counts.second);
    std::printf("\n%ld allocation failures injected\n", injected);
    // Growth steps 1 and 2 are reached, each failed on programs that are read.
    EXPECT_GE(byStep.size(), 2u);
    EXPECT_GT(byStep[1].first + byStep[1].second, 0);
    EXPECT_GT(byStep[2].first + byStep[2].second, 0);
}

// Every allocation of every reader, on the fixtures, the generated sets and
// the boundary files, asks for no more than the rule allows.
TEST(FaultsSeen, EveryAllocationKeepsTheRule) {
    Folder folder;
    double worst = 0;
    std::size_t worstAsked = 0;
    std::size_t worstFile = 0;
    long calls = 0;
    auto check = [&](Kind kind, const Bytes& file, const std::string& what) {
        const std::string path = folder.Write(kind, file);
        ASSERT_FALSE(path.empty());
        const Watched w = Call(kind, path);
        calls += w.allocations.calls;
        EXPECT_LE(w.allocations.largest, Allowed(file.size()))
            << Name(kind) << ", " << what << ": " << w.allocations.largest << " bytes asked for, for a file of "
            << file.size() << " bytes";
        const double ratio = static_cast<double>(w.allocations.largest) / static_cast<double>(Allowed(file.size()));
        if (ratio > worst) {
            worst = ratio;
            worstAsked = w.allocations.largest;
            worstFile = file.size();
        }
    };
    for (const Fixture& fx : Fixtures()) check(fx.kind, fx.file, fx.name);
    for (Kind kind : reference::kKinds) {
        for (reference::Shape shape : reference::kShapes) {
            reference::Rng rng(0xA110Cu + static_cast<unsigned>(kind) * 16 + static_cast<unsigned>(shape));
            for (int i = 0; i < 40; ++i) check(kind, reference::Generate(kind, shape, rng), Name(shape));
        }
        const std::vector<BoundaryFile> boundary = reference::BoundaryFiles(kind);
        for (std::size_t i = 0; i < boundary.size(); i += 97) check(kind, boundary[i].file, boundary[i].family);
    }
    for (const BoundaryFile& b : reference::LargeBoundaryPrograms()) check(Kind::kProgram, b.file, b.family);
    std::printf("%ld allocations; the nearest to the rule (%llu x the file + %llu bytes): %zu bytes for a file of %zu "
                "bytes, %.0f%% of what it allows\n",
                calls, static_cast<unsigned long long>(kBytesPerFileByte), static_cast<unsigned long long>(kBytesBeyond),
                worstAsked, worstFile, 100 * worst);
    EXPECT_GT(calls, 0);
}

// Each open and read the platform layer makes is interrupted once, and three
// times in a row, by the error it retries: the result is the clean one.
TEST(FaultsSeen, InterruptedSystemCallsAreRetried) {
#ifdef _WIN32
    GTEST_SKIP() << "the Win32 file calls have no error that a caller retries";
#else
    Folder folder;
    long injected = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write(fx.kind, fx.file);
        ASSERT_FALSE(path.empty());
        const Watched clean = Call(fx.kind, path);
        ASSERT_EQ(clean.outcome, reference::Read(fx.kind, fx.file));
        ASSERT_GT(clean.files.systemCalls, 0);
        for (long at = 0; at < clean.files.systemCalls; ++at) {
            for (long times : {1L, 3L}) {
                SCOPED_TRACE("system call " + std::to_string(at) + ", " + std::to_string(times) + " times");
                seam::FileFaults faults;
                faults.interruptAt = at;
                faults.interruptions = times;
                const Watched w = Call(fx.kind, path, {}, faults);
                EXPECT_EQ(w.files.interrupted, times) << "the interruption was not injected";
                EXPECT_EQ(w.outcome, clean.outcome) << reference::Describe(w.outcome, &clean.outcome);
                EXPECT_EQ(w.allocations.live, 0);
                injected += w.files.interrupted;
            }
        }
    }
    std::printf("%ld interruptions injected into system calls\n", injected);
#endif
}

// Every system read transfers at most 1, 7 or 4096 bytes: the layer asks
// again until the count is read, and the result is the clean one.
TEST(FaultsSeen, ReadsThatTransferLessAreAskedAgain) {
    Folder folder;
    long cut = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write(fx.kind, fx.file);
        ASSERT_FALSE(path.empty());
        const Watched clean = Call(fx.kind, path);
        for (std::uint32_t chunk : {1u, 7u, 4096u}) {
            if (fx.file.size() > 6000 * std::size_t{chunk}) continue;  // a few thousand reads a file at most
            SCOPED_TRACE("at most " + std::to_string(chunk) + " bytes a read");
            seam::FileFaults faults;
            faults.chunk = chunk;
            const Watched w = Call(fx.kind, path, {}, faults);
            if (fx.file.size() > chunk) {
                EXPECT_GT(w.files.chunked, 0) << "no read was cut short";
            }
            EXPECT_EQ(w.outcome, clean.outcome) << reference::Describe(w.outcome, &clean.outcome);
            cut += w.files.chunked;
        }
    }
    std::printf("%ld system reads cut short\n", cut);
    EXPECT_GT(cut, 0);
}

// A Read that delivers less than asked (nothing, one byte, all but one)
// leaves bytes of the image that did not arrive; the shared read hands them
// to the seam, which counts them (and poisons them under AddressSanitizer, so
// that a reader examining one stops the test).
TEST(FaultsSeen, BytesThatDidNotArriveAreHandedToTheSeam) {
    using ReadFault = seam::FileFaults::ReadFault;
    Folder folder;
    long shortReads = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write(fx.kind, fx.file);
        ASSERT_FALSE(path.empty());
        const Watched clean = Call(fx.kind, path);
        ASSERT_LE(clean.files.calls, 16);
        long lastRead = -1;  // the body's; a large program's header is read first, and what it misses reads as 0
        for (long at = 0; at < clean.files.calls; ++at) lastRead = clean.files.seen[at] == seam::FileCall::kRead ? at : lastRead;
        for (long at = 0; at < clean.files.calls; ++at) {
            if (clean.files.seen[at] != seam::FileCall::kRead || clean.files.asked[at] < 2) continue;
            for (ReadFault fault : {ReadFault::kNothing, ReadFault::kOneByte, ReadFault::kAllButOne}) {
                SCOPED_TRACE("read " + std::to_string(at) + ", fault " + std::to_string(static_cast<int>(fault)));
                seam::FileFaults faults;
                faults.faultAt = at;
                faults.read = fault;
                const Watched w = Call(fx.kind, path, {}, faults);
                EXPECT_EQ(w.files.fired, 1) << "the short read was not injected";
                if (at == lastRead) {
                    EXPECT_GT(w.files.undelivered, 0u) << "no byte was handed over as undelivered";
                }
                EXPECT_EQ(w.allocations.live, 0);
                ++shortReads;
            }
        }
    }
    std::printf("%ld short reads, each leaving bytes that did not arrive\n", shortReads);
    EXPECT_GT(shortReads, 0);
#ifdef QUORVANE_SEAM_ASAN
    // The seam poisons what it is handed.
    Block block = AllocateBlock(64);
    seam::Undelivered(block.get() + 32, 32);
    EXPECT_TRUE(__asan_address_is_poisoned(block.get() + 40));
    EXPECT_FALSE(__asan_address_is_poisoned(block.get() + 8));
    ASAN_UNPOISON_MEMORY_REGION(block.get() + 32, 32);
#endif
}

// Every allocation of each step (the pure steps, the program's step over a
// block it owns, the file steps) fails, alone and with every later one: the
// step refuses with kOutOfMemory or gives its clean result, and releases
// everything but the block it returns.
TEST(FaultsSeen, StepsRefuseWhatMemoryCannotHoldAsOutOfMemory) {
    Folder folder;
    using Step = std::function<ReadResult(const Bytes&, const std::string&)>;
    auto view = [](const Bytes& f) { return ByteView(f.data(), f.size()); };
    const std::vector<std::pair<const char*, std::map<Kind, Step>>> steps = {
        {"pure step",
         {{Kind::kProgram, [&](const Bytes& f, const std::string&) { return ParseProgram(view(f)); }},
          {Kind::kComment, [&](const Bytes& f, const std::string&) { return ParseComment(view(f)); }},
          {Kind::kParameter, [&](const Bytes& f, const std::string&) { return ParseParameter(view(f)); }}}},
        {"step over an owned block",
         {{Kind::kProgram, [](const Bytes& f, const std::string&) {
               // The block comes before the step's own allocations fail; its failure is the test's.
               seam::Allocations* watching = seam::tAllocations;
               seam::tAllocations = nullptr;
               Block block = AllocateBlock(f.size());
               seam::tAllocations = watching;
               if (!block) return ReadResult::Fail(Status::kOutOfMemory);
               std::memcpy(block.get(), f.data(), f.size());
               seam::Allocated(true);  // counted as the step's, which releases it
               return ParseProgram(std::move(block), f.size());
           }}}},
        {"file step",
         {{Kind::kProgram, [](const Bytes&, const std::string& path) { return ReadProgramFile(path.c_str()); }},
          {Kind::kComment, [](const Bytes&, const std::string& path) { return ReadCommentFile(path.c_str()); }},
          {Kind::kParameter, [](const Bytes&, const std::string& path) { return ReadParameterFile(path.c_str()); }}}},
    };
    long injected = 0;
    long refused = 0;
    for (const auto& [what, byKind] : steps) {
        for (const Fixture& fx : Fixtures()) {
            const auto step = byKind.find(fx.kind);
            if (step == byKind.end()) continue;
            SCOPED_TRACE(std::string(what) + ", " + fx.name);
            const std::string path = folder.Write(fx.kind, fx.file);
            const auto run = [&](seam::Allocations& a) {
                seam::tAllocations = &a;
                ReadResult r = step->second(fx.file, path);
                const Outcome o = reference::FromResult(r);
                const Status status = r.status;
                r.block.reset();
                seam::tAllocations = nullptr;
                return std::make_pair(status, o);
            };
            seam::Allocations watched;
            const auto [cleanStatus, clean] = run(watched);
            ASSERT_EQ(clean, reference::Read(fx.kind, fx.file));
            ASSERT_EQ(watched.live, 0);
            for (long at = 0; at < watched.calls; ++at) {
                for (bool andAfter : {false, true}) {
                    SCOPED_TRACE("allocation " + std::to_string(at) + (andAfter ? " and every later one" : " alone"));
                    seam::Allocations a = FailAt(at, andAfter);
                    const auto [status, got] = run(a);
                    EXPECT_GE(a.failed, 1) << "the failure was not injected";
                    EXPECT_EQ(a.live, 0) << "left allocated";
                    EXPECT_TRUE(status == Status::kOutOfMemory || (status == cleanStatus && got == clean))
                        << "status " << static_cast<int>(status) << ": " << reference::Describe(got, &clean);
                    refused += status == Status::kOutOfMemory ? 1 : 0;
                    ++injected;
                }
            }
        }
    }
    std::printf("%ld allocation failures injected into the steps, %ld refused as out of memory\n", injected, refused);
    EXPECT_GT(refused, 0);
}

// A file whose size leaves a body of 2^31 - 1 bytes (the longest a signed
// 32-bit length holds) passes each reader's size test, and its block is then
// asked for (made to fail here); one byte more is refused as too long for a
// reader, before anything is allocated. The size is the one GetSize reports.
TEST(FaultsSeen, SizesAtTheLimitOfASignedLength) {
    Folder folder;
    reference::Rng rng(31);
    const std::vector<std::pair<Kind, Bytes>> files = {
        {Kind::kProgram, reference::ProgramOfBlocks(3, rng)},
        {Kind::kComment, reference::ValidComment(rng)},
        {Kind::kParameter, reference::ValidParameter(rng)},
    };
    for (const auto& [kind, file] : files) {
        SCOPED_TRACE(Name(kind));
        const std::string path = folder.Write(kind, file);
        const std::uint64_t bodyAt = kind == Kind::kProgram ? 68 : kind == Kind::kComment ? 72 : 0;
        for (const std::uint64_t size : {kMaxResultLength + bodyAt, kMaxResultLength + bodyAt + 1}) {
            SCOPED_TRACE("size " + std::to_string(size));
            seam::FileFaults faults;
            faults.sizeReported = static_cast<long long>(size);
            seam::Allocations allocations = FailAt(0, true);
            seam::tFileFaults = &faults;
            seam::tAllocations = &allocations;
            const ReadResult r = kind == Kind::kProgram   ? ReadProgramFile(path.c_str())
                                 : kind == Kind::kComment ? ReadCommentFile(path.c_str())
                                                          : ReadParameterFile(path.c_str());
            seam::tFileFaults = nullptr;
            seam::tAllocations = nullptr;
            EXPECT_GE(faults.fired, 1) << "the size was not reported";
            const bool fits = size == kMaxResultLength + bodyAt;
            EXPECT_EQ(r.status, fits ? Status::kOutOfMemory : Status::kTooShort);
            EXPECT_EQ(allocations.calls > 0, fits) << allocations.calls << " allocations";
            EXPECT_EQ(allocations.live, 0);
        }
    }
}

// A file shorter than the size reported for it (one that shrank after its
// size was taken): the reads stop at its end, and what arrived is read as
// the whole file, also after an interrupted read (whose error is not taken
// for the end's).
TEST(FaultsSeen, AFileShorterThanItsSizeIsReadToItsEnd) {
    Folder folder;
    long shrunk = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write(fx.kind, fx.file);
        seam::FileFaults faults;
        faults.sizeReported = static_cast<long long>(fx.file.size()) + 16;
#ifndef _WIN32
        faults.interruptAt = 1;  // the first read, after the open
#endif
        const Watched w = Call(fx.kind, path, {}, faults);
        EXPECT_GE(w.files.fired, 1) << "the size was not reported";
#ifndef _WIN32
        EXPECT_EQ(w.files.interrupted, 1) << "the read was not interrupted";
#endif
        EXPECT_EQ(w.outcome, reference::Read(fx.kind, fx.file)) << reference::Describe(w.outcome);
        EXPECT_EQ(w.allocations.live, 0);
        ++shrunk;
    }
    EXPECT_GT(shrunk, 0);
}

// The pure steps over files of about 2 GiB of zero pages (a program's byte
// 42 set, a comment's count and slot count 1): a body of 2^31 - 1 bytes is
// given its block (which fails here), one of 2^31 bytes is refused as out of
// memory before anything is asked for.
TEST(FaultsSeen, PureStepsRefuseABodyPastASignedLengthBeforeAllocating) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 2 GiB file does not fit a 32-bit address space";
    const std::size_t kMax = static_cast<std::size_t>(kMaxResultLength);
    for (const Kind kind : {Kind::kProgram, Kind::kComment}) {
        SCOPED_TRACE(Name(kind));
        const std::size_t bodyAt = kind == Kind::kProgram ? 68 : 72;
        test::ZeroPages pages(bodyAt + kMax + 1);
        if (pages.data() == nullptr) GTEST_SKIP() << "the system gives no 2 GiB of zero pages";
        if (kind == Kind::kProgram) {
            pages.data()[42] = 1;
        } else {
            pages.data()[bodyAt] = 1;           // one entry
            pages.data()[bodyAt + 2 + 6] = 1;   // of one slot
        }
        for (const std::size_t body : {kMax, kMax + 1}) {
            SCOPED_TRACE("a body of " + std::to_string(body) + " bytes");
            seam::Allocations a = FailAt(0, true);
            seam::tAllocations = &a;
            const ByteView file(pages.data(), bodyAt + body);
            const ReadResult r = kind == Kind::kProgram ? ParseProgram(file) : ParseComment(file);
            seam::tAllocations = nullptr;
            EXPECT_EQ(r.status, Status::kOutOfMemory);
            EXPECT_EQ(a.calls > 0, body == kMax) << a.calls << " allocations";
            EXPECT_EQ(a.live, 0);
        }
    }
}

// A large program file (1 MiB) whose byte 42 is not 1 is refused on its
// header: nothing is allocated and the body is not read.
TEST(FaultsSeen, ALargeProgramIsRefusedOnItsHeaderBeforeItsBodyIsRead) {
    Folder folder;
    Bytes file(1 << 20, 0x03);
    file[42] = 2;
    const std::string path = folder.Write(Kind::kProgram, file);
    const Watched w = Call(Kind::kProgram, path);
    EXPECT_EQ(w.outcome, reference::RefusedWithZero());
    EXPECT_EQ(w.allocations.calls, 0);
    long reads = 0;
    for (long at = 0; at < std::min<long>(w.files.calls, 16); ++at) reads += w.files.seen[at] == seam::FileCall::kRead ? 1 : 0;
    EXPECT_EQ(reads, 1);
    EXPECT_LE(w.files.asked[w.files.calls - 1], 68u) << "more than the header was read";
}

// How each file is read, as the I/O seam sees it: its size taken, then one
// read of the whole file, but for a program over 64 KiB, whose 68-byte
// header is read and checked before its body is read. (A file of comments or
// parameters has nothing to check first, however large.)
TEST(FaultsSeen, EachFileInOneReadButALargeProgramsHeaderFirst) {
    Folder folder;
    struct Case {
        Kind kind;
        std::size_t size;
        std::string calls;
    };
    const Case cases[] = {
        {Kind::kProgram, 68, "size, read 68"},
        {Kind::kProgram, 64 * 1024, "size, read 65536"},
        {Kind::kProgram, 64 * 1024 + 1, "size, read 68, read 65469"},
        {Kind::kComment, 1 << 20, "size, read 1048576"},
        {Kind::kParameter, 1 << 20, "size, read 1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + ", " + std::to_string(c.size) + " bytes");
        Bytes file(c.size, 0x01);
        const std::string path = folder.Write(c.kind, file);
        const Watched w = Call(c.kind, path);
        std::string calls;
        for (long at = 0; at < std::min<long>(w.files.calls, 16); ++at) {
            calls += at == 0 ? "" : ", ";
            switch (w.files.seen[at]) {
                case seam::FileCall::kGetSize: calls += "size"; break;
                case seam::FileCall::kSeek: calls += "seek"; break;
                case seam::FileCall::kRead: calls += "read " + std::to_string(w.files.asked[at]); break;
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

}  // namespace
}  // namespace quorvane
