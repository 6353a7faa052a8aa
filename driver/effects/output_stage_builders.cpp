// The stage interfaces of the output stream over the engine's equaliser, key shifter, rate
// converters and dither, and over the bass manager.
#include "output_stage_builders.h"

#include "aligned_pool.h"
#include "bass_manager.h"
#include "dither16.h"
#include "dsp_tables.h"
#include "graphic_eq.h"
#include "key_shifter.h"
#include "output_rate_converters.h"

namespace {

// The engine's allocator for every stage object.
class CStageAllocation {
public:
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }
};

class CGraphicEqStage final : public IEqualizerStage, public CStageAllocation {
public:
    void Destroy() override { delete this; }
    // DISPATCH_LEVEL
    void Process(ULONG Frames) override { m_Eq.Process(Frames); }
    void ResetLevels() override { m_Eq.LevelTable()->Reset(); }
    CGraphicEq *Eq() { return &m_Eq; }

private:
    CGraphicEq m_Eq;
};

class CKeyShifterStage final : public IKeyShifterStage, public CStageAllocation {
public:
    explicit CKeyShifterStage(IEngineOwner *Owner) : m_Shifter(Owner) {}
    void Destroy() override {
        m_Shifter.FreeBuffer();
        delete this;
    }
    // DISPATCH_LEVEL
    void Process(PFLOAT *Planes, ULONG Frames) override { m_Shifter.Process(Planes, Frames); }
    void SetLevel(LONG Semitones) override { m_Shifter.SetLevel(Semitones); }
    void Reset() override { m_Shifter.Reset(); }
    CKeyShifter *Shifter() { return &m_Shifter; }

private:
    CKeyShifter m_Shifter;
};

class CBassManagerStage final : public IPlaneStage, public CStageAllocation {
public:
    CBassManagerStage(CEngineParams *Params, ULONG Speakers, ULONG Lfe, float Crossover, ULONG Rate, ULONG FullRange)
        : m_Manager(Params, Speakers, Lfe, Crossover, Rate, FullRange) {}
    void Destroy() override {
        m_Manager.Free();
        delete this;
    }
    // DISPATCH_LEVEL
    void Process(PFLOAT *Planes, ULONG Frames) override { m_Manager.Process(Planes, Frames); }
    CBassManager *Manager() { return &m_Manager; }

private:
    CBassManager m_Manager;
};

class CUpsampler4xStage final : public IChannelRateStage, public CStageAllocation {
public:
    void Destroy() override { delete this; }
    // DISPATCH_LEVEL. Whole 128-frame blocks.
    ULONG Process(const float *Input, PFLOAT Output, ULONG Frames) override {
        ULONG done = 0;
        for (; done + kUpsamplerBlock <= Frames; done += kUpsamplerBlock)
            m_Upsampler.Process(Input + done, Output + 4 * done);
        return 4 * done;
    }

private:
    CUpsampler4x m_Upsampler;
};

// The decimator is the sample-rate converter's six-fold stage run the other way: both read the
// converter's table.
static_assert(kSrcX6Taps == kDecimatorTaps, "one table for both six-fold converters");

class CDecimator6xStage final : public IChannelRateStage, public CStageAllocation {
public:
    CDecimator6xStage() : m_Decimator(kSrcX6Table) {}
    void Destroy() override { delete this; }
    // DISPATCH_LEVEL
    ULONG Process(const float *Input, PFLOAT Output, ULONG Frames) override {
        return m_Decimator.Process(Input, Output, Frames);
    }

private:
    CDecimator6x m_Decimator;
};

class CDither16Stage final : public IDitherStage, public CStageAllocation {
public:
    void Destroy() override { delete this; }
    // DISPATCH_LEVEL. The staging buffers hold at least kDitherFrames samples.
    void Process(PFLOAT Samples, ULONG) override { m_Dither.Process(Samples, Samples); }

private:
    CDither16 m_Dither;
};

}  // namespace

IEqualizerStage *CreateGraphicEqStage(PFLOAT *ChannelBuffers, ULONG Channels, IEngineOwner *Owner) {
    PAGED_CODE();
    if (!ChannelBuffers || !Owner) return nullptr;
    CGraphicEqStage *stage = new CGraphicEqStage();
    if (stage) stage->Eq()->Init(ChannelBuffers, Channels, Owner);
    return stage;
}

IKeyShifterStage *CreateKeyShifterStage(IEngineOwner *Owner, ULONG Channels, ULONG Frames, ULONG Quality) {
    PAGED_CODE();
    CKeyShifterStage *stage = new CKeyShifterStage(Owner);
    if (!stage) return nullptr;
    if (!stage->Shifter()->Init(Channels, Frames, Quality)) {
        stage->Destroy();
        return nullptr;
    }
    return stage;
}

IPlaneStage *CreateBassManagerStage(CEngineParams *Params, ULONG MainSpeakers, ULONG Lfe, float Crossover, ULONG Rate,
                                    ULONG FullRange) {
    PAGED_CODE();
    if (!Params) return nullptr;
    CBassManagerStage *stage = new CBassManagerStage(Params, MainSpeakers, Lfe, Crossover, Rate, FullRange);
    if (!stage) return nullptr;
    if (!stage->Manager()->Init()) {
        stage->Destroy();
        return nullptr;
    }
    return stage;
}

IChannelRateStage *CreateUpsampler4xStage() {
    PAGED_CODE();
    return new CUpsampler4xStage();
}

IChannelRateStage *CreateDecimator6xStage() {
    PAGED_CODE();
    return new CDecimator6xStage();
}

IDitherStage *CreateDither16Stage() {
    PAGED_CODE();
    return new CDither16Stage();
}
