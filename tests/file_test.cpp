// The file class, on whichever platform the suite runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "file/FileBytes.h"
#include "file/TFile.h"
#include "program/ProgramReader.h"
#include "kinds/Refusals.h"
#include "support/Builders.h"
#include "support/TempDir.h"
#include "support/Platform.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::TempDir;

constexpr std::uint32_t kReadWrite = kGenericRead | kGenericWrite;

Bytes Counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST(File, ClosedFileReportsFailureEverywhere) {
    TFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(f.Seek(0, 0), 0xFFFFFFFFu);
    std::uint8_t dest[4] = {9, 9, 9, 9};
    EXPECT_EQ(f.Read(dest, 4), 0u);
    EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{9, 9, 9, 9}));
    EXPECT_FALSE(f.IsOpen());
}

TEST(File, OpensSizesSeeksAndReads) {
    TempDir dir;
    const Bytes contents = Counting(100);
    const std::string path = dir.Write("data.bin", contents);
    TFile f;
    EXPECT_EQ(f.Open(path.c_str(), kReadWrite, kOpenAlways), -1);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetSize(), 100u);

    std::uint8_t byte = 0;
    EXPECT_EQ(f.Seek(0, 42), 42u);
    EXPECT_EQ(f.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, contents[42]);

    // Positions are absolute: base + distance from the start.
    EXPECT_EQ(f.Seek(90, 5), 95u);
    std::uint8_t tail[10] = {};
    EXPECT_EQ(f.Read(tail, 10), 5u);  // only what is left arrives
    EXPECT_EQ(Bytes(tail, tail + 5), Bytes(contents.begin() + 95, contents.end()));

    EXPECT_EQ(f.Seek(0, -1), 0xFFFFFFFFu);
    EXPECT_EQ(f.Seek(-50, 10), 0xFFFFFFFFu);
    EXPECT_EQ(f.Seek(0x7FFFFFFF, 1), 0xFFFFFFFFu);  // past what 32 signed bits can say
    EXPECT_EQ(f.Seek(60, -60), 0u);
    Bytes all(200, 0);
    EXPECT_EQ(f.Read(all.data(), 200), 100u);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 100), contents);

    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());
}

TEST(File, OpenAlwaysCreatesAMissingFileEmpty) {
    TempDir dir;
    const std::string path = dir.Path("new.bin");
    {
        TFile f;
        EXPECT_EQ(f.Open(path.c_str(), kReadWrite, kOpenAlways), -1);
        EXPECT_TRUE(f.IsOpen());
        EXPECT_EQ(f.GetSize(), 0u);
    }
    ASSERT_TRUE(TempDir::Exists(path));
    EXPECT_EQ(TempDir::SizeOf(path), 0u);
    // Its owner may read and write it, as any file it creates (the umask aside).
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_read, std::filesystem::perms::none);
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

// A refused open keeps no handle: not for a folder opened as a file, not for a missing folder.
TEST(File, RefusedOpensHoldNothing) {
    TempDir dir;
    const long before = test::OpenHandleCount();
    if (before < 0) GTEST_SKIP() << "this platform cannot count open handles";
    for (int i = 0; i < 8; ++i) {
        TFile f;
        EXPECT_EQ(f.Open(dir.Path("").c_str(), kGenericRead, kOpenExisting), 0);
        EXPECT_EQ(f.Open(dir.Path("").c_str(), kReadWrite, kOpenAlways), 0);
        EXPECT_EQ(f.Open(dir.Path("missing/x.bin").c_str(), kReadWrite, kOpenAlways), 0);
    }
    EXPECT_EQ(test::OpenHandleCount(), before);
}

TEST(File, OpenFailsWhereNoFileCanBe) {
    TempDir dir;
    TFile f;
    const std::string inMissingFolder = dir.Path("no-such-folder/x.bin");
    EXPECT_EQ(f.Open(inMissingFolder.c_str(), kReadWrite, kOpenAlways), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);
    // A folder is not a file.
    const std::string folder = dir.Path("");
    EXPECT_EQ(f.Open(folder.c_str(), kReadWrite, kOpenAlways), 0);
    EXPECT_EQ(f.Open(folder.c_str(), kGenericRead, kOpenExisting), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Open(nullptr, kReadWrite, kOpenAlways), 0);
    EXPECT_FALSE(f.IsOpen());
}

// A process without standard input gets descriptor 0 for the next file it
// opens: that is a file like any other.
TEST(File, AFileOpenedAsDescriptorZeroIsRead) {
    TempDir dir;
    const std::string path = dir.Write("MAIN.bin", Bytes{1, 2, 3, 4, 5});
    bool opened = false;
    std::uint32_t size = 0;
    std::uint8_t bytes[5] = {};
    std::uint32_t got = 0;
    if (!test::WithStandardInputClosed([&] {
            TFile f;
            opened = f.Open(path.c_str(), kReadWrite, kOpenAlways) == -1;
            size = f.GetSize();
            got = f.Read(bytes, 5);
        })) {
        GTEST_SKIP() << "no descriptors here";
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(bytes[4], 5);
}

TEST(File, DispositionsCreateTruncateOrFail) {
    const struct {
        const char* name;
        std::uint32_t disposition;
        bool exists;     // whether the file is there, holding 5 bytes, before the open
        bool opens;
        long sizeAfter;  // the file's size after the open, -1 when there is no file
    } cases[] = {
        {"OpenAlwaysKeeps", kOpenAlways, true, true, 5},
        {"OpenAlwaysCreates", kOpenAlways, false, true, 0},
        {"OpenExistingKeeps", kOpenExisting, true, true, 5},
        {"OpenExistingNeedsAFile", kOpenExisting, false, false, -1},
        {"CreateAlwaysTruncates", kCreateAlways, true, true, 0},
        {"CreateAlwaysCreates", kCreateAlways, false, true, 0},
        {"CreateNewRefusesAFile", kCreateNew, true, false, 5},
        {"CreateNewCreates", kCreateNew, false, true, 0},
        {"TruncateExistingTruncates", kTruncateExisting, true, true, 0},
        {"TruncateExistingNeedsAFile", kTruncateExisting, false, false, -1},
        {"AnUnknownDispositionOpensNothing", 0, true, false, 5},
        {"NorCreates", 6, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Path("f.bin");
        if (c.exists) dir.Write("f.bin", Bytes(5, 1));
        {
            TFile f;
            EXPECT_EQ(f.Open(path.c_str(), kReadWrite, c.disposition), c.opens ? -1 : 0);
            EXPECT_EQ(f.IsOpen(), c.opens);
        }
        EXPECT_EQ(TempDir::Exists(path) ? static_cast<long>(TempDir::SizeOf(path)) : -1L, c.sizeAfter);
    }
}

TEST(File, ReopeningClosesTheFirstHandleAndDestructionTheLast) {
    TempDir dir;
    const std::string a = dir.Write("a.bin", Bytes(3, 0));
    const std::string b = dir.Write("b.bin", Bytes(7, 0));
    {
        TFile f;
        ASSERT_EQ(f.Open(a.c_str(), kReadWrite, kOpenAlways), -1);
        EXPECT_TRUE(test::HeldOpen(a));
        ASSERT_EQ(f.Open(b.c_str(), kReadWrite, kOpenAlways), -1);
        EXPECT_EQ(f.GetSize(), 7u);
        EXPECT_FALSE(test::HeldOpen(a));
        EXPECT_TRUE(test::HeldOpen(b));
        // A failed open leaves the file closed, whatever it was before.
        EXPECT_EQ(f.Open(dir.Path("missing/x").c_str(), kReadWrite, kOpenAlways), 0);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(test::HeldOpen(b));
        ASSERT_EQ(f.Open(a.c_str(), kReadWrite, kOpenAlways), -1);
    }
    EXPECT_FALSE(test::HeldOpen(a));
}

TEST(File, ReadOnlyFileIsRefusedByTheFileAndTheReader) {
    TempDir dir;
    const Bytes program = test::ProgramFile({0x03, 0x38, 0x00});
    const std::string readOnly = dir.Write("ro.bin", program);
    const std::string writable = dir.Write("rw.bin", program);
    test::GiveToUnprivilegedUser(readOnly);
    test::GiveToUnprivilegedUser(writable);
    test::MakeReadOnly(readOnly);
    bool ran = false;
    std::string why;
    const bool refused = test::RunUnprivileged(
        [&] {
            // The same user may write the other file and read this one: only write access is missing.
            TFile control;
            TFile reading;
            const bool fair = control.Open(writable.c_str(), kReadWrite, kOpenAlways) == -1 &&
                              reading.Open(readOnly.c_str(), kGenericRead, kOpenExisting) == -1 &&
                              ReadProgramFile(writable.c_str()).status == Status::kOk;
            TFile f;
            const bool fileRefuses = f.Open(readOnly.c_str(), kReadWrite, kOpenAlways) == 0 && !f.IsOpen() &&
                                     f.GetSize() == 0xFFFFFFFFu;
            const ReadResult r = ReadProgramFile(readOnly.c_str());
            return fair && fileRefuses && r.status == Status::kTooShort && !r.block;
        },
        ran, why);
    if (!ran) GTEST_SKIP() << why;
    EXPECT_TRUE(refused);
}

TEST(File, FileHeldWithoutSharingIsRefused) {
    TempDir dir;
    const std::string path = dir.Write("held.bin", test::ProgramFile({0x03, 0x38, 0x00}));
    {
        test::ExclusiveHold hold(path);
        if (!test::ExclusiveHold::Supported()) GTEST_SKIP() << "this platform has no share modes";
        ASSERT_TRUE(hold.IsHeld());
        TFile f;
        EXPECT_EQ(f.Open(path.c_str(), kReadWrite, kOpenAlways), 0);
        EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);
        EXPECT_EQ(ReadProgramFile(path.c_str()).status, Status::kTooShort);
    }
    // Two of the library's own opens share the file with each other.
    TFile first;
    TFile second;
    EXPECT_EQ(first.Open(path.c_str(), kReadWrite, kOpenAlways), -1);
    EXPECT_EQ(second.Open(path.c_str(), kReadWrite, kOpenAlways), -1);
}

// The one read every reader's file step makes: the size test, the mark
// checked before the body is read, and an image that holds the mark, the body
// and 0 for every byte before the body that is not the mark.
TEST(FileBytes, SizeMarkAndImage) {
    constexpr FileMark kMark = {3, 0x5A, Status::kNotAProgram};
    constexpr FilePlan kPlan = {8, 6, kMark};
    static_assert(IsSoundPlan(kPlan));
    Bytes marked = Counting(20);
    marked[3] = 0x5A;
    // The image is the file: its first bodyAt bytes are read too (in one
    // read with the mark), though only the mark is examined.
    const Bytes image = marked;
    const struct {
        const char* name;
        Bytes file;
        Status status;
        Bytes image;  // on kOk
    } cases[] = {
        {"7 bytes: below the minimum", test::Cut(marked, 7), Status::kTooShort, {}},
        {"8 bytes: the minimum", test::Cut(marked, 8), Status::kOk, test::Cut(image, 8)},
        {"20 bytes", marked, Status::kOk, image},
        {"the mark does not hold", Counting(20), Status::kNotAProgram, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileBytes f = ReadFileBytes(dir.Write("f.bin", c.file).c_str(), kPlan);
        ASSERT_EQ(f.status, c.status) << Describe(f.status);
        if (c.status != Status::kOk) continue;
        EXPECT_EQ(test::Hex(f.View().data(), f.size), test::Hex(c.image));
    }
    // A missing file is created and refused by its size; a folder cannot be opened.
    EXPECT_EQ(ReadFileBytes(dir.Path("missing.bin").c_str(), kPlan).status, Status::kTooShort);
    EXPECT_EQ(TempDir::SizeOf(dir.Path("missing.bin")), 0u);
    EXPECT_EQ(ReadFileBytes(dir.Path("").c_str(), FilePlan{0, 0}).status, Status::kTooShort);
}

}  // namespace
}  // namespace quorvane
