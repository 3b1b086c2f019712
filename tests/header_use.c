/*
 * Uses the public header as a host does; compiled as C and as C++ of every
 * version by check_header.sh, with warnings as errors. Assigning each export
 * to its function-pointer type fails to compile if the type's calling
 * convention is not the function's.
 */
#include <Quorvane.h>

#if QUORVANE_VERSION != QUORVANE_VERSION_MAJOR * 10000 + QUORVANE_VERSION_MINOR * 100 + QUORVANE_VERSION_PATCH
#error "QUORVANE_VERSION disagrees with its parts"
#endif

#ifdef QUORVANE_WRONG_LAYOUT
/* A layout check that must stop the compile, static_assert or not. */
QUORVANE_STATIC_ASSERT(sizeof(TBL_IDX) == 9, "wrong on purpose");
#endif

PFN_GetLadderData quorvane_use_ladder = GetLadderData;
PFN_GetLadderCommentData quorvane_use_comment = GetLadderCommentData;
PFN_GetLadderAddressData quorvane_use_address = GetLadderAddressData;
PFN_FreeLadderData quorvane_use_free = FreeLadderData;
const char* quorvane_use_version = QUORVANE_VERSION_STRING;

int quorvane_use_layouts(const unsigned char* block);
int quorvane_use_layouts(const unsigned char* block) {
    const TBL_HEAD* head = (const TBL_HEAD*)block;
    const TBL_IDX* entry = (const TBL_IDX*)(block + sizeof(TBL_HEAD));
    const CMT_HEAD* comment = (const CMT_HEAD*)block;
    const CMT_ENTRY* label = (const CMT_ENTRY*)(block + CMT_HEAD_SIZE + 2);
    return (int)head->EntryTotal + (int)(entry->Flags & (BLK_START | BLK_END | BLK_CODE52 | PRG_END | BLK_CODE60)) +
           (int)comment->SlotWidth + (int)label->SlotCount + ADDR_TABLE_SIZE + QUORVANE_ORDINAL_GetLadderData;
}
