// CPrmdtrDump: the playback tap. It reads, behind the controller, what the analog output node
// wrote into the playback channel's DMA buffer, so that the record mixer can record the played
// sound or use it as a delayed reference.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "hardware_channel.h"
#include "pool_tags.h"
#include "render_pump_interfaces.h"

const ULONG kPlaybackTapPoolTag = KlevraPoolTag("PCHP");
const ULONG kPlaybackTapDelayFrames = 100000;

// {4B535001-7A11-4C56-9E31-6B4C45565241}
DEFINE_GUID(IID_IPlaybackTap, 0x4B535001, 0x7A11, 0x4C56, 0x9E, 0x31, 0x6B, 0x4C, 0x45, 0x56, 0x52, 0x41);

// Read modes.
enum PlaybackTapMode : ULONG {
    kPlaybackTapCopy = 0,     // the first two channels into a stereo destination of the tap's width
    kPlaybackTapMix = 1,      // added into it
    kPlaybackTapDelayed = 2,  // the left channel, delayed, into the left half of 16-bit stereo
};

// Who reads the tap: told the tapped format whenever it may have changed.
struct PlaybackTapReader {
    void (*Function)(PVOID Context, const WAVEFORMATEX *Format);
    PVOID Context;
};

class IPlaybackTap : public IUnknown {
public:
    // PASSIVE_LEVEL. "PrmdtrActivate" is persisted; returns the active state.
    virtual BOOLEAN SetActive(BOOLEAN On) = 0;
    // PASSIVE_LEVEL. Connect (Connect non-zero) to a node's buffer and its hardware channel, or
    // disconnect.
    virtual NTSTATUS Connect(PSTREAMBUFFERINFO Node, BOOLEAN Connect, PHARDWARECHANNEL Channel) = 0;
    virtual NTSTATUS SetReader(const PlaybackTapReader *Reader, PWAVEFORMATEX Format) = 0;
    // DISPATCH_LEVEL. *Bytes: the destination's size in, what was delivered out.
    virtual NTSTATUS Read(PVOID Destination, PULONG Bytes, ULONG Mode) = 0;
    virtual BOOLEAN IsActive() = 0;
};
typedef IPlaybackTap *PPLAYBACKTAP;

// PASSIVE_LEVEL. A tap reading its settings through DeviceObject, one reference.
NTSTATUS NewPlaybackTap(PPLAYBACKTAP *Tap, PDEVICE_OBJECT DeviceObject);
