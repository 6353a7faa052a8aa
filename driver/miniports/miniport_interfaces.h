// The interfaces every wave miniport of the card (analog, digital, wave-in, converter) answers
// for itself, for their NonDelegatingQueryInterface to start with.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"

// Points *Interface at Miniport's face for InterfaceId and answers TRUE when the id is one of the
// ports' and the driver's common ids (no reference taken); FALSE leaves *Interface alone.
template <typename Miniport>
BOOLEAN AnswerMiniportInterface(Miniport *Self, REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IMiniport) ||
        IsEqualGUIDAligned(InterfaceId, IID_IMiniportWaveCyclic)) {
        *Interface = PVOID(static_cast<IMiniportWaveCyclic *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportTopology)) {
        *Interface = PVOID(static_cast<IMiniportTopology *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportInternal)) {
        *Interface = PVOID(static_cast<IMiniportInternal *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IPowerNotify)) {
        *Interface = PVOID(static_cast<IPowerNotify *>(Self));
    } else {
        return FALSE;
    }
    return TRUE;
}

// The faces every wave-cyclic stream has: itself for the port, and its DMA channel. FALSE for any
// other interface, which the stream answers itself or refuses.
template <class Stream>
BOOLEAN AnswerStreamInterface(Stream *Self, REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) ||
        IsEqualGUIDAligned(InterfaceId, IID_IMiniportWaveCyclicStream)) {
        *Interface = PVOID(static_cast<IMiniportWaveCyclicStream *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IDmaChannel)) {
        *Interface = PVOID(static_cast<IDmaChannel *>(Self));
    } else {
        return FALSE;
    }
    return TRUE;
}

// One face an object answers: its IID and the interface, NULL while the object has none.
struct InterfaceFace {
    const GUID *Id;
    PVOID Interface;
};
using StreamFace = InterfaceFace;
using MiniportFace = InterfaceFace;

// The end of a NonDelegatingQueryInterface whose common faces have been tried (Common: one of them
// was answered): each extra face in order, then one reference on what is answered,
// STATUS_INVALID_PARAMETER for anything else.
template <class... Faces>
NTSTATUS AnswerExtraFaces(BOOLEAN Common, REFIID InterfaceId, PVOID *Interface, const Faces &...Extra) {
    if (!Common) {
        ((*Interface == NULL && Extra.Interface != NULL && IsEqualGUIDAligned(InterfaceId, *Extra.Id)
              ? void(*Interface = Extra.Interface)
              : void()),
         ...);
        if (*Interface == NULL) return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

// A stream's NonDelegatingQueryInterface: the common faces, then each extra face in order; one
// reference on what is answered, STATUS_INVALID_PARAMETER for anything else.
template <class Stream, class... Faces>
NTSTATUS QueryStreamFaces(Stream *Self, REFIID InterfaceId, PVOID *Interface, const Faces &...Extra) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    return AnswerExtraFaces(AnswerStreamInterface(Self, InterfaceId, Interface), InterfaceId, Interface, Extra...);
}

// A miniport's NonDelegatingQueryInterface: the faces every wave miniport has, then each extra
// face in order (one whose interface is NULL is refused); one reference on what is answered,
// STATUS_INVALID_PARAMETER for anything else.
template <class Miniport, class... Faces>
NTSTATUS QueryMiniportFaces(Miniport *Self, REFIID InterfaceId, PVOID *Interface, const Faces &...Extra) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    return AnswerExtraFaces(AnswerMiniportInterface(Self, InterfaceId, Interface), InterfaceId, Interface, Extra...);
}

// The NonDelegatingQueryInterface of any other object of the devices or channels (a node handler,
// a converter unit, a request channel, session or DMA object): IUnknown and the Main face answer
// Main, then each extra face in order; one reference on what is answered, STATUS_INVALID_PARAMETER
// for anything else.
template <class... Faces>
NTSTATUS QueryObjectFaces(REFIID InterfaceId, PVOID *Interface, const InterfaceFace &Main, const Faces &...Extra) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    const BOOLEAN main = IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, *Main.Id);
    if (main) *Interface = Main.Interface;
    return AnswerExtraFaces(main, InterfaceId, Interface, Extra...);
}

// A query a miniport passes on to an object that answers it for the miniport (Target, NULL while
// there is none); Target's QueryInterface adds the reference.
inline NTSTATUS ForwardQuery(PUNKNOWN Target, REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    return Target != NULL ? Target->QueryInterface(InterfaceId, Interface) : STATUS_INVALID_PARAMETER;
}

// The adapter's two faces a multichannel miniport keeps: the first port Init to run takes from the
// adapter's unknown what is not taken yet; a failed Init that took them gives both back.
inline NTSTATUS TakeAdapterFaces(PUNKNOWN Adapter, PADAPTERCOMMON *Common, PADAPTERBOARD *Board) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (*Common == NULL) ntStatus = Adapter->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(Common));
    if (NT_SUCCESS(ntStatus) && *Board == NULL)
        ntStatus = Adapter->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(Board));
    return ntStatus;
}
inline void DropAdapterFaces(PADAPTERCOMMON *Common, PADAPTERBOARD *Board) {
    if (*Common != NULL) (*Common)->Release();
    if (*Board != NULL) (*Board)->Release();
    *Common = NULL;
    *Board = NULL;
}

// The miniport behind a property request of its own filters, found by one of its faces (Face, of
// id FaceId) on the request's target; NULL when the target has none. PortCls holds the miniport for
// the request's lifetime: no reference is kept.
template <class Miniport, class Face>
Miniport *MiniportOfRequest(PPCPROPERTY_REQUEST Request, REFIID FaceId) {
    if (Request == NULL || Request->MajorTarget == NULL) return NULL;
    Face *face = NULL;
    if (!NT_SUCCESS(Request->MajorTarget->QueryInterface(FaceId, reinterpret_cast<PVOID *>(&face)))) return NULL;
    face->Release();
    return static_cast<Miniport *>(face);
}

// NotifyPort's answer: the service group's notification through the miniport's wave port.
inline NTSTATUS NotifyWavePort(PPORTWAVECYCLIC Port, PSERVICEGROUP ServiceGroup) {
    if (ServiceGroup == NULL || Port == NULL) return STATUS_UNSUCCESSFUL;
    Port->Notify(ServiceGroup);
    return STATUS_SUCCESS;
}

// GetSubdeviceNames' answer for a device registered under fixed names, copied with their ends.
template <ULONG WaveLength, ULONG TopologyLength>
NTSTATUS CopySubdeviceNames(PWSTR WaveName, PWSTR TopologyName, const WCHAR (&Wave)[WaveLength],
                            const WCHAR (&Topology)[TopologyLength]) {
    if (WaveName != NULL) RtlCopyMemory(WaveName, Wave, sizeof(Wave));
    if (TopologyName != NULL) RtlCopyMemory(TopologyName, Topology, sizeof(Topology));
    return STATUS_SUCCESS;
}

// PowerChangeNotify of a device with nothing of its own to power: it keeps the new device state
// when that is a working one (1 .. 4).
inline void KeepDevicePowerState(ULONG *Current, POWER_STATE PowerState) {
    const ULONG state = ULONG(PowerState.DeviceState);
    if (state != *Current && state >= 1 && state <= 4) *Current = state;
}

// A subdevice's reference name as the ports register it: In in lower case, with its end.
inline void CopyLowerName(PWSTR Out, PCWSTR In) {
    for (; *In != 0; ++In, ++Out) *Out = (*In >= L'A' && *In <= L'Z') ? WCHAR(*In - L'A' + L'a') : *In;
    *Out = 0;
}

// The methods every wave miniport implements for PortCls's wave and topology ports and for the
// driver's IMiniportInternal, declared inside its class; GetStreamState and ReapplyRecordSource,
// whose meaning differs by device, each class declares itself. The topology Init and the filters'
// handlers live where each device's topology is built.
#define DECLARE_WAVE_MINIPORT_METHODS()                                                                               \
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *Description) override;                                              \
    NTSTATUS DataRangeIntersection(ULONG PinId, PKSDATARANGE ClientRange, PKSDATARANGE MyRange,                       \
                                   ULONG OutputBufferLength, PVOID ResultantFormat, PULONG ResultantFormatLength)     \
        override;                                                                                                     \
    NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTTOPOLOGY Port) override;                  \
    NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTWAVECYCLIC Port) override;                \
    NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown, POOL_TYPE PoolType, ULONG Pin,       \
                       BOOLEAN Capture, PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,                            \
                       PSERVICEGROUP *ServiceGroup) override;                                                         \
    NTSTATUS GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput, LONG *TopologyFromRender, \
                               LONG *TopologyToCapture, LONG *TopologyFromSecondOutput) override;                     \
    NTSTATUS RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) override;                                      \
    NTSTATUS GetEffectsFilter(IEffectsFilter **Filter) override;                                                      \
    NTSTATUS ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) override;               \
    NTSTATUS PostStart() override;                                                                                    \
    NTSTATUS NewInternalStream(PUNKNOWN *Stream, PDMACHANNEL *DmaChannel, PSERVICEGROUP *ServiceGroup,                \
                               PWAVEFORMATEX Format, BOOLEAN Capture, ULONG_PTR A, ULONG_PTR B) override;             \
    NTSTATUS NotifyPort(PSERVICEGROUP ServiceGroup) override;                                                         \
    NTSTATUS GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) override;                                          \
    void PowerChangeNotify(POWER_STATE PowerState) override

// The IMiniportWaveCyclicStream methods every stream of the wave miniports implements, declared
// inside its class.
#define DECLARE_WAVE_CYCLIC_STREAM_METHODS()                                 \
    NTSTATUS SetFormat(PKSDATAFORMAT DataFormat) override;                   \
    ULONG SetNotificationFreq(ULONG Interval, PULONG FramingSize) override;  \
    NTSTATUS SetState(KSSTATE State) override;                               \
    NTSTATUS GetPosition(PULONG Position) override;                          \
    NTSTATUS NormalizePhysicalPosition(PLONGLONG PhysicalPosition) override; \
    void Silence(PVOID Buffer, ULONG ByteCount) override
