// CAnalogMiniport: creation, interfaces, the wave port's Init, stream creation and destruction.
// Format checks and data-range intersection are in analog_formats.cpp, the wave filter's builder
// in analog_wave_filter.cpp and the topology in analog_topology.cpp.
#include "analog_miniport.h"

#include "analog_miniport_components.h"
#include "core_debug.h"
#include "device_extension.h"
#include "settings_store.h"

#ifndef STATUS_DEVICE_CONFIGURATION_ERROR
#define STATUS_DEVICE_CONFIGURATION_ERROR ((NTSTATUS)0xC0000182L)
#endif

namespace {

// Interfaces other pieces answer for the miniport.
const GUID kIidRenderPump = {0xF0D71141, 0x33B5, 0x11D3, {0x81, 0x20, 0x00, 0x50, 0x04, 0x60, 0x69, 0xC0}};
const GUID kIidRecordMixer = {0xCAA7CAF0, 0xA008, 0x4372, {0x9A, 0x87, 0x5A, 0x60, 0xBB, 0xD0, 0xE8, 0x9B}};

const ULONG kRecordSelect = 23;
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

// The kind of the pin or node at Index, -1 when the map has none there.
LONG FindKindMapKind(KindMapEntry *const *Head, ULONG Index) {
    for (const KindMapEntry *entry = *Head; entry != NULL; entry = entry->next) {
        if (entry->index == Index) return LONG(entry->kind);
    }
    return -1;
}

}  // namespace

NTSTATUS CreateAnalogMiniport(PUNKNOWN *Unknown, REFCLSID, PUNKNOWN UnknownOuter, POOL_TYPE PoolType) {
    PAGED_CODE();
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;

    // The kernel-streaming operator new hands out zeroed memory: every field starts at 0.
    CAnalogMiniport *miniport = new (PoolType, kAnalogMiniportPoolTag) CAnalogMiniport(UnknownOuter);
    if (miniport == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    if (g_AnalogMiniportComponents.CreateRenderPump != NULL) {
        NTSTATUS ntStatus = g_AnalogMiniportComponents.CreateRenderPump(miniport, &miniport->renderPump);
        if (!NT_SUCCESS(ntStatus)) {
            delete miniport;
            return ntStatus;
        }
    } else {
        KLEVRA_TRACE("analog: render pump not built in; the effects filter runs without a host");
    }

    *Unknown = miniport->GetNonDelegatingUnknown();
    (*Unknown)->AddRef();
    return STATUS_SUCCESS;
}

CAnalogMiniport::CAnalogMiniport(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    savedRecordSource = -1;
    initStatusCode = 3;
    globalReverb = 28;
    speakerSettings.listenerMode = 1;
    speakerSettings.speakerConfig = 4;
    disableWexalSpk = 0x30;
    disableCommSpk = 0x30;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IMiniport) ||
        IsEqualGUIDAligned(InterfaceId, IID_IMiniportWaveCyclic)) {
        *Interface = static_cast<IMiniportWaveCyclic *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportTopology)) {
        *Interface = static_cast<IMiniportTopology *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportInternal)) {
        *Interface = static_cast<IMiniportInternal *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IPowerNotify)) {
        *Interface = static_cast<IPowerNotify *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, kIidRenderPump)) {
        // The pump's own QueryInterface adds the reference.
        if (renderPump == NULL) return STATUS_INVALID_PARAMETER;
        return renderPump->QueryInterface(InterfaceId, Interface);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportHookControl)) {
        *Interface = static_cast<IMiniportHookControl *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, kIidRecordMixer)) {
        if (recordMixer == NULL) return STATUS_INVALID_PARAMETER;
        *Interface = recordMixer;
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetDescription(PPCFILTER_DESCRIPTOR *Description) {
    PAGED_CODE();
    if (Description == NULL) return STATUS_INVALID_PARAMETER;
    // The topology port is initialised first, so it receives the topology descriptor and the wave
    // port the wave descriptor.
    if (waveReady && !waveDescriptorGiven) {
        waveDescriptorGiven = TRUE;
        *Description = wave.descriptor;
        return STATUS_SUCCESS;
    }
    if (topologyReady && !topologyDescriptorGiven) {
        topologyDescriptorGiven = TRUE;
        *Description = topology.descriptor;
        return STATUS_SUCCESS;
    }
    return STATUS_DEVICE_CONFIGURATION_ERROR;
}

// ---- Wave Init

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    ULONG latency = 20;

    if (adapterCommon == NULL || Port == NULL) return STATUS_INVALID_DEVICE_STATE;
    deviceObject = adapterCommon->GetDeviceObject();
    port = Port;
    port->AddRef();

    powerState = 1;
    disableWexalSpk = 0x30;
    disableCommSpk = 0x30;
    hookStreamCount = 0;
    osLevel = GetOsVersionLevel();
    // The analog device never offers compressed (S/PDIF pass-through) output; the digital device
    // carries it.
    compressedOutputDisabled = TRUE;
    KeInitializeMutex(&mutex, 0);

    if (g_AnalogMiniportComponents.CreateOutputNode != NULL) {
        ntStatus = g_AnalogMiniportComponents.CreateOutputNode(this, adapterCommon, &streamNode);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    } else {
        KLEVRA_TRACE("analog: output node not built in; nothing reaches the card's output channel");
    }

    SetFilterDataFileName("KessoFltr.dll");
    {
        HRESULT hr = CreateEffectsFilter(&effectsFilter, renderPump, NULL);
        if (FAILED(hr)) {
            effectsFilter = NULL;
            ntStatus = hr == E_OUTOFMEMORY ? STATUS_INSUFFICIENT_RESOURCES : STATUS_UNSUCCESSFUL;
            goto Done;
        }
    }

    AccessSettingsBinary(deviceObject, SettingsRead, &latency, sizeof(latency), L"Latency");
    effectsFilter->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, latency);

    ntStatus = PcNewServiceGroup(&serviceGroup1, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = PcNewServiceGroup(&serviceGroup2, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = BuildWaveDescriptor();
    if (!NT_SUCCESS(ntStatus)) goto Done;

    // An interface the filter does not answer stays empty; that is not an error.
    if (!noSpeakerPosition) {
        effectsFilter->QueryInterface(IID_IVirtualSpeakerPosition, reinterpret_cast<PVOID *>(&virtualSpeakerPosition));
    }
    effectsFilter->QueryInterface(IID_IEqualizer, reinterpret_cast<PVOID *>(&equalizer));
    effectsFilter->QueryInterface(IID_IGlobalReverb, reinterpret_cast<PVOID *>(&globalReverbInterface));
    effectsFilter->QueryInterface(IID_IHeadphoneVirtualizer, reinterpret_cast<PVOID *>(&headphoneVirtualizer));
    effectsFilter->QueryInterface(IID_ISpeakerVirtualizer, reinterpret_cast<PVOID *>(&speakerVirtualizer));

    if (g_AnalogMiniportComponents.CreateRecordMixer != NULL) {
        ntStatus = g_AnalogMiniportComponents.CreateRecordMixer(this, adapterCommon, &recordMixer);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    } else {
        KLEVRA_TRACE("analog: record mixer not built in; the device records nothing");
    }
    if (playbackTap != NULL && g_AnalogMiniportComponents.SetPlaybackTapActive != NULL) {
        CControlNode *node = FindControlNode(kRecordSelect);
        dumpForSource9 = node != NULL && node->GetChannelValue(kChannelLeft) == kRecordSourceStereoMix;
        g_AnalogMiniportComponents.SetPlaybackTapActive(playbackTap, dumpForSource9);
    }

    if (g_AnalogMiniportComponents.CreateAsioManager != NULL) {
        g_AnalogMiniportComponents.CreateAsioManager(this, deviceObject, UnknownAdapter);
    } else {
        KLEVRA_TRACE("analog: ASIO buffer manager not built in");
    }

    // High-rate stereo buffers get their own mixer at every output rate, not only from 96 kHz.
    effectsFilter->SetForceHighRate(1);

    if (g_AnalogMiniportComponents.LoadEffectSettings != NULL) {
        g_AnalogMiniportComponents.LoadEffectSettings(this);
    } else {
        KLEVRA_TRACE("analog: effect settings not built in; the engine keeps its defaults");
    }

    SetupControlChannels(deviceObject);
    CreateParameterObjects();
    waveReady = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("analog: wave Init failed 0x%08X", ULONG(ntStatus));
        ReleaseWaveInit();
    }
    return ntStatus;
}

void CAnalogMiniport::ReleaseWaveInit() {
    ReleaseAndClear(adapterCommon);
    ReleaseAndClear(adapterBoard);
    ReleaseAndClear(virtualSpeakerPosition);
    ReleaseAndClear(equalizer);
    ReleaseAndClear(globalReverbInterface);
    ReleaseAndClear(headphoneVirtualizer);
    ReleaseAndClear(speakerVirtualizer);
    ReleaseAndClear(karaoke);
    ReleaseAndClear(recordMixer);
    ReleaseAndClear(streamNode);
    ReleaseAndClear(effectsFilter);
    ReleaseAndClear(renderPump);
    ReleaseAndClear(serviceGroup1);
    ReleaseAndClear(serviceGroup2);
    ReleaseAndClear(port);
    FreeFilterBlocks(&wave);
}

NTSTATUS CAnalogMiniport::SetupControlChannels(PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    if (DeviceObject == NULL) return STATUS_UNSUCCESSFUL;
    if (g_AnalogMiniportComponents.CreateControlChannels == NULL) {
        KLEVRA_TRACE("analog: control router not built in; no request channels");
        return STATUS_NOT_IMPLEMENTED;
    }
    return g_AnalogMiniportComponents.CreateControlChannels(this, DeviceObject);
}

void CAnalogMiniport::CreateParameterObjects() {
    PAGED_CODE();
    struct Plan {
        AnalogParameterObject object;
        LONG featureTest;  // adapter parameter that must answer 0, -1 for none
        ULONG argument;
    };
    ULONG disableDurmond = 0;
    AccessSettingsBinary(deviceObject, SettingsRead, &disableDurmond, sizeof(disableDurmond), L"DisableDurmond");
    const Plan plans[] = {
        {ParamChannelVolume, -1, cardCaps.field[1]},
        {ParamNeo, 20, 0},
        {ParamBassManagement, -1, 0},
        {ParamCalvira, -1, 0},
        {ParamMicEffect, 40, 0},
        {ParamVocalEffect, 27, 0},
        {ParamEchoCancel, 26, 48000},
    };
    for (const Plan &plan : plans) {
        if (plan.object == ParamBassManagement && disableDurmond != 0) continue;
        if (plan.featureTest >= 0 && adapterBoard->AccessParameter(plan.featureTest, NULL, NULL) != STATUS_SUCCESS) {
            continue;
        }
        PFN_CREATE_PARAMETER_OBJECT create = g_AnalogMiniportComponents.CreateParameterObject[plan.object];
        if (create == NULL) {
            KLEVRA_TRACE("analog: effect-parameter object %u not built in", ULONG(plan.object));
            continue;
        }
        create(&parameterObjects[plan.object], static_cast<IMiniportInternal *>(this), deviceObject, plan.argument);
    }
}

// ---- Streams

ULONG CAnalogMiniport::StreamTypeFor(const WAVEFORMATEX *Format) const {
    // Before Vista a first 8-channel stream gets the engine's multichannel path.
    return runningStreamCount == 0 && Format->nChannels == 8 && osLevel != 1 ? 2 : 1;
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

    const LONG kind = wave.pinKinds != NULL ? FindKindMapKind(wave.pinKinds, Pin) : -1;
    if ((Capture && captureOpen) || (!Capture && kind == WavePinSpdifRender && hardwareChannelInUse != 0)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    ntStatus = ValidateFormat(Capture, DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    request.outerUnknown = OuterUnknown;
    request.poolType = PoolType;
    request.format = format;
    request.pinKind = kind;
    if (Capture) {
        request.tag = kNewStreamPoolTag;
        create = g_AnalogMiniportComponents.CreateCaptureStream;
        group = serviceGroup2;
    } else if (kind == WavePinSpdifRender) {
        if (compressedOutputDisabled) return STATUS_INVALID_DEVICE_REQUEST;
        format->nBlockAlign = WORD(format->nChannels * format->wBitsPerSample / 8);
        format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
        request.tag = kNewStreamPoolTag;
        request.channelKind = 2;
        create = g_AnalogMiniportComponents.CreateHardwareStream;
        group = serviceGroup2;
    } else {
        request.tag = kRenderStreamPoolTag;
        request.firstStream = runningStreamCount == 0;
        request.streamType = StreamTypeFor(format);
        create = g_AnalogMiniportComponents.CreateRenderStream;
        group = serviceGroup1;
    }
    if (create == NULL) {
        KLEVRA_TRACE("analog: stream of pin kind %d not built in", kind);
        return STATUS_NOT_IMPLEMENTED;
    }
    ntStatus = create(this, &request, &stream, &dma);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    if (Capture) {
        captureOpen = TRUE;
    } else if (kind != WavePinSpdifRender) {
        if (g_AnalogMiniportComponents.OpenEffectsEngine == NULL) {
            KLEVRA_TRACE("analog: effects engine start not built in");
            ntStatus = STATUS_NOT_IMPLEMENTED;
            goto Done;
        }
        ntStatus = g_AnalogMiniportComponents.OpenEffectsEngine(this);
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
    request.poolType = NonPagedPool;
    request.tag = kNewStreamPoolTag;
    request.format = Format;
    request.pinKind = -1;
    PFN_CREATE_ANALOG_STREAM create;
    PSERVICEGROUP group;
    const bool pcm = Format->wFormatTag == WAVE_FORMAT_PCM || Format->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (pcm) {
        request.firstStream = runningStreamCount == 0;
        request.streamType = ULONG(A);
        create = g_AnalogMiniportComponents.CreateRenderStream;
        group = serviceGroup1;
    } else {
        request.channelKind = ULONG(A);
        request.option = B;
        create = g_AnalogMiniportComponents.CreateHardwareStream;
        group = serviceGroup2;
    }
    if (create == NULL) {
        KLEVRA_TRACE("analog: internal stream not built in");
        return STATUS_NOT_IMPLEMENTED;
    }
    PUNKNOWN stream = NULL;
    PDMACHANNEL dma = NULL;
    NTSTATUS ntStatus = create(this, &request, &stream, &dma);
    if (NT_SUCCESS(ntStatus) && pcm) {
        ntStatus = g_AnalogMiniportComponents.OpenEffectsEngine != NULL ? g_AnalogMiniportComponents.OpenEffectsEngine(this)
                                                                        : STATUS_NOT_IMPLEMENTED;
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

// ---- IMiniportInternal

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                                                           LONG *TopologyFromRender, LONG *TopologyToCapture,
                                                           LONG *TopologyFromSecondOutput) {
    if (wave.pinKinds == NULL || topology.pinKinds == NULL) return STATUS_UNSUCCESSFUL;
    if (WaveRender == NULL || WaveCapture == NULL || WaveSecondOutput == NULL || TopologyFromRender == NULL ||
        TopologyToCapture == NULL || TopologyFromSecondOutput == NULL) {
        return STATUS_INVALID_PARAMETER;
    }
    *WaveRender = FindKindMapIndex(wave.pinKinds, WavePinRenderBridge);
    *WaveCapture = FindKindMapIndex(wave.pinKinds, WavePinCaptureBridge);
    *WaveSecondOutput = FindKindMapIndex(wave.pinKinds, WavePinSpdifBridge);
    *TopologyFromRender = FindKindMapIndex(topology.pinKinds, PinKindWaveOutBridge);
    *TopologyToCapture = FindKindMapIndex(topology.pinKinds, PinKindCaptureBridge);
    *TopologyFromSecondOutput = FindKindMapIndex(topology.pinKinds, PinKindSpdifRenderBridge);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) {
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    if (Flag != 0) {
        HandlerEntry *entry = static_cast<HandlerEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(HandlerEntry), kWavePoolTag));
        if (entry == NULL) return STATUS_UNSUCCESSFUL;
        entry->propertyId = Id;
        entry->object = Object;
        Object->AddRef();
        // New entries go to the head: a later registration for the same id wins.
        entry->next = handlerList;
        handlerList = entry;
        return STATUS_SUCCESS;
    }
    CControlNode *node = FindControlNode(Id);
    if (node == NULL) return STATUS_UNSUCCESSFUL;
    return NT_SUCCESS(node->AddListener(Object)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

IDspObject *CAnalogMiniport::FindHandler(ULONG PropertyId) {
    for (HandlerEntry *entry = handlerList; entry != NULL; entry = entry->next) {
        if (entry->propertyId == PropertyId) return entry->object;
    }
    return NULL;
}

CControlNode *CAnalogMiniport::FindControlNode(ULONG ControlId) {
    CControlNode *node = NULL;
    if (topology.controlNodes == NULL || !NT_SUCCESS(topology.controlNodes->FindNode(ControlId, &node))) return NULL;
    return node;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetEffectsFilter(IEffectsFilter **Filter) {
    if (Filter == NULL) return STATUS_INVALID_PARAMETER;
    *Filter = effectsFilter;
    return effectsFilter != NULL ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::PostStart() {
    PAGED_CODE();
    CControlNode *node = FindControlNode(kRecordSelect);
    if (node == NULL) return STATUS_SUCCESS;
    if (g_AnalogMiniportComponents.SetRecordSource != NULL) {
        g_AnalogMiniportComponents.SetRecordSource(this, node->GetChannelValue(kChannelLeft));
    } else {
        KLEVRA_TRACE("analog: record-source handler not built in; the source is not applied");
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::NotifyPort(PSERVICEGROUP ServiceGroup) {
    if (ServiceGroup == NULL || port == NULL) return STATUS_UNSUCCESSFUL;
    port->Notify(ServiceGroup);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) {
    static const WCHAR kWave[] = L"AA_Wave";
    static const WCHAR kTopology[] = L"AA_Topology";
    if (WaveName != NULL) RtlCopyMemory(WaveName, kWave, sizeof(kWave));
    if (TopologyName != NULL) RtlCopyMemory(TopologyName, kTopology, sizeof(kTopology));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) {
    if (PcmStreams == NULL || CaptureOpen == NULL || HardwareChannel == NULL) return STATUS_INVALID_PARAMETER;
    *PcmStreams = ULONG(pcmStreamTypeCount);
    *CaptureOpen = captureOpen ? 1 : 0;
    *HardwareChannel = hardwareChannelInUse;
    return STATUS_SUCCESS;
}

// ---- IMiniportHookControl

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::ReconfigureEngine() {
    PAGED_CODE();
    if (!engineStarted || effectsFilter == NULL) return STATUS_SUCCESS;
    if (g_AnalogMiniportComponents.GetMixFormat == NULL) {
        KLEVRA_TRACE("analog: mix format not built in; the engine is not reconfigured");
        return STATUS_SUCCESS;
    }
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL);
    WAVEFORMATEXTENSIBLE mix = {};
    if (NT_SUCCESS(g_AnalogMiniportComponents.GetMixFormat(this, &mix))) {
        effectsFilter->SetOutputWidth(mix.Format.wBitsPerSample >= 24 ? 2 : 0);
        effectsFilter->SetOutputRate(ULONG(speakerSettings.speakerConfig), mix.Format.nSamplesPerSec);
    }
    KeReleaseMutex(&mutex, FALSE);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::ReconfigureWithMonitor() {
    PAGED_CODE();
    if (inputMonitor == NULL) return ReconfigureEngine();
    CControlNode *select = FindControlNode(kRecordSelect);
    const LONG monitorId = select != NULL ? MonitorNodeOf(select->GetChannelValue(kChannelLeft)) : 0;
    if (monitorId < 0) return STATUS_INVALID_PARAMETER;
    CControlNode *monitor = monitorId > 0 ? FindControlNode(ULONG(monitorId)) : NULL;
    if (monitor != NULL) {
        monitor->SetValue(0, kChannelLeft);
        if (g_AnalogMiniportComponents.UpdateInputMonitor != NULL) g_AnalogMiniportComponents.UpdateInputMonitor(this);
    }
    ReconfigureEngine();
    if (monitor != NULL) {
        monitor->SetValue(1, kChannelLeft);
        if (g_AnalogMiniportComponents.UpdateInputMonitor != NULL) g_AnalogMiniportComponents.UpdateInputMonitor(this);
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::RestartInputMonitor() {
    PAGED_CODE();
    if (inputMonitor == NULL) return STATUS_SUCCESS;
    CControlNode *select = FindControlNode(kRecordSelect);
    const LONG monitorId = select != NULL ? MonitorNodeOf(select->GetChannelValue(kChannelLeft)) : 0;
    if (monitorId < 0) return STATUS_INVALID_PARAMETER;
    CControlNode *monitor = monitorId > 0 ? FindControlNode(ULONG(monitorId)) : NULL;
    if (monitor != NULL) {
        monitor->SetValue(0, kChannelLeft);
        if (g_AnalogMiniportComponents.UpdateInputMonitor != NULL) g_AnalogMiniportComponents.UpdateInputMonitor(this);
        monitor->SetValue(1, kChannelLeft);
        if (g_AnalogMiniportComponents.UpdateInputMonitor != NULL) g_AnalogMiniportComponents.UpdateInputMonitor(this);
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(PKMUTEX) CAnalogMiniport::GetMutex() { return &mutex; }

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::CopyCardCapabilities(CardCapabilities *Capabilities) {
    if (Capabilities == NULL) return STATUS_INVALID_PARAMETER;
    *Capabilities = cardCaps;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::GetParameterObject(ULONG Kind, IDspObject **Object) {
    if (Object == NULL) return STATUS_INVALID_PARAMETER;
    *Object = NULL;
    if (Kind != 1 || parameterObjects[ParamVocalEffect] == NULL) return STATUS_INVALID_PARAMETER;
    *Object = parameterObjects[ParamVocalEffect];
    (*Object)->AddRef();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::SetRecordOverride(BOOLEAN Enable, PWAVEFORMATEX Format) {
    PAGED_CODE();
    CControlNode *select = FindControlNode(kRecordSelect);
    if (select == NULL) return STATUS_SUCCESS;
    if (Enable) {
        if (savedRecordSource != -1) return STATUS_SUCCESS;
        savedRecordSource = select->GetChannelValue(kChannelLeft);
        if (Format != NULL) adapterBoard->AccessParameter(21, Format, NULL);
        select->SetValue(kRecordSourceOverride, kChannelLeft);
    } else if (savedRecordSource != -1) {
        const LONG source = savedRecordSource;
        savedRecordSource = -1;
        if (g_AnalogMiniportComponents.SetRecordSource != NULL) g_AnalogMiniportComponents.SetRecordSource(this, source);
        ReconfigureEngine();
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) {
    PAGED_CODE();
    hookStreamCount += Add ? 1 : -1;
    if (hookStreamCount != 0 && Format != NULL) RtlCopyMemory(&hookStreamFormat, Format, sizeof(WAVEFORMATEX));
    return inputMonitor != NULL ? ReconfigureWithMonitor() : ReconfigureEngine();
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::SetMonitorMode(LONG Mode) {
    PAGED_CODE();
    monitorMode = Mode;
    if (g_AnalogMiniportComponents.UpdateInputMonitor != NULL) g_AnalogMiniportComponents.UpdateInputMonitor(this);
    return STATUS_SUCCESS;
}

// ---- IPowerNotify

STDMETHODIMP_(void) CAnalogMiniport::PowerChangeNotify(POWER_STATE PowerState) {
    ULONG state = ULONG(PowerState.DeviceState);
    if (state == powerState || state < 1 || state > 4) return;
    if (streamNode != NULL && g_AnalogMiniportComponents.OutputNodePowerChange != NULL) {
        g_AnalogMiniportComponents.OutputNodePowerChange(streamNode, &state);
    }
    if (recordMixer != NULL && g_AnalogMiniportComponents.RecordMixerPowerChange != NULL) {
        g_AnalogMiniportComponents.RecordMixerPowerChange(recordMixer, state);
    }
    powerState = state;
}

// ---- Destruction

CAnalogMiniport::~CAnalogMiniport() {
    PAGED_CODE();
    if (savedRecordSource != -1) {
        CControlNode *select = FindControlNode(kRecordSelect);
        if (select != NULL) select->SetValue(savedRecordSource, kChannelLeft);
    }
    if (controlRouter != NULL && g_AnalogMiniportComponents.ReleaseControlChannels != NULL) {
        g_AnalogMiniportComponents.ReleaseControlChannels(this);
    }
    if (asioManager != NULL && g_AnalogMiniportComponents.ReleaseAsioManager != NULL) {
        g_AnalogMiniportComponents.ReleaseAsioManager(this);
    }
    while (handlerList != NULL) {
        HandlerEntry *entry = handlerList;
        handlerList = entry->next;
        entry->object->Release();
        ExFreePoolWithTag(entry, kWavePoolTag);
    }
    // The topology's pin-kind map, control-node list and descriptor blocks.
    FreeFilterBlocks(&topology);
    ReleaseAndClear(topologyPort);
    for (IDspObject *&object : parameterObjects) ReleaseAndClear(object);
    if (inputMonitor != NULL && g_AnalogMiniportComponents.DestroyInputMonitor != NULL) {
        g_AnalogMiniportComponents.DestroyInputMonitor(this);
    }
    ReleaseAndClear(matrixDecoder);
    ReleaseAndClear(headphoneVirtualizer);
    ReleaseAndClear(speakerVirtualizer);
    ReleaseAndClear(streamNode);
    ReleaseAndClear(playbackTap);
    ReleaseAndClear(recordMixer);
    ReleaseAndClear(port);
    ReleaseAndClear(adapterBoard);
    ReleaseAndClear(adapterCommon);
    ReleaseAndClear(virtualSpeakerPosition);
    ReleaseAndClear(equalizer);
    ReleaseAndClear(globalReverbInterface);
    ReleaseAndClear(karaoke);
    ReleaseAndClear(filterOption);
    ReleaseAndClear(effectsFilter);
    ReleaseAndClear(renderPump);
    ReleaseAndClear(serviceGroup1);
    ReleaseAndClear(serviceGroup2);
    FreeFilterBlocks(&wave);
}
