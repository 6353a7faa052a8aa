#include "reverb_kernels.h"

#include <math.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The strongest HF attenuation a send filter applies; below it the one-pole would stop passing
// its input and repeat its last output.
constexpr LONG kWeakestHfLevel = -9999;

// Splits a ring run into the part up to the ring's end and the rest from index 0.
template <class Fn>
void ForRingRun(ULONG Start, ULONG Size, ULONG Count, Fn Step) {
    const ULONG first = Count < Size - Start ? Count : Size - Start;
    for (ULONG k = 0; k < first; ++k) Step(k, Start + k);
    for (ULONG k = first; k < Count; ++k) Step(k, k - first);
}

}  // namespace

// DISPATCH_LEVEL, all kernels below.
void ScaleStereo(PFLOAT Dst, const float *Src, ULONG Count, float Gain) {
    for (ULONG k = 0; k + 1 < Count; k += 2) {
        Dst[k] = Gain * Src[k];
        Dst[k + 1] = Gain * Src[k + 1];
    }
}

void AddStereo(PFLOAT Dst, const float *Src, ULONG Count) {
    for (ULONG k = 0; k + 1 < Count; k += 2) {
        Dst[k] += Src[k];
        Dst[k + 1] += Src[k + 1];
    }
}

void RingRead(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count) {
    ForRingRun(Start, Size, Count, [&](ULONG k, ULONG r) { Dst[k] = Ring[r]; });
}

void RingReadScaled(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count, float Gain) {
    ForRingRun(Start, Size, Count, [&](ULONG k, ULONG r) { Dst[k] = Gain * Ring[r]; });
}

void RingReadScaledAdd(PFLOAT Dst, const float *Ring, ULONG Start, ULONG Size, ULONG Count, float Gain) {
    ForRingRun(Start, Size, Count, [&](ULONG k, ULONG r) { Dst[k] += Gain * Ring[r]; });
}

ULONG RingWriteScaled(PFLOAT Ring, ULONG Start, ULONG Size, const float *Src, ULONG Count, float Gain) {
    ForRingRun(Start, Size, Count, [&](ULONG k, ULONG r) { Ring[r] = Gain * Src[k]; });
    return Start;
}

ULONG RingWriteScaledAdd(PFLOAT Ring, ULONG Start, ULONG Size, const float *Src, ULONG Count, float Gain) {
    ForRingRun(Start, Size, Count, [&](ULONG k, ULONG r) { Ring[r] += Gain * Src[k]; });
    return Start;
}

// PASSIVE_LEVEL or DISPATCH_LEVEL (the reverb source pushes new levels from either).
void DesignSendFilter(SendFilter *Filter, LONG Level, LONG HfLevel, float Reference, ULONG Rate) {
    Filter->A = 0.0f;
    Filter->B = 0.0f;
    if (Level < -9999) {
        Filter->Kind = SEND_FILTER_SILENCE;
        return;
    }
    const double gain = pow(10.0, double(Level) / 2000.0);
    if (HfLevel > 0) HfLevel = 0;
    if (HfLevel == 0) {
        Filter->Kind = Level == 0 ? SEND_FILTER_COPY : SEND_FILTER_GAIN;
        Filter->B = Level == 0 ? 1.0f : float(gain);
        return;
    }
    if (HfLevel < -9999) HfLevel += 10;
    if (HfLevel < kWeakestHfLevel) HfLevel = kWeakestHfLevel;
    const double g = pow(10.0, double(HfLevel) / 2000.0);
    const double k = cos(2.0 * kPi * double(Reference) / double(Rate ? Rate : 44100));
    // 2g(1-k) - g^2(1-k^2) = g(1-k)(2 - g(1+k)) is not negative for 0 < g < 1.
    double root = 2.0 * g * (1.0 - k) - g * g * (1.0 - k * k);
    if (root < 0.0) root = 0.0;
    const double a = ((1.0 - k * g) - sqrt(root)) / (1.0 - g);
    Filter->Kind = SEND_FILTER_LOWPASS;
    Filter->A = float(a);
    Filter->B = float((1.0 - a) * gain);
}

void SetSendFilterFromHfLevel(SendFilter *Filter, LONG HfLevel, float Reference, ULONG Rate) {
    DesignSendFilter(Filter, 0, HfLevel, Reference, Rate);
}

// DISPATCH_LEVEL
void ApplySendFilter(PFLOAT Dst, const float *Src, ULONG Count, SendFilter *Filter, ULONG State) {
    switch (Filter->Kind) {
        case SEND_FILTER_COPY:
            if (Dst != Src) RtlMoveMemory(Dst, Src, Count * sizeof(float));
            break;
        case SEND_FILTER_SILENCE:
            RtlZeroMemory(Dst, Count * sizeof(float));
            break;
        case SEND_FILTER_GAIN: {
            const float b = Filter->B;
            if (b == 0.0f) {
                RtlZeroMemory(Dst, Count * sizeof(float));
            } else if (b == 1.0f) {
                if (Dst != Src) RtlMoveMemory(Dst, Src, Count * sizeof(float));
            } else {
                for (ULONG k = 0; k < Count; ++k) Dst[k] = b * Src[k];
            }
            break;
        }
        case SEND_FILTER_LOWPASS: {
            const float a = Filter->A;
            const float b = Filter->B;
            float y = Filter->States[State];
            for (ULONG k = 0; k < Count; ++k) {
                y = a * y + b * Src[k];
                Dst[k] = y;
            }
            Filter->States[State] = y;
            break;
        }
        default:
            break;
    }
}

void ApplySendFilterInPlace(PFLOAT Run, ULONG Count, SendFilter *Filter, ULONG State) {
    ApplySendFilter(Run, Run, Count, Filter, State);
}

void ApplySendFilterStereoToMono(PFLOAT Dst, const float *Src, ULONG Count, SendFilter *Filter) {
    for (ULONG k = 0; k < Count; ++k) Dst[k] = (Src[2 * k] + Src[2 * k + 1]) * 0.5f;
    ApplySendFilterInPlace(Dst, Count, Filter, 0);
}

void ApplySendFilterStereo(PFLOAT Dst, const float *Src, ULONG Frames, SendFilter *Filter) {
    const ULONG count = 2 * Frames;
    switch (Filter->Kind) {
        case SEND_FILTER_LOWPASS: {
            const float a = Filter->A;
            const float b = Filter->B;
            float left = Filter->States[0];
            float right = Filter->States[1];
            for (ULONG k = 0; k < count; k += 2) {
                left = a * left + b * Src[k];
                right = a * right + b * Src[k + 1];
                Dst[k] = left;
                Dst[k + 1] = right;
            }
            Filter->States[0] = left;
            Filter->States[1] = right;
            break;
        }
        default:
            // The stateless kinds treat both channels alike.
            ApplySendFilter(Dst, Src, count, Filter, 0);
            break;
    }
}
