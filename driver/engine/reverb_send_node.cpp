#include "reverb_send_node.h"

#include <math.h>

#include "aligned_pool.h"
#include "engine_owner.h"
#include "engine_params.h"
#include "reverb_processor.h"

CReverbSendNode::CReverbSendNode()
    : CFxUnknown(nullptr),
      m_Source(nullptr),
      m_Downstream(nullptr),
      m_Block(0),
      m_FifoMemory(nullptr),
      m_Fifo{},
      m_InputFill(0),
      m_OutputFill(0),
      m_Started(0),
      m_TailActive(0),
      m_Standalone(0),
      m_Processor(nullptr),
      m_FrontGain(1.0f),
      m_RearGain(1.0f),
      m_Filter(nullptr),
      m_Params(nullptr) {}

CReverbSendNode::~CReverbSendNode() {
    if (m_Processor != nullptr) m_Processor->Free();
    SetSink(nullptr);
    AlignedPoolFree(m_FifoMemory);
}

HRESULT CReverbSendNode::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_INodeControl)) {
        *Interface = static_cast<INodeControl *>(this);
    } else {
        *Interface = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CReverbSendNode::Init(IEngineOwner *Filter, CReverbProcessorBase *Processor, PBLOCKSINK Source, ULONG Rate,
                              ULONG Standalone) {
    PAGED_CODE();
    m_Filter = Filter;
    m_Params = Filter != nullptr ? Filter->EngineParams() : nullptr;
    if (m_Params != nullptr) m_Params->ReverbReturnChanged = 1;
    m_Processor = Processor;
    m_Source = Source;
    m_Standalone = Standalone;
    m_FrontGain = m_RearGain = 1.0f;
    m_Block = Rate * 128 / 44100;

    HRESULT hr = S_OK;
    if (!Standalone) {
        if (Filter == nullptr) return E_INVALIDARG;
        hr = Filter->AddMainMixTap(static_cast<IBlockSink *>(this), Rate);
        if (FAILED(hr)) return hr;
    }
    const ULONG fifo = m_Block + m_Block / 2;
    m_FifoMemory = static_cast<PFLOAT>(AlignedPoolAlloc(SIZE_T(kFifoCount) * fifo * sizeof(float)));
    if (m_FifoMemory == nullptr) return E_OUTOFMEMORY;
    RtlZeroMemory(m_FifoMemory, SIZE_T(kFifoCount) * fifo * sizeof(float));
    for (ULONG i = 0; i < kFifoCount; ++i) m_Fifo[i] = m_FifoMemory + SIZE_T(i) * fifo;
    m_InputFill = 0;
    m_OutputFill = m_Block / 2;

    if (Processor == nullptr || Processor->Init(Rate, 1, m_Block) != 0) return E_FAIL;
    if (Source == nullptr) return S_OK;
    return HRESULT(Source->Connect(static_cast<INodeControl *>(this)));
}

NTSTATUS CReverbSendNode::SetSink(PNODECONTROL Node) {
    if (Node != nullptr) {
        Node->AddRef();
        if (m_Downstream != nullptr) m_Downstream->Release();
        m_Downstream = Node;
    } else if (m_Downstream != nullptr) {
        PNODECONTROL old = m_Downstream;
        m_Downstream = nullptr;
        old->Release();
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP CReverbSendNode::Start() {
    m_Started = 1;
    if (!m_Standalone && m_Downstream != nullptr) return m_Downstream->Start();
    return S_OK;
}

STDMETHODIMP CReverbSendNode::Stop() {
    m_Started = 0;
    if (!m_Standalone && m_Downstream != nullptr) return m_Downstream->Stop();
    return S_OK;
}

// DISPATCH_LEVEL
NTSTATUS CReverbSendNode::Process(PFLOAT FrontLeft, PFLOAT FrontRight, PULONG HasFront, PFLOAT RearLeft,
                                  PFLOAT RearRight, PULONG HasRear, ULONG Frames, ULONG Skip) {
    if (Skip != 0 || m_FifoMemory == nullptr) return STATUS_SUCCESS;
    const ULONG fifo = m_Block + m_Block / 2;
    if (Frames > fifo - m_InputFill) Frames = fifo - m_InputFill;
    const SIZE_T bytes = SIZE_T(Frames) * sizeof(float);
    if (*HasFront && !*HasRear) {
        RtlZeroMemory(RearLeft, bytes);
        RtlZeroMemory(RearRight, bytes);
    }

    if (m_Source != nullptr) m_Source->ReadStereo(m_Fifo[kInputLeft] + m_InputFill, m_Fifo[kInputRight] + m_InputFill);
    m_InputFill += Frames;
    if (m_InputFill >= m_Block) {
        PFLOAT outputs[4];
        for (ULONG o = 0; o < 4; ++o) outputs[o] = m_Fifo[kOutput0 + o] + m_OutputFill;
        m_TailActive =
            m_Processor->Process(m_Fifo[kInputLeft], m_Fifo[kInputRight], m_Started != 0, outputs, FALSE) ? 1 : 0;
        m_InputFill -= m_Block;
        for (ULONG side = kInputLeft; side <= kInputRight; ++side)
            RtlMoveMemory(m_Fifo[side], m_Fifo[side] + m_Block, SIZE_T(m_InputFill) * sizeof(float));
        m_OutputFill += m_Block;
    }
    if (Frames > m_OutputFill) Frames = m_OutputFill;

    PFLOAT targets[4] = {FrontLeft, FrontRight, RearLeft, RearRight};
    if (!m_Standalone) {
        if (m_Params != nullptr && m_Params->ReverbReturnChanged) {
            m_FrontGain = float(pow(10.0, double(m_Params->ReverbReturnFront) / 65536.0 / 20.0));
            m_RearGain = float(pow(10.0, double(m_Params->ReverbReturnRear) / 65536.0 / 20.0));
            m_Params->ReverbReturnChanged = 0;
        }
        const BOOLEAN add = *HasFront != 0;
        for (ULONG o = 0; o < 4; ++o) {
            PFLOAT out = m_Fifo[kOutput0 + o];
            const float gain = o < 2 ? m_FrontGain : m_RearGain;
            if (gain != 1.0f)
                for (ULONG n = 0; n < Frames; ++n) out[n] *= gain;
            if (add) {
                for (ULONG n = 0; n < Frames; ++n) targets[o][n] += out[n];
            } else {
                RtlCopyMemory(targets[o], out, SIZE_T(Frames) * sizeof(float));
            }
        }
    } else {
        for (ULONG o = 0; o < 4; ++o) {
            const float *out = m_Fifo[kOutput0 + o];
            LONG *target = reinterpret_cast<LONG *>(targets[o]);
            for (ULONG n = 0; n < Frames; ++n) target[n] = LONG(out[n]);
        }
    }

    for (ULONG o = 0; o < 4; ++o) {
        PFLOAT out = m_Fifo[kOutput0 + o];
        RtlMoveMemory(out, out + Frames, SIZE_T(m_OutputFill - Frames) * sizeof(float));
    }
    m_OutputFill -= Frames;
    if (m_TailActive) {
        *HasFront = 1;
        *HasRear = 1;
    }
    return STATUS_SUCCESS;
}
