// The output stream with the stages the driver carries: every output rate plays a tone at its
// frequency and level, dither is on the 16-bit output, key shift, bass management and the
// equaliser act on the stream's planes, and the effects filter refuses rate pairs the stream
// cannot convert.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output_graph_fixture.h"
#include "output_stream_fixture.h"
#include "signal_measure.h"

namespace {

using namespace outtest;
using testnodes::Amplitude;
using testnodes::ToneFrequency;

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// A tone on the front pair of the main mixer at 48 kHz, other planes silent.
FakeMixer::Plane Tone(double hz, double amplitude) {
    return [hz, amplitude](int channel, ULONG frame, int block) {
        if (channel > 1) return 0.0f;
        const double n = double(block) * 128 + frame;
        return float(amplitude * std::sin(2 * testnodes::kPi * hz * n / 48000.0));
    };
}

class RealStages : public OutputStreamFixture {
protected:
    void SetUp() override {
        OutputStreamFixture::SetUp();
        g_stageMakers = kDriverStageMakers;
    }
    // Renders blocks and gives back one output channel of the ring as 16-bit values.
    std::vector<int> Play(int blocks, ULONG channel) {
        const ULONG frameBytes = stream->OutputChannels() * 2;
        Device(ULONG(blocks + 1) * 512 * frameBytes);
        for (int b = 0; b < blocks; ++b) EXPECT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        std::vector<int> out;
        for (ULONG f = 0; f < device->m_Position / frameBytes; ++f) out.push_back(Sample16(f, channel));
        return out;
    }
};

struct RateCase {
    ULONG outputRate;
    double hz;
};

// 192 kHz through the upsamplers, 8 kHz through the decimators, 96 kHz through the interpolator:
// the tone keeps its frequency and level, the frames per block follow the rate.
TEST_F(RealStages, EveryOutputRatePlaysAToneAtItsFrequencyAndLevel) {
    const RateCase cases[] = {{192000, 1000}, {8000, 1000}, {96000, 3000}, {48000, 440}, {8000, 3000}};
    for (const RateCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputRate << " Hz, " << c.hz << " Hz tone");
        Reset();
        g_stageMakers = kDriverStageMakers;
        mixer = FakeMixer(Tone(c.hz, 10000.0));
        ASSERT_EQ(Make(kSpeakerModeStereo, 48000, c.outputRate), S_OK);
        const std::vector<int> out = Play(200, 1);
        const double seconds = 200.0 * 128 / 48000.0;
        EXPECT_NEAR(double(out.size()), seconds * c.outputRate, 1.0);
        const size_t from = out.size() / 4;
        EXPECT_NEAR(ToneFrequency(out, c.outputRate, from, out.size()), c.hz, c.hz * 0.001);
        EXPECT_NEAR(Db(Amplitude(out, c.hz, c.outputRate, from, out.size()) / 10000.0), 0.0, 0.2);
    }
}

// Dither on a 16-bit stream: a level of 0.4 of a step comes out as 0s and 1s averaging 0.4 (a
// plain conversion would give 0 everywhere).
TEST_F(RealStages, DitherReachesTheSixteenBitOutput) {
    mixer = FakeMixer([](int channel, ULONG, int) { return channel < 2 ? 0.4f : 0.0f; });
    engine->DitherEnable = 1;
    ASSERT_EQ(Make(kSpeakerModeStereo), S_OK);
    const std::vector<int> out = Play(100, 0);
    double sum = 0;
    for (int v : out) {
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 2);
        sum += v;
    }
    EXPECT_NEAR(sum / double(out.size()), 0.4, 0.02);
}

// Karaoke key shift of +12 semitones: a 440 Hz tone comes out at 880 Hz.
TEST_F(RealStages, KeyShiftRaisesTheToneOfTheStream) {
    mixer = FakeMixer(Tone(440.0, 10000.0));
    engine->EnableKaraoke = 1;
    engine->EnableKeyShift = 1;
    engine->KeyShiftLevel = 12;
    ASSERT_EQ(Make(kSpeakerModeStereo), S_OK);
    const std::vector<int> out = Play(400, 0);
    EXPECT_NEAR(ToneFrequency(out, 48000, out.size() / 2, out.size()) / 880.0, 1.0, 0.005);
}

// 5.1 with bass management on and every speaker small: a 40 Hz tone leaves the fronts and comes
// out of the LFE channel at -10 dB; a band of the equaliser raised lifts its tone on the fronts.
TEST_F(RealStages, BassManagerAndEqualiserActOnTheStream) {
    mixer = FakeMixer(Tone(40.0, 10000.0));
    engine->BassMode = 1;
    engine->SpeakerSize[0] = engine->SpeakerSize[1] = 0;
    engine->RaiseBassChange(kBassChangeModes | kBassChangeSpeakerSizes);
    ASSERT_EQ(Make(kSpeakerMode51), S_OK);
    const std::vector<int> front = Play(300, 0);
    const size_t from = front.size() / 2;
    EXPECT_LT(Db(Amplitude(front, 40.0, 48000, from, front.size()) / 10000.0), -12.0);
    std::vector<int> lfe;
    for (ULONG f = 0; f < front.size(); ++f) lfe.push_back(Sample16(f, 3));
    // Both fronts' bass, each about -10 dB.
    EXPECT_NEAR(Db(Amplitude(lfe, 40.0, 48000, from, lfe.size()) / (2 * 10000.0)), -10.0, 1.0);

    Reset();
    g_stageMakers = kDriverStageMakers;
    mixer = FakeMixer(Tone(905.0, 4000.0));
    engine->EqEnable = 1;
    for (ULONG c = 0; c < kEngineChannels; ++c) engine->EqApplied[c][5] = 12 * 65536;
    ASSERT_EQ(Make(kSpeakerModeStereo), S_OK);
    const std::vector<int> raised = Play(100, 0);
    EXPECT_GT(Db(Amplitude(raised, 905.0, 48000, raised.size() / 2, raised.size()) / 4000.0), 4.0);
}

class RatePairs : public graphtest::FilterFixture {};

// Rate pairs the output stream has no conversion for are refused; the pairs it converts build.
TEST_F(RatePairs, OnlyPairsTheStreamConvertsAreAccepted) {
    ConfigureAsMiniport();
    EXPECT_EQ(control->Initialize(48000, kSpeakerModeStereo, 96000), E_INVALIDARG) << "96 to 48 kHz";
    EXPECT_EQ(control->Initialize(192000, kSpeakerModeStereo, 96000), E_INVALIDARG) << "96 to 192 kHz";
    EXPECT_EQ(control->Initialize(8000, kSpeakerModeStereo, 192000), E_INVALIDARG) << "192 to 8 kHz";
    EXPECT_FALSE(filter->IsInitialized());
    ASSERT_EQ(control->Initialize(96000, kSpeakerModeStereo, 96000), S_OK);
    EXPECT_EQ(filter->ProcessingRate(), 96000u);
    for (ULONG rate : {8000u, 44100u, 48000u, 96000u, 192000u}) {
        EXPECT_EQ(control->SetOutputRate(kSpeakerModeStereo, rate), S_OK) << rate;
        EXPECT_EQ(filter->OutputRate(), rate);
        EXPECT_EQ(filter->ProcessingRate(), rate == 44100 ? 44100u : 48000u);
    }
    EXPECT_EQ(filter->SetRates(96000, 44100), E_INVALIDARG);
    EXPECT_EQ(filter->SetRates(8000, 44100), E_INVALIDARG);
    EXPECT_EQ(filter->OutputRate(), 192000u) << "a refused pair changes nothing";
}

}  // namespace
