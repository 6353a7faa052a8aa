#include "filter_data.h"

// The file reader that fills the set comes with the kernel's file access; until then every load
// finds no file, and owners run without their data set as they do when the file is missing.
ULONG CFilterData::Load(PCSTR Name) {
    PAGED_CODE();
    if (blocks[0] != NULL) return 1;
    UNREFERENCED_PARAMETER(Name);
    return 0;
}

void CFilterData::Free() {
    for (ULONG i = 0; i < FILTER_DATA_BLOCKS; ++i) {
        if (blocks[i] != NULL) {
            ExFreePoolWithTag(blocks[i], FILTER_DATA_POOL_TAG);
            blocks[i] = NULL;
        }
    }
}

ULONG CFilterData::CopyBlocks(PVOID Target[FILTER_DATA_BLOCKS]) const {
    if (blocks[0] == NULL) {
        for (ULONG i = 0; i < FILTER_DATA_BLOCKS; ++i) Target[i] = NULL;
        return 0;
    }
    for (ULONG i = 0; i < FILTER_DATA_BLOCKS; ++i) Target[i] = blocks[i];
    return 1;
}
