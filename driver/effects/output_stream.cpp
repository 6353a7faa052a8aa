#include "output_stream.h"

#include "auto_volume.h"
#include "builtin_virtualizers.h"
#include "effects_filter.h"
#include "filter_file_virtualizer.h"
#include "gain_conversions.h"
#include "mix_tap.h"
#include "output_convert.h"
#include "output_stage_builders.h"
#include "output_stages.h"
#include "stereo_post_filter.h"
#include "virtual_speaker_shifter.h"

const ULONG kDefaultOutputChannelMap[kEngineChannels] = {0, 1, 4, 5, 2, 3, 6, 7};

namespace {

constexpr ULONG kReaderBit = kEngineReaderOutputStream;
constexpr ULONG kKeyShifterFrames = 140;
constexpr ULONG kKeyShifterQuality = 1;
constexpr float kBassCrossoverHz = 100.0f;
constexpr ULONG kWorkBufferFrames = 512;

struct SpeakerLayout {
    ULONG Config;
    ULONG OutputChannels;
    ULONG MainSpeakers;
    ULONG Lfe;
};

// Configuration 2 (mono) is stored as 4 before the look-up.
const SpeakerLayout kLayouts[] = {
    {1, 2, 2, 0}, {3, 4, 4, 0}, {4, 2, 2, 0}, {5, 4, 4, 0}, {6, 6, 5, 1}, {7, 8, 7, 1}, {19, 6, 4, 1}, {20, 6, 2, 1},
};

const SpeakerLayout *FindLayout(ULONG Config) {
    for (const SpeakerLayout &layout : kLayouts)
        if (layout.Config == Config) return &layout;
    return nullptr;
}

// Internal channel of each peak entry, in output order, by output channel count.
const ULONG kPeakOrder[kEngineChannels] = {0, 1, 4, 5, 2, 3, 6, 7};
const ULONG kPeakOrderQuad[4] = {0, 1, 2, 3};

}  // namespace

CFxOutputStream::CFxOutputStream()
    : CFxUnknown(nullptr),
      m_MainMixer(nullptr),
      m_StereoInput(nullptr),
      m_OutputTapInput(nullptr),
      m_Downstream(nullptr),
      m_Filter(nullptr),
      m_Engine(nullptr),
      m_SpeakerShifter(nullptr),
      m_Equalizer(nullptr),
      m_KeyShifter(nullptr),
      m_BassManager(nullptr),
      m_Virtualizer(nullptr),
      m_Upsampler{},
      m_Decimator{},
      m_Dither{},
      m_HighRateTap(nullptr),
      m_AutoVolume(nullptr),
      m_PostFilter(nullptr),
      m_ReaderBit(kReaderBit),
      m_SpeakerConfig(0),
      m_OutputChannels(0),
      m_InputChannels(0),
      m_MainSpeakers(0),
      m_Lfe(0),
      m_BlockLength(0),
      m_ProcessingRate(0),
      m_OutputRate(0),
      m_WidthCode(0),
      m_BufferArea(nullptr),
      m_Channel{},
      m_Staging{},
      m_WorkLeft(nullptr),
      m_WorkRight(nullptr),
      m_StagingFrames(0),
      m_VectorPath(0),
      m_ShifterEnabled(0),
      m_ChannelMap{},
      m_OutputChannelMap{},
      m_KeyShiftActive(0),
      m_VocalCancelActive(0),
      m_VocalCancelLevel(0),
      m_KeyShiftLevel(0) {
    for (float &gain : m_ChannelGain) gain = 1.0f;
    RtlCopyMemory(m_ChannelMap, kDefaultOutputChannelMap, sizeof(m_ChannelMap));
}

CFxOutputStream::~CFxOutputStream() {
    if (m_Downstream) m_Downstream->Release();
    DetachInput(&m_StereoInput);
    DetachInput(&m_OutputTapInput);
    AlignedPoolFree(m_BufferArea);
    if (m_SpeakerShifter) m_SpeakerShifter->Destroy();
    if (m_Equalizer) m_Equalizer->Destroy();
    if (m_KeyShifter) m_KeyShifter->Destroy();
    if (m_BassManager) m_BassManager->Destroy();
    if (m_Virtualizer) m_Virtualizer->Destroy();
    if (m_AutoVolume) m_AutoVolume->Destroy();
    if (m_PostFilter) m_PostFilter->Destroy();
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        if (m_Upsampler[i]) m_Upsampler[i]->Destroy();
        if (m_Decimator[i]) m_Decimator[i]->Destroy();
        if (m_Dither[i]) m_Dither[i]->Destroy();
    }
    if (m_HighRateTap) m_HighRateTap->Release();
}

HRESULT CFxOutputStream::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_INodeControl)) {
        *Interface = static_cast<INodeControl *>(this);
    } else if (IsEqualGUID(Iid, IID_IBlockSink)) {
        *Interface = static_cast<IBlockSink *>(this);
    } else {
        *Interface = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CFxOutputStream::Init(CEffectsFilter *Filter, PMIXERNODE MainMixer, ULONG SpeakerConfig, ULONG ProcessingRate,
                              ULONG OutputRate, ULONG InputChannels, const ULONG *ChannelMap, ULONG VectorPath) {
    PAGED_CODE();
    if (!Filter || !MainMixer || !Filter->EngineParams() || (InputChannels != 6 && InputChannels != 8))
        return E_INVALIDARG;
    ULONG config = SpeakerConfig & 0xFF;
    if (config == kSpeakerModeMono) config = kSpeakerModeStereo;
    const SpeakerLayout *layout = FindLayout(config);
    if (!layout) return E_INVALIDARG;

    m_Filter = Filter;
    m_Engine = Filter->EngineParams();
    m_VectorPath = VectorPath;
    m_ProcessingRate = ProcessingRate;
    m_OutputRate = OutputRate;
    m_InputChannels = InputChannels;
    m_ShifterEnabled = m_Engine->GetShifterEnable(m_ReaderBit);
    m_BlockLength = ProcessingRate == 96000 ? 256 : ProcessingRate == 192000 ? 512 : 128;

    m_SpeakerConfig = config;
    m_OutputChannels = layout->OutputChannels;
    m_MainSpeakers = layout->MainSpeakers;
    m_Lfe = layout->Lfe;

    HRESULT hr = AllocateBuffers();
    if (FAILED(hr)) return hr;
    hr = SetChannelMap(ChannelMap ? ChannelMap : kDefaultOutputChannelMap);
    if (FAILED(hr)) return hr;

    m_SpeakerShifter = CVirtualSpeakerShifter::Create(m_InputChannels, m_SpeakerConfig);
    if (m_SpeakerShifter) {
        for (ULONG i = 0; i < m_InputChannels; ++i)
            m_SpeakerShifter->SetChannelPosition(i, m_Engine->Azimuth[i], m_Engine->DistanceGain[i]);
        InterlockedExchange(&m_Engine->ShifterDirty, kEngineDirtyAll);
    }
    const ULONG eqChannels = m_OutputChannels < m_InputChannels ? m_OutputChannels : m_InputChannels;
    m_Equalizer = CreateGraphicEqStage(m_Channel, eqChannels, m_Filter);
    m_PostFilter = CreateStereoPostFilterStage();

    // The key shifter is made here, not when key shift is switched on: that happens before a
    // block, on the render path, which allocates nothing.
    m_KeyShifter = CreateKeyShifterStage(m_Filter, m_InputChannels, kKeyShifterFrames, kKeyShifterQuality);
    m_VocalCancelLevel = LONG(m_Engine->VocalCancelLevel);
    m_VocalCancelActive = m_Engine->EnableVocalCancel && m_Engine->EnableKaraoke;
    SetKeyShiftLevel(LONG(m_Engine->KeyShiftLevel));
    EnableKeyShift(m_Engine->EnableKeyShift && m_Engine->EnableKaraoke);

    InterlockedOr(&m_Engine->ChannelVolumeDirty, LONG(m_ReaderBit));
    const ULONG framesPerCall = OutputRate == 96000 ? 256 : OutputRate == 192000 ? 512 : 128;
    m_AutoVolume = CAutoVolume::Create(m_OutputChannels, framesPerCall, m_Engine, m_VectorPath);
    UpdateChannelVolumes();
    if (m_AutoVolume) {
        m_AutoVolume->Prepare(m_OutputRate);
        m_AutoVolume->SetEnable(m_Engine->CalviraParams);
    }

    if (m_Engine->IsDHActive() || m_Engine->IsDVSActive()) EnableVirtualizer(1);

    m_BassManager = CreateBassManagerStage(m_Engine, m_MainSpeakers, m_Lfe, kBassCrossoverHz, m_ProcessingRate, 0);

    m_WidthCode = m_Engine->OutputWidth;
    hr = CreateChannelObjects();
    if (FAILED(hr)) return hr;

    // Last, so that a stream whose Init failed was never the mixer's sink.
    PBLOCKSINK mixerSink = nullptr;
    hr = MainMixer->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&mixerSink));
    if (FAILED(hr)) return hr;
    mixerSink->Release();
    m_MainMixer = MainMixer;
    mixerSink->Connect(static_cast<PNODECONTROL>(this));
    return S_OK;
}

HRESULT CFxOutputStream::AllocateBuffers() {
    // Every plane exists whatever the layout: the fold-downs read all eight.
    const ULONG planeFloats = kOutputPlaneHistory + m_BlockLength;
    m_StagingFrames = 4 * m_BlockLength;
    const ULONG workFrames = m_StagingFrames > kWorkBufferFrames ? m_StagingFrames : kWorkBufferFrames;
    const SIZE_T bytes =
        (SIZE_T(kEngineChannels) * planeFloats + SIZE_T(m_OutputChannels) * m_StagingFrames) * sizeof(float) +
        2 * SIZE_T(workFrames) * sizeof(LONG);
    m_BufferArea = AlignedPoolAlloc(bytes);
    if (!m_BufferArea) return E_OUTOFMEMORY;
    RtlZeroMemory(m_BufferArea, bytes);

    PFLOAT next = static_cast<PFLOAT>(m_BufferArea);
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        m_Channel[i] = next + kOutputPlaneHistory;
        next += planeFloats;
    }
    for (ULONG i = 0; i < m_OutputChannels; ++i) {
        m_Staging[i] = next;
        next += m_StagingFrames;
    }
    m_WorkLeft = reinterpret_cast<PLONG>(next);
    m_WorkRight = m_WorkLeft + workFrames;
    return S_OK;
}

HRESULT CFxOutputStream::CreateChannelObjects() {
    for (ULONG i = 0; i < m_OutputChannels; ++i) {
        if (m_OutputRate == 192000) {
            m_Upsampler[i] = CreateUpsampler4xStage();
            if (!m_Upsampler[i]) return E_OUTOFMEMORY;
        } else if (m_OutputRate == 8000) {
            m_Decimator[i] = CreateDecimator6xStage();
            if (!m_Decimator[i]) return E_OUTOFMEMORY;
        }
        if (m_Engine->DitherEnable) {
            m_Dither[i] = CreateDither16Stage();
            if (!m_Dither[i]) return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

BOOLEAN CFxOutputStream::BuildOutputChannelMap(const ULONG *Map, ULONG *OutputMap) const {
    ULONG found = 0;
    for (ULONG i = 0; i < kEngineChannels && found < m_OutputChannels; ++i) {
        const ULONG channel = Map[i];
        if (channel >= kEngineChannels) return FALSE;
        BOOLEAN take;
        switch (m_OutputChannels) {
            case 2:
                take = channel <= 1;
                break;
            case 4:
                take = channel <= 3;
                break;
            case 6:
                take = channel <= 5;
                break;
            default:
                take = TRUE;
                break;
        }
        if (take) OutputMap[found++] = channel;
    }
    return found == m_OutputChannels;
}

HRESULT CFxOutputStream::SetChannelMap(const ULONG *Map) {
    if (!Map) return E_INVALIDARG;
    ULONG map[kEngineChannels];
    RtlCopyMemory(map, m_ChannelMap, sizeof(map));
    const ULONG count = m_OutputChannels > m_InputChannels ? m_OutputChannels : m_InputChannels;
    for (ULONG i = 0; i < count && i < kEngineChannels; ++i) map[i] = Map[i];
    for (ULONG channel : map)
        if (channel >= kEngineChannels) return E_INVALIDARG;
    ULONG outputMap[kEngineChannels] = {};
    if (!BuildOutputChannelMap(map, outputMap)) return E_INVALIDARG;
    RtlCopyMemory(m_ChannelMap, map, sizeof(map));
    RtlCopyMemory(m_OutputChannelMap, outputMap, sizeof(outputMap));
    return S_OK;
}

HRESULT CFxOutputStream::GetPeakLevels(SHORT *Levels, ULONG Count) {
    if (!Levels || Count != m_OutputChannels || !m_Engine) return E_INVALIDARG;
    const ULONG *order = Count == 4 ? kPeakOrderQuad : kPeakOrder;
    for (ULONG i = 0; i < Count; ++i) Levels[i] = 0;
    for (ULONG i = 0; i < Count; ++i) Levels[i] = m_Engine->Peaks[order[i]];
    return S_OK;
}

HRESULT CFxOutputStream::EnableKeyShift(ULONG On) {
    if (!On) {
        m_KeyShiftActive = 0;
        return S_OK;
    }
    if (m_KeyShiftActive) return S_OK;
    if (!m_KeyShifter) return E_OUTOFMEMORY;
    m_KeyShifter->Reset();
    m_KeyShifter->SetLevel(m_KeyShiftLevel);
    m_KeyShiftActive = 1;
    return S_OK;
}

void CFxOutputStream::SetKeyShiftLevel(LONG Level) {
    m_KeyShiftLevel = Level;
    if (m_KeyShiftActive && m_KeyShifter) m_KeyShifter->SetLevel(Level);
}

ULONG CFxOutputStream::EnableVirtualizer(ULONG On) {
    PAGED_CODE();
    if (!m_Engine) return 0;
    const ULONG value = m_SpeakerConfig == kSpeakerModeHeadphones ? m_Engine->DHRoom : m_Engine->DVSMode;
    if (!On) return 1;
    if (m_Virtualizer) {
        if (m_Engine->DHEnable == 0) {
            m_Virtualizer->Reload();
            m_Virtualizer->SetRoomAndMode(value, m_ProcessingRate);
        }
        return 1;
    }
    CFilterData *data = m_Filter->FilterData();
    if (!data || !data->Blocks[0]) return 0;
    IVirtualizerStage *virtualizer = CreateFilterFileVirtualizer(data, m_Filter);
    if (!virtualizer) return 0;
    virtualizer->SetRoomAndMode(value, m_ProcessingRate);
    m_Virtualizer = virtualizer;
    return 1;
}

void CFxOutputStream::SetVirtualizerRoom(ULONG Value) {
    if (m_Virtualizer) m_Virtualizer->SetRoomAndMode(Value, m_ProcessingRate);
}

void CFxOutputStream::SetVirtualChannelPosition(ULONG Index, float Azimuth, LONG Gain) {
    if (m_SpeakerShifter) m_SpeakerShifter->SetChannelPosition(Index, Azimuth, Gain);
}

void CFxOutputStream::SetCalvira(ULONG Value) {
    if (m_AutoVolume) m_AutoVolume->SetEnable(Value);
}

HRESULT CFxOutputStream::AttachInput(PBLOCKSINK *Slot, PUNKNOWN Node) {
    PAGED_CODE();
    if (!Node) return E_INVALIDARG;
    if (*Slot) return E_FAIL;
    PBLOCKSINK sink = nullptr;
    HRESULT hr = Node->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink));
    if (FAILED(hr) || !sink) return FAILED(hr) ? hr : E_NOINTERFACE;
    sink->Release();
    sink->Connect(static_cast<PNODECONTROL>(this));
    *Slot = sink;
    return S_OK;
}

void CFxOutputStream::DetachInput(PBLOCKSINK *Slot) {
    if (!*Slot) return;
    (*Slot)->Connect(nullptr);
    *Slot = nullptr;
}

HRESULT CFxOutputStream::AttachStereoInput(PUNKNOWN Node) {
    return AttachInput(&m_StereoInput, Node);
}
void CFxOutputStream::DetachStereoInput() {
    DetachInput(&m_StereoInput);
}
HRESULT CFxOutputStream::AttachOutputTapInput(PUNKNOWN Node) {
    return AttachInput(&m_OutputTapInput, Node);
}
void CFxOutputStream::DetachOutputTapInput() {
    DetachInput(&m_OutputTapInput);
}

HRESULT CFxOutputStream::CreateHighRateTap(PMIXERNODE Mixer) {
    PAGED_CODE();
    if (!Mixer) return E_INVALIDARG;
    CMixTap *tap = new CMixTap();
    if (!tap) return E_OUTOFMEMORY;
    tap->AddRef();
    tap->Init(nullptr, Mixer, 1, 1);
    if (m_HighRateTap) m_HighRateTap->Release();
    m_HighRateTap = tap;
    return Mixer->Connect(static_cast<PNODECONTROL>(tap));
}

// ---- INodeControl: the main mixer's sink operations, on to the device end ----------------------

STDMETHODIMP_(NTSTATUS) CFxOutputStream::Connect(PNODECONTROL Node) {
    if (Node) Node->AddRef();
    if (m_Downstream) m_Downstream->Release();
    m_Downstream = Node;
    return STATUS_SUCCESS;
}

STDMETHODIMP CFxOutputStream::Start() {
    if (m_Equalizer) m_Equalizer->ResetLevels();
    return m_Downstream ? m_Downstream->Start() : E_FAIL;
}

STDMETHODIMP CFxOutputStream::Stop() {
    return m_Downstream ? m_Downstream->Stop() : E_FAIL;
}

// DISPATCH_LEVEL
STDMETHODIMP CFxOutputStream::Update() {
    if (m_Downstream) m_Downstream->Update();
    return S_OK;
}

// DISPATCH_LEVEL
STDMETHODIMP CFxOutputStream::GetPosition(PULONG Values) {
    return m_Downstream ? m_Downstream->GetPosition(Values) : E_FAIL;
}

STDMETHODIMP CFxOutputStream::Realign(ULONG Frames) {
    return m_Downstream ? m_Downstream->Realign(Frames) : E_FAIL;
}

// DISPATCH_LEVEL
STDMETHODIMP_(BOOL) CFxOutputStream::HasRoom(ULONG Frames) {
    return m_Downstream ? m_Downstream->HasRoom(Frames) : 0;
}

// ---- The block path (DISPATCH_LEVEL) ------------------------------------------------------------

STDMETHODIMP_(NTSTATUS) CFxOutputStream::Render(PUCHAR Ring, ULONG RingSize, PULONG Position) {
    if (!m_MainMixer || !m_BufferArea) return STATUS_UNSUCCESSFUL;
    if (!Ring || !Position || *Position >= RingSize) return STATUS_INVALID_PARAMETER;

    PFLOAT *ch = m_Channel;
    const ULONG B = m_BlockLength;
    NTSTATUS status = m_InputChannels == 6
                          ? m_MainMixer->ReadSix(ch[0], ch[1], ch[2], ch[3], ch[4], ch[5], B)
                          : m_MainMixer->ReadEight(ch[0], ch[1], ch[2], ch[3], ch[4], ch[5], ch[6], ch[7], B);
    if (status != 0) return status;

    PrepareBlock();

    CFilterEvents *events = m_Filter->Events();
    if (events) events->Clear(kFilterEventOutputBlock);
    if (m_KeyShiftActive && m_KeyShifter) m_KeyShifter->Process(ch, B);
    if (events) events->Set(kFilterEventOutputBlock);

    if (m_VocalCancelActive) VocalCancel(ch, B, m_OutputChannels, m_VocalCancelLevel);
    if (m_StereoInput) FeedStereoInput();
    FoldAndSpatialise();
    if (m_Equalizer) m_Equalizer->Process(B);
    if (m_SpeakerConfig == kSpeakerModeStereo && m_PostFilter && m_Engine->PostFilterSet != 0)
        m_PostFilter->Process(m_OutputRate, ch[0], ch[1], B, m_Engine->PostFilterSet, 0);
    if (m_InputChannels == 6 && m_OutputChannels == 8) RearToBackCopy(ch, B);
    if (m_BassManager && m_Engine->BassBypass == 0) m_BassManager->Process(ch, B);
    if (m_Engine->MuteSubwoofer && m_OutputChannels > 4) RtlZeroMemory(ch[kOutLfe], B * sizeof(float));

    const ULONG outputFrames = RateStage();
    if (m_HighRateTap) {
        // The staging buffers hold output-rate frames; the high-rate mixer is planned for them.
        ULONG hasData = 1;
        m_HighRateTap->Write(m_Staging[0], m_Staging[1], &hasData, outputFrames, 0);
    }
    if (m_AutoVolume) m_AutoVolume->Process(m_Staging, outputFrames);
    if (m_Engine->DitherEnable && m_WidthCode == kOutputWidth16) {
        for (ULONG i = 0; i < m_OutputChannels; ++i)
            if (m_Dither[i]) m_Dither[i]->Process(m_Staging[i], outputFrames);
    }

    // A ring that cannot hold one block would be overrun by the second segment.
    const ULONG frameBytes = m_OutputChannels * OutputSampleBytes(m_WidthCode);
    if (ULONGLONG(outputFrames) * frameBytes > RingSize) return STATUS_BUFFER_TOO_SMALL;
    WriteRing(Ring, RingSize, Position, outputFrames);
    return STATUS_SUCCESS;
}

void CFxOutputStream::PrepareBlock() {
    if (ULONG(m_Engine->ShifterDirty) & m_ReaderBit) m_ShifterEnabled = m_Engine->GetShifterEnable(m_ReaderBit);

    // Taking the whole word before reading leaves a change made meanwhile for the next block.
    if (InterlockedExchange(&m_Engine->KaraokeChangeBits, 0) != 0) {
        EnableKeyShift(m_Engine->EnableKaraoke && m_Engine->EnableKeyShift);
        m_VocalCancelActive = m_Engine->EnableVocalCancel && m_Engine->EnableKaraoke;
        SetKeyShiftLevel(LONG(m_Engine->KeyShiftLevel));
        m_VocalCancelLevel = LONG(m_Engine->VocalCancelLevel);
    }
    UpdateChannelVolumes();
}

void CFxOutputStream::UpdateChannelVolumes() {
    if (!(ULONG(m_Engine->ChannelVolumeDirty) & m_ReaderBit)) return;
    LONG *volumes = nullptr;
    m_Engine->GetChannelVolumes(&volumes, m_ReaderBit);
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        // Pairs beyond the layout keep their gains.
        if (i >= 2 && i >= m_OutputChannels) break;
        m_ChannelGain[i] = float(DecibelToGain(volumes[i])) / 1024.0f;
    }
    if (m_AutoVolume) m_AutoVolume->SetChannelGains(m_ChannelGain);
}

void CFxOutputStream::FeedStereoInput() {
    UpmixParam upmix;
    m_Engine->GetUpmixParams(&upmix, m_ReaderBit);
    PFLOAT *ch = m_Channel;
    const ULONG B = m_BlockLength;
    ULONG has[4] = {1, 1, 1, 1};
    if (upmix.Enable == 0 || m_OutputChannels == 2) {
        m_StereoInput->MixStereo(ch[0], ch[1], &has[0], B, 0);
    } else if (m_OutputChannels == 4) {
        m_StereoInput->MixQuad(ch[0], ch[1], &has[0], ch[2], ch[3], &has[1], B, 0);
    } else if (m_OutputChannels == 6) {
        m_StereoInput->MixSix(ch[0], ch[1], &has[0], ch[2], ch[3], &has[1], ch[4], ch[5], &has[2], B, 0);
    } else {
        m_StereoInput->MixEight(ch[0], ch[1], &has[0], ch[2], ch[3], &has[1], ch[4], ch[5], &has[2], ch[6], ch[7],
                                &has[3], B, 0);
    }
}

void CFxOutputStream::FoldAndSpatialise() {
    PFLOAT *ch = m_Channel;
    const ULONG B = m_BlockLength;
    const ULONG config = m_SpeakerConfig;
    const BOOLEAN style = m_Engine->FoldDownStyle != 0;
    const BOOLEAN virtualizerActive = m_Engine->IsVirtualizerActive();
    const BOOLEAN shifter = m_ShifterEnabled && m_SpeakerShifter;

    if (m_Engine->HasOption(kEngineOptionMatrixFold)) {
        if (style)
            MatrixFoldDown(ch, B, config, virtualizerActive);
        else
            FoldDown(ch, B, config, m_InputChannels, virtualizerActive);
        if (m_MainSpeakers == 2 && m_Virtualizer) m_Virtualizer->Process(ch, B);
        return;
    }
    if (m_MainSpeakers != 2) {
        if (shifter)
            m_SpeakerShifter->Process(ch, B);
        else if (style && !m_ShifterEnabled)
            FoldDownWeighted(ch, B, config, m_InputChannels, virtualizerActive);
        else
            FoldDown(ch, B, config, m_InputChannels, virtualizerActive);
        return;
    }
    if (shifter) m_SpeakerShifter->Process(ch, B);
    if (virtualizerActive) {
        if (m_Virtualizer && ((m_Engine->DHEnable && config == kSpeakerModeHeadphones) ||
                              (m_Engine->DVSEnable && config == kSpeakerModeStereo))) {
            if (m_InputChannels == 8) FoldSidesForVirtualizer(ch, B, config, m_InputChannels, TRUE);
            m_Virtualizer->Process(ch, B);
        } else if (config == kSpeakerModeHeadphones && m_Engine->BuiltinHeadphoneEnable && m_Engine->BuiltinHeadphone) {
            ProcessBuiltinHeadphone(m_Engine->BuiltinHeadphone, ch, B);
        } else if (config == kSpeakerModeStereo && m_Engine->BuiltinSpeakerEnable && m_Engine->BuiltinSpeaker) {
            ProcessBuiltinSpeaker(m_Engine->BuiltinSpeaker, ch, B);
        }
        return;
    }
    if (m_Engine->HasOption(kEngineOptionHeadphoneSideFold) && config == kSpeakerModeHeadphones)
        FoldSidesForVirtualizer(ch, B, config, m_InputChannels, FALSE);
    else if (style && !m_ShifterEnabled)
        FoldDownWeighted(ch, B, config, m_InputChannels, FALSE);
    else
        FoldDown(ch, B, config, m_InputChannels, FALSE);
}

ULONG CFxOutputStream::RateStage() {
    const ULONG B = m_BlockLength;
    if (m_OutputRate == 96000 && m_ProcessingRate == 48000) {
        for (ULONG i = 0; i < m_OutputChannels; ++i) Upsample2x(m_Channel[i], m_Staging[i], B);
        return 2 * B;
    }
    if (m_OutputRate == 192000 && m_ProcessingRate == 48000) {
        for (ULONG i = 0; i < m_OutputChannels; ++i) m_Upsampler[i]->Process(m_Channel[i], m_Staging[i], B);
        return 4 * B;
    }
    if (m_OutputRate == 8000) {
        ULONG frames = 0;
        for (ULONG i = 0; i < m_OutputChannels; ++i) frames = m_Decimator[i]->Process(m_Channel[i], m_Staging[i], B);
        return frames < m_StagingFrames ? frames : m_StagingFrames;
    }
    for (ULONG i = 0; i < m_OutputChannels; ++i) RtlCopyMemory(m_Staging[i], m_Channel[i], B * sizeof(float));
    return B;
}

void CFxOutputStream::WriteRing(PUCHAR Ring, ULONG RingSize, PULONG Position, ULONG OutputFrames) {
    const ULONG frameBytes = m_OutputChannels * OutputSampleBytes(m_WidthCode);
    const ULONG P = *Position;
    const ULONG bytes = OutputFrames * frameBytes;
    ULONG first = OutputFrames, second = 0;
    if (bytes > RingSize - P) {
        first = (RingSize - P) / frameBytes;
        second = (bytes - (RingSize - P)) / frameBytes;
    }
    if (first) ConvertOutput(m_Staging, m_OutputChannelMap, m_OutputChannels, m_WidthCode, 0, first, Ring + P);
    if (second) ConvertOutput(m_Staging, m_OutputChannelMap, m_OutputChannels, m_WidthCode, first, second, Ring);
    if (m_OutputTapInput) {
        AddTapSegment(Ring + P, first);
        AddTapSegment(Ring, second);
    }
    *Position = ULONG((ULONGLONG(P) + bytes) % RingSize);
}

// The tap node fills the work buffers with its client's samples in the device's integer form:
// 16-bit values for width code 0, 32-bit values otherwise.
void CFxOutputStream::AddTapSegment(PUCHAR Destination, ULONG Frames) {
    ULONG hasData = 0;
    m_OutputTapInput->MixStereo(reinterpret_cast<PFLOAT>(m_WorkLeft), reinterpret_cast<PFLOAT>(m_WorkRight), &hasData,
                                Frames, 0);
    AddOutputTap(Destination, m_OutputChannels, m_WidthCode, m_WorkLeft, m_WorkRight, Frames);
}
