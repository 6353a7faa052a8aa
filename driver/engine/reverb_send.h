// The reverb send of one sound buffer: it filters the buffer's own (dry) signal with the
// direct-path filter, keeps a mono copy through the room-path filter, and when the reverb-send
// mixer pulls it mixes that copy into the reverb input with panning gains from the source's
// direction, its room level and its send levels. Gain changes cross-fade over a block.
//
// The reverb source drives its gains and filters; the sound buffer pushes its blocks and connects
// the send while it plays. Init and the setters run at PASSIVE_LEVEL; PushBlock and the renders
// in the render period at DISPATCH_LEVEL, without allocation.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "fx_unknown.h"
#include "reverb_kernels.h"
#include "stream_node_interfaces.h"

// Flags of a send.
enum : ULONG {
    REVERB_SEND_PUSHED = 0x01,          // a block was pushed this period
    REVERB_SEND_CONNECTED = 0x02,       // the buffer plays
    REVERB_SEND_LAST_TWO = 0x04,        // last rendered with two outputs
    REVERB_SEND_LAST_FOUR = 0x08,       // last rendered with four outputs
    REVERB_SEND_GAINS_CHANGED = 0x10,   //
    REVERB_SEND_LEVELS_CHANGED = 0x20,  //
};

// Ramp kinds of CReverbSend::MixRamp.
enum : ULONG {
    REVERB_RAMP_CONSTANT = 0,
    REVERB_RAMP_FADE_OUT = 1,
    REVERB_RAMP_FADE_IN = 2,
};

class CReverbSend : public CBlockSinkBase, public CFxUnknown {
public:
    CReverbSend();
    ~CReverbSend() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // Clears every field and adds the caller's reference.
    void Reset();
    // Rate (Hz), block (frames), Channels of the pushed blocks (1 or 2). 1, or 0 when the buffers
    // cannot be allocated (the send then has none).
    ULONG Init(ULONG Rate, ULONG Block, ULONG Channels);
    void Free();
    // The tap this send feeds (counted), or null to release it.
    void SetSource(PNODECONTROL Tap);
    // Play and stop of the buffer: only a connected send renders.
    void Connect();
    void Disconnect();

    // From the reverb source. Gain is linear (at most 1); Direction is the source's (x right,
    // z front), read at each gain computation.
    void SetRoomGain(float Gain, const float *Direction);
    void SetSendLevels(LONG Left, LONG Right);
    void SetDirectFilter(LONG HfLevel, float Reference);
    void SetRoomFilter(LONG HfLevel, float Reference);

    // DISPATCH_LEVEL. The buffer's block (interleaved when stereo) is filtered in place with the
    // direct-path filter; its room-path copy waits for the render.
    void PushBlock(PFLOAT Input, PFLOAT Output, ULONG Frames);

    // IBlockSink. Value other than 0 skips the render.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT Left, PFLOAT Right) override;
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                    PULONG HasData1, ULONG Frames, ULONG Value) override;

    // DISPATCH_LEVEL.
    void RenderStereo(PFLOAT Left, PFLOAT Right, PULONG HasData, ULONG Frames);
    void RenderQuad(PFLOAT FrontLeft, PFLOAT FrontRight, PULONG HasFront, PFLOAT RearLeft, PFLOAT RearRight,
                    PULONG HasRear, ULONG Frames);
    void StereoGains();
    void QuadGains();
    // Output := (or +=) the ramp of Kind with Gain over Frames of the room signal.
    void MixRamp(ULONG Kind, PFLOAT Output, float Gain, ULONG Frames, BOOLEAN Add) const;

    ULONG Rate() const { return m_Rate; }
    ULONG BlockFrames() const { return m_Block; }
    ULONG Flags() const { return m_Flags; }
    float RoomGain() const { return m_RoomGain; }
    const float *Gains() const { return m_State ? m_State->Gains : nullptr; }
    const SendFilter *DirectFilter() const { return m_State ? &m_State->Direct : nullptr; }
    const SendFilter *RoomFilter() const { return m_State ? &m_State->Room : nullptr; }
    const float *RoomSignal() const { return m_RoomBuffer; }

private:
    // The first allocation: the four output gains and both filters with their states.
    struct SendState {
        float Gains[4];
        SendFilter Direct;
        SendFilter Room;
        float DirectStates[2];
        float RoomStates[2];
    };

    void RampFrom(ULONG Kind, PFLOAT Output, float Gain, ULONG First, ULONG Frames, BOOLEAN Add) const;
    void MixOutputs(ULONG Kind, PFLOAT *Outputs, ULONG Count, const BOOLEAN *Add, ULONG First, ULONG Frames) const;

    ULONG m_Rate;
    ULONG m_Block;
    ULONG m_Channels;
    SendState *m_State;
    PFLOAT m_RoomBuffer;
    float m_RoomGain;
    LONG m_SendLeft;
    LONG m_SendRight;
    ULONG m_Flags;
    const float *m_Direction;  // the reverb source's; null reads as straight at the listener
    PNODECONTROL m_Tap;        // counted
};
