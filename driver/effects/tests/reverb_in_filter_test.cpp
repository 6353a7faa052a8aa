// The environment reverb in the effects filter: sound buffers feed their reverb sends, the reverb
// send node runs the processor behind the reverb-send mixer and the main mixer takes its four
// channels back into the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buffer_property_handler.h"
#include "decay_time.h"
#include "filter_voice_fixture.h"
#include "kernel_rand.h"
#include "km/control.h"
#include "reverb_processor.h"
#include "reverb_send.h"
#include "reverb_send_node.h"
#include "reverb_source.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

constexpr unsigned kSeed = 1234;
constexpr LONG kKey = 0x51;

class ReverbInFilter : public FilterWithVoices {
protected:
    ReverbInFilter() : FilterWithVoices(outtest::AllFakeStages()) {}
    // A 48 kHz 5.1 output, as the analog miniport starts the engine.
    void Start() {
        ASSERT_EQ(control_->SetMaxChannels(8), S_OK);
        ASSERT_EQ(control_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
        ASSERT_EQ(control_->Initialize(48000, kSpeakerMode51, 0), S_OK);
        ASSERT_NE(host_.end, nullptr);
    }
    // The EAX 2.0 generic room on the processor, with the jitter of a fixed seed.
    void Generic() {
        ASSERT_EQ(filter_->SelectEax2Reverb(), S_OK);
        CEnvironmentListener *listener = filter_->GetReverbListener(REVERB_MODEL_EAX2);
        ASSERT_NE(listener, nullptr);
        srand(kSeed);
        listener->StageEax2Changes();
        listener->CommitEax2();
        ASSERT_EQ(listener->DirtyMask() & 0x0FC9u, 0u) << "the processor took the room";
    }
    CSoundBuffer *Play3D(const std::vector<SHORT> &samples, ULONG rate = 44100) {
        const WAVEFORMATEX format = MakeFormat(1, 16, rate).Format;
        FakeStream *stream = Stream(format, samples);
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateSoundBuffer(&result, stream, &format, 1, 0, nullptr), &result);
        if (buffer == nullptr) return nullptr;
        EXPECT_EQ(buffer->Start(), S_OK);
        return static_cast<CSoundBuffer *>(buffer);
    }
    // A property request on the buffer's handler, addressed to listener kKey.
    HRESULT Set(CSoundBuffer *buffer, const GUID &set, ULONG id, const void *value, ULONG size) {
        PBUFFERPROPERTYSET props = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IBufferPropertySet, reinterpret_cast<void **>(&props)), S_OK);
        if (props == nullptr) return E_FAIL;
        EnginePropertyRequest r = {set, id, 0, ULONG(kKey)};
        const HRESULT hr = props->Set(&r, nullptr, 0, const_cast<void *>(value), size);
        props->Release();
        return hr;
    }
    HRESULT Get(CSoundBuffer *buffer, const GUID &set, ULONG id, void *value, ULONG size) {
        PBUFFERPROPERTYSET props = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IBufferPropertySet, reinterpret_cast<void **>(&props)), S_OK);
        if (props == nullptr) return E_FAIL;
        EnginePropertyRequest r = {set, id, 0, ULONG(kKey)};
        ULONG returned = 0;
        const HRESULT hr = props->Get(&r, nullptr, 0, value, size, &returned);
        props->Release();
        return hr;
    }
    // The buffer follows listener kKey with its source 2 m in front; its dry path silenced.
    void ReverbOnly(CSoundBuffer *buffer) {
        const ULONG one = 1;
        ASSERT_EQ(Set(buffer, Engine3DListenerPropertySet, 8, &one, 4), S_OK);
        const Ds3dVector at = {0.0f, 0.0f, 2.0f};
        ASSERT_EQ(Set(buffer, Engine3DBufferPropertySet, 1, &at, 12), S_OK);
        const LONG silent = -10000;
        ASSERT_EQ(Set(buffer, DSPROPSETID_EAX20_BufferProperties, 2, &silent, 4), S_OK);
        EXPECT_EQ(buffer->Applied3DGain(), 0u) << "a direct level of -10000 mB silences the voice";
    }
    // Energy of all output channels per frame, from frame First on.
    std::vector<double> Energy(size_t first) const {
        std::vector<double> e;
        for (size_t f = first; f < host_.end->Frames(); ++f) {
            double sum = 0;
            for (ULONG c = 0; c < host_.end->Channels(); ++c) sum += host_.end->At(f, c) * host_.end->At(f, c);
            e.push_back(sum);
        }
        return e;
    }
};

// A click a little after the start: the send fades its first block in from silence.
std::vector<SHORT> Click(ULONG rate, double seconds) {
    std::vector<SHORT> s(size_t(rate * seconds), 0);
    s[1000] = 30000;
    return s;
}

TEST_F(ReverbInFilter, ImpulseInA3DBufferDecaysWithTheGenericRoom) {
    Start();
    Generic();
    CSoundBuffer *buffer = Play3D(Click(44100, 4.0));
    ASSERT_NE(buffer, nullptr);
    ReverbOnly(buffer);
    ASSERT_NE(buffer->ReverbSend(), nullptr);
    EXPECT_EQ(buffer->ReverbSource()->Model(), ULONG(REVERB_MODEL_EAX2));
    Periods(150);  // about 3.2 s

    const std::vector<double> energy = Energy(0);
    size_t onset = 0;
    while (onset < energy.size() && energy[onset] == 0.0) ++onset;
    ASSERT_LT(onset, size_t(48000 * 0.2)) << "the reverb reaches the outputs";
    // Every channel of the four the reverb feeds carries it.
    for (ULONG c : {0u, 1u, 4u, 5u}) {
        double sum = 0;
        for (size_t f = onset; f < onset + 24000; ++f) sum += std::fabs(host_.end->At(f, c));
        EXPECT_GT(sum, 1000.0) << "channel " << c;
    }
    const double rt60 = testnodes::DecayTimeRt60(Energy(onset), 48000.0);
    EXPECT_NEAR(rt60, 1.49, 0.15 * 1.49);
    RecordProperty("rt60_s", std::to_string(rt60));
    std::printf("generic room: RT60 %.3f s (decay time 1.49 s)\n", rt60);
}

TEST_F(ReverbInFilter, ReturnLevelsScaleTheReverbInTheMix) {
    // The same click, fixed seed, once at 0 dB and once at -6 dB front and -12 dB rear.
    std::vector<double> front[2], rear[2];
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            // A fresh filter: the same seed gives the same room.
            TearDown();
            buffers_.clear();
            streams_.clear();
            SetUp();
        }
        Start();
        IGlobalReverb *global = nullptr;
        ASSERT_EQ(control_->QueryInterface(IID_IGlobalReverb, reinterpret_cast<void **>(&global)), S_OK);
        global->Release();
        if (run == 1) {
            ASSERT_EQ(global->SetReturnLevels(LONG(-6.0 * 65536), LONG(-12.0 * 65536)), S_OK);
        }
        Generic();
        CSoundBuffer *buffer = Play3D(Click(44100, 1.0));
        ASSERT_NE(buffer, nullptr);
        ReverbOnly(buffer);
        Periods(40);
        for (size_t f = 0; f < host_.end->Frames(); ++f) {
            front[run].push_back(host_.end->At(f, 0));
            rear[run].push_back(host_.end->At(f, 4));  // rear left in the device order of 5.1
        }
    }
    auto rms = [](const std::vector<double> &x) {
        double s = 0;
        for (double v : x) s += v * v;
        return std::sqrt(s / double(x.size()));
    };
    ASSERT_GT(rms(front[0]), 10.0);
    ASSERT_GT(rms(rear[0]), 10.0);
    EXPECT_NEAR(20 * std::log10(rms(front[1]) / rms(front[0])), -6.0, 0.1);
    EXPECT_NEAR(20 * std::log10(rms(rear[1]) / rms(rear[0])), -12.0, 0.1);
}

TEST_F(ReverbInFilter, SwitchingEnvironmentsWhileRenderingNeitherClicksNorAllocates) {
    Start();
    Generic();
    CSoundBuffer *buffer = Play3D(Sine(441.0, 2000.0, 44100, 1));
    ASSERT_NE(buffer, nullptr);
    ReverbOnly(buffer);
    Periods(120);  // the reverb of a steady tone settles
    // A click is a jump: the largest second difference of the output between two frames, which
    // a tone's reverb keeps small however loud it grows.
    auto largestStep = [&](size_t from, size_t to) {
        double step = 0;
        for (size_t f = from + 2; f < to; ++f)
            for (ULONG c = 0; c < host_.end->Channels(); ++c)
                step = std::max(step, std::fabs(host_.end->At(f, c) - 2 * host_.end->At(f - 1, c) +
                                                host_.end->At(f - 2, c)));
        return step;
    };
    double settled = largestStep(host_.end->Frames() - 9600, host_.end->Frames());
    ASSERT_GT(settled, 0.0);

    CEnvironmentListener *listener = filter_->GetReverbListener(REVERB_MODEL_EAX2);
    const ULONG environments[] = {2 /* room */, 12 /* hallway */, 14 /* alley */, 0 /* generic */};
    for (ULONG environment : environments) {
        const size_t before = host_.end->Frames();
        listener->SetEax2Environment(environment);
        listener->StageEax2Changes();
        listener->CommitEax2();
        const uint64_t allocations = km::pool::AllocationCount();
        Periods(60);
        EXPECT_EQ(km::pool::AllocationCount(), allocations) << "environment " << environment;
        // Around the switch no step beyond what the tone's reverb makes before and after it.
        const double after = largestStep(host_.end->Frames() - 9600, host_.end->Frames());
        const double around = largestStep(before, before + 4800);
        std::printf("environment %u: largest step before %.1f, around the switch %.1f, after %.1f\n", environment,
                    settled, around, after);
        EXPECT_LT(around, 4.0 * std::max(settled, after)) << "environment " << environment;
        settled = after;
    }
}

TEST_F(ReverbInFilter, SendsFeedTheMonoDownmixOfEveryLayout) {
    // The global environment runs the I3DL2 model: 2-D buffers feed the reverb.
    Start();
    IGlobalReverb *global = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_IGlobalReverb, reinterpret_cast<void **>(&global)), S_OK);
    global->Release();
    ASSERT_EQ(global->SetEnvironment(&I3dl2ListenerDefaults, 2), S_OK);
    // Every channel 1000 except the source's LFE (WAVE order: fourth channel), which must not count.
    struct Case {
        ULONG channels;
        ULONG mask;
        double expected;
    } cases[] = {
        {4, 0x33, 0.5 * 4000},   {6, 0x3F, 0.25 * 5000}, {7, 0x13F, 0.25 * 6000},
        {8, 0x63F, 0.25 * 7000}, {3, 0x7, 0.0},          {5, 0x37, 0.0},
    };
    for (const Case &c : cases) {
        const WAVEFORMATEXTENSIBLE extensible = MakeFormat(c.channels, 16, 44100, c.mask);
        const WAVEFORMATEX &format = extensible.Format;
        std::vector<SHORT> samples(size_t(c.channels) * 441, 1000);
        if (c.channels >= 6) {
            for (size_t f = 0; f < 441; ++f) samples[f * c.channels + 3] = 30000;
        }
        FakeStream *stream = Stream(format, samples);
        PVOID result = nullptr;
        CSoundBuffer *buffer = static_cast<CSoundBuffer *>(
            Keep(control_->CreateSoundBuffer(&result, stream, &format, 0, 0, nullptr), &result));
        ASSERT_NE(buffer, nullptr) << c.channels;
        ASSERT_TRUE(buffer->FeedsReverb()) << c.channels;
        ASSERT_NE(buffer->ReverbSend(), nullptr) << c.channels;
        EXPECT_EQ(buffer->ReverbSource()->Model(), ULONG(REVERB_MODEL_DEFAULT)) << c.channels;
        ASSERT_EQ(static_cast<PVOICECONTROL>(buffer)->Start(), S_OK);
        Periods(6);
        const float *room = buffer->ReverbSend()->RoomSignal();
        EXPECT_NEAR(room[buffer->ReverbSend()->BlockFrames() - 1], c.expected, 0.01 * c.expected + 0.01)
            << c.channels << " channels";
        static_cast<PVOICECONTROL>(buffer)->Stop();
    }
}

TEST_F(ReverbInFilter, SourcesFollowTheModelAndOnlyRise) {
    Start();
    const WAVEFORMATEX format = MakeFormat(1, 16, 22050).Format;
    FakeStream *stream = Stream(format, std::vector<SHORT>(64, SHORT(100)));
    PVOID result = nullptr;
    CSoundBuffer *buffer = static_cast<CSoundBuffer *>(
        Keep(control_->CreateSoundBuffer(&result, stream, &format, 1, 0, nullptr), &result));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(), S_OK);
    EXPECT_EQ(buffer->ReverbSource(), nullptr) << "no environment listener yet";
    struct Step {
        const char *name;
        HRESULT (CEffectsFilter::*select)();
        ULONG sourceModel;
    } steps[] = {
        {"EAX 1.0", &CEffectsFilter::SelectEax1Reverb, REVERB_MODEL_EAX1},
        {"EAX 2.0 raises it", &CEffectsFilter::SelectEax2Reverb, REVERB_MODEL_EAX2},
        {"EAX 1.0 does not lower it", &CEffectsFilter::SelectEax1Reverb, REVERB_MODEL_EAX2},
    };
    for (const Step &s : steps) {
        ASSERT_EQ((filter_->*s.select)(), S_OK) << s.name;
        ASSERT_NE(buffer->ReverbSource(), nullptr) << s.name;
        EXPECT_EQ(buffer->ReverbSource()->Model(), s.sourceModel) << s.name;
        EXPECT_NE(buffer->ReverbSend(), nullptr) << s.name << ": a 3-D buffer feeds the reverb";
    }
    CEnvironmentListener *listener = filter_->EnvironmentListener();
    EXPECT_EQ(listener->SourceCount(), 1u);
    ASSERT_EQ(buffer->Stop(), S_OK);
    stream->ConnectEngineBuffer(nullptr);
    buffers_.back()->Release();
    buffers_.back() = nullptr;
    EXPECT_EQ(listener->SourceCount(), 0u) << "the source goes with its buffer";
}

TEST_F(ReverbInFilter, Eax2BufferRequestsAddressTheSource) {
    Start();
    Generic();
    CSoundBuffer *buffer = Play3D(std::vector<SHORT>(64, SHORT(100)));
    ASSERT_NE(buffer, nullptr);
    const ULONG one = 1;
    ASSERT_EQ(Set(buffer, Engine3DListenerPropertySet, 8, &one, 4), S_OK);
    const Ds3dVector at = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(Set(buffer, Engine3DBufferPropertySet, 1, &at, 12), S_OK);
    const ULONG full = buffer->Applied3DGain();
    EXPECT_NEAR(double(full), buffer->Calculator().LinearGain() * 65535.0, 1.0) << "direct 0 mB";

    struct Case {
        const char *name;
        ULONG id;
        LONG value;
        HRESULT result;
        LONG stored;  // what a Get of the id reads back
    } cases[] = {
        {"direct -600", 2, -600, S_OK, -600},
        {"direct 2000 is out of range", 2, 2000, S_OK, -600},
        {"deferred room -300", 0x80000004, -300, S_OK, -300},
        {"id 15", 15, 0, E_NOTIMPL, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Set(buffer, DSPROPSETID_EAX20_BufferProperties, c.id, &c.value, 4), c.result) << c.name;
        if (FAILED(c.result)) continue;
        LONG back = 0;
        EXPECT_EQ(Get(buffer, DSPROPSETID_EAX20_BufferProperties, c.id & 0xFFFF, &back, 4), S_OK) << c.name;
        EXPECT_EQ(back, c.stored) << c.name;
    }
    EXPECT_EQ(buffer->ReverbSource()->Current().Room, 0) << "the deferred room waits";
    EXPECT_NEAR(double(buffer->Applied3DGain()), full * std::pow(10.0, -600 / 2000.0), 1.0);

    const float mix = 0.5f;
    EXPECT_EQ(Set(buffer, DSPROPSETID_EAXBUFFER_ReverbProperties, 0, &mix, 4), S_OK);
    EXPECT_EQ(buffer->ReverbSource()->Model(), ULONG(REVERB_MODEL_EAX1)) << "the EAX 1.0 mix takes the source";
    float back = 0;
    EXPECT_EQ(Get(buffer, DSPROPSETID_EAXBUFFER_ReverbProperties, 1, &back, 4), S_OK);
    EXPECT_EQ(back, 0.5f);
}

}  // namespace
