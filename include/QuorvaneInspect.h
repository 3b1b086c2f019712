/*
 * Quorvane inspection library: what the readers know of a file, for tools.
 *
 * The four exports of Quorvane.h read a file by its path and hand over the
 * result block, and say nothing else. This library, beside them, takes a
 * file's bytes and says what the readers make of them, as data: which kind
 * of file it is (told by its content), why a reader refuses it and where,
 * every record of a program with what the walk did with it, the circuit
 * blocks, the comment entries and the slots they own, the address slots with
 * what wrote each. The project's own faces (the dumper, the Python package,
 * the page in the browser) take these from here; so may any tool.
 *
 * It is a library of its own (libquorvane-inspect.so.1, QuorvaneInspect.dll),
 * versioned on its own; the readers in it are the same code as those behind
 * the four exports, so the result bytes it gives are theirs to the byte.
 *
 * The functions use the platform's C calling convention (cdecl on 32-bit
 * Windows). None of them throws, and none keeps state between calls but in
 * the QV_FILE it is given. The header serves C89 to C17 and C++98 to C++20.
 */
#ifndef QUORVANE_INSPECT_H
#define QUORVANE_INSPECT_H

#include <stddef.h>
#include <stdint.h>

#define QUORVANE_INSPECT_VERSION_MAJOR 1
#define QUORVANE_INSPECT_VERSION_MINOR 0
#define QUORVANE_INSPECT_VERSION_PATCH 0
#define QUORVANE_INSPECT_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: 10000 * major + 100 * minor + patch. */
int32_t QvVersion(void);

/* ---- Kinds -------------------------------------------------------------- */

/* Kinds are numbered from 0 in the order in which a file's kind is tried:
 * 0 program, 1 comment, 2 parameter. QV_KIND_AUTO asks for the kind to be
 * told from the content; QV_KIND_NONE says no reader accepts a file. */
#define QV_KIND_PROGRAM 0
#define QV_KIND_COMMENT 1
#define QV_KIND_PARAMETER 2
#define QV_KIND_AUTO (-1)
#define QV_KIND_NONE (-1)

int32_t QvKindCount(void);
const char* QvKindName(int32_t kind);   /* "program", "comment", "parameter"; NULL for no kind */
const char* QvKindExport(int32_t kind); /* the export that reads it: "GetLadderData" ... */
int32_t QvKindMinimumSize(int32_t kind); /* the smallest file its reader reads */
int32_t QvKindHeaderSize(int32_t kind);  /* the bytes ahead of what the reader walks */
int32_t QvKindNamed(const char* name);   /* the kind a word names, or QV_KIND_NONE */

/* How well a file fits a reader. */
#define QV_FIT_REFUSED 0  /* the reader refuses it */
#define QV_FIT_ACCEPTED 1 /* the reader reads it */
#define QV_FIT_TYPICAL 2  /* it reads it, and the file has the shape files of the kind are made with */
#define QV_FIT_NOT_TRIED (-1)

/* ---- Refusals ----------------------------------------------------------- */

/* Status, in the order of QvStatusCode's words. */
#define QV_OK 0
#define QV_TOO_SHORT 1
#define QV_NOT_A_PROGRAM 2
#define QV_RECORD_LENGTH_ZERO 3
#define QV_RECORD_CUT 4
#define QV_BLOCK_NOT_CLOSED 5
#define QV_NO_ENTRIES 6
#define QV_OUTSIDE_MODEL 7
#define QV_NO_SETTINGS_BLOCK 8
#define QV_OUT_OF_MEMORY 9

/* Where a refusal happened. */
#define QV_PLACE_NONE 0
#define QV_PLACE_FILE_SIZE 1     /* Where: the file's size; Value: the reader's minimum */
#define QV_PLACE_FILE_OFFSET 2   /* Where: a file offset (byte 42 with its value; the end a settings search reached, Value its start) */
#define QV_PLACE_BODY_OFFSET 3   /* Where: a program record's body offset; Value: its length byte */
#define QV_PLACE_ENTRY 4         /* Where: the entry a block scan stopped at; Value: the open branches there */
#define QV_PLACE_COMMENT_COUNT 5 /* Where: the comment body's length; Value: the entry count */
#define QV_PLACE_COMMENT_ENTRY 6 /* Where: a comment entry, from 0; Value: its slot count */
#define QV_PLACE_SLOT_TOTAL 7    /* Value: the comment slot total */

#pragma pack(push, 1)

/* The layouts keep their 8-byte fields at offsets that are multiples of 8,
 * and their sizes too, so that arrays of them need no unaligned reads. */

typedef struct QV_REFUSAL {
    uint64_t Where;
    int64_t Value;
    int32_t Status;           /* QV_OK when the reader reads the file */
    int32_t Place;            /* QV_PLACE_... */
    int32_t StoresZeroLength; /* 1: the export stores 0 through outLen; 0: it leaves it untouched */
    int32_t Reserved;
} QV_REFUSAL;

#pragma pack(pop)

const char* QvStatusCode(int32_t status); /* "block_not_closed" ...; NULL past the last */
const char* QvPlaceCode(int32_t place);   /* "entry" ... */
/* The refusal in words ("a circuit block cannot be closed: its scan stopped
 * at entry 3 with 2 open branches"), written into buffer (capacity bytes,
 * always terminated when capacity > 0). Returns the words' length, which may
 * be more than fitted. */
size_t QvRefusalWords(const QV_REFUSAL* refusal, char* buffer, size_t capacity);

/* ---- A file's bytes, read ------------------------------------------------ */

typedef struct QV_FILE QV_FILE;

/* Reads size bytes of a whole file as kind (or, with QV_KIND_AUTO, as the
 * kind told by its content; nameHint, which may be NULL, breaks a tie between
 * kinds that fit alike). The bytes are borrowed: they must stay unchanged
 * until QvClose. NULL only when memory runs out. */
QV_FILE* QvOpen(const void* bytes, size_t size, int32_t kind, const char* nameHint);
void QvClose(QV_FILE* file);

/* The kind it was read as: the one asked for, the one told, or QV_KIND_NONE
 * when no reader accepts the file. */
int32_t QvFileKind(const QV_FILE* file);
/* When the kind was told: how the file fits each kind (QV_FIT_...), and
 * through why (when not NULL) each refusal. */
int32_t QvVerdict(const QV_FILE* file, int32_t kind, QV_REFUSAL* why);

/* The reader's outcome, as the export gives it: the result's bytes and
 * length, or NULL; and the refusal (Status QV_OK when read). */
const uint8_t* QvResult(const QV_FILE* file, int32_t* length);
void QvRefusal(const QV_FILE* file, QV_REFUSAL* refusal);

/* ---- Programs ------------------------------------------------------------ */

#pragma pack(push, 1)

typedef struct QV_PROGRAM {
    uint32_t TableSize;   /* as stored: 8 x the entries, the header entry's included */
    uint16_t ProgramSize; /* as stored: the body's length, low 16 bits */
    uint16_t EntryTotal;  /* as stored: the entries, low 16 bits */
    uint32_t Entries;     /* the entries in full, the header entry not counted */
    uint32_t Blocks;      /* the circuit blocks */
    uint32_t BodyLength;  /* the body's length in full */
} QV_PROGRAM;

typedef struct QV_ENTRY {
    uint32_t Index;  /* from 1 */
    uint32_t Offset; /* of its record in the body */
    uint16_t Step;   /* as stored */
    uint16_t Flags;  /* BLK_START ... */
    uint32_t Block;  /* its circuit block, from 1 */
} QV_ENTRY;

/* Block kinds: 0 plain, BLK_CODE52 or BLK_CODE60 (Quorvane.h's bits). */
typedef struct QV_BLOCK {
    uint32_t Number;     /* from 1 */
    uint32_t FirstEntry;
    uint32_t LastEntry;
    uint16_t FirstStep;
    uint16_t LastStep;
    uint16_t Kind;
    uint8_t ProgramEnd;
    uint8_t Reserved;
} QV_BLOCK;

/* What the walk did with a record. */
#define QV_USE_INDEXED 0       /* given an entry */
#define QV_USE_SKIPPED 1       /* passed over in the skip phase, its steps not counted */
#define QV_USE_SKIPPED_ALONG 2 /* passed over with the record before it (codes 0xF0 to 0xF9) */
#define QV_USE_UNINDEXED 3     /* its steps counted, no entry (length 2; codes 0x80 to 0x82) */
#define QV_USE_REFUSED 4       /* damaged: the file is refused here */

/* How the block scanner treats a code. */
#define QV_CLASS_CLOSING 0
#define QV_CLASS_BRANCH_OPENING 1
#define QV_CLASS_CONDITIONAL 2
#define QV_CLASS_BRANCH_MERGING 3
#define QV_CLASS_NEUTRAL 4
#define QV_CLASS_SELF_CLOSING 5
#define QV_CLASS_BLOCK_ENDING 6
#define QV_CLASS_KIND 7

typedef struct QV_RECORD {
    uint32_t Offset; /* body offset of its first byte */
    uint32_t Entry;  /* QV_USE_INDEXED: its entry, from 1; else 0 */
    uint32_t Step;   /* indexed: the step value in full (the entry holds its low 16 bits); else the step counter there */
    uint32_t Block;  /* its block, or the block of the entry before it (0 before the first, and past a failed marking) */
    int32_t Open;    /* indexed: the open branches its block's scan counts after it */
    uint16_t Flags;  /* indexed: the circuit block marks */
    uint8_t Length;  /* its length byte */
    uint8_t Code;    /* its code byte (0 when the body ends before it) */
    uint8_t Use;     /* QV_USE_... */
    uint8_t Class;   /* QV_CLASS_... of its code */
    uint8_t PastEnd; /* 1 when its length runs past the end of the body */
    uint8_t Reserved;
} QV_RECORD;

typedef struct QV_RECORDS_END {
    QV_REFUSAL Refusal; /* how the reader ends on the file (as QvRefusal) */
    uint64_t Records;   /* records told */
    uint64_t Reached;   /* body offset after the last record walked (past the body when it runs over) */
    uint32_t Entries;
    uint32_t Blocks;
    int32_t Stopped;    /* 1 when the sink stopped it */
    int32_t Reserved;
} QV_RECORDS_END;

#pragma pack(pop)

/* Each returns 0 (and writes nothing) for a file not read as a program. */
int32_t QvProgram(const QV_FILE* file, QV_PROGRAM* program);
/* The entries from index first (1 for the first), up to max of them. */
uint32_t QvEntries(const QV_FILE* file, uint32_t first, QV_ENTRY* entries, uint32_t max);
/* The circuit blocks from number first (1 for the first), up to max of them. */
uint32_t QvBlocks(const QV_FILE* file, uint32_t first, QV_BLOCK* blocks, uint32_t max);

/* Every record of a program file's body in order, told to sink in batches of
 * up to batchSize records written into batch (the caller's); sink returns 0
 * to stop. Works on refused files too: the records up to where the reader
 * stopped, and end (when not NULL) says why. Returns 0 for a file not read
 * as a program or when memory runs out. */
typedef int32_t (*QV_RECORD_SINK)(void* context, const QV_RECORD* records, uint32_t count);
int32_t QvRecords(const QV_FILE* file, QV_RECORD_SINK sink, void* context, QV_RECORD* batch, uint32_t batchSize,
                  QV_RECORDS_END* end);

/* ---- Comments ------------------------------------------------------------ */

#pragma pack(push, 1)

typedef struct QV_COMMENTS {
    int16_t EntryCount;
    int16_t Reserved;
    int32_t SlotTotal;
    int32_t SlotWidth;
    uint32_t CopiedSlots; /* the slots the buffer holds */
    uint8_t Trailer[8];
} QV_COMMENTS;

typedef struct QV_COMMENT_ENTRY {
    uint64_t FirstSlot;  /* the slot its slots begin with */
    int32_t SlotCount;   /* as stored */
    uint32_t SlotsHeld;  /* its slots the buffer holds */
    uint8_t Label[6];
    uint8_t Blank;       /* 1: its first 8 bytes are blanks; the copy of slots stopped here */
    uint8_t Reserved;
} QV_COMMENT_ENTRY;

#pragma pack(pop)

int32_t QvComments(const QV_FILE* file, QV_COMMENTS* comments);
/* The entries from index first (0 for the first), up to max of them. */
uint32_t QvCommentEntries(const QV_FILE* file, uint32_t first, QV_COMMENT_ENTRY* entries, uint32_t max);
/* Slot index's bytes (SlotWidth of them), or NULL past the last. */
const uint8_t* QvCommentSlot(const QV_FILE* file, uint32_t index, int32_t* length);

/* ---- Parameters ---------------------------------------------------------- */

#define QV_SLOT_ENTRY 0  /* written by the settings block's entries of one code */
#define QV_SLOT_COPY 1   /* repeats an entry slot each time its code is applied */
#define QV_SLOT_RECORD 2 /* slot 20: written by the records ahead of the settings block */
#define QV_SLOT_FIXED 3  /* always holds its initial value */

#pragma pack(push, 1)

typedef struct QV_ADDRESSES {
    uint64_t Block;          /* the settings block's file offset */
    uint64_t Record;         /* the record that decided slot 20, or 0 */
    uint32_t Count;          /* the block's entry count */
    uint32_t EntriesInside;  /* its entries wholly inside the file */
    uint32_t EntriesApplied; /* of those, the ones applied (listed code, byte 1 of 0 or 1) */
    uint32_t Reserved;
} QV_ADDRESSES;

typedef struct QV_ADDRESS_SLOT {
    uint64_t WrittenAt; /* file offset of the entry or record that wrote it last; 0 when it keeps its initial value */
    uint16_t Value;
    uint16_t Initial;
    uint8_t Group;     /* QV_SLOT_... */
    uint8_t Code;      /* entry and copy slots: the entry code that writes it */
    uint8_t CopyOf;    /* copy slots: the slot it repeats */
    uint8_t Reserved;
} QV_ADDRESS_SLOT;

#pragma pack(pop)

int32_t QvAddresses(const QV_FILE* file, QV_ADDRESSES* addresses);
/* The 25 slots (ADDR_SLOT_COUNT), written into slots. */
int32_t QvAddressSlots(const QV_FILE* file, QV_ADDRESS_SLOT* slots);
/* A slot's name: "CODE_194", "COPY_194_A", "RECORD", "FIXED_2"; NULL past the last. */
const char* QvSlotName(int32_t slot);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are byte-exact whatever a host's packing. */
#if (defined(__cplusplus) && __cplusplus >= 201103L) || (defined(_MSC_VER) && _MSC_VER >= 1600 && defined(__cplusplus))
#define QV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QV_STATIC_ASSERT_JOIN2(a, b) a##b
#define QV_STATIC_ASSERT_JOIN(a, b) QV_STATIC_ASSERT_JOIN2(a, b)
#define QV_STATIC_ASSERT(cond, msg) typedef char QV_STATIC_ASSERT_JOIN(quorvane_inspect_assert_, __LINE__)[(cond) ? 1 : -1]
#endif
QV_STATIC_ASSERT(sizeof(QV_REFUSAL) == 32, "QV_REFUSAL is 32 bytes");
QV_STATIC_ASSERT(sizeof(QV_PROGRAM) == 20, "QV_PROGRAM is 20 bytes");
QV_STATIC_ASSERT(sizeof(QV_ENTRY) == 16, "QV_ENTRY is 16 bytes");
QV_STATIC_ASSERT(sizeof(QV_BLOCK) == 20, "QV_BLOCK is 20 bytes");
QV_STATIC_ASSERT(sizeof(QV_RECORD) == 28, "QV_RECORD is 28 bytes");
QV_STATIC_ASSERT(offsetof(QV_RECORD, Flags) == 20, "QV_RECORD.Flags at 20");
QV_STATIC_ASSERT(sizeof(QV_RECORDS_END) == 64, "QV_RECORDS_END is 64 bytes");
QV_STATIC_ASSERT(offsetof(QV_RECORDS_END, Reached) == 40, "QV_RECORDS_END.Reached at 40");
QV_STATIC_ASSERT(sizeof(QV_COMMENTS) == 24, "QV_COMMENTS is 24 bytes");
QV_STATIC_ASSERT(sizeof(QV_COMMENT_ENTRY) == 24, "QV_COMMENT_ENTRY is 24 bytes");
QV_STATIC_ASSERT(offsetof(QV_COMMENT_ENTRY, Label) == 16, "QV_COMMENT_ENTRY.Label at 16");
QV_STATIC_ASSERT(sizeof(QV_ADDRESSES) == 32, "QV_ADDRESSES is 32 bytes");
QV_STATIC_ASSERT(sizeof(QV_ADDRESS_SLOT) == 16, "QV_ADDRESS_SLOT is 16 bytes");

#endif /* QUORVANE_INSPECT_H */
