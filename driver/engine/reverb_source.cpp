#include "reverb_source.h"

#include "aligned_pool.h"
#include "environment_listener.h"
#include "reverb_math.h"
#include "reverb_send.h"

namespace {

constexpr float kDefaultHFReference = 5000.0f;
constexpr double kLinearFloor = 0.00001;

BOOLEAN InRange(LONG Value, LONG Low, LONG High) {
    return Value >= Low && Value <= High;
}

BOOLEAN InRange(float Value, float Low, float High) {
    return Value >= Low && Value <= High;  // false for NaN
}

// A value out of its range is refused; one in range is stored and marks what it changes.
template <class T>
HRESULT StoreInRange(T &Word, T Value, T Low, T High, ULONG &Marks, ULONG Bits) {
    if (!InRange(Value, Low, High)) return E_INVALIDARG;
    Word = Value;
    Marks |= Bits;
    return S_OK;
}

LONG MillibelsOrSilence(double Linear) {
    return Linear > kLinearFloor ? MillibelsOf(Linear) : -10000;
}

}  // namespace

void *CReverbSource::operator new(size_t Size) noexcept {
    return AlignedPoolAlloc(Size);
}

void CReverbSource::operator delete(void *Block) noexcept {
    AlignedPoolFree(Block);
}

CReverbSource::CReverbSource(CEnvironmentListener *Listener)
    : m_Direct(0),
      m_DirectHF(0),
      m_RoomLevel(-10000),
      m_RoomHFLevel(0),
      m_Direction{0.0f, 0.0f, 0.0f},
      m_HFReference(kDefaultHFReference),
      m_Distance(0.0f),
      m_SendLeft(0x7FFF),
      m_SendRight(0x7FFF),
      m_LevelMask(SOURCE_LEVEL_ALL),
      m_Listener(nullptr),
      m_Send(nullptr),
      m_Model(0),
      m_ReverbMix(EAX1_MIX_AUTOMATIC),
      m_Current(EaxSourceDefaults),
      m_StagedPending(0),
      m_Staged(EaxSourceDefaults),
      m_ConeFraction(0.0f) {
    if (Listener != nullptr && Listener->AddSource(this)) m_Listener = Listener;
}

CReverbSource::~CReverbSource() {
    if (m_Listener != nullptr) m_Listener->RemoveSource(this);
}

void CReverbSource::AttachSend(CReverbSend *Send) {
    m_Send = Send;
    m_LevelMask = SOURCE_LEVEL_ALL;
}

BOOLEAN CReverbSource::SetDistance(float Metres) {
    if (!(Metres >= 0.0f)) return FALSE;
    m_Distance = Metres;
    m_LevelMask |= 0xF;
    return TRUE;
}

void CReverbSource::SetSendLevels(LONG Left, LONG Right) {
    m_SendLeft = Left;
    m_SendRight = Right;
    m_LevelMask |= SOURCE_LEVEL_SEND_LEVELS;
}

HRESULT CReverbSource::SetPosition(const float *Direction) {
    if (Direction == nullptr) return E_INVALIDARG;
    float x = Direction[0], y = Direction[1], z = Direction[2];
    const float length = sqrtf(x * x + y * y + z * z);
    if (length > 1.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    m_Direction[0] = x;
    m_Direction[1] = y;
    m_Direction[2] = z;
    m_LevelMask |= SOURCE_LEVEL_DIRECTION;
    return S_OK;
}

void CReverbSource::SetConeFraction(float Fraction) {
    m_ConeFraction = Fraction;
    m_LevelMask |= SOURCE_LEVEL_DIRECT_HF | SOURCE_LEVEL_ROOM_HF;
}

// ---- Levels ---------------------------------------------------------------------------------------

void CReverbSource::ComputeLevels() {
    if (m_Model >= REVERB_MODEL_EAX2) {
        ComputeEax2Levels();
    } else if (m_Model == REVERB_MODEL_DEFAULT || m_Model == REVERB_MODEL_I3DL2) {
        ComputeI3dl2Levels();
    } else {
        Eax1MixToLevels();
    }
}

void CReverbSource::ComputeEax2Levels() {
    const EaxSourceBlock &p = m_Current;
    const double o = p.Occlusion, oLF = p.OcclusionLFRatio, oRR = p.OcclusionRoomRatio;
    const double b = p.Obstruction, bLF = p.ObstructionLFRatio;
    const double cone = double(p.OutsideVolumeHF) * double(m_ConeFraction);
    if (m_LevelMask & SOURCE_LEVEL_DIRECT) m_Direct = RoundedLevel(o * oLF + b * bLF) + p.Direct;
    if (m_LevelMask & SOURCE_LEVEL_DIRECT_HF) {
        double v = (1.0 - bLF) * b + (1.0 - oLF) * o;
        if (p.Flags & EAX_SOURCE_DIRECT_HF_AUTO) v += cone;
        m_DirectHF = RoundedLevel(v) + p.DirectHF;
    }
    if (m_LevelMask & SOURCE_LEVEL_ROOM) m_RoomLevel = RoundedLevel((oRR + 1.0) * o * oLF) + p.Room;
    if (m_LevelMask & SOURCE_LEVEL_ROOM_HF) {
        double v = (oRR + 1.0) * o * (1.0 - oLF);
        if (p.Flags & EAX_SOURCE_ROOM_HF_AUTO) v += cone;
        m_RoomHFLevel = RoundedLevel(v) + p.RoomHF;
    }
}

void CReverbSource::ComputeI3dl2Levels() {
    const EaxSourceBlock &p = m_Current;
    const double o = p.Occlusion, oLF = p.OcclusionLFRatio;
    const double b = p.Obstruction, bLF = p.ObstructionLFRatio;
    if (m_LevelMask & SOURCE_LEVEL_DIRECT) m_Direct = RoundedLevel(o * oLF + b * bLF) + p.Direct;
    if (m_LevelMask & SOURCE_LEVEL_DIRECT_HF) m_DirectHF = RoundedLevel((1.0 - bLF) * b + (1.0 - oLF) * o) + p.DirectHF;
    if (m_LevelMask & SOURCE_LEVEL_ROOM) m_RoomLevel = RoundedLevel(o * oLF) + p.Room;
    if (m_LevelMask & SOURCE_LEVEL_ROOM_HF) m_RoomHFLevel = RoundedLevel((1.0 - oLF) * o) + p.RoomHF;
    // Without a listener the source keeps the HF reference it has.
    if ((m_LevelMask & SOURCE_LEVEL_HF_REFERENCE) && m_Listener != nullptr) {
        m_HFReference = m_Listener->Params().HFReference;
    }
}

void CReverbSource::Eax1MixToLevels() {
    const double mix = m_ReverbMix;
    if (mix <= 0.5) {
        m_Direct = 0;
    } else {
        m_Direct = MillibelsOrSilence(2.0 * (1.0 - mix));
    }
    if (mix >= 0.0) {
        m_RoomLevel = MillibelsOrSilence(mix);
    } else if (m_Distance < 1.0f) {
        m_RoomLevel = 0;
    } else {
        m_RoomLevel = MillibelsOrSilence(1.0 / (0.25 * double(m_Distance) + 1.0));
    }
}

void CReverbSource::PushToSend() {
    const ULONG mask = m_LevelMask;
    if (mask & 0xC4) {
        const float gain = m_RoomLevel < -9999 ? 0.0f : float(LinearOf(m_RoomLevel));
        m_Send->SetRoomGain(gain, m_Direction);
    }
    if (mask & SOURCE_LEVEL_SEND_LEVELS) m_Send->SetSendLevels(m_SendLeft, m_SendRight);
    if (mask & (SOURCE_LEVEL_DIRECT_HF | SOURCE_LEVEL_HF_REFERENCE)) m_Send->SetDirectFilter(m_DirectHF, m_HFReference);
    if (mask & (SOURCE_LEVEL_ROOM_HF | SOURCE_LEVEL_HF_REFERENCE)) m_Send->SetRoomFilter(m_RoomHFLevel, m_HFReference);
    m_LevelMask = 0;
}

void CReverbSource::UpdateAndPush() {
    if (m_LevelMask == 0 || m_Send == nullptr) return;
    ComputeLevels();
    PushToSend();
}

// ---- EAX 2.0 --------------------------------------------------------------------------------------

HRESULT CReverbSource::SetEax2Direct(LONG Value) {
    return StoreInRange(m_Staged.Direct, Value, -10000, 1000, m_StagedPending, 0x1);
}

HRESULT CReverbSource::SetEax2DirectHF(LONG Value) {
    return StoreInRange(m_Staged.DirectHF, Value, -10000, 0, m_StagedPending, 0x2);
}

HRESULT CReverbSource::SetEax2Room(LONG Value) {
    return StoreInRange(m_Staged.Room, Value, -10000, 1000, m_StagedPending, 0x4);
}

HRESULT CReverbSource::SetEax2RoomHF(LONG Value) {
    return StoreInRange(m_Staged.RoomHF, Value, -10000, 0, m_StagedPending, 0x8);
}

HRESULT CReverbSource::SetEax2RoomRolloff(float Value) {
    return StoreInRange(m_Staged.RoomRolloffFactor, Value, 0.0f, 10.0f, m_StagedPending, 0x4);
}

HRESULT CReverbSource::SetEax2Obstruction(LONG Value) {
    return StoreInRange(m_Staged.Obstruction, Value, -10000, 0, m_StagedPending, 0x3);
}

HRESULT CReverbSource::SetEax2ObstructionLFRatio(float Value) {
    return StoreInRange(m_Staged.ObstructionLFRatio, Value, 0.0f, 1.0f, m_StagedPending, 0x3);
}

HRESULT CReverbSource::SetEax2Occlusion(LONG Value) {
    return StoreInRange(m_Staged.Occlusion, Value, -10000, 0, m_StagedPending, 0xF);
}

HRESULT CReverbSource::SetEax2OcclusionLFRatio(float Value) {
    return StoreInRange(m_Staged.OcclusionLFRatio, Value, 0.0f, 1.0f, m_StagedPending, 0xF);
}

HRESULT CReverbSource::SetEax2OcclusionRoomRatio(float Value) {
    return StoreInRange(m_Staged.OcclusionRoomRatio, Value, 0.0f, 10.0f, m_StagedPending, 0xC);
}

HRESULT CReverbSource::SetEax2OutsideVolumeHF(LONG Value) {
    return StoreInRange(m_Staged.OutsideVolumeHF, Value, -10000, 0, m_StagedPending, 0xA);
}

HRESULT CReverbSource::SetEax2AirAbsorption(float Value) {
    return StoreInRange(m_Staged.AirAbsorptionFactor, Value, 0.0f, 10.0f, m_StagedPending, 0xA);
}

HRESULT CReverbSource::SetEax2Flags(ULONG Flags) {
    m_Current.Flags = Flags;
    m_StagedPending |= 0xE;
    return S_OK;
}

HRESULT CReverbSource::SetEax2Properties(const EaxSourceBlock *Block) {
    HRESULT hr;
    if (FAILED(hr = SetEax2Direct(Block->Direct))) return hr;
    if (FAILED(hr = SetEax2DirectHF(Block->DirectHF))) return hr;
    if (FAILED(hr = SetEax2Room(Block->Room))) return hr;
    if (FAILED(hr = SetEax2RoomHF(Block->RoomHF))) return hr;
    if (FAILED(hr = SetEax2RoomRolloff(Block->RoomRolloffFactor))) return hr;
    if (FAILED(hr = SetEax2Obstruction(Block->Obstruction))) return hr;
    if (FAILED(hr = SetEax2ObstructionLFRatio(Block->ObstructionLFRatio))) return hr;
    if (FAILED(hr = SetEax2Occlusion(Block->Occlusion))) return hr;
    if (FAILED(hr = SetEax2OcclusionLFRatio(Block->OcclusionLFRatio))) return hr;
    if (FAILED(hr = SetEax2OcclusionRoomRatio(Block->OcclusionRoomRatio))) return hr;
    if (FAILED(hr = SetEax2OutsideVolumeHF(Block->OutsideVolumeHF))) return hr;
    if (FAILED(hr = SetEax2AirAbsorption(Block->AirAbsorptionFactor))) return hr;
    return SetEax2Flags(Block->Flags);
}

void CReverbSource::CommitEax2() {
    const ULONG bits = m_StagedPending;
    if (bits & 0x1) {
        m_Current.Direct = m_Staged.Direct;
        m_Current.Obstruction = m_Staged.Obstruction;
        m_Current.ObstructionLFRatio = m_Staged.ObstructionLFRatio;
        m_Current.Occlusion = m_Staged.Occlusion;
        m_Current.OcclusionLFRatio = m_Staged.OcclusionLFRatio;
    }
    if (bits & 0x2) {
        m_Current.DirectHF = m_Staged.DirectHF;
        m_Current.OutsideVolumeHF = m_Staged.OutsideVolumeHF;
        m_Current.AirAbsorptionFactor = m_Staged.AirAbsorptionFactor;
    }
    if (bits & 0x4) {
        m_Current.Room = m_Staged.Room;
        m_Current.RoomRolloffFactor = m_Staged.RoomRolloffFactor;
        m_Current.OcclusionRoomRatio = m_Staged.OcclusionRoomRatio;
    }
    if (bits & 0x8) m_Current.RoomHF = m_Staged.RoomHF;
    m_LevelMask |= bits;
    m_StagedPending = 0;
}

void CReverbSource::SetEax2Defaults() {
    m_Model = REVERB_MODEL_EAX2;
    m_ConeFraction = 0.0f;
    SetEax2Properties(&EaxSourceDefaults);
    CommitEax2();
}

// ---- EAX 1.0 --------------------------------------------------------------------------------------

void CReverbSource::SetEax1Defaults() {
    m_ReverbMix = EAX1_MIX_AUTOMATIC;
    m_Model = REVERB_MODEL_EAX1;
    m_LevelMask |= SOURCE_LEVEL_DIRECT | SOURCE_LEVEL_ROOM;
}

HRESULT CReverbSource::SetReverbMix(float Mix) {
    if (!InRange(Mix, -1.0f, 1.0f)) return E_INVALIDARG;
    m_ReverbMix = Mix;
    m_Model = REVERB_MODEL_EAX1;
    m_LevelMask |= SOURCE_LEVEL_DIRECT | SOURCE_LEVEL_ROOM;
    return S_OK;
}

// ---- I3DL2 ----------------------------------------------------------------------------------------

void CReverbSource::ResetToDefault() {
    SetEax1Defaults();
    m_Model = REVERB_MODEL_DEFAULT;
    SetProperties(&I3dl2SourceDefaults);
}

HRESULT CReverbSource::SetProperties(const I3dl2SourceBlock *Block) {
    // In the record's order; a value out of its range stops there, the ones before it stay.
    EaxSourceBlock &c = m_Current;
    ULONG &m = m_LevelMask;
    HRESULT hr;
    if (FAILED(hr = StoreInRange(c.Direct, Block->Direct, -10000, 1000, m, SOURCE_LEVEL_DIRECT))) return hr;
    if (FAILED(hr = StoreInRange(c.DirectHF, Block->DirectHF, -10000, 0, m, SOURCE_LEVEL_DIRECT_HF))) return hr;
    if (FAILED(hr = StoreInRange(c.Room, Block->Room, -10000, 1000, m, SOURCE_LEVEL_ROOM))) return hr;
    if (FAILED(hr = StoreInRange(c.RoomHF, Block->RoomHF, -10000, 0, m, SOURCE_LEVEL_ROOM_HF))) return hr;
    if (FAILED(hr = StoreInRange(c.RoomRolloffFactor, Block->RoomRolloffFactor, 0.0f, 10.0f, m, 0))) return hr;
    if (FAILED(hr = StoreInRange(c.Obstruction, Block->Obstruction, -10000, 0, m, 0))) return hr;
    if (FAILED(hr = StoreInRange(c.ObstructionLFRatio, Block->ObstructionLFRatio, 0.0f, 1.0f, m, 0))) return hr;
    if (FAILED(hr = StoreInRange(c.Occlusion, Block->Occlusion, -10000, 0, m, 0))) return hr;
    if (FAILED(hr = StoreInRange(c.OcclusionLFRatio, Block->OcclusionLFRatio, 0.0f, 1.0f, m, 0))) return hr;
    return S_OK;
}
