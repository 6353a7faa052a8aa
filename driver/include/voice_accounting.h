// Voice accounting of the effects filter: the 2-D and 3-D voice tables, the in-use counters and the
// choice of the mixer a new voice goes to.
//
// A sound buffer carries one FxVoiceAccount; the filter's tables point at the accounts of the
// buffers that hold voices. Counting runs at PASSIVE_LEVEL inside the render gate.
#pragma once
#include <ntdef.h>

// Buffer states the voice manager reads.
enum : ULONG {
    kFxBufferPlaying = 1,
    kFxBufferStopped = 2,
};

struct FxVoiceAccount {
    ULONG Is3D;
    ULONG VoiceCount;
    ULONG State;
};

// Option bit of the filter: a 2-D buffer that finds no free voice may take a stopped one.
constexpr ULONG kFxOptionReuseStopped2D = 0x100;
constexpr ULONG kFxOptionA = 0x1;
constexpr ULONG kFxOptionB = 0x10;
constexpr ULONG kFxOptionStereoUpmix = 0x80;
