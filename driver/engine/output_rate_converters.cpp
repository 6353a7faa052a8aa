#include "output_rate_converters.h"

CUpsampler4x::CUpsampler4x() : m_Window{} {}

// DISPATCH_LEVEL
void CUpsampler4x::Process(const float *Input, PFLOAT Output) {
    constexpr ULONG kHistory = kUpsamplerTaps - 1;
    RtlMoveMemory(m_Window, m_Window + kUpsamplerBlock, kHistory * sizeof(float));
    RtlCopyMemory(m_Window + kHistory, Input, kUpsamplerBlock * sizeof(float));
    for (ULONG j = 0; j < kUpsamplerBlock; ++j) {
        const float *w = m_Window + j;
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (ULONG k = 0; k < kUpsamplerTaps; ++k) {
            s3 += kUpsampler4xTaps[k][0] * w[k];
            s2 += kUpsampler4xTaps[k][1] * w[k];
            s1 += kUpsampler4xTaps[k][2] * w[k];
        }
        Output[4 * j] = w[15];
        Output[4 * j + 1] = s1;
        Output[4 * j + 2] = s2;
        Output[4 * j + 3] = s3;
    }
}

CDecimator6x::CDecimator6x(const float *Taps)
    : m_Ring{}, m_Taps(Taps), m_TapCount(kDecimatorTaps), m_Phase(0), m_Position(0) {}

// DISPATCH_LEVEL
ULONG CDecimator6x::Process(const float *Input, PFLOAT Output, ULONG Frames) {
    ULONG written = 0;
    for (ULONG i = 0; i < Frames; ++i) {
        ++m_Position;  // wraps at 256
        m_Ring[m_Position] = Input[i];
        if (++m_Phase < kDecimatorFactor) continue;
        m_Phase = 0;
        float sum = 0.0f;
        for (ULONG k = 0; k < m_TapCount; ++k) sum += m_Taps[k] * m_Ring[UCHAR(m_Position - k)];
        Output[written++] = sum;
    }
    return written;
}
