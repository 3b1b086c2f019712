/*
 * Quorvane: readers for the program, comment and parameter files of a
 * ladder-logic project.
 *
 * Each reader takes a zero-terminated path (8-bit characters of the system's
 * ANSI code page) and a pointer to a signed 32-bit length. It returns one heap
 * block, or NULL. On success the block's length is stored through outLen; on
 * failure outLen is either left untouched or set to 0, depending on the
 * failure (see each reader below). A returned block belongs to the caller and
 * is released only with FreeLadderData.
 *
 * All multi-byte numbers in the returned blocks are little-endian and stand
 * at fixed byte offsets with no alignment; the structs below are packed
 * byte layouts of them (read them with memcpy on a big-endian host).
 */
#ifndef QUORVANE_H
#define QUORVANE_H

#include <stdint.h>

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
 * Ladder data buffer: TBL_HEAD, then TBL_IDX entries 1 .. EntryTotal-1, then
 * the program body byte for byte at offset TableSize.
 * NULL with *outLen untouched: the file cannot be opened or is shorter than
 * 68 bytes (or memory ran out). NULL with *outLen = 0: the header does not
 * mark a program, a record is damaged, or the circuit blocks cannot be closed.
 */
void* QUORVANE_CALL GetLadderData(const char* fileName, int32_t* outLen);

/*
 * Comment data buffer: CMT_HEAD, the entry count (int16), the entry table,
 * the 8-byte trailer and then the comment slots, SlotWidth bytes each.
 * NULL with *outLen untouched on every failure.
 */
void* QUORVANE_CALL GetLadderCommentData(const char* fileName, int32_t* outLen);

/*
 * Address table: ADDR_TABLE_SIZE bytes, ADDR_SLOT_COUNT 16-bit slots.
 * NULL with *outLen untouched on every failure.
 */
void* QUORVANE_CALL GetLadderAddressData(const char* fileName, int32_t* outLen);

/* Releases a block returned by any reader. NULL is accepted and ignored. */
void QUORVANE_CALL FreeLadderData(void* buffer);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are byte-exact: a host compiled with any packing sees these. */
#if defined(__cplusplus)
#define QUORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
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
