#include "mic_effect.h"

#include "effects_filter.h"
#include "gain_conversions.h"
#include "key_shifter.h"
#include "voice_chunk.h"
#include "voice_reverb.h"

const MicEffectPreset MicEffectPresetTable[kMicEffectPresetCount] = {
    {-96 * 65536, 0},  // the dry voice: no audible echo
    {0, -6},          {5 * 65536, 10}, {0, -3}, {0, 5},
};

namespace {

constexpr SIZE_T kMicWorkAreaBytes = 1024;
constexpr SIZE_T kMicPlaneBytes = kVoiceChunkFrames * sizeof(SHORT);
constexpr ULONG kKeyShifterBlock = 256;

ULONG EchoLevelToSend(LONG Level) {
    const ULONG gain = DecibelToGain(Level);
    return gain > 4095 ? 0xFFFF : gain * 16;
}

}  // namespace

CMicEffect::CMicEffect(CEffectsFilter *Owner)
    : CFxUnknown(NULL),
      m_Owner(Owner),
      m_EchoOn(0),
      m_KeyShiftOn(0),
      m_Enabled(0),
      m_EchoSendLevel(0),
      m_ChunkFill(0),
      m_KeyShift(0),
      m_KeyShifter(NULL),
      m_VoiceReverb(NULL),
      m_WorkArea(NULL),
      m_Input{},
      m_Output{},
      m_Mode(-1),
      m_Preset(-1) {}

CMicEffect::~CMicEffect() {
    if (m_KeyShifter != NULL) delete m_KeyShifter;
    if (m_VoiceReverb != NULL) delete m_VoiceReverb;
    if (m_WorkArea != NULL) AlignedPoolFree(m_WorkArea);
}

HRESULT CMicEffect::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IMicEffect)) {
        *Interface = static_cast<IMicEffect *>(this);
        AddRef();
        return S_OK;
    }
    *Interface = NULL;
    return E_NOINTERFACE;
}

// A mode or enable before any preset was accepted uses the dry preset 0.
const MicEffectPreset &CMicEffect::CurrentPreset() const {
    return MicEffectPresetTable[m_Preset >= 0 ? m_Preset : 0];
}

ULONG CMicEffect::PresetSendLevel() const {
    return ULONG(DecibelToGain(CurrentPreset().EchoLevel)) * 16;
}

void CMicEffect::ApplyKeyShift(LONG Semitones) {
    if (Semitones > kKeyShiftMaxLevel) Semitones = kKeyShiftMaxLevel;
    if (Semitones < -kKeyShiftMaxLevel) Semitones = -kKeyShiftMaxLevel;
    m_KeyShift = Semitones;
    if (m_KeyShifter != NULL) m_KeyShifter->SetLevel(Semitones);
}

// PASSIVE_LEVEL.
void CMicEffect::Teardown() {
    CFilterEvents *events = m_Owner != NULL ? m_Owner->Events() : NULL;
    if (events != NULL) events->Wait(kFilterEventEffectProcess);
    m_Enabled = 0;
    if (m_KeyShifter != NULL) {
        m_KeyShifter->FreeBuffer();
        delete m_KeyShifter;
        m_KeyShifter = NULL;
    }
    if (m_VoiceReverb != NULL) {
        m_VoiceReverb->Free();
        delete m_VoiceReverb;
        m_VoiceReverb = NULL;
    }
    if (m_WorkArea != NULL) {
        AlignedPoolFree(m_WorkArea);
        m_WorkArea = NULL;
    }
}

STDMETHODIMP CMicEffect::Enable(ULONG On) {
    PAGED_CODE();
    HRESULT hr = S_OK;
    if (On == 0) {
        m_Enabled = 0;
        goto Done;
    }
    if (m_Enabled) return S_OK;

    m_KeyShifter = new CKeyShifter(NULL);
    m_VoiceReverb = new CVoiceReverb();
    m_WorkArea = AlignedPoolAlloc(kMicWorkAreaBytes);
    if (m_KeyShifter == NULL || m_VoiceReverb == NULL || m_WorkArea == NULL) {
        hr = E_OUTOFMEMORY;
        goto Done;
    }
    RtlZeroMemory(m_WorkArea, kMicWorkAreaBytes);
    for (ULONG ch = 0; ch < 2; ++ch) {
        m_Input[ch] = reinterpret_cast<PSHORT>(static_cast<PUCHAR>(m_WorkArea) + ch * kMicPlaneBytes);
        m_Output[ch] = reinterpret_cast<PSHORT>(static_cast<PUCHAR>(m_WorkArea) + (2 + ch) * kMicPlaneBytes);
    }
    if (!m_KeyShifter->Init(2, kKeyShifterBlock, 0)) {
        hr = E_OUTOFMEMORY;
        goto Done;
    }
    if (m_VoiceReverb->Init(m_Owner) != S_OK) {
        hr = 1;
        goto Done;
    }
    if (m_Mode == kMicEffectModeVoiceChanger) {
        m_VoiceReverb->SetSendLevel(PresetSendLevel());
        ApplyKeyShift(CurrentPreset().KeyShift);
    } else {
        m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
        if (m_Mode < 0) ApplyKeyShift(m_KeyShift);
    }
    m_Enabled = 1;
    return S_OK;

Done:
    Teardown();
    return hr;
}

STDMETHODIMP CMicEffect::EnableEcho(ULONG On) {
    m_EchoOn = On;
    return S_OK;
}

STDMETHODIMP CMicEffect::SetEchoGain(LONG Level) {
    m_EchoSendLevel = EchoLevelToSend(Level);
    if (m_VoiceReverb != NULL) m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
    return S_OK;
}

STDMETHODIMP CMicEffect::SetReverbPreset(const I3dl2ListenerBlock *Block) {
    if (m_VoiceReverb != NULL) m_VoiceReverb->SetListenerBlock(Block);
    return S_OK;
}

STDMETHODIMP CMicEffect::EnableKeyShift(ULONG On) {
    m_KeyShiftOn = On;
    return S_OK;
}

STDMETHODIMP CMicEffect::SetKeyShift(LONG Semitones) {
    ApplyKeyShift(Semitones);
    return S_OK;
}

STDMETHODIMP CMicEffect::SetMode(ULONG Mode) {
    if (Mode > kMicEffectModeVoiceChanger) return E_INVALIDARG;
    m_Mode = LONG(Mode);
    m_EchoOn = 1;
    if (Mode == kMicEffectModeEcho) {
        if (m_VoiceReverb != NULL) m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
        m_KeyShiftOn = 0;
    } else {
        if (m_VoiceReverb != NULL) m_VoiceReverb->SetSendLevel(PresetSendLevel());
        m_KeyShiftOn = 1;
        if (m_KeyShifter != NULL) ApplyKeyShift(CurrentPreset().KeyShift);
    }
    return S_OK;
}

STDMETHODIMP CMicEffect::SetPreset(ULONG Preset) {
    if (Preset >= kMicEffectPresetCount) return E_INVALIDARG;
    m_Preset = LONG(Preset);
    if (m_VoiceReverb != NULL) m_VoiceReverb->SetSendLevel(PresetSendLevel());
    if (m_KeyShifter != NULL) ApplyKeyShift(CurrentPreset().KeyShift);
    return S_OK;
}

// Capture path.
template <class Sample>
HRESULT CMicEffect::ProcessInterleaved(Sample *Frames, LONG Count, ULONG Mix) {
    if (!m_Enabled) return S_OK;
    RunEffectBlock(m_Owner, [&]() {
        FeedVoiceChunks(Frames, Count, m_Input, m_Output, &m_ChunkFill, [this, Mix]() {
            if (!m_Enabled) return;
            if (m_KeyShiftOn) m_KeyShifter->Process16(m_Input, kVoiceChunkFrames);
            if (m_EchoOn) m_VoiceReverb->Process16(m_Input[0], m_Input[1], Mix);
        });
    });
    return S_OK;
}

STDMETHODIMP CMicEffect::Process16(PSHORT Frames, LONG Count, ULONG Mix) {
    return ProcessInterleaved(Frames, Count, Mix);
}

STDMETHODIMP CMicEffect::Process32(PLONG Frames, LONG Count, ULONG Mix) {
    return ProcessInterleaved(Frames, Count, Mix);
}

// Capture path.
STDMETHODIMP CMicEffect::ProcessPlanar16(PSHORT Left, PSHORT Right, ULONG Mix) {
    if (!m_Enabled) return S_OK;
    RunEffectBlock(m_Owner, [&]() {
        PSHORT planes[2] = {Left, Right};
        if (m_KeyShiftOn) m_KeyShifter->Process16(planes, kVoiceChunkFrames);
        if (m_EchoOn) m_VoiceReverb->Process16(Left, Right, Mix);
    });
    return S_OK;
}
