#include "sub_mixer.h"

#include "engine_params.h"
#include "mix_tap.h"
#include "mixer_rate_tables.h"
#include "polyphase_kernels.h"
#include "vector_lanes.h"

ULONG MixerSlotOfRate(ULONG Rate) {
    for (ULONG slot = 0; slot < kMixerRateSlots; ++slot)
        if (kMixerSlotRate[slot] == Rate) return slot;
    return kMixerRateSlots;
}

namespace {

// Frames of one block at a slot rate: 128 per 44100 Hz up to 44100 Hz, 256 per 48000 Hz above.
ULONG BlockFramesOfRate(ULONG Rate) {
    return Rate <= 44100 ? Rate * 128 / 44100 : Rate * 256 / 48000;
}

// Half-band interpolation half-way between p[-Stride] and p[0]: 18 pairs of samples Stride apart,
// symmetric about that point.
template <LONG Stride>
inline float HalfBandMidpoint(const float *p) {
    float sum = 0.0f;
    for (LONG k = 0; k < LONG(HALF_BAND_PAIRS); ++k)
        sum += kHalfBandTaps[k] * (p[(k - 18) * Stride] + p[(17 - k) * Stride]);
    return sum;
}

inline void Store(float *Out, ULONG Index, float Value, BOOLEAN Add) {
    if (Add)
        Out[Index] += Value;
    else
        Out[Index] = Value;
}

}  // namespace

CSubMixer::CSubMixer()
    : m_PrevHasData(0),
      m_Initialized(0),
      m_Kind(0),
      m_Links{},
      m_Params(nullptr),
      m_HasData(0),
      m_Rate(0),
      m_BlockFrames(0),
      m_Frames(0),
      m_PostStageEnabled(0),
      m_Buffer(nullptr),
      m_Data{},
      m_Converted{},
      m_Pending(0),
      m_LivePending(0),
      m_TapCursor(nullptr),
      m_TapCount(0),
      m_InputPosition(0),
      m_Phase(0),
      m_FadeIn{},
      m_FadeOut{},
      m_OutLeft(nullptr),
      m_OutRight(nullptr) {
    InitializeListHead(&m_TapList);
}

CSubMixer::~CSubMixer() {
    // Taps outlive their slot only when their node is torn down after the mixer: they stay
    // valid, fed nowhere.
    while (!IsListEmpty(&m_TapList)) {
        CMixTap *tap = CONTAINING_RECORD(m_TapList.Flink, MixTapLink, Entry)->Tap;
        UnlinkTap(tap);
        tap->m_SubMixer = nullptr;
    }
    AlignedPoolFree(m_Buffer);
}

HRESULT CSubMixer::Init(ULONG Rate, CSubMixer *Link1, CSubMixer *Link2, CSubMixer *Link3, CEngineParams *Params,
                        ULONG Kind) {
    PAGED_CODE();
    if (MixerSlotOfRate(Rate) == kMixerRateSlots) return E_INVALIDARG;
    m_Rate = Rate;
    m_Links[0] = Link1;
    m_Links[1] = Link2;
    m_Links[2] = Link3;
    m_Params = Params;
    m_Kind = Kind;
    m_BlockFrames = BlockFramesOfRate(Rate);
    m_Frames = m_BlockFrames;

    const BOOLEAN converts = Rate == 44100 || Rate == 48000;
    const SIZE_T channelFloats = kSubmixerHistory + m_BlockFrames;
    const SIZE_T floats = 2 * channelFloats + (converts ? 2 * kSubmixerConverted : 0);
    m_Buffer = static_cast<PFLOAT>(AlignedPoolAlloc(floats * sizeof(float)));
    if (!m_Buffer) return E_OUTOFMEMORY;
    RtlZeroMemory(m_Buffer, floats * sizeof(float));
    m_Data[0] = m_Buffer + kSubmixerHistory;
    m_Data[1] = m_Buffer + channelFloats + kSubmixerHistory;
    if (converts) {
        m_Converted[0] = m_Buffer + 2 * channelFloats;
        m_Converted[1] = m_Converted[0] + kSubmixerConverted;
    }
    SetOutputPointers();
    return S_OK;
}

void CSubMixer::SetOutputPointers() {
    m_OutLeft = m_Data[0];
    m_OutRight = m_Data[1];
}

void CSubMixer::Reset() {
    for (ULONG i = 0; i < kSubmixerRamp; ++i) {
        m_FadeIn[i] = float(i) / float(kSubmixerRamp);
        m_FadeOut[i] = float(kSubmixerRamp - i) / float(kSubmixerRamp);
    }
}

void CSubMixer::SetSpeakerType(ULONG SpeakerConfig) {
    const ULONG mode = SpeakerConfig & 0xFF;
    m_PostStageEnabled = (mode >= 2 && mode <= 7) || mode == 19 || mode == 20;
    if (m_Params && m_Params->SubMixerPostDisable) m_PostStageEnabled = 0;
}

ULONG CSubMixer::LinkCount() const {
    ULONG count = 0;
    while (count < 3 && m_Links[count]) ++count;
    return count;
}

// DISPATCH_LEVEL
void CSubMixer::ApplyHistoryRule() {
    if (m_PrevHasData && !m_HasData) {
        RtlZeroMemory(m_Buffer, 2 * (kSubmixerHistory + m_BlockFrames) * sizeof(float));
    } else if (!m_PrevHasData && m_HasData) {
        RtlZeroMemory(m_Data[0] - kSubmixerHistory, kSubmixerHistory * sizeof(float));
        RtlZeroMemory(m_Data[1] - kSubmixerHistory, kSubmixerHistory * sizeof(float));
    }
    m_PrevHasData = m_HasData;
}

// DISPATCH_LEVEL
ULONG CSubMixer::MixInto(PFLOAT Left, PFLOAT Right, PULONG HasData) {
    ApplyHistoryRule();
    if (!m_HasData) return m_Frames;
    if (*HasData) {
        for (ULONG i = 0; i < m_Frames; ++i) {
            Left[i] += m_Data[0][i];
            Right[i] += m_Data[1][i];
        }
    } else {
        RtlCopyMemory(Left, m_Data[0], m_Frames * sizeof(float));
        RtlCopyMemory(Right, m_Data[1], m_Frames * sizeof(float));
    }
    *HasData = 1;
    return m_Frames;
}

// DISPATCH_LEVEL
void CSubMixer::ReadStereo(PFLOAT Left, PFLOAT Right) {
    ApplyHistoryRule();
    if (m_HasData) {
        RtlCopyMemory(Left, m_Data[0], m_Frames * sizeof(float));
        RtlCopyMemory(Right, m_Data[1], m_Frames * sizeof(float));
    } else {
        RtlZeroMemory(Left, m_Frames * sizeof(float));
        RtlZeroMemory(Right, m_Frames * sizeof(float));
    }
}

// DISPATCH_LEVEL
void CSubMixer::ReadPair(BOOLEAN ResetFlag, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    if (ResetFlag) {
        ApplyHistoryRule();
        for (ULONG k = 0; k < 3 && m_Links[k]; ++k) m_Links[k]->ApplyHistoryRule();
    }
    const ULONG copied = m_HasData ? (Frames < m_Frames ? Frames : m_Frames) : 0;
    RtlCopyMemory(Left, m_Data[0], copied * sizeof(float));
    RtlCopyMemory(Right, m_Data[1], copied * sizeof(float));
    RtlZeroMemory(Left + copied, (Frames - copied) * sizeof(float));
    RtlZeroMemory(Right + copied, (Frames - copied) * sizeof(float));
}

void CSubMixer::LinkTap(CMixTap *Tap) {
    InsertHeadList(&m_TapList, &Tap->m_Link.Entry);
    ++m_TapCount;
}

void CSubMixer::UnlinkTap(CMixTap *Tap) {
    if (Tap->m_Link.Entry.Flink == &Tap->m_Link.Entry) return;
    // A walk in progress moves on past a tap that leaves under it.
    if (m_TapCursor == &Tap->m_Link.Entry) m_TapCursor = Tap->m_Link.Entry.Flink;
    RemoveEntryList(&Tap->m_Link.Entry);
    InitializeListHead(&Tap->m_Link.Entry);
    --m_TapCount;
}

// DISPATCH_LEVEL
NTSTATUS CSubMixer::PullTap(CMixTap *Tap, ULONG Value) {
    if (!Tap->IsEnabled() || !Tap->Target()) return NTSTATUS(m_Frames);
    PBLOCKSINK node = Tap->Target();
    CSubMixer *const *links = m_Links;
    switch (LinkCount()) {
        case 0:
            return node->MixStereo(m_OutLeft, m_OutRight, &m_HasData, m_Frames, Value);
        case 1:
            return node->MixQuad(m_OutLeft, m_OutRight, &m_HasData, links[0]->m_OutLeft, links[0]->m_OutRight,
                                 &links[0]->m_HasData, m_Frames, Value);
        case 2:
            return node->MixSix(m_OutLeft, m_OutRight, &m_HasData, links[1]->m_OutLeft, links[1]->m_OutRight,
                                &links[1]->m_HasData, links[0]->m_OutLeft, links[0]->m_OutRight, &links[0]->m_HasData,
                                m_Frames, Value);
        default:
            return node->MixEight(m_OutLeft, m_OutRight, &m_HasData, links[1]->m_OutLeft, links[1]->m_OutRight,
                                  &links[1]->m_HasData, links[0]->m_OutLeft, links[0]->m_OutRight, &links[0]->m_HasData,
                                  links[2]->m_OutLeft, links[2]->m_OutRight, &links[2]->m_HasData, m_Frames, Value);
    }
}

// DISPATCH_LEVEL. The cursor lets a tap leave the list while it is pulled.
void CSubMixer::PullTaps(ULONG Value, BOOLEAN (*Select)(const CMixTap *Tap)) {
    for (PLIST_ENTRY entry = m_TapList.Flink; entry != &m_TapList; entry = m_TapCursor) {
        m_TapCursor = entry->Flink;
        CMixTap *tap = CONTAINING_RECORD(entry, MixTapLink, Entry)->Tap;
        if (Select(tap)) PullTap(tap, Value);
    }
    m_TapCursor = nullptr;
}

// DISPATCH_LEVEL
void CSubMixer::RenderBlock(ULONG Flags, ULONG Frames) {
    if (Frames > m_BlockFrames) Frames = m_BlockFrames;
    m_Frames = Frames;
    for (ULONG k = 0; k < 3 && m_Links[k]; ++k) m_Links[k]->m_Frames = Frames;

    if (Flags & kMixBlockClear) {
        m_HasData = 0;
        for (ULONG k = 0; k < 3 && m_Links[k]; ++k) m_Links[k]->m_HasData = 0;
        if (!m_Initialized) {
            Reset();
            m_Initialized = 1;
            for (ULONG k = 0; k < 3 && m_Links[k]; ++k) {
                m_Links[k]->Reset();
                m_Links[k]->m_Initialized = 1;
            }
        }
    }
    if (Flags & kMixBlockPullAll) PullTaps(1, [](const CMixTap *) -> BOOLEAN { return TRUE; });
    if (Flags & kMixBlockPullVoices) {
        PullTaps(0, [](const CMixTap *t) -> BOOLEAN { return !t->FlagA() && !t->FlagB(); });
        PullTaps(0, [](const CMixTap *t) -> BOOLEAN { return !t->FlagA() && t->FlagB(); });
    }
    if (Flags & kMixBlockPullFeeders) {
        if (m_Kind != 0) {
            PullTaps(0, [](const CMixTap *t) -> BOOLEAN { return !t->FlagB(); });
            PullTaps(0, [](const CMixTap *t) -> BOOLEAN { return t->FlagB() != 0; });
        } else {
            PullTaps(0, [](const CMixTap *t) -> BOOLEAN { return t->FlagA() != 0; });
        }
    }
}

namespace {

// Four half-band midpoints at once, for p[0] .. p[3] as HalfBandMidpoint<1> takes them; each lane
// sums in the same order as the scalar form.
inline FloatLanes HalfBandMidpointLanes(const float *p) {
    FloatLanes sum = BroadcastLanes(0.0f);
    for (LONG k = 0; k < LONG(HALF_BAND_PAIRS); ++k)
        sum += BroadcastLanes(kHalfBandTaps[k]) * (LoadLanes(p + (k - 18)) + LoadLanes(p + (17 - k)));
    return sum;
}

// The same for HalfBandMidpoint<2> at p[0], p[2], p[4] and p[6].
inline FloatLanes HalfBandMidpointEvenLanes(const float *p) {
    FloatLanes sum = BroadcastLanes(0.0f);
    for (LONG k = 0; k < LONG(HALF_BAND_PAIRS); ++k) {
        const float *a = p + (k - 18) * 2, *b = p + (17 - k) * 2;
        sum += BroadcastLanes(kHalfBandTaps[k]) *
               (EvenLanes(LoadLanes(a), LoadLanes(a + 4)) + EvenLanes(LoadLanes(b), LoadLanes(b + 4)));
    }
    return sum;
}

inline void StoreOrAddLanes(float *Out, ULONG Index, FloatLanes Value, BOOLEAN Add) {
    StoreLanes(Out + Index, Add ? LoadLanes(Out + Index) + Value : Value);
}

}  // namespace

// DISPATCH_LEVEL
void CSubMixer::ConvertOctave(CSubMixer *Target, CSubMixer *Source, BOOLEAN Up) {
    Source->ApplyHistoryRule();
    if (!Source->m_HasData) return;
    const BOOLEAN add = Target->m_HasData != 0;
    for (ULONG ch = 0; ch < 2; ++ch) {
        const float *x = Source->m_Data[ch];
        float *y = Target->m_Data[ch];
        if (Up) {
            // Output pair i: the point half-way between x[i-18] and x[i-17], then x[i-17].
            const ULONG n = Target->m_Frames / 2;
            ULONG i = 0;
            for (; i + 4 <= n; i += 4) {
                const FloatLanes mid = HalfBandMidpointLanes(x + LONG(i) - 17);
                const FloatLanes kept = LoadLanes(x + LONG(i) - 17);
                StoreOrAddLanes(y, 2 * i, ShuffleLanes(mid, kept, LongLanes{0, 4, 1, 5}), add);
                StoreOrAddLanes(y, 2 * i + 4, ShuffleLanes(mid, kept, LongLanes{2, 6, 3, 7}), add);
            }
            for (; i < n; ++i) {
                Store(y, 2 * i, HalfBandMidpoint<1>(x + LONG(i) - 17), add);
                Store(y, 2 * i + 1, x[LONG(i) - 17], add);
            }
        } else {
            // Output i: the half-band low-pass centred on x[2i-35]. Its centre tap is 1/2 and its
            // odd taps are half the interpolator's, so what lies above the new Nyquist rate is
            // removed before it can fold down.
            const ULONG n = Target->m_Frames;
            ULONG i = 0;
            for (; i + 4 <= n; i += 4) {
                const LONG centre = 2 * LONG(i) - 35;
                const FloatLanes centres = EvenLanes(LoadLanes(x + centre), LoadLanes(x + centre + 4));
                StoreOrAddLanes(y, i, BroadcastLanes(0.5f) * (centres + HalfBandMidpointEvenLanes(x + centre + 1)),
                                add);
            }
            for (; i < n; ++i) {
                const LONG centre = 2 * LONG(i) - 35;
                Store(y, i, 0.5f * (x[centre] + HalfBandMidpoint<2>(x + centre + 1)), add);
            }
        }
    }
    // The newest 72 frames become the history (the block may be shorter than the history).
    for (ULONG ch = 0; ch < 2; ++ch) {
        float *x = Source->m_Data[ch];
        RtlMoveMemory(x - kSubmixerHistory, x + Source->m_Frames - kSubmixerHistory, kSubmixerHistory * sizeof(float));
    }
    Target->m_HasData = 1;
}

// DISPATCH_LEVEL. Output j of the block uses the input frames up to the current position and the
// table row of the current phase (polyphase_kernels.h); the row's taps end at that position, so the history in front of
// the block supplies what lies before it. A silent source still moves position and phase, and its
// outputs count as silence, so the converted stream stays in step with the input whatever the
// source does.
template <unsigned Phases, unsigned Step>
void CSubMixer::ResamplePolyphase(PolyphaseKernel Kernel, CSubMixer *Target) {
    ApplyHistoryRule();
    const LONG frames = LONG(m_Frames);
    const LONG span = (frames - m_InputPosition) * LONG(Phases) - LONG(m_Phase);
    const ULONG outputs = span > 0 ? ULONG((span + LONG(Step) - 1) / LONG(Step)) : 0;
    const ULONG room = kSubmixerConverted - m_Pending;
    const ULONG written = outputs < room ? outputs : room;
    float *outLeft = m_Converted[0] + m_Pending;
    float *outRight = m_Converted[1] + m_Pending;

    if (m_HasData) {
        Kernel(WideLanesAvailable() ? 8 : 4, m_Data[0], m_Data[1], m_InputPosition, m_Phase, written, outLeft,
               outRight);
        m_LivePending = m_Pending + written;
        for (ULONG ch = 0; ch < 2; ++ch) {
            float *x = m_Data[ch];
            RtlMoveMemory(x - kSubmixerHistory, x + frames - LONG(kSubmixerHistory), kSubmixerHistory * sizeof(float));
        }
    } else {
        RtlZeroMemory(outLeft, written * sizeof(float));
        RtlZeroMemory(outRight, written * sizeof(float));
    }

    const ULONG64 advance = ULONG64(m_Phase) + ULONG64(outputs) * Step;
    m_InputPosition += LONG(advance / Phases) - frames;
    m_Phase = ULONG(advance % Phases);
    m_Pending += written;
    DrainConverted(Target, Target->m_Frames);
}

// DISPATCH_LEVEL
void CSubMixer::Resample441To48(CSubMixer *Target) {
    ResamplePolyphase<UP_TO_48K_PHASES, UP_TO_48K_STEP>(PolyphaseUpTo48k, Target);
}

// DISPATCH_LEVEL
void CSubMixer::Resample48To441(CSubMixer *Target) {
    ResamplePolyphase<DOWN_TO_441K_PHASES, DOWN_TO_441K_STEP>(PolyphaseDownTo441k, Target);
}

// DISPATCH_LEVEL
void CSubMixer::DrainConverted(CSubMixer *Target, ULONG Frames) {
    const ULONG taken = Frames < m_Pending ? Frames : m_Pending;
    if (m_LivePending) {
        for (ULONG ch = 0; ch < 2; ++ch) {
            float *y = Target->m_Data[ch];
            const float *c = m_Converted[ch];
            if (Target->m_HasData) {
                for (ULONG i = 0; i < taken; ++i) y[i] += c[i];
            } else {
                RtlCopyMemory(y, c, taken * sizeof(float));
                if (Target->m_Frames > taken) RtlZeroMemory(y + taken, (Target->m_Frames - taken) * sizeof(float));
            }
        }
        Target->m_HasData = 1;
    }
    for (ULONG ch = 0; ch < 2; ++ch)
        RtlMoveMemory(m_Converted[ch], m_Converted[ch] + taken, (m_Pending - taken) * sizeof(float));
    m_Pending -= taken;
    m_LivePending = m_LivePending > taken ? m_LivePending - taken : 0;
}
