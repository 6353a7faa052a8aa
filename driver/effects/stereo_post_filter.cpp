#include "stereo_post_filter.h"

#include <math.h>

namespace {

constexpr ULONG kPostFilterPoolTag = 0x46507453;  // "StPF"
constexpr double kPi = 3.14159265358979323846;
constexpr double kPostFilterTiny = 1e-25;

// Dry-path delay (samples) of the bass unit by cut-off, every 5 Hz from 200 to 500 Hz.
const UCHAR kBassDelays[] = {56, 54, 52, 50, 48, 46, 44, 43, 41, 40, 38, 37, 35, 34, 33, 31, 30, 29, 28, 27, 26,
                             25, 24, 23, 22, 21, 20, 19, 19, 18, 17, 16, 16, 15, 14, 14, 13, 12, 12, 11, 11, 10,
                             9,  9,  8,  8,  7,  7,  6,  6,  5,  5,  5,  4,  4,  3,  3,  3,  2,  2,  1};

ULONG BassDelay(double Cutoff) {
    if (Cutoff < 0 || Cutoff > 22050) return 0;
    if (Cutoff < 200) return 56;
    if (Cutoff > 500) return 1;
    const double position = (Cutoff - 200) / 5;
    const ULONG row = ULONG(position);
    if (row >= sizeof(kBassDelays) - 1) return kBassDelays[sizeof(kBassDelays) - 1];
    const double t = position - row;
    return ULONG(kBassDelays[row] + t * (double(kBassDelays[row + 1]) - kBassDelays[row]) + 0.5);
}

// Peaking section (gain dB at Frequency, quality Q) at Rate.
void DesignPeak(double Rate, double Frequency, double GainDb, double Q, double *B, double *A) {
    const double a = pow(10.0, GainDb / 40), w = 2 * kPi * Frequency / Rate, alpha = sin(w) / (2 * Q);
    const double a0 = 1 + alpha / a;
    B[0] = (1 + alpha * a) / a0;
    B[1] = -2 * cos(w) / a0;
    B[2] = (1 - alpha * a) / a0;
    A[0] = -2 * cos(w) / a0;
    A[1] = (1 - alpha / a) / a0;
}

}  // namespace

void CStereoPostFilter::Biquad::Clear() {
    for (ULONG c = 0; c < 2; ++c) X[c][0] = X[c][1] = Y[c][0] = Y[c][1] = 0.0;
}

double CStereoPostFilter::Biquad::Run(ULONG Channel, double X0) {
    double *x = X[Channel], *y = Y[Channel];
    const double y0 = B[0] * X0 + B[1] * x[0] + B[2] * x[1] - A[0] * y[0] - A[1] * y[1];
    x[1] = x[0];
    x[0] = X0;
    y[1] = y[0];
    y[0] = y0;
    return y0;
}

CStereoPostFilter *CStereoPostFilter::Create() {
    PAGED_CODE();
    return new (NonPagedPool, kPostFilterPoolTag) CStereoPostFilter();
}

CStereoPostFilter *CreateStereoPostFilterStage() {
    return NULL;
}

void CStereoPostFilter::Destroy() {
    delete this;
}

CStereoPostFilter::CStereoPostFilter()
    : m_Rate(0),
      m_Cutoff(200),
      m_Resonance(0),
      m_BassGain(0),
      m_Corrections(0.75),
      m_BassDelay(0),
      m_DelayCompensated(TRUE),
      m_DryIndex(0),
      m_Power(0),
      m_Reduction(0),
      m_Smoothing(0.999),
      m_ThresholdDb(-12.0),
      m_Ratio(0.5),
      m_Attack(0.99),
      m_Release(0.9995),
      m_Ceiling(0.977),
      m_Hold(32),
      m_HeldPeak(0.977),
      m_HoldCounter(0),
      m_Envelope(0.977),
      m_EnvelopeAttack(0.7),
      m_EnvelopeRelease(0.9995),
      m_DelayIndex(0) {
    m_HasSetFilter[0] = m_HasSetFilter[1] = TRUE;
    RtlZeroMemory(m_DryDelay, sizeof(m_DryDelay));
    RtlZeroMemory(m_Delay, sizeof(m_Delay));
}

void CStereoPostFilter::Reinitialise(ULONG Rate) {
    // Set 0 lifts the presence range, set 1 softens it and opens the top.
    DesignPeak(Rate, 3000, 3.0, 0.7, m_SetFilters[0].B, m_SetFilters[0].A);
    DesignPeak(Rate, 9000, 2.0, 0.5, m_SetFilters[1].B, m_SetFilters[1].A);
    m_SetFilters[0].Clear();
    m_SetFilters[1].Clear();
    m_Power = 0;
    m_Reduction = 0;
    m_HeldPeak = m_Envelope = m_Ceiling;
    m_HoldCounter = 0;
    m_DelayIndex = 0;
    RtlZeroMemory(m_Delay, sizeof(m_Delay));
}

void CStereoPostFilter::SetUpBass(ULONG Rate, double Cutoff, double GainDb) {
    const double fs = Rate;
    double fc = Cutoff;
    if (fc < 0.001 * fs) fc = 0.001 * fs;
    if (fc > 0.495 * fs) fc = 0.495 * fs;
    m_Cutoff = fc;
    const double k = 2 * fs, w = k * tan(kPi * fc / fs), w2 = w * w, k2 = k * k;
    const double damping[2] = {0.765367 / (6 * m_Resonance + 1), 1.847759 / (6 * m_Resonance + 1)};
    for (ULONG s = 0; s < 2; ++s) {
        const double dwk = damping[s] * w * k, a0 = k2 + dwk + w2;
        Biquad &q = m_BassSections[s];
        q.B[0] = w2 / a0;
        q.B[1] = 2 * w2 / a0;
        q.B[2] = w2 / a0;
        q.A[0] = (2 * w2 - 2 * k2) / a0;
        q.A[1] = (k2 - dwk + w2) / a0;
        q.Clear();
    }
    m_BassDelay = BassDelay(fc);
    m_BassGain = pow(10.0, GainDb / 20) - m_Corrections;
    RtlZeroMemory(m_DryDelay, sizeof(m_DryDelay));
    m_DryIndex = 0;
}

ULONG CStereoPostFilter::Process(ULONG Rate, PFLOAT Left, PFLOAT Right, ULONG Frames, LONG Set, ULONG Index) {
    if (Index >= 2) return 0;
    if (Rate != m_Rate) {
        m_Rate = Rate;
        Reinitialise(Rate);
        SetUpBass(Rate, 200, 0);
    }
    for (ULONG done = 0; done < Frames;) {
        const ULONG chunk = Frames - done < kMaxFrames ? Frames - done : kMaxFrames;
        RunChunk(Left + done, Right + done, chunk, Set, Index);
        done += chunk;
    }
    return 0;
}

void CStereoPostFilter::RunChunk(PFLOAT Left, PFLOAT Right, ULONG Frames, LONG Set, ULONG Index) {
    const PFLOAT planes[2] = {Left, Right};
    for (ULONG c = 0; c < 2; ++c) {
        for (ULONG n = 0; n < Frames; ++n) m_Work[c][n] = planes[c][n] * (1.0f / 32768.0f);
    }
    if (Set != 0) {
        if (Index == 0) {
            for (ULONG c = 0; c < 2; ++c) {
                for (ULONG n = 0; n < Frames; ++n) m_Work[c][n] = float(m_SetFilters[0].Run(c, m_Work[c][n]));
            }
            const ULONG mask = 1023;
            for (ULONG n = 0; n < Frames; ++n) {
                for (ULONG c = 0; c < 2; ++c) {
                    const float x = m_Work[c][n];
                    const double low = 2 * m_BassSections[1].Run(c, m_BassSections[0].Run(c, x));
                    m_DryDelay[c][m_DryIndex] = x;
                    const float dry = m_DelayCompensated ? m_DryDelay[c][(m_DryIndex - m_BassDelay) & mask] : x;
                    m_Work[c][n] = float((dry + low * m_BassGain) * 1.2589254);
                }
                m_DryIndex = (m_DryIndex + 1) & mask;
            }
        } else {
            for (ULONG c = 0; c < 2; ++c) {
                for (ULONG n = 0; n < Frames; ++n) {
                    const double x = m_HasSetFilter[1] ? m_SetFilters[1].Run(c, m_Work[c][n]) : m_Work[c][n];
                    m_Work[c][n] = float(x * 1.5848932);
                }
            }
        }
        Compress(Frames);
    }
    for (ULONG c = 0; c < 2; ++c) {
        for (ULONG n = 0; n < Frames; ++n) {
            float v = m_Work[c][n] * 32768.0f;
            if (v > 32767.0f) v = 32767.0f;
            if (v < -32768.0f) v = -32768.0f;
            planes[c][n] = v;
        }
    }
}

void CStereoPostFilter::Compress(ULONG Frames) {
    const ULONG mask = kDelayLength - 1;
    for (ULONG n = 0; n < Frames; ++n) {
        const double l = m_Work[0][n], r = m_Work[1][n];
        const double m = l * l + r * r + kPostFilterTiny;
        m_Power = (m_Power - m) * m_Smoothing + m;
        double level = 20 * log10(sqrt(m_Power) + kPostFilterTiny) - m_ThresholdDb;
        if (level < 0) level = 0;
        level += kPostFilterTiny;
        m_Reduction = (m_Reduction - level) * (level > m_Reduction ? m_Attack : m_Release) + level;
        const double w = exp((m_Ratio - 1) * (m_Reduction - kPostFilterTiny) * 0.11512925464970228);

        double peak = fabs(l * w) > fabs(r * w) ? fabs(l * w) : fabs(r * w);
        if (peak < m_Ceiling) peak = m_Ceiling;
        if (m_HoldCounter >= m_Hold || peak > m_HeldPeak) {
            m_HeldPeak = peak;
            m_HoldCounter = 0;
        } else {
            ++m_HoldCounter;
        }
        const double coefficient = m_HeldPeak > m_Envelope ? m_EnvelopeAttack : m_EnvelopeRelease;
        m_Envelope = (m_Envelope - m_HeldPeak) * coefficient + m_HeldPeak;
        m_Delay[0][m_DelayIndex] = l * w;
        m_Delay[1][m_DelayIndex] = r * w;
        const ULONG out = (m_DelayIndex - m_Hold) & mask;
        m_Work[0][n] = float(m_Delay[0][out] * m_Ceiling / m_Envelope);
        m_Work[1][n] = float(m_Delay[1][out] * m_Ceiling / m_Envelope);
        m_DelayIndex = (m_DelayIndex + 1) & mask;
    }
}
