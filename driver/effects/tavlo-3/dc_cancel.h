// The DC canceller of the processing library: a first-order high-pass per channel (corner near
// 7 Hz at 48000 Hz) over interleaved 16- or 32-bit stereo frames, in place. Set takes the 16-byte
// format head (only the bits per sample count).
#pragma once
#include "dsp_library_object.h"

constexpr ULONG kDcCancellerTag = 0x4C434344;  // "DCCL"

NTSTATUS CreateDcCanceller(IDspObject **Object, PUNKNOWN OuterUnknown);
