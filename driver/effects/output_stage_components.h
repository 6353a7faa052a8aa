// The stages of the output stream that are objects of their own: speaker shifter, equaliser, key
// shifter, bass manager, filter-file virtualiser, automatic volume, the per-channel rate
// converters and dither.
//
// The output stream makes each stage by calling its maker directly; a maker answers null when the
// stage cannot be made: the output stream runs without it, or, for the per-channel objects an
// output format needs, Init fails with E_OUTOFMEMORY. Creation runs at PASSIVE_LEVEL; the Process
// calls run on the render path at DISPATCH_LEVEL and neither allocate nor wait.
#pragma once
#include <wdm.h>

#include "upmix_decoder_stages.h"

class IEngineOwner;
class CEngineParams;
struct CFilterData;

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
