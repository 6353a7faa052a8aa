// The control operations the analog miniport uses: configuration, the engine setters and their
// refusals, meters and peaks with and without an output stream, and the creation operations'
// format checks.
#include <algorithm>
#include <cstring>
#include <functional>

#include "output_graph_fixture.h"
#include "voice_accounting.h"

namespace graphtest {
namespace {

class ControlInterface : public FilterFixture {};

// Configure: option bits, stereo upmix into the engine's upmix record, the maximum-rate code and
// the latency; the voice tables follow the limits at Initialize.
TEST_F(ControlInterface, ConfigureSetsOptionsRateCodeAndLatency) {
    struct Case {
        ULONG a, b, upmix, c, maxRate, options, code;
    } cases[] = {
        {0, 0, 0, 0, 192000, 0x000, 6}, {1, 0, 0, 0, 96000, 0x001, 5}, {0, 7, 0, 0, 48000, 0x010, 4},
        {0, 0, 1, 0, 44100, 0x080, 4},  {0, 0, 0, 3, 0, 0x100, 4},     {1, 1, 1, 1, 192000, 0x191, 6},
    };
    for (const Case &k : cases) {
        ASSERT_EQ(control->Configure(129, 129, k.a, k.b, ULONG(-1), k.upmix, k.c, 192000, k.maxRate, 35), S_OK);
        EXPECT_EQ(filter->OptionFlags(), k.options);
        EXPECT_EQ(filter->EngineParams()->MaxRateCode, k.code);
        EXPECT_EQ(filter->EngineParams()->LatencyMs, 35u);
        UpmixParam upmix;
        filter->EngineParams()->GetUpmixParams(&upmix, kEngineReaderStereoUpmix);
        EXPECT_EQ(upmix.Enable, k.upmix);
    }
    ASSERT_EQ(control->EnableStereoUpmix(1), S_OK);
    EXPECT_EQ(filter->OptionFlags() & kFxOptionStereoUpmix, kFxOptionStereoUpmix);
    ASSERT_EQ(control->EnableStereoUpmix(0), S_OK);
    EXPECT_EQ(filter->OptionFlags() & kFxOptionStereoUpmix, 0u);
}

// Setters write the engine values; channel gains mark the volumes changed for every reader; the
// master attenuation goes through the decibel table times 32.
TEST_F(ControlInterface, SettersReachTheEngine) {
    CEngineParams *e = filter->EngineParams();
    ASSERT_EQ(control->SetChannelGains(1, 2, 3, 4, 5, 6, 7, -8), S_OK);
    LONG *volumes = nullptr;
    EXPECT_EQ(e->GetChannelVolumes(&volumes, kEngineReaderFilter), 1u) << "others still to read";
    EXPECT_EQ(volumes[0], 1);
    EXPECT_EQ(volumes[7], -8);
    ASSERT_EQ(control->SetCrossoverFrequency(120), S_OK);
    EXPECT_EQ(e->GetCrossover(), 120u);
    const struct {
        const char *name;
        decltype(&IEffectsFilter::SetOutputWidth) set;
        ULONG CEngineParams::*word;
        ULONG value;
    } words[] = {
        {"output width", &IEffectsFilter::SetOutputWidth, &CEngineParams::OutputWidth, 2},
        {"mute subwoofer", &IEffectsFilter::SetMuteSubwoofer, &CEngineParams::MuteSubwoofer, 1},
        {"bass bypass", &IEffectsFilter::SetBassBypass, &CEngineParams::BassBypass, 1},
        {"3 dB boost", &IEffectsFilter::SetDolbyBoost3dB, &CEngineParams::DolbyBoost3dB, 1},
        {"fold-down style", &IEffectsFilter::SetFoldDownStyle, &CEngineParams::FoldDownStyle, 2},
        {"option word", &IEffectsFilter::SetOptionWord, &CEngineParams::OptionWord, 0x55},
        {"force high rate", &IEffectsFilter::SetForceHighRate, &CEngineParams::ForceHighRate, 1},
    };
    for (const auto &w : words) {
        EXPECT_EQ((control->*w.set)(w.value), S_OK) << w.name;
        EXPECT_EQ(e->*w.word, w.value) << w.name;
    }
    EXPECT_EQ(control->SetRolloffScale(0.5f), S_OK);
    EXPECT_EQ(e->RolloffScale, 0.5f);
    EXPECT_EQ(control->SetEnableLP(1), S_OK);
    EXPECT_EQ(control->NoOperation(), S_OK);
    EXPECT_EQ(control->SetStreamFlag(0), S_OK);
    const UpmixParam upmix{1, 3, 4};
    EXPECT_EQ(control->SetUpmixParams(&upmix), S_OK);
    UpmixParam read;
    e->GetUpmixParams(&read, kEngineReaderMultichannelUpmix);
    EXPECT_EQ(read.Dimension, 3u);
    EXPECT_EQ(read.CentreWidth, 4u);

    EXPECT_EQ(control->SetMasterAttenuation(0), S_OK);
    EXPECT_EQ(e->MasterGain, 32768u);
    EXPECT_EQ(control->SetMasterAttenuation(-6 * 65536), S_OK);
    EXPECT_EQ(e->MasterGain, 32u * 513u);

    EngineVersionRecord version;
    std::memset(&version, 0x5A, sizeof(version));
    EXPECT_EQ(control->GetEngineVersion(&version), S_OK);
    EXPECT_EQ(std::memcmp(&version, &e->Version, sizeof(version)), 0);
}

// Dither and the maximum channel count are fixed once initialised; before that the channel count
// is only stored and an unchanged one is accepted as is.
TEST_F(ControlInterface, DitherAndMaxChannelsAreRefusedOnceInitialised) {
    EXPECT_EQ(control->SetMaxChannels(8), S_OK);
    EXPECT_EQ(control->SetMaxChannels(6), S_OK);
    EXPECT_EQ(filter->MaxOutputChannels(), 6u);
    EXPECT_EQ(filter->MainMixer(), nullptr) << "nothing built yet";
    EXPECT_EQ(control->SetDither(0), S_OK);
    ConfigureAsMiniport();
    ASSERT_EQ(control->Initialize(48000, kSpeakerMode51, 0), S_OK);
    EXPECT_EQ(filter->MainMixer()->Channels(), 6u);
    EXPECT_EQ(control->SetMaxChannels(8), E_NOTIMPL);
    EXPECT_EQ(control->SetMaxChannels(6), E_NOTIMPL);
    EXPECT_EQ(control->SetDither(1), E_FAIL);
    EXPECT_EQ(filter->EngineParams()->DitherEnable, 0u);
    EXPECT_EQ(control->Shutdown(), S_OK);
    EXPECT_EQ(control->SetDither(1), S_OK);
}

// Meters: refused while off; without an output stream they read -96 dB. Peaks without a stream are
// zeros; with one they come from the stream, which checks the count.
TEST_F(ControlInterface, MetersAndPeaks) {
    LONG levels[kEngineMeters];
    EXPECT_EQ(control->GetChannelMeters(levels), E_FAIL);
    ASSERT_EQ(control->EnableMeters(1), S_OK);
    std::fill(std::begin(levels), std::end(levels), 7);
    ASSERT_EQ(control->GetChannelMeters(levels), S_OK);
    for (LONG level : levels) EXPECT_EQ(level, LONG(0xFFA00000));
    SHORT peaks[8];
    std::fill(std::begin(peaks), std::end(peaks), SHORT(9));
    ASSERT_EQ(control->GetOutputPeaks(peaks, 6), S_OK);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(peaks[i], 0);
    EXPECT_EQ(peaks[6], 9);

    ConfigureAsMiniport();
    ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
    EXPECT_EQ(control->GetOutputPeaks(peaks, 2), S_OK);
    EXPECT_NE(control->GetOutputPeaks(peaks, 6), S_OK) << "the stream has two channels";

    const ULONG map[kEngineChannels] = {1, 0, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(control->SetChannelMap(map), S_OK);
    EXPECT_EQ(filter->OutputStream()->OutputChannelMap()[0], 1u);
}

// The creation operations clear the out pointer and check the format first: 0x8878000A for a
// format the kind cannot take. What they make is tested with the objects (sound buffers, mix
// input kNodes); without a client a mix input node is not made.
TEST_F(ControlInterface, CreationOperationsCheckFormats) {
    ConfigureAsMiniport();
    ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
    auto fmt = [](WORD channels, DWORD rate, WORD bits) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, 0, WORD(channels * bits / 8), bits, 0};
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        return f;
    };
    PVOID out;
    struct Case {
        const char *name;
        std::function<HRESULT(PVOID *)> call;
        bool accepted;
    };
    WAVEFORMATEX s24 = fmt(2, 48000, 24), s16 = fmt(2, 48000, 16), q8 = fmt(4, 48000, 8);
    WAVEFORMATEX six8 = fmt(6, 48000, 8), five16 = fmt(5, 48000, 16);
    WAVEFORMATEX in44 = fmt(2, 44100, 16), in32k = fmt(2, 32000, 16), tap24 = fmt(2, 48000, 24);
    const Case cases[] = {
        {"multichannel 8-bit", [&](PVOID *o) { return control->CreateMultichannelBuffer(o, nullptr, &six8, nullptr); },
         false},
        {"multichannel 5", [&](PVOID *o) { return control->CreateMultichannelBuffer(o, nullptr, &five16, nullptr); },
         false},
        {"stereo buffer quad", [&](PVOID *o) { return control->CreateStereoBuffer(o, nullptr, &q8, nullptr); }, false},
        {"stereo input 44.1k", [&](PVOID *o) { return control->CreateStereoInput(o, nullptr, &in44); }, true},
        {"stereo input 32k", [&](PVOID *o) { return control->CreateStereoInput(o, nullptr, &in32k); }, false},
        {"stereo input 24-bit", [&](PVOID *o) { return control->CreateStereoInput(o, nullptr, &s24); }, false},
        {"output tap 16, width 0", [&](PVOID *o) { return control->CreateOutputTap(o, nullptr, &s16); }, true},
        {"output tap 24, width 0", [&](PVOID *o) { return control->CreateOutputTap(o, nullptr, &tap24); }, false},
        {"output tap 44.1k", [&](PVOID *o) { return control->CreateOutputTap(o, nullptr, &in44); }, false},
    };
    for (const Case &k : cases) {
        out = reinterpret_cast<PVOID>(0x1234);
        const HRESULT hr = k.call(&out);
        EXPECT_EQ(out, nullptr) << k.name;
        if (k.accepted) {
            EXPECT_EQ(hr, E_INVALIDARG) << k.name << ": past the format check, no client";
        } else {
            EXPECT_EQ(hr, FX_E_BADFORMAT) << k.name;
        }
    }
    // The output tap's width rule: 16 bits need code 0, 24 bits code 2 or 4.
    ASSERT_EQ(control->SetOutputWidth(1), S_OK);
    EXPECT_EQ(control->CreateOutputTap(&out, nullptr, &s16), FX_E_BADFORMAT);
    EXPECT_EQ(control->CreateOutputTap(&out, nullptr, &tap24), FX_E_BADFORMAT);
    ASSERT_EQ(control->SetOutputWidth(4), S_OK);
    EXPECT_EQ(control->CreateOutputTap(&out, nullptr, &tap24), E_INVALIDARG);
}

}  // namespace
}  // namespace graphtest
