// The effects data file's coefficient blocks: thirteen blocks in non-paged pool (tag "DspC"), the
// set owned by whoever loaded it. The set counts as loaded when block 0 exists.
#pragma once
#include <wdm.h>

constexpr ULONG FILTER_DATA_BLOCKS = 13;
constexpr ULONG FILTER_DATA_POOL_TAG = 0x43707344;  // "DspC"

struct CFilterData {
    PVOID blocks[FILTER_DATA_BLOCKS];

    // PASSIVE_LEVEL. 1 when the set is loaded (also when it was already), 0 when nothing was.
    ULONG Load(PCSTR Name);
    // Frees every block and clears its slot.
    void Free();
    // Copies the 13 pointers into Target (borrowed); 0 with Target cleared when nothing is loaded.
    ULONG CopyBlocks(PVOID Target[FILTER_DATA_BLOCKS]) const;
};
