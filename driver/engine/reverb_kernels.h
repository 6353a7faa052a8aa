// Small kernels the reverb classes share: ring-buffer and gain loops of the reverb processor and
// the send filters of a reverb send. Plain arrays of float32 on the engine's 16-bit scale; they
// run in the render period (DISPATCH_LEVEL) and neither allocate nor lock.
#pragma once
#include <wdm.h>

// Interleaved stereo runs: counts, starts and sizes are in floats and even.
void ScaleStereo(PFLOAT Dst, const float *Src, ULONG Count, float Gain);
void AddStereo(PFLOAT Dst, const float *Src, ULONG Count);
// A run of Count floats from Start wraps once to index 0 at the ring's end (Count <= Size).
void RingRead(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count);
void RingReadScaled(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count, float Gain);
void RingReadScaledAdd(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count, float Gain);
ULONG RingWriteScaled(PFLOAT Ring, ULONG Start, ULONG Size, const float *Src, ULONG Count, float Gain);
ULONG RingWriteScaledAdd(PFLOAT Ring, ULONG Start, ULONG Size, const float *Src, ULONG Count, float Gain);

// Send filter kinds.
enum : ULONG {
    SEND_FILTER_COPY = 0,
    SEND_FILTER_SILENCE = 1,
    SEND_FILTER_GAIN = 2,     // B x input
    SEND_FILTER_LOWPASS = 3,  // y := A x y + B x input, per channel state
};

struct SendFilter {
    float A;        // feedback coefficient
    float B;        // input gain
    PFLOAT States;  // one per channel, owned by the filter's user
    ULONG Kind;
};

// Levels in millibels. Keeps Filter->States. The one-pole's power gain at Reference equals
// 10^(HfLevel / 2000).
void DesignSendFilter(SendFilter *Filter, LONG Level, LONG HfLevel, float Reference, ULONG Rate);
void SetSendFilterFromHfLevel(SendFilter *Filter, LONG HfLevel, float Reference, ULONG Rate);

void ApplySendFilterInPlace(PFLOAT Run, ULONG Count, SendFilter *Filter, ULONG State);
void ApplySendFilter(PFLOAT Dst, const float *Src, ULONG Count, SendFilter *Filter, ULONG State);
// Dst[k] := (Src[2k] + Src[2k + 1]) x 0.5, then the filter with state 0.
void ApplySendFilterStereoToMono(PFLOAT Dst, const float *Src, ULONG Count, SendFilter *Filter);
// 2 x Frames interleaved floats: state 0 for the left, state 1 for the right samples.
void ApplySendFilterStereo(PFLOAT Dst, const float *Src, ULONG Frames, SendFilter *Filter);
