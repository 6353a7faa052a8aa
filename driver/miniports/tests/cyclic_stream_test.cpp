// The render stream alone: its buffer and positions, its levels and sampling rate as the voice
// receives them, the 3-D requests as the voice's property handler receives them, and its running
// state and counts as its owner sees them. The owner and the effects filter are recording fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "counting_pump.h"
#include "cyclic_stream.h"
#include "fake_effects_filter.h"
#include "km/control.h"
#include "render_stream_gain.h"
#include "settings_machine.h"
#include "shared_buffer.h"
#include "sound_buffer_interfaces.h"
#include "wave_formats.h"

namespace {

using miniportstest::CountingPump;
const HRESULT kNoVoice = HRESULT(0x8878000AL);

// A sound buffer's voice as the stream sees it.
class FakeVoice final : public IVoiceControl, public IBufferRebind, public IBufferPropertySet {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IVoiceControl) || IsEqualGUID(iid, IID_INodeControl))
            *out = static_cast<IVoiceControl *>(this);
        else if (IsEqualGUID(iid, IID_IBufferRebind))
            *out = static_cast<IBufferRebind *>(this);
        else if (IsEqualGUID(iid, IID_IBufferPropertySet) && has3D)
            *out = static_cast<IBufferPropertySet *>(this);
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    STDMETHODIMP Start() override {
        ++starts;
        return startResult;
    }
    STDMETHODIMP Stop() override {
        ++stops;
        return S_OK;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG f) override {
        frequency = f;
        return S_OK;
    }
    STDMETHODIMP SetVolume(PULONG) override { return S_OK; }
    STDMETHODIMP GetPosition(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return 1; }
    STDMETHODIMP SetChannelVolume(LONG index, ULONG volume) override {
        volumes[index] = volume;
        return S_OK;
    }
    STDMETHODIMP Rebind(const WAVEFORMATEX *f) override {
        rebound = *f;
        return rebindResult;
    }
    STDMETHODIMP Get(const EnginePropertyRequest *r, PVOID, ULONG, PVOID value, ULONG length,
                     PULONG returned) override {
        requests.push_back(*r);
        verbs.push_back('G');
        lengths.push_back(length);
        auto *words = static_cast<ULONG *>(value);
        for (ULONG i = 0; i < length / 4; ++i) words[i] = i == 0 && length == 64 ? words[0] : 100 + i;
        *returned = length;
        return S_OK;
    }
    STDMETHODIMP Set(const EnginePropertyRequest *r, PVOID, ULONG, PVOID value, ULONG length) override {
        requests.push_back(*r);
        verbs.push_back('S');
        lengths.push_back(length);
        lastSet.assign(static_cast<ULONG *>(value), static_cast<ULONG *>(value) + length / 4);
        return S_OK;
    }
    STDMETHODIMP QuerySupport(REFGUID, ULONG, PULONG support) override {
        *support = 1;  // get only
        return S_OK;
    }

    int refs = 0;
    int starts = 0;
    int stops = 0;
    HRESULT startResult = S_OK;
    HRESULT rebindResult = S_OK;
    bool has3D = true;
    ULONG frequency = 0;
    std::map<LONG, ULONG> volumes;
    WAVEFORMATEX rebound = {};
    std::vector<EnginePropertyRequest> requests;
    std::vector<char> verbs;
    std::vector<ULONG> lengths;
    std::vector<ULONG> lastSet;
};

// Hands out the voice as a sound buffer would: the creation reference, and the buffer attached to
// its stream.
class VoiceFilter final : public controltest::FakeEffectsFilter {
public:
    STDMETHODIMP CreateSoundBuffer(PVOID *buffer, PVOID sourceObject, const WAVEFORMATEX *, ULONG is3D, ULONG,
                                   PUNKNOWN) override {
        ++creations;
        created3D = is3D;
        source = static_cast<IEngineStreamSource *>(sourceObject);
        *buffer = nullptr;
        if (FAILED(createResult)) return createResult;
        voice.AddRef();
        *buffer = static_cast<IVoiceControl *>(&voice);
        source->ConnectEngineBuffer(static_cast<IVoiceControl *>(&voice));
        return S_OK;
    }
    int creations = 0;
    ULONG created3D = 99;
    HRESULT createResult = S_OK;
    IEngineStreamSource *source = nullptr;  // what the stream handed over
    FakeVoice voice;
};

class FakeOwner final : public IRenderStreamOwner {
public:
    FakeOwner() { KeInitializeMutex(&mutex, 0); }
    void ReleaseStreamOwner() override { ++released; }
    NTSTATUS ValidateFormat(PKSDATAFORMAT format, PWAVEFORMATEX *wave) override {
        *wave = &reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX *>(format)->WaveFormatEx;
        return STATUS_SUCCESS;
    }
    IEffectsFilter *GetEffectsFilter() override { return &filter; }
    IGlobalReverb *GetGlobalReverb() override { return &filter.reverb; }
    PDEVICE_OBJECT GetDeviceObject() override { return device; }
    void CountStream(LONG delta, BOOLEAN pcm, BOOLEAN other) override {
        if (pcm) pcmCount += delta;
        if (other) otherCount += delta;
    }
    void CloseEngineStream() override { ++closes; }
    PKMUTEX GetMutex() override { return &mutex; }
    NTSTATUS TrackHookStream(BOOLEAN, PWAVEFORMATEX) override { return STATUS_SUCCESS; }
    BOOLEAN IsEngineStarted() override { return engineStarted; }
    PRENDERPUMP GetRenderPump() override { return pump; }

    KMUTEX mutex;
    BOOLEAN engineStarted = FALSE;
    PRENDERPUMP pump = nullptr;
    VoiceFilter filter;
    PDEVICE_OBJECT device = nullptr;
    int released = 0;
    int closes = 0;
    LONG pcmCount = 0;
    LONG otherCount = 0;
};

WAVEFORMATEX Wave(ULONG rate, USHORT bits, USHORT channels) {
    return testnodes::Pcm(rate, bits, channels);
}

KSDATAFORMAT_WAVEFORMATEX KsWave(ULONG rate, USHORT bits, USHORT channels, USHORT tag = WAVE_FORMAT_PCM) {
    return testnodes::KsPcm(rate, bits, channels, tag);
}

class CyclicStream : public miniportstest::SettingsMachine {
protected:
    ~CyclicStream() override {
        Close();
        EXPECT_EQ(owner_.filter.voice.refs, 0) << "the stream must give back every voice reference";
    }
    NTSTATUS Open(WAVEFORMATEX format, ULONG kind = kRenderStreamPcm, BOOLEAN first = FALSE) {
        format_ = format;
        owner_.device = Fdo();
        CyclicStreamRequest request = {};
        request.PoolType = NonPagedPool;
        request.Tag = kCyclicStreamPoolTag;
        request.Format = &format_;
        request.PinKind = 2;
        request.FirstStream = first;
        request.Kind = kind;
        PUNKNOWN unknown = nullptr;
        const NTSTATUS status = NewCyclicStream(&unknown, &dma_, &owner_, &request);
        if (NT_SUCCESS(status)) {
            unknown->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(&stream_));
            unknown->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&volume_));
            unknown->QueryInterface(IID_IStream3D, reinterpret_cast<PVOID *>(&threeD_));
            unknown->Release();
        }
        return status;
    }
    void Close() {
        for (PUNKNOWN *p : {reinterpret_cast<PUNKNOWN *>(&threeD_), reinterpret_cast<PUNKNOWN *>(&volume_),
                            reinterpret_cast<PUNKNOWN *>(&stream_), reinterpret_cast<PUNKNOWN *>(&dma_)}) {
            if (*p) (*p)->Release();
            *p = nullptr;
        }
    }
    FakeVoice &Voice() { return owner_.filter.voice; }
    void ConnectVoice() {
        ULONG frequency = format_.nSamplesPerSec;
        ASSERT_EQ(volume_->Frequency(kStreamOpSet, &frequency), STATUS_SUCCESS);
        ASSERT_NE(owner_.filter.source, nullptr);
    }

    FakeOwner owner_;
    WAVEFORMATEX format_ = {};
    PDMACHANNEL dma_ = nullptr;
    PMINIPORTWAVECYCLICSTREAM stream_ = nullptr;
    PSTREAMVOLUME volume_ = nullptr;
    PSTREAM3D threeD_ = nullptr;
};

TEST_F(CyclicStream, BufferIsSizedByFormatAndSilencedByWidth) {
    struct Case {
        ULONG rate;
        USHORT bits, channels;
        ULONG bytes;
        UCHAR silence;
    } cases[] = {
        {44100, 16, 2, 1168 * 4, 0x00},
        {48000, 8, 1, 1168, 0x80},
        {96000, 24, 8, 4800 * 24, 0x00},  // 50 ms of whole frames
        {192000, 16, 2, 9600 * 4, 0x00},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Open(Wave(c.rate, c.bits, c.channels)), STATUS_SUCCESS);
        EXPECT_EQ(dma_->AllocatedBufferSize(), c.bytes) << c.rate << " Hz " << c.channels << " ch";
        EXPECT_EQ(dma_->BufferSize(), c.bytes);
        auto *bytes = static_cast<UCHAR *>(dma_->SystemAddress());
        EXPECT_EQ(bytes[0], c.silence);
        EXPECT_EQ(bytes[c.bytes - 1], c.silence);
        Close();
    }
}

TEST_F(CyclicStream, SetFormatKeepsAnEqualShapeAndReallocatesANewOne) {
    ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
    KSDATAFORMAT_WAVEFORMATEX same = KsWave(48000, 16, 2, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(stream_->SetFormat(&same.DataFormat), STATUS_SUCCESS);
    ULONG framing = 0;
    EXPECT_EQ(stream_->SetNotificationFreq(0, &framing), 10u);
    EXPECT_EQ(framing, 480u * 4);

    KSDATAFORMAT_WAVEFORMATEX cd = KsWave(44100, 16, 2);
    EXPECT_EQ(stream_->SetFormat(&cd.DataFormat), STATUS_SUCCESS);
    EXPECT_EQ(dma_->AllocatedBufferSize(), 4672u);
    EXPECT_EQ(stream_->SetNotificationFreq(0, &framing), 10u);
    EXPECT_EQ(framing, 441u * 4);

    // With a voice the engine is asked first; its refusal keeps everything.
    ULONG rate = 0;
    ASSERT_EQ(volume_->Frequency(kStreamOpSet, &(rate = 44100)), STATUS_SUCCESS);
    Voice().rebindResult = E_FAIL;
    KSDATAFORMAT_WAVEFORMATEX mono = KsWave(22050, 16, 1);
    EXPECT_EQ(stream_->SetFormat(&mono.DataFormat), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(dma_->AllocatedBufferSize(), 4672u);
    Voice().rebindResult = S_OK;
    EXPECT_EQ(stream_->SetFormat(&mono.DataFormat), STATUS_SUCCESS);
    EXPECT_EQ(Voice().rebound.nSamplesPerSec, 22050u);
    EXPECT_EQ(dma_->AllocatedBufferSize(), 1168u * 2);
}

TEST_F(CyclicStream, TheEnginesReadsWrapAtTheBufferEndAndSetThePosition) {
    ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
    const ULONG size = dma_->AllocatedBufferSize();
    std::vector<UCHAR> pattern(size);
    for (ULONG i = 0; i < size; ++i) pattern[i] = UCHAR(i * 7 + 1);
    auto *base = static_cast<UCHAR *>(dma_->SystemAddress());
    dma_->CopyTo(base, pattern.data(), size);
    // A copy that would run past the buffer is refused whole.
    UCHAR junk[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    dma_->CopyTo(base + size - 4, junk, 8);
    EXPECT_EQ(base[size - 1], pattern[size - 1]);

    ConnectVoice();
    IEngineStreamSource *engine = owner_.filter.source;
    ULONG position = 99;
    // Exactly the bytes up to the end: the next read starts at the buffer's start.
    std::vector<UCHAR> out(size);
    ASSERT_EQ(engine->ReadFrames(out.data(), size / 4 - 10), STATUS_SUCCESS);
    ASSERT_EQ(engine->ReadFrames(out.data(), 10), STATUS_SUCCESS);
    EXPECT_EQ(memcmp(out.data(), &pattern[size - 40], 40), 0);
    ASSERT_EQ(stream_->GetPosition(&position), STATUS_SUCCESS);
    EXPECT_EQ(position, 0u);
    // Across the end: two pieces in order.
    engine->ReadFrames(out.data(), size / 4 - 4);
    engine->ReadFrames(out.data(), 8);
    EXPECT_EQ(memcmp(out.data(), &pattern[size - 16], 16), 0);
    EXPECT_EQ(memcmp(out.data() + 16, &pattern[0], 16), 0);
    stream_->GetPosition(&position);
    EXPECT_EQ(position, 16u);
    // More than the whole buffer wraps again instead of reading past its end.
    std::vector<UCHAR> big(size * 2 + 64, 0xEE);
    engine->ReadFrames(big.data(), (size * 2 + 64) / 4);
    EXPECT_EQ(memcmp(big.data(), &pattern[16], size - 16), 0);
    EXPECT_EQ(memcmp(big.data() + size - 16, &pattern[0], size), 0);
    stream_->GetPosition(&position);
    EXPECT_EQ(position, 80u);
    // STOP rewinds.
    ASSERT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(stream_->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    stream_->GetPosition(&position);
    EXPECT_EQ(position, 0u);

    LONGLONG time = 48000 * 4;  // one second of bytes
    ASSERT_EQ(stream_->NormalizePhysicalPosition(&time), STATUS_SUCCESS);
    EXPECT_EQ(time, 10000000);
}

TEST_F(CyclicStream, OnlyTheFirstStreamRendersAPeriodForItsPositionWhileTheEngineRuns) {
    // On the heap: the fixture's owner outlives this body.
    auto counting = std::make_unique<CountingPump>();
    CountingPump &pump = *counting;
    owner_.pump = &pump;
    ULONG position = 0;
    for (BOOLEAN first : {TRUE, FALSE}) {
        pump.periods = 0;
        owner_.engineStarted = FALSE;
        ASSERT_EQ(Open(Wave(48000, 16, 2), kRenderStreamPcm, first), STATUS_SUCCESS);
        ASSERT_EQ(stream_->GetPosition(&position), STATUS_SUCCESS);
        EXPECT_EQ(pump.periods, 0u) << "engine stopped";
        owner_.engineStarted = TRUE;
        stream_->GetPosition(&position);
        stream_->GetPosition(&position);
        EXPECT_EQ(pump.periods, first ? 2u : 0u);
        Close();
    }
    owner_.pump = nullptr;
}

TEST_F(CyclicStream, LevelsReachTheVoiceMirroredByLayoutAndHeldToTheSensitivityLimits) {
    auto gain = [](LONG a, LONG b) { return DbToLinearGain16(a, b); };
    const LONG dB = 0x10000;
    struct Case {
        const char *what;
        USHORT channels;
        bool mix;  // MixLevel instead of StreamLevel
        LONG channel;
        LONG level;
        std::vector<ULONG> expected;
    } cases[] = {
        {"6 ch: right front also sets right rear; centre and LFE take the louder front",
         6,
         false,
         1,
         -6 * dB,
         {0xFFFF, gain(-6 * dB, 0), 0xFFFF, 0xFFFF, 0xFFFF, gain(-6 * dB, 0)}},
        {"6 ch: both fronts down, the louder wins",
         6,
         false,
         0,
         -20 * dB,
         {gain(-20 * dB, 0), 0xFFFF, 0xFFFF, 0xFFFF, gain(-20 * dB, 0), 0xFFFF}},
        {"8 ch: left front feeds both left surrounds",
         8,
         true,
         0,
         -3 * dB,
         {gain(-3 * dB, 0), 0xFFFF, 0xFFFF, 0xFFFF, gain(-3 * dB, 0), 0xFFFF, gain(-3 * dB, 0), 0xFFFF}},
        {"4 ch: rears follow fronts", 4, true, 1, -12 * dB, {0xFFFF, gain(-12 * dB, 0), 0xFFFF, gain(-12 * dB, 0)}},
        {"mono counts as two channels, every channel", 1, false, -1, -9 * dB, {gain(-9 * dB, 0), gain(-9 * dB, 0)}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Open(Wave(48000, 16, c.channels)), STATUS_SUCCESS);
        ConnectVoice();
        LONG level = c.level;
        const NTSTATUS status = c.mix ? volume_->MixLevel(kStreamOpSet, c.channel, &level)
                                      : volume_->StreamLevel(kStreamOpSet, c.channel, &level, 0x10000);
        ASSERT_EQ(status, STATUS_SUCCESS) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Voice().volumes[LONG(i)], c.expected[i]) << c.what << " channel " << i;
        EXPECT_EQ(Voice().volumes.count(LONG(c.expected.size())), 0u) << c.what;
        Voice().volumes.clear();
        Close();
    }

    // Stream and mix levels add up; the sum's limits and the scale apply; out-of-range requests fail.
    ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
    ConnectVoice();
    LONG level = 3 * dB;
    ASSERT_EQ(volume_->StreamLevel(kStreamOpSet, 0, &level, 0x10000), STATUS_SUCCESS);
    level = -10 * dB;
    ASSERT_EQ(volume_->MixLevel(kStreamOpSet, 0, &level), STATUS_SUCCESS);
    EXPECT_EQ(Voice().volumes[0], gain(-7 * dB, 0));
    EXPECT_NEAR(double(Voice().volumes[0]) / 65535.0, std::pow(10.0, -7.0 / 20.0), 0.002);
    level = 11 * dB;
    ASSERT_EQ(volume_->StreamLevel(kStreamOpSet, 0, &level, 0x8000), STATUS_SUCCESS);
    EXPECT_EQ(Voice().volumes[0], 0xFFFFu / 2);  // +1 dB is full level, then half scale
    LONG got = 0;
    ASSERT_EQ(volume_->StreamLevel(kStreamOpGet, -1, &got, 0), STATUS_SUCCESS);
    EXPECT_EQ(got, 11 * dB);
    EXPECT_EQ(volume_->StreamLevel(kStreamOpGet, 2, &got, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(volume_->StreamLevel(3, 0, &got, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(volume_->MixLevel(kStreamOpSet, 0, nullptr), STATUS_INVALID_PARAMETER);
    Close();

    Preset(u"MinSensGain", 0x100);
    Preset(u"MaxSensGain", 0x8000);
    ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
    ConnectVoice();
    EXPECT_EQ(Voice().volumes[0], 0x8000u) << "full level is held to MaxSensGain";
    level = -100 * dB;
    ASSERT_EQ(volume_->StreamLevel(kStreamOpSet, -1, &level, 0x10000), STATUS_SUCCESS);
    EXPECT_EQ(Voice().volumes[0], 0x100u) << "silence is raised to MinSensGain";
    EXPECT_EQ(Voice().volumes[1], 0x100u);
}

TEST_F(CyclicStream, FrequencyConnectsTheVoiceAndReportsTheFormatRateUntilSet) {
    ASSERT_EQ(Open(Wave(44100, 16, 2)), STATUS_SUCCESS);
    ULONG value = 0;
    ASSERT_EQ(volume_->Frequency(kStreamOpGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 44100u);
    EXPECT_EQ(owner_.filter.creations, 0);
    value = 22050;
    ASSERT_EQ(volume_->Frequency(kStreamOpSet, &value), STATUS_SUCCESS);
    EXPECT_EQ(owner_.filter.creations, 1);
    EXPECT_EQ(owner_.filter.created3D, 0u);
    EXPECT_EQ(Voice().frequency, 22050u);
    ASSERT_EQ(volume_->Frequency(kStreamOpGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 22050u);
    EXPECT_EQ(volume_->Frequency(kStreamOpSet, nullptr), STATUS_INVALID_PARAMETER);

    // Without a voice to take it, the rate is not stored.
    Close();
    owner_.filter.createResult = kNoVoice;
    ASSERT_EQ(Open(Wave(44100, 16, 2)), STATUS_SUCCESS);
    value = 8000;
    EXPECT_EQ(volume_->Frequency(kStreamOpSet, &value), STATUS_SUCCESS);
    ASSERT_EQ(volume_->Frequency(kStreamOpGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 44100u);
}

TEST_F(CyclicStream, AFailedRunLeavesTheStreamWhereItWas) {
    struct Case {
        const char *what;
        HRESULT create;
        HRESULT play;
        bool freeBuffer;
        NTSTATUS expected;
    } cases[] = {
        {"no voice for the buffer", kNoVoice, S_OK, false, NTSTATUS(kNoVoice)},
        {"the voice refuses to play", S_OK, E_FAIL, false, NTSTATUS(E_FAIL)},
        {"no buffer", S_OK, S_OK, true, STATUS_UNSUCCESSFUL},
    };
    for (const Case &c : cases) {
        owner_.filter.createResult = c.create;
        Voice().startResult = c.play;
        ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
        if (c.freeBuffer) dma_->FreeBuffer();
        ASSERT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        EXPECT_EQ(stream_->SetState(KSSTATE_RUN), c.expected) << c.what;
        // A stream that were recorded as running would refuse a format change and skip the retry.
        KSDATAFORMAT_WAVEFORMATEX other = KsWave(44100, 16, 2);
        EXPECT_EQ(stream_->SetFormat(&other.DataFormat), STATUS_SUCCESS) << c.what;
        owner_.filter.createResult = S_OK;
        Voice().startResult = S_OK;
        const int starts = Voice().starts;
        EXPECT_EQ(stream_->SetState(KSSTATE_RUN), STATUS_SUCCESS) << c.what;
        EXPECT_EQ(Voice().starts, starts + 1) << c.what;
        KSDATAFORMAT_WAVEFORMATEX third = KsWave(22050, 16, 2);
        EXPECT_EQ(stream_->SetFormat(&third.DataFormat), STATUS_UNSUCCESSFUL) << "running";
        const int stops = Voice().stops;
        ASSERT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        EXPECT_EQ(Voice().stops, stops + 1);
        EXPECT_EQ(dma_->TransferCount(), 0x4000u);
        Close();
    }
}

TEST_F(CyclicStream, OnlyACountedStreamGivesTheRunningCountBack) {
    // Creation fails in Init: counted in and out, the running count untouched, owner released.
    km::pool::FailTag(kStreamBufferPoolTag);
    EXPECT_EQ(Open(Wave(48000, 16, 2)), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(owner_.closes, 0);
    EXPECT_EQ(owner_.released, 1);
    EXPECT_EQ(owner_.pcmCount, 0);
    EXPECT_EQ(owner_.otherCount, 0);

    ASSERT_EQ(Open(Wave(48000, 16, 2)), STATUS_SUCCESS);
    EXPECT_EQ(owner_.pcmCount, 1);
    EXPECT_EQ(owner_.otherCount, 1);
    Close();
    EXPECT_EQ(owner_.closes, 1);
    EXPECT_EQ(owner_.released, 2);
    EXPECT_EQ(owner_.pcmCount, 0);

    // The input monitor's streams count as neither.
    ASSERT_EQ(Open(Wave(48000, 16, 2), kRenderStreamMonitor), STATUS_SUCCESS);
    EXPECT_EQ(owner_.pcmCount, 0);
    EXPECT_EQ(owner_.otherCount, 0);
    Close();
    // Hook streams count as other streams only.
    ASSERT_EQ(Open(Wave(48000, 16, 2), kRenderStreamHook), STATUS_SUCCESS);
    EXPECT_EQ(owner_.pcmCount, 0);
    EXPECT_EQ(owner_.otherCount, 1);
    Close();
    EXPECT_EQ(owner_.released, 4);
}

// A hook stream's buffer is a shared ring that its creator sizes: its data is what the client
// maps, and the ring's position word follows the engine's reads in frames.
TEST_F(CyclicStream, AHookStreamReadsFromASharedRingAndReportsItsPositionInFrames) {
    for (ULONG kind : {ULONG(kRenderStreamHook), ULONG(kRenderStreamMeasurement)}) {
        ASSERT_EQ(Open(Wave(48000, 16, 2), kind), STATUS_SUCCESS);
        EXPECT_EQ(dma_->SystemAddress(), nullptr) << "no buffer until the creator allocates one";
        ISharedBuffer *none = nullptr;
        EXPECT_EQ(stream_->QueryInterface(IID_ISharedBuffer, reinterpret_cast<PVOID *>(&none)),
                  STATUS_INVALID_PARAMETER);
        const ULONG size = 400 * 4;
        ASSERT_EQ(dma_->AllocateBuffer(size, nullptr), STATUS_SUCCESS);
        ISharedBuffer *ring = nullptr;
        ASSERT_EQ(stream_->QueryInterface(IID_ISharedBuffer, reinterpret_cast<PVOID *>(&ring)), STATUS_SUCCESS);
        EXPECT_EQ(ring->DataAddress(), dma_->SystemAddress());
        EXPECT_EQ(ring->Size(), size);
        auto *data = static_cast<SHORT *>(ring->DataAddress());
        for (ULONG i = 0; i < size / 2; ++i) data[i] = SHORT(i);
        const volatile ULONG *header = reinterpret_cast<const volatile ULONG *>(static_cast<UCHAR *>(ring->DataAddress()) - 8);

        ConnectVoice();
        std::vector<SHORT> out(2 * 150);
        ASSERT_EQ(owner_.filter.source->ReadFrames(out.data(), 150), STATUS_SUCCESS);
        EXPECT_EQ(out[299], 299);
        EXPECT_EQ(header[1], 150u);
        ASSERT_EQ(owner_.filter.source->ReadFrames(out.data(), 150), STATUS_SUCCESS);
        ASSERT_EQ(owner_.filter.source->ReadFrames(out.data(), 150), STATUS_SUCCESS);
        EXPECT_EQ(header[1], 50u) << "wrapped";
        EXPECT_EQ(out[0], SHORT(2 * 300));
        ASSERT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(stream_->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        EXPECT_EQ(header[1], 0u);
        ring->Release();
        Close();
    }
    EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u);
}

TEST_F(CyclicStream, ThreeDRequestsFailWithoutAPropertyHandler) {
    Voice().has3D = false;
    ASSERT_EQ(Open(Wave(22050, 16, 1)), STATUS_SUCCESS);
    KSPROPERTY request = {};
    request.Set = KSPROPSETID_DirectSound3DBuffer;
    request.Id = 1;
    request.Flags = KSPROPERTY_TYPE_GET;
    ULONG value[4] = {};
    ULONG length = 16;
    EXPECT_EQ(threeD_->OtherRequest(&request, nullptr, value, &length), STATUS_UNSUCCESSFUL) << "no 3-D voice yet";
    EXPECT_EQ(owner_.filter.creations, 0);
    EXPECT_EQ(threeD_->BufferRequest(&request, nullptr, value, &length), STATUS_UNSUCCESSFUL);
    ULONG flags = 0;
    ASSERT_EQ(threeD_->VoiceFlags(kStreamOpGet, &flags), STATUS_SUCCESS);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(owner_.filter.created3D, 1u);
    EXPECT_EQ(threeD_->VoiceFlags(3, &flags), STATUS_INVALID_PARAMETER);
}

}  // namespace
