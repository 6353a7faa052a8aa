// The master DMA channel that wave-cyclic ports hand out.
#pragma once
#include "pc_internal.h"

namespace pcimpl {
NTSTATUS NewMasterDmaChannel(PDMACHANNEL *out, ULONG maximumLength, bool addresses32);
}
