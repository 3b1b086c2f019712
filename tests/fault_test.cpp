// Faults injected at every point through the exports, in a test build of the
// core (the seams of common/Block.h and file/TFile.h):
// - every allocation of every reader fails, once and from then on: the result
//   is null, outLen untouched, and no block is left allocated;
// - each GetSize, Seek and Read of each reader fails or comes up short (0
//   bytes, 1 byte, all but one): the result is what the reader gives for the
//   file cut to what arrived.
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
    const Bytes large = reference::ProgramOfBlocks(800, rng);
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
    explicit Watch(long failAt = -1, bool andAfter = false) {
        counts_.failAt = failAt;
        counts_.andAfter = andAfter;
        seam::tAllocations = &counts_;
    }
    ~Watch() { seam::tAllocations = nullptr; }
    const seam::Allocations& counts() const { return counts_; }

private:
    seam::Allocations counts_;
};

TEST(Faults, EveryAllocationFailsOnceAndFromThenOn) {
    Folder folder;
    long points = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write("f.bin", fx.file);
        long calls = 0;
        {
            Watch watch;
            EXPECT_EQ(Call(fx.kind, path), reference::Read(fx.kind, fx.file));
            calls = watch.counts().calls;
            EXPECT_EQ(watch.counts().live, 0) << "left allocated after the call";
        }
        ASSERT_GT(calls, 0);
        points += calls;
        for (bool andAfter : {false, true}) {
            for (long at = 0; at < calls; ++at) {
                SCOPED_TRACE("allocation " + std::to_string(at) + (andAfter ? " and every later one" : " alone"));
                Watch watch(at, andAfter);
                std::int32_t length = kUntouched;
                void* block = reference::ExportOf(fx.kind)(path.c_str(), &length);
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(length, kUntouched);
                FreeLadderData(block);
                EXPECT_EQ(watch.counts().live, 0) << "left allocated after the call";
            }
        }
    }
    std::printf("%ld allocation points, each failed alone and from then on\n", points);
    EXPECT_GE(points, 20);
}

// The calls a reader's file step makes, in order, and what each reads.
enum class Role { kSize, kMarkSeek, kMarkRead, kBodySeek, kBodyRead };

struct Plan {
    std::size_t markAt;  // kNoMark when there is none
    std::size_t bodyAt;
};
constexpr std::size_t kNoMark = SIZE_MAX;

Plan PlanOf(Kind kind) {
    switch (kind) {
        case Kind::kProgram: return {kProgramMarkAt, kProgramHeaderSize};
        case Kind::kComment: return {kNoMark, kCommentHeaderSize};
        case Kind::kParameter: return {kNoMark, 0};
    }
    return {};
}

std::vector<Role> Roles(const seam::FileFaults& seen, Plan plan) {
    std::vector<Role> roles;
    bool markDone = plan.markAt == kNoMark;
    for (long i = 0; i < seen.calls && i < 16; ++i) {
        switch (seen.seen[i]) {
            case seam::FileCall::kGetSize: roles.push_back(Role::kSize); break;
            case seam::FileCall::kSeek: roles.push_back(markDone ? Role::kBodySeek : Role::kMarkSeek); break;
            case seam::FileCall::kRead:
                roles.push_back(markDone ? Role::kBodyRead : Role::kMarkRead);
                markDone = true;
                break;
        }
    }
    return roles;
}

Bytes Cut(const Bytes& b, std::size_t size) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(size, b.size()))); }

TEST(Faults, ShortReadsAndFailedCallsGiveTheFileCutToWhatArrived) {
    using ReadFault = seam::FileFaults::ReadFault;
    Folder folder;
    long injected = 0;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const std::string path = folder.Write("f.bin", fx.file);
        const Plan plan = PlanOf(fx.kind);
        seam::FileFaults seen;
        seam::tFileFaults = &seen;
        const Outcome clean = Call(fx.kind, path);
        seam::tFileFaults = nullptr;
        ASSERT_EQ(clean, reference::Read(fx.kind, fx.file));
        const std::vector<Role> roles = Roles(seen, plan);
        for (std::size_t at = 0; at < roles.size(); ++at) {
            const bool isRead = roles[at] == Role::kMarkRead || roles[at] == Role::kBodyRead;
            const std::vector<ReadFault> faults =
                isRead ? std::vector<ReadFault>{ReadFault::kNothing, ReadFault::kOneByte, ReadFault::kAllButOne}
                       : std::vector<ReadFault>{ReadFault::kNothing};
            for (ReadFault fault : faults) {
                SCOPED_TRACE("call " + std::to_string(at) + " fault " + std::to_string(static_cast<int>(fault)));
                // What arrived, as a file.
                Bytes arrived = fx.file;
                const std::size_t body = fx.file.size() - plan.bodyAt;
                switch (roles[at]) {
                    case Role::kSize: arrived.clear(); break;  // no size: as a file that cannot be opened
                    case Role::kMarkSeek: arrived[plan.markAt] = 0; break;
                    case Role::kMarkRead:
                        if (fault != ReadFault::kOneByte) arrived[plan.markAt] = 0;
                        break;
                    case Role::kBodySeek: arrived = Cut(fx.file, plan.bodyAt); break;
                    case Role::kBodyRead: {
                        const std::size_t got = fault == ReadFault::kNothing   ? 0
                                                : fault == ReadFault::kOneByte ? std::min<std::size_t>(body, 1)
                                                                               : (body > 0 ? body - 1 : 0);
                        arrived = Cut(fx.file, plan.bodyAt + got);
                        break;
                    }
                }
                seam::FileFaults faulty;
                faulty.faultAt = static_cast<long>(at);
                faulty.read = fault;
                seam::tFileFaults = &faulty;
                const Outcome got = Call(fx.kind, path);
                seam::tFileFaults = nullptr;
                const Outcome want = reference::Read(fx.kind, arrived);
                EXPECT_EQ(got, want) << "library: " << reference::Describe(got, &want)
                                     << "\n  rules:   " << reference::Describe(want, &got);
                ++injected;
            }
        }
    }
    std::printf("%ld faults injected into file calls\n", injected);
}

}  // namespace
}  // namespace quorvane
