// CCodecAc97: one of the two AC'97 codecs on the controller's AC'97 link. Codec 0 serves the analog
// record sources and the microphone, codec 1 the front-panel jacks. The object keeps an image of
// every register written through the adapter so that power-up can write them back.
#pragma once
#include "adapter_interfaces.h"
#include "pool_tags.h"

class CAdapterCommon;

const ULONG kCodecAc97PoolTag = KlevraPoolTag("AC97");

// The vendor id pair (registers 0x7C, 0x7E) of the controller maker's own AC'97 codec.
const USHORT kMakerAc97VendorId1 = 0x4B4C;
const USHORT kMakerAc97VendorId2 = 0x5601;

// Reads the codec's vendor id words through Access (the adapter's own) and returns the object with
// one reference, or NULL when it cannot be allocated. Index: 0 or 1. PASSIVE_LEVEL.
ICodecChip *CreateCodecAc97(IHardwareAccess *Access, UCHAR Index, CAdapterCommon *Adapter);
