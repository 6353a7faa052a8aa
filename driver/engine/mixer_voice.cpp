#include "mixer_voice.h"

#include "mixer.h"
#include "vector_lanes.h"
#include "voice_kernels.h"

#include "effects_filter_interfaces.h"

namespace {

constexpr float kGainScale = 1.0f / 65536.0f;
// The delayed path never multiplies by an exact zero, so a silent side still writes its buses.
constexpr float kSilentGain = 1.0e-10f;

// The block of a mixing rate: 128 frames of 44100 Hz up to it, 256 frames of 48000 Hz above.
ULONG BlockOfRate(ULONG Rate) {
    return Rate <= 44100 ? Rate * 128 / 44100 : Rate * 256 / 48000;
}

// The engine channels a source of Channels feeds: whole pairs.
ULONG PresentChannels(ULONG Channels) {
    if (Channels > 6) return 8;
    if (Channels > 4) return 6;
    if (Channels > 2) return 4;
    return 2;
}

inline void Put(float *Bus, ULONG Index, float Value, BOOLEAN Add) {
    if (Add) {
        Bus[Index] += Value;
    } else {
        Bus[Index] = Value;
    }
}

// Bus[i] := or += Gain x Source[i] (x Window[i x 128 / Span] when a window is given).
void MixToBus(const float *Source, float Gain, ULONG First, ULONG Count, float *Bus, BOOLEAN Add, const float *Window,
              ULONG Span) {
    const ULONG end = First + Count;
    ULONG i = First;
    if (Window) {
        for (; i < end; ++i) Put(Bus, i, Gain * Window[i * 128 / Span] * Source[i], Add);
        return;
    }
    MixToBusPair(WideLanesAvailable() ? 8 : 4, Source, Gain, 0.0f, First, Count, Bus, Add, nullptr, FALSE);
}

}  // namespace

CMixerVoice::CMixerVoice()
    : CFxUnknown(nullptr),
      m_Source(nullptr),
      m_Attached(0),
      m_RearBuses(0),
      m_Pan(0),
      m_Block(0),
      m_Capacity(0),
      m_RampLength(0),
      m_Rate(0),
      m_Channels(0),
      m_OutputChannels(0),
      m_Running(0),
      m_DelayMode(0),
      m_RampState(0),
      m_CurrentGain{},
      m_CurrentDelay{},
      m_Mixer(nullptr),
      m_Tap(nullptr),
      m_PendingDelay{},
      m_PendingGain{},
      m_InputFormat{},
      m_OutputFormat{},
      m_FadeIn(nullptr),
      m_FadeOut(nullptr),
      m_Records{},
      m_ActiveRecord(&m_Records[0]),
      m_TargetRecord(&m_Records[1]),
      m_ActiveGain{},
      m_TargetGain{},
      m_Storage(nullptr),
      m_Mono(nullptr),
      m_Channel{} {}

CMixerVoice::~CMixerVoice() {
    if (m_Storage) AlignedPoolFree(m_Storage);
    if (m_Tap) m_Tap->Release();
}

HRESULT CMixerVoice::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_INodeControl) || IsEqualGUID(Iid, IID_IVoiceControl)) {
        *Interface = static_cast<IVoiceControl *>(this);
    } else if (IsEqualGUID(Iid, IID_IVoice3D)) {
        *Interface = static_cast<IVoice3D *>(this);
    } else {
        *Interface = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CMixerVoice::Init(CMixer *Mixer, PVOID *Result, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                          ULONG PostStageDisable, const float *FadeIn, const float *FadeOut, ULONG OutputChannels) {
    PAGED_CODE();
    if (Result) *Result = nullptr;
    if (!Mixer || !Source || !Format || !FadeIn || !FadeOut || Format->nChannels == 0 ||
        Format->nChannels > kVoiceMaxChannels)
        return E_INVALIDARG;

    m_Source = Source;
    m_Mixer = Mixer;
    m_InputFormat = *Format;
    m_RampState = kVoiceRampSteady;
    m_DelayMode = Is3D ? 1 : 0;
    m_Pan = (Is3D && PostStageDisable) ? 1 : 0;

    m_OutputChannels = OutputChannels;
    if (m_Pan && m_OutputChannels < 4) m_OutputChannels = 4;
    m_RearBuses = (m_Pan || m_OutputChannels >= 4) ? 1 : 0;

    m_Running = 0;
    for (ULONG c = 0; c < kVoiceMaxChannels; ++c) {
        m_CurrentGain[c] = 0xFFFF;
        m_PendingGain[c] = c < 2 ? 0xFFFF : 0;
    }
    m_Rate = Format->nSamplesPerSec;
    m_Channels = Format->nChannels;
    m_OutputFormat = m_InputFormat;
    m_OutputFormat.nChannels = WORD(m_OutputChannels);

    m_Block = BlockOfRate(m_Rate);
    m_Capacity = m_Block;
    m_RampLength = m_Block / 2;
    if (m_Capacity == 0) return E_INVALIDARG;

    m_FadeIn = FadeIn;
    m_FadeOut = FadeOut;
    RtlZeroMemory(m_Records, sizeof(m_Records));
    m_ActiveRecord = &m_Records[0];
    m_TargetRecord = &m_Records[1];

    // The arrays exist before the voice is reachable by anyone, so no pull ever sees them missing.
    const ULONG arrays = m_Channels == 1 ? 0 : PresentChannels(m_Channels);
    const ULONG floats = (arrays + 1) * m_Capacity + kVoiceHistory;
    m_Storage = static_cast<PFLOAT>(AlignedPoolAlloc(SIZE_T(floats) * sizeof(float)));
    if (!m_Storage) return E_OUTOFMEMORY;
    RtlZeroMemory(m_Storage, SIZE_T(floats) * sizeof(float));
    m_Mono = m_Storage + kVoiceHistory;
    for (ULONG c = 0; c < arrays; ++c) m_Channel[c] = m_Mono + (c + 1) * m_Capacity;

    if (Result) *Result = static_cast<IVoiceControl *>(this);
    // The source keeps the voice and asks it for the interfaces it needs.
    HRESULT hr = HRESULT(m_Source->Connect(static_cast<IVoiceControl *>(this)));
    if (FAILED(hr)) {
        m_Source->Connect(nullptr);
        m_Source = nullptr;
        if (Result) *Result = nullptr;
        return hr;
    }

    const ULONG flagB = Format->wBitsPerSample > 16 ? 1 : 0;
    hr = Mixer->AddTapAtRate(static_cast<IBlockSink *>(this), m_Rate, 0, flagB);
    if (FAILED(hr)) {
        m_Source->Connect(nullptr);
        m_Source = nullptr;
        if (Result) *Result = nullptr;
        return hr;
    }
    return S_OK;
}

HRESULT CMixerVoice::CreateOnMixer(CMixer *Mixer, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                                   ULONG SpeakerConfig) {
    PAGED_CODE();
    if (!Mixer) return FX_E_BADFORMAT;
    PVOID voice = nullptr;
    return Mixer->CreateMixerVoice(&voice, Source, Format, nullptr, Is3D, SpeakerConfig);
}

// ---- Control ---------------------------------------------------------------------------------------

HRESULT CMixerVoice::Play() {
    if (m_Running) return S_OK;
    RtlCopyMemory(m_CurrentGain, m_PendingGain, sizeof(m_CurrentGain));
    if (m_DelayMode) {
        m_CurrentDelay[0] = m_PendingDelay[0];
        m_CurrentDelay[1] = m_PendingDelay[1];
    }
    m_RampState = kVoiceRampJump;
    m_Running = 1;
    if (m_Tap) m_Tap->Start();
    return S_OK;
}

STDMETHODIMP CMixerVoice::Stop() {
    // A restarted 3-D voice starts from silence in its delay line.
    if (m_Storage) RtlZeroMemory(m_Storage, SIZE_T(m_Capacity + kVoiceHistory) * sizeof(float));
    if (m_Tap) m_Tap->Stop();
    m_Running = 0;
    return S_OK;
}

// A change only touches the pending values while stopped; Play takes them. Changes of at most 1
// on the compared channels are dropped, which spares a cross-fade for every small 3-D update; a
// gain that reaches 0 always counts.
void CMixerVoice::Commit() {
    if (!m_Running) return;
    static const ULONG kCompared[] = {0, 1, 2, 3, 4, 6, 7};
    BOOLEAN changed = FALSE;
    for (ULONG c : kCompared) {
        const ULONG pending = m_PendingGain[c];
        const ULONG current = m_CurrentGain[c];
        const ULONG diff = pending > current ? pending - current : current - pending;
        if (diff > 1 || (pending == 0 && current != 0)) changed = TRUE;
    }
    if (m_DelayMode && (m_PendingDelay[0] != m_CurrentDelay[0] || m_PendingDelay[1] != m_CurrentDelay[1]))
        changed = TRUE;
    if (!changed) return;

    RtlCopyMemory(m_CurrentGain, m_PendingGain, sizeof(m_CurrentGain));
    if (m_DelayMode) {
        m_CurrentDelay[0] = m_PendingDelay[0];
        m_CurrentDelay[1] = m_PendingDelay[1];
    }
    if (m_RampState != kVoiceRampJump) m_RampState = kVoiceRampFade;
}

STDMETHODIMP CMixerVoice::SetVolume(PULONG Volumes) {
    if (!Volumes) return E_INVALIDARG;
    m_PendingGain[0] = Volumes[0];
    m_PendingGain[1] = Volumes[1];
    Commit();
    return S_OK;
}

STDMETHODIMP CMixerVoice::SetChannelVolume(LONG Index, ULONG Volume) {
    if (Index == -1) {
        for (ULONG c = 0; c < m_Channels && c < kVoiceMaxChannels; ++c) m_PendingGain[c] = Volume;
    } else if (Index >= 0 && Index < LONG(kVoiceMaxChannels)) {
        m_PendingGain[Index] = Volume;
    } else {
        return E_INVALIDARG;
    }
    Commit();
    return S_OK;
}

STDMETHODIMP CMixerVoice::SetPan3D(LONG Azimuth, LONG, USHORT LeftDelay, USHORT RightDelay, ULONG LeftVolume,
                                   ULONG RightVolume, ULONG FrontGain, ULONG RearGain) {
    m_PendingDelay[0] = LeftDelay;
    m_PendingDelay[1] = RightDelay;
    ULONG left = LeftVolume;
    ULONG right = RightVolume;
    if (m_Pan) {
        // Straight ahead and behind give half to each side; the far side is silent from 45 to 135
        // degrees.
        const LONG a = Azimuth;
        if (a >= 0 && a <= 44) {
            const float x = float(a + 45) / 90.0f;
            left = ULONG(float(left) * (1.0f - x));
            right = ULONG(float(right) * x);
        } else if (a >= 45 && a <= 134) {
            left = 0;
        } else if (a >= 135 && a <= 180) {
            const float x = float(225 - a) / 90.0f;
            left = ULONG(float(left) * (1.0f - x));
            right = ULONG(float(right) * x);
        } else if (a >= -44 && a <= -1) {
            const float x = float(45 - a) / 90.0f;
            left = ULONG(float(left) * x);
            right = ULONG(float(right) * (1.0f - x));
        } else if (a >= -134 && a <= -45) {
            right = 0;
        } else if (a >= -179 && a <= -135) {
            const float x = float(a + 225) / 90.0f;
            left = ULONG(float(left) * x);
            right = ULONG(float(right) * (1.0f - x));
        }
    }
    m_PendingGain[0] = left * FrontGain >> 16;
    m_PendingGain[1] = right * FrontGain >> 16;
    m_PendingGain[2] = left * RearGain >> 16;
    m_PendingGain[3] = right * RearGain >> 16;
    Commit();
    return S_OK;
}

STDMETHODIMP CMixerVoice::GetPosition(PULONG Values) {
    if (!m_Mixer) return E_FAIL;
    return m_Mixer->GetSinkPosition(Values);
}

STDMETHODIMP CMixerVoice::Attach(INodeControl *) {
    m_Attached = 1;
    return S_OK;
}

STDMETHODIMP CMixerVoice::Detach(INodeControl *Node) {
    m_Attached = 0;
    if (Node) Node->Detach(nullptr);
    return S_OK;
}

// The tap on the sub-mixer: kept with a reference, released on null.
STDMETHODIMP_(NTSTATUS) CMixerVoice::Connect(PNODECONTROL Node) {
    if (Node) Node->AddRef();
    if (m_Tap) m_Tap->Release();
    m_Tap = Node;
    return STATUS_SUCCESS;
}

// ---- Pulls (DISPATCH_LEVEL) ------------------------------------------------------------------------

STDMETHODIMP_(NTSTATUS) CMixerVoice::MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames,
                                               ULONG Value) {
    Buses out = {{Left0, Right0}, {HasData0}};
    return Pull(&out, Frames, Value);
}

STDMETHODIMP_(NTSTATUS) CMixerVoice::MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                             PULONG HasData1, ULONG Frames, ULONG Value) {
    Buses out = {{Left0, Right0}, {HasData0}};
    if (m_OutputChannels >= 4) {
        out.Bus[2] = Left1;
        out.Bus[3] = Right1;
        out.PairFlag[1] = HasData1;
    }
    return Pull(&out, Frames, Value);
}

STDMETHODIMP_(NTSTATUS) CMixerVoice::MixSix(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                            PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, ULONG Frames,
                                            ULONG Value) {
    return MixEight(Left0, Right0, HasData0, Left2, Right2, HasData2, Left1, Right1, HasData1, nullptr, nullptr,
                    nullptr, Frames, Value);
}

STDMETHODIMP_(NTSTATUS) CMixerVoice::MixEight(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                              PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1,
                                              PFLOAT Left3, PFLOAT Right3, PULONG HasData3, ULONG Frames, ULONG Value) {
    // Buses beyond the voice's output channels are not the voice's to write.
    Buses out = {{Left0, Right0}, {HasData0}};
    if (m_OutputChannels >= 4) {
        out.Bus[2] = Left1;
        out.Bus[3] = Right1;
        out.PairFlag[1] = HasData1;
    }
    if (m_OutputChannels >= 6) {
        out.Bus[4] = Left2;
        out.Bus[5] = Right2;
        out.PairFlag[2] = HasData2;
    }
    if (m_OutputChannels >= 8) {
        out.Bus[6] = Left3;
        out.Bus[7] = Right3;
        out.PairFlag[3] = HasData3;
    }
    return Pull(&out, Frames, Value);
}

// DISPATCH_LEVEL. Selector 1 pulls the delayed (3-D) voices, 0 the direct ones.
NTSTATUS CMixerVoice::Pull(Buses *Out, ULONG Frames, ULONG Selector) {
    if (!m_Running || Selector != m_DelayMode || !m_Source || Frames == 0) return 0;
    if (Frames > m_Capacity) Frames = m_Capacity;
    m_Block = Frames;

    if (m_Channels == 1) {
        m_Source->ReadBlock(m_Mono, Frames);
    } else if (m_Channels == 2) {
        m_Source->ReadStereo(m_Mono, m_Channel[0], m_Channel[1], Frames);
    } else {
        m_Source->ReadBlock(m_Channel, Frames);
    }

    BOOLEAN written[kVoiceMaxChannels / 2] = {};
    if (Selector == 1) {
        MixDelayed(Out, written);
    } else {
        MixDirect(Out, written);
    }
    for (ULONG pair = 0; pair < kVoiceMaxChannels / 2; ++pair) {
        if (written[pair] && Out->PairFlag[pair]) *Out->PairFlag[pair] = 1;
    }
    return 0;
}

const float *CMixerVoice::SourceOf(ULONG Channel) const {
    if (m_Channels == 1) return Channel < 2 ? m_Mono : nullptr;
    return m_Channel[Channel];
}

// Every bus pair is stored into while its own has-data flag is 0 and added to after that, so a
// voice never adds onto what an earlier block left in a pair nobody wrote this block.
void CMixerVoice::MixDirect(const Buses *Out, BOOLEAN *Written) {
    const ULONG state = m_RampState;
    if (state == kVoiceRampJump) {
        for (ULONG c = 0; c < kVoiceMaxChannels; ++c) m_ActiveGain[c] = float(m_CurrentGain[c]) * kGainScale;
    } else if (state == kVoiceRampFade) {
        for (ULONG c = 0; c < kVoiceMaxChannels; ++c) m_TargetGain[c] = float(m_CurrentGain[c]) * kGainScale;
    }
    m_RampState = kVoiceRampSteady;

    const ULONG present = PresentChannels(m_Channels);
    const ULONG n = m_Block;
    BOOLEAN add[kVoiceMaxChannels / 2];
    for (ULONG pair = 0; pair < kVoiceMaxChannels / 2; ++pair)
        add[pair] = Out->PairFlag[pair] && *Out->PairFlag[pair] != 0;

    if (state != kVoiceRampFade) {
        for (ULONG c = 0; c < present; ++c) {
            const float *source = SourceOf(c);
            if (!Out->Bus[c] || !source) continue;
            MixToBus(source, m_ActiveGain[c], 0, n, Out->Bus[c], add[c / 2], nullptr, 1);
            Written[c / 2] = TRUE;
        }
        return;
    }

    // A fade between silence and silence mixes nothing; every present channel counts, not only
    // the front pair.
    BOOLEAN audible = FALSE;
    for (ULONG c = 0; c < present; ++c) {
        if (m_ActiveGain[c] != 0.0f || m_TargetGain[c] != 0.0f) audible = TRUE;
    }
    if (audible) {
        const ULONG ramp = m_RampLength < n ? m_RampLength : n;
        for (ULONG c = 0; c < present; ++c) {
            const float *source = SourceOf(c);
            if (!Out->Bus[c] || !source) continue;
            MixToBus(source, m_ActiveGain[c], 0, ramp, Out->Bus[c], add[c / 2], m_FadeOut, ramp);
            MixToBus(source, m_TargetGain[c], 0, ramp, Out->Bus[c], TRUE, m_FadeIn, ramp);
            MixToBus(source, m_TargetGain[c], ramp, n - ramp, Out->Bus[c], add[c / 2], nullptr, 1);
            Written[c / 2] = TRUE;
        }
    }
    RtlCopyMemory(m_ActiveGain, m_TargetGain, sizeof(m_ActiveGain));
}

// One delayed-path record over frames First .. First + Count: each side reads the mono array
// shifted back by its delay into its front bus and, with rear buses, its rear bus.
void CMixerVoice::MixDelayedRecord(const DelayRecord *Record, ULONG First, ULONG Count, const float *Window,
                                   BOOLEAN Store, const Buses *Out, const BOOLEAN *Add) {
    const ULONG ramp = Window ? Count : 1;
    for (ULONG side = 0; side < 2; ++side) {
        const float *source = m_Mono - (side == 0 ? Record->LeftDelay : Record->RightDelay);
        float front = Record->Gain[side];
        float rear = Record->Gain[2 + side];
        if (front == 0.0f) front = kSilentGain;
        if (rear == 0.0f) rear = kSilentGain;
        float *frontBus = Out->Bus[side];
        float *rearBus = m_RearBuses ? Out->Bus[2 + side] : nullptr;
        const BOOLEAN addFront = Store ? Add[0] : TRUE;
        const BOOLEAN addRear = Store ? Add[1] : TRUE;
        if (!Window) {
            MixToBusPair(WideLanesAvailable() ? 8 : 4, source, front, rear, First, Count, frontBus, addFront, rearBus,
                         addRear);
            continue;
        }
        if (frontBus) MixToBus(source, front, First, Count, frontBus, addFront, Window, ramp);
        if (rearBus) MixToBus(source, rear, First, Count, rearBus, addRear, Window, ramp);
    }
}

void CMixerVoice::MixDelayed(const Buses *Out, BOOLEAN *Written) {
    const ULONG state = m_RampState;
    if (state == kVoiceRampJump || state == kVoiceRampFade) {
        DelayRecord *record = state == kVoiceRampJump ? m_ActiveRecord : m_TargetRecord;
        // The delay line holds kVoiceHistory samples in front of the block.
        record->LeftDelay = m_CurrentDelay[0] < kVoiceHistory ? m_CurrentDelay[0] : kVoiceHistory - 1;
        record->RightDelay = m_CurrentDelay[1] < kVoiceHistory ? m_CurrentDelay[1] : kVoiceHistory - 1;
        for (ULONG g = 0; g < 4; ++g) record->Gain[g] = float(m_CurrentGain[g]) * kGainScale;
        record->Valid = 1;
    }
    m_RampState = kVoiceRampSteady;

    const ULONG n = m_Block;
    const BOOLEAN add[2] = {Out->PairFlag[0] && *Out->PairFlag[0] != 0, Out->PairFlag[1] && *Out->PairFlag[1] != 0};
    auto silent = [](const DelayRecord *r) {
        return r->Gain[0] == 0.0f && r->Gain[1] == 0.0f && r->Gain[2] == 0.0f && r->Gain[3] == 0.0f;
    };
    BOOLEAN mixed = FALSE;
    if (state != kVoiceRampFade) {
        if (!silent(m_ActiveRecord)) {
            MixDelayedRecord(m_ActiveRecord, 0, n, nullptr, TRUE, Out, add);
            mixed = TRUE;
        }
    } else {
        const BOOLEAN bothSilent = silent(m_ActiveRecord) && silent(m_TargetRecord);
        const ULONG ramp = m_RampLength < n ? m_RampLength : n;
        if (!bothSilent) {
            MixDelayedRecord(m_ActiveRecord, 0, ramp, m_FadeOut, TRUE, Out, add);
            MixDelayedRecord(m_TargetRecord, 0, ramp, m_FadeIn, FALSE, Out, add);
        }
        DelayRecord *old = m_ActiveRecord;
        m_ActiveRecord = m_TargetRecord;
        m_TargetRecord = old;
        if (!bothSilent) {
            MixDelayedRecord(m_ActiveRecord, ramp, n - ramp, nullptr, TRUE, Out, add);
            mixed = TRUE;
        }
    }
    if (mixed) {
        Written[0] = Out->Bus[0] != nullptr;
        Written[1] = m_RearBuses && Out->Bus[2] != nullptr;
    }
    // The block's last samples become the history of the next one.
    RtlMoveMemory(m_Mono - kVoiceHistory, m_Mono + n - kVoiceHistory, kVoiceHistory * sizeof(float));
}
