// The program file reader, rule by rule: the size test, byte 42, the walk
// that builds the step index, the buffer, and the circuit block marking with
// the block scanner run once per block exactly as written (no shortcut).
#include <cstdint>
#include <vector>

#include "Reference.h"

namespace quorvane::reference {

namespace {

struct Entry {
    std::uint32_t offset;
    std::uint16_t step;
    std::uint16_t flags;
};

// The classes of the instruction codes, as the table of the marking lists them.
enum Class { kOpening, kNeutral, kClosing, kMerging, kEnding, kKind, kConditional, kSelfClosing };

Class ClassOf(int code) {
    if (code >= 0 && code <= 5) return kOpening;
    if (code >= 6 && code <= 22) return kNeutral;
    if (code == 23) return kClosing;
    if (code == 24 || code == 25) return kMerging;
    if (code >= 26 && code <= 28) return kNeutral;
    if (code >= 29 && code <= 47) return kClosing;
    if (code == 48) return kEnding;
    if (code == 49) return kClosing;
    if (code == 50 || code == 51) return kEnding;
    if (code == 52) return kKind;
    if (code >= 53 && code <= 55) return kClosing;
    if (code == 56) return kEnding;
    if (code >= 57 && code <= 59) return kClosing;
    if (code == 60) return kKind;
    if (code >= 61 && code <= 63) return kClosing;
    if (code == 64 || code == 65) return kConditional;
    if (code >= 66 && code <= 76) return kClosing;
    if (code == 77) return kSelfClosing;
    if (code >= 78 && code <= 103) return kClosing;
    if (code >= 104 && code <= 106) return kEnding;
    if (code == 107) return kClosing;
    if (code == 108) return kEnding;
    return kClosing;  // 109 to 255
}

const std::uint16_t BLK_START = 0x0001;
const std::uint16_t BLK_END = 0x0002;
const std::uint16_t PRG_END = 0x0008;

// ScanBlock: the block that begins with entry i + 1, with `available` entries
// after entry i. Returns the number of entries in the block (0: none can be
// closed) and sets kind.
long long ScanBlock(const std::uint8_t* records, long long recordsLength, const std::vector<Entry>& index,
                    long long i, long long available, int& kind, std::vector<long long>* counts = nullptr,
                    Notes* notes = nullptr) {
    long long open = 0;
    long long committed = 0;
    long long run = 0;
    // A byte of the record area; past its end it reads as 0.
    auto recordByte = [&](long long at) -> int { return at < recordsLength ? records[at] : 0; };
    for (;;) {
        // 1. As many entries examined as are available: stop.
        if (committed + run == available) return committed;
        // 2. Examine the next entry.
        run = run + 1;
        const Entry& e = index[static_cast<std::size_t>(i + committed + run)];
        const long long start = e.offset;
        const int code = recordByte(start + 1);
        // 3. By the code's class.
        Class c = ClassOf(code);
        if (notes != nullptr && c == kSelfClosing && start + 2 >= recordsLength) notes->push_back(note::kSelfCloseByteCut);
        if (notes != nullptr && c == kConditional && start + 4 >= recordsLength) notes->push_back(note::kConditionByteCut);
        // The open count after this entry, as this scan holds it (the
        // opening and merging records change it; no other does).
        if (counts != nullptr) {
            long long after = open;
            if (c == kOpening || (c == kConditional && recordByte(start + 4) == 16)) after = open + 1;
            if (c == kMerging) after = open - 1;
            counts->push_back(after);
        }
        if (c == kSelfClosing) {
            if (recordByte(start + 2) == 1) return committed + run;
            c = kClosing;
        }
        if (c == kOpening) {
            open = open + 1;
        } else if (c == kConditional) {
            if (recordByte(start + 4) == 16) open = open + 1;
        } else if (c == kMerging) {
            open = open - 1;
        } else if (c == kNeutral) {
            // go on
        } else if (c == kClosing) {
            if (open == 1) {
                committed = committed + run;
                run = 0;
            } else {
                return committed;
            }
        } else if (c == kEnding) {
            return committed == 0 ? 1 : committed;
        } else {  // kKind
            if (committed > 0) return committed;
            kind = code == 52 ? 4 : 16;
            return 1;
        }
    }
}

}  // namespace

namespace {

// The reader, with (when records is given) every record the walk reads and,
// when the walk goes through, the marks, blocks and open counts of the
// marking's scans.
Outcome Read(const std::uint8_t* file, std::size_t size, std::vector<ProgramRecordInfo>* records, Notes* notes);

}  // namespace

Outcome ReadProgram(const std::uint8_t* file, std::size_t size, Notes* notes) {
    return Read(file, size, nullptr, notes);
}

std::vector<ProgramRecordInfo> ProgramRecords(const std::uint8_t* file, std::size_t size) {
    std::vector<ProgramRecordInfo> records;
    (void)Read(file, size, &records, nullptr);
    return records;
}

namespace {

Outcome Read(const std::uint8_t* file, std::size_t size, std::vector<ProgramRecordInfo>* records, Notes* notes) {
    // 1-2. B = size - 68; a file shorter than 68 bytes is refused.
    const long long B = static_cast<long long>(size) - 68;
    if (B < 0) return RefusedUntouched();

    // 3. Byte 42 must be 1.
    if (file[42] != 1) return RefusedWithZero();

    // 4. The body: the file from offset 68.
    const std::uint8_t* body = file + 68;
    const auto noted = [&](const char* what) {
        if (notes != nullptr) notes->push_back(what);
    };

    // 5. The step index, with the header placeholder.
    std::vector<Entry> index;
    index.push_back({0, 0, 0});

    // Each record the walk reads, when they are asked for.
    const auto Told = [&](long long at, const char* use, long long entry, long long step) {
        if (records == nullptr) return;
        ProgramRecordInfo r;
        r.offset = static_cast<std::uint32_t>(at);
        r.length = body[at];
        r.code = at + 1 < B ? body[at + 1] : 0;
        r.use = use;
        r.entry = static_cast<std::uint32_t>(entry);
        r.step = static_cast<std::uint32_t>(step);
        records->push_back(r);
    };
    // A damaged record: the walk stops there and the file is refused.
    const auto Refuse = [&](long long at, const char* what) {
        noted(what);
        Told(at, "refused", 0, 0);
        if (records != nullptr) records->back().walkRefused = true;
        return RefusedWithZero();
    };

    // 6. The walk.
    long long p = 0;
    long long S = 0;
    long long P = 0;
    bool ended = false;
    while (!ended) {
        // 1. The end of the body ends the walk.
        if (p >= B) break;
        // 2. Read the record at p.
        const int L = body[p];
        if (L == 0) return Refuse(p, note::kLengthZero);
        if (p + 1 >= B) return Refuse(p, note::kCodeCut);
        const int C = body[p + 1];
        int k = 1;
        if (L >= 4) {
            if (p + 2 >= B) return Refuse(p, note::kStepCountCut);
            k = body[p + 2];
        }
        if (p + L > B) noted(note::kRunsPastTheEnd);
        const long long q = p;
        // 3. By the code.
        long long V = 0;
        if (C == 0x3C) {
            V = S - P;
            P = P + k;
        } else if (C == 0x80 || C == 0x81) {
            P = P + k;
        } else if (C == 0x34) {
            V = S;
            P = 0;
        } else {
            V = S - P;
            P = 0;
        }
        // 4.
        S = S + k;
        p = p + L;
        // 5. Records without an entry.
        if (L == 2 || C == 0x80 || C == 0x81 || C == 0x82) {
            Told(q, "unindexed", 0, S - k);
            continue;
        }
        // 6. Append an entry.
        index.push_back({static_cast<std::uint32_t>(q), static_cast<std::uint16_t>(V % 65536), 0});
        Told(q, "indexed", static_cast<long long>(index.size()) - 1, V);
        // 7. The skip phase.
        for (;;) {
            // 7.1
            if (p >= B) {
                ended = true;
                break;
            }
            // 7.2
            if (p + 1 >= B) return Refuse(p, note::kSkipCodeCut);
            if (body[p + 1] < 0x90) break;  // back to step 2
            // 7.3 and 7.4
            bool again = true;
            bool along = false;
            while (again) {
                const int length = body[p];
                if (length == 0) return Refuse(p, note::kSkipLengthZero);
                if (p + 1 >= B) return Refuse(p, note::kSkipCodeCut);
                const int K = body[p + 1];
                Told(p, along ? "skipped_along" : "skipped", 0, S);
                along = true;
                p = p + length;
                again = false;
                if (K >= 0xF0 && K <= 0xF9) {
                    if (p >= B) {
                        noted(note::kTakerToTheEnd);
                        ended = true;
                    } else {
                        again = true;
                    }
                } else if (p >= B) {
                    noted(note::kSkippedToTheEnd);
                }
            }
            if (ended) break;
            // 7.5: back to 7.1
        }
    }

    // 7. The header entry.
    const long long N = static_cast<long long>(index.size());
    const long long total = 8 * N + B;
    if (total > 2147483647LL) return RefusedUntouched();

    // 8. The buffer: the N entries, then the body.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(total));
    std::uint8_t* area = buffer.data() + 8 * N;
    for (long long j = 0; j < B; ++j) area[j] = body[j];

    // 9. The marking, on the entries (written into the buffer afterwards).
    // Each entry's block, and the open count its block's scan holds after it.
    std::vector<long long> blockOf(static_cast<std::size_t>(N), 0), openOf(static_cast<std::size_t>(N), 0);
    // stop: on a failed marking, the last entry its scan examined (0: none failed).
    const auto Marked = [&](long long stop) {
        if (records == nullptr) return;
        for (ProgramRecordInfo& r : *records) {
            if (r.use == std::string("indexed")) {
                r.flags = index[r.entry].flags;
                r.block = static_cast<std::uint32_t>(blockOf[r.entry]);
                r.open = static_cast<std::int32_t>(openOf[r.entry]);
                r.marked = true;
            }
        }
        // A record without an entry belongs to the block of the entry before
        // it; past where a failed marking stopped, to none.
        std::uint32_t block = 0;
        for (ProgramRecordInfo& r : *records) {
            if (r.use == std::string("indexed")) {
                block = stop != 0 && static_cast<long long>(r.entry) >= stop ? 0 : r.block;
            } else {
                r.block = block;
                r.marked = true;
            }
        }
    };
    long long i = 0;
    long long blocks = 0;
    while (i < N - 1) {
        index[static_cast<std::size_t>(i + 1)].flags |= BLK_START;
        int kind = 0;
        // The open counts, only when the records are asked for.
        std::vector<long long> counts;
        const long long r =
            ScanBlock(buffer.data() + 8 * N, B, index, i, N - 1 - i, kind, records != nullptr ? &counts : nullptr, notes);
        ++blocks;
        // The entries this scan examined: its block's, or, when it cannot
        // close one, those up to where it stopped.
        const long long mine = r == 0 ? static_cast<long long>(counts.size()) : r;
        for (long long e = 0; records != nullptr && e < mine; ++e) {
            blockOf[static_cast<std::size_t>(i + 1 + e)] = blocks;
            openOf[static_cast<std::size_t>(i + 1 + e)] = counts[static_cast<std::size_t>(e)];
        }
        if (r == 0) {
            noted(note::kMarkingFails);
            Marked(i + mine);
            return RefusedWithZero();
        }
        i = i + r;
        index[static_cast<std::size_t>(i)].flags |= static_cast<std::uint16_t>(BLK_END | kind);
    }
    if (N > 1) index[static_cast<std::size_t>(N - 1)].flags |= PRG_END;
    if (B > 0 && 2 * (N - 1) >= B) noted(note::kDense);
    if (B >= 65536) noted(note::kLongBody);
    if (notes != nullptr && N >= 65535 && N <= 65537) notes->push_back(note::EntryTotal(static_cast<int>(N)));
    Marked(0);

    // The header entry: TableSize, ProgramSize (B mod 65536), EntryTotal (N mod 65536).
    const std::uint32_t tableSize = static_cast<std::uint32_t>(8 * N);
    const std::uint16_t programSize = static_cast<std::uint16_t>(B % 65536);
    const std::uint16_t entryTotal = static_cast<std::uint16_t>(N % 65536);
    auto put16 = [&](long long at, std::uint16_t v) {
        buffer[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v & 0xFF);
        buffer[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](long long at, std::uint32_t v) {
        put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    put32(0, tableSize);
    put16(4, programSize);
    put16(6, entryTotal);
    for (long long j = 1; j < N; ++j) {
        put32(8 * j, index[static_cast<std::size_t>(j)].offset);
        put16(8 * j + 4, index[static_cast<std::size_t>(j)].step);
        put16(8 * j + 6, index[static_cast<std::size_t>(j)].flags);
    }
    return Success(std::move(buffer));
}

}  // namespace

}  // namespace quorvane::reference
