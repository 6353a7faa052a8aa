// The makers of the output stream's stage objects over the engine's equaliser, key shifter, rate
// converters and dither, and over the bass manager. Each returns an initialised stage or null.
// PASSIVE_LEVEL.
#pragma once
#include "output_stage_components.h"

IEqualizerStage *CreateGraphicEqStage(PFLOAT *ChannelBuffers, ULONG Channels, IEngineOwner *Owner);
IKeyShifterStage *CreateKeyShifterStage(IEngineOwner *Owner, ULONG Channels, ULONG Frames, ULONG Quality);
IPlaneStage *CreateBassManagerStage(CEngineParams *Params, ULONG MainSpeakers, ULONG Lfe, float Crossover, ULONG Rate,
                                    ULONG FullRange);
IChannelRateStage *CreateUpsampler4xStage();
IChannelRateStage *CreateDecimator6xStage();
IDitherStage *CreateDither16Stage();
