// Files at the edges of each reader's rules, swept value by value and byte
// by byte: every settings count with every length byte around 4 x count + 6,
// a settings block at every lane of the vector scan and every distance from
// the end of the file, copying records cut before the block, comment counts,
// widths and remainders at their limits, program records cut at every byte
// at the end of the body, programs whose step index outgrows any room left
// for it from the body's length, and files around the sizes where the shared
// read changes its way. Made from the rules alone, like the reference readers.
#pragma once

#include <vector>

#include "Generators.h"
#include "Reference.h"

namespace quorvane::reference {

struct BoundaryFile {
    const char* family;
    Bytes file;
};

// Every boundary file of a kind, family by family.
std::vector<BoundaryFile> BoundaryFiles(Kind kind);

// Programs that are read, most of them with a step index of more entries
// than one for every four body bytes: dense runs of one-byte records (up to
// 15 entries in every 16 bytes), after sparse records, denser and denser;
// each also with an unclosable block at the end (refused after the index has
// grown). Up to about 130 KB.
std::vector<BoundaryFile> GrowthPrograms();

// Program files around the sizes where the shared read changes its way
// (64 KiB - 1, 64 KiB, 64 KiB + 1, with byte 42 right and wrong) and around
// the 16-bit fields (65,535 to 65,537 entries). About 64 KB each.
std::vector<BoundaryFile> LargeBoundaryPrograms();

}  // namespace quorvane::reference
