// The record view of a program file: every record of the body in order,
// with what the reader's walk did with it and, for entries, the step, the
// circuit block marks, the block and the open branches. It runs the reader's
// own walk and block marking (Walk.h, BlockMarking.h) over the file's bytes,
// so what it tells is what the reader does; it builds no ladder data buffer
// and holds only the records of the block being marked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProgramLayout.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// What the walk did with a record.
enum class RecordUse : std::uint8_t {
    kIndexed,       // given an entry
    kSkipped,       // passed over in the skip phase, its steps not counted
    kSkippedAlong,  // passed over because the record before it has a code from 0xF0 to 0xF9
    kUnindexed,     // its steps counted, but no entry: length 2, or codes 0x80 to 0x82
    kRefused,       // damaged: the walk stops here and the file is refused
};

struct ProgramRecord {
    std::uint32_t offset = 0;  // body offset of its first byte
    std::uint8_t length = 0;   // its length byte
    std::uint8_t code = 0;     // its code byte (0 when the body ends before it)
    CodeClass codeClass = CodeClass::kClosing;  // how the block scanner treats the code
    RecordUse use = RecordUse::kIndexed;
    bool pastEnd = false;      // its length runs past the end of the body
    std::uint32_t entry = 0;   // kIndexed: its entry, from 1; otherwise 0
    // kIndexed: the step value (the entry holds its low 16 bits); otherwise
    // the step counter where the record stands.
    std::uint32_t step = 0;
    std::uint16_t flags = 0;   // kIndexed: the circuit block marks
    // The circuit block, from 1, of the entry, or of the entry before a record
    // without one (0 before the first entry). Where the marking fails, the
    // entries of the block it could not close have the next number and the
    // entries after the one its scan stopped at 0.
    std::uint32_t block = 0;
    // kIndexed: the open branches its block's scan counts after it.
    std::int32_t open = 0;
};

// Told each record in turn; false stops the view.
class RecordVisitor {
public:
    virtual bool Visit(const ProgramRecord& record) = 0;

protected:
    ~RecordVisitor() = default;
};

// How the view ended.
struct RecordsEnd {
    // How the reader ends on the same file: the status, place, where and value
    // of ParseProgram (for kOutOfMemory, only a result too long: the view
    // needs no memory of that size).
    Refusal refusal;
    bool stopped = false;         // the visitor stopped it (refusal is then what was known so far)
    std::uint32_t entries = 0;    // entries found, the header's not counted
    std::uint32_t blocks = 0;     // circuit blocks closed
    std::uint64_t records = 0;    // records told
    std::size_t bodyLength = 0;   // the body's length (0 when the header was refused)
    std::size_t reached = 0;      // body offset after the last record walked: past bodyLength when it runs over
};

// Tells visitor every record of a whole program file (header and body) in
// order; none when the header is refused.
RecordsEnd ViewRecords(ByteView file, RecordVisitor& visitor);

// The same over a program body alone (the record area of a ladder data
// buffer is one), without the header's checks.
RecordsEnd ViewBodyRecords(ByteView body, RecordVisitor& visitor);

const char* RecordUseName(RecordUse use) noexcept;   // "indexed", "skipped", "skipped_along", "unindexed", "refused"
const char* CodeClassName(CodeClass cls) noexcept;   // "closing", "branch_opening", ...

}  // namespace quorvane
