#include "key_shifter.h"

#include "engine_owner.h"
#include "engine_params.h"

namespace {

// 65536 x 2^(k / 12), k = -12 .. 12.
const ULONG kRatio[2 * kKeyShiftMaxLevel + 1] = {
    32768, 34716, 36781, 38968, 41285, 43740, 46341, 49097,  52016,  55109,  58386,  61858,  65536,
    69433, 73562, 77936, 82570, 87480, 92682, 98193, 104032, 110218, 116772, 123715, 131072,
};

constexpr ULONG kStartLag = 600;

LONG Clamp(LONG Level) {
    if (Level > kKeyShiftMaxLevel) return kKeyShiftMaxLevel;
    if (Level < -kKeyShiftMaxLevel) return -kKeyShiftMaxLevel;
    return Level;
}

SHORT ToSample(float Value) {
    if (Value > 32767.0f) return 32767;
    if (Value < -32768.0f) return -32768;
    return SHORT(Value);
}

SHORT ToSample(SHORT Value) {
    return Value;
}

// A float plane leaves the shifter with a bias too small to hear, so that the filters after it
// stay out of denormals.
void KeepFromDenormals(PFLOAT Plane) {
    Plane[0] += 1e-12f;
}

void KeepFromDenormals(PSHORT) {}

ULONG Min(ULONG A, ULONG B) {
    return A < B ? A : B;
}

}  // namespace

CKeyShifter::CKeyShifter(IEngineOwner *Owner)
    : m_Buffer(nullptr),
      m_Input{},
      m_Resampled{},
      m_Output{},
      m_Channels(0),
      m_Block(0),
      m_ResampledSize(0),
      m_OutputSize(0),
      m_TotalSize(0),
      m_Phase(0),
      m_InputCount(0),
      m_ResampledCount(0),
      m_OutputFill(0),
      m_AppliedLevel(0),
      m_Level(0),
      m_Ratio(65536),
      m_Inverse(32768),
      m_MinLag(0),
      m_MaxLag(0),
      m_CopyLength(0),
      m_Lag(kStartLag),
      m_CopyRemaining(0),
      m_Initialized(0),
      m_Owner(Owner) {}

ULONG CKeyShifter::Init(ULONG Channels, ULONG Block, ULONG Quality) {
    PAGED_CODE();
    if (m_Initialized) return 1;
    if ((Channels != 2 && Channels != 4 && Channels != 6 && Channels != 8) || Block == 0) return 0;
    m_Channels = Channels;
    m_Block = Block;
    m_MinLag = Quality == 1 ? 500 : 300;
    m_MaxLag = Quality == 1 ? 750 : 450;
    m_ResampledSize = 2 * m_MaxLag + 2 * Block;
    m_OutputSize = 4 * Block + 4 * m_MaxLag;
    m_TotalSize = Channels * (6 * m_MaxLag + 7 * Block + 2);
    m_Buffer = static_cast<PSHORT>(AlignedPoolAlloc(SIZE_T(m_TotalSize) * sizeof(SHORT)));
    if (!m_Buffer) return 0;
    PSHORT next = m_Buffer;
    for (ULONG i = 0; i < Channels; ++i) {
        m_Input[i] = next + 2;
        next += 2 + Block;
        m_Resampled[i] = next;
        next += m_ResampledSize;
        m_Output[i] = next;
        next += m_OutputSize;
    }
    Reset();
    if (m_Owner) m_Level = Clamp(LONG(m_Owner->EngineParams()->KeyShiftLevel));
    m_Initialized = 1;
    return 1;
}

void CKeyShifter::FreeBuffer() {
    AlignedPoolFree(m_Buffer);
    m_Buffer = nullptr;
    m_Initialized = 0;
}

void CKeyShifter::Reset() {
    if (!m_Buffer) return;
    RtlZeroMemory(m_Buffer, SIZE_T(m_TotalSize) * sizeof(SHORT));
    m_Phase = 0;
    m_InputCount = 0;
    m_ResampledCount = 0;
    m_OutputFill = m_OutputSize / 2;
    m_CopyRemaining = 0;
    m_AppliedLevel = 0;
    m_Lag = kStartLag;
    m_Ratio = 65536;
    m_Inverse = 32768;
}

void CKeyShifter::SetLevel(LONG Semitones) {
    m_Level = Clamp(Semitones);
}

void CKeyShifter::ApplyLevel() {
    if (m_Level == m_AppliedLevel) return;
    m_AppliedLevel = m_Level;
    m_Ratio = kRatio[m_Level + kKeyShiftMaxLevel];
    m_Inverse = ULONG(0x80000000u / m_Ratio);
}

// DISPATCH_LEVEL. Linear interpolation at the ratio; the last two input samples stay as history.
void CKeyShifter::Resample(ULONG Frames) {
    m_InputCount = Frames;
    const LONG last = LONG(Frames) - 1;
    ULONG count = m_ResampledCount;
    while ((m_Phase >> 16) < last && count < m_ResampledSize) {
        const LONG i = m_Phase >> 16;
        const LONG f = m_Phase & 0xFFFF;
        for (ULONG ch = 0; ch < m_Channels; ++ch) {
            const PSHORT in = m_Input[ch];
            m_Resampled[ch][count] = SHORT((LONG(in[i]) * (65536 - f) + LONG(in[i + 1]) * f) >> 16);
        }
        ++count;
        m_Phase += LONG(m_Ratio);
    }
    m_ResampledCount = count;
    for (ULONG ch = 0; ch < m_Channels; ++ch) {
        const PSHORT in = m_Input[ch];
        in[-2] = in[last - 1];
        in[-1] = in[last];
    }
    m_Phase -= LONG(Frames) << 16;
}

// The period at the splice position: the lag whose shifted copy differs least from channel 0.
ULONG CKeyShifter::FindLag(ULONG Position) const {
    const PSHORT x = m_Resampled[0] + Position;
    ULONG best = m_MinLag;
    float bestDistance = 0.0f;
    for (ULONG lag = m_MinLag; lag <= m_MaxLag; lag += 2) {
        float sum = 0.0f;
        for (ULONG j = 0; j < lag; ++j) {
            const float d = float(x[j]) - float(x[j + lag]);
            sum += d * d;
        }
        const float distance = sum / float(lag);
        if (lag == m_MinLag || distance < bestDistance) {
            bestDistance = distance;
            best = lag;
        }
    }
    return best;
}

// DISPATCH_LEVEL
void CKeyShifter::Splice() {
    ULONG r = 0;
    const ULONG R = m_ResampledCount;
    if (m_AppliedLevel == 0) {
        const ULONG n = Min(m_OutputSize - m_OutputFill, R);
        for (ULONG ch = 0; ch < m_Channels; ++ch)
            RtlCopyMemory(m_Output[ch] + m_OutputFill, m_Resampled[ch], n * sizeof(SHORT));
        m_OutputFill += n;
        r = R;
    }
    while (m_AppliedLevel != 0 && (R - r >= 2 * m_MaxLag || (R != r && m_CopyRemaining != 0))) {
        if (m_CopyRemaining == 0) {
            const ULONG L = FindLag(r);
            m_Lag = L;
            const LONG divisor = LONG(L) - 1;
            if (m_AppliedLevel < 0) {
                // One period dropped: two periods cross-faded into one.
                m_CopyLength = ULONG((ULONGLONG(L) * 32768) / (m_Inverse - 32768));
                const ULONG k = Min(m_OutputSize - m_OutputFill, L);
                for (ULONG ch = 0; ch < m_Channels; ++ch) {
                    const PSHORT x = m_Resampled[ch] + r;
                    const PSHORT out = m_Output[ch] + m_OutputFill;
                    for (ULONG j = 0; j < k; ++j)
                        out[j] = SHORT((LONG(x[j + L]) * LONG(j) + LONG(x[j]) * (divisor - LONG(j))) / divisor);
                }
                m_OutputFill += k;
                r += 2 * L;
            } else {
                // One period heard twice: as it is, then cross-faded into the next.
                m_CopyLength = ULONG((ULONGLONG(m_Inverse) * L) / (32768 - m_Inverse));
                const ULONG g = Min(m_OutputSize - m_OutputFill, L);
                for (ULONG ch = 0; ch < m_Channels; ++ch)
                    RtlCopyMemory(m_Output[ch] + m_OutputFill, m_Resampled[ch] + r, g * sizeof(SHORT));
                m_OutputFill += g;
                const ULONG k = Min(m_OutputSize - m_OutputFill, L);
                for (ULONG ch = 0; ch < m_Channels; ++ch) {
                    const PSHORT x = m_Resampled[ch] + r;
                    const PSHORT out = m_Output[ch] + m_OutputFill;
                    for (ULONG j = 0; j < k; ++j)
                        out[j] = SHORT((LONG(x[j + L]) * (divisor - LONG(j)) + LONG(x[j]) * LONG(j)) / divisor);
                }
                m_OutputFill += k;
                r += L;
            }
            m_CopyRemaining = m_CopyLength > L ? m_CopyLength - L : 0;
        }
        const ULONG e = Min(R - r, m_CopyRemaining);
        const ULONG f = Min(m_OutputSize - m_OutputFill, e);
        for (ULONG ch = 0; ch < m_Channels; ++ch)
            RtlCopyMemory(m_Output[ch] + m_OutputFill, m_Resampled[ch] + r, f * sizeof(SHORT));
        m_CopyRemaining -= e;
        r += e;
        m_OutputFill += f;
    }
    const ULONG left = R - r;
    for (ULONG ch = 0; ch < m_Channels; ++ch) RtlMoveMemory(m_Resampled[ch], m_Resampled[ch] + r, left * sizeof(SHORT));
    m_ResampledCount = left;
}

// DISPATCH_LEVEL. The block procedure of both sample widths: the planes go through the shifter
// as 16-bit samples and take its output back in place.
template <class Sample>
ULONG CKeyShifter::ProcessPlanes(Sample **Planes, ULONG Frames) {
    if (!m_Initialized) return Frames;
    for (ULONG done = 0; done < Frames;) {
        const ULONG n = Min(Frames - done, m_Block);
        ApplyLevel();
        for (ULONG ch = 0; ch < m_Channels; ++ch) {
            const Sample *plane = Planes[ch] + done;
            for (ULONG i = 0; i < n; ++i) m_Input[ch][i] = ToSample(plane[i]);
        }
        Resample(n);
        Splice();
        const ULONG m = Min(m_OutputFill, n);
        for (ULONG ch = 0; ch < m_Channels; ++ch) {
            Sample *plane = Planes[ch] + done;
            const PSHORT out = m_Output[ch];
            for (ULONG i = 0; i < m; ++i) plane[i] = Sample(out[i]);
            KeepFromDenormals(plane);
            if (m_OutputFill > n) RtlMoveMemory(out, out + n, (m_OutputFill - n) * sizeof(SHORT));
            for (ULONG i = m; i < n; ++i) plane[i] = plane[m];
        }
        m_OutputFill -= m;
        done += n;
    }
    return Frames;
}

// DISPATCH_LEVEL
ULONG CKeyShifter::Process(PFLOAT *Planes, ULONG Frames) {
    return ProcessPlanes(Planes, Frames);
}

// DISPATCH_LEVEL
ULONG CKeyShifter::Process16(PSHORT *Buffers, ULONG Frames) {
    return ProcessPlanes(Buffers, Frames);
}
