// The effects filter's mixing graph: which mixers exist for the speaker configuration and rates,
// how they feed each other and the output stream, and the speaker and rate changes that rebuild it.
#include <mmreg.h>

#include "effects_filter.h"
#include "mix_input_node.h"
#include "mixer.h"
#include "output_stream.h"
#include "reverb_processor.h"
#include "reverb_send_node.h"
#include "sound_buffer.h"
#include "upmix_node.h"

namespace {

constexpr ULONG kDeviceFormatBytes = 24;

BOOLEAN IsOutputRate(ULONG Rate) {
    return Rate == 8000 || Rate == 44100 || Rate == 48000 || Rate == 96000 || Rate == 192000;
}

// The output stream converts 48000 Hz to 8000, 96000 and 192000 Hz; any other pair would leave
// the device playing blocks of the wrong rate.
BOOLEAN HasRateStage(ULONG ProcessingRate, ULONG OutputRate) {
    return ProcessingRate == OutputRate ||
           (ProcessingRate == 48000 && (OutputRate == 8000 || OutputRate == 96000 || OutputRate == 192000));
}

BOOLEAN IsProcessingRate(ULONG Rate) {
    return Rate == 0 || Rate == 44100 || Rate == 48000 || Rate == 96000 || Rate == 192000;
}

// A mixer of the graph, or null (E_OUTOFMEMORY / the Init result in *Result) when it cannot be made.
CMixer *MakeMixer(CEngineParams *Params, ULONG OutputRate, ULONG Rate, ULONG Channels, ULONG Kind, HRESULT *Result) {
    CMixer *mixer = new CMixer();
    if (mixer == NULL) {
        *Result = E_OUTOFMEMORY;
        return NULL;
    }
    *Result = mixer->Init(Params, OutputRate, Rate, Channels, Kind);
    if (FAILED(*Result)) {
        delete mixer;
        return NULL;
    }
    return mixer;
}

// The upmix node behind Mixer, fed into the main mixer's slot of the processing rate. The mixer
// holds the node and the node holds its tap; *Node is a plain pointer. On failure the node is
// gone and *Node null.
HRESULT MakeUpmixNode(CEffectsFilter *Filter, CMixer *Mixer, CMixer *MainMixer, ULONG SpeakerConfig, ULONG Rate,
                      ULONG Channels, ULONG Multichannel, CUpmixNode **Node) {
    *Node = NULL;
    CUpmixNode *node = new CUpmixNode();
    if (node == NULL) return E_OUTOFMEMORY;
    node->AddRef();
    HRESULT hr = node->Init(Filter, static_cast<IMixerNode *>(Mixer), SpeakerConfig, Rate, Channels, Multichannel);
    if (SUCCEEDED(hr)) hr = MainMixer->AddTapAtRate(static_cast<IBlockSink *>(node), Rate, 1, 1);
    if (FAILED(hr)) {
        Mixer->Connect(NULL);
        node->Release();
        return hr;
    }
    node->Release();
    *Node = node;
    return S_OK;
}

void DropMixer(CMixer **Mixer) {
    if (*Mixer == NULL) return;
    (*Mixer)->StopSink();
    (*Mixer)->Release();
    *Mixer = NULL;
}

}  // namespace

ULONG CEffectsFilter::DeviceChannelsOf(ULONG SpeakerConfig) {
    switch (SpeakerConfig & 0xFF) {
        case kSpeakerModeQuad:
        case kSpeakerModeLcrs:
            return 4;
        case kSpeakerMode51:
        case kSpeakerModeQuadAlt:
        case kSpeakerModeStereoAlt:
            return 6;
        case kSpeakerMode71:
            return 8;
        default:
            return 2;
    }
}

BOOLEAN CEffectsFilter::IsValidSpeakerConfig(ULONG SpeakerConfig) {
    const ULONG mode = SpeakerConfig & 0xFF;
    return (mode >= 1 && mode <= 7) || mode == kSpeakerModeQuadAlt || mode == kSpeakerModeStereoAlt;
}

HRESULT CEffectsFilter::SetRates(ULONG OutputRate, ULONG ProcessingRate) {
    if (!IsOutputRate(OutputRate) || !IsProcessingRate(ProcessingRate)) return E_INVALIDARG;
    if (ProcessingRate == 0) ProcessingRate = (OutputRate > 48000 || OutputRate == 8000) ? 48000 : OutputRate;
    if (!HasRateStage(ProcessingRate, OutputRate)) return E_INVALIDARG;
    m_OutputRate = OutputRate;
    m_ProcessingRate = ProcessingRate;
    return S_OK;
}

// The reverb send node behind the reverb-send mixer, feeding the main mixer, and its processor
// attached to the environment listener. A node that fails is gone and the mixer released.
HRESULT CEffectsFilter::MakeReverbChain() {
    PAGED_CODE();
    CReverbProcessor *processor = new CReverbProcessor();
    CReverbSendNode *node = new CReverbSendNode();
    if (processor == NULL || node == NULL) {
        delete processor;
        if (node != NULL) delete node;
        DropMixer(&m_ReverbSendMixer);
        return E_OUTOFMEMORY;
    }
    node->AddRef();
    HRESULT hr = node->Init(this, processor, static_cast<IBlockSink *>(m_ReverbSendMixer), m_ReverbRate, 0);
    if (FAILED(hr)) {
        m_ReverbSendMixer->Connect(NULL);
        node->Release();
        delete processor;
        DropMixer(&m_ReverbSendMixer);
        return hr;
    }
    node->Release();  // the reverb-send mixer holds it as its sink
    m_ReverbSendNode = node;
    m_ReverbProcessor = processor;
    m_EnvironmentListener->AttachReverbProcessor(processor);
    return S_OK;
}

HRESULT CEffectsFilter::BuildOutputGraph() {
    PAGED_CODE();
    HRESULT hr;
    const ULONG deviceChannels = DeviceChannelsOf(m_ActiveSpeakerConfig);
    CEngineParams *params = m_EngineParams;

    m_MainMixer = MakeMixer(params, m_OutputRate, m_ProcessingRate, m_MaxOutputChannels, kMixerKindMain, &hr);
    if (m_MainMixer == NULL) return hr;
    m_MainMixer->PropagateSpeakerType(m_ActiveSpeakerConfig);

    // The stream becomes the main mixer's sink; the mixer holds the only reference from then on.
    CFxOutputStream *stream = new CFxOutputStream();
    if (stream == NULL) return E_OUTOFMEMORY;
    stream->AddRef();
    hr = stream->Init(this, m_MainMixer, m_ActiveSpeakerConfig, m_ProcessingRate, m_OutputRate, m_MaxOutputChannels,
                      m_ChannelMap, m_VectorPath);
    if (FAILED(hr)) {
        stream->Release();
        return hr;
    }
    stream->Release();
    m_OutputStream = stream;
    if (m_StereoInput != NULL) stream->AttachStereoInput(static_cast<IBlockSink *>(m_StereoInput));
    if (m_OutputTap != NULL) stream->AttachOutputTapInput(static_cast<IBlockSink *>(m_OutputTap));

    WAVEFORMATEX *format;
    UCHAR record[kDeviceFormatBytes] = {};
    format = reinterpret_cast<WAVEFORMATEX *>(record);
    const ULONG width = params->OutputWidth;
    const WORD bits = width == 0 ? 16 : width == 1 ? 24 : 32;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = WORD(deviceChannels);
    format->nSamplesPerSec = m_OutputRate;
    format->wBitsPerSample = bits;
    format->nBlockAlign = WORD(bits * deviceChannels / 8);
    format->nAvgBytesPerSec = m_OutputRate * format->nBlockAlign;
    PVOID renderOutput = NULL;
    hr = OnHostRequest(1, &renderOutput, static_cast<PUNKNOWN>(static_cast<IBlockSink *>(stream)), record, 0);
    if (FAILED(hr)) {
        m_MainMixer->Release();
        m_MainMixer = NULL;
        m_OutputStream = NULL;
        return hr;
    }

    if (m_EnvironmentListener != NULL) {
        m_ReverbSendMixer = MakeMixer(params, m_OutputRate, m_ReverbRate, 2, kMixerKindReverbSend, &hr);
        if (m_ReverbSendMixer == NULL) return hr;
        hr = MakeReverbChain();
        if (FAILED(hr)) return hr;
        if (m_EnvironmentListener->Model() == REVERB_MODEL_I3DL2 || m_EnvironmentDeferred) {
            m_EnvironmentListener->SetI3dl2Properties(&m_StoredI3dl2, m_EnvironmentDeferred);
        } else {
            m_EnvironmentListener->StageI3dl2Properties(&m_SecondEnvironment);
            m_I3dl2DefaultsInUse = 0;
        }
    }

    m_Mixer44k = MakeMixer(params, m_OutputRate, 44100, m_MaxOutputChannels, kMixerKind44k, &hr);
    if (m_Mixer44k == NULL) return hr;
    hr = m_MainMixer->AddTapAtRate(m_Mixer44k, 44100, 1, 1);
    if (FAILED(hr)) return hr;
    m_Mixer44k->PropagateSpeakerType(m_ActiveSpeakerConfig);

    m_StereoMixer = MakeMixer(params, m_OutputRate, m_ProcessingRate, 2, kMixerKindStereo, &hr);
    if (m_StereoMixer == NULL) return hr;
    hr = MakeUpmixNode(this, m_StereoMixer, m_MainMixer, m_ActiveSpeakerConfig, m_ProcessingRate, m_MaxOutputChannels,
                       0, &m_StereoUpmix);
    if (FAILED(hr)) return hr;
    m_StereoMixer->PropagateSpeakerType(m_ActiveSpeakerConfig);

    if (m_MaxOutputChannels > 6) {
        m_MultichannelMixer =
            MakeMixer(params, m_OutputRate, m_ProcessingRate, m_MaxOutputChannels, kMixerKindMultichannel, &hr);
        if (m_MultichannelMixer == NULL) return hr;
        hr = MakeUpmixNode(this, m_MultichannelMixer, m_MainMixer, m_ActiveSpeakerConfig, m_ProcessingRate,
                           m_MaxOutputChannels, 1, &m_MultichannelUpmix);
        if (FAILED(hr)) return hr;
        m_MultichannelMixer->PropagateSpeakerType(m_ActiveSpeakerConfig);
    }

    // A mixer runs at 44100 Hz or more: at 8000 Hz the switch cannot give a high-rate mixer, and
    // voices there go to the processing-rate mixers.
    if (m_OutputRate >= 96000 || (params->ForceHighRate && m_OutputRate >= 44100)) {
        m_HighRateMixer = MakeMixer(params, m_OutputRate, m_OutputRate, m_MaxOutputChannels, kMixerKindHighRate, &hr);
        if (m_HighRateMixer == NULL) return hr;
        hr = m_OutputStream->CreateHighRateTap(m_HighRateMixer);
        if (FAILED(hr)) {
            DropMixer(&m_HighRateMixer);
            return hr;
        }
        m_HighRateMixer->PropagateSpeakerType(m_ActiveSpeakerConfig);
    }

    if (m_HostToldOfSpeakers) m_Host->OnSpeakerConfig(m_ActiveSpeakerConfig);

    hr = m_MainMixer->StartSink();
    if (FAILED(hr)) return hr;
    CMixer *others[] = {m_ReverbSendMixer, m_Mixer44k, m_StereoMixer, m_MultichannelMixer, m_HighRateMixer};
    for (CMixer *mixer : others) {
        if (mixer != NULL) mixer->StartSink();
    }

    // The sound buffers get voices on the new mixers.
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
        m_BufferCursor = entry->Flink;
        AcquireHardwareVoice(CSoundBuffer::FromListEntry(entry), 0);
    }
    m_BufferCursor = NULL;

    m_MainMixer->ForwardToSink(ULONG(ULONG64(params->LatencyMs) * m_OutputRate / 1000));
    if (m_EnvironmentListener != NULL) m_EnvironmentListener->Commit();

    // Built before the gate opens: a period that starts right after sees the whole graph.
    m_GraphBuilt = 1;
    if (m_GraphHoldsGate) {
        m_GraphHoldsGate = 0;
        LeaveRenderGate();
    }
    return S_OK;
}

void CEffectsFilter::TearDownOutputGraph() {
    PAGED_CODE();
    // A teardown after a failed build finds the gate already held: entering again would keep
    // rendering off after the next successful build.
    if (!m_GraphHoldsGate) {
        m_GraphHoldsGate = 1;
        InterlockedIncrement(&m_RenderGate);
    }
    m_Events->Wait(kFilterEventRenderPeriod);

    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
        m_BufferCursor = entry->Flink;
        CSoundBuffer::FromListEntry(entry)->ReleaseMixerVoice();
    }
    m_BufferCursor = NULL;

    // The mixer holds the node, which frees the processor's buffers when it goes.
    DropMixer(&m_ReverbSendMixer);
    m_ReverbSendNode = NULL;
    if (m_EnvironmentListener != NULL && m_ReverbProcessor != NULL) m_EnvironmentListener->AttachReverbProcessor(NULL);
    delete m_ReverbProcessor;
    m_ReverbProcessor = NULL;
    DropMixer(&m_Mixer44k);
    DropMixer(&m_StereoMixer);
    m_StereoUpmix = NULL;
    DropMixer(&m_MultichannelMixer);
    m_MultichannelUpmix = NULL;
    DropMixer(&m_HighRateMixer);
    if (m_MainMixer != NULL) {
        m_MainMixer->StopSink();
        m_OutputStream = NULL;
        m_MainMixer->Release();
        m_MainMixer = NULL;
    }
    m_GraphBuilt = 0;
}

HRESULT CEffectsFilter::ApplySpeakerConfig() {
    PAGED_CODE();
    const ULONG value = m_RequestedSpeakerConfig;
    if (!IsValidSpeakerConfig(value)) return E_INVALIDARG;
    TearDownOutputGraph();
    m_ActiveSpeakerConfig = value;
    m_EngineParams->SpeakerMode = value & 0xFF;
    if (m_HostToldOfSpeakers) {
        const NTSTATUS status = m_Host->OnSpeakerConfig(value);
        if (!NT_SUCCESS(status)) return HRESULT(status);
    }
    return BuildOutputGraph();
}

STDMETHODIMP CEffectsFilter::SetSpeakerConfig(ULONG SpeakerConfig) {
    PAGED_CODE();
    const ULONG previous = m_RequestedSpeakerConfig;
    m_RequestedSpeakerConfig = SpeakerConfig;
    if (IsValidSpeakerConfig(SpeakerConfig)) {
        TearDownOutputGraph();
        m_ActiveSpeakerConfig = SpeakerConfig;
        m_EngineParams->SpeakerMode = SpeakerConfig & 0xFF;
        NTSTATUS status = STATUS_SUCCESS;
        if (m_HostToldOfSpeakers) status = m_Host->OnSpeakerConfig(SpeakerConfig);
        if (NT_SUCCESS(status) && SUCCEEDED(BuildOutputGraph())) return S_OK;
    }
    // 5.1 that cannot be had falls back to quad, keeping the third byte.
    if ((SpeakerConfig & 0xFF) == kSpeakerMode51) {
        m_RequestedSpeakerConfig = (((SpeakerConfig >> 16) & 0xFF) << 16) + kSpeakerModeQuad;
        if (SUCCEEDED(ApplySpeakerConfig())) return S_OK;
    }
    m_RequestedSpeakerConfig = previous;
    return ApplySpeakerConfig();
}

STDMETHODIMP CEffectsFilter::SetOutputRate(ULONG SpeakerConfig, ULONG OutputRate) {
    PAGED_CODE();
    if (!IsOutputRate(OutputRate)) return E_INVALIDARG;
    SetRates(OutputRate, 0);
    return SetSpeakerConfig(SpeakerConfig);
}
