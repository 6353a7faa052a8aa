// The upmix node's decoders. Like the output stream's stages, each is made and freed at
// PASSIVE_LEVEL with rendering kept out, when its engine record is switched on or off. Setters
// and Process run on the render path.
// Channel sets are eight planes in the node's order: L, R, Ls, Rs, centre, LFE, Lb, Rb.
#pragma once
#include <ntdef.h>

class IUpmixMatrixDecoderStage {
public:
    virtual void Destroy() = 0;
    virtual void SetEnable(ULONG Value) = 0;
    virtual void SetMode(ULONG Value) = 0;
    virtual void SetDimension(ULONG Value) = 0;
    virtual void SetCentreWidth(ULONG Value) = 0;
    virtual void SetPanorama(ULONG Value) = 0;
    // Inverted matrix, surround filter, surround polarity, trim on.
    virtual void SetModeFlags(const LONG *Flags) = 0;
    // Frames: a multiple of 8. Multichannel: Inputs[0] and Inputs[1] are the surround pair to
    // decode; the decoded sides replace Outputs[2] and Outputs[3], the decoded backs are added to
    // Outputs[6] and Outputs[7]. Otherwise Inputs[0] and Inputs[1] are the stereo mix and every
    // output is written.
    virtual void Process(PFLOAT *Inputs, PFLOAT *Outputs, ULONG Frames, ULONG Multichannel) = 0;

protected:
    ~IUpmixMatrixDecoderStage() = default;
};

class INeoDecoderStage {
public:
    virtual void Destroy() = 0;
    virtual void SetCentreGain(float Gain) = 0;
    virtual void SetMode(ULONG Mode) = 0;
    virtual void SetDimension(ULONG Dimension) = 0;
    // One block of 128 frames: Inputs[0] and Inputs[1] in, every output but the LFE written.
    virtual void Process(PFLOAT *Inputs, PFLOAT *Outputs) = 0;

protected:
    ~INeoDecoderStage() = default;
};
