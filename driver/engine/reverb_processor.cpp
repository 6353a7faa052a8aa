#include "reverb_processor.h"

#include "aligned_pool.h"
#include "kernel_rand.h"
#include "reverb_math.h"

namespace {

// Left and right early-tap lengths in samples at 11025 Hz.
const ULONG kEarlyTaps[kReverbLines][2] = {{37, 41}, {70, 83}, {131, 109}, {175, 146}};
const float kLateSpread[kReverbLines] = {0.477f, 0.891f, 0.153f, 0.633f};
constexpr double kSpeedOfSound = 330.0;  // m/s
constexpr float kDenormalOffset = 1e-12f;

enum : ULONG {
    kBitRoom = 1u << 0,
    kBitRoomRolloff = 1u << 2,
    kBitDecayTime = 1u << 3,
    kBitDecayHFRatio = 1u << 4,
    kBitReflections = 1u << 6,
    kBitReflectionsDelay = 1u << 7,
    kBitReverb = 1u << 8,
    kBitReverbDelay = 1u << 9,
    kBitSize = 1u << 10,
    kBitDiffusion = 1u << 11,
    kBitValue14 = 1u << 14,
    kBitValue15 = 1u << 15,
    kBitRoomLevel = 1u << 20,
    kBitMatrix = 1u << 21,
    // What the processor takes; the rest (room HF, word 5, air absorption, HF reference, flags)
    // stays marked.
    kBitsTaken = 0x30CFCD,
};

// 1 + jitter: 0.95 .. 1.05 from the runtime's generator.
double Jittered() {
    const double r = double(rand());
    return 1.0 + (2.0 * r - 32767.0) * 0.05 / 32767.0;
}

// Position - Behind on a ring of Length, rounded down to a multiple of Grain.
ULONG Behind(ULONG Position, LONGLONG Behind, ULONG Length, ULONG Grain) {
    LONGLONG p = (LONGLONG(Position) - Behind) % LONGLONG(Length);
    if (p < 0) p += Length;
    return ULONG(p) & ~(Grain - 1);
}

}  // namespace

void *CReverbProcessorBase::operator new(size_t Size) noexcept {
    return AlignedPoolAlloc(Size);
}

void CReverbProcessorBase::operator delete(void *Block) noexcept {
    AlignedPoolFree(Block);
}

// DISPATCH_LEVEL
BOOLEAN CReverbProcessorBase::Process(const float *Left, const float *Right, BOOLEAN HasInput, PFLOAT *Outputs,
                                      BOOLEAN Accumulate) {
    Input(Left, Right, HasInput);
    if (TailRunning()) {
        MixLate();
        DecayLate();
    }
    OutputQuad(Outputs, Accumulate);
    // The late lines are read only in blocks that wrote them, so a line keeps its delay across a
    // silence.
    if (LateRan()) ReadLate();
    AdvanceEarlyTaps();
    return TailRunning();
}

// ---- CReverbProcessor -------------------------------------------------------------------------------

CReverbProcessor::CReverbProcessor()
    : m_Rate(0),
      m_Block(0),
      m_LineCount(kReverbLines),
      m_TailLength(0),
      m_TailCounter(0),
      m_LineLength(0),
      m_WritePosition(0),
      m_LateLength(0),
      m_InputLines(NULL),
      m_EarlyLeft{},
      m_EarlyRight{},
      m_LateInput{},
      m_LateWrite(0),
      m_LateRead{},
      m_Lines{},
      m_Diagonal(2.0f / kReverbLines - 1.0f),
      m_OffDiagonal(2.0f / kReverbLines),
      m_LateRan(0),
      m_LateDirty(0),
      m_Previous{},
      m_Fading(0),
      m_Ramp(NULL) {}

CReverbProcessor::~CReverbProcessor() {
    Free();
}

ULONG CReverbProcessor::Init(ULONG Rate, ULONG Channels, ULONG BlockFrames) {
    PAGED_CODE();
    CReverbProcessorBase::Init(Rate, Channels, BlockFrames);
    Free();
    if (Rate == 0 || BlockFrames == 0 || BlockFrames % 16 != 0) return 1;
    m_Rate = Rate;
    m_Block = BlockFrames;
    m_LineLength = Rate / BlockFrames * BlockFrames;
    m_LateLength = m_LineLength;
    const SIZE_T lineBytes = SIZE_T(m_LineLength) * sizeof(float);
    m_InputLines = static_cast<PFLOAT>(AlignedPoolAlloc(2 * lineBytes));
    if (m_InputLines == NULL) return 1;
    RtlZeroMemory(m_InputLines, 2 * lineBytes);
    m_Ramp = static_cast<PFLOAT>(AlignedPoolAlloc(SIZE_T(m_Block) * sizeof(float)));
    if (m_Ramp == NULL) return 1;
    for (ULONG n = 0; n < m_Block; ++n) m_Ramp[n] = float(n + 1) / float(m_Block);
    for (ULONG i = 0; i < m_LineCount; ++i) {
        m_Lines[i].Delay = static_cast<PFLOAT>(AlignedPoolAlloc(lineBytes));
        if (m_Lines[i].Delay == NULL) return 1;
        m_Lines[i].Block = static_cast<PFLOAT>(AlignedPoolAlloc(SIZE_T(m_Block) * sizeof(float)));
        if (m_Lines[i].Block == NULL) return 1;
    }
    ClearLate();
    return 0;
}

void CReverbProcessor::Free() {
    AlignedPoolFree(m_InputLines);
    m_InputLines = NULL;
    AlignedPoolFree(m_Ramp);
    m_Ramp = NULL;
    for (ULONG i = 0; i < kReverbLines; ++i) {
        AlignedPoolFree(m_Lines[i].Delay);
        AlignedPoolFree(m_Lines[i].Block);
        m_Lines[i].Delay = NULL;
        m_Lines[i].Block = NULL;
    }
    Reset();
}

void CReverbProcessor::Reset() {
    m_TailLength = 0;
    m_TailCounter = 0;
    m_WritePosition = 0;
    m_LateWrite = 0;
    m_LateRan = 0;
    m_Fading = 0;
    for (ULONG i = 0; i < kReverbLines; ++i) {
        m_EarlyLeft[i] = m_EarlyRight[i] = m_LateInput[i] = m_LateRead[i] = 0;
        m_Lines[i].EarlyGainLeft = m_Lines[i].EarlyGainRight = 0.0f;
        m_Lines[i].LateInputGain = 0.0f;
        m_Lines[i].DecayGain = 0.0f;
    }
    m_Diagonal = 2.0f / kReverbLines - 1.0f;
    m_OffDiagonal = 2.0f / kReverbLines;
    if (m_InputLines != NULL) ClearLate();
}

void CReverbProcessor::ClearLate() {
    for (ULONG i = 0; i < m_LineCount; ++i) {
        if (m_Lines[i].Delay != NULL) RtlZeroMemory(m_Lines[i].Delay, SIZE_T(m_LateLength) * sizeof(float));
        if (m_Lines[i].Block != NULL) RtlZeroMemory(m_Lines[i].Block, SIZE_T(m_Block) * sizeof(float));
    }
    m_LateDirty = 0;
}

ULONG CReverbProcessor::LateDelay(ULONG Line) const {
    return m_LateLength == 0 ? 0 : (m_LateWrite - m_LateRead[Line] + m_LateLength + m_Block) % m_LateLength;
}

void CReverbProcessor::SetParams(const ReverbParamBlock *Block, PULONG DirtyMask) {
    if (m_LineLength == 0) return;
    ULONG mask = *DirtyMask;
    // A change while the tail runs fades from the taps, lines and gains it replaces, so the
    // output does not jump.
    if (m_TailCounter != 0 && !m_Fading && (mask & kBitsTaken) != 0) {
        for (ULONG i = 0; i < m_LineCount; ++i) {
            m_Previous.EarlyLeft[i] = m_EarlyLeft[i];
            m_Previous.EarlyRight[i] = m_EarlyRight[i];
            m_Previous.LateInput[i] = m_LateInput[i];
            m_Previous.LateRead[i] = m_LateRead[i];
            m_Previous.EarlyGainLeft[i] = m_Lines[i].EarlyGainLeft;
            m_Previous.EarlyGainRight[i] = m_Lines[i].EarlyGainRight;
            m_Previous.LateInputGain[i] = m_Lines[i].LateInputGain;
            m_Previous.DecayGain[i] = m_Lines[i].DecayGain;
        }
        m_Fading = 1;
    }
    if (mask & kBitRoomLevel) mask = (mask & ~kBitRoomLevel) | kBitRoom;
    mask &= ~kBitRoomRolloff;
    const double rate = double(m_Rate);
    const ULONG k = m_Rate / 11025;

    if (mask & (kBitDecayTime | kBitDecayHFRatio)) {
        const double t =
            Block->DecayHFRatio >= 1.0f ? double(Block->DecayTime) * Block->DecayHFRatio : double(Block->DecayTime);
        const LONG blocks = RoundedLevel(t * 1.25 * rate / m_Block);
        m_TailLength = blocks > 0 ? ULONG(blocks) : 0;
        if (m_TailCounter != 0) m_TailCounter = m_TailLength;
    }
    if (mask & kBitReflectionsDelay) {
        const LONGLONG delay = LONGLONG(rate * Block->ReflectionsDelay);
        for (ULONG i = 0; i < m_LineCount; ++i) {
            const LONGLONG left = LONGLONG(double(k * kEarlyTaps[i][0]) * Jittered());
            m_EarlyLeft[i] = Behind(m_WritePosition, left + delay, m_LineLength, 16);
            const LONGLONG right = LONGLONG(double(k * kEarlyTaps[i][1]) * Jittered());
            m_EarlyRight[i] = Behind(m_WritePosition, right + delay, m_LineLength, 16);
        }
        mask |= kBitReverbDelay;
    }
    if (mask & kBitReverbDelay) {
        const LONGLONG delay = LONGLONG(rate * (double(Block->ReflectionsDelay) + Block->ReverbDelay));
        for (ULONG i = 0; i < m_LineCount; ++i) {
            const LONGLONG tap = LONGLONG(double(k * kEarlyTaps[i][0]) * Jittered());
            m_LateInput[i] = Behind(m_WritePosition, tap + delay, m_LineLength, 16);
        }
    }
    if (mask & (kBitSize | kBitDiffusion | kBitValue14 | kBitValue15)) {
        const double s = Block->EnvironmentSize;
        const double scaled = s >= 2.5 ? s + 15.0 : (s + 1.0) * 5.0;
        for (ULONG i = 0; i < m_LineCount; ++i) {
            const double spread = Jittered() * kLateSpread[i] * Block->Diffusion + 1.0;
            const LONG n = RoundedLevel(scaled / kSpeedOfSound * spread * rate);
            m_LateRead[i] = Behind(m_LateWrite, n, m_LateLength, 8);
        }
        mask &= ~kBitDiffusion;
    }
    if (mask & kBitMatrix) {
        m_Diagonal = 2.0f / float(m_LineCount) - 1.0f;
        m_OffDiagonal = 2.0f / float(m_LineCount);
    }
    if (mask & (kBitRoom | kBitReflections)) {
        const double d = LinearOf(double(Block->Reflections) + Block->Room);
        for (ULONG i = 0; i < m_LineCount; ++i) {
            double j = Jittered();
            double g = (1.0 - (double(kEarlyTaps[i][0]) - 37.0) * 0.5 / 138.0) * j * d;
            m_Lines[i].EarlyGainLeft = float(j > 1.0 ? g : -g);
            j = Jittered();
            g = (1.0 - (double(kEarlyTaps[i][1]) - 41.0) * 0.5 / 105.0) * j * d;
            m_Lines[i].EarlyGainRight = float(j > 1.0 ? -g : g);
        }
    }
    if (mask & (kBitRoom | kBitReverb)) {
        const float g = float(LinearOf(double(Block->Reverb) + Block->Room));
        for (ULONG i = 0; i < m_LineCount; ++i) m_Lines[i].LateInputGain = (i & 1) ? -g : g;
    }
    if (mask & (kBitDecayTime | kBitSize)) {
        const double decay = Block->DecayTime > 0.0f ? double(Block->DecayTime) : 0.1;
        for (ULONG i = 0; i < m_LineCount; ++i)
            m_Lines[i].DecayGain = float(pow(10.0, -3.0 * double(LateDelay(i)) / rate / decay));
    }
    *DirtyMask = mask & ~kBitsTaken;
}

// DISPATCH_LEVEL
void CReverbProcessor::Input(const float *Left, const float *Right, BOOLEAN HasInput) {
    if (m_InputLines == NULL) return;
    PFLOAT left = m_InputLines + m_WritePosition;
    PFLOAT right = m_InputLines + m_LineLength + m_WritePosition;
    const SIZE_T bytes = SIZE_T(m_Block) * sizeof(float);
    if (HasInput) {
        RtlCopyMemory(left, Left, bytes);
        RtlCopyMemory(right, Right, bytes);
        m_TailCounter = m_TailLength;
    } else {
        // Zeros even after the tail: the taps must not find an older block when input returns.
        if (m_TailCounter != 0) --m_TailCounter;
        RtlZeroMemory(left, bytes);
        RtlZeroMemory(right, bytes);
    }
    const float offset = float(m_Block) * kDenormalOffset;
    left[0] += offset;
    right[0] += offset;
    m_WritePosition += m_Block;
    if (m_WritePosition >= m_LineLength) m_WritePosition = 0;
    m_LateRan = 0;
    // A tail that ran out leaves empty lines behind it, so nothing of it returns with new input.
    if (m_TailCounter == 0 && m_LateDirty) ClearLate();
}

void CReverbProcessor::ReadRing(const float *Ring, ULONG Position, PFLOAT Out, ULONG Count) const {
    const ULONG first = m_LineLength - Position < Count ? m_LineLength - Position : Count;
    RtlCopyMemory(Out, Ring + Position, SIZE_T(first) * sizeof(float));
    if (first < Count) RtlCopyMemory(Out + first, Ring, SIZE_T(Count - first) * sizeof(float));
}

// DISPATCH_LEVEL
void CReverbProcessor::MixLate() {
    const PFLOAT inputs[2] = {m_InputLines, m_InputLines + m_LineLength};
    for (ULONG i = 0; i < m_LineCount; ++i) {
        const float g = m_Lines[i].LateInputGain;
        PFLOAT block = m_Lines[i].Block;
        for (ULONG side = 0; side < 2; ++side) {
            const float *ring = inputs[side];
            ULONG at = m_LateInput[i];
            if (m_Fading) {
                const float old = m_Previous.LateInputGain[i];
                ULONG before = m_Previous.LateInput[i];
                for (ULONG n = 0; n < m_Block; ++n) {
                    const float r = m_Ramp[n];
                    block[n] += r * g * ring[at] + (1.0f - r) * old * ring[before];
                    if (++at == m_LineLength) at = 0;
                    if (++before == m_LineLength) before = 0;
                }
                continue;
            }
            for (ULONG n = 0; n < m_Block; ++n) {
                block[n] += g * ring[at];
                if (++at == m_LineLength) at = 0;
            }
        }
        m_LateInput[i] += m_Block;
        if (m_LateInput[i] >= m_LineLength) m_LateInput[i] -= m_LineLength;
    }
    // Householder feedback: each line gets the diagonal share of itself and the off-diagonal share
    // of every other line.
    for (ULONG n = 0; n < m_Block; ++n) {
        float sum = 0.0f;
        for (ULONG j = 0; j < m_LineCount; ++j) sum += m_Lines[j].Block[n];
        for (ULONG i = 0; i < m_LineCount; ++i) {
            const float own = m_Lines[i].Block[n];
            m_Lines[i].Delay[m_LateWrite + n] = m_Diagonal * own + m_OffDiagonal * (sum - own);
        }
    }
    m_LateDirty = 1;
}

// DISPATCH_LEVEL
void CReverbProcessor::DecayLate() {
    for (ULONG i = 0; i < m_LineCount; ++i) {
        const float g = m_Lines[i].DecayGain;
        PFLOAT written = m_Lines[i].Delay + m_LateWrite;
        if (m_Fading) {
            const float old = m_Previous.DecayGain[i];
            for (ULONG n = 0; n < m_Block; ++n) written[n] *= m_Ramp[n] * g + (1.0f - m_Ramp[n]) * old;
            continue;
        }
        for (ULONG n = 0; n < m_Block; ++n) written[n] *= g;
    }
    m_LateWrite += m_Block;
    if (m_LateWrite >= m_LateLength) m_LateWrite = 0;
    m_LateRan = 1;
}

// DISPATCH_LEVEL
void CReverbProcessor::ReadLate() {
    for (ULONG i = 0; i < m_LineCount; ++i) {
        ReadRing(m_Lines[i].Delay, m_LateRead[i], m_Lines[i].Block, m_Block);
        if (m_Fading) {
            PFLOAT block = m_Lines[i].Block;
            ULONG before = m_Previous.LateRead[i];
            for (ULONG n = 0; n < m_Block; ++n) {
                const float r = m_Ramp[n];
                block[n] = r * block[n] + (1.0f - r) * m_Lines[i].Delay[before];
                if (++before == m_LateLength) before = 0;
            }
        }
        m_LateRead[i] += m_Block;
        if (m_LateRead[i] >= m_LateLength) m_LateRead[i] -= m_LateLength;
    }
}

void CReverbProcessor::AdvanceEarlyTaps() {
    m_Fading = 0;
    for (ULONG i = 0; i < m_LineCount; ++i) {
        m_EarlyLeft[i] += m_Block;
        if (m_EarlyLeft[i] >= m_LineLength) m_EarlyLeft[i] -= m_LineLength;
        m_EarlyRight[i] += m_Block;
        if (m_EarlyRight[i] >= m_LineLength) m_EarlyRight[i] -= m_LineLength;
    }
}

// DISPATCH_LEVEL. Taps 0 .. N/2 - 1 feed the front, the rest the rear; line blocks 0 .. N/4 - 1 go
// to front left, then rear left, rear right and front right.
void CReverbProcessor::OutputQuad(PFLOAT *Outputs, BOOLEAN Accumulate) {
    if (m_TailCounter == 0) {
        if (!Accumulate)
            for (ULONG o = 0; o < 4; ++o) RtlZeroMemory(Outputs[o], SIZE_T(m_Block) * sizeof(float));
        return;
    }
    const PFLOAT leftLine = m_InputLines;
    const PFLOAT rightLine = m_InputLines + m_LineLength;
    BOOLEAN written[4] = {Accumulate, Accumulate, Accumulate, Accumulate};
    const ULONG half = m_LineCount / 2;
    const ULONG quarter = m_LineCount / 4;
    for (ULONG i = 0; i < m_LineCount; ++i) {
        const ULONG leftOut = i < half ? 0 : 2;
        const ULONG rightOut = i < half ? 1 : 3;
        const struct {
            ULONG Out;
            const float *Ring;
            ULONG At;
            float Gain;
            ULONG Before;
            float OldGain;
        } taps[2] = {{leftOut, leftLine, m_EarlyLeft[i], m_Lines[i].EarlyGainLeft, m_Previous.EarlyLeft[i],
                      m_Previous.EarlyGainLeft[i]},
                     {rightOut, rightLine, m_EarlyRight[i], m_Lines[i].EarlyGainRight, m_Previous.EarlyRight[i],
                      m_Previous.EarlyGainRight[i]}};
        for (const auto &tap : taps) {
            PFLOAT out = Outputs[tap.Out];
            ULONG at = tap.At;
            if (m_Fading) {
                ULONG before = tap.Before;
                for (ULONG n = 0; n < m_Block; ++n) {
                    const float r = m_Ramp[n];
                    const float v = r * tap.Gain * tap.Ring[at] + (1.0f - r) * tap.OldGain * tap.Ring[before];
                    out[n] = written[tap.Out] ? out[n] + v : v;
                    if (++at == m_LineLength) at = 0;
                    if (++before == m_LineLength) before = 0;
                }
                written[tap.Out] = TRUE;
                continue;
            }
            if (written[tap.Out]) {
                for (ULONG n = 0; n < m_Block; ++n) {
                    out[n] += tap.Gain * tap.Ring[at];
                    if (++at == m_LineLength) at = 0;
                }
            } else {
                for (ULONG n = 0; n < m_Block; ++n) {
                    out[n] = tap.Gain * tap.Ring[at];
                    if (++at == m_LineLength) at = 0;
                }
                written[tap.Out] = TRUE;
            }
        }
    }
    for (ULONG i = 0; i < m_LineCount; ++i) {
        const ULONG out = i < quarter ? 0 : i < half ? 2 : i < 3 * quarter ? 3 : 1;
        PFLOAT o = Outputs[out];
        const float *block = m_Lines[i].Block;
        for (ULONG n = 0; n < m_Block; ++n) o[n] += block[n];
    }
}

// DISPATCH_LEVEL
void CReverbProcessor::OutputStereo(PFLOAT Left, PFLOAT Right, BOOLEAN Accumulate) {
    if (m_TailCounter == 0) {
        if (!Accumulate) {
            RtlZeroMemory(Left, SIZE_T(m_Block) * sizeof(float));
            RtlZeroMemory(Right, SIZE_T(m_Block) * sizeof(float));
        }
        return;
    }
    if (!Accumulate) {
        RtlZeroMemory(Left, SIZE_T(m_Block) * sizeof(float));
        RtlZeroMemory(Right, SIZE_T(m_Block) * sizeof(float));
    }
    const PFLOAT leftLine = m_InputLines;
    const PFLOAT rightLine = m_InputLines + m_LineLength;
    for (ULONG i = 0; i < m_LineCount; ++i) {
        ULONG l = m_EarlyLeft[i], r = m_EarlyRight[i];
        const float gl = m_Lines[i].EarlyGainLeft, gr = m_Lines[i].EarlyGainRight;
        PFLOAT lateOut = i < m_LineCount / 2 ? Left : Right;
        for (ULONG n = 0; n < m_Block; ++n) {
            Left[n] += gl * leftLine[l];
            Right[n] += gr * rightLine[r];
            lateOut[n] += m_Lines[i].Block[n];
            if (++l == m_LineLength) l = 0;
            if (++r == m_LineLength) r = 0;
        }
    }
}
