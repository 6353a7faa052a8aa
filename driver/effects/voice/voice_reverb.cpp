#include "voice_reverb.h"

#include "engine_owner.h"
#include "engine_params.h"
#include "environment_listener.h"
#include "reverb_processor.h"
#include "reverb_send.h"
#include "reverb_send_node.h"
#include "reverb_source.h"

namespace {

constexpr SIZE_T kBufferBytes = kVoiceReverbBlock * 4;
constexpr SIZE_T kWorkAreaBytes = 2568;  // five buffers at 8-byte alignment

LONG SaturateMixed(LONG Sum) {
    // The dry-plus-wet sum is scaled by 7/8; saturate on the unscaled sum.
    if (Sum >= 0x3FFF8) return 32767;
    if (Sum < -0x40000) return -32768;
    return (Sum * 7) >> 3;
}

LONG Saturate16(LONG Value) {
    if (Value > 32767) return 32767;
    if (Value < -32768) return -32768;
    return Value;
}

}  // namespace

CVoiceReverb::CVoiceReverb()
    : m_Owner(NULL),
      m_Node(NULL),
      m_Processor(NULL),
      m_Listener(NULL),
      m_Source(NULL),
      m_Send(NULL),
      m_WorkArea(NULL),
      m_Wet{},
      m_Mono(NULL),
      m_SendLevel(0),
      m_NodeHeldBySend(FALSE) {}

HRESULT CVoiceReverb::Init(IEngineOwner *Owner) {
    PAGED_CODE();
    m_Owner = Owner;
    m_WorkArea = AlignedPoolAlloc(kWorkAreaBytes);
    if (m_WorkArea == NULL) return E_OUTOFMEMORY;
    RtlZeroMemory(m_WorkArea, kWorkAreaBytes);
    PUCHAR carve = static_cast<PUCHAR>(m_WorkArea);
    for (ULONG i = 0; i < 4; ++i) m_Wet[i] = reinterpret_cast<LONG *>(carve + i * kBufferBytes);
    m_Mono = reinterpret_cast<PFLOAT>(carve + 4 * kBufferBytes);

    m_Node = new CReverbSendNode();
    // The chain is private: its listener tells no owner about its room.
    m_Listener = new CEnvironmentListener(NULL);
    m_Source = m_Listener != NULL ? new CReverbSource(m_Listener) : NULL;
    m_Processor = new CReverbProcessor();
    m_Send = new CReverbSend();
    // Reset takes the send's first reference: Free releases it even when Init stops below.
    if (m_Send != NULL) m_Send->Reset();
    if (m_Node == NULL || m_Listener == NULL || m_Source == NULL || m_Processor == NULL || m_Send == NULL) {
        return E_OUTOFMEMORY;
    }

    if (!m_Send->Init(44100, kVoiceReverbBlock, 1)) return E_OUTOFMEMORY;
    m_Source->AttachSend(m_Send);
    m_Source->ResetToDefault();
    // The send holds the node as its sink from here on.
    const HRESULT hr = m_Node->Init(Owner, m_Processor, static_cast<IBlockSink *>(m_Send), 44100, 1);
    if (FAILED(hr)) return hr;
    m_NodeHeldBySend = TRUE;
    m_Listener->AttachReverbProcessor(m_Processor);
    m_Listener->ResetToDefault();
    m_Listener->ResetToI3dl2();
    m_Listener->SetI3dl2Properties(&kVoiceEchoBlock, 0);
    m_Listener->Commit();

    CEngineParams *params = Owner != NULL ? Owner->EngineParams() : NULL;
    m_SendLevel = params != NULL ? params->VoiceLevel : 0x7FFF;
    m_Source->SetSendLevels(LONG(m_SendLevel), LONG(m_SendLevel));
    m_Send->Connect();
    return S_OK;
}

void CVoiceReverb::Free() {
    PAGED_CODE();
    if (m_Send != NULL) {
        m_Send->Disconnect();
        // Its reference to the node, once connected, is the node's last one; the node's destructor
        // frees the processor's buffers.
        m_Send->Release();
        m_Send = NULL;
        if (m_NodeHeldBySend) m_Node = NULL;
        m_NodeHeldBySend = FALSE;
    }
    if (m_Node != NULL) {
        delete m_Node;
        m_Node = NULL;
    }
    if (m_Source != NULL) {
        delete m_Source;
        m_Source = NULL;
    }
    if (m_Processor != NULL) {
        if (m_Listener != NULL) m_Listener->AttachReverbProcessor(NULL);
        delete m_Processor;
        m_Processor = NULL;
    }
    if (m_Listener != NULL) {
        delete m_Listener;
        m_Listener = NULL;
    }
    if (m_WorkArea != NULL) {
        AlignedPoolFree(m_WorkArea);
        m_WorkArea = NULL;
    }
}

void CVoiceReverb::SetListenerBlock(const I3dl2ListenerBlock *Block) {
    if (m_Listener != NULL) m_Listener->SetI3dl2Properties(Block, 0);
}

HRESULT CVoiceReverb::SetSendLevel(ULONG Level) {
    m_SendLevel = Level;
    if (m_Source == NULL) return E_FAIL;
    m_Source->SetSendLevels(LONG(Level), LONG(Level));
    return S_OK;
}

// Capture path.
void CVoiceReverb::RunReverb() {
    m_Listener->Commit();
    m_Source->UpdateAndPush();
    m_Send->PushBlock(m_Mono, m_Mono, kVoiceReverbBlock);
    ULONG hasFront = 0;
    ULONG hasRear = 0;
    m_Node->Process(reinterpret_cast<PFLOAT>(m_Wet[0]), reinterpret_cast<PFLOAT>(m_Wet[1]), &hasFront,
                    reinterpret_cast<PFLOAT>(m_Wet[2]), reinterpret_cast<PFLOAT>(m_Wet[3]), &hasRear, kVoiceReverbBlock,
                    0);
}

// Capture path.
void CVoiceReverb::Process16(PSHORT Left, PSHORT Right, ULONG Mix) {
    if (m_Node == NULL || m_WorkArea == NULL) return;
    for (ULONG i = 0; i < kVoiceReverbBlock; ++i) m_Mono[i] = (float(Left[i]) + float(Right[i])) * 0.5f;
    RunReverb();
    for (ULONG i = 0; i < kVoiceReverbBlock; ++i) {
        const LONG left = m_Wet[0][i] + m_Wet[2][i];
        const LONG right = m_Wet[1][i] + m_Wet[3][i];
        if (Mix != 0) {
            Left[i] = SHORT(SaturateMixed(left + Left[i]));
            Right[i] = SHORT(SaturateMixed(right + Right[i]));
        } else {
            Left[i] = SHORT(Saturate16(left));
            Right[i] = SHORT(Saturate16(right));
        }
    }
}

// Capture path.
void CVoiceReverb::ProcessFloat(PFLOAT Left, PFLOAT Right, ULONG Mix) {
    if (m_Node == NULL || m_WorkArea == NULL) return;
    for (ULONG i = 0; i < kVoiceReverbBlock; ++i) m_Mono[i] = (Left[i] + Right[i]) * 0.5f;
    RunReverb();
    for (ULONG i = 0; i < kVoiceReverbBlock; ++i) {
        const float left = float(m_Wet[0][i]) + float(m_Wet[2][i]);
        const float right = float(m_Wet[1][i]) + float(m_Wet[3][i]);
        if (Mix != 0) {
            Left[i] = (left + Left[i]) * 0.875f;
            Right[i] = (right + Right[i]) * 0.875f;
        } else {
            Left[i] = left;
            Right[i] = right;
        }
    }
}
