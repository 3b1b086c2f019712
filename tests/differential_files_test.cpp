// The library against the readers written from their rules, through files:
// the differential's generated sets and the boundary files are written to a
// file and read through each reader's file step and through the exports of
// the library a host loads (as a host calls them, and without a place for
// the length, which gives null). What the caller sees (the result's bytes,
// null, what was stored through outLen) must be what the rules give. So a
// fault in the shared read (the room before the body, the image's offset,
// the head read first for a large file) or in the frame (what is stored on
// failure) fails here and not only in a hand-written test.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Boundaries.h"
#include "FromExports.h"
#include "FromLibrary.h"
#include "Generators.h"
#include "Reference.h"
#include "address/AddressReader.h"
#include "comment/CommentReader.h"
#include "program/ProgramReader.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using reference::BoundaryFile;
using reference::Bytes;
using reference::Kind;
using reference::Outcome;

// One file per kind, named as a project's files are, rewritten for each input.
const char* FileName(Kind kind) {
    switch (kind) {
        case Kind::kProgram: return "MAIN.program.bin";
        case Kind::kComment: return "MAIN.comment.bin";
        case Kind::kParameter: return "MAIN.parameter.bin";
    }
    return "MAIN.bin";
}

Outcome FileStep(Kind kind, const std::string& path) {
    switch (kind) {
        case Kind::kProgram: return reference::FromResult(ReadProgramFile(path.c_str()));
        case Kind::kComment: return reference::FromResult(ReadCommentFile(path.c_str()));
        case Kind::kParameter: return reference::FromResult(ReadParameterFile(path.c_str()));
    }
    return {};
}

constexpr std::int32_t kBefore = 0x5A5A5A5A;

Outcome Exported(Kind kind, const std::string& path) {
    std::int32_t length = kBefore;
    void* block = reference::ExportOf(kind)(path.c_str(), &length);
    return reference::FromCall(block, length, kBefore, [](void* p) { FreeLadderData(p); });
}

// Reads files through both ways and counts what it compared.
class Through {
public:
    explicit Through(Kind kind) : kind_(kind), path_(folder_.Path(FileName(kind))) {}

    // False (with the failure reported) when the file step or the export differs from the rules.
    bool Matches(const Bytes& file, const std::string& what) {
        if (!test::WriteFile(path_, file)) {
            ADD_FAILURE() << "cannot write " << path_;
            return false;
        }
        const Outcome want = reference::Read(kind_, file);
        const Outcome step = FileStep(kind_, path_);
        const Outcome exported = Exported(kind_, path_);
        std::int32_t* const noLength = nullptr;
        const bool nullWithoutLength = reference::ExportOf(kind_)(path_.c_str(), noLength) == nullptr;
        ++files_;
        read_ += want.null ? 0 : 1;
        bytes_ += file.size();
        if (step == want && exported == want && nullWithoutLength) return true;
        ADD_FAILURE() << Name(kind_) << ", " << what << " (" << file.size() << " bytes)"
                      << "\n  file step: " << reference::Describe(step, &want)
                      << "\n  export:    " << reference::Describe(exported, &want)
                      << "\n  rules:     " << reference::Describe(want, &step)
                      << (nullWithoutLength ? "" : "\n  and the export gave a block without a place for the length");
        return false;
    }

    long files() const { return files_; }
    long read() const { return read_; }
    long long bytes() const { return bytes_; }

private:
    Kind kind_;
    test::TempDir folder_;
    std::string path_;
    long files_ = 0;
    long read_ = 0;
    long long bytes_ = 0;
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Files of each generated set (valid, one fault, random) of each kind: the
// differential's own sets, with the seeds of its pure-step run.
constexpr int kFilesPerSet = 300;

TEST(DifferentialFiles, GeneratedFilesThroughTheFileStepsAndTheExports) {
    for (Kind kind : reference::kKinds) {
        Through through(kind);
        const auto start = std::chrono::steady_clock::now();
        for (reference::Shape shape : reference::kShapes) {
            reference::Rng rng(0x5EED0000u + static_cast<unsigned>(kind) * 16 + static_cast<unsigned>(shape));
            for (int i = 0; i < kFilesPerSet; ++i) {
                const Bytes f = reference::Generate(kind, shape, rng);
                ASSERT_TRUE(through.Matches(f, std::string(Name(shape)) + " file " + std::to_string(i)));
            }
        }
        std::printf("%s: %ld generated files through files (%ld read, %lld bytes, %lld ms)\n", Name(kind),
                    through.files(), through.read(), through.bytes(), MillisecondsSince(start));
    }
}

// About 80 files of each family of boundary files, evenly spread over it
// (every one of a small family).
std::vector<BoundaryFile> Sampled(std::vector<BoundaryFile> files) {
    std::map<std::string, std::size_t> sizes;
    for (const BoundaryFile& b : files) ++sizes[b.family];
    std::map<std::string, std::size_t> seen;
    std::vector<BoundaryFile> kept;
    for (BoundaryFile& b : files) {
        const std::size_t stride = sizes[b.family] <= 80 ? 1 : sizes[b.family] / 80;
        if (seen[b.family]++ % stride == 0) kept.push_back(std::move(b));
    }
    return kept;
}

TEST(DifferentialFiles, BoundaryFilesThroughTheFileStepsAndTheExports) {
    for (Kind kind : reference::kKinds) {
        Through through(kind);
        const auto start = std::chrono::steady_clock::now();
        std::vector<BoundaryFile> files = Sampled(reference::BoundaryFiles(kind));
        if (kind == Kind::kProgram) {
            for (auto more : {reference::GrowthPrograms(), reference::LargeBoundaryPrograms()}) {
                for (BoundaryFile& b : more) files.push_back(std::move(b));
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_TRUE(through.Matches(files[i].file, std::string(files[i].family) + ", file " + std::to_string(i)));
        }
        std::printf("%s: %ld boundary files through files (%ld read, %lld bytes, %lld ms)\n", Name(kind),
                    through.files(), through.read(), through.bytes(), MillisecondsSince(start));
    }
}

}  // namespace
}  // namespace quorvane
