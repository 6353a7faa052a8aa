// The controller's hardware channels: three bus-master channels that own a DMA engine each and
// four virtual channels that let a shared and an exclusive stream take turns on the playback and
// capture engines. Every channel is also the IDmaChannel whose buffer its stream fills or drains.
// Besides the interface this header gives the adapter-side operations that belong to the channels
// (creation, output enable bits, capture format selection) and the state the channels share.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "adapter_interfaces.h"

class CAdapterCommon;

DEFINE_GUID(IID_IHardwareChannel, 0xF5E81E58, 0x7348, 0x4876, 0x9C, 0x70, 0x3D, 0xF3, 0xBA, 0xBA, 0x60, 0xBA);

class IHardwareChannel : public IUnknown {
public:
    // Sets up the channel's DMA buffer on the analog wave port.
    virtual NTSTATUS Init() = 0;
    // Parameter: a HardwareChannelCallback record or NULL. STATUS_UNSUCCESSFUL when already open.
    virtual NTSTATUS Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) = 0;
    virtual NTSTATUS Close() = 0;
    // STATUS_UNSUCCESSFUL when the channel cannot start.
    virtual NTSTATUS Start() = 0;
    virtual NTSTATUS Stop() = 0;
    virtual NTSTATUS Reserved5() = 0;
    virtual NTSTATUS Reserved6() = 0;
    virtual NTSTATUS Reserved7() = 0;
    // STATUS_UNSUCCESSFUL while running.
    virtual NTSTATUS SetFormat(PWAVEFORMATEX Format) = 0;
    // The byte offset in the buffer the engine has reached; 0 when not running.
    virtual ULONG GetPosition() = 0;
    virtual NTSTATUS Reserved9() = 0;
};
typedef IHardwareChannel *PHARDWARECHANNEL;

// The capture engine owner calls this when the hardware capture format changes.
typedef NTSTATUS (*PHARDWARE_CHANNEL_FORMAT_CALLBACK)(PVOID Context, PWAVEFORMATEX Format);
struct HardwareChannelCallback {
    PHARDWARE_CHANNEL_FORMAT_CALLBACK Callback;
    PVOID Context;
};

// Slots of the adapter's hardware channels (CAdapterCommon::HardwareChannel).
enum HardwareChannelSlot : ULONG {
    kChannelSlotCaptureEngine = 0,
    kChannelSlotPlaybackEngine = 1,
    kChannelSlotDigital = 2,
    kChannelSlotSharedPlayback = 3,
    kChannelSlotExclusivePlayback = 4,
    kChannelSlotSharedCapture = 5,
    kChannelSlotExclusiveCapture = 6,
};

// Engine codes that the adapter's playback and record channel codes hold.
const UCHAR kChannelCodeMultiPlayback = 0;
const UCHAR kChannelCodeSpdifPlayback = 1;
const UCHAR kChannelCodeFrontPlayback = 3;
const UCHAR kChannelCodeRecord1 = 4;
const UCHAR kChannelCodeRecord2 = 6;
const UCHAR kChannelCodeRecord2Alt = 7;
const UCHAR kChannelCodeRecord3 = 8;

const USHORT kFormatTagAsioStream = 0x777A;

// What the channels of one adapter share: who owns the two engines, the formats last set for
// each role and the compressed-output state. Written with interlocked operations where the
// channels race (owner and active flags).
struct HardwareChannelState {
    LONG References;
    LONG ExclusivePlaybackOwner;
    LONG ExclusiveCaptureOwner;
    LONG SharedPlaybackOwner;
    LONG SharedCaptureOwner;
    LONG AsioPlaybackActive;
    LONG AsioCaptureActive;
    WAVEFORMATEX SharedPlaybackFormat;
    WAVEFORMATEX SharedCaptureFormat;
    WAVEFORMATEX ExclusivePlaybackFormat;
    WAVEFORMATEX ExclusiveCaptureFormat;
    LONG SpdifCompressedActive;
    LONG MultichannelCompressedActive;
    // Bit 1 of register 0x70 as it was before an HDMI playback start.
    UCHAR SavedSpdifOutBit;
    // Set by the mixer controls when the record source moved the capture to another engine.
    ULONG RecordChannelChanged;
    USHORT DigitalChannelOpen;
    // DMA work items completed and when the last DMA interrupt came; zeroed by ASIO starts.
    ULONG DmaWorkCounter;
    ULONGLONG DmaTimestamp;
};

// The state the adapter's channels share; NULL before the channels exist.
HardwareChannelState *GetHardwareChannelState(CAdapterCommon *Adapter);

// Services of layers built elsewhere that the channels call; NULL until those layers exist.
struct HardwareChannelServices {
    // The ASIO DMA object of a channel opened with the ASIO format (one reference), or NULL.
    PUNKNOWN (*CreateAsioDma)(IHardwareChannel *Channel);
    // Tells the board controller the playback format: {type, channels, rate, bits, hdmiOff}.
    NTSTATUS(*SendFormatCommand)
    (CAdapterCommon *Adapter, ULONG Type, ULONG Channels, ULONG Rate, ULONG Bits, ULONG HdmiOff);
};
extern HardwareChannelServices g_HardwareChannelServices;

// The adapter's channel operations.
NTSTATUS CreateHardwareChannels(CAdapterCommon *Adapter);
NTSTATUS OpenHardwareChannelObject(PUNKNOWN Channel, PWAVEFORMATEX Format, BOOLEAN Capture, BOOLEAN Digital,
                                   ULONGLONG Parameter);
void SelectCaptureFormat(CAdapterCommon *Adapter, PWAVEFORMATEX Format);
// Register 0xC0 bits 5-7 from the S/PDIF output selection, compressed output and the override.
void UpdateOutputEnableBits(CAdapterCommon *Adapter);
void DetectSpdifInputFormat(CAdapterCommon *Adapter, PWAVEFORMATEX Format);
// Hands a new hardware capture format to the capture engine owner's callback.
NTSTATUS NotifyCaptureFormatChange(CAdapterCommon *Adapter, PWAVEFORMATEX Format);
