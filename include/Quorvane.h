/*
 * Quorvane: readers for the program, comment and parameter files of a
 * ladder-logic project.
 *
 * Each reader takes a zero-terminated path (8-bit characters of the system's
 * ANSI code page) and a pointer to a signed 32-bit length. It returns one heap
 * block, or NULL. On success the block's length is stored through outLen; on
 * failure outLen is either left untouched or set to 0, depending on the
 * failure (see each reader below). A NULL fileName or outLen gives NULL at
 * once: nothing is opened (a missing file is not created) and nothing is
 * stored. A returned block belongs to the caller and is released only with
 * FreeLadderData.
 *
 * All multi-byte numbers in the returned blocks are little-endian and stand
 * at fixed byte offsets with no alignment; the structs below are packed
 * byte layouts of them. A little-endian host may read the fields through the
 * structs (or memcpy them out). A big-endian host must put each number
 * together from its bytes, low byte first (b[0] | b[1] << 8 | ...): a copy
 * keeps the bytes in file order and so gives the wrong value.
 *
 * The same header serves C89 to C17 and C++98 to C++20 hosts, on Linux and
 * on 32- and 64-bit Windows. On 32-bit Windows the four functions use the
 * Windows API calling convention (__stdcall, the callee removes 8 bytes of
 * arguments for a reader and 4 for FreeLadderData) under undecorated names;
 * on 64-bit Windows and on Linux the platform's one C convention.
 *
 * ABI: within one major version the four functions, their names and
 * ordinals and the layouts below never change.
 */
#ifndef QUORVANE_H
#define QUORVANE_H

#include <stdint.h>

/* The library's version; the major version is the one in the Linux soname
 * (libquorvane.so.1) and all three parts are in the DLL's version resource. */
#define QUORVANE_VERSION_MAJOR 1
#define QUORVANE_VERSION_MINOR 0
#define QUORVANE_VERSION_PATCH 0
#define QUORVANE_VERSION_STRING "1.0.0"
/* One number for #if tests: 10000 * major + 100 * minor + patch. */
#define QUORVANE_VERSION \
    (QUORVANE_VERSION_MAJOR * 10000 + QUORVANE_VERSION_MINOR * 100 + QUORVANE_VERSION_PATCH)

#if defined(_WIN32)
#define QUORVANE_CALL __stdcall
#else
#define QUORVANE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* One entry of the step index that opens a ladder data buffer (8 bytes). */
typedef struct TBL_IDX {
    uint32_t Offset; /* the record's byte offset from the start of the record area */
    uint16_t Step;   /* the record's step number, low 16 bits */
    uint16_t Flags;  /* circuit block marks: BLK_START, BLK_END, ... */
} TBL_IDX;

/* Entry 0 of the step index: the header entry (8 bytes). */
typedef struct TBL_HEAD {
    uint32_t TableSize;   /* 8 x entry count, header included: where the record area begins */
    uint16_t ProgramSize; /* record area length, low 16 bits */
    uint16_t EntryTotal;  /* entry count, header included, low 16 bits */
} TBL_HEAD;

/* The 16-byte head of a comment data buffer. */
typedef struct CMT_HEAD {
    int32_t Mark;      /* FF FF FF FF */
    char Tag[4];       /* "0100", no terminator */
    int32_t SlotTotal; /* slot count summed over all entries */
    int32_t SlotWidth; /* width of each slot in the buffer, at most 32 */
} CMT_HEAD;

/* One entry of a comment file's entry table, copied unchanged (10 bytes). */
typedef struct CMT_ENTRY {
    char Label[6];
    int32_t SlotCount; /* consecutive comment slots of this entry */
} CMT_ENTRY;

#pragma pack(pop)

/* Flags bits of a TBL_IDX. */
#define BLK_START 0x0001u  /* a circuit block begins at this entry */
#define BLK_END 0x0002u    /* a circuit block ends at this entry */
#define BLK_CODE52 0x0004u /* one-entry block made by a code-52 record */
#define PRG_END 0x0008u    /* the last entry of the program */
#define BLK_CODE60 0x0010u /* one-entry block made by a code-60 record */

/* Buffer offsets of a comment data buffer. */
#define CMT_HEAD_SIZE 16
#define CMT_ENTRY_SIZE 10

/* The address table: 25 little-endian 16-bit slots. */
#define ADDR_SLOT_COUNT 25
#define ADDR_TABLE_SIZE 50

/*
 * Ladder data buffer, N entries and a program body of B bytes, 8N + B bytes:
 *
 *   offset   bytes       content
 *   0        8           TBL_HEAD: TableSize = 8N, ProgramSize, EntryTotal
 *   8        8 (N - 1)   TBL_IDX entries 1 .. N-1, one per indexed record,
 *                        in the records' order
 *   8N       B           the program body, byte for byte as in the file
 *
 * Entry i describes the record at buffer offset TableSize + Offset.
 * NULL with *outLen untouched: the file cannot be opened or is shorter than
 * 68 bytes (or memory ran out). NULL with *outLen = 0: the header does not
 * mark a program, a record is damaged, or the circuit blocks cannot be closed.
 */
void* QUORVANE_CALL GetLadderData(const char* fileName, int32_t* outLen);

/*
 * Comment data buffer, n entries and K slots copied, 26 + 10n + K C bytes:
 *
 *   offset    bytes   content
 *   0         16      CMT_HEAD: Mark, Tag "0100", SlotTotal, SlotWidth = C
 *   16        2       n, the entry count (int16), as in the file
 *   18        10n     n CMT_ENTRY records, as in the file
 *   18 + 10n  8       trailer, as in the file
 *   26 + 10n  K C     the comment slots, C (at most 32) bytes each, in order,
 *                     not terminated; K is SlotTotal unless a blank entry
 *                     ended the copy early
 *
 * NULL with *outLen untouched on every failure.
 */
void* QUORVANE_CALL GetLadderCommentData(const char* fileName, int32_t* outLen);

/*
 * Address table, ADDR_TABLE_SIZE (50) bytes: ADDR_SLOT_COUNT (25) 16-bit
 * slots, slot s at bytes 2s and 2s + 1, copied bit for bit from the file's
 * settings block. Slots 2 and 5 always hold 1024, 16 and 17 hold 2048, and
 * 15 and 21 to 24 hold 0; slots 11 and 12 repeat slot 3, 13 and 14 repeat
 * slot 4; slot 20 comes from the records ahead of the settings block.
 * NULL with *outLen untouched on every failure.
 */
void* QUORVANE_CALL GetLadderAddressData(const char* fileName, int32_t* outLen);

/* Releases a block returned by any reader. NULL is accepted and ignored. */
void QUORVANE_CALL FreeLadderData(void* buffer);

/* The four functions' types, for a host that looks them up at run time
 * (GetProcAddress, dlsym): the calling convention is part of the type. */
typedef void* (QUORVANE_CALL* PFN_GetLadderData)(const char* fileName, int32_t* outLen);
typedef void* (QUORVANE_CALL* PFN_GetLadderCommentData)(const char* fileName, int32_t* outLen);
typedef void* (QUORVANE_CALL* PFN_GetLadderAddressData)(const char* fileName, int32_t* outLen);
typedef void(QUORVANE_CALL* PFN_FreeLadderData)(void* buffer);

/* Export ordinals of the DLL (alphabetical order of the names). */
#define QUORVANE_ORDINAL_FreeLadderData 1
#define QUORVANE_ORDINAL_GetLadderAddressData 2
#define QUORVANE_ORDINAL_GetLadderCommentData 3
#define QUORVANE_ORDINAL_GetLadderData 4

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are byte-exact: a host compiled with any packing sees these.
 * Where the language has no static_assert (C89, C99, C++98), a negative
 * array size stops the compile instead. */
#if (defined(__cplusplus) && __cplusplus >= 201103L) || (defined(_MSC_VER) && _MSC_VER >= 1600 && defined(__cplusplus))
#define QUORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUORVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QUORVANE_STATIC_ASSERT_JOIN2(a, b) a##b
#define QUORVANE_STATIC_ASSERT_JOIN(a, b) QUORVANE_STATIC_ASSERT_JOIN2(a, b)
#define QUORVANE_STATIC_ASSERT(cond, msg) \
    typedef char QUORVANE_STATIC_ASSERT_JOIN(quorvane_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

#include <stddef.h>
QUORVANE_STATIC_ASSERT(sizeof(TBL_IDX) == 8, "TBL_IDX is 8 bytes");
QUORVANE_STATIC_ASSERT(offsetof(TBL_IDX, Step) == 4, "TBL_IDX.Step at 4");
QUORVANE_STATIC_ASSERT(offsetof(TBL_IDX, Flags) == 6, "TBL_IDX.Flags at 6");
QUORVANE_STATIC_ASSERT(sizeof(TBL_HEAD) == 8, "TBL_HEAD is 8 bytes");
QUORVANE_STATIC_ASSERT(offsetof(TBL_HEAD, ProgramSize) == 4, "TBL_HEAD.ProgramSize at 4");
QUORVANE_STATIC_ASSERT(offsetof(TBL_HEAD, EntryTotal) == 6, "TBL_HEAD.EntryTotal at 6");
QUORVANE_STATIC_ASSERT(sizeof(CMT_HEAD) == CMT_HEAD_SIZE, "CMT_HEAD is 16 bytes");
QUORVANE_STATIC_ASSERT(offsetof(CMT_HEAD, Tag) == 4, "CMT_HEAD.Tag at 4");
QUORVANE_STATIC_ASSERT(offsetof(CMT_HEAD, SlotTotal) == 8, "CMT_HEAD.SlotTotal at 8");
QUORVANE_STATIC_ASSERT(offsetof(CMT_HEAD, SlotWidth) == 12, "CMT_HEAD.SlotWidth at 12");
QUORVANE_STATIC_ASSERT(sizeof(CMT_ENTRY) == CMT_ENTRY_SIZE, "CMT_ENTRY is 10 bytes");
QUORVANE_STATIC_ASSERT(offsetof(CMT_ENTRY, SlotCount) == 6, "CMT_ENTRY.SlotCount at 6");
QUORVANE_STATIC_ASSERT(ADDR_TABLE_SIZE == 2 * ADDR_SLOT_COUNT, "address table is 25 16-bit slots");

#endif /* QUORVANE_H */
