#include "reverb_send.h"

namespace {

// Keeps the recursive send filters out of denormals.
constexpr float kDenormalGuard = 1e-12f;
constexpr float kQuadAxis = 0.707f;
constexpr float kQuadScale = 0.333f;
constexpr float kLevelScale = 65535.0f;
constexpr ULONG kEngineBlockAt44k = 128;

}  // namespace

CReverbSend::CReverbSend()
    : CFxUnknown(nullptr),
      m_Rate(0),
      m_Block(0),
      m_Channels(0),
      m_State(nullptr),
      m_RoomBuffer(nullptr),
      m_RoomGain(0.0f),
      m_SendLeft(0),
      m_SendRight(0),
      m_Flags(0),
      m_Direction(nullptr),
      m_Tap(nullptr) {}

CReverbSend::~CReverbSend() {
    Free();
    m_Flags &= ~(REVERB_SEND_PUSHED | REVERB_SEND_CONNECTED);
    SetSource(nullptr);
}

HRESULT CReverbSend::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IBlockSink)) {
        *Interface = static_cast<IBlockSink *>(this);
        AddRef();
        return S_OK;
    }
    *Interface = nullptr;
    return E_NOINTERFACE;
}

void CReverbSend::Reset() {
    Free();
    SetSource(nullptr);
    m_Channels = 0;
    m_RoomGain = 0.0f;
    m_SendLeft = 0;
    m_SendRight = 0;
    m_Flags = 0;
    m_Direction = nullptr;
    AddRef();
}

ULONG CReverbSend::Init(ULONG Rate, ULONG Block, ULONG Channels) {
    PAGED_CODE();
    Free();
    m_Rate = Rate;
    m_Block = Block;
    m_Channels = Channels;
    if (Block == 0 || Channels == 0 || Channels > 2) return 0;
    m_State = static_cast<SendState *>(AlignedPoolAlloc(sizeof(SendState)));
    m_RoomBuffer = static_cast<PFLOAT>(AlignedPoolAlloc(SIZE_T(Block) * sizeof(float)));
    if (m_State == nullptr || m_RoomBuffer == nullptr) {
        Free();
        m_Rate = Rate;
        m_Block = Block;
        return 0;
    }
    RtlZeroMemory(m_State, sizeof(SendState));
    RtlZeroMemory(m_RoomBuffer, SIZE_T(Block) * sizeof(float));
    m_State->Direct.States = m_State->DirectStates;
    m_State->Room.States = m_State->RoomStates;
    DesignSendFilter(&m_State->Direct, 0, 0, 5000.0f, Rate);
    DesignSendFilter(&m_State->Room, 0, 0, 5000.0f, Rate);
    return 1;
}

void CReverbSend::Free() {
    AlignedPoolFree(m_State);
    m_State = nullptr;
    AlignedPoolFree(m_RoomBuffer);
    m_RoomBuffer = nullptr;
    m_Flags &= ~(REVERB_SEND_PUSHED | REVERB_SEND_CONNECTED);
    m_Rate = 0;
    m_Block = 0;
}

void CReverbSend::SetSource(PNODECONTROL Tap) {
    if (Tap != nullptr) Tap->AddRef();
    if (m_Tap != nullptr) m_Tap->Release();
    m_Tap = Tap;
}

STDMETHODIMP_(NTSTATUS) CReverbSend::Connect(PNODECONTROL Node) {
    SetSource(Node);
    return STATUS_SUCCESS;
}

void CReverbSend::Connect() {
    m_Flags |= REVERB_SEND_CONNECTED;
    if (m_Tap != nullptr) m_Tap->Start();
}

void CReverbSend::Disconnect() {
    m_Flags &= ~REVERB_SEND_CONNECTED;
    if (m_Tap != nullptr) m_Tap->Stop();
}

void CReverbSend::SetRoomGain(float Gain, const float *Direction) {
    m_RoomGain = Gain > 1.0f ? 1.0f : Gain;
    m_Direction = Direction;
    m_Flags |= REVERB_SEND_GAINS_CHANGED;
}

void CReverbSend::SetSendLevels(LONG Left, LONG Right) {
    m_SendLeft = Left;
    m_SendRight = Right;
    m_Flags |= REVERB_SEND_GAINS_CHANGED | REVERB_SEND_LEVELS_CHANGED;
}

void CReverbSend::SetDirectFilter(LONG HfLevel, float Reference) {
    if (m_State != nullptr) DesignSendFilter(&m_State->Direct, 0, HfLevel, Reference, m_Rate);
}

void CReverbSend::SetRoomFilter(LONG HfLevel, float Reference) {
    if (m_State != nullptr) DesignSendFilter(&m_State->Room, 0, HfLevel, Reference, m_Rate);
}

// DISPATCH_LEVEL
void CReverbSend::PushBlock(PFLOAT Input, PFLOAT Output, ULONG Frames) {
    if (m_State == nullptr || m_RoomBuffer == nullptr) return;
    if (Frames > m_Block) Frames = m_Block;
    if (m_Channels == 1) {
        for (ULONG i = 0; i < Frames; ++i) Input[i] += kDenormalGuard;
        ApplySendFilter(m_RoomBuffer, Input, Frames, &m_State->Room, 0);
        ApplySendFilter(Output, Input, Frames, &m_State->Direct, 0);
    } else {
        for (ULONG i = 0; i < 2 * Frames; ++i) Input[i] += kDenormalGuard;
        ApplySendFilterStereoToMono(m_RoomBuffer, Input, Frames, &m_State->Room);
        ApplySendFilterStereo(Output, Input, Frames, &m_State->Direct);
    }
    m_Flags |= REVERB_SEND_PUSHED;
}

void CReverbSend::StereoGains() {
    const float x = m_Direction ? m_Direction[0] : 0.0f;
    m_State->Gains[0] = (1.0f - x) * m_RoomGain * float(m_SendLeft) / kLevelScale;
    m_State->Gains[1] = (1.0f + x) * m_RoomGain * float(m_SendRight) / kLevelScale;
}

void CReverbSend::QuadGains() {
    const float x = m_Direction ? kQuadAxis * m_Direction[0] : 0.0f;
    const float z = m_Direction ? kQuadAxis * m_Direction[2] : 0.0f;
    const float g = m_RoomGain * kQuadScale;
    m_State->Gains[0] = (1.0f - x + z) * g;
    m_State->Gains[1] = (1.0f + x + z) * g;
    m_State->Gains[2] = (1.0f - x - z) * g;
    m_State->Gains[3] = (1.0f + x - z) * g;
}

void CReverbSend::MixRamp(ULONG Kind, PFLOAT Output, float Gain, ULONG Frames, BOOLEAN Add) const {
    RampFrom(Kind, Output, Gain, 0, Frames, Add);
}

// Frames First .. First + Frames - 1 of Output; the ramp runs over Frames.
void CReverbSend::RampFrom(ULONG Kind, PFLOAT Output, float Gain, ULONG First, ULONG Frames, BOOLEAN Add) const {
    const float *room = m_RoomBuffer + First;
    PFLOAT out = Output + First;
    const float n = float(Frames);
    // One loop per kind and mode, without branches inside, so that each runs on vectors.
    if (Kind == REVERB_RAMP_CONSTANT) {
        if (Add) {
            for (ULONG i = 0; i < Frames; ++i) out[i] += Gain * room[i];
        } else {
            for (ULONG i = 0; i < Frames; ++i) out[i] = Gain * room[i];
        }
        return;
    }
    const BOOLEAN fadeOut = Kind == REVERB_RAMP_FADE_OUT;
    if (Add) {
        for (ULONG i = 0; i < Frames; ++i) out[i] += float(fadeOut ? Frames - i : i) * Gain / n * room[i];
    } else {
        for (ULONG i = 0; i < Frames; ++i) out[i] = float(fadeOut ? Frames - i : i) * Gain / n * room[i];
    }
}

void CReverbSend::MixOutputs(ULONG Kind, PFLOAT *Outputs, ULONG Count, const BOOLEAN *Add, ULONG First,
                             ULONG Frames) const {
    for (ULONG o = 0; o < Count; ++o) RampFrom(Kind, Outputs[o], m_State->Gains[o], First, Frames, Add[o]);
}

// DISPATCH_LEVEL
void CReverbSend::RenderStereo(PFLOAT Left, PFLOAT Right, PULONG HasData, ULONG Frames) {
    if (!(m_Flags & REVERB_SEND_PUSHED) || m_State == nullptr) return;
    if (Frames > m_Block) Frames = m_Block;
    PFLOAT outputs[2] = {Left, Right};
    const BOOLEAN held = *HasData != 0;
    const BOOLEAN add[2] = {held, held};
    const BOOLEAN always[2] = {TRUE, TRUE};
    if ((m_Flags & (REVERB_SEND_GAINS_CHANGED | REVERB_SEND_LAST_FOUR)) != 0) {
        MixOutputs(REVERB_RAMP_FADE_OUT, outputs, 2, add, 0, Frames);
        StereoGains();
        m_Flags &= ~REVERB_SEND_GAINS_CHANGED;
        MixOutputs(REVERB_RAMP_FADE_IN, outputs, 2, always, 0, Frames);
    } else if (m_RoomGain != 0.0f) {
        MixOutputs(REVERB_RAMP_CONSTANT, outputs, 2, add, 0, Frames);
    } else if (!held) {
        RtlZeroMemory(Left, Frames * sizeof(float));
        RtlZeroMemory(Right, Frames * sizeof(float));
    }
    *HasData = 1;
    m_Flags = (m_Flags & ~(REVERB_SEND_PUSHED | REVERB_SEND_LAST_FOUR)) | REVERB_SEND_LAST_TWO;
}

// DISPATCH_LEVEL
void CReverbSend::RenderQuad(PFLOAT FrontLeft, PFLOAT FrontRight, PULONG HasFront, PFLOAT RearLeft, PFLOAT RearRight,
                             PULONG HasRear, ULONG Frames) {
    if (!(m_Flags & REVERB_SEND_PUSHED) || m_State == nullptr) return;
    if (Frames > m_Block) Frames = m_Block;
    PFLOAT outputs[4] = {FrontLeft, FrontRight, RearLeft, RearRight};
    const BOOLEAN front = *HasFront != 0;
    const BOOLEAN rear = *HasRear != 0;
    const BOOLEAN add[4] = {front, front, rear, rear};
    const BOOLEAN always[4] = {TRUE, TRUE, TRUE, TRUE};
    if ((m_Flags & (REVERB_SEND_GAINS_CHANGED | REVERB_SEND_LAST_TWO)) != 0) {
        ULONG ramp = m_Rate * kEngineBlockAt44k / 44100;
        if (ramp > Frames) ramp = Frames;
        MixOutputs(REVERB_RAMP_FADE_OUT, outputs, 4, add, 0, ramp);
        QuadGains();
        m_Flags &= ~REVERB_SEND_GAINS_CHANGED;
        MixOutputs(REVERB_RAMP_FADE_IN, outputs, 4, always, 0, ramp);
        if (ramp < Frames) MixOutputs(REVERB_RAMP_CONSTANT, outputs, 4, add, ramp, Frames - ramp);
        *HasFront = 1;
        *HasRear = 1;
    } else if (m_RoomGain != 0.0f) {
        MixOutputs(REVERB_RAMP_CONSTANT, outputs, 4, add, 0, Frames);
        *HasFront = 1;
        *HasRear = 1;
    } else {
        if (!front) {
            RtlZeroMemory(FrontLeft, Frames * sizeof(float));
            RtlZeroMemory(FrontRight, Frames * sizeof(float));
        }
        if (!rear) {
            RtlZeroMemory(RearLeft, Frames * sizeof(float));
            RtlZeroMemory(RearRight, Frames * sizeof(float));
        }
    }
    m_Flags = (m_Flags & ~(REVERB_SEND_PUSHED | REVERB_SEND_LAST_TWO)) | REVERB_SEND_LAST_FOUR;
}

STDMETHODIMP_(NTSTATUS) CReverbSend::MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames,
                                               ULONG Value) {
    if (Value != 0 || !(m_Flags & REVERB_SEND_CONNECTED)) return STATUS_SUCCESS;
    RenderStereo(Left0, Right0, HasData0, Frames);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CReverbSend::MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                             PULONG HasData1, ULONG Frames, ULONG Value) {
    if (Value != 0 || !(m_Flags & REVERB_SEND_CONNECTED)) return STATUS_SUCCESS;
    RenderQuad(Left0, Right0, HasData0, Left1, Right1, HasData1, Frames);
    return STATUS_SUCCESS;
}

// Two outputs that are written, never added to.
STDMETHODIMP_(NTSTATUS) CReverbSend::ReadStereo(PFLOAT Left, PFLOAT Right) {
    if (!(m_Flags & REVERB_SEND_CONNECTED)) return STATUS_SUCCESS;
    ULONG held = 0;
    RenderStereo(Left, Right, &held, m_Block);
    return STATUS_SUCCESS;
}
