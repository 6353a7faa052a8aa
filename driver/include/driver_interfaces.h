// The private interfaces that the driver's spine calls on the adapter-common object, the combined
// miniports and the control router. Their objects live elsewhere in the driver; the operations are
// declared here in slot order so that every user agrees on the table layout.
#pragma once
#include <portcls.h>

#include "hardware_id.h"

struct CardCapabilities;
struct ClockInfo;
struct HardwareChannelRequest;
struct MixerControlRecord;
struct DmaFormatRecord;
class IDspObject;
class IEffectsFilter;

DEFINE_GUID(IID_IAdapterCommon, 0x7EDA2950, 0xBF9F, 0x11D0, 0x87, 0x1F, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
DEFINE_GUID(IID_IAdapterBoard, 0xEEFCBC4C, 0x73F7, 0x4699, 0xAB, 0x1D, 0xED, 0xDE, 0xA0, 0x54, 0xD3, 0xEF);
DEFINE_GUID(IID_IAdapterMidiPort, 0xF5D1A4B0, 0x6283, 0x435E, 0xA6, 0x9D, 0x15, 0x30, 0x1A, 0x84, 0xE8, 0x32);
DEFINE_GUID(IID_IAdapterAsioChannel, 0xCF185E92, 0x411E, 0x4C2D, 0x97, 0xFD, 0x13, 0x43, 0x6C, 0x36, 0xF8, 0x1E);
DEFINE_GUID(IID_IMiniportInternal, 0x688EBE75, 0xC7AF, 0x4335, 0xB1, 0xD6, 0x39, 0x74, 0xC9, 0x80, 0x31, 0x1A);
DEFINE_GUID(IID_IProposedFormatNotify, 0x56A31B88, 0x64D1, 0x41E1, 0x83, 0x81, 0x40, 0x96, 0x2B, 0x06, 0x4C, 0x49);
DEFINE_GUID(IID_IRequestHandler, 0xDE2DE660, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);

// The adapter-common object's main interface.
class IAdapterCommon : public IUnknown {
public:
    virtual NTSTATUS Init(PRESOURCELIST ResourceList, PDEVICE_OBJECT DeviceObject, HardwareIdRecord *HardwareId) = 0;
    virtual PDEVICE_OBJECT GetDeviceObject() = 0;
    virtual NTSTATUS OpenHardwareChannel(HardwareChannelRequest *Request, PVOID *Channel) = 0;
    virtual NTSTATUS GetClockInfo(ClockInfo *Info) = 0;
    // Offered every I/O control that no other route takes; non-negative means it completed the IRP.
    virtual NTSTATUS PreDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp) = 0;
};
typedef IAdapterCommon *PADAPTERCOMMON;

// Board facts and adapter-wide switches.
class IAdapterBoard : public IUnknown {
public:
    virtual NTSTATUS Reserved1() = 0;
    // 2 when the card has a digital output device.
    virtual NTSTATUS GetDigitalDeviceMode(LONG *Mode) = 0;
    // 0 for the analog device (creates the hardware channels first), 1 for the digital device.
    virtual NTSTATUS ConnectNodeListeners(ULONG Device) = 0;
    virtual NTSTATUS GetCardCapabilities(ULONG Kind, CardCapabilities *Capabilities) = 0;
    virtual BOOL IsInputAvailable(ULONG Direction, ULONG JackId) = 0;
    virtual BOOL IsOutputAvailable(ULONG Direction, ULONG NodeKind) = 0;
    virtual NTSTATUS GetMixerControl(ULONG Index, ULONG Unused, MixerControlRecord *Record) = 0;
    virtual NTSTATUS Reserved2(ULONG First, ULONG Second) = 0;
    virtual NTSTATUS AccessParameter(LONG Index, PVOID Data, PVOID Extra) = 0;
};
typedef IAdapterBoard *PADAPTERBOARD;

class IAdapterMidiPort : public IUnknown {
public:
    // Kind 2: the MPU-401 data port (the controller's I/O base + 0xA0).
    virtual NTSTATUS GetPortAddress(ULONG Kind, ULONG *Address) = 0;
};
typedef IAdapterMidiPort *PADAPTERMIDIPORT;

// The private interface of every combined (topology and wave) miniport.
class IMiniportInternal : public IUnknown {
public:
    // Pin ids, -1 where the pin does not exist: wave render, wave capture, second wave output, the
    // topology pins fed by the render pin, feeding the capture pin and fed by the second output.
    virtual NTSTATUS GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                                       LONG *TopologyFromRender, LONG *TopologyToCapture,
                                       LONG *TopologyFromSecondOutput) = 0;
    virtual NTSTATUS RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) = 0;
    virtual NTSTATUS GetEffectsFilter(IEffectsFilter **Filter) = 0;
    virtual NTSTATUS ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) = 0;
    virtual NTSTATUS PostStart() = 0;
    virtual NTSTATUS NewInternalStream(PUNKNOWN *Stream, PDMACHANNEL *DmaChannel, PSERVICEGROUP *ServiceGroup,
                                       PWAVEFORMATEX Format, BOOLEAN Capture, ULONG_PTR A, ULONG_PTR B) = 0;
    virtual NTSTATUS NotifyPort(PSERVICEGROUP ServiceGroup) = 0;
    virtual NTSTATUS GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) = 0;
    virtual NTSTATUS GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) = 0;
};
typedef IMiniportInternal *PMINIPORTINTERNAL;

// Told by the I/O hook when a client proposes a data format on a pin.
class IProposedFormatNotify : public IUnknown {
public:
    virtual NTSTATUS OnProposedFormat() = 0;
};

// The control router's dispatch interface, as the device record holds it; also the interface of
// every request channel and session behind it.
class IRequestHandler : public IUnknown {
public:
    // Client: the file object the request came through. What a client opens belongs to it.
    virtual NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) = 0;
    // The device is going away: end everything held for clients.
    virtual NTSTATUS Close() = 0;
    // Client's handle is being cleaned up, in its process: end everything held for it.
    virtual NTSTATUS CloseClient(PFILE_OBJECT Client) = 0;
};
typedef IRequestHandler *PREQUESTHANDLER;
