// The environment reverb: stereo in, four channels out (front left, front right, rear left, rear
// right). Early reflections are taps on two one-second input delay lines; the diffuse late part is
// four feedback delay lines mixed through a Householder matrix, each losing 60 dB per decay time.
// The environment listener pushes its parameter block through IReverbParamTarget.
//
// Init and Free run at PASSIVE_LEVEL; SetParams and Process at DISPATCH_LEVEL too (the listener's
// commit runs between two blocks of a render period), without allocation.
#pragma once
#include <wdm.h>

#include "environment_listener.h"
#include "kernel_rand.h"

constexpr ULONG kReverbLines = 4;

// The operations of every reverb processor; the base's processing steps do nothing.
class CReverbProcessorBase : public IReverbParamTarget {
public:
    CReverbProcessorBase() = default;
    virtual ~CReverbProcessorBase() = default;
    CReverbProcessorBase(const CReverbProcessorBase &) = delete;
    CReverbProcessorBase &operator=(const CReverbProcessorBase &) = delete;
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept;

    // 0, or non-zero when an allocation failed (what was allocated stays for Free). Seeds the
    // jitter of the taps and lines from the system time. Defined here: a class without a key
    // function is usable by code built with type information.
    virtual ULONG Init(ULONG, ULONG, ULONG) {
        PAGED_CODE();
        LARGE_INTEGER now;
        KeQuerySystemTime(&now);
        srand(unsigned(now.LowPart));
        return 0;
    }
    virtual void Free() {}
    void SetParams(const ReverbParamBlock *, PULONG) override {}
    virtual void Reset() {}
    virtual void Input(const float *, const float *, BOOLEAN) {}
    virtual void MixLate() {}
    virtual void DecayLate() {}
    virtual void ReadLate() {}
    virtual void OutputStereo(PFLOAT, PFLOAT, BOOLEAN) {}
    virtual void OutputQuad(PFLOAT *, BOOLEAN) {}

    // One block: Outputs are four arrays of one block. TRUE while the tail runs.
    BOOLEAN Process(const float *Left, const float *Right, BOOLEAN HasInput, PFLOAT *Outputs, BOOLEAN Accumulate);

protected:
    virtual BOOLEAN TailRunning() const { return FALSE; }
    virtual void AdvanceEarlyTaps() {}
    // The late part ran in this block: the lines were fed and decayed.
    virtual BOOLEAN LateRan() const { return FALSE; }
};

class CReverbProcessor final : public CReverbProcessorBase {
public:
    CReverbProcessor();
    ~CReverbProcessor() override;

    ULONG Init(ULONG Rate, ULONG Channels, ULONG BlockFrames) override;
    void Free() override;
    void SetParams(const ReverbParamBlock *Block, PULONG DirtyMask) override;
    void Reset() override;
    void Input(const float *Left, const float *Right, BOOLEAN HasInput) override;
    void MixLate() override;
    void DecayLate() override;
    void ReadLate() override;
    void OutputStereo(PFLOAT Left, PFLOAT Right, BOOLEAN Accumulate) override;
    void OutputQuad(PFLOAT *Outputs, BOOLEAN Accumulate) override;

    ULONG Rate() const { return m_Rate; }
    ULONG BlockFrames() const { return m_Block; }
    ULONG LineLength() const { return m_LineLength; }
    ULONG TailLength() const { return m_TailLength; }
    ULONG TailCounter() const { return m_TailCounter; }
    ULONG WritePosition() const { return m_WritePosition; }
    ULONG EarlyTapLeft(ULONG Line) const { return m_EarlyLeft[Line]; }
    ULONG EarlyTapRight(ULONG Line) const { return m_EarlyRight[Line]; }
    float EarlyGainLeft(ULONG Line) const { return m_Lines[Line].EarlyGainLeft; }
    float EarlyGainRight(ULONG Line) const { return m_Lines[Line].EarlyGainRight; }
    // Samples a block written now circulates before it is read back into the line.
    ULONG LateDelay(ULONG Line) const;
    float DecayGain(ULONG Line) const { return m_Lines[Line].DecayGain; }
    float LateInputGain(ULONG Line) const { return m_Lines[Line].LateInputGain; }
    float Diagonal() const { return m_Diagonal; }
    float OffDiagonal() const { return m_OffDiagonal; }

protected:
    BOOLEAN TailRunning() const override { return m_TailCounter != 0; }
    void AdvanceEarlyTaps() override;
    BOOLEAN LateRan() const override { return m_LateRan != 0; }

private:
    struct Line {
        PFLOAT Delay;  // m_LineLength floats
        PFLOAT Block;  // one block
        float EarlyGainLeft;
        float EarlyGainRight;
        float LateInputGain;
        float DecayGain;
    };

    // Count floats of Ring from Position on into Out, across the end when needed.
    void ReadRing(const float *Ring, ULONG Position, PFLOAT Out, ULONG Count) const;
    void ClearLate();

    ULONG m_Rate;
    ULONG m_Block;
    ULONG m_LineCount;
    ULONG m_TailLength;
    ULONG m_TailCounter;
    ULONG m_LineLength;
    ULONG m_WritePosition;
    ULONG m_LateLength;
    PFLOAT m_InputLines;  // left then right, one allocation
    ULONG m_EarlyLeft[kReverbLines];
    ULONG m_EarlyRight[kReverbLines];
    ULONG m_LateInput[kReverbLines];
    ULONG m_LateWrite;
    ULONG m_LateRead[kReverbLines];
    Line m_Lines[kReverbLines];
    float m_Diagonal;
    float m_OffDiagonal;
    ULONG m_LateRan;
    ULONG m_LateDirty;  // the late lines hold signal
    // What a change of parameters while the tail runs fades out of over the next block.
    struct Previous {
        ULONG EarlyLeft[kReverbLines];
        ULONG EarlyRight[kReverbLines];
        ULONG LateInput[kReverbLines];
        ULONG LateRead[kReverbLines];
        float EarlyGainLeft[kReverbLines];
        float EarlyGainRight[kReverbLines];
        float LateInputGain[kReverbLines];
        float DecayGain[kReverbLines];
    } m_Previous;
    ULONG m_Fading;
    PFLOAT m_Ramp;  // one block rising from 1 / block to 1
};
