#include "upmix_node.h"

#include <math.h>

#include "engine_owner.h"

namespace {

constexpr float kDenormalGuard = 1e-12f;
constexpr float kUpmixMinus3dB = 0.70794576f;
constexpr float kSideGain = 0.7079f;
constexpr float kSurroundBoost = 2.3584907f;
constexpr float kFrontBoost = 2.6595745f;
constexpr ULONG kDecoderDelayMs = 5;
constexpr ULONG kNeoBlock = 128;  // the Neo decoder's block

// Mode-flag records of the matrix decoder: inverted matrix, surround filter, surround polarity,
// trim on.
constexpr LONG kModeFlagsM2[4] = {0, 1, 1, 0};
constexpr LONG kModeFlagsM2x[4] = {1, 0, 0, 0};
constexpr LONG kModeFlagsM3[4] = {0, 0, 0, 1};
constexpr LONG kModeFlagsM3x[4] = {1, 0, 0, 0};
constexpr LONG kModeFlagsT4[4] = {1, 0, 1, 0};
constexpr LONG kModeFlagsT1[4] = {1, 0, 0, 0};

ULONG OutputSpeakersOf(ULONG SpeakerConfig) {
    switch (SpeakerConfig) {
        case kSpeakerModeQuad:
        case kSpeakerModeLcrs:
        case kSpeakerModeQuadAlt:
            return 4;
        case kSpeakerMode51:
            return 5;
        case kSpeakerMode71:
            return 7;
        default:
            return 2;
    }
}

void Scale(PFLOAT Samples, ULONG Frames, float Gain) {
    for (ULONG i = 0; i < Frames; ++i) Samples[i] *= Gain;
}

// A pair's add-or-copy into the caller's buffers.
void Deliver(PFLOAT Left, PFLOAT Right, PULONG HasData, const float *FromLeft, const float *FromRight, ULONG Frames) {
    if (*HasData) {
        for (ULONG i = 0; i < Frames; ++i) {
            Left[i] += FromLeft[i];
            Right[i] += FromRight[i];
        }
    } else {
        RtlCopyMemory(Left, FromLeft, Frames * sizeof(float));
        RtlCopyMemory(Right, FromRight, Frames * sizeof(float));
    }
    *HasData = 1;
}

}  // namespace

CUpmixNode::CUpmixNode()
    : CFxUnknown(nullptr),
      m_Upstream(nullptr),
      m_Downstream(nullptr),
      m_Filter(nullptr),
      m_Params(nullptr),
      m_MatrixDecoder(nullptr),
      m_Pl2x{},
      m_NeoDecoder(nullptr),
      m_Neo{},
      m_Upmix{},
      m_SpeakerConfig(0),
      m_OutputSpeakers(2),
      m_Channels(0),
      m_Multichannel(0),
      m_BlockLength(0),
      m_Delay(0),
      m_Rate(0),
      m_Current{},
      m_Delayed{},
      m_Buffer(nullptr),
      m_HasData{},
      m_QuadFront(0),
      m_QuadRear(0),
      m_FiveFront(0),
      m_FiveCentre(0),
      m_FiveRear(0),
      m_SevenFront(0),
      m_SevenCentre(0),
      m_SevenSide(0),
      m_ReaderBit(0) {}

CUpmixNode::~CUpmixNode() {
    FreeMatrixDecoder();
    FreeNeoDecoder();
    if (m_Downstream) m_Downstream->Release();
    AlignedPoolFree(m_Buffer);
}

HRESULT CUpmixNode::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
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

HRESULT CUpmixNode::Init(IEngineOwner *Filter, PUNKNOWN Upstream, ULONG SpeakerConfig, ULONG Rate, ULONG Channels,
                         ULONG Multichannel) {
    PAGED_CODE();
    if (!Filter || !Upstream || Rate == 0) return E_INVALIDARG;
    m_Filter = Filter;
    m_Params = Filter->EngineParams();
    m_SpeakerConfig = SpeakerConfig & 0xFF;
    m_OutputSpeakers = OutputSpeakersOf(m_SpeakerConfig);
    m_Channels = Channels > 6 ? 8 : 6;
    m_Multichannel = Multichannel ? 1 : 0;
    m_ReaderBit = m_Multichannel ? kEngineReaderMultichannelUpmix : kEngineReaderStereoUpmix;
    m_Rate = Rate;
    m_BlockLength = Rate > 48000 ? 128 * (Rate / 48000) : 128;
    // The matrix decoder's look-ahead on a 7.1 surround pair: the other channels wait as long.
    if (m_Multichannel && m_SpeakerConfig == kSpeakerMode71) {
        m_Delay = (Rate * kDecoderDelayMs + 999) / 1000;
        m_Delay = (m_Delay + 3) & ~3u;
    }

    m_Params->GetUpmixParams(&m_Upmix, m_ReaderBit);
    ComputeUpmixGains();

    // The buffer first, so a node that cannot work is never the mixer's sink.
    const SIZE_T floats = SIZE_T(kUpmixChannels) * (m_Delay + m_BlockLength);
    m_Buffer = AlignedPoolAlloc((floats + 15) * sizeof(float));
    if (!m_Buffer) return E_OUTOFMEMORY;
    RtlZeroMemory(m_Buffer, (floats + 15) * sizeof(float));
    PFLOAT start = reinterpret_cast<PFLOAT>((ULONG_PTR(m_Buffer) + 15) & ~ULONG_PTR(15));
    for (ULONG c = 0; c < kUpmixChannels; ++c) {
        m_Delayed[c] = start + c * (m_Delay + m_BlockLength);
        m_Current[c] = m_Delayed[c] + m_Delay;
    }

    PBLOCKSINK upstream = nullptr;
    HRESULT hr = Upstream->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&upstream));
    if (FAILED(hr)) return hr;
    // The mixer holds the node, not the other way round.
    upstream->Release();
    m_Upstream = upstream;
    m_Upstream->Connect(static_cast<INodeControl *>(this));

    InterlockedExchange(&m_Params->Pl2xDirty, kEngineDirtyAll);
    InterlockedExchange(&m_Params->NeoDirty, kEngineDirtyAll);
    InterlockedExchange(&m_Params->UpmixDirty, kEngineDirtyAll);
    SwitchMatrixDecoder();
    SwitchNeoDecoder();
    return S_OK;
}

void CUpmixNode::SwitchMatrixDecoder() {
    PAGED_CODE();
    if (m_Params->Pl2x.Enable == 0) {
        FreeMatrixDecoder();
    } else if (m_MatrixDecoder == nullptr) {
        CreateMatrixDecoder();
    }
}

void CUpmixNode::SwitchNeoDecoder() {
    PAGED_CODE();
    if (m_Params->Neo.Switch == 0) {
        FreeNeoDecoder();
    } else if (m_NeoDecoder == nullptr && !m_Multichannel) {
        m_NeoDecoder = m_Filter->CreateNeoDecoder(m_Channels == 8 ? 7 : 5, m_Rate);
    }
}

NTSTATUS CUpmixNode::SetSink(PNODECONTROL Node) {
    if (Node) Node->AddRef();
    if (m_Downstream) m_Downstream->Release();
    m_Downstream = Node;
    return STATUS_SUCCESS;
}

// ---- Reads (DISPATCH_LEVEL) ------------------------------------------------------------------------

NTSTATUS CUpmixNode::ReadSixChannels(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe,
                                     PULONG HasCentre, PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround,
                                     ULONG Frames, ULONG) {
    if (Frames > m_BlockLength) Frames = m_BlockLength;
    Deliver(Left, Right, HasFront, m_Current[kUpmixL], m_Current[kUpmixR], Frames);
    Deliver(LeftSurround, RightSurround, HasSurround, m_Current[kUpmixLs], m_Current[kUpmixRs], Frames);
    Deliver(Centre, Lfe, HasCentre, m_Current[kUpmixCentre], m_Current[kUpmixLfe], Frames);
    return STATUS_SUCCESS;
}

NTSTATUS CUpmixNode::ReadEightChannels(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe,
                                       PULONG HasCentre, PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround,
                                       PFLOAT LeftBack, PFLOAT RightBack, PULONG HasBack, ULONG Frames, ULONG) {
    if (Frames > m_BlockLength) Frames = m_BlockLength;
    PFLOAT const *from = DecoderDelayActive() ? m_Delayed : m_Current;
    Deliver(Left, Right, HasFront, from[kUpmixL], from[kUpmixR], Frames);
    Deliver(LeftSurround, RightSurround, HasSurround, from[kUpmixLs], from[kUpmixRs], Frames);
    Deliver(Centre, Lfe, HasCentre, from[kUpmixCentre], from[kUpmixLfe], Frames);
    Deliver(LeftBack, RightBack, HasBack, from[kUpmixLb], from[kUpmixRb], Frames);
    // The newest `delay` samples become the history in front of the next block.
    if (m_Delay) {
        for (ULONG c = 0; c < kUpmixChannels; ++c)
            RtlMoveMemory(m_Delayed[c], m_Delayed[c] + m_BlockLength, m_Delay * sizeof(float));
    }
    return STATUS_SUCCESS;
}

// ---- Render (DISPATCH_LEVEL) -----------------------------------------------------------------------

BOOLEAN CUpmixNode::DecoderDelayActive() const {
    return m_Multichannel && m_SpeakerConfig == kSpeakerMode71 && m_MatrixDecoder && m_Params->IsPl2xActive();
}

void CUpmixNode::ClearChannel(ULONG Channel) {
    RtlZeroMemory(m_Current[Channel], m_BlockLength * sizeof(float));
}

void CUpmixNode::GuardDenormals() {
    for (ULONG c = 0; c < m_Channels; ++c) m_Current[c][0] += kDenormalGuard;
}

HRESULT CUpmixNode::RenderBlock() {
    CEngineParams *p = m_Params;
    if (!m_Multichannel) {
        if (p->IsUpmixChanged(m_ReaderBit)) {
            p->GetUpmixParams(&m_Upmix, m_ReaderBit);
            ComputeUpmixGains();
        }
        if (p->IsPl2xChanged(m_ReaderBit)) {
            p->GetPl2xParams(&m_Pl2x, m_ReaderBit);
            ApplyPl2xParams();
        }
        if (p->IsNeoChanged(m_ReaderBit)) {
            p->GetNeoParams(&m_Neo, m_ReaderBit);
            ApplyNeoParams();
        }
    } else {
        // The upmix switch decides whether the backs are derived; a node that never looked again
        // would keep deriving them after the switch went off.
        if (p->IsUpmixChanged(m_ReaderBit)) p->GetUpmixParams(&m_Upmix, m_ReaderBit);
        if (m_SpeakerConfig == kSpeakerMode71 && p->IsPl2xChanged(m_ReaderBit)) {
            p->GetPl2xParams(&m_Pl2x, m_ReaderBit);
            ApplyPl2xParams();
        }
    }

    const ULONG block = m_BlockLength;
    if (!m_Multichannel) {
        m_HasData[0] = 0;
        NTSTATUS frames = m_Upstream->MixStereo(m_Current[kUpmixL], m_Current[kUpmixR], &m_HasData[0], block, 0);
        if (!m_HasData[0]) {
            for (ULONG c = 0; c < m_Channels; ++c) ClearChannel(c);
        } else if (ULONG(frames) < block) {
            // A short block: what lies past it is silence, not the last block's end.
            RtlZeroMemory(m_Current[kUpmixL] + frames, (block - frames) * sizeof(float));
            RtlZeroMemory(m_Current[kUpmixR] + frames, (block - frames) * sizeof(float));
        }
    } else {
        m_HasData[0] = m_HasData[1] = m_HasData[2] = m_HasData[3] = 0;
        m_Upstream->MixEight(m_Current[kUpmixL], m_Current[kUpmixR], &m_HasData[0], m_Current[kUpmixCentre],
                             m_Current[kUpmixLfe], &m_HasData[1], m_Current[kUpmixLs], m_Current[kUpmixRs],
                             &m_HasData[2], m_Current[kUpmixLb], m_Current[kUpmixRb], &m_HasData[3], block, 0);
        static const ULONG kPairChannel[4] = {kUpmixL, kUpmixCentre, kUpmixLs, kUpmixLb};
        for (ULONG pair = 0; pair < 4; ++pair) {
            if (!m_HasData[pair]) {
                ClearChannel(kPairChannel[pair]);
                ClearChannel(kPairChannel[pair] + 1);
            }
        }
        if (DecoderDelayActive()) {
            // The surround pair goes to the decoder; the rest waits its look-ahead 3 dB lower.
            for (ULONG pair = 0; pair < 4; ++pair) {
                if (pair == 2 || !m_HasData[pair]) continue;
                Scale(m_Delayed[kPairChannel[pair]], block, kUpmixMinus3dB);
                Scale(m_Delayed[kPairChannel[pair] + 1], block, kUpmixMinus3dB);
            }
        }
    }
    GuardDenormals();

    if (m_HasData[0]) {
        if (m_Multichannel) {
            if (m_MatrixDecoder && p->IsPl2xActive()) {
                if (m_SpeakerConfig == kSpeakerMode71)
                    RunMatrixDecoder();
                else
                    SurroundBoost();
            } else if (m_Upmix.Enable) {
                RunSimpleUpmix();
            } else {
                SurroundBoost();
            }
        } else if (m_MatrixDecoder && p->IsPl2xActive()) {
            RunMatrixDecoder();
            GuardDenormals();
        } else if (m_NeoDecoder && p->IsNeoActive()) {
            for (ULONG offset = 0; offset + kNeoBlock <= block; offset += kNeoBlock) {
                PFLOAT planes[kUpmixChannels];
                for (ULONG c = 0; c < kUpmixChannels; ++c) planes[c] = m_Current[c] + offset;
                m_NeoDecoder->Process(planes, planes);
            }
            GuardDenormals();
        } else if (m_Upmix.Enable) {
            RunSimpleUpmix();
        } else {
            for (ULONG c = kUpmixLs; c < m_Channels; ++c) {
                ClearChannel(c);
                m_Current[c][0] = kDenormalGuard;
            }
            if (p->HasOption(kEngineOptionMatrixFold) &&
                (m_SpeakerConfig == kSpeakerModeStereo || m_SpeakerConfig == kSpeakerModeHeadphones) &&
                !p->IsVirtualizerActive() && p->FoldDownStyle) {
                Scale(m_Current[kUpmixL], block, kFrontBoost);
                Scale(m_Current[kUpmixR], block, kFrontBoost);
            }
        }
    }

    if (m_Downstream) m_Downstream->Update();
    return 0;
}

void CUpmixNode::SurroundBoost() {
    CEngineParams *p = m_Params;
    switch (m_SpeakerConfig) {
        case kSpeakerModeHeadphones:
        case kSpeakerModeQuad:
        case kSpeakerModeStereo:
        case kSpeakerModeLcrs:
        case kSpeakerMode51:
            break;
        default:
            return;
    }
    if (!p->IsMatrixFoldOnly() || !p->FoldDownStyle) return;
    Scale(m_Current[kUpmixLs], m_BlockLength, kSurroundBoost);
    Scale(m_Current[kUpmixRs], m_BlockLength, kSurroundBoost);
}

// ---- Simple upmix ----------------------------------------------------------------------------------

void CUpmixNode::ComputeUpmixGains() {
    const ULONG n = m_Upmix.Dimension > 14 ? 14 : m_Upmix.Dimension;
    const ULONG w = m_Upmix.CentreWidth > 7 ? 7 : m_Upmix.CentreWidth;
    const float front = sqrtf(float(n) / 14.0f);
    const float back = sqrtf(1.0f - float(n) / 14.0f);
    const float h = float(7 - w) / 7.0f;
    m_QuadFront = front;
    m_QuadRear = back;
    m_FiveFront = front * sqrtf(1.0f - h / 2.0f);
    m_FiveCentre = front * sqrtf(h);
    m_FiveRear = back;
    m_SevenFront = m_FiveFront;
    m_SevenCentre = m_FiveCentre;
    m_SevenSide = kSideGain * back;
}

void CUpmixNode::RunSimpleUpmix() {
    const ULONG shifter = m_Params->GetShifterEnable(m_ReaderBit);
    if (m_Multichannel) {
        if (m_Channels == 8 && (m_SpeakerConfig == kSpeakerMode71 || shifter)) UpmixExtendBack();
        return;
    }
    if (!shifter) {
        switch (m_OutputSpeakers) {
            case 2:
                for (ULONG c = kUpmixLs; c < m_Channels; ++c) ClearChannel(c);
                return;
            case 4:
                UpmixQuad();
                return;
            case 5:
                UpmixFive();
                return;
            case 7:
                UpmixSeven();
                return;
            default:
                return;
        }
    }
    if (m_Channels == 8)
        UpmixSeven();
    else
        UpmixFive();
}

void CUpmixNode::UpmixQuad() {
    PFLOAT *ch = m_Current;
    for (ULONG i = 0; i < m_BlockLength; ++i) {
        const float l = ch[kUpmixL][i], r = ch[kUpmixR][i];
        ch[kUpmixLs][i] = m_QuadRear * l;
        ch[kUpmixRs][i] = m_QuadRear * r;
        ch[kUpmixCentre][i] = 0.0f;
        ch[kUpmixL][i] = m_QuadFront * l;
        ch[kUpmixR][i] = m_QuadFront * r;
        ch[kUpmixLfe][i] = 0.0f;
    }
    if (m_Channels == 8) {
        ClearChannel(kUpmixLb);
        ClearChannel(kUpmixRb);
    }
}

void CUpmixNode::UpmixFive() {
    PFLOAT *ch = m_Current;
    for (ULONG i = 0; i < m_BlockLength; ++i) {
        const float l = ch[kUpmixL][i], r = ch[kUpmixR][i];
        ch[kUpmixLs][i] = m_FiveRear * l;
        ch[kUpmixRs][i] = m_FiveRear * r;
        ch[kUpmixCentre][i] = (l + r) * m_FiveCentre;
        ch[kUpmixL][i] = m_FiveFront * l;
        ch[kUpmixR][i] = m_FiveFront * r;
    }
    if (m_Channels == 8) {
        ClearChannel(kUpmixLb);
        ClearChannel(kUpmixRb);
    }
}

void CUpmixNode::UpmixSeven() {
    PFLOAT *ch = m_Current;
    const bool backs = m_Channels == 8;
    for (ULONG i = 0; i < m_BlockLength; ++i) {
        const float l = ch[kUpmixL][i], r = ch[kUpmixR][i];
        const float ls = m_SevenSide * l, rs = m_SevenSide * r;
        ch[kUpmixLs][i] = ls;
        ch[kUpmixRs][i] = rs;
        ch[kUpmixCentre][i] = (l + r) * m_SevenCentre;
        ch[kUpmixL][i] = m_SevenFront * l;
        ch[kUpmixR][i] = m_SevenFront * r;
        if (backs) {
            ch[kUpmixLb][i] = ls;
            ch[kUpmixRb][i] = rs;
        }
    }
}

void CUpmixNode::UpmixExtendBack() {
    PFLOAT *ch = m_Current;
    for (ULONG i = 0; i < m_BlockLength; ++i) {
        const float ls = ch[kUpmixLs][i] * kSideGain, rs = ch[kUpmixRs][i] * kSideGain;
        ch[kUpmixLs][i] = ls;
        ch[kUpmixRs][i] = rs;
        ch[kUpmixLb][i] += ls;
        ch[kUpmixRb][i] += rs;
    }
}

// ---- Decoders --------------------------------------------------------------------------------------

BOOLEAN CUpmixNode::CreateMatrixDecoder() {
    if (m_Multichannel && m_SpeakerConfig != kSpeakerMode71) return FALSE;
    const ULONG config = m_Multichannel ? 6 : m_Channels == 6 ? 7 : 9;
    m_MatrixDecoder = m_Filter->CreateUpmixMatrixDecoder(config, m_Multichannel, m_Rate);
    return m_MatrixDecoder != nullptr;
}

void CUpmixNode::FreeMatrixDecoder() {
    if (!m_MatrixDecoder) return;
    m_MatrixDecoder->Destroy();
    m_MatrixDecoder = nullptr;
}

void CUpmixNode::FreeNeoDecoder() {
    if (!m_NeoDecoder) return;
    m_NeoDecoder->Destroy();
    m_NeoDecoder = nullptr;
}

// The decoder itself comes and goes with SwitchMatrixDecoder.
void CUpmixNode::ApplyPl2xParams() {
    if (m_Pl2x.Enable == 0 || !m_MatrixDecoder) return;
    IUpmixMatrixDecoderStage *d = m_MatrixDecoder;
    d->SetEnable(m_Pl2x.Enable);
    d->SetMode(m_Pl2x.Mode);
    if (m_Pl2x.Mode == 2) {
        if (!m_Multichannel) {
            d->SetCentreWidth(m_Pl2x.CentreWidth);
            d->SetDimension(m_Pl2x.Dimension);
            d->SetPanorama(m_Pl2x.Panorama);
            d->SetModeFlags(kModeFlagsM2);
        } else {
            d->SetCentreWidth(3);
            d->SetDimension(3);
            d->SetPanorama(0);
            d->SetModeFlags(kModeFlagsM2x);
        }
        return;
    }
    d->SetCentreWidth(0);
    d->SetDimension(3);
    d->SetPanorama(0);
    if (m_Pl2x.Mode == 3) {
        d->SetModeFlags(m_Multichannel ? kModeFlagsM3x : kModeFlagsM3);
    } else if (m_SpeakerConfig == kSpeakerModeStereo) {
        d->SetModeFlags(kModeFlagsT4);
    } else if (m_SpeakerConfig == kSpeakerModeHeadphones) {
        d->SetModeFlags(kModeFlagsT1);
    }
}

// The decoder itself comes and goes with SwitchNeoDecoder.
void CUpmixNode::ApplyNeoParams() {
    if (m_Neo.Switch == 0 || !m_NeoDecoder) return;
    m_NeoDecoder->SetCentreGain(m_Neo.CentreGain);
    m_NeoDecoder->SetMode(m_Neo.Mode);
    m_NeoDecoder->SetDimension(m_Neo.Dimension);
}

void CUpmixNode::RunMatrixDecoder() {
    CEngineParams *p = m_Params;
    const ULONG block = m_BlockLength;
    if (m_Multichannel) {
        PFLOAT inputs[kUpmixChannels] = {m_Current[kUpmixLs],  m_Current[kUpmixRs], m_Current[kUpmixCentre],
                                         m_Current[kUpmixLfe], m_Current[kUpmixL],  m_Current[kUpmixR],
                                         m_Current[kUpmixLb],  m_Current[kUpmixRb]};
        m_MatrixDecoder->Process(inputs, m_Delayed, block, 1);
        return;
    }
    m_MatrixDecoder->Process(m_Current, m_Current, block, 0);
    if (m_SpeakerConfig == kSpeakerMode71) return;
    ClearChannel(kUpmixLb);
    ClearChannel(kUpmixRb);
    BOOLEAN boost = FALSE;
    if (p->IsMatrixFoldOnly() && p->FoldDownStyle) {
        switch (m_SpeakerConfig) {
            case kSpeakerModeQuad:
            case kSpeakerModeLcrs:
            case kSpeakerMode51:
                boost = TRUE;
                break;
            case kSpeakerModeStereo:
                boost = p->DVSEnable != 0;
                break;
            case kSpeakerModeHeadphones:
                boost = p->DHEnable != 0;
                break;
            default:
                break;
        }
    }
    if (boost) {
        Scale(m_Current[kUpmixLs], block, kSurroundBoost);
        Scale(m_Current[kUpmixRs], block, kSurroundBoost);
    }
}
