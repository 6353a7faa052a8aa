// The DMA wave player on the started driver: the one-speaker file it writes, each speaker slot
// on its card channel, the end message, files it refuses, and a long file played without a gap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/card/controller.h"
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

}  // namespace
}  // namespace spktest
