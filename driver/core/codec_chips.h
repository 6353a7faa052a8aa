// The codec objects: one per converter on the card, all behind ICodecChip. Each factory takes the
// adapter's IHardwareAccess (not referenced: the adapter owns the objects), allocates a zero-filled
// object with the class's pool tag and returns it with one reference, or NULL when the allocation
// fails.
#pragma once
#include "adapter_interfaces.h"
#include "pool_tags.h"

const ULONG kCodec1796PoolTag = KlevraPoolTag("1796");
const ULONG kCodec4398PoolTag = KlevraPoolTag("4398");
const ULONG kCodec4362PoolTag = KlevraPoolTag("4362");
const ULONG kCodec4396PoolTag = KlevraPoolTag("4396");
const ULONG kCodec4245PoolTag = KlevraPoolTag("4245");
const ULONG kCodec5381PoolTag = KlevraPoolTag("5381");
const ULONG kCodec5385PoolTag = KlevraPoolTag("5385");
const ULONG kCodec8785PoolTag = KlevraPoolTag("8785");

// Two-wire at AddressOrSelect when TwoWire is set, else 16-bit serial frames with control byte
// AddressOrSelect OR 0x81.
ICodecChip *CreateCodec1796(IHardwareAccess *Access, UCHAR AddressOrSelect, BOOLEAN TwoWire);
// Two-wire at Address (0x9E on the boards that carry it).
ICodecChip *CreateCodec4398(IHardwareAccess *Access, UCHAR Address);
// Two-wire device 0x30, or 24-bit serial frames with control byte 0x9F.
ICodecChip *CreateCodec4362(IHardwareAccess *Access, UCHAR Ignored, BOOLEAN TwoWire);
// 16-bit serial frames with control byte Select OR 0x81.
ICodecChip *CreateCodec4396Spi(IHardwareAccess *Access, UCHAR Select);
// A DAC without register access.
ICodecChip *CreateCodec4396(IHardwareAccess *Access, UCHAR Ignored);
// The serial codec (24-bit frames, control byte 0x8F); AdcSide marks the object of its ADC.
ICodecChip *CreateCodec4245(IHardwareAccess *Access, UCHAR Ignored1, UCHAR Ignored2, BOOLEAN AdcSide);
// An ADC whose pins the record channel drives; PoolTag '5381' or '5385'.
ICodecChip *CreateCodecPinControlled(IHardwareAccess *Access, ULONG PoolTag);
// 16-bit serial frames with control byte Control (0x31).
ICodecChip *CreateCodec8785(IHardwareAccess *Access, UCHAR Control);
