#include "vocal_effect.h"

#include "effects_filter.h"
#include "gain_conversions.h"
#include "key_shifter.h"
#include "voice_chunk.h"
#include "voice_reverb.h"

const I3dl2ListenerBlock VoicePresetBlocks[kVoiceFilterPresetCount] = {
    {-1000, -200, 0.0f, 1.49f, 0.6f, 400, 0.007f, 700, 0.011f, 100.0f, 60.0f, 5000.0f},
    {-1000, -500, 0.0f, 4.5f, 0.5f, -500, 0.05f, 0, 0.04f, 100.0f, 100.0f, 5000.0f},
    {-1000, -4000, 0.0f, 1.49f, 0.1f, -449, 0.02f, 1700, 0.03f, 100.0f, 100.0f, 5000.0f},
};

const LONG KeyShiftPresetTable[kVoiceKeyShiftPresetCount] = {0, -6, 10, -3, 5, 0, 0, 0};

namespace {

constexpr SIZE_T kVocalWorkAreaBytes = 2048;
constexpr SIZE_T kPlaneBytes = 512;  // 128 floats, or 128 16-bit samples
constexpr ULONG kKeyShifterBlock = 256;

}  // namespace

CVocalEffect::CVocalEffect(CEffectsFilter *Owner)
    : CFxUnknown(NULL),
      m_Owner(Owner),
      m_EnvironmentOn(0),
      m_FilterOn(0),
      m_KeyShiftOn(0),
      m_EchoOn(0),
      m_FilterPreset(0),
      m_KeyShiftPreset(0),
      m_EchoLevel(0),
      m_Mode(kVocalModeEcho),
      m_KeyShiftActive(0),
      m_ReverbActive(0),
      m_EchoSendLevel(0),
      m_Listener(NULL),
      m_Eax{},
      m_KeyShifter(NULL),
      m_VoiceReverb(NULL),
      m_ChunkFill(0),
      m_WorkArea(NULL),
      m_Input{},
      m_Output{} {}

CVocalEffect::~CVocalEffect() {
    FreeProcessors();
}

void CVocalEffect::FreeProcessors() {
    if (m_KeyShifter != NULL) {
        delete m_KeyShifter;
        m_KeyShifter = NULL;
    }
    if (m_VoiceReverb != NULL) {
        delete m_VoiceReverb;
        m_VoiceReverb = NULL;
    }
    m_Listener = NULL;
    if (m_WorkArea != NULL) {
        AlignedPoolFree(m_WorkArea);
        m_WorkArea = NULL;
    }
}

HRESULT CVocalEffect::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IVocalEffectControl)) {
        *Interface = static_cast<IVocalEffectControl *>(this);
    } else if (IsEqualGUID(Iid, IID_IVocalEffect)) {
        *Interface = static_cast<IVocalEffect *>(this);
    } else {
        *Interface = NULL;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CVocalEffect::Init() {
    PAGED_CODE();
    HRESULT hr = S_OK;
    m_KeyShifter = new CKeyShifter(NULL);
    if (m_KeyShifter == NULL || !m_KeyShifter->Init(2, kKeyShifterBlock, 0)) {
        hr = E_OUTOFMEMORY;
        goto Done;
    }
    m_VoiceReverb = new CVoiceReverb();
    if (m_VoiceReverb == NULL) {
        hr = E_OUTOFMEMORY;
        goto Done;
    }
    if (m_VoiceReverb->Init(m_Owner) != S_OK) {
        hr = 1;
        goto Done;
    }
    m_WorkArea = AlignedPoolAlloc(kVocalWorkAreaBytes);
    if (m_WorkArea == NULL) {
        hr = E_OUTOFMEMORY;
        goto Done;
    }
    RtlZeroMemory(m_WorkArea, kVocalWorkAreaBytes);
    for (ULONG ch = 0; ch < 2; ++ch) {
        m_Input[ch] = static_cast<PUCHAR>(m_WorkArea) + ch * kPlaneBytes;
        m_Output[ch] = static_cast<PUCHAR>(m_WorkArea) + (2 + ch) * kPlaneBytes;
    }
    m_Listener = m_VoiceReverb->Listener();

Done:
    if (hr != S_OK) FreeProcessors();
    return hr;
}

// An index outside VoicePresetBlocks leaves the voice reverb's character as it is.
void CVocalEffect::ApplyFilterBlock() {
    if (m_FilterPreset >= 0 && ULONG(m_FilterPreset) < kVoiceFilterPresetCount)
        m_VoiceReverb->SetListenerBlock(&VoicePresetBlocks[m_FilterPreset]);
    m_VoiceReverb->SetSendLevel(kVoiceReverbUnity);
}

// An index outside KeyShiftPresetTable shifts by nothing, as its unused rows do.
void CVocalEffect::ApplyKeyShiftPreset() {
    const BOOLEAN known = m_KeyShiftPreset >= 0 && ULONG(m_KeyShiftPreset) < kVoiceKeyShiftPresetCount;
    m_KeyShifter->SetLevel(known ? KeyShiftPresetTable[m_KeyShiftPreset] : 0);
}

void CVocalEffect::ApplyOwnEnvironment() {
    m_Listener->SetEax2Environment(m_Eax.Environment);
    m_Listener->StageEax2Changes();
    m_VoiceReverb->SetSendLevel(kVoiceReverbUnity);
}

STDMETHODIMP CVocalEffect::EnableEnvironment(ULONG On) {
    m_EnvironmentOn = On;
    if (m_Mode != kVocalModeEnvironment) return S_OK;
    m_KeyShiftActive = 0;
    m_ReverbActive = On != 0;
    if (On) ApplyOwnEnvironment();
    return S_OK;
}

STDMETHODIMP CVocalEffect::EnableFilter(ULONG On) {
    m_FilterOn = On;
    if (m_Mode != kVocalModeVoiceChanger) return S_OK;
    m_ReverbActive = On != 0;
    m_KeyShiftActive = m_KeyShiftOn != 0;
    if (On) ApplyFilterBlock();
    return S_OK;
}

STDMETHODIMP CVocalEffect::SetFilterPreset(LONG Index) {
    m_FilterPreset = Index;
    if (m_Mode == kVocalModeVoiceChanger && m_FilterOn) ApplyFilterBlock();
    return S_OK;
}

STDMETHODIMP CVocalEffect::EnableKeyShift(ULONG On) {
    m_KeyShiftOn = On;
    if (m_Mode != kVocalModeVoiceChanger) return S_OK;
    m_KeyShiftActive = On != 0;
    m_ReverbActive = m_FilterOn != 0;
    if (On) ApplyKeyShiftPreset();
    return S_OK;
}

STDMETHODIMP CVocalEffect::SetKeyShiftPreset(LONG Index) {
    m_KeyShiftPreset = Index;
    if (m_Mode == kVocalModeVoiceChanger && m_KeyShiftOn) ApplyKeyShiftPreset();
    return S_OK;
}

STDMETHODIMP CVocalEffect::EnableEcho(ULONG On) {
    m_EchoOn = On;
    if (!InEchoMode()) return S_OK;
    m_KeyShiftActive = 0;
    m_ReverbActive = On != 0;
    if (On) {
        m_VoiceReverb->SetListenerBlock(&kVoiceEchoBlock);
        m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
    }
    return S_OK;
}

STDMETHODIMP CVocalEffect::SetEchoGain(LONG Level) {
    m_EchoLevel = Level;
    const ULONG gain = DecibelToGain(Level);
    m_EchoSendLevel = gain > 4095 ? 0xFFFF : gain * 16;
    if (InEchoMode() && m_EchoOn) m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
    return S_OK;
}

STDMETHODIMP CVocalEffect::SetMode(ULONG Mode, ULONGLONG) {
    m_Mode = Mode;
    switch (Mode) {
        case kVocalModeEnvironment:
            m_KeyShiftActive = 0;
            m_ReverbActive = m_EnvironmentOn != 0;
            m_Listener->ClearPending();
            ApplyOwnEnvironment();
            break;
        case kVocalModeVoiceChanger:
            m_KeyShiftActive = m_KeyShiftOn != 0;
            m_ReverbActive = m_FilterOn != 0;
            ApplyFilterBlock();
            ApplyKeyShiftPreset();
            break;
        case kVocalModeEcho:
            m_KeyShiftActive = 0;
            m_ReverbActive = m_EchoOn != 0;
            m_VoiceReverb->SetListenerBlock(&kVoiceEchoBlock);
            m_VoiceReverb->SetSendLevel(m_EchoSendLevel);
            break;
        default:
            break;
    }
    return S_OK;
}

// ---- Processing (capture path)

void CVocalEffect::RunChunk16(ULONG Mix) {
    PSHORT planes[2] = {static_cast<PSHORT>(m_Input[0]), static_cast<PSHORT>(m_Input[1])};
    if (m_KeyShiftActive) m_KeyShifter->Process16(planes, kVoiceChunkFrames);
    if (m_ReverbActive) m_VoiceReverb->Process16(planes[0], planes[1], Mix);
}

template <class Sample>
HRESULT CVocalEffect::ProcessInterleaved(Sample *Frames, LONG Count, ULONG Mix) {
    if (!m_KeyShiftActive && !m_ReverbActive) return S_OK;
    RunEffectBlock(m_Owner, [&]() {
        PSHORT input[2] = {static_cast<PSHORT>(m_Input[0]), static_cast<PSHORT>(m_Input[1])};
        PSHORT output[2] = {static_cast<PSHORT>(m_Output[0]), static_cast<PSHORT>(m_Output[1])};
        FeedVoiceChunks(Frames, Count, input, output, &m_ChunkFill, [this, Mix]() { RunChunk16(Mix); });
    });
    return S_OK;
}

STDMETHODIMP CVocalEffect::Process16(PSHORT Frames, LONG Count, ULONG Mix) {
    return ProcessInterleaved(Frames, Count, Mix);
}

STDMETHODIMP CVocalEffect::Process32(PLONG Frames, LONG Count, ULONG Mix) {
    return ProcessInterleaved(Frames, Count, Mix);
}

STDMETHODIMP CVocalEffect::ProcessFloat(PFLOAT Left, PFLOAT Right, LONG Frames, ULONG Mix) {
    if (!m_KeyShiftActive && !m_ReverbActive) return S_OK;
    RunEffectBlock(m_Owner, [&]() {
        PFLOAT caller[2] = {Left, Right};
        PFLOAT input[2] = {static_cast<PFLOAT>(m_Input[0]), static_cast<PFLOAT>(m_Input[1])};
        PFLOAT output[2] = {static_cast<PFLOAT>(m_Output[0]), static_cast<PFLOAT>(m_Output[1])};
        for (LONG done = 0; done < Frames;) {
            LONG take = LONG(kVoiceChunkFrames - m_ChunkFill);
            if (take > Frames - done) take = Frames - done;
            for (ULONG ch = 0; ch < 2; ++ch) {
                for (LONG i = 0; i < take; ++i) {
                    input[ch][m_ChunkFill + i] = caller[ch][done + i];
                    caller[ch][done + i] = output[ch][m_ChunkFill + i];
                }
            }
            done += take;
            m_ChunkFill += ULONG(take);
            if (m_ChunkFill == kVoiceChunkFrames) {
                m_ChunkFill = 0;
                if (m_KeyShiftActive) m_KeyShifter->Process(input, kVoiceChunkFrames);
                if (m_ReverbActive) m_VoiceReverb->ProcessFloat(input[0], input[1], Mix);
                for (ULONG ch = 0; ch < 2; ++ch)
                    RtlCopyMemory(output[ch], input[ch], kVoiceChunkFrames * sizeof(float));
            }
        }
    });
    return S_OK;
}

// ---- IVocalEffect: the own EAX 2.0 block; it reaches the listener only in the environment mode.

#define VOCAL_EAX_SETTER(Method, Type, Field, ListenerSetter)                   \
    STDMETHODIMP CVocalEffect::Method(Type Value) {                             \
        m_Eax.Field = Value;                                                    \
        if (m_Mode == kVocalModeEnvironment) m_Listener->ListenerSetter(Value); \
        return S_OK;                                                            \
    }

VOCAL_EAX_SETTER(SetRoom, LONG, Room, SetEax2Room)
VOCAL_EAX_SETTER(SetRoomHF, LONG, RoomHF, SetEax2RoomHF)
VOCAL_EAX_SETTER(SetRoomRolloffFactor, float, RoomRolloffFactor, SetEax2RoomRolloff)
VOCAL_EAX_SETTER(SetDecayTime, float, DecayTime, SetEax2DecayTime)
VOCAL_EAX_SETTER(SetDecayHFRatio, float, DecayHFRatio, SetEax2DecayHFRatio)
VOCAL_EAX_SETTER(SetReflections, LONG, Reflections, SetEax2Reflections)
VOCAL_EAX_SETTER(SetReflectionsDelay, float, ReflectionsDelay, SetEax2ReflectionsDelay)
VOCAL_EAX_SETTER(SetReverb, LONG, Reverb, SetEax2Reverb)
VOCAL_EAX_SETTER(SetReverbDelay, float, ReverbDelay, SetEax2ReverbDelay)
VOCAL_EAX_SETTER(SetEnvironment, ULONG, Environment, SetEax2Environment)
VOCAL_EAX_SETTER(SetEnvironmentSize, float, EnvironmentSize, SetEax2Size)
VOCAL_EAX_SETTER(SetEnvironmentDiffusion, float, EnvironmentDiffusion, SetEax2Diffusion)
VOCAL_EAX_SETTER(SetAirAbsorptionHF, float, AirAbsorptionHF, SetEax2AirAbsorption)
VOCAL_EAX_SETTER(SetFlags, ULONG, Flags, SetEax2Flags)

#undef VOCAL_EAX_SETTER

STDMETHODIMP CVocalEffect::SetAllProperties(const EaxListenerBlock *Block) {
    if (Block == NULL) return S_OK;
    m_Eax = *Block;
    if (m_Mode == kVocalModeEnvironment) {
        m_Listener->SetEax2Properties(Block);
        m_VoiceReverb->SetSendLevel(kVoiceReverbUnity);
    }
    return S_OK;
}

STDMETHODIMP CVocalEffect::StageChanges() {
    if (m_Mode == kVocalModeEnvironment) m_Listener->StageEax2Changes();
    return S_OK;
}

STDMETHODIMP CVocalEffect::Commit() {
    if (m_Mode == kVocalModeEnvironment) m_Listener->CommitEax2();
    return S_OK;
}
