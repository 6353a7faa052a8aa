// CDigitalMiniport (see the header): the object, its port Inits, formats, streams and endpoint
// names. The filters and node handlers are in digital_topology.cpp.
#include "digital_miniport.h"
#include "miniport_interfaces.h"
#include "miniport_formats.h"
#include "control_nodes.h"

#include "adapter_interfaces.h"
#include "control_node_list.h"
#include "core_debug.h"
#include "device_extension.h"
#include "hardware_stream.h"
#include "settings_store.h"

namespace {

const ULONG kStreamKindPortCls = 2;

}  // namespace

NTSTATUS CreateDigitalMiniport(PUNKNOWN *Unknown, REFCLSID, PUNKNOWN UnknownOuter, POOL_TYPE PoolType) {
    PAGED_CODE();
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    // The kernel-streaming operator new hands out zeroed memory.
    CDigitalMiniport *miniport = new (PoolType, kDigitalMiniportPoolTag) CDigitalMiniport(UnknownOuter);
    if (miniport == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Unknown = miniport->GetNonDelegatingUnknown();
    (*Unknown)->AddRef();
    return STATUS_SUCCESS;
}

CDigitalMiniport::CDigitalMiniport(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    m_OsLevel = GetOsVersionLevel();
    m_OutputGains[0] = m_OutputGains[1] = 1.0f;
    m_RecordGains[0] = m_RecordGains[1] = 1.0f;
    m_EndpointDelay.Registration = kEndpointDelayNone;
}

CDigitalMiniport::~CDigitalMiniport() {
    PAGED_CODE();
    m_Filters.Release();
    DropAdapterFaces(&m_AdapterCommon, &m_AdapterBoard);
    CancelDelayedEndpointWrite(&m_EndpointDelay);
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryMiniportFaces(
        this, InterfaceId, Interface,
        MiniportFace{&IID_IProposedFormatNotify, PVOID(static_cast<IProposedFormatNotify *>(this))},
        MiniportFace{&IID_IDigitalOutputSwitch, PVOID(static_cast<IDigitalOutputSwitch *>(this))});
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::GetDescription(PPCFILTER_DESCRIPTOR *Description) {
    PAGED_CODE();
    // Either port may be initialised first: each receives the descriptor its Init built.
    return m_Filters.HandOut(Description);
}

// ---- Port Inits

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTTOPOLOGY Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (UnknownAdapter == NULL || Port == NULL) return STATUS_INVALID_PARAMETER;
    m_Filters.OpenTopology(Port);
    m_OutputGains[0] = m_OutputGains[1] = 1.0f;

    ntStatus = TakeAdapterFaces(UnknownAdapter, &m_AdapterCommon, &m_AdapterBoard);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_DeviceObject = m_AdapterCommon->GetDeviceObject();
    ntStatus = BuildTopology();
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ComputeOutputGains();
    m_Filters.TopologyReady = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("digital: topology Init failed 0x%08X", ULONG(ntStatus));
        DropAdapterFaces(&m_AdapterCommon, &m_AdapterBoard);
        m_Filters.CloseTopology();
    }
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (UnknownAdapter == NULL || Port == NULL) return STATUS_INVALID_PARAMETER;
    m_PowerState = 1;
    KeInitializeMutex(&m_Mutex, 1);

    // The topology port's Init takes the adapter when it runs first.
    ntStatus = TakeAdapterFaces(UnknownAdapter, &m_AdapterCommon, &m_AdapterBoard);
    if (NT_SUCCESS(ntStatus)) m_DeviceObject = m_AdapterCommon->GetDeviceObject();
    if (NT_SUCCESS(ntStatus)) ntStatus = m_Filters.OpenWave(Port);
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWave();
    if (!NT_SUCCESS(ntStatus)) goto Done;
    SetupEndpointNames();
    m_Filters.WaveReady = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("digital: wave Init failed 0x%08X", ULONG(ntStatus));
        // What the topology Init took stays with it.
        if (!m_Filters.TopologyReady) DropAdapterFaces(&m_AdapterCommon, &m_AdapterBoard);
        m_Filters.CloseWave();
    }
    return ntStatus;
}

// ---- Formats

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format,
                                                         PWAVEFORMATEX *WaveFormat) {
    if (WaveFormat == NULL) return STATUS_INVALID_PARAMETER;
    *WaveFormat = NULL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG size = Format->FormatSize;
    const PWAVEFORMATEX wfx = LocateWaveFormat(Format);
    if (wfx == NULL) return STATUS_INVALID_PARAMETER;
    const bool audio = IsEqualGUIDAligned(Format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO);
    if (audio && IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF)) {
        *WaveFormat = wfx;
        return STATUS_SUCCESS;
    }
    if (size < kPlainFormatSize || !audio || !IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM) ||
        (wfx->wFormatTag != WAVE_FORMAT_PCM && wfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!IsAcceptedPcm(Capture, wfx)) return STATUS_INVALID_PARAMETER;
    *WaveFormat = wfx;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::DataRangeIntersection(ULONG PinId, PKSDATARANGE ClientRange,
                                                                PKSDATARANGE MyRange, ULONG OutputBufferLength,
                                                                PVOID ResultantFormat, PULONG ResultantFormatLength) {
    PAGED_CODE();
    // The audio service asks for formats once it has made the device's endpoints.
    if (m_Endpoint.UpdateMask != 0) WriteEndpointProperties();
    if (ResultantFormatLength == NULL) return STATUS_NO_MATCH;
    bool compressed = false;
    bool dsound = false;
    if (!NT_SUCCESS(MatchClientRange(ClientRange, MyRange, &compressed, &dsound))) return STATUS_NO_MATCH;
    // Compressed data only on the render pin and its bridge. Pins are found by kind: their ids are
    // the positions the build gave them.
    if (compressed && LONG(PinId) != FindKindMapIndex(m_Filters.Wave.PinKinds, kDigitalPinRender) &&
        LONG(PinId) != FindKindMapIndex(m_Filters.Wave.PinKinds, kDigitalPinRenderBridge)) {
        return STATUS_NO_MATCH;
    }
    const ULONG needed = dsound ? kDsoundExtensibleSize : kExtensibleFormatSize;
    *ResultantFormatLength = needed;
    if (OutputBufferLength == 0) return STATUS_BUFFER_OVERFLOW;
    if (OutputBufferLength < needed || ResultantFormat == NULL) return STATUS_BUFFER_TOO_SMALL;

    ULONG rate = 0;
    ULONG channels = 0;
    ULONG width = 0;
    SharedRangeLimits(ClientRange, MyRange, &rate, &channels, &width);
    if (compressed) width = 16;
    const ULONG mask = ProposalChannelMask(compressed, channels);
    // A wildcard client range is answered with PCM, the only uncompressed sub-format there is.
    const MultichannelProposal proposal = {
        dsound, compressed ? &ClientRange->SubFormat : &KSDATAFORMAT_SUBTYPE_PCM, channels, mask, width, width};
    WriteMultichannelProposal(ResultantFormat, ClientRange, rate, proposal);
    return STATUS_SUCCESS;
}

// ---- Streams

NTSTATUS CDigitalMiniport::CreateHardwareStream(PUNKNOWN OuterUnknown, POOL_TYPE PoolType, PWAVEFORMATEX Format,
                                                BOOLEAN Compressed, ULONG Kind, ULONG BufferSize, PUNKNOWN *Stream,
                                                PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    // The channel must know compressed data by its tag to mark the S/PDIF frames non-audio; an
    // extensible format names it only in its sub-format.
    WAVEFORMATEX format = *Format;
    if (Compressed && format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) format.wFormatTag = kWaveFormatAc3Spdif;

    HardwareStreamRequest request;
    request.OuterUnknown = OuterUnknown;
    request.PoolType = PoolType;
    request.Tag = kDigitalStreamPoolTag;
    request.Owner = static_cast<IMiniportInternal *>(this);
    request.ServiceGroup = m_Filters.RenderServiceGroup;
    request.BusyCounter = &m_StreamCount;
    request.Format = &format;
    request.Adapter = m_AdapterCommon;
    request.Kind = Kind;
    request.BufferSize = BufferSize;
    request.Silence = &m_SilenceWord;
    request.OwnerMutex = &m_Mutex;
    // The topology's volume and mute nodes act on PCM; compressed data passes untouched.
    request.Gains = Compressed ? NULL : m_OutputGains;
    return NewHardwareStream(Stream, DmaChannel, &request);
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown,
                                                    POOL_TYPE PoolType, ULONG, BOOLEAN Capture,
                                                    PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,
                                                    PSERVICEGROUP *ServiceGroup) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || ServiceGroup == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    *ServiceGroup = NULL;
    // A capture stream holds the stream count while it lives: once it is back to 0 the capture
    // that was taken has been closed and the pin can be opened again.
    if (m_CaptureTaken && m_StreamCount == 0) m_CaptureTaken = FALSE;
    if ((Capture && m_CaptureTaken) || (!Capture && m_StreamCount != 0)) return STATUS_INVALID_DEVICE_REQUEST;

    PWAVEFORMATEX wfx = NULL;
    NTSTATUS ntStatus = ValidateFormat(Capture, DataFormat, &wfx);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    PUNKNOWN unknown = NULL;
    PDMACHANNEL dma = NULL;
    ntStatus = CreateHardwareStream(OuterUnknown, PoolType, wfx, IsCompressed(DataFormat->SubFormat) ? TRUE : FALSE,
                                    kStreamKindPortCls, 0, &unknown, &dma);
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = unknown->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(Stream));
    }
    if (NT_SUCCESS(ntStatus)) {
        *DmaChannel = dma;
        dma = NULL;
        if (Capture) {
            m_CaptureTaken = TRUE;
        }
        *ServiceGroup = m_Filters.ServiceGroup(Capture);
        (*ServiceGroup)->AddRef();
    }
    if (dma != NULL) dma->Release();
    if (unknown != NULL) unknown->Release();
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::NewInternalStream(PUNKNOWN *Stream, PDMACHANNEL *DmaChannel,
                                                            PSERVICEGROUP *ServiceGroup, PWAVEFORMATEX Format,
                                                            BOOLEAN Capture, ULONG_PTR A, ULONG_PTR B) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || Format == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    if (ServiceGroup != NULL) *ServiceGroup = NULL;
    const BOOLEAN compressed = Format->wFormatTag != WAVE_FORMAT_PCM && Format->wFormatTag != WAVE_FORMAT_EXTENSIBLE;
    NTSTATUS ntStatus =
        CreateHardwareStream(NULL, NonPagedPool, Format, compressed, ULONG(A), ULONG(B), Stream, DmaChannel);
    if (NT_SUCCESS(ntStatus) && ServiceGroup != NULL) {
        *ServiceGroup = m_Filters.ServiceGroup(Capture);
        (*ServiceGroup)->AddRef();
    }
    return ntStatus;
}

// ---- IMiniportInternal

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                                                            LONG *TopologyFromRender, LONG *TopologyToCapture,
                                                            LONG *TopologyFromSecondOutput) {
    // The wave filter has no analog render bridge (kind 3): its render pin goes out on the S/PDIF
    // bridge (kDigitalPinRenderBridge, the second output).
    return m_Filters.PinConnections(WaveRender, WaveCapture, WaveSecondOutput, TopologyFromRender, TopologyToCapture,
                                    TopologyFromSecondOutput);
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::RegisterHandler(ULONG, IDspObject *, ULONG) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::GetEffectsFilter(IEffectsFilter **) {
    return STATUS_NOT_IMPLEMENTED;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::PostStart() {
    PAGED_CODE();
    if (m_OsLevel != 1) return STATUS_SUCCESS;
    CControlNode *node = NULL;
    if (m_Filters.Topology.ControlNodes != NULL &&
        NT_SUCCESS(m_Filters.Topology.ControlNodes->FindNode(kNodeRecordSel, &node))) {
        node->SetValue(node->GetChannelValue(kChannelLeft), kChannelLeft);
        ComputeRecordGains(kNodeRecordSel, kChannelMono);
    }
    if (m_Endpoint.UpdateMask != 0) StartDelayedEndpointWrite();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::NotifyPort(PSERVICEGROUP ServiceGroup) {
    return NotifyWavePort(m_Filters.Port, ServiceGroup);
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) {
    return CopySubdeviceNames(WaveName, TopologyName, L"AB_Wave", L"AB_Topology");
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::GetStreamState(ULONG *Zero, ULONG *CaptureTaken, ULONG *StreamCount) {
    if (Zero == NULL || CaptureTaken == NULL || StreamCount == NULL) return STATUS_INVALID_PARAMETER;
    *Zero = 0;
    *CaptureTaken = (m_CaptureTaken && m_StreamCount != 0) ? 1 : 0;
    *StreamCount = ULONG(m_StreamCount);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(void) CDigitalMiniport::PowerChangeNotify(POWER_STATE PowerState) {
    KeepDevicePowerState(&m_PowerState, PowerState);
}

// ---- Silence

void CDigitalMiniport::UpdateSilenceWord() {
    m_SilenceWord = m_SpdifOutMute | m_SpdifOffRequested;
}

STDMETHODIMP_(void) CDigitalMiniport::SetSpdifOffRequested(BOOLEAN Off) {
    m_SpdifOffRequested = Off ? 1 : 0;
    UpdateSilenceWord();
}

// ---- Endpoint names

void CDigitalMiniport::SetupEndpointNames() {
    PAGED_CODE();
    ULONG cut = 1;
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &cut, sizeof(cut), L"CutMsSpeaker");
    m_CutMsSpeaker = UCHAR(cut);
    m_Endpoint.UpdateMask = ReadEndpointUpdateMask(m_DeviceObject, &kDigitalEndpointDevice);
    if (m_Endpoint.UpdateMask != 0) LoadEndpointNames(m_DeviceObject, &kDigitalEndpointDevice, &m_Endpoint);
}

NTSTATUS CDigitalMiniport::WriteEndpointProperties() {
    PAGED_CODE();
    return WriteEndpointNames(m_DeviceObject, &kDigitalEndpointDevice, &m_Endpoint);
}

NTSTATUS CDigitalMiniport::StartDelayedEndpointWrite() {
    PAGED_CODE();
    if (m_OsLevel != 1 || m_EndpointDelay.Timer != NULL) return STATUS_UNSUCCESSFUL;
    return ::StartDelayedEndpointWrite(&m_EndpointDelay, m_DeviceObject, kDeviceSlotDigital);
}

STDMETHODIMP_(NTSTATUS) CDigitalMiniport::OnProposedFormat() {
    PAGED_CODE();
    if (m_Endpoint.UpdateMask == 0) return STATUS_SUCCESS;
    return WriteEndpointProperties();
}
