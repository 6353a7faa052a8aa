// Every channel of a file reaches the card's output, whatever speakers the file names: each
// source channel carries its own tone, and each tone must be heard on some output channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "machine/card/wav.h"
#include "machine/machine_root.h"
#include "play_job.h"
#include "tone_measure.h"
#include "wav_files.h"

namespace klevra::play {
namespace {

struct LayoutCase {
    const char *name;
    uint32_t mask;
    uint16_t channels;
    uint16_t bits;
    uint32_t speakers;  // "SpeakerConfig"
    bool ffmpeg;        // the file as ffmpeg writes it
};

const double kTones[] = {500, 700, 1100, 1300, 1700, 1900};
constexpr double kAmplitude = 0.25;

class LayoutTest : public ::testing::Test {
protected:
    std::string Path(const std::string &name) { return (dir_.Path() / name).string(); }
    machine::TemporaryDirectory dir_;
};

class PlayLayout : public LayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PlayLayout, EverySourceChannelReachesTheOutput) {
    const LayoutCase &c = GetParam();
    const std::vector<double> tones(kTones, kTones + c.channels);
    const std::string input = Path("in.wav");
    if (c.ffmpeg) {
        std::ostringstream command;
        command << "ffmpeg -v error -y";
        for (double f : tones) command << " -f lavfi -i sine=f=" << f << ":d=1";
        command << " -filter_complex \"amerge=inputs=" << c.channels << ",channelmap=channel_layout=3.0\" "
                << input;
        ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
    } else {
        testing::WriteFile(input, testing::SineWav(48000, c.bits, tones, 1, kAmplitude, c.mask));
    }
    std::string error;
    std::optional<PlayOptions> options =
        ParseCommandLine({input, "-s", std::to_string(c.speakers), "-o", Path("out.wav")}, &error);
    ASSERT_TRUE(options) << error;
    std::ostringstream out, err;
    ASSERT_EQ(RunPlayJob(*options, out, err), 0) << err.str();
    std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
    ASSERT_TRUE(pcm);
    std::vector<std::vector<int32_t>> middles;
    for (unsigned ch = 0; ch < pcm->channels; ++ch) {
        const std::vector<int32_t> all = pcm->Channel(ch);
        middles.emplace_back(all.begin() + long(pcm->rate / 4), all.begin() + long(pcm->rate * 3 / 4));
    }
    for (double tone : tones) {
        double loudest = 0;
        for (const std::vector<int32_t> &m : middles) loudest = std::max(loudest, ToneAmplitude(m, pcm->rate, tone));
        // A lost channel is silence; a folded-down or split one is a few dB down (ffmpeg's sine is
        // at an eighth of full scale).
        EXPECT_GT(loudest, kAmplitude * 0.1) << tone << " Hz\n" << out.str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayLayout,
    ::testing::Values(LayoutCase{"ThreeZero_Stereo", 0x7, 3, 16, 4, false},
                      LayoutCase{"ThreeZero_7_1", 0x7, 3, 16, 7, false},
                      LayoutCase{"ThreeZeroFromFfmpeg_5_1", 0, 3, 16, 6, true},
                      LayoutCase{"FiveWithLfe_Stereo", 0x1F, 5, 16, 4, false},
                      LayoutCase{"FiveWithLfe_5_1", 0x1F, 5, 16, 6, false},
                      LayoutCase{"FrontCentreBackCentre_Stereo", 0x107, 4, 16, 4, false},
                      LayoutCase{"FrontCentreBackCentre_7_1", 0x107, 4, 16, 7, false},
                      LayoutCase{"BackPair24Bit_Stereo", 0x30, 2, 24, 4, false},
                      LayoutCase{"BackPair24Bit_5_1", 0x30, 2, 24, 6, false},
                      LayoutCase{"SidePair24Bit_Stereo", 0x600, 2, 24, 4, false},
                      LayoutCase{"SidePair16Bit_7_1", 0x600, 2, 16, 7, false},
                      LayoutCase{"BackPair16Bit_Stereo", 0x30, 2, 16, 4, false}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// A back centre: a 7-channel file's seventh channel at full level on both back channels, one in a
// layout of fewer than six channels at half level on both rear channels; the program says which.
struct BackCentreCase {
    const char *name;
    uint32_t mask;
    uint16_t channels;
    unsigned toneChannel;  // the back centre's place in the file
    uint32_t speakers;
    unsigned outputs[2];  // the output channels it plays on
    double db;            // against the file's level
    const char *said;
};

class PlayBackCentre : public LayoutTest, public ::testing::WithParamInterface<BackCentreCase> {};

TEST_P(PlayBackCentre, PlaysAtTheLevelItsLayoutGivesAndSaysSo) {
    const BackCentreCase &c = GetParam();
    std::vector<double> tones(c.channels, 0.0);
    tones[c.toneChannel] = 1000;
    std::vector<uint8_t> file = testing::SineWav(48000, 16, tones, 1, kAmplitude, c.mask);
    testing::WriteFile(Path("in.wav"), file);
    std::string error;
    std::optional<PlayOptions> options =
        ParseCommandLine({Path("in.wav"), "-s", std::to_string(c.speakers), "-o", Path("out.wav")}, &error);
    ASSERT_TRUE(options) << error;
    std::ostringstream out, err;
    ASSERT_EQ(RunPlayJob(*options, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(c.said), std::string::npos) << out.str();
    std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
    ASSERT_TRUE(pcm);
    for (unsigned ch = 0; ch < pcm->channels; ++ch) {
        const std::vector<int32_t> all = pcm->Channel(ch);
        const std::vector<int32_t> middle(all.begin() + long(pcm->rate / 4), all.begin() + long(pcm->rate * 3 / 4));
        const double amplitude = ToneAmplitude(middle, pcm->rate, 1000);
        if (ch == c.outputs[0] || ch == c.outputs[1])
            EXPECT_NEAR(20 * std::log10(amplitude / kAmplitude), c.db, 0.2) << "channel " << ch;
        else
            EXPECT_LT(amplitude, kAmplitude * 1e-3) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayBackCentre,
    ::testing::Values(BackCentreCase{"SevenChannels_7_1", 0x13F, 7, 6, 7, {6, 7}, 0.0, "at full level on both back"},
                      BackCentreCase{"SevenChannels_5_1", 0x13F, 7, 6, 6, {4, 5}, 0.0, "at full level on both back"},
                      BackCentreCase{"Quad_5_1", 0x107, 4, 3, 6, {4, 5}, -6.02, "at half level (-6 dB) on both rear"},
                      BackCentreCase{"ThreeChannels_Stereo", 0x103, 3, 2, 4, {0, 1}, -6.02,
                                     "at half level (-6 dB) on both rear"}),
    [](const ::testing::TestParamInfo<BackCentreCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klevra::play
