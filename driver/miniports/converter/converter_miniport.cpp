// CConverterMiniport: the object, its wave side, its streams and its installation (see the header).
#include "converter_miniport.h"
#include "borrowing_miniport.h"
#include "miniport_interfaces.h"
#include "miniport_formats.h"
#include "miniport_install.h"

#include "converter_stream.h"
#include "core_debug.h"
#include "device_extension.h"
#include "hardware_id.h"
#include "record_mixer.h"
#include "settings_store.h"

namespace {

const ULONG kConverterIdentityDevice = 0x7777;
const ULONG kConverterIdentityRevision = 7777;
const ULONG kWindowsVistaLevel = 1;
const ULONG kNoDsoundLevel = 6;
const WCHAR kConvSubKey[] = L"Conv";
// The analog device's redirected stream: a PCM stream of kind 1 without options.
const ULONG_PTR kRedirectedStreamKind = 1;

void CopyText(PWSTR Out, PCWSTR In) {
    while ((*Out++ = *In++) != 0) {
    }
}

}  // namespace

const EndpointDevice kConverterEndpointDevice = {
    FALSE,                            // Capture
    L"cp_wave",                       // SubdeviceName
    L"ConvChangeMMDev",               // MaskSetting
    kEndpointWritePortName,           // MaskDefaultOnVista
    L"ConvChangeMMDevDone",           // DoneSetting
    L"ConvPortName",                  // PortNameSetting
    L"Vantrel Talvine HD Converter",  // PortNameDefault
    L"ConvDeviceState",               // DeviceStateSetting
    L"ConvJackName",                  // JackNameSetting
    L"Converter",                     // JackNameDefault
    TRUE,                             // DoneOnlyBeforeWindows7
    kConverterMiniportPoolTag,        // PoolTag
    kDeviceSlotConverter,             // DeviceSlot
};

CConverterMiniport::CConverterMiniport(PUNKNOWN UnknownOuter, PDEVICE_OBJECT DeviceObject) : CUnknown(UnknownOuter) {
    m_DeviceObject = DeviceObject;
    m_DeviceIndex = kDeviceSlotConverter;
    m_OsLevel = GetOsVersionLevel();
    m_SimpleTopology = m_OsLevel == LONG(kWindowsVistaLevel) || m_OsLevel == LONG(kNoDsoundLevel);
    m_ChannelConfig = 4;
    m_SpeakerGeometry = 1;
    m_Identity[0] = ULONG(KLEVRA_DEFAULT_VENDOR_ID) | kConverterIdentityDevice << 16;
    m_Identity[1] = ULONG(KLEVRA_DEFAULT_VENDOR_ID) | kConverterIdentityDevice << 16;
    m_Identity[2] = kConverterIdentityRevision;
    m_Endpoint.UpdateMask = 0;
    CopyLowerName(m_WaveReferenceName, L"CP_Wave");
    CopyLowerName(m_TopologyReferenceName, L"CP_Topology");
    m_Filters.Wave.Tag = kConverterWavePoolTag;
    m_Filters.Topology.Tag = kConverterTopologyPoolTag;
}

CConverterMiniport::~CConverterMiniport() {
    PAGED_CODE();
    m_Handlers.Clear();
    m_Filters.Release();
    if (m_NameBuffer != NULL) ExFreePoolWithTag(m_NameBuffer, kConverterTopologyPoolTag);
    if (m_ConverterManager != NULL) m_ConverterManager->Release();
    if (m_MainMiniport != NULL) m_MainMiniport->Release();
    if (m_AdapterCommon != NULL) m_AdapterCommon->Release();
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    // The analog miniport answers these for the converter's units.
    if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportHookControl) || IsEqualGUIDAligned(InterfaceId, IID_IRecordMixer))
        return ForwardQuery(m_MainMiniport, InterfaceId, Interface);
    return QueryMiniportFaces(
        this, InterfaceId, Interface,
        MiniportFace{&IID_IProposedFormatNotify, PVOID(static_cast<IProposedFormatNotify *>(this))});
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::GetDescription(PPCFILTER_DESCRIPTOR *Description) {
    PAGED_CODE();
    // The topology port is initialised first, so it receives the topology descriptor.
    return m_Filters.HandOut(Description);
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    m_PowerState = 1;
    if (m_Filters.WaveReady || Port == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = m_Filters.OpenWave(Port);
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWaveFilter();
    if (NT_SUCCESS(ntStatus)) SetupEndpointNames();
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = UnknownAdapter != NULL
                       ? UnknownAdapter->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(&m_AdapterCommon))
                       : STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(ntStatus)) ConnectToAnalog();
    if (!NT_SUCCESS(ntStatus)) {
        m_Filters.CloseWave();
        if (m_ConverterManager != NULL) m_ConverterManager->Release();
        m_ConverterManager = NULL;
        return ntStatus;
    }
    m_Filters.WaveReady = TRUE;
    return STATUS_SUCCESS;
}

// Fills what it can and leaves the rest for the next call (wave Init, then PostStart, when every
// device is installed). Returns the converter device's creation status when it could not be made.
NTSTATUS CConverterMiniport::ConnectToAnalog() {
    PAGED_CODE();
    if (!ConnectToAnalogMiniport(m_DeviceObject, &m_MainMiniport, &m_MainMutex)) return STATUS_SUCCESS;
    if (m_ConverterManager == NULL) {
        const NTSTATUS ntStatus = CreateConverterDevice(m_AdapterCommon, static_cast<IMiniportInternal *>(this),
                                                        m_DeviceIndex, m_MainMutex, &m_ConverterManager);
        if (!NT_SUCCESS(ntStatus)) {
            m_ConverterManager = NULL;
            KLEVRA_TRACE("converter: no converter device 0x%08X", ULONG(ntStatus));
            return ntStatus;
        }
    }
    m_ConverterManager->GetMixerConfig(&m_MixerConfig);
    return STATUS_SUCCESS;
}

void CConverterMiniport::SetupEndpointNames() {
    PAGED_CODE();
    ULONG cut = 1;
    AccessSettingsValue(m_DeviceObject, kSettingsRead, kConvSubKey, L"CutMsSpeaker", REG_BINARY, &cut, sizeof(cut));
    m_CutMsSpeaker = UCHAR(cut);
    ULONG redirect = 0;
    AccessSettingsValue(m_DeviceObject, kSettingsRead, kConvSubKey, L"RedirectMainPort", REG_BINARY, &redirect,
                        sizeof(redirect));
    m_RedirectToMain = redirect != 0;
    // Unlike the other devices the converter's done value does not stop the work: it only records
    // the write on systems before Windows 7.
    ULONG mask = m_OsLevel == LONG(kWindowsVistaLevel) ? kConverterEndpointDevice.MaskDefaultOnVista : 0;
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &mask, sizeof(mask), kConverterEndpointDevice.MaskSetting);
    m_Endpoint.UpdateMask = m_RedirectToMain ? 0 : mask;
    if (m_Endpoint.UpdateMask != 0) LoadEndpointNames(m_DeviceObject, &kConverterEndpointDevice, &m_Endpoint);
}

// ---- Formats

STDMETHODIMP_(NTSTATUS) CConverterMiniport::ValidateFormat(BOOLEAN, PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) {
    if (WaveFormat == NULL) return STATUS_INVALID_PARAMETER;
    *WaveFormat = NULL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG size = Format->FormatSize;
    const PWAVEFORMATEX wfx = LocateWaveFormat(Format);
    if (wfx == NULL) return STATUS_INVALID_PARAMETER;
    if (!IsEqualGUIDAligned(Format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO)) return STATUS_INVALID_PARAMETER;
    const ULONG rate = wfx->nSamplesPerSec;
    const ULONG bits = wfx->wBitsPerSample;
    if (IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL) ||
        IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_WMA_SPDIF)) {
        if (rate != 48000 || bits != 16 || wfx->nChannels != 2) return STATUS_INVALID_PARAMETER;
    } else if (IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM) && size > 81 &&
               (wfx->wFormatTag == WAVE_FORMAT_PCM || wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE)) {
        if (!IsDeviceStereo(wfx)) return STATUS_INVALID_PARAMETER;
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    *WaveFormat = wfx;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::DataRangeIntersection(ULONG, PKSDATARANGE ClientRange, PKSDATARANGE MyRange,
                                                                  ULONG OutputBufferLength, PVOID ResultantFormat,
                                                                  PULONG ResultantFormatLength) {
    PAGED_CODE();
    OnProposedFormat();
    return IntersectStereoPcm(ClientRange, MyRange, OutputBufferLength, ResultantFormat, ResultantFormatLength,
                              m_OsLevel == LONG(kWindowsVistaLevel));
}

// ---- Streams

STDMETHODIMP_(NTSTATUS) CConverterMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown,
                                                      POOL_TYPE PoolType, ULONG Pin, BOOLEAN Capture,
                                                      PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,
                                                      PSERVICEGROUP *ServiceGroup) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || ServiceGroup == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    *ServiceGroup = NULL;
    LONG pinKind = -1;
    for (KindMapEntry *entry = m_Filters.Wave.PinKinds != NULL ? *m_Filters.Wave.PinKinds : NULL; entry != NULL;
         entry = entry->Next) {
        if (entry->Index == Pin) {
            pinKind = LONG(entry->Kind);
            break;
        }
    }
    PSERVICEGROUP group = m_Filters.ServiceGroup(Capture);
    PWAVEFORMATEX format = NULL;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (m_ConverterManager == NULL) ntStatus = STATUS_INVALID_DEVICE_REQUEST;
    if (NT_SUCCESS(ntStatus)) ntStatus = ValidateFormat(Capture, DataFormat, &format);
    if (NT_SUCCESS(ntStatus)) ntStatus = m_ConverterManager->CheckFormat(Capture, format);
    if (NT_SUCCESS(ntStatus)) {
        const ConverterStreamRequest request = {static_cast<IMiniportInternal *>(this),
                                                m_Filters.Port,
                                                group,
                                                pinKind,
                                                Capture,
                                                DataFormat,
                                                m_DeviceObject,
                                                m_MainMutex,
                                                m_ConverterManager};
        ntStatus = NewConverterStream(Stream, DmaChannel, OuterUnknown, PoolType, &request);
    }
    if (NT_SUCCESS(ntStatus)) {
        *ServiceGroup = group;
        group->AddRef();
        return STATUS_SUCCESS;
    }
    if (Capture || m_MainMiniport == NULL || !m_RedirectToMain) return ntStatus;

    // "RedirectMainPort": the stream plays on the analog device instead.
    if (format == NULL) ValidateFormat(Capture, DataFormat, &format);
    PUNKNOWN unknown = NULL;
    ntStatus =
        m_MainMiniport->NewInternalStream(&unknown, DmaChannel, ServiceGroup, format, FALSE, kRedirectedStreamKind, 0);
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = unknown->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(Stream));
        unknown->Release();
        if (!NT_SUCCESS(ntStatus)) {
            (*DmaChannel)->Release();
            (*ServiceGroup)->Release();
            *DmaChannel = NULL;
            *ServiceGroup = NULL;
            *Stream = NULL;
        }
    }
    return ntStatus;
}

// ---- IMiniportInternal

STDMETHODIMP_(NTSTATUS) CConverterMiniport::GetPinConnections(LONG *WaveRender, LONG *WaveCapture,
                                                              LONG *WaveSecondOutput, LONG *TopologyFromRender,
                                                              LONG *TopologyToCapture, LONG *TopologyFromSecondOutput) {
    return m_Filters.PinConnections(WaveRender, WaveCapture, WaveSecondOutput, TopologyFromRender, TopologyToCapture,
                                    TopologyFromSecondOutput);
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) {
    PAGED_CODE();
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    if (Flag != 0) {
        return m_Handlers.Add(Id, Object);
    }
    CControlNode *node = NULL;
    if (m_Filters.Topology.ControlNodes == NULL || !NT_SUCCESS(m_Filters.Topology.ControlNodes->FindNode(Id, &node)))
        return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = node->AddListener(Object);
    if (NT_SUCCESS(ntStatus) || ntStatus == STATUS_INSUFFICIENT_RESOURCES) return ntStatus;
    return STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::GetEffectsFilter(IEffectsFilter **) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::NewInternalStream(PUNKNOWN *, PDMACHANNEL *, PSERVICEGROUP *, PWAVEFORMATEX,
                                                              BOOLEAN, ULONG_PTR, ULONG_PTR) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::PostStart() {
    PAGED_CODE();
    // The analog miniport may have been installed after this one. This is the last connection
    // step: a converter device that memory was too short to make would leave the device without
    // its items and streams, so that is reported; the start does not go on without it.
    const NTSTATUS ntStatus = ConnectToAnalog();
    return ntStatus == STATUS_INSUFFICIENT_RESOURCES ? ntStatus : STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::NotifyPort(PSERVICEGROUP ServiceGroup) {
    return NotifyWavePort(m_Filters.Port, ServiceGroup);
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) {
    if (WaveName != NULL) CopyText(WaveName, m_WaveReferenceName);
    if (TopologyName != NULL) CopyText(TopologyName, m_TopologyReferenceName);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::GetStreamState(ULONG *Busy, ULONG *CaptureOpen, ULONG *NonPcmOpen) {
    PAGED_CODE();
    if (Busy == NULL || CaptureOpen == NULL || NonPcmOpen == NULL) return STATUS_INVALID_PARAMETER;
    if (m_MainMutex != NULL) KeWaitForSingleObject(m_MainMutex, Executive, KernelMode, FALSE, NULL);
    *Busy = m_ConverterManager != NULL && m_ConverterManager->FreeUnitCount() == 0 ? 1 : 0;
    if (m_MainMutex != NULL) KeReleaseMutex(m_MainMutex, FALSE);
    *CaptureOpen = 0;
    *NonPcmOpen = 0;
    return STATUS_SUCCESS;
}

void CConverterMiniport::PowerChangeNotify(POWER_STATE PowerState) {
    KeepDevicePowerState(&m_PowerState, PowerState);
}

NTSTATUS CConverterMiniport::OnProposedFormat() {
    PAGED_CODE();
    if (m_Endpoint.UpdateMask == 0) return STATUS_SUCCESS;
    return WriteEndpointNames(m_DeviceObject, &kConverterEndpointDevice, &m_Endpoint);
}

// ---- Installation

NTSTATUS InstallConverterSubdevices(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownAdapter,
                                    PMINIPORTINTERNAL *Internal, PPORTWAVECYCLIC *WavePort) {
    PAGED_CODE();
    if (Internal == NULL || WavePort == NULL) return STATUS_INVALID_PARAMETER;
    *Internal = NULL;
    *WavePort = NULL;
    ULONG wanted = 0;
    // A switch that could not be read for want of memory is no switch that is off.
    if (AccessSettingsBinary(DeviceObject, kSettingsRead, &wanted, sizeof(wanted), L"ConvMiniport") ==
        STATUS_INSUFFICIENT_RESOURCES)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (wanted == 0) return STATUS_SUCCESS;

    CConverterMiniport *object = new (NonPagedPool, kConverterMiniportPoolTag) CConverterMiniport(NULL, DeviceObject);
    if (object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN miniport = static_cast<IMiniportWaveCyclic *>(object);
    miniport->AddRef();
    const NTSTATUS ntStatus = InstallWaveMiniport(DeviceObject, Irp, UnknownAdapter, miniport, object, L"CP_Topology",
                                                  L"CP_Wave", WavePort, Internal);
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("converter device not installed 0x%08X", ULONG(ntStatus));
    miniport->Release();
    return ntStatus;
}

NTSTATUS InstallConverterIntoRecord(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    // The record owns both references.
    return InstallConverterSubdevices(DeviceObject, Irp, Adapter, &record->MiniportInternal[kDeviceSlotConverter],
                                      &record->WavePort[kDeviceSlotConverter]);
}
