// CAnalogMiniport: creation, interfaces, the wave port's Init, stream creation and destruction.
// Format checks and data-range intersection are in analog_formats.cpp, the wave filter's builder
// in analog_wave_filter.cpp, the topology in analog_topology.cpp, the record source in
// analog_record_source.cpp, the effects engine's start and close in analog_effects_engine.cpp and
// the control items' side in analog_effect_settings.cpp.
#include "analog_miniport.h"
#include "miniport_interfaces.h"
#include "control_nodes.h"

#include "analog_miniport_components.h"
#include "analog_render_owner.h"
#include "asio_buffer_manager.h"
#include "channel_volume_params.h"
#include "control_channels.h"
#include "core_debug.h"
#include "device_extension.h"
#include "echo_cancel_params.h"
#include "effect_settings_params.h"
#include "fault_seam.h"
#include "hardware_stream.h"
#include "record_mixer.h"
#include "record_stream.h"
#include "settings_store.h"
#include "voice_params.h"

#ifndef STATUS_DEVICE_CONFIGURATION_ERROR
#define STATUS_DEVICE_CONFIGURATION_ERROR ((NTSTATUS)0xC0000182L)
#endif

namespace {

// Interfaces other pieces answer for the miniport.
const GUID kIidRecordMixer = {0xCAA7CAF0, 0xA008, 0x4372, {0x9A, 0x87, 0x5A, 0x60, 0xBB, 0xD0, 0xE8, 0x9B}};

const LONG kRecordSourceStereoMix = 9;
const LONG kRecordSourceOverride = 14;

template <typename T>
void ReleaseAndClear(T *&Interface) {
    if (Interface != NULL) {
        Interface->Release();
        Interface = NULL;
    }
}

// The monitor node of a record source: 0 when the source has none, -1 for an unknown source.
LONG MonitorNodeOf(LONG Source) {
    if (Source >= 1 && Source <= 7) return 41 + Source;
    if (Source == 9) return 49;
    if (Source == 11) return 50;
    if (Source == 8 || Source == 10) return 0;
    return -1;
}

// The monitor switch of the record source now chosen: NULL when the source has none (or the
// topology lacks it); STATUS_INVALID_PARAMETER for an unknown source.
NTSTATUS FindSourceMonitor(CAnalogMiniport *Miniport, CControlNode **Monitor) {
    *Monitor = NULL;
    CControlNode *select = Miniport->FindControlNode(kNodeRecordSel);
    const LONG monitorId = select != NULL ? MonitorNodeOf(select->GetChannelValue(kChannelLeft)) : 0;
    if (monitorId < 0) return STATUS_INVALID_PARAMETER;
    if (monitorId > 0) *Monitor = Miniport->FindControlNode(ULONG(monitorId));
    return STATUS_SUCCESS;
}

// Turns the source's monitor switch (if any) off or on, and the input monitor follows.
void SwitchSourceMonitor(CAnalogMiniport *Miniport, CControlNode *Monitor, LONG On) {
    if (Monitor == NULL) return;
    Monitor->SetValue(On, kChannelLeft);
    UpdateAnalogInputMonitor(Miniport);
}

// The kind of the pin or node at Index, -1 when the map has none there.
LONG FindKindMapKind(KindMapEntry *const *Head, ULONG Index) {
    for (const KindMapEntry *entry = *Head; entry != NULL; entry = entry->Next) {
        if (entry->Index == Index) return LONG(entry->Kind);
    }
    return -1;
}

// The effect-parameter objects' factories, by AnalogParameterObject.
const PFN_CREATE_PARAMETER_OBJECT kParameterObjectFactories[] = {
    CChannelVolumeParams::Create,   // kParamChannelVolume
    CNeoParams::Create,             // kParamNeo
    CBassManagementParams::Create,  // kParamBassManagement
    CZindelParams::Create,          // kParamMicEffect
    CMelbrinParams::Create,         // kParamVocalEffect
    CCalviraParams::Create,         // kParamCalvira
    CEchoCancelParams::Create,      // kParamEchoCancel
};
static_assert(sizeof(kParameterObjectFactories) / sizeof(kParameterObjectFactories[0]) == kParamObjectCount);

}  // namespace

NTSTATUS CreateAnalogMiniport(PUNKNOWN *Unknown, REFCLSID, PUNKNOWN UnknownOuter, POOL_TYPE PoolType) {
    return CAnalogMiniport::Create(Unknown, UnknownOuter, PoolType);
}

NTSTATUS CAnalogMiniport::Create(PUNKNOWN *Unknown, PUNKNOWN UnknownOuter, POOL_TYPE PoolType) {
    PAGED_CODE();
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;

    // The kernel-streaming operator new hands out zeroed memory: every field starts at 0.
    CAnalogMiniport *miniport = new (PoolType, kAnalogMiniportPoolTag) CAnalogMiniport(UnknownOuter);
    if (miniport == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    NTSTATUS ntStatus = CreateAnalogRenderPump(miniport, &miniport->m_RenderPump);
    if (!NT_SUCCESS(ntStatus)) {
        delete miniport;
        return ntStatus;
    }

    *Unknown = miniport->GetNonDelegatingUnknown();
    (*Unknown)->AddRef();
    return STATUS_SUCCESS;
}

CAnalogMiniport::CAnalogMiniport(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter), m_ControlHost(this) {
    m_SavedRecordSource = -1;
    m_InitStatusCode = 3;
    m_GlobalReverb = 28;
    m_SpeakerSettings.ListenerMode = 1;
    m_SpeakerSettings.SpeakerConfig = 4;
    m_DisableWexalSpk = 0x30;
    m_DisableCommSpk = 0x30;
    m_ChannelConfig = KSAUDIO_SPEAKER_STEREO;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IRenderPump)) return ForwardQuery(m_RenderPump, InterfaceId, Interface);
    // The control items find the miniport's fields through its host, which counts on the miniport.
    return QueryMiniportFaces(
        this, InterfaceId, Interface,
        MiniportFace{&IID_IMiniportHookControl, PVOID(static_cast<IMiniportHookControl *>(this))},
        MiniportFace{&IID_IControlPropertyHost, PVOID(static_cast<IControlPropertyHost *>(&m_ControlHost))},
        MiniportFace{&kIidRecordMixer, PVOID(m_RecordMixer)});
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetDescription(PPCFILTER_DESCRIPTOR *Description) {
    PAGED_CODE();
    // The topology port is initialised first, so it receives the topology descriptor and the wave
    // port the wave descriptor.
    return m_Filters.HandOut(Description);
}

// ---- Wave Init

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    ULONG latency = 20;

    if (m_AdapterCommon == NULL || Port == NULL) return STATUS_INVALID_DEVICE_STATE;
    m_DeviceObject = m_AdapterCommon->GetDeviceObject();

    m_PowerState = 1;
    m_DisableWexalSpk = 0x30;
    m_DisableCommSpk = 0x30;
    m_HookStreamCount = 0;
    m_OsLevel = GetOsVersionLevel();
    // The analog device never offers compressed (S/PDIF pass-through) output; the digital device
    // carries it.
    m_CompressedOutputDisabled = TRUE;
    KeInitializeMutex(&m_Mutex, 0);

    ntStatus = CreateAnalogOutputNode(this, m_AdapterCommon, &m_StreamNode);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    SetFilterDataFileName("KessoFltr.dll");
    {
        HRESULT hr = CreateEffectsFilter(&m_EffectsFilter, m_RenderPump, NULL);
        if (FAILED(hr)) {
            m_EffectsFilter = NULL;
            ntStatus = hr == E_OUTOFMEMORY ? STATUS_INSUFFICIENT_RESOURCES : STATUS_UNSUCCESSFUL;
            goto Done;
        }
    }

    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &latency, sizeof(latency), L"Latency");
    m_EffectsFilter->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, latency);

    ntStatus = m_Filters.OpenWave(Port);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = BuildWaveDescriptor();
    if (!NT_SUCCESS(ntStatus)) goto Done;

    // An interface the filter does not answer stays empty; that is not an error.
    if (!m_NoSpeakerPosition) {
        m_EffectsFilter->QueryInterface(IID_IVirtualSpeakerPosition,
                                        reinterpret_cast<PVOID *>(&m_VirtualSpeakerPosition));
    }
    m_EffectsFilter->QueryInterface(IID_IEqualizer, reinterpret_cast<PVOID *>(&m_Equalizer));
    m_EffectsFilter->QueryInterface(IID_IGlobalReverb, reinterpret_cast<PVOID *>(&m_GlobalReverbInterface));
    m_EffectsFilter->QueryInterface(IID_IHeadphoneVirtualizer, reinterpret_cast<PVOID *>(&m_HeadphoneVirtualizer));
    m_EffectsFilter->QueryInterface(IID_ISpeakerVirtualizer, reinterpret_cast<PVOID *>(&m_SpeakerVirtualizer));

    ntStatus = CreateAnalogRecordMixer(this, m_AdapterCommon, &m_RecordMixer);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    if (m_PlaybackTap != NULL) {
        CControlNode *node = FindControlNode(kNodeRecordSel);
        m_DumpForSource9 = node != NULL && node->GetChannelValue(kChannelLeft) == kRecordSourceStereoMix;
        SetAnalogPlaybackTapActive(m_PlaybackTap, m_DumpForSource9);
    }

    CreateAnalogAsioManager(this, m_DeviceObject, UnknownAdapter);

    // High-rate stereo buffers get their own mixer at every output rate, not only from 96 kHz.
    m_EffectsFilter->SetForceHighRate(1);

    LoadEffectSettings();

    SetupControlChannels(m_DeviceObject);
    ntStatus = CreateParameterObjects();
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Filters.WaveReady = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("analog: wave Init failed 0x%08X", ULONG(ntStatus));
        ReleaseWaveInit();
    }
    return ntStatus;
}

void CAnalogMiniport::ReleaseWaveInit() {
    DropAdapterFaces(&m_AdapterCommon, &m_AdapterBoard);
    ReleaseAndClear(m_VirtualSpeakerPosition);
    ReleaseAndClear(m_Equalizer);
    ReleaseAndClear(m_GlobalReverbInterface);
    ReleaseAndClear(m_HeadphoneVirtualizer);
    ReleaseAndClear(m_SpeakerVirtualizer);
    ReleaseAndClear(m_Karaoke);
    ReleaseAndClear(m_RecordMixer);
    ReleaseAndClear(m_StreamNode);
    ReleaseAndClear(m_EffectsFilter);
    ReleaseAndClear(m_RenderPump);
    m_Filters.CloseWave();
}

NTSTATUS CAnalogMiniport::SetupControlChannels(PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    if (DeviceObject == NULL) return STATUS_UNSUCCESSFUL;
    return CreateAnalogControlChannels(this, DeviceObject);
}

// An object whose feature the board lacks is not made; one the board has that cannot be made for
// want of memory fails the start, so that no started device lacks an item its board answers.
NTSTATUS CAnalogMiniport::CreateParameterObjects() {
    PAGED_CODE();
    struct Plan {
        AnalogParameterObject object;
        LONG featureTest;  // adapter parameter that must answer 0, -1 for none
        ULONG argument;
    };
    ULONG disableDurmond = 0;
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &disableDurmond, sizeof(disableDurmond), L"DisableDurmond");
    const Plan plans[] = {
        {kParamChannelVolume, -1, m_CardCaps.Field[1]},
        {kParamNeo, 20, 0},
        {kParamBassManagement, -1, 0},
        {kParamCalvira, -1, 0},
        {kParamMicEffect, 40, 0},
        {kParamVocalEffect, 27, 0},
        {kParamEchoCancel, 26, 48000},
    };
    for (const Plan &plan : plans) {
        if (plan.object == kParamBassManagement && disableDurmond != 0) continue;
        if (plan.featureTest >= 0 && m_AdapterBoard->AccessParameter(plan.featureTest, NULL, NULL) != STATUS_SUCCESS) {
            continue;
        }
        const PFN_CREATE_PARAMETER_OBJECT create = kParameterObjectFactories[plan.object];
        const NTSTATUS ntStatus = RunSeamStep(SeamParameterObjectStep(plan.object), [&] {
            return create(&m_ParameterObjects[plan.object], static_cast<IMiniportInternal *>(this), m_DeviceObject,
                          plan.argument);
        });
        if (ntStatus == STATUS_INSUFFICIENT_RESOURCES) return ntStatus;
    }
    return STATUS_SUCCESS;
}

// ---- Streams

ULONG CAnalogMiniport::StreamTypeFor(const WAVEFORMATEX *Format) const {
    // Before Vista a first 8-channel stream gets the engine's multichannel path.
    return m_RunningStreamCount == 0 && Format->nChannels == 8 && m_OsLevel != 1 ? 2 : 1;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown,
                                                   POOL_TYPE PoolType, ULONG Pin, BOOLEAN Capture,
                                                   PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,
                                                   PSERVICEGROUP *ServiceGroup) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    PWAVEFORMATEX format = NULL;
    PUNKNOWN stream = NULL;
    PDMACHANNEL dma = NULL;
    PSERVICEGROUP group = NULL;
    AnalogStreamRequest request = {};
    PFN_CREATE_ANALOG_STREAM create = NULL;

    if (Stream == NULL || DmaChannel == NULL || ServiceGroup == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    *ServiceGroup = NULL;

    const LONG kind = m_Filters.Wave.PinKinds != NULL ? FindKindMapKind(m_Filters.Wave.PinKinds, Pin) : -1;
    if ((Capture && m_CaptureOpen) || (!Capture && kind == kWavePinSpdifRender && m_HardwareChannelInUse != 0)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    ntStatus = ValidateFormat(Capture, DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    request.OuterUnknown = OuterUnknown;
    request.PoolType = PoolType;
    request.Format = format;
    request.PinKind = kind;
    if (Capture) {
        request.Tag = kNewStreamPoolTag;
        create = CreateAnalogCaptureStream;
        group = m_Filters.CaptureServiceGroup;
    } else if (kind == kWavePinSpdifRender) {
        if (m_CompressedOutputDisabled) return STATUS_INVALID_DEVICE_REQUEST;
        format->nBlockAlign = WORD(format->nChannels * format->wBitsPerSample / 8);
        format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
        request.Tag = kNewStreamPoolTag;
        request.ChannelKind = 2;
        create = CreateHardwareStream;
        group = m_Filters.CaptureServiceGroup;
    } else {
        request.Tag = kRenderStreamPoolTag;
        request.FirstStream = m_RunningStreamCount == 0;
        request.StreamType = StreamTypeFor(format);
        create = CreateAnalogRenderStream;
        group = m_Filters.RenderServiceGroup;
    }
    ntStatus = create(this, &request, &stream, &dma);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    if (Capture) {
        m_CaptureOpen = TRUE;
    } else if (kind != kWavePinSpdifRender) {
        ntStatus = OpenEffectsEngine();
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }

    ntStatus = stream->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(Stream));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    *DmaChannel = dma;
    dma = NULL;
    *ServiceGroup = group;
    group->AddRef();

Done:
    ReleaseAndClear(dma);
    ReleaseAndClear(stream);
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NewInternalStream(PUNKNOWN *Stream, PDMACHANNEL *DmaChannel,
                                                           PSERVICEGROUP *ServiceGroup, PWAVEFORMATEX Format,
                                                           BOOLEAN Capture, ULONG_PTR A, ULONG_PTR B) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || ServiceGroup == NULL || Format == NULL || Capture) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    *Stream = NULL;
    *DmaChannel = NULL;
    *ServiceGroup = NULL;

    AnalogStreamRequest request = {};
    request.PoolType = NonPagedPool;
    request.Tag = kNewStreamPoolTag;
    request.Format = Format;
    request.PinKind = -1;
    PFN_CREATE_ANALOG_STREAM create;
    PSERVICEGROUP group;
    const bool pcm = Format->wFormatTag == WAVE_FORMAT_PCM || Format->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (pcm) {
        request.FirstStream = m_RunningStreamCount == 0;
        request.StreamType = ULONG(A);
        create = CreateAnalogRenderStream;
        group = m_Filters.RenderServiceGroup;
    } else {
        request.ChannelKind = ULONG(A);
        request.Option = B;
        create = CreateHardwareStream;
        group = m_Filters.CaptureServiceGroup;
    }
    PUNKNOWN stream = NULL;
    PDMACHANNEL dma = NULL;
    NTSTATUS ntStatus = create(this, &request, &stream, &dma);
    if (NT_SUCCESS(ntStatus) && pcm) {
        ntStatus = OpenEffectsEngine();
    }
    if (!NT_SUCCESS(ntStatus)) {
        ReleaseAndClear(dma);
        ReleaseAndClear(stream);
        return ntStatus;
    }
    *Stream = stream;
    *DmaChannel = dma;
    *ServiceGroup = group;
    group->AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::CreateHardwareStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request,
                                               PUNKNOWN *Stream, PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    HardwareStreamRequest request;
    request.OuterUnknown = Request->OuterUnknown;
    request.PoolType = Request->PoolType;
    request.Tag = Request->Tag;
    request.Owner = static_cast<IMiniportInternal *>(Miniport);
    request.ServiceGroup = Miniport->m_Filters.CaptureServiceGroup;
    request.BusyCounter = &Miniport->m_HardwareChannelInUse;
    request.Format = Request->Format;
    request.Adapter = Miniport->m_AdapterCommon;
    request.Kind = Request->ChannelKind;
    request.BufferSize = ULONG(Request->Option);
    request.Silence = &Miniport->m_HardwareStreamContext;
    request.OwnerMutex = NULL;
    request.Gains = NULL;
    return NewHardwareStream(Stream, DmaChannel, &request);
}

// ---- IMiniportInternal

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                                                           LONG *TopologyFromRender, LONG *TopologyToCapture,
                                                           LONG *TopologyFromSecondOutput) {
    return m_Filters.PinConnections(WaveRender, WaveCapture, WaveSecondOutput, TopologyFromRender, TopologyToCapture,
                                    TopologyFromSecondOutput);
}

// A missing object or node is STATUS_UNSUCCESSFUL; memory too short for the entry is
// STATUS_INSUFFICIENT_RESOURCES, which the device's start does not survive.
STDMETHODIMP_(NTSTATUS) CAnalogMiniport::RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) {
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    if (Flag != 0) {
        return m_Handlers.Add(Id, Object);
    }
    CControlNode *node = FindControlNode(Id);
    if (node == NULL) return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = node->AddListener(Object);
    if (NT_SUCCESS(ntStatus) || ntStatus == STATUS_INSUFFICIENT_RESOURCES) return ntStatus;
    return STATUS_UNSUCCESSFUL;
}

IDspObject *CAnalogMiniport::FindHandler(ULONG PropertyId) {
    return m_Handlers.Find(PropertyId);
}

CControlNode *CAnalogMiniport::FindControlNode(ULONG ControlId) {
    CControlNode *node = NULL;
    if (m_Filters.Topology.ControlNodes == NULL ||
        !NT_SUCCESS(m_Filters.Topology.ControlNodes->FindNode(ControlId, &node)))
        return NULL;
    return node;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetEffectsFilter(IEffectsFilter **Filter) {
    if (Filter == NULL) return STATUS_INVALID_PARAMETER;
    *Filter = m_EffectsFilter;
    return m_EffectsFilter != NULL ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::PostStart() {
    PAGED_CODE();
    CControlNode *node = FindControlNode(kNodeRecordSel);
    if (node == NULL) return STATUS_SUCCESS;
    SetRecordSource(node->GetChannelValue(kChannelLeft));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NotifyPort(PSERVICEGROUP ServiceGroup) {
    return NotifyWavePort(m_Filters.Port, ServiceGroup);
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) {
    return CopySubdeviceNames(WaveName, TopologyName, L"AA_Wave", L"AA_Topology");
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) {
    if (PcmStreams == NULL || CaptureOpen == NULL || HardwareChannel == NULL) return STATUS_INVALID_PARAMETER;
    *PcmStreams = ULONG(m_PcmStreamTypeCount);
    *CaptureOpen = m_CaptureOpen ? 1 : 0;
    *HardwareChannel = ULONG(m_HardwareChannelInUse);
    return STATUS_SUCCESS;
}

// ---- IMiniportHookControl

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::ReconfigureEngine() {
    PAGED_CODE();
    if (!m_EngineStarted || m_EffectsFilter == NULL) return STATUS_SUCCESS;
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL);
    WAVEFORMATEXTENSIBLE mix = {};
    // The engine renders for the mix format's speakers, as when it was opened: six for the AC-3
    // and DTS encoders whatever the analog speakers are.
    LONG speakerConfig = m_SpeakerSettings.SpeakerConfig;
    if (NT_SUCCESS(GetEngineMixFormat(&mix, &speakerConfig))) {
        m_EffectsFilter->SetOutputWidth(mix.Format.wBitsPerSample >= 24 ? 2 : 0);
        m_EffectsFilter->SetOutputRate(ULONG(speakerConfig), mix.Format.nSamplesPerSec);
    }
    KeReleaseMutex(&m_Mutex, FALSE);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::ReconfigureWithMonitor() {
    PAGED_CODE();
    if (m_InputMonitor == NULL) return ReconfigureEngine();
    CControlNode *monitor = NULL;
    if (!NT_SUCCESS(FindSourceMonitor(this, &monitor))) return STATUS_INVALID_PARAMETER;
    SwitchSourceMonitor(this, monitor, 0);
    ReconfigureEngine();
    SwitchSourceMonitor(this, monitor, 1);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::RestartInputMonitor() {
    PAGED_CODE();
    if (m_InputMonitor == NULL) return STATUS_SUCCESS;
    CControlNode *monitor = NULL;
    if (!NT_SUCCESS(FindSourceMonitor(this, &monitor))) return STATUS_INVALID_PARAMETER;
    SwitchSourceMonitor(this, monitor, 0);
    SwitchSourceMonitor(this, monitor, 1);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(PKMUTEX) CAnalogMiniport::GetMutex() {
    return &m_Mutex;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::CopyCardCapabilities(CardCapabilities *Capabilities) {
    if (Capabilities == NULL) return STATUS_INVALID_PARAMETER;
    *Capabilities = m_CardCaps;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetParameterObject(ULONG Kind, IDspObject **Object) {
    if (Object == NULL) return STATUS_INVALID_PARAMETER;
    *Object = NULL;
    if (Kind != 1 || m_ParameterObjects[kParamVocalEffect] == NULL) return STATUS_INVALID_PARAMETER;
    *Object = m_ParameterObjects[kParamVocalEffect];
    (*Object)->AddRef();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::SetRecordOverride(BOOLEAN Enable, PWAVEFORMATEX Format) {
    PAGED_CODE();
    CControlNode *select = FindControlNode(kNodeRecordSel);
    if (select == NULL) return STATUS_SUCCESS;
    if (Enable) {
        if (m_SavedRecordSource != -1) return STATUS_SUCCESS;
        m_SavedRecordSource = select->GetChannelValue(kChannelLeft);
        if (Format != NULL) m_AdapterBoard->AccessParameter(21, Format, NULL);
        select->SetValue(kRecordSourceOverride, kChannelLeft);
    } else if (m_SavedRecordSource != -1) {
        const LONG source = m_SavedRecordSource;
        m_SavedRecordSource = -1;
        SetRecordSource(source);
        ReconfigureEngine();
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) {
    PAGED_CODE();
    m_HookStreamCount += Add ? 1 : -1;
    if (m_HookStreamCount != 0 && Format != NULL) RtlCopyMemory(&m_HookStreamFormat, Format, sizeof(WAVEFORMATEX));
    return m_InputMonitor != NULL ? ReconfigureWithMonitor() : ReconfigureEngine();
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::SetMonitorMode(LONG Mode) {
    PAGED_CODE();
    m_MonitorMode = Mode;
    UpdateAnalogInputMonitor(this);
    return STATUS_SUCCESS;
}

// ---- IPowerNotify

STDMETHODIMP_(void) CAnalogMiniport::PowerChangeNotify(POWER_STATE PowerState) {
    ULONG state = ULONG(PowerState.DeviceState);
    if (state == m_PowerState || state < 1 || state > 4) return;
    if (m_StreamNode != NULL) AnalogOutputNodePowerChange(m_StreamNode, &state);
    if (m_RecordMixer != NULL) AnalogRecordMixerPowerChange(m_RecordMixer, state);
    m_PowerState = state;
}

// ---- Destruction

CAnalogMiniport::~CAnalogMiniport() {
    PAGED_CODE();
    if (m_SavedRecordSource != -1) {
        CControlNode *select = FindControlNode(kNodeRecordSel);
        if (select != NULL) select->SetValue(m_SavedRecordSource, kChannelLeft);
    }
    if (m_ControlRouter != NULL) ReleaseAnalogControlChannels(this);
    if (m_AsioManager != NULL) ReleaseAnalogAsioManager(this);
    m_Handlers.Clear();
    // The topology's pin-kind map, control-node list and descriptor blocks.
    m_Filters.CloseTopology();
    for (IDspObject *&object : m_ParameterObjects) ReleaseAndClear(object);
    if (m_InputMonitor != NULL) DestroyAnalogInputMonitor(this);
    ReleaseAndClear(m_MatrixDecoder);
    ReleaseAndClear(m_HeadphoneVirtualizer);
    ReleaseAndClear(m_SpeakerVirtualizer);
    ReleaseAndClear(m_StreamNode);
    ReleaseAndClear(m_PlaybackTap);
    ReleaseAndClear(m_RecordMixer);
    ReleaseAndClear(m_Filters.Port);
    ReleaseAndClear(m_AdapterBoard);
    ReleaseAndClear(m_AdapterCommon);
    ReleaseAndClear(m_VirtualSpeakerPosition);
    ReleaseAndClear(m_Equalizer);
    ReleaseAndClear(m_GlobalReverbInterface);
    ReleaseAndClear(m_Karaoke);
    ReleaseAndClear(m_FilterOption);
    ReleaseAndClear(m_EffectsFilter);
    ReleaseAndClear(m_RenderPump);
    m_Filters.CloseWave();
}
