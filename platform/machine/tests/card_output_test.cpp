#include <unistd.h>

#include <cstdio>
#include <string>

#include "card_fixture.h"
#include "machine/card/wav.h"

namespace card_test {
namespace {

class CardOutput : public CardTest {
protected:
    std::string TempPath(const char *name) {
        return std::string(KLEVRA_BINARY_ROOT) + "/card_output_" + std::to_string(getpid()) + "_" + name;
    }
};

TEST_F(CardOutput, CapturedMultichannelOutputWrittenToWavReadsBack) {
    const unsigned channels = 8, frames = 1200;
    DmaBuffer buf(channels * 4 * frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            buf.Put<int32_t>(f * channels + c, int32_t(uint32_t(f * 2654435761u + c * 40503u) & 0xFFFFFF00u));
    ProgramMultichannel(buf, channels, 5, true);  // 96 kHz, 24-bit in 32-bit containers
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(20 * kMillisecond);
    Write8(reg::kDmaStart, 0);
    const PcmCapture cap = card_.controller().Capture(Engine::kMultiPlay);
    ASSERT_EQ(cap.Frames(), 1920u);

    for (unsigned bits : {16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        const std::string path = TempPath(("multi" + std::to_string(bits) + ".wav").c_str());
        ASSERT_TRUE(WriteWav(path, cap, bits));
        auto back = ReadWav(path);
        std::remove(path.c_str());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->rate, 96000u);
        EXPECT_EQ(back->channels, channels);
        EXPECT_EQ(back->container_bits, bits);
        ASSERT_EQ(back->samples.size(), cap.samples.size());
        const uint32_t keep = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1);
        for (size_t i = 0; i < cap.samples.size(); ++i)
            ASSERT_EQ(back->samples[i], int32_t(uint32_t(cap.samples[i]) & keep)) << i;
    }
    // The channel view: channel 3 of frame 7.
    EXPECT_EQ(cap.Channel(3)[7], int32_t(uint32_t(7 * 2654435761u + 3 * 40503u) & 0xFFFFFF00u));
}

TEST(CardWav, RefusesWhatItCannotWriteOrRead) {
    PcmCapture pcm{48000, 2, 16, {1, 2, 3, 4}};
    EXPECT_FALSE(WriteWav("/nonexistent-dir/x.wav", pcm, 16));
    EXPECT_FALSE(WriteWav("/tmp/never.wav", pcm, 20));
    EXPECT_FALSE(ReadWav("/nonexistent-dir/x.wav").has_value());
    const std::string path = std::string(KLEVRA_BINARY_ROOT) + "/card_wav_truncated_" + std::to_string(getpid());
    ASSERT_TRUE(WriteWav(path, pcm, 16));
    ASSERT_EQ(truncate(path.c_str(), 30), 0);  // cut inside the format chunk
    EXPECT_FALSE(ReadWav(path).has_value());
    std::remove(path.c_str());
}

TEST_F(CardOutput, SpdifStreamCarriesItsEngineBytesWithNonAudioMarked) {
    DmaBuffer buf(1920);
    for (size_t i = 0; i < buf.Length(); ++i) buf.data()[i] = uint8_t(i * 7);
    Write8(reg::kSpdifOutRate, 2);
    Write32(reg::kSpdifPlayBase, buf.Physical());
    Write16(reg::kSpdifPlayBase + reg::kBlockSize, uint16_t(buf.Length() / 4 - 1));
    Write16(reg::kSpdifPlayBase + reg::kBlockPeriod, uint16_t(buf.Length() / 8 - 1));
    Write8(reg::kDmaStart, reg::kEngineSpdifPlay);
    scheduler_.Advance(5 * kMillisecond);  // 240 frames of 16-bit stereo
    SetBits8(reg::kSpdifNonAudio1, reg::kSpdifNonAudio1Bit);
    scheduler_.Advance(10 * kMillisecond);
    Write8(reg::kDmaStart, 0);

    const SpdifCapture out = card_.controller().SpdifOutput();
    ASSERT_GE(out.bytes.size(), 2880u);
    for (size_t i = 0; i < out.bytes.size(); ++i) ASSERT_EQ(out.bytes[i], uint8_t((i % 1920) * 7)) << i;
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_FALSE(out.segments[0].non_audio);
    EXPECT_TRUE(out.segments[1].non_audio);
    EXPECT_EQ(out.segments[1].rate, 48000u);
    EXPECT_NEAR(double(out.segments[1].offset), 960.0, 8.0);
}

TEST_F(CardOutput, SpdifMirrorsTheMultichannelFrontPairWhenRoutedThere) {
    DmaBuffer buf(8 * 2 * 480);  // eight 16-bit channels
    for (unsigned f = 0; f < 480; ++f)
        for (unsigned c = 0; c < 8; ++c) buf.Put<int16_t>(f * 8 + c, int16_t(f * 16 + c));
    ProgramMultichannel(buf, 8, 2, false);
    Write8(reg::kOutputControl, 0x20);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(5 * kMillisecond);
    Write8(reg::kDmaStart, 0);
    const SpdifCapture out = card_.controller().SpdifOutput();
    ASSERT_EQ(out.bytes.size(), 240u * 4);
    for (unsigned f = 0; f < 240; ++f)
        for (unsigned c = 0; c < 2; ++c) {
            const uint16_t expect = uint16_t(f * 16 + c);
            ASSERT_EQ(out.bytes[f * 4 + c * 2], uint8_t(expect)) << f;
            ASSERT_EQ(out.bytes[f * 4 + c * 2 + 1], uint8_t(expect >> 8)) << f;
        }
}

// 0xC0 bits 0-3 mute the DAC pairs, one bit each: the analog outputs of a muted pair are silent
// while the engine goes on reading its samples.
TEST_F(CardOutput, AnalogOutputsSilenceThePairsWhoseMuteBitsAreSet) {
    DmaBuffer buf(8 * 2 * 480);  // eight 16-bit channels
    for (unsigned f = 0; f < 480; ++f)
        for (unsigned c = 0; c < 8; ++c) buf.Put<int16_t>(f * 8 + c, int16_t(1000 + c));
    ProgramMultichannel(buf, 8, 2, false);
    Write8(reg::kOutputControl, 0x05);  // pairs 0 and 2
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(5 * kMillisecond);
    Write8(reg::kDmaStart, 0);
    const PcmCapture engine = card_.controller().Capture(Engine::kMultiPlay);
    const PcmCapture analog = card_.controller().AnalogOutput();
    ASSERT_EQ(analog.Frames(), 240u);
    ASSERT_EQ(analog.channels, 8u);
    for (unsigned c = 0; c < 8; ++c) {
        const bool muted = c / 2 == 0 || c / 2 == 2;
        EXPECT_EQ(engine.Channel(c)[100], (1000 + int32_t(c)) << 16) << c;
        EXPECT_EQ(analog.Channel(c)[100], muted ? 0 : (1000 + int32_t(c)) << 16) << c;
    }
}

}  // namespace
}  // namespace card_test
