#include "mix_input_node.h"

#include "effects_filter.h"
#include "gain_conversions.h"

namespace {

constexpr float kBackShare = 0.7079f;

LONG SaturateToLong(double Value) {
    if (Value >= 2147483647.0) return LONG(0x7FFFFFFF);
    if (Value <= -2147483648.0) return LONG(0x80000000u);
    return LONG(Value);
}

SHORT SaturateToShort(double Value) {
    if (Value >= 32767.0) return 32767;
    if (Value <= -32768.0) return -32768;
    return SHORT(Value);
}

}  // namespace

CMixInputNode::CMixInputNode()
    : CFxUnknown(nullptr),
      m_Filter(nullptr),
      m_Engine(nullptr),
      m_Connected(nullptr),
      m_Client(nullptr),
      m_BufferRaw(nullptr),
      m_Buffer(nullptr),
      m_BlockFrames(0),
      m_ClientBits(16),
      m_Mode(kMixInputStereo),
      m_Gain{1.0, 1.0} {}

CMixInputNode::~CMixInputNode() {
    if (m_Filter) {
        if (m_Mode == kMixInputStereo)
            m_Filter->SetStereoInput(this, FALSE);
        else
            m_Filter->SetOutputTap(this, FALSE);
    }
    AlignedPoolFree(m_BufferRaw);
}

HRESULT CMixInputNode::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IBlockSink)) {
        *Interface = static_cast<IBlockSink *>(this);
    } else if (IsEqualGUID(Iid, IID_IVoiceControl)) {
        *Interface = static_cast<IVoiceControl *>(this);
    } else {
        *Interface = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CMixInputNode::Init(PVOID *Node, PENGINESTREAMSOURCE Client, CEffectsFilter *Filter, ULONG Mode,
                            const WAVEFORMATEX *Format) {
    PAGED_CODE();
    *Node = nullptr;
    if (!Filter || !Client || !Format) return E_INVALIDARG;
    m_Client = Client;
    m_Engine = Filter->EngineParams();
    m_Mode = Mode;
    m_ClientBits = Format->wBitsPerSample;

    const ULONG rate = Format->nSamplesPerSec;
    m_BlockFrames = rate <= 48000 ? 128 : rate == 96000 ? 256 : 512;
    const SIZE_T frameBytes = (Mode == kMixInputStereo || m_ClientBits == 16) ? 4 : 8;
    const SIZE_T bytes = m_BlockFrames * frameBytes + 8;
    m_BufferRaw = AlignedPoolAlloc(bytes);
    if (!m_BufferRaw) return E_OUTOFMEMORY;
    RtlZeroMemory(m_BufferRaw, bytes);
    m_Buffer = static_cast<PUCHAR>(m_BufferRaw);
    m_Buffer += 8 - (ULONG_PTR(m_Buffer) & 7);

    m_Filter = Filter;
    if (Mode == kMixInputStereo)
        Filter->SetStereoInput(this, TRUE);
    else
        Filter->SetOutputTap(this, TRUE);

    AddRef();
    *Node = static_cast<IVoiceControl *>(this);
    return HRESULT(Client->ConnectEngineBuffer(static_cast<IVoiceControl *>(this)));
}

STDMETHODIMP_(NTSTATUS) CMixInputNode::Connect(PNODECONTROL Node) {
    if (!Node || !m_Connected) m_Connected = Node;
    return STATUS_SUCCESS;
}

STDMETHODIMP CMixInputNode::SetChannelVolume(LONG Index, ULONG Volume) {
    const double gain = double(Volume > 65535 ? 65535 : Volume) / 65535.0;
    if (Index == 0 || Index == -1) m_Gain[0] = gain;
    if (Index == 1 || Index == -1) m_Gain[1] = gain;
    return S_OK;
}

void CMixInputNode::ReadClient(ULONG Frames) {
    m_Client->ReadFrames(m_Buffer, Frames);
}

void CMixInputNode::AddStereo(PFLOAT FrontLeft, PFLOAT FrontRight, PFLOAT RearLeft, PFLOAT RearRight, PFLOAT Centre,
                              PFLOAT BackLeft, PFLOAT BackRight, ULONG Frames) {
    for (ULONG done = 0; done < Frames;) {
        const ULONG n = Frames - done < m_BlockFrames ? Frames - done : m_BlockFrames;
        ReadClient(n);
        const SHORT *s = reinterpret_cast<const SHORT *>(m_Buffer);
        for (ULONG i = 0; i < n; ++i) {
            const LONG l = s[2 * i], r = s[2 * i + 1];
            const ULONG j = done + i;
            FrontLeft[j] += float(l);
            FrontRight[j] += float(r);
            if (Centre) Centre[j] += float((l + r) >> 1);
            if (BackLeft) {
                RearLeft[j] += kBackShare * float(l);
                RearRight[j] += kBackShare * float(r);
                BackLeft[j] += kBackShare * float(l);
                BackRight[j] += kBackShare * float(r);
            } else if (RearLeft) {
                RearLeft[j] += float(l);
                RearRight[j] += float(r);
            }
        }
        done += n;
    }
}

void CMixInputNode::WriteTap(PVOID Left, PVOID Right, ULONG Offset, ULONG Frames) {
    double a = m_Gain[0], b = m_Gain[1];
    if (m_Engine) {
        a *= double(DecibelToGain(m_Engine->ChannelVolume[0])) / 1024.0;
        b *= double(DecibelToGain(m_Engine->ChannelVolume[1])) / 1024.0;
    }
    const BOOLEAN unity = a == 1.0 && b == 1.0;
    ReadClient(Frames);
    for (ULONG i = 0; i < Frames; ++i) {
        LONG l, r;
        if (m_ClientBits == 16) {
            const SHORT *s = reinterpret_cast<const SHORT *>(m_Buffer) + 2 * i;
            if (unity) {
                static_cast<SHORT *>(Left)[Offset + i] = s[0];
                static_cast<SHORT *>(Right)[Offset + i] = s[1];
            } else {
                static_cast<SHORT *>(Left)[Offset + i] = SaturateToShort(a * s[0]);
                static_cast<SHORT *>(Right)[Offset + i] = SaturateToShort(b * s[1]);
            }
            continue;
        }
        if (m_ClientBits == 24) {
            const UCHAR *p = m_Buffer + 6 * i;
            l = LONG(ULONG(p[0]) << 8 | ULONG(p[1]) << 16 | ULONG(p[2]) << 24);
            r = LONG(ULONG(p[3]) << 8 | ULONG(p[4]) << 16 | ULONG(p[5]) << 24);
        } else {
            const LONG *p = reinterpret_cast<const LONG *>(m_Buffer) + 2 * i;
            l = p[0];
            r = p[1];
        }
        static_cast<LONG *>(Left)[Offset + i] = unity ? l : SaturateToLong(a * l);
        static_cast<LONG *>(Right)[Offset + i] = unity ? r : SaturateToLong(b * r);
    }
}

STDMETHODIMP_(NTSTATUS) CMixInputNode::MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG, ULONG Frames, ULONG) {
    if (!Left0 || !Right0 || !m_Buffer) return STATUS_INVALID_PARAMETER;
    if (m_Mode == kMixInputStereo) {
        AddStereo(Left0, Right0, nullptr, nullptr, nullptr, nullptr, nullptr, Frames);
        return STATUS_SUCCESS;
    }
    for (ULONG done = 0; done < Frames;) {
        const ULONG n = Frames - done < m_BlockFrames ? Frames - done : m_BlockFrames;
        WriteTap(Left0, Right0, done, n);
        done += n;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CMixInputNode::MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left1, PFLOAT Right1, PULONG,
                                               ULONG Frames, ULONG) {
    if (!Left0 || !Right0 || !Left1 || !Right1 || !m_Buffer) return STATUS_INVALID_PARAMETER;
    AddStereo(Left0, Right0, Left1, Right1, nullptr, nullptr, nullptr, Frames);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CMixInputNode::MixSix(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left2, PFLOAT Right2, PULONG,
                                              PFLOAT Centre, PFLOAT, PULONG, ULONG Frames, ULONG) {
    if (!Left0 || !Right0 || !Left2 || !Right2 || !Centre || !m_Buffer) return STATUS_INVALID_PARAMETER;
    AddStereo(Left0, Right0, Left2, Right2, Centre, nullptr, nullptr, Frames);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CMixInputNode::MixEight(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left2, PFLOAT Right2,
                                                PULONG, PFLOAT Centre, PFLOAT, PULONG, PFLOAT Left3, PFLOAT Right3,
                                                PULONG, ULONG Frames, ULONG) {
    if (!Left0 || !Right0 || !Left2 || !Right2 || !Centre || !Left3 || !Right3 || !m_Buffer)
        return STATUS_INVALID_PARAMETER;
    AddStereo(Left0, Right0, Left2, Right2, Centre, Left3, Right3, Frames);
    return STATUS_SUCCESS;
}
