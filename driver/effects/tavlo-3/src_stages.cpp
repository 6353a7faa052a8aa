// The converter's stages: polyphase decimators and interpolators over the tables of dsp_tables.
// Each keeps its coefficients in the order the dot product walks the input (oldest frame first),
// with the interpolators' gain folded in, so that the inner loop is one forward dot product per
// channel.
#include "src_stages.h"

#include "dsp_tables.h"
#include "src.h"

namespace {

typedef float Lanes4 __attribute__((vector_size(16)));

inline Lanes4 Load4(const float *At) {
    Lanes4 v;
    __builtin_memcpy(&v, At, sizeof(v));
    return v;
}

// Two channels through the same N coefficients, in four partial sums (the order is fixed, so the
// result does not depend on how the input was split into blocks): partial i takes the products
// k + i, one lane of a vector each.
template <ULONG N>
FORCEINLINE void Dot2(const float *Coefficients, const float *Left, const float *Right, float *OutLeft,
                      float *OutRight) {
    Lanes4 l = {0, 0, 0, 0};
    Lanes4 r = {0, 0, 0, 0};
    ULONG k = 0;
    for (; k + 4 <= N; k += 4) {
        const Lanes4 c = Load4(Coefficients + k);
        l += c * Load4(Left + k);
        r += c * Load4(Right + k);
    }
    float sl = (l[0] + l[2]) + (l[1] + l[3]);
    float sr = (r[0] + r[2]) + (r[1] + r[3]);
    for (; k < N; ++k) {
        sl += Coefficients[k] * Left[k];
        sr += Coefficients[k] * Right[k];
    }
    *OutLeft = sl;
    *OutRight = sr;
}

// Down by M over a symmetric table of T taps: output = sum h[k] x[p - k], every M-th input.
template <ULONG M, ULONG T>
class CDecimator : public CSrcStage {
public:
    explicit CDecimator(const float *Table) : CSrcStage(kSrcDown, T) {
        // Symmetric: the table read backwards is the table.
        for (ULONG k = 0; k < T; ++k) m_Taps[k] = Table[T - 1 - k];
    }

protected:
    // DISPATCH_LEVEL.
    ULONG Filter() override {
        ULONG out = 0;
        LONG p = m_Pos;
        while (p < m_Count && out < m_OutCapacity) {
            Dot2<T>(m_Taps, m_In[0] + p - LONG(T) + 1, m_In[1] + p - LONG(T) + 1, &m_Out[0][out], &m_Out[1][out]);
            ++out;
            p += M;
        }
        m_Pos = p;
        return out;
    }

private:
    float m_Taps[T];
};

// Up by L with K taps per phase: phase j of input frame p is L * sum h[L k + j] x[p - k], the L
// phases written as consecutive frames.
template <ULONG L, ULONG K>
class CInterpolator : public CSrcStage {
public:
    CInterpolator(const float *Table, ULONG History) : CSrcStage(kSrcUp, History) {
        for (ULONG j = 0; j < L; ++j)
            for (ULONG m = 0; m < K; ++m) m_Taps[j][m] = float(L) * Table[L * (K - 1 - m) + j];
    }

protected:
    // DISPATCH_LEVEL.
    ULONG Filter() override {
        ULONG out = 0;
        LONG p = m_Pos;
        while (p < m_Count && out + L <= m_OutCapacity) {
            const float *left = m_In[0] + p - LONG(K) + 1;
            const float *right = m_In[1] + p - LONG(K) + 1;
            for (ULONG j = 0; j < L; ++j) Dot2<K>(m_Taps[j], left, right, &m_Out[0][out + j], &m_Out[1][out + j]);
            out += L;
            ++p;
        }
        m_Pos = p;
        return out;
    }

private:
    float m_Taps[L][K];
};

// 44100 <-> 48000 Hz: one phase per output, the phase advancing by the step modulo the phase count.
class CSrcStage44k48k : public CSrcStage {
public:
    explicit CSrcStage44k48k(ULONG Direction) : CSrcStage(Direction, 24) {
        if (Direction == kSrcUp) {
            for (ULONG f = 0; f < kSrcUpPhases; ++f)
                for (ULONG m = 0; m < kSrcUpTaps; ++m) Up[f][m] = kSrcUpTo48kTable[f][kSrcUpTaps - 1 - m];
        } else {
            for (ULONG f = 0; f < kSrcDownPhases; ++f)
                for (ULONG m = 0; m < kSrcDownTaps; ++m) Down[f][m] = kSrcDownTo441kTable[f][kSrcDownTaps - 1 - m];
        }
    }

protected:
    // DISPATCH_LEVEL.
    ULONG Filter() override { return m_Direction == kSrcUp ? FilterUp() : FilterDown(); }

private:
    ULONG FilterUp() {
        ULONG out = 0;
        LONG p = m_Pos;
        ULONG phase = m_Phase;
        while (p < m_Count && out < m_OutCapacity) {
            const LONG first = p - LONG(kSrcUpTaps) + 1;
            Dot2<kSrcUpTaps>(Up[phase], m_In[0] + first, m_In[1] + first, &m_Out[0][out], &m_Out[1][out]);
            ++out;
            phase += kSrcUpStep;
            if (phase >= kSrcUpPhases) {
                phase -= kSrcUpPhases;
                ++p;
            }
        }
        m_Pos = p;
        m_Phase = phase;
        return out;
    }

    ULONG FilterDown() {
        ULONG out = 0;
        LONG p = m_Pos;
        ULONG phase = m_Phase;
        while (p < m_Count && out < m_OutCapacity) {
            const LONG first = p - LONG(kSrcDownTaps) + 1;
            Dot2<kSrcDownTaps>(Down[phase], m_In[0] + first, m_In[1] + first, &m_Out[0][out], &m_Out[1][out]);
            ++out;
            phase += kSrcDownStep;
            ++p;
            if (phase >= kSrcDownPhases) {
                phase -= kSrcDownPhases;
                ++p;
            }
        }
        m_Pos = p;
        m_Phase = phase;
        return out;
    }

    union {
        float Up[kSrcUpPhases][kSrcUpTaps];
        float Down[kSrcDownPhases][kSrcDownTaps];
    };
};

// Input frames of each stage's block for an output capacity Q; integer arithmetic, rounded down to
// a multiple of 4.
ULONG InputCapacityFor(SrcStageKind Kind, ULONG Direction, ULONG Q) {
    ULONGLONG frames = 0;
    switch (Kind) {
        case kSrcStageX2:
            frames = Direction == kSrcDown ? (2ull * Q + 2) : (Q / 2 + 2);
            break;
        case kSrcStageX4:
            frames = Direction == kSrcDown ? (4ull * Q + 2) : (Q / 4 + 2);
            break;
        case kSrcStageX6:
            frames = Q / 6 + 2;
            break;
        case kSrcStage44k48k:
            frames = Direction == kSrcDown ? (ULONGLONG(Q) * 48000 / 44100 + 4) : (ULONGLONG(Q) * 44100 / 48000 + 4);
            break;
    }
    return ULONG(frames / 4 * 4);
}

}  // namespace

CSrcStage::~CSrcStage() {
    for (PFLOAT block : m_Block)
        if (block != NULL) ExFreePoolWithTag(block, kSrcBlockTag);
}

NTSTATUS CSrcStage::AllocateBlocks(ULONG FloatsPerChannel) {
    m_FloatsPerChannel = FloatsPerChannel;
    for (ULONG ch = 0; ch < 2; ++ch) {
        m_Block[ch] = static_cast<PFLOAT>(
            ExAllocatePoolWithTag(NonPagedPoolCacheAligned, SIZE_T(FloatsPerChannel) * sizeof(float), kSrcBlockTag));
        if (m_Block[ch] == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        m_In[ch] = m_Block[ch] + m_History;
    }
    return STATUS_SUCCESS;
}

void CSrcStage::Clear() {
    for (PFLOAT block : m_Block)
        if (block != NULL) RtlZeroMemory(block, SIZE_T(m_FloatsPerChannel) * sizeof(float));
    m_Pos = 0;
    m_Count = 0;
    m_Phase = 0;
}

ULONG CSrcStage::Run(ULONG Frames) {
    m_Count = LONG(Frames);
    ULONG written = Filter();
    // The history is the last H frames, reaching back into the old history after a short run.
    for (ULONG ch = 0; ch < 2; ++ch)
        RtlMoveMemory(m_In[ch] - m_History, m_In[ch] + m_Count - LONG(m_History), m_History * sizeof(float));
    m_Pos -= m_Count;
    // A full output leaves input unread; it is dropped, so the next run never reads before the
    // history.
    if (m_Pos < 0) m_Pos = 0;
    return written;
}

NTSTATUS NewSrcStage(CSrcStage **Stage, SrcStageKind Kind, ULONG Direction, ULONG OutputCapacity, PFLOAT OutLeft,
                     PFLOAT OutRight) {
    PAGED_CODE();
    *Stage = NULL;
    CSrcStage *stage = NULL;
    switch (Kind) {
        case kSrcStageX2:
            if (Direction == kSrcDown)
                stage = new (NonPagedPool, kSrcStageX2Tag) CDecimator<2, kSrcX2Taps>(kSrcX2Table);
            else
                stage = new (NonPagedPool, kSrcStageX2Tag) CInterpolator<2, kSrcX2Taps / 2>(kSrcX2Table, kSrcX2Taps);
            break;
        case kSrcStageX4:
            if (Direction == kSrcDown)
                stage = new (NonPagedPool, kSrcStageX4Tag) CDecimator<4, kSrcX4Taps>(kSrcX4Table);
            else
                stage = new (NonPagedPool, kSrcStageX4Tag) CInterpolator<4, kSrcX4Taps / 4>(kSrcX4Table, kSrcX4Taps);
            break;
        case kSrcStageX6:
            stage = new (NonPagedPool, kSrcStageX6Tag) CInterpolator<6, kSrcX6Taps / 6>(kSrcX6Table, kSrcX6Taps);
            break;
        case kSrcStage44k48k:
            stage = new (NonPagedPool, kSrcStage441Tag) CSrcStage44k48k(Direction);
            break;
    }
    if (stage == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Stage = stage;
    stage->m_OutCapacity = OutputCapacity;
    stage->m_Out[0] = OutLeft;
    stage->m_Out[1] = OutRight;
    stage->m_InCapacity = InputCapacityFor(Kind, Direction, OutputCapacity);
    const ULONG floats =
        Kind == kSrcStageX6 ? 2 * stage->m_InCapacity + 2 * kSrcX6Taps : stage->m_InCapacity + stage->m_History;
    return stage->AllocateBlocks(floats);
}
