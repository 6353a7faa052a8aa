// The main job end to end: a sound played through the driver on the simulated card comes out of
// the card's analog outputs at the right frequency and level; bad input gives an error, not a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/card/wav.h"
#include "machine/machine_root.h"
#include "play_job.h"
#include "tone_measure.h"
#include "wav_input.h"

namespace klevra::play {
namespace {

double Db(double ratio) { return 20 * std::log10(ratio); }

// A WAV file of one sine per channel, written as a file would be.
std::vector<uint8_t> SineWav(uint32_t rate, uint16_t bits, const std::vector<double> &frequencies, double seconds,
                             double amplitude) {
    PcmSound sound;
    sound.channels = uint16_t(frequencies.size());
    sound.rate = rate;
    sound.bits = bits;
    const uint64_t frames = uint64_t(seconds * rate);
    const unsigned bytes = bits / 8;
    sound.data.resize(frames * sound.FrameBytes());
    for (uint64_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < frequencies.size(); ++c) {
            const double x = amplitude * std::sin(2 * M_PI * frequencies[c] * double(i) / rate);
            const int32_t v = int32_t(std::lround(x * std::ldexp(1.0, bits - 1)));
            for (unsigned b = 0; b < bytes; ++b) sound.data[(i * sound.channels + c) * bytes + b] = uint8_t(v >> (8 * b));
        }
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    auto put = [&file](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    put(1, 2);
    put(sound.channels, 2);
    put(rate, 4);
    put(rate * sound.FrameBytes(), 4);
    put(sound.FrameBytes(), 2);
    put(bits, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(sound.data.size()), 4);
    file.insert(file.end(), sound.data.begin(), sound.data.end());
    const uint32_t riff = uint32_t(file.size() - 8);
    std::memcpy(&file[4], &riff, 4);
    return file;
}

class PlayJob : public ::testing::Test {
protected:
    std::string Path(const std::string &name) { return (dir_.Path() / name).string(); }
    void Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
    }
    int Run(const std::vector<std::string> &args) {
        std::string error;
        std::optional<PlayOptions> options = ParseCommandLine(args, &error);
        EXPECT_TRUE(options) << error;
        if (!options) return -1;
        out_.str("");
        err_.str("");
        return RunPlayJob(*options, out_, err_);
    }
    // The middle of a channel of the output, clear of the start and the end of the sound.
    std::vector<int32_t> Middle(const machine::card::PcmCapture &pcm, unsigned channel, double from, double to) {
        std::vector<int32_t> all = pcm.Channel(channel);
        const size_t a = size_t(from * pcm.rate), b = std::min(all.size(), size_t(to * pcm.rate));
        return a < b ? std::vector<int32_t>(all.begin() + long(a), all.begin() + long(b)) : std::vector<int32_t>();
    }

    machine::TemporaryDirectory dir_;
    std::ostringstream out_, err_;
};

TEST_F(PlayJob, TestSignalLeavesTheCardAtItsFrequencyAndLevel) {
    ASSERT_EQ(Run({"-o", Path("out.wav")}), 0) << err_.str();
    std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
    ASSERT_TRUE(pcm);
    ASSERT_GE(pcm->channels, 2u);
    const double frequencies[2] = {440, 1000};
    for (unsigned c = 0; c < 2; ++c) {
        const std::vector<int32_t> middle = Middle(*pcm, c, 0.5, 1.5);
        ASSERT_FALSE(middle.empty());
        EXPECT_NEAR(MeasureTone(middle, pcm->rate).frequency, frequencies[c], 0.5) << "channel " << c;
        EXPECT_NEAR(Db(ToneAmplitude(middle, pcm->rate, frequencies[c]) / 0.25), 0.0, 0.5) << "channel " << c;
    }
    EXPECT_NE(out_.str().find("wrote " + Path("out.wav")), std::string::npos) << out_.str();
}

TEST_F(PlayJob, A44kFileComesOutAtTheCardRateWithItsPitchAndLevel) {
    Write("in.wav", SineWav(44100, 16, {1000, 3000}, 1.5, 0.5));
    ASSERT_EQ(Run({Path("in.wav"), "--output", Path("out.wav")}), 0) << err_.str();
    std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
    ASSERT_TRUE(pcm);
    const double frequencies[2] = {1000, 3000};
    for (unsigned c = 0; c < 2; ++c) {
        const std::vector<int32_t> middle = Middle(*pcm, c, 0.4, 1.2);
        EXPECT_NEAR(MeasureTone(middle, pcm->rate).frequency, frequencies[c], 0.5) << "channel " << c;
        EXPECT_NEAR(Db(ToneAmplitude(middle, pcm->rate, frequencies[c]) / 0.5), 0.0, 0.5) << "channel " << c;
    }
}

TEST_F(PlayJob, BadInputIsAnErrorNotACrash) {
    std::vector<uint8_t> good = SineWav(48000, 16, {1000}, 0.1, 0.5);
    std::vector<uint8_t> floatFormat = good;
    floatFormat[20] = 3;  // IEEE float
    std::vector<uint8_t> oddWidth = good;
    oddWidth[34] = 12;
    std::vector<uint8_t> noChannels = good;
    noChannels[22] = 0;
    std::vector<uint8_t> hugeFormatChunk = good;
    hugeFormatChunk[16] = 0xFF;
    hugeFormatChunk[19] = 0x7F;
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 44);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *why;
    } cases[] = {
        {"empty.wav", {}, "not a WAVE file"},
        {"text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, "not a WAVE file"},
        {"float.wav", floatFormat, "only integer PCM"},
        {"odd.wav", oddWidth, "sample width"},
        {"mono0.wav", noChannels, "channel count"},
        {"hugefmt.wav", hugeFormatChunk, "format chunk is damaged"},
        {"headeronly.wav", headerOnly, "no sound"},
    };
    for (const auto &c : cases) {
        Write(c.name, c.bytes);
        EXPECT_EQ(Run({Path(c.name), "-o", Path("out.wav")}), 1) << c.name;
        EXPECT_NE(err_.str().find(c.why), std::string::npos) << c.name << ": " << err_.str();
    }
    EXPECT_EQ(Run({Path("missing.wav")}), 1);
    EXPECT_NE(err_.str().find("cannot open"), std::string::npos) << err_.str();
    EXPECT_FALSE(std::ifstream(Path("out.wav")).good()) << "nothing is written for bad input";
}

TEST(PlayCommandLine, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--board"}, {"--seconds", "0"}, {"--seconds", "x"}, {"--set", "Latency"}, {"--set", "=3"},
        {"--set", "Latency=ten"}, {"--speakers", "two"}, {"--frobnicate"}, {"a.wav", "b.wav"},
    };
    for (const auto &args : bad) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
    std::string error;
    std::optional<PlayOptions> options =
        ParseCommandLine({"in.wav", "-b", "C", "-s", "6", "--set", "Latency=0x14", "-t", "2.5"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->input, "in.wav");
    EXPECT_EQ(options->board, "C");
    EXPECT_EQ(options->speakers, 6u);
    ASSERT_EQ(options->settings.size(), 1u);
    EXPECT_EQ(options->settings[0].first, "Latency");
    EXPECT_EQ(options->settings[0].second, 20u);
    EXPECT_DOUBLE_EQ(options->seconds, 2.5);
}

TEST_F(PlayJob, AnUnknownBoardIsNamed) {
    EXPECT_EQ(Run({"-b", "no-such-board", "-t", "0.1", "-o", Path("out.wav")}), 1);
    EXPECT_NE(err_.str().find("unknown board \"no-such-board\""), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace klevra::play
