// The main job end to end: a sound played through the driver on the simulated card comes out of
// the card's analog outputs at the right frequency and level; bad input gives an error, not a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "machine/card/wav.h"
#include "machine/machine_root.h"
#include "driver_settings.h"
#include "dts_test_support.h"
#include "play_job.h"
#include "tone_measure.h"
#include "wav_files.h"

namespace klevra::play {
namespace {

double Db(double ratio) { return 20 * std::log10(ratio); }

using testing::SineWav;
using testing::WriteFile;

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
    // A chunk before the format that claims more than the file holds.
    std::vector<uint8_t> hugeJunk(good.begin(), good.begin() + 12);
    const uint8_t junk[8] = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF};
    hugeJunk.insert(hugeJunk.end(), junk, junk + 8);
    hugeJunk.insert(hugeJunk.end(), good.begin() + 12, good.end());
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
        {"hugejunk.wav", hugeJunk, "the file is damaged: its \"JUNK\" chunk claims 4294967295 bytes, more than the 9632 left"},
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
        {"--set", "Latency=ten"}, {"--speakers", "two"}, {"--speakers", "99"}, {"--speakers", "0"},
        {"--frobnicate"}, {"a.wav", "b.wav"}, {"--spdif"}, {"--spdif", ""},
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

TEST(PlayCommandLine, ASpeakerConfigurationTheDriverRefusesIsNamedBeforeTheStart) {
    std::string error;
    EXPECT_FALSE(ParseCommandLine({"-s", "99"}, &error));
    EXPECT_NE(error.find("speaker configuration 99 is not one the driver takes"), std::string::npos) << error;
    EXPECT_NE(error.find("7 7.1"), std::string::npos) << error;
    std::ostringstream usage;
    PrintUsage(usage);
    for (const SpeakerSetting &s : SpeakerSettings()) {
        EXPECT_TRUE(ParseCommandLine({"-s", std::to_string(s.value)}, &error)) << error;
        EXPECT_NE(usage.str().find(std::to_string(s.value) + "  " + s.name), std::string::npos) << s.name;
    }
}

// With the digital output set to DTS, --spdif keeps what the S/PDIF output sent: ffmpeg decodes the
// file as 5.1 with each of the file's tones on its own channel.
TEST_F(PlayJob, SpdifFileOfADtsOutputDecodesWithFfmpeg) {
    ASSERT_TRUE(dtstest::FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
    const std::vector<double> tones(std::begin(dtstest::kToneHz), std::end(dtstest::kToneHz));
    Write("in.wav", SineWav(48000, 16, tones, 1.0, 0.25));
    ASSERT_EQ(Run({Path("in.wav"), "--set", "SpDigitalOut=32", "--spdif", Path("out.spdif"), "-o", Path("out.wav")}), 0)
        << err_.str();
    EXPECT_NE(out_.str().find("wrote " + Path("out.spdif") + ": "), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("marked non-audio"), std::string::npos) << out_.str();
    const dtstest::Decoded d = dtstest::DecodeCapture(Path("out.spdif"));
    ASSERT_EQ(d.status, 0) << d.log;
    ASSERT_GE(d.Frames(), 40000) << d.frames;
    EXPECT_EQ(d.frames.substr(0, 16), "512,6,5.1(side)\n");
    int from = 0;
    while (from < d.Frames() && std::fabs(d.At(0, from)) < 1e-3) ++from;
    from += 4096;
    for (int ch = 0; ch < 6; ++ch) {
        const dtstest::ToneFit own = dtstest::FitTone(d, ch, tones[size_t(ch)], from, 24000);
        EXPECT_NEAR(Db(own.amplitude / 0.25), 0.0, 0.5) << "channel " << ch;
    }
}

TEST_F(PlayJob, EverySpeakerConfigurationPlaysOnItsChannelCount) {
    for (const SpeakerSetting &s : SpeakerSettings()) {
        ASSERT_EQ(Run({"-s", std::to_string(s.value), "-t", "0.1", "-o", Path("out.wav")}), 0)
            << s.value << ": " << err_.str();
        std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->channels, s.outputChannels) << s.value;
    }
}

// --set OutputFormat (with the digital output off, which otherwise sets the rate): the card runs
// at 192 kHz and the test signal leaves it at its frequencies and level; 8000, which the card
// cannot clock, plays at the default 96 kHz.
TEST_F(PlayJob, OutputFormatSettingSetsTheCardRate) {
    const uint32_t cases[][2] = {{192000, 192000}, {8000, 96000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        ASSERT_EQ(Run({"--set", "SpDigitalOut=0", "--set", "OutputFormat=" + std::to_string(c[0]), "-o", Path("out.wav")}),
                  0)
            << err_.str();
        std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->rate, c[1]);
        const double frequencies[2] = {440, 1000};
        for (unsigned ch = 0; ch < 2; ++ch) {
            const std::vector<int32_t> middle = Middle(*pcm, ch, 0.5, 1.5);
            ASSERT_FALSE(middle.empty());
            EXPECT_NEAR(MeasureTone(middle, pcm->rate).frequency, frequencies[ch], 0.5) << "channel " << ch;
            EXPECT_NEAR(Db(ToneAmplitude(middle, pcm->rate, frequencies[ch]) / 0.25), 0.0, 0.5) << "channel " << ch;
        }
    }
}

// The printed levels are those of the sound, not diluted by the lead-in and tail silence; both
// are said.
TEST_F(PlayJob, LevelsAreOfTheSoundAloneAndTheSilenceAroundItIsSaid) {
    ASSERT_EQ(Run({"-o", Path("out.wav")}), 0) << err_.str();
    const std::string text = out_.str();
    const size_t at = text.find("channel 0: ");
    ASSERT_NE(at, std::string::npos) << text;
    // A sine at a quarter of full scale: -12.04 dBFS peak, -15.05 dBFS RMS.
    EXPECT_NEAR(std::stod(text.substr(at + 11)), -15.05, 0.06) << text;
    EXPECT_NE(text.find("ms of lead-in and is followed by"), std::string::npos) << text;
}

TEST_F(PlayJob, ProgressIsOneUpdatingLineOnATerminalAndFewPlainLinesOtherwise) {
    Write("in.wav", SineWav(48000, 16, {1000}, 12, 0.25));
    std::string error;
    std::optional<PlayOptions> options = ParseCommandLine({Path("in.wav"), "-o", Path("out.wav")}, &error);
    ASSERT_TRUE(options) << error;
    std::ostringstream terminal, log;
    ASSERT_EQ(RunPlayJob(*options, terminal, err_, true), 0) << err_.str();
    ASSERT_EQ(RunPlayJob(*options, log, err_, false), 0) << err_.str();
    auto count = [](const std::string &text, const std::string &what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The terminal's progress rewrites one line (12 updates, no new line of their own).
    EXPECT_GE(count(terminal.str(), "\r  "), 11u) << terminal.str();
    EXPECT_LE(count(terminal.str(), "\r  "), 12u) << terminal.str();
    EXPECT_EQ(count(terminal.str(), "s played\n"), 0u) << terminal.str();
    // A log gets a plain line at each tenth of the sound.
    EXPECT_EQ(count(log.str(), "\r"), 0u) << log.str();
    EXPECT_EQ(count(log.str(), "s played\n"), 9u) << log.str();
}

TEST_F(PlayJob, MisleadingAndSilentCasesAreSaid) {
    std::vector<uint8_t> noFormat = SineWav(8000, 16, {1000}, 0.1, 0.5);
    std::memcpy(&noFormat[12], "junk", 4);
    Write("noformat.wav", noFormat);
    EXPECT_EQ(Run({Path("noformat.wav"), "-o", Path("out.wav")}), 1);
    EXPECT_NE(err_.str().find("the file has no format chunk"), std::string::npos) << err_.str();

    // Shorter than one frame: nothing to play, refused as an empty file is.
    Write("tone.wav", SineWav(8000, 16, {1000}, 0.1, 0.5));
    EXPECT_EQ(Run({Path("tone.wav"), "-t", "0.0001", "-o", Path("out.wav")}), 1);
    EXPECT_NE(err_.str().find("shorter than one frame"), std::string::npos) << err_.str();
    EXPECT_EQ(Run({"-t", "0.00001", "-o", Path("out.wav")}), 1);
    EXPECT_NE(err_.str().find("shorter than one frame of the test signal"), std::string::npos) << err_.str();

    // A name the driver never reads is stored, with a warning.
    EXPECT_EQ(Run({"-t", "0.1", "--set", "Latnecy=20", "--set", "Latency=20", "-o", Path("out.wav")}), 0) << err_.str();
    EXPECT_NE(err_.str().find("no setting \"Latnecy\""), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("\"Latency\""), std::string::npos) << err_.str();

    // A damaged registry of a kept machine starts anew, and the user hears of it.
    const std::string machine = Path("machine");
    ASSERT_EQ(Run({"-t", "0.1", "--machine", machine, "-o", Path("out.wav")}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    WriteFile(machine + "/registry.hive", {'d', 'a', 'm', 'a', 'g', 'e', 'd'});
    ASSERT_EQ(Run({"-t", "0.1", "--machine", machine, "-o", Path("out.wav")}), 0) << err_.str();
    EXPECT_NE(err_.str().find("was damaged and starts anew"), std::string::npos) << err_.str();
    ASSERT_EQ(Run({"-t", "0.1", "--machine", machine, "-o", Path("out.wav")}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "") << "the registry written back is sound";
}

// The mixer values the driver keeps per channel act on their channel, by name in any case; the
// analog device's wave mute is read but nothing the card plays follows it.
TEST_F(PlayJob, ChannelSettingsActOnTheirChannel) {
    const struct {
        const char *setting;
        double left, right;  // dB against the test signal; -200: silent
    } cases[] = {
        {"MasterVolL=-393216", -6, 0}, {"mastervolr=-393216", 0, -6}, {"WaveOutVolL=-393216", -6, 0},
        {"MasterMuteL=1", -200, 0},    {"WaveOutMuteL=1", 0, 0},
    };
    const double frequencies[2] = {440, 1000};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(Run({"--set", c.setting, "-o", Path("out.wav")}), 0) << err_.str();
        std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
        ASSERT_TRUE(pcm);
        const double want[2] = {c.left, c.right};
        for (unsigned ch = 0; ch < 2; ++ch) {
            const double amplitude = ToneAmplitude(Middle(*pcm, ch, 0.5, 1.5), pcm->rate, frequencies[ch]);
            if (want[ch] < -100)
                EXPECT_LT(amplitude, 1e-4) << "channel " << ch;
            else
                EXPECT_NEAR(Db(amplitude / 0.25), want[ch], 0.2) << "channel " << ch;
        }
    }
}

// What the --spdif file holds is said as it is: in PCM mode the front pair in the mix's width and
// rate, one word pair for each frame of the analog output.
TEST_F(PlayJob, SpdifFileIsDescribedInItsRateAndWidth) {
    const struct {
        std::vector<std::string> settings;
        const char *described;
        unsigned bits;
    } cases[] = {
        {{}, "32-bit stereo words at 96000 Hz, PCM", 32},
        {{"--set", "PcmBitDepth=16"}, "16-bit stereo words at 96000 Hz, PCM", 16},
        {{"--set", "SpDigitalOut=1"}, "32-bit stereo words at 48000 Hz, PCM", 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.described);
        std::vector<std::string> args = {"-t", "0.5", "--spdif", Path("out.spdif"), "-o", Path("out.wav")};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        ASSERT_EQ(Run(args), 0) << err_.str();
        EXPECT_NE(out_.str().find(std::string("bytes the S/PDIF output sent, ") + c.described), std::string::npos)
            << out_.str();
        std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->container_bits, c.bits);
        EXPECT_EQ(std::filesystem::file_size(Path("out.spdif")), pcm->Frames() * 2 * c.bits / 8);
    }
}

// With AC-3 or DTS on the S/PDIF output the card mutes its analog outputs, and the program says
// so; the bitstream is the engine's 5.1 mix whatever the speaker configuration, which it says too.
struct EncodedCase {
    const char *board;
    uint32_t mode;  // "SpDigitalOut"
    const char *codec;
    const char *frame;  // of ffprobe's first decoded frame: samples, channels, layout
};

class PlayJobEncoded : public PlayJob, public ::testing::WithParamInterface<EncodedCase> {};

TEST_P(PlayJobEncoded, AnalogOutputsAreMutedAndTheBitstreamIsTheFiveOneMix) {
    const EncodedCase &c = GetParam();
    ASSERT_TRUE(dtstest::FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
    for (const char *speakers : {"4", "7"}) {
        SCOPED_TRACE(speakers);
        ASSERT_EQ(Run({"-b", c.board, "--set", "SpDigitalOut=" + std::to_string(c.mode), "-s", speakers, "-t", "0.6",
                       "--spdif", Path(std::string("out") + speakers + ".spdif"), "-o", Path("out.wav")}),
                  0)
            << err_.str();
        std::optional<machine::card::PcmCapture> pcm = machine::card::ReadWav(Path("out.wav"));
        ASSERT_TRUE(pcm);
        ASSERT_GT(pcm->Frames(), 24000u);
        size_t loud = 0;
        for (int32_t v : pcm->samples) loud += v != 0;
        EXPECT_EQ(loud, 0u) << "the analog outputs carried the bitstream";
        const std::string text = out_.str();
        EXPECT_NE(text.find(std::string("the card mutes its analog outputs while its S/PDIF output sends ") + c.codec +
                            " bitstream"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("the speaker configuration does not shape ") + c.codec + " bitstream"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("16-bit stereo words at 48000 Hz, marked non-audio"), std::string::npos) << text;
    }
    std::ifstream four(Path("out4.spdif"), std::ios::binary), seven(Path("out7.spdif"), std::ios::binary);
    const std::string a((std::istreambuf_iterator<char>(four)), {}), b((std::istreambuf_iterator<char>(seven)), {});
    EXPECT_EQ(a, b) << "the speaker configuration changed the bitstream";
    const dtstest::Decoded d = dtstest::DecodeCapture(Path("out4.spdif"));
    ASSERT_EQ(d.status, 0) << d.log;
    EXPECT_EQ(d.frames.substr(0, std::strlen(c.frame)), c.frame);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayJobEncoded,
                         ::testing::Values(EncodedCase{"A", 16, "an AC-3", "1536,6,5.1(side)\n"},
                                           EncodedCase{"D", 32, "a DTS", "512,6,5.1(side)\n"}),
                         [](const auto &info) { return std::string(info.param.board) + "_" + (info.param.mode == 16 ? "Ac3" : "Dts"); });

// The list of settings is the driver's: names it composes (a control's name, the device's digit,
// the channel) are in it, the bare control names and literals that name no setting are not, and
// every entry says what it means.
TEST(DriverSettings, AreTheNamesTheDriverReadsEachWithItsMeaning) {
    for (const char *name : {"Latency", "SpeakerConfig", "SpDigitalOut", "MasterVolL", "MasterVolR", "MasterMuteL",
                             "WaveOutVolL", "RecordSelL", "MasterVol1L", "RecordSel3R", "MasterVol4L", "AEC"})
        EXPECT_NE(FindDriverSetting(name), nullptr) << name;
    for (const char *name : {"MasterVol", "MasterMute", "WaveOutVol", "WaveOutMute", "AA_Wave", "Settings", "L"})
        EXPECT_EQ(FindDriverSetting(name), nullptr) << name;
    for (const DriverSetting &s : DriverSettings()) EXPECT_FALSE(SettingMeaning(s.name).empty()) << s.name;
    EXPECT_EQ(FindDriverSetting("AEC")->bytes, 40u);
    EXPECT_TRUE(FindDriverSetting("ConvJackName")->text);

    PlayOptions options;
    options.listSettings = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunPlayJob(options, out, err), 0);
    EXPECT_NE(out.str().find("  MasterVolL                 analog device: master volume (above 0 dB counts as 0 dB), "
                             "left; 1/65536 dB (0 is 0 dB, -393216 is -6 dB)\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  HDMIMode                   HDMI boards: 1 sends the output to HDMI (default 0) "
                             "[boards D, E and I only]\n"),
              std::string::npos)
        << out.str();
    std::ostringstream usage;
    PrintUsage(usage);
    EXPECT_NE(usage.str().find("--list-settings"), std::string::npos);
    EXPECT_NE(usage.str().find("--write-device"), std::string::npos);
}

TEST_F(PlayJob, AnUnknownBoardIsNamed) {
    EXPECT_EQ(Run({"-b", "no-such-board", "-t", "0.1", "-o", Path("out.wav")}), 1);
    EXPECT_NE(err_.str().find("unknown board \"no-such-board\""), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace klevra::play
