// The stereo sample-rate and sample-width converter of the processing library. Set (once) takes
// an SrcConfigRecord; Process then converts each block of interleaved 16- or 32-bit stereo frames
// at the input rate into the caller's output ring at the output rate and width (16, 24 packed or
// 32 bits, always stereo).
//
// Rate pairs with a chain: 192000 -> 96000, 48000, 44100; 96000 -> 192000, 48000, 44100;
// 48000 -> 96000, 192000, 44100; 44100 -> 48000, 96000, 192000; 8000 -> 48000, 44100. Equal rates
// convert the width only. Any other pair is accepted and produces nothing.
#pragma once
#include "dsp_library_object.h"

// Owned by the caller and kept by pointer for the converter's lifetime.
struct SrcOutputDescriptor {
    PUCHAR RingBase;
    LONG RingSize;         // bytes
    LONG WriteOffset;      // bytes, advanced by the converter
    DspFormatHead Format;  // output rate and bits per sample are read
};

struct SrcConfigRecord {
    SrcOutputDescriptor *Output;
    DspFormatHead Input;
};
static_assert(sizeof(SrcConfigRecord) == 24, "converter set-up record");

// Pool tags ("SRC1" .. "SRC7" as pool tools show them).
constexpr ULONG kSrcConverterTag = 0x31435253;  // "SRC1"
constexpr ULONG kSrcOutputTag = 0x32435253;     // "SRC2"
constexpr ULONG kSrcStageX2Tag = 0x33435253;    // "SRC3"
constexpr ULONG kSrcStageX4Tag = 0x34435253;    // "SRC4"
constexpr ULONG kSrcStage441Tag = 0x35435253;   // "SRC5"
constexpr ULONG kSrcBlockTag = 0x36435253;      // "SRC6"
constexpr ULONG kSrcStageX6Tag = 0x37435253;    // "SRC7"

NTSTATUS CreateSampleRateConverter(IDspObject **Object, PUNKNOWN OuterUnknown);
