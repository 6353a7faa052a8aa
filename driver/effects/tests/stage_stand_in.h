// The tests stand in for the output stream's stage makers. The test program wraps the stream's and
// the filter's calls to them at link time (driver/testing/stand_ins.cmake); a wrapped call goes to
// the entry of g_stageMakers, which starts as the driver's own makers. An empty entry makes
// nothing: a stage that cannot be made (a process call that is empty does nothing).
#pragma once
#include <wdm.h>

#include "output_stage_components.h"

class CBuiltinHeadphoneVirtualizer;
class CBuiltinSpeakerVirtualizer;
class CStereoPostFilter;

struct StageMakers {
    ISpeakerShifterStage *(*CreateSpeakerShifter)(ULONG InputChannels, ULONG SpeakerConfig);
    IEqualizerStage *(*CreateEqualizer)(PFLOAT *ChannelBuffers, ULONG Channels, IEngineOwner *Owner);
    IKeyShifterStage *(*CreateKeyShifter)(IEngineOwner *Owner, ULONG Channels, ULONG Frames, ULONG Quality);
    IPlaneStage *(*CreateBassManager)(CEngineParams *Params, ULONG MainSpeakers, ULONG Lfe, float Crossover, ULONG Rate,
                                      ULONG FullRange);
    IVirtualizerStage *(*CreateVirtualizer)(CFilterData *Data, IEngineOwner *Owner);
    IAutoVolumeStage *(*CreateAutoVolume)(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath);
    IChannelRateStage *(*CreateUpsampler4x)();
    IChannelRateStage *(*CreateDecimator6x)();
    IDitherStage *(*CreateDither16)();
    void (*ProcessBuiltinHeadphone)(CBuiltinHeadphoneVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
    void (*ProcessBuiltinSpeaker)(CBuiltinSpeakerVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
    IUpmixMatrixDecoderStage *(*CreateUpmixMatrixDecoder)(IEngineOwner *Owner, ULONG OutputConfig, ULONG Multichannel,
                                                          ULONG Rate);
    INeoDecoderStage *(*CreateNeoDecoder)(IEngineOwner *Owner, ULONG OutputChannels, ULONG Rate);
    // The two-speaker post-filter slot: the driver's maker leaves it empty.
    CStereoPostFilter *(*CreateStereoPostFilter)();
};

// The driver's own makers (the real ones behind the wrapped calls), and the table the wrapped
// calls use.
extern const StageMakers kDriverStageMakers;
extern StageMakers g_stageMakers;
