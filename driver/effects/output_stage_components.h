// The stages of the output stream that are objects of their own: speaker shifter, equaliser, key
// shifter, bass manager, filter-file virtualiser, automatic volume, the per-channel rate
// converters and dither, and the process calls of the built-in virtualisers.
//
// The output stream makes its stages through g_OutputStageComponents, which starts as
// kBuiltInOutputStages, the stages the driver carries; tests put fakes in it. An empty entry is a
// stage that cannot be made: the output stream runs without it, or, for the per-channel objects an
// output format needs, Init fails with E_OUTOFMEMORY. Creation runs at PASSIVE_LEVEL; the Process
// calls run on the render path at DISPATCH_LEVEL and neither allocate nor wait.
#pragma once
#include <wdm.h>

#include "upmix_decoder_stages.h"

class IEngineOwner;
class CEngineParams;
struct CFilterData;
class CBuiltinHeadphoneVirtualizer;
class CBuiltinSpeakerVirtualizer;
class CStereoPostFilter;

// A stage owned by the output stream.
class IOutputStageObject {
public:
    // PASSIVE_LEVEL. Frees the stage's buffers, then the stage.
    virtual void Destroy() = 0;

protected:
    ~IOutputStageObject() = default;
};

// A stage working in place on the eight channel planes.
class IPlaneStage : public IOutputStageObject {
public:
    virtual void Process(PFLOAT *Planes, ULONG Frames) = 0;

protected:
    ~IPlaneStage() = default;
};

class ISpeakerShifterStage : public IPlaneStage {
public:
    virtual void SetChannelPosition(ULONG Index, float Azimuth, LONG Gain) = 0;

protected:
    ~ISpeakerShifterStage() = default;
};

class IKeyShifterStage : public IPlaneStage {
public:
    virtual void SetLevel(LONG Semitones) = 0;
    // Forgets the signal it holds, as a new key shifter would (it is switched on again).
    virtual void Reset() = 0;

protected:
    ~IKeyShifterStage() = default;
};

// The equaliser works on the planes it was created with.
class IEqualizerStage : public IOutputStageObject {
public:
    virtual void Process(ULONG Frames) = 0;
    // Refills the level table with -96 dB (the stream starts).
    virtual void ResetLevels() = 0;

protected:
    ~IEqualizerStage() = default;
};

class IVirtualizerStage : public IPlaneStage {
public:
    // PASSIVE_LEVEL. Decodes the room's coefficient blocks again; non-zero on success.
    virtual ULONG Reload() = 0;
    virtual void SetRoomAndMode(ULONG Value, ULONG Rate) = 0;

protected:
    ~IVirtualizerStage() = default;
};

// Works on the output channels' staging buffers.
class IAutoVolumeStage : public IPlaneStage {
public:
    virtual void Prepare(ULONG OutputRate) = 0;
    virtual void SetEnable(ULONG Value) = 0;
    // Eight linear gains, internal channel order.
    virtual void SetChannelGains(const float *Gains) = 0;

protected:
    ~IAutoVolumeStage() = default;
};

// One channel from the processing rate to the output rate; answers the frames written.
class IChannelRateStage : public IOutputStageObject {
public:
    virtual ULONG Process(const float *Input, PFLOAT Output, ULONG Frames) = 0;

protected:
    ~IChannelRateStage() = default;
};

class IDitherStage : public IOutputStageObject {
public:
    virtual void Process(PFLOAT Samples, ULONG Frames) = 0;

protected:
    ~IDitherStage() = default;
};

struct OutputStageComponents {
    // Each returns an initialised stage, or null when it cannot be made. Owner: the filter the
    // stage serves, seen as the engine sees it (its parameter block and speaker layout).
    ISpeakerShifterStage *(*CreateSpeakerShifter)(ULONG InputChannels, ULONG SpeakerConfig);
    IEqualizerStage *(*CreateEqualizer)(PFLOAT *ChannelBuffers, ULONG Channels, IEngineOwner *Owner);
    IKeyShifterStage *(*CreateKeyShifter)(IEngineOwner *Owner, ULONG Channels, ULONG Frames, ULONG Quality);
    IPlaneStage *(*CreateBassManager)(CEngineParams *Params, ULONG MainSpeakers, ULONG Lfe, float Crossover, ULONG Rate,
                                      ULONG FullRange);
    // Built from the data set, its transform made and the room loaded; null when any step fails.
    IVirtualizerStage *(*CreateVirtualizer)(CFilterData *Data, IEngineOwner *Owner);
    IAutoVolumeStage *(*CreateAutoVolume)(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath);
    IChannelRateStage *(*CreateUpsampler4x)();
    IChannelRateStage *(*CreateDecimator6x)();
    IDitherStage *(*CreateDither16)();
    // DISPATCH_LEVEL: the built-in virtualisers the engine parameter block holds.
    void (*ProcessBuiltinHeadphone)(CBuiltinHeadphoneVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
    void (*ProcessBuiltinSpeaker)(CBuiltinSpeakerVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
    // The upmix node's decoders, initialised; null when they cannot be made. PASSIVE_LEVEL.
    // OutputConfig: 6 (a surround pair), 7 (5.1) or 9 (7.1).
    IUpmixMatrixDecoderStage *(*CreateUpmixMatrixDecoder)(IEngineOwner *Owner, ULONG OutputConfig, ULONG Multichannel,
                                                          ULONG Rate);
    // OutputChannels: 5 or 7.
    INeoDecoderStage *(*CreateNeoDecoder)(IEngineOwner *Owner, ULONG OutputChannels, ULONG Rate);
    // What fills the two-speaker post-filter slot; the driver leaves the slot empty.
    CStereoPostFilter *(*CreateStereoPostFilter)();
};

// The stages built into the driver, and the table the output stream uses (tests put fakes in it).
extern const OutputStageComponents kBuiltInOutputStages;
extern OutputStageComponents g_OutputStageComponents;
