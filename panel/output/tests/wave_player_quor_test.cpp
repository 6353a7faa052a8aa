// The DMA wave player on the started driver: the one-speaker file it writes, each speaker slot
// on its card channel, the end message, files it refuses, and a long file played without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asio2_impl.h"
#include "machine/card/controller.h"
#include "my_asio_buffer.h"
#include "spk_test_fixture.h"
#include "spk_test_res.h"
#include "wave_player_quor.h"

namespace spktest {
namespace {

uint32_t U32(const std::string &s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t U16(const std::string &s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// The mono samples of a WAVE resource, read the way any reader of the program's resources would.
std::vector<int16_t> ResourceSamples(int id) {
    HMODULE module = AfxGetResourceHandle();
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "WAVE");
    if (info == NULL) return {};
    const BYTE *image = static_cast<const BYTE *>(LockResource(LoadResource(module, info)));
    uint32_t size = 0;
    std::memcpy(&size, image + 40, 4);
    std::vector<int16_t> samples(size / 2);
    std::memcpy(samples.data(), image + 44, samples.size() * 2);
    return samples;
}

// A canonical PCM wave image.
std::string WaveImage(uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data) {
    std::string s = "RIFF";
    auto put32 = [&s](uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&s](uint16_t v) { s.append(reinterpret_cast<const char *>(&v), 2); };
    put32(uint32_t(36 + data.size()));
    s += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * bits / 8);
    put16(uint16_t(channels * bits / 8));
    put16(bits);
    s += "data";
    put32(uint32_t(data.size()));
    return s + data;
}

class WavePlayerQuorTest : public SpkTestMachine {};

// Slot 3 in an eight-channel file: 6432 frames of 16 bytes with the bass sound in channel 3 and
// zeros elsewhere, under a canonical header; slot 7 in six channels lands in channel 5; slot 6 in
// two channels has no channel and gives a silent file of the sound's length.
TEST_F(WavePlayerQuorTest, TheOneSpeakerFileIsByteExact) {
    struct Case {
        int slot, channels, resource, target;
    };
    const Case cases[] = {{3, 8, 5073, 3}, {7, 6, 5071, 5}, {6, 4, 5070, 2}, {6, 2, 5070, -1}, {0, 2, 5068, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " in " + std::to_string(c.channels));
        const std::vector<int16_t> sound = ResourceSamples(c.resource);
        ASSERT_FALSE(sound.empty());
        CSpkTestRes res;
        res.BuildAndWrite(c.channels, c.slot);
        const std::string file = ReadFile(kTempWave);
        const uint32_t data = uint32_t(sound.size() * 2 * c.channels);
        ASSERT_EQ(file.size(), 44 + data);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        EXPECT_EQ(U32(file, 4), 36 + data);
        EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(U32(file, 16), 16u);
        EXPECT_EQ(U16(file, 20), 1u) << "plain PCM, although the samples were built extensible";
        EXPECT_EQ(U16(file, 22), c.channels);
        EXPECT_EQ(U32(file, 24), 8000u);
        EXPECT_EQ(U32(file, 28), 8000u * 2 * c.channels);
        EXPECT_EQ(U16(file, 32), 2 * c.channels);
        EXPECT_EQ(U16(file, 34), 16u);
        EXPECT_EQ(file.substr(36, 4), "data");
        EXPECT_EQ(U32(file, 40), data);
        size_t wrong = 0;
        for (size_t f = 0; f < sound.size(); ++f)
            for (int ch = 0; ch < c.channels; ++ch) {
                const int16_t want = ch == c.target ? sound[f] : 0;
                if (int16_t(U16(file, 44 + (f * c.channels + ch) * 2)) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
    }
    // The figures of the bass slot in eight channels.
    CSpkTestRes res;
    res.BuildAndWrite(8, 3);
    const std::string file = ReadFile(kTempWave);
    EXPECT_EQ(U32(file, 40), 102912u);
    EXPECT_EQ(U32(file, 4), 102948u);
}

// An independent reader takes the file as eight channels of 16-bit PCM at 8000 Hz.
TEST_F(WavePlayerQuorTest, AnIndependentReaderReadsTheFile) {
    if (system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
    CSpkTestRes res;
    res.BuildAndWrite(8, 3);
    const std::string command = "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,duration_ts "
                                "-of csv=p=0 '" + Host(kTempWave).string() + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "pcm_s16le,8000,8,6432\n");
}

// Each slot plays alone on the card channel of its speaker, for each speaker configuration the
// stream width serves, and its end comes as one message.
TEST_F(WavePlayerQuorTest, EachSlotPlaysOnItsCardChannelAndEndsOnce) {
    struct Case {
        int code, channels, slot, cardChannel;
    };
    // The card's outputs as the configuration has them: front pair, then (four) the back pair;
    // (six) centre, LFE, back pair; (eight) centre, LFE, side pair, back pair.
    const Case cases[] = {
        {4, 2, 0, 0}, {4, 2, 1, 1},
        {3, 4, 0, 0}, {3, 4, 1, 1}, {3, 4, 6, 2}, {3, 4, 7, 3},
        {6, 6, 2, 2}, {6, 6, 3, 3}, {6, 6, 6, 4}, {6, 6, 7, 5},
        {7, 8, 2, 2}, {7, 8, 3, 3}, {7, 8, 4, 6}, {7, 8, 5, 7}, {7, 8, 6, 4}, {7, 8, 7, 5},
    };
    CWavePlayerQUOR player;
    int ends = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " slot " + std::to_string(c.slot) + " in " +
                     std::to_string(c.channels));
        SetSpeakerCode(c.code);
        Run(50);
        CardController().ClearCaptures();
        ASSERT_EQ(player.PlayChannel(c.slot, c.channels, owner_.m_hWnd), 1);
        ASSERT_TRUE(RunUntilEnds(ends + 1, 6000)) << "the sound ends";
        ++ends;
        Run(300);
        EXPECT_EQ(owner_.ends, ends) << "one end message";
        const std::vector<double> power = ChannelPower();
        EXPECT_EQ(LoudChannel(), c.cardChannel) << ::testing::PrintToString(power);
    }
}

// Files the player refuses: nothing plays and no end message follows. A format that declares no
// channels or no sample bits has no frame size; the stream must not count frames in it.
TEST_F(WavePlayerQuorTest, FilesWithoutAFrameSizeOrNotWaveAreRefused) {
    SetSpeakerCode(4);
    const std::string tone(8000, '\x40');
    struct Case {
        const char *what;
        std::string image;
    };
    std::string notWave = WaveImage(2, 8000, 16, tone);
    notWave.replace(8, 4, "AVI ");
    const Case cases[] = {
        {"no channels", WaveImage(0, 8000, 16, tone)},
        {"no sample bits", WaveImage(2, 8000, 0, tone)},
        {"no rate", WaveImage(2, 0, 16, tone)},
        {"not WAVE", notWave},
        {"no data chunk", WaveImage(2, 8000, 16, tone).substr(0, 36)},
    };
    CWavePlayerQUOR player;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\Windows\\Media\\bad.wav", c.image);
        CardController().ClearCaptures();
        EXPECT_EQ(player.PlayFile("C:\\Windows\\Media\\bad.wav", owner_.m_hWnd), 1);
        Run(1500);
        EXPECT_EQ(owner_.ends, 0);
        EXPECT_EQ(LoudChannel(), -1) << "nothing plays";
    }
    // The player still plays a good file afterwards.
    ASSERT_EQ(player.PlayChannel(1, 2, owner_.m_hWnd), 1);
    EXPECT_TRUE(RunUntilEnds(1, 6000));
    EXPECT_EQ(LoudChannel(), 1);
}

// A data chunk declared longer than the file: the bytes present play, and the end comes after them.
TEST_F(WavePlayerQuorTest, ADataChunkLongerThanTheFilePlaysWhatIsThere) {
    SetSpeakerCode(4);
    std::string image = ToneWave(2, 8000, 0.8, 440);
    const uint32_t declared = 10 * uint32_t(image.size());
    std::memcpy(&image[40], &declared, 4);
    WriteFile("C:\\Windows\\Media\\short.wav", image);
    CWavePlayerQUOR player;
    CardController().ClearCaptures();
    ASSERT_EQ(player.PlayFile("C:\\Windows\\Media\\short.wav", owner_.m_hWnd), 1);
    ASSERT_TRUE(RunUntilEnds(1, 4000));
    Run(500);
    EXPECT_EQ(owner_.ends, 1);
    EXPECT_EQ(LoudChannel(), 0);
    // The stream stops 200 ms after its last write, while the ring may still hold a little more
    // of an 8000 Hz sound: the end may be cut by a few tens of milliseconds, never lengthened.
    EXPECT_GT(SoundSeconds(), 0.7);
    EXPECT_LE(SoundSeconds(), 0.81);
}

// Stopping a playing sound ends it with one message; a stream released while it plays goes
// without one, and a stream that never started posts nothing when stopped.
TEST_F(WavePlayerQuorTest, StopPostsTheEndAndReleasePostsNothing) {
    SetSpeakerCode(4);
    CWavePlayerQUOR player;
    ASSERT_EQ(player.PlayChannel(4, 2, owner_.m_hWnd), 1);  // about two seconds
    Run(500);
    EXPECT_EQ(owner_.ends, 0);
    EXPECT_EQ(player.Stop(), 1);
    Run(300);
    EXPECT_EQ(owner_.ends, 1);
    EXPECT_EQ(player.Stop(), 1);
    Run(3000);
    EXPECT_EQ(owner_.ends, 1) << "a stopped stream posts nothing more";

    CSpkTestRes res;
    res.BuildAndWrite(2, 0);
    std::string file = ReadFile(kTempWave);
    CMyAsioBuffer buffer;
    buffer.SetBufferSize(ULONG(file.size() - 44), 16);
    PVOID first = nullptr, second = nullptr;
    ULONG firstLength = 0, secondLength = 0;
    ASSERT_EQ(buffer.Lock(0, buffer.GetSize(), &first, &firstLength, &second, &secondLength), 0);
    std::memcpy(first, file.data() + 44, firstLength);

    CAsio2Impl idle;
    idle.SetDataSource(&buffer, buffer.GetSize());
    ASSERT_EQ(idle.InitAsio(2, 16, 8000), S_OK);
    idle.AcquireDma();
    idle.SetNotifyWindow(owner_.m_hWnd);
    EXPECT_EQ(idle.Stop(), 0);
    idle.Release();

    CAsio2Impl playing;
    playing.SetDataSource(&buffer, buffer.GetSize());
    ASSERT_EQ(playing.InitAsio(2, 16, 8000), S_OK);
    playing.AcquireDma();
    ASSERT_TRUE(playing.HasDma());
    playing.SetNotifyWindow(owner_.m_hWnd);
    CardController().ClearCaptures();
    playing.Start();
    playing.Start();
    Run(600);
    EXPECT_EQ(LoudChannel(), 0) << "it plays";
    playing.Release();
    EXPECT_FALSE(playing.HasDma());
    Run(3000);
    EXPECT_EQ(owner_.ends, 1) << "neither the idle stop nor the release posted";
}

// A minute of a tone reaches the card whole: the card plays it at its own rate, so the test
// looks for what a gap would leave there, a step in the wave or a stretch of silence, over the
// whole minute; and the end message comes once after it. The tone's period does not divide a ring
// lap, so stale data read again would show as a step too.
TEST_F(WavePlayerQuorTest, AMinuteLongFilePlaysWithoutAGap) {
    SetSpeakerCode(4);
    const uint32_t kRate = 48000, kFrames = 60 * kRate;
    const double kHz = 441.0, kAmplitude = 16000.0;
    std::string data(size_t(kFrames) * 4, '\0');
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int16_t v = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * kHz * f / kRate)));
        std::memcpy(&data[size_t(f) * 4], &v, 2);
    }
    WriteFile("C:\\Windows\\Media\\minute.wav", WaveImage(2, kRate, 16, data));
    data.clear();
    CardController().ClearCaptures();
    CWavePlayerQUOR player;
    ASSERT_EQ(player.PlayFile("C:\\Windows\\Media\\minute.wav", owner_.m_hWnd), 1);
    ASSERT_TRUE(RunUntilEnds(1, 62000));
    Run(500);
    EXPECT_EQ(owner_.ends, 1);

    const machine::card::PcmCapture out = CardController().AnalogOutput();
    ASSERT_EQ(out.channels, 2u);
    ASSERT_GT(out.rate, 0u);
    std::vector<double> left;
    for (int32_t v : out.Channel(0)) left.push_back(v / 65536.0);
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 100) ++first;
    const size_t minute = size_t(59.9 * out.rate);
    ASSERT_GE(left.size(), first + minute) << "the card played the minute";
    // The largest step a sampled tone of this pitch and level takes, with room for the card's
    // rate conversion.
    const double kMaxStep = 2.0 * 2 * M_PI * kHz / out.rate * kAmplitude;
    size_t steps = 0, quiet = 0, longestQuiet = 0;
    for (size_t i = first + 1; i < first + minute; ++i) {
        if (std::fabs(left[i] - left[i - 1]) > kMaxStep) ++steps;
        quiet = std::fabs(left[i]) < 100 ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_EQ(steps, 0u) << "steps in the wave";
    EXPECT_LT(longestQuiet, size_t(out.rate / kHz / 4)) << "a stretch of silence";
}

}  // namespace
}  // namespace spktest
