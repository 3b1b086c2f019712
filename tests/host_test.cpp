// The library as a host reaches it: loaded at run time, its four functions
// looked up by name (and on Windows by ordinal), called through the
// platform's calling convention.
#include <gtest/gtest.h>

#include <Quorvane.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comment/CommentLayout.h"
#include "program/ProgramLayout.h"
#include "program/ProgramReader.h"
#include "support/Builders.h"
#include "support/Library.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::TempDir;

using ReaderFn = void*(QUORVANE_CALL*)(const char*, std::int32_t*);
using FreeFn = void(QUORVANE_CALL*)(void*);

// The library loaded the way a host loads it: on Windows by its name, found
// beside the test program; elsewhere by its path.
class Library : public test::Library {
public:
    Library() : test::Library(QUORVANE_LIBRARY) {}
    // The cast does not check the lookup. If Symbol returns null, so does Reader, and calling the
    // result would crash, so tests assert Loaded() before they invoke anything.
    ReaderFn Reader(const char* name) const { return reinterpret_cast<ReaderFn>(Symbol(name)); }
    FreeFn Free() const { return reinterpret_cast<FreeFn>(Symbol("FreeLadderData")); }
};

constexpr const char* kReaders[] = {"GetLadderAddressData", "GetLadderCommentData", "GetLadderData"};
// A sentinel placed in the length before each call. It differs from 0 and from every length
// expected here, so a reader that wrote nothing can be told apart from one that wrote 0.
constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// A program whose blocks close: 0 | 70 | 56.
const Bytes kProgram = test::ProgramFile(
    {0x05, 0x00, 0x01, 0x00, 0x00, 0x05, 0x46, 0x01, 0x00, 0x00, 0x03, 0x38, 0x00});

// A result copied out of its block and the block released through the library.
struct Call {
    // Starts as a refusal with an untouched length and no bytes. On a null result only the length
    // can differ from these defaults, and it does so only if the reader wrote it.
    bool null = true;
    std::int32_t outLen = kUntouched;
    Bytes bytes;
};

Call Invoke(const Library& lib, const char* reader, const std::string& path) {
    Call c;
    void* block = lib.Reader(reader)(path.c_str(), &c.outLen);
    c.null = block == nullptr;
    if (block != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(block);
        // outLen is read only once the pointer is known to be non-null. After a refusal it may
        // still hold the sentinel, which is no usable size. The copy must come before the release
        // below, since the block is gone afterwards.
        c.bytes.assign(p, p + c.outLen);
        // The block goes back through the library's own export, not through free or delete here,
        // because the host and the library may use different heaps.
        lib.Free()(block);
    }
    return c;
}

TEST(Host, ExportsByNameAndOrdinal) {
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    // The order matters: the names are alphabetical and index i is expected at ordinal i + 1, so
    // FreeLadderData is 1 and GetLadderData is 4. Reordering the array breaks the ordinal check.
    const char* names[] = {"FreeLadderData", "GetLadderAddressData", "GetLadderCommentData", "GetLadderData"};
    for (int i = 0; i < 4; ++i) {
        void* byName = lib.Symbol(names[i]);
        EXPECT_NE(byName, nullptr) << names[i];
        if (Library::HasOrdinals()) {
            EXPECT_EQ(lib.ByOrdinal(i + 1), byName) << names[i] << " is not at ordinal " << i + 1;
        }
    }
    if (Library::HasOrdinals()) {
        EXPECT_EQ(lib.ByOrdinal(5), nullptr) << "a fifth export";
    }
    // No decorated twin of any name.
    EXPECT_EQ(lib.Symbol("GetLadderData@8"), nullptr);
    // 32-bit stdcall decoration adds an underscore in front and @ plus the argument bytes behind:
    // 8 for a reader's two pointers, 4 for the single pointer of FreeLadderData. A host looking up
    // the plain name must not depend on either form.
    EXPECT_EQ(lib.Symbol("_GetLadderData@8"), nullptr);
    EXPECT_EQ(lib.Symbol("FreeLadderData@4"), nullptr);
}

#if defined(_WIN32) && defined(__i386__)
// Calls fn with two stack arguments and returns how many bytes the callee
// removed, measured by the stack pointer around the call. A function of one
// argument takes a and removes 4.
__attribute__((noinline)) std::uint32_t PoppedBy(void* fn, const void* a, const void* b) {
    // One register can reach all three values through this array: the function at offset 0, a at 4
    // and b at 8.
    const void* args[3] = {fn, a, b};
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    // Pushes b and then a, so a ends up as the first argument. ESI keeps the stack pointer from
    // before the pushes and EDI takes it right after the call. The callee must preserve ESI, so
    // restoring ESP from it balances the stack however many bytes were removed.
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 8(%2)\n\t"
        "pushl 4(%2)\n\t"
        "call *(%2)\n\t"
        "movl %%esp, %%edi\n\t"
        "movl %%esi, %%esp\n\t"
        : "=&S"(before), "=&D"(after)
        : "b"(args)
        : "eax", "ecx", "edx", "memory", "cc");
    // before - after is what the callee left of the 8 pushed bytes. If it removes both arguments
    // the difference is 0 and the result 8; if it removes one, 8 - 4 = 4; if it leaves cleanup to
    // the caller, 8 - 8 = 0.
    return 8 - (before - after);
}
#endif

TEST(Host, CalleeRemovesItsArguments) {
#if defined(_WIN32) && defined(__i386__)
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    // A file every reader refuses, so that no block is left behind.
    const std::string path = dir.Write("short.bin", Bytes(10, 0));
    std::int32_t len = 0;
    for (const char* name : kReaders) {
        EXPECT_EQ(PoppedBy(lib.Symbol(name), path.c_str(), &len), 8u) << name;
    }
    // Passing null means there is no block to release. The second pushed argument is surplus, and
    // a one-argument callee leaves it on the stack, hence 4.
    EXPECT_EQ(PoppedBy(lib.Symbol("FreeLadderData"), nullptr, nullptr), 4u);
#else
    GTEST_SKIP() << "the callee-pops convention exists on 32-bit Windows only";
#endif
}

TEST(Host, ProgramThroughTheLibraryByteForByte) {
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    const Call c = Invoke(lib, "GetLadderData", dir.Write("prog.bin", kProgram));
    ASSERT_FALSE(c.null);
    // Table: 4 entries; offsets 0, 5, 10; steps 0, 1, 2; a block of two, then a lone block ending the program.
    const Bytes expected = test::Concat(
        {{0x20, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0B, 0x00},
         Bytes(kProgram.begin() + kProgramHeaderSize, kProgram.end())});
    EXPECT_EQ(test::Hex(c.bytes), test::Hex(expected));
    // Four 8-byte entries plus the 13-byte body: 32 + 13 = 45.
    EXPECT_EQ(c.outLen, 45);
}

// A comment file whose entries entries (a negative count gets one) each
// count slotCount slots, with 8 text bytes; 0x41 everywhere else.
Bytes CommentFileWithCounts(std::int16_t entries, std::int32_t slotCount = 0x41414141) {
    // Zero also gets one entry's worth of bytes, so the file is not short merely because its count
    // is 0 or negative.
    const std::size_t n = entries > 0 ? static_cast<std::size_t>(entries) : 1;
    Bytes body(kCommentEntriesAt + CMT_ENTRY_SIZE * n + kCommentTrailerSize + 8, 0x41);
    // The count is stored as 16 bits, so -1 goes into the file as 0xFFFF.
    test::Put16(body, kCommentCountAt, static_cast<std::uint16_t>(entries));
    for (std::size_t i = 0; i < n; ++i) {
        test::Put32(body, kCommentEntriesAt + CMT_ENTRY_SIZE * i + kCommentSlotCountAt,
                    static_cast<std::uint32_t>(slotCount));
    }
    return test::Concat({Bytes(kCommentHeaderSize, 0), body});
}

// GetLadderData leaves the length alone when the file is too short but sets it to 0 for the later
// refusals, such as a bad mark or a bad record. The listed refusals of the other two readers all
// leave it untouched. An empty program body still succeeds, with 8 bytes for the header entry
// alone.
TEST(Host, NullAndLengthAsEachFailureSays) {
    const struct {
        const char* name;
        const char* reader;
        Bytes file;
        bool success;
        std::int32_t outLen;  // after the call; kUntouched when it must stay as it was
    } cases[] = {
        {"ProgramTooShort", "GetLadderData", Bytes(67, 1), false, kUntouched},
        {"ProgramNotMarked", "GetLadderData", test::ProgramFile({0x03, 0x38, 0x00}, 0), false, 0},
        {"ProgramMarkedTwo", "GetLadderData", test::ProgramFile({0x03, 0x38, 0x00}, 2), false, 0},
        {"ProgramZeroLengthRecord", "GetLadderData", test::ProgramFile({0x00, 0x38}), false, 0},
        {"ProgramCutRecord", "GetLadderData", test::ProgramFile({0x03, 0x38, 0x00, 0x04}), false, 0},
        {"ProgramBlockNotClosed", "GetLadderData", test::ProgramFile({0x03, 0x46, 0x00}), false, 0},
        {"ProgramEmptyBody", "GetLadderData", test::ProgramFile({}), true, 8},
        {"CommentTooShort", "GetLadderCommentData", Bytes(71, 1), false, kUntouched},
        {"CommentNoEntries", "GetLadderCommentData", CommentFileWithCounts(0), false, kUntouched},
        {"CommentNegativeCount", "GetLadderCommentData", CommentFileWithCounts(-1), false, kUntouched},
        {"CommentNoSlots", "GetLadderCommentData", CommentFileWithCounts(1, 0), false, kUntouched},
        {"CommentNegativeSlotCount", "GetLadderCommentData", CommentFileWithCounts(1, -1), false, kUntouched},
        {"CommentTableLongerThanFile", "GetLadderCommentData",
                test::Cut(CommentFileWithCounts(3, 1), kCommentHeaderSize + 39), false, kUntouched},
        {"CommentOneSlot", "GetLadderCommentData", CommentFileWithCounts(1, 1), true, 26 + 10 + 16},
        {"ParameterTooShort", "GetLadderAddressData", Bytes(256, 0), false, kUntouched},
        {"ParameterWithoutBlock", "GetLadderAddressData", test::ParameterFile({Bytes(7, 0)}), false, kUntouched},
        {"ParameterMinimal", "GetLadderAddressData", test::MinimalParameterFile(), true, 50},
    };
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Call c = Invoke(lib, row.reader, dir.Write("f.bin", row.file));
        EXPECT_EQ(!c.null, row.success);
        EXPECT_EQ(c.outLen, row.outLen);
    }
}

TEST(Host, MissingFileIsCreatedEmptyAndRefused) {
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    for (const char* reader : kReaders) {
        // Each reader gets a path of its own. With a shared path, the file created by the first
        // reader would already exist for the next one.
        const std::string path = dir.Path(std::string(reader) + ".missing");
        const Call c = Invoke(lib, reader, path);
        EXPECT_TRUE(c.null) << reader;
        EXPECT_EQ(c.outLen, kUntouched) << reader;
        // Stops the test here if no file was created, so the size below is asked only of a file
        // that exists.
        ASSERT_TRUE(TempDir::Exists(path)) << reader;
        EXPECT_EQ(TempDir::SizeOf(path), 0u) << reader;
    }
}

TEST(Host, BuffersAreIndependentAndFreeTakesNull) {
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    const std::string path = dir.Write("prog.bin", kProgram);
    std::int32_t len1 = 0;
    std::int32_t len2 = 0;
    void* first = lib.Reader("GetLadderData")(path.c_str(), &len1);
    // The second call is made while the first block is still held, so a library that reused one
    // static buffer would return the same address and fail the check below.
    void* second = lib.Reader("GetLadderData")(path.c_str(), &len2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Must hold before the memcmp, which reads len1 bytes from both blocks.
    ASSERT_EQ(len1, len2);
    // Taken before the first block is released, so the later comparison shows whether that release
    // disturbed the second block.
    const Bytes copy(static_cast<std::uint8_t*>(second), static_cast<std::uint8_t*>(second) + len2);
    EXPECT_EQ(std::memcmp(first, second, static_cast<std::size_t>(len1)), 0);
    lib.Free()(first);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(second), static_cast<std::uint8_t*>(second) + len2), copy);
    lib.Free()(second);
    lib.Free()(nullptr);
}

TEST(Host, ReloadingAndThreadsChangeNothing) {
    TempDir dir;
    const std::string path = dir.Write("prog.bin", kProgram);
    Bytes first;
    {
        Library lib;
        ASSERT_TRUE(lib.Loaded());
        first = Invoke(lib, "GetLadderData", path).bytes;
    }
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    // Sized in full before any thread starts, because the threads hold references to its elements
    // and growing the vector would invalidate them.
    std::vector<Bytes> results(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. The library object and the
    // path are shared, and all eight calls may read the same file at once.
    for (auto& r : results) threads.emplace_back([&lib, &path, &r] { r = Invoke(lib, "GetLadderData", path).bytes; });
    // All threads must finish before the results are read. Joining also makes their writes visible
    // to this thread.
    for (auto& t : threads) t.join();
    for (const Bytes& r : results) EXPECT_EQ(r, first);
    // Without this, the test would pass if every call had failed, since empty results compare
    // equal.
    EXPECT_FALSE(first.empty());
}

}  // namespace
}  // namespace quorvane
