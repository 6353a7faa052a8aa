// CWaveInMiniport: the object, its wave side, its streams and its installation (see the header).
#include "wave_in_miniport.h"
#include "borrowing_miniport.h"
#include "miniport_interfaces.h"
#include "miniport_formats.h"
#include "miniport_install.h"
#include "control_nodes.h"

#include "analog_miniport.h"
#include "core_debug.h"
#include "device_extension.h"
#include "hardware_id.h"
#include "record_mixer.h"
#include "settings_store.h"

namespace {

const ULONG kWaveInIdentityDevice = 0x3333;
const ULONG kWaveInIdentityRevision = 3333;

}  // namespace

const EndpointDevice kWaveInEndpointDevice = {
    TRUE,                           // Capture
    L"wi_wave",                     // SubdeviceName
    L"WaveInChangeMMDev",           // MaskSetting
    0,                              // MaskDefaultOnVista
    L"WaveInChangeMMDevDone",       // DoneSetting
    L"WaveInPortName",              // PortNameSetting
    L"Vantrel Talvine HD Wave-In",  // PortNameDefault
    L"WaveInDeviceState",           // DeviceStateSetting
    L"WaveInJackName",              // JackNameSetting
    L"Wave In",                     // JackNameDefault
    FALSE,                          // DoneOnlyBeforeWindows7
    kWaveInMiniportPoolTag,         // PoolTag
    kDeviceSlotWaveIn,              // DeviceSlot
};

CWaveInMiniport::CWaveInMiniport(PUNKNOWN UnknownOuter, PDEVICE_OBJECT DeviceObject) : CUnknown(UnknownOuter) {
    m_DeviceObject = DeviceObject;
    m_OsLevel = GetOsVersionLevel();
    m_Identity[0] = ULONG(KLEVRA_DEFAULT_VENDOR_ID) | kWaveInIdentityDevice << 16;
    m_Identity[1] = ULONG(KLEVRA_DEFAULT_VENDOR_ID) | kWaveInIdentityDevice << 16;
    m_Identity[2] = kWaveInIdentityRevision;
    m_Filters.Wave.Tag = kWaveInWavePoolTag;
    m_Filters.Topology.Tag = kWaveInTopologyPoolTag;
    m_EndpointDelay.Registration = kEndpointDelayNone;
}

CWaveInMiniport::~CWaveInMiniport() {
    PAGED_CODE();
    CancelDelayedEndpointWrite(&m_EndpointDelay);
    m_Handlers.Clear();
    m_Filters.Release();
    for (IDspObject *&object : m_NodeValueObjects) {
        if (object != NULL) object->Release();
        object = NULL;
    }
    if (m_UserValueName != NULL) ExFreePoolWithTag(m_UserValueName, kWaveInTopologyPoolTag);
    if (m_LoopbackBuffer != NULL) m_LoopbackBuffer->Release();
    if (m_AdapterCommon != NULL) m_AdapterCommon->Release();
    if (m_MainMiniport != NULL) m_MainMiniport->Release();
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    // The loopback buffer answers for the engine's output stream and for the consumers.
    if (IsEqualGUIDAligned(InterfaceId, IID_IRenderMonitor) || IsEqualGUIDAligned(InterfaceId, IID_IRecordMixer))
        return ForwardQuery(m_LoopbackBuffer, InterfaceId, Interface);
    return QueryMiniportFaces(
        this, InterfaceId, Interface,
        MiniportFace{&IID_IProposedFormatNotify, PVOID(static_cast<IProposedFormatNotify *>(this))});
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::GetDescription(PPCFILTER_DESCRIPTOR *Description) {
    PAGED_CODE();
    // The topology port is initialised first, so it receives the topology descriptor.
    return m_Filters.HandOut(Description);
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    if (m_Filters.WaveReady || Port == NULL) return STATUS_UNSUCCESSFUL;
    m_PowerState = 1;
    NTSTATUS ntStatus = m_Filters.OpenWave(Port);
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWaveFilter();
    if (NT_SUCCESS(ntStatus)) {
        m_EndpointNames.UpdateMask = ReadEndpointUpdateMask(m_DeviceObject, &kWaveInEndpointDevice);
        if (m_EndpointNames.UpdateMask != 0)
            LoadEndpointNames(m_DeviceObject, &kWaveInEndpointDevice, &m_EndpointNames);
    }
    if (NT_SUCCESS(ntStatus) && UnknownAdapter != NULL)
        ntStatus = UnknownAdapter->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(&m_AdapterCommon));
    if (NT_SUCCESS(ntStatus)) {
        ConnectToAnalog();
        ntStatus = CreateNodeValueObjects();
    }
    if (!NT_SUCCESS(ntStatus)) {
        m_Filters.CloseWave();
        return ntStatus;
    }
    m_Filters.WaveReady = TRUE;
    return STATUS_SUCCESS;
}

// Fills what it can and leaves the rest for the next call (wave Init, then PostStart, when every
// device is installed).
NTSTATUS CWaveInMiniport::ConnectToAnalog() {
    PAGED_CODE();
    if (!ConnectToAnalogMiniport(m_DeviceObject, &m_MainMiniport, &m_MainMutex)) return STATUS_SUCCESS;
    if (m_LoopbackBuffer == NULL && m_MainMutex != NULL) {
        const NTSTATUS ntStatus = CreateTimedCopyBuffer(&m_LoopbackBuffer, m_DeviceObject, m_MainMutex);
        if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("wave-in: no loopback buffer 0x%08X", ULONG(ntStatus));
    }
    return STATUS_SUCCESS;
}

NTSTATUS CWaveInMiniport::CreateNodeValueObjects() {
    PAGED_CODE();
    NTSTATUS ntStatus = CreateNodeValueObject(&m_NodeValueObjects[0], kNodeInputWaveOutVol, m_Levels.Gain);
    if (NT_SUCCESS(ntStatus)) ntStatus = CreateNodeValueObject(&m_NodeValueObjects[1], kNodeWaveInMute, m_Levels.Mute);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    for (IDspObject *object : m_NodeValueObjects) {
        if (object == NULL) continue;
        ULONG identity[3] = {kHandlerIdentityQuery, 0, 0};
        if (!NT_SUCCESS(object->Get(identity, sizeof(identity), NULL))) continue;
        if (identity[2] & kHandlerServesItem) RegisterHandler(identity[1], object, 1);
        if (identity[2] & kHandlerListensToNode) RegisterHandler(identity[1], object, 0);
    }
    return STATUS_SUCCESS;
}

// ---- Formats

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format,
                                                        PWAVEFORMATEX *WaveFormat) {
    if (WaveFormat == NULL) return STATUS_INVALID_PARAMETER;
    *WaveFormat = NULL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    const PWAVEFORMATEX wfx = LocateWaveFormat(Format);
    if (wfx == NULL) return STATUS_INVALID_PARAMETER;
    if (IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF) ||
        !IsEqualGUIDAligned(Format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) ||
        !IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM) ||
        (wfx->wFormatTag != WAVE_FORMAT_PCM && wfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE) || !Capture)
        return STATUS_INVALID_PARAMETER;
    if (!IsDeviceStereo(wfx)) return STATUS_INVALID_PARAMETER;
    *WaveFormat = wfx;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::DataRangeIntersection(ULONG, PKSDATARANGE ClientRange, PKSDATARANGE MyRange,
                                                               ULONG OutputBufferLength, PVOID ResultantFormat,
                                                               PULONG ResultantFormatLength) {
    PAGED_CODE();
    OnProposedFormat();
    return IntersectStereoPcm(ClientRange, MyRange, OutputBufferLength, ResultantFormat, ResultantFormatLength,
                              m_OsLevel == 1);
}

// ---- Streams

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown,
                                                   POOL_TYPE PoolType, ULONG, BOOLEAN Capture, PKSDATAFORMAT DataFormat,
                                                   PDMACHANNEL *DmaChannel, PSERVICEGROUP *ServiceGroup) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || ServiceGroup == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    *ServiceGroup = NULL;
    if (Capture && m_CaptureTaken) return STATUS_INVALID_DEVICE_REQUEST;
    PWAVEFORMATEX format = NULL;
    NTSTATUS ntStatus = ValidateFormat(Capture, DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    const WaveInStreamRequest request = {static_cast<IMiniportInternal *>(this),
                                         m_Filters.Port,
                                         m_Filters.ServiceGroup(Capture),
                                         Capture,
                                         DataFormat,
                                         m_DeviceObject,
                                         m_MainMutex,
                                         m_LoopbackBuffer,
                                         &m_Levels,
                                         &m_CaptureTaken,
                                         OuterUnknown,
                                         PoolType};
    ntStatus = CreateWaveInStream(&request, Stream, DmaChannel);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    *ServiceGroup = request.ServiceGroup;
    (*ServiceGroup)->AddRef();
    return STATUS_SUCCESS;
}

// ---- IMiniportInternal

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                                                           LONG *TopologyFromRender, LONG *TopologyToCapture,
                                                           LONG *TopologyFromSecondOutput) {
    return m_Filters.PinConnections(WaveRender, WaveCapture, WaveSecondOutput, TopologyFromRender, TopologyToCapture,
                                    TopologyFromSecondOutput);
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) {
    PAGED_CODE();
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    if (Flag != 0) {
        // Short of memory is a plain failure here.
        return NT_SUCCESS(m_Handlers.Add(Id, Object)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    CControlNode *node = NULL;
    if (m_Filters.Topology.ControlNodes == NULL || !NT_SUCCESS(m_Filters.Topology.ControlNodes->FindNode(Id, &node)))
        return STATUS_UNSUCCESSFUL;
    return NT_SUCCESS(node->AddListener(Object)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::GetEffectsFilter(IEffectsFilter **) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::NewInternalStream(PUNKNOWN *, PDMACHANNEL *, PSERVICEGROUP *, PWAVEFORMATEX,
                                                           BOOLEAN, ULONG_PTR, ULONG_PTR) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::PostStart() {
    PAGED_CODE();
    ConnectToAnalog();
    // The audio service makes its endpoints after the device starts.
    if (m_EndpointNames.UpdateMask != 0 && m_EndpointDelay.Timer == NULL)
        StartDelayedEndpointWrite(&m_EndpointDelay, m_DeviceObject, kDeviceSlotWaveIn);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::NotifyPort(PSERVICEGROUP ServiceGroup) {
    return NotifyWavePort(m_Filters.Port, ServiceGroup);
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) {
    if (WaveName != NULL) CopyLowerName(WaveName, L"WI_Wave");
    if (TopologyName != NULL) CopyLowerName(TopologyName, L"WI_Topology");
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) {
    if (PcmStreams == NULL || CaptureOpen == NULL || HardwareChannel == NULL) return STATUS_INVALID_PARAMETER;
    // The device has no stream kinds of the analog device's.
    *PcmStreams = 0;
    *CaptureOpen = 0;
    *HardwareChannel = 0;
    return STATUS_SUCCESS;
}

void CWaveInMiniport::PowerChangeNotify(POWER_STATE PowerState) {
    KeepDevicePowerState(&m_PowerState, PowerState);
}

NTSTATUS CWaveInMiniport::OnProposedFormat() {
    PAGED_CODE();
    if (m_EndpointNames.UpdateMask == 0) return STATUS_SUCCESS;
    return WriteEndpointNames(m_DeviceObject, &kWaveInEndpointDevice, &m_EndpointNames);
}

// ---- Installation

NTSTATUS InstallWaveInSubdevices(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG wanted = 0;
    // A switch that could not be read for want of memory is no switch that is off.
    if (AccessSettingsBinary(DeviceObject, kSettingsRead, &wanted, sizeof(wanted), L"WaveInMiniport") ==
        STATUS_INSUFFICIENT_RESOURCES)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (wanted == 0) return STATUS_SUCCESS;

    PMINIPORTINTERNAL internal = NULL;
    PPORTWAVECYCLIC waveCyclic = NULL;
    CWaveInMiniport *object = new (NonPagedPool, kWaveInMiniportPoolTag) CWaveInMiniport(NULL, DeviceObject);
    if (object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN miniport = static_cast<IMiniportWaveCyclic *>(object);
    miniport->AddRef();
    const NTSTATUS ntStatus = InstallWaveMiniport(DeviceObject, Irp, Adapter, miniport, object, L"WI_Topology",
                                                  L"WI_Wave", &waveCyclic, &internal);
    if (NT_SUCCESS(ntStatus)) {
        // The record owns both references from here on.
        record->WavePort[kDeviceSlotWaveIn] = waveCyclic;
        record->MiniportInternal[kDeviceSlotWaveIn] = internal;
    } else {
        KLEVRA_TRACE("wave-in device not installed 0x%08X", ULONG(ntStatus));
    }
    miniport->Release();
    return ntStatus;
}
