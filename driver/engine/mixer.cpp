#include "mixer.h"

#include "engine_params.h"
#include "mix_tap.h"
#include "mixer_voice.h"

#include "effects_filter_interfaces.h"

CMixer::CMixer()
    : CFxUnknown(nullptr),
      m_Params(nullptr),
      m_Rate(0),
      m_OutputRate(0),
      m_OwnSlot(0),
      m_Channels(0),
      m_Frames(0),
      m_Sink(nullptr),
      m_Flags(0),
      m_Kind(0),
      m_SlotCount(0),
      m_LatencyMs(0),
      m_Table{} {}

CMixer::~CMixer() {
    if (m_Sink) m_Sink->Release();
    for (ULONG slot = 0; slot < kMixerRateSlots; ++slot)
        for (ULONG pair = 0; pair < kMixerMaxPairs; ++pair) delete m_Table[slot][pair];
}

HRESULT CMixer::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IMixerNode) || IsEqualGUID(Iid, IID_IBlockSink)) {
        *Interface = static_cast<IMixerNode *>(this);
        AddRef();
        return S_OK;
    }
    *Interface = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMixer::Init(CEngineParams *Params, ULONG OutputRate, ULONG Rate, ULONG Channels, ULONG Kind) {
    PAGED_CODE();
    const ULONG ownSlot = MixerSlotOfRate(Rate);
    if (!Params || ownSlot < kMixerSlot44k || ownSlot == kMixerRateSlots || Channels < 1 ||
        Channels > 2 * kMixerMaxPairs)
        return E_INVALIDARG;

    m_Params = Params;
    m_OutputRate = OutputRate;
    m_Rate = Rate;
    m_OwnSlot = ownSlot;
    m_Channels = Channels;
    m_Kind = Kind;
    m_SlotCount = (Kind == kMixerKind44k || Kind == kMixerKindReverbSend) ? 3 : Params->MaxRateCode;
    // A mixer always has its own rate's slot, whatever the engine's maximum rate says.
    if (m_SlotCount <= ownSlot) m_SlotCount = ownSlot + 1;
    if (m_SlotCount > kMixerRateSlots) m_SlotCount = kMixerRateSlots;

    const ULONG plain = Channels >= 4 ? Channels / 2 - 1 : 0;
    for (ULONG slot = 0; slot < m_SlotCount; ++slot) {
        CSubMixer **chain = m_Table[slot];
        for (ULONG pair = 1; pair <= plain; ++pair) {
            chain[pair] = new CSubMixer();
            if (!chain[pair]) return E_OUTOFMEMORY;
            HRESULT hr = chain[pair]->Init(kMixerSlotRate[slot], nullptr, nullptr, nullptr, Params, Kind);
            if (FAILED(hr)) return hr;
        }
        chain[0] = new CSubMixer();
        if (!chain[0]) return E_OUTOFMEMORY;
        HRESULT hr = chain[0]->Init(kMixerSlotRate[slot], chain[1], chain[2], chain[3], Params, Kind);
        if (FAILED(hr)) return hr;
    }
    m_LatencyMs = Params->LatencyMs;
    AddRef();
    return S_OK;
}

BOOLEAN CMixer::HasSlot(ULONG Rate) const {
    return MixerSlotOfRate(Rate) < m_SlotCount;
}

STDMETHODIMP_(NTSTATUS) CMixer::Connect(PNODECONTROL Node) {
    if (Node) Node->AddRef();
    if (m_Sink) m_Sink->Release();
    m_Sink = Node;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
STDMETHODIMP_(NTSTATUS) CMixer::ReadStereo(PFLOAT Left, PFLOAT Right) {
    Head(m_OwnSlot)->ReadStereo(Left, Right);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL. Pair k comes from chain entry k of the own-rate slot; a pair the mixer does
// not have leaves the caller's buffers as they are.
STDMETHODIMP_(NTSTATUS) CMixer::MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG, ULONG) {
    return NTSTATUS(Head(m_OwnSlot)->MixInto(Left0, Right0, HasData0));
}

STDMETHODIMP_(NTSTATUS) CMixer::MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                        PULONG HasData1, ULONG, ULONG) {
    if (CSubMixer *pair1 = Entry(m_OwnSlot, 1)) pair1->MixInto(Left1, Right1, HasData1);
    return NTSTATUS(Head(m_OwnSlot)->MixInto(Left0, Right0, HasData0));
}

STDMETHODIMP_(NTSTATUS) CMixer::MixSix(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                       PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, ULONG, ULONG) {
    if (CSubMixer *pair1 = Entry(m_OwnSlot, 1)) pair1->MixInto(Left1, Right1, HasData1);
    if (CSubMixer *pair2 = Entry(m_OwnSlot, 2)) pair2->MixInto(Left2, Right2, HasData2);
    return NTSTATUS(Head(m_OwnSlot)->MixInto(Left0, Right0, HasData0));
}

STDMETHODIMP_(NTSTATUS) CMixer::MixEight(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                         PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, PFLOAT Left3,
                                         PFLOAT Right3, PULONG HasData3, ULONG, ULONG) {
    if (CSubMixer *pair1 = Entry(m_OwnSlot, 1)) pair1->MixInto(Left1, Right1, HasData1);
    if (CSubMixer *pair2 = Entry(m_OwnSlot, 2)) pair2->MixInto(Left2, Right2, HasData2);
    if (CSubMixer *pair3 = Entry(m_OwnSlot, 3)) pair3->MixInto(Left3, Right3, HasData3);
    return NTSTATUS(Head(m_OwnSlot)->MixInto(Left0, Right0, HasData0));
}

// DISPATCH_LEVEL. The first pair's read applies the history rule to the whole chain.
void CMixer::ReadPairs(PFLOAT *Lefts, PFLOAT *Rights, ULONG Count, ULONG Frames) {
    for (ULONG pair = 0; pair < Count; ++pair) {
        if (CSubMixer *entry = Entry(m_OwnSlot, pair)) {
            entry->ReadPair(pair == 0, Lefts[pair], Rights[pair], Frames);
        } else {
            RtlZeroMemory(Lefts[pair], Frames * sizeof(float));
            RtlZeroMemory(Rights[pair], Frames * sizeof(float));
        }
    }
}

STDMETHODIMP_(NTSTATUS) CMixer::ReadSix(PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                        PFLOAT Right2, ULONG Frames) {
    PFLOAT lefts[] = {Left0, Left1, Left2};
    PFLOAT rights[] = {Right0, Right1, Right2};
    ReadPairs(lefts, rights, 3, Frames);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CMixer::ReadEight(PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                          PFLOAT Right2, PFLOAT Left3, PFLOAT Right3, ULONG Frames) {
    PFLOAT lefts[] = {Left0, Left1, Left2, Left3};
    PFLOAT rights[] = {Right0, Right1, Right2, Right3};
    ReadPairs(lefts, rights, 4, Frames);
    return STATUS_SUCCESS;
}

HRESULT CMixer::StartSink() {
    return m_Sink ? m_Sink->Start() : E_OUTOFMEMORY;
}

HRESULT CMixer::StopSink() {
    return m_Sink ? m_Sink->Stop() : E_OUTOFMEMORY;
}

HRESULT CMixer::ForwardToSink(ULONG Frames) {
    return m_Sink ? m_Sink->Realign(Frames) : E_OUTOFMEMORY;
}

HRESULT CMixer::GetSinkPosition(PULONG Values) {
    return m_Sink ? m_Sink->GetPosition(Values) : E_OUTOFMEMORY;
}

// DISPATCH_LEVEL
ULONG CMixer::RenderIfSinkReady(ULONG Frames) {
    if (!m_Sink) return 0;
    ULONG position[6] = {};
    m_Sink->GetPosition(position);
    const ULONG rendered = m_Sink->HasRoom(Frames);
    const ULONG latencyFrames = ULONG(ULONG64(m_LatencyMs) * m_OutputRate / 1000);
    return position[0] < latencyFrames ? rendered : 0;
}

HRESULT CMixer::AddTapAtRate(PBLOCKSINK Node, ULONG Rate, ULONG FlagA, ULONG FlagB) {
    PAGED_CODE();
    CSubMixer *head = Head(MixerSlotOfRate(Rate));
    if (!head) return E_INVALIDARG;
    return CMixTap::Create(head, Node, FlagA, FlagB);
}

void CMixer::PropagateSpeakerType(ULONG SpeakerConfig) {
    for (ULONG slot = 0; slot < m_SlotCount; ++slot) m_Table[slot][0]->SetSpeakerType(SpeakerConfig);
}

ULONG CMixer::PendingOf(ULONG Slot) const {
    CSubMixer *head = Head(Slot);
    return head ? head->GetPendingFrames() : 0;
}

// The 44.1 kHz family of a faster mixer takes half a block while its converter holds enough
// frames for the next block of the 48 kHz family (128 x 201 / 441 = 58 of the about 139 a full
// block makes), so the converted area never overflows nor runs dry.
ULONG CMixer::AdjustBlockFrames(ULONG N) const {
    if (m_Rate == 44100) return N;
    return N * 201 / 441 < PendingOf(kMixerSlot44k) ? N / 2 : N;
}

// The 48 kHz family of a 44.1 kHz mixer takes two blocks while its converter holds too few frames
// (128 x 39 / 480 = 10) for the next 44.1 kHz block.
ULONG CMixer::AdjustBlockFramesFor44k(ULONG N) const {
    if (!Head(kMixerSlot48k)) return 0;
    if (m_Rate != 44100) return N;
    return N * 39 / 480 < PendingOf(kMixerSlot48k) ? N : 2 * N;
}

// DISPATCH_LEVEL
void CMixer::SetBlockFrames(ULONG Flags, ULONG N) {
    m_Flags = Flags;
    m_Frames = N;
    if (!m_Sink) return;
    PlanBlock(N);
    if (Flags & kMixBlockPullFeeders) m_Sink->Update();
}

void CMixer::Octave(ULONG TargetSlot, ULONG SourceSlot, ULONG Pair, BOOLEAN Up) {
    CSubMixer *target = Entry(TargetSlot, Pair);
    CSubMixer *source = Entry(SourceSlot, Pair);
    if (target && source) CSubMixer::ConvertOctave(target, source, Up);
}

// DISPATCH_LEVEL
void CMixer::PlanBlock(ULONG N) {
    if (N > kMixerPlanFrames) N = kMixerPlanFrames;
    const ULONG d = AdjustBlockFrames(N);
    const ULONG e = AdjustBlockFramesFor44k(N);
    const ULONG slotFrames[kMixerRateSlots] = {d / 4, d / 2, d, e, 2 * e, 4 * e};
    for (ULONG slot = 0; slot < m_SlotCount; ++slot) m_Table[slot][0]->RenderBlock(m_Flags, slotFrames[slot]);

    if ((m_Flags & kMixBlockPullVoices) || m_Channels < 2) return;
    for (ULONG pair = 0; pair < Pairs(); ++pair) {
        CSubMixer *at44k = Entry(kMixerSlot44k, pair);
        CSubMixer *at48k = Entry(kMixerSlot48k, pair);
        switch (m_Rate) {
            case 44100:
                Octave(1, 0, pair, TRUE);
                Octave(2, 1, pair, TRUE);
                Octave(4, 5, pair, FALSE);
                Octave(3, 4, pair, FALSE);
                if (at48k) at48k->Resample48To441(at44k);
                break;
            case 48000:
                Octave(1, 0, pair, TRUE);
                Octave(2, 1, pair, TRUE);
                Octave(4, 5, pair, FALSE);
                Octave(3, 4, pair, FALSE);
                at44k->Resample441To48(at48k);
                break;
            case 96000:
                Octave(1, 0, pair, TRUE);
                Octave(2, 1, pair, TRUE);
                at44k->Resample441To48(at48k);
                Octave(4, 5, pair, FALSE);
                Octave(4, 3, pair, TRUE);
                break;
            case 192000:
                Octave(1, 0, pair, TRUE);
                Octave(2, 1, pair, TRUE);
                at44k->Resample441To48(at48k);
                Octave(4, 3, pair, TRUE);
                Octave(5, 4, pair, TRUE);
                break;
            default:
                break;
        }
    }
}

// The buses a voice gets on this mixer: its own channels on the main, multichannel and high-rate
// mixers, a pair on the stereo mixer, and on the 44100 Hz and reverb-send mixers as many as the
// speakers take. Never more than the mixer has.
HRESULT CMixer::CreateMixerVoice(PVOID *Voice, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, PVOID, ULONG Is3D,
                                 ULONG SpeakerConfig) {
    PAGED_CODE();
    if (Voice) *Voice = nullptr;
    if (!Voice || !Source || !Format) return E_INVALIDARG;
    const ULONG bits = Format->wBitsPerSample;
    const ULONG slot = MixerSlotOfRate(Format->nSamplesPerSec);
    if ((bits != 16 && bits != 32) || slot == kMixerRateSlots || !Head(slot) || Format->nChannels == 0 ||
        Format->nChannels > 8)
        return FX_E_BADFORMAT;

    ULONG channels;
    switch (m_Kind) {
        case kMixerKindStereo:
            channels = 2;
            break;
        case kMixerKind44k:
        case kMixerKindReverbSend:
            switch (SpeakerConfig & 0xFF) {
                case 3:
                case 5:
                case 19:
                    channels = 4;
                    break;
                case 6:
                    channels = 6;
                    break;
                case 7:
                    channels = 8;
                    break;
                default:
                    channels = 2;
                    break;
            }
            break;
        default:
            channels = Format->nChannels;
            break;
    }
    if (channels > m_Channels) channels = m_Channels;

    CMixerVoice *voice = new CMixerVoice();
    if (!voice) return E_OUTOFMEMORY;
    voice->AddRef();
    CSubMixer *head = Head(slot);
    HRESULT hr = voice->Init(this, Voice, Source, Format, Is3D, m_Params->SubMixerPostDisable, head->GetFadeInRamp(),
                             head->GetFadeOutRamp(), channels);
    // The source holds the voice from here on; ours goes.
    voice->Release();
    return hr;
}

const float *CMixer::GetFadeInRamp(ULONG Rate) const {
    CSubMixer *head = Head(MixerSlotOfRate(Rate));
    return head ? head->GetFadeInRamp() : nullptr;
}

const float *CMixer::GetFadeOutRamp(ULONG Rate) const {
    CSubMixer *head = Head(MixerSlotOfRate(Rate));
    return head ? head->GetFadeOutRamp() : nullptr;
}
