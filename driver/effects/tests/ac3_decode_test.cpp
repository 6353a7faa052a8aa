// Round trips through an independent decoder (ffmpeg's AC-3 decoder, CRC checking on).
#include "ac3_test_support.h"

using namespace ac3test;

namespace {

constexpr int kFrames = 20;
constexpr double kLsb = 1.0 / 32768;

double Db(double ratio) {
    return 20 * std::log10(ratio);
}

struct RoundTrip {
    Decoded decoded;
};

Decoded EncodeAndDecode(const char *name, int channels, int frames, const std::function<int16_t(int, int)> &sample) {
    Encoded e = EncodeSignal(channels, frames, sample);
    const std::string path = TempPath(name);
    WriteAc3File(e, path);
    Decoded d = DecodeWithFfmpeg(path, 6);
    std::remove(path.c_str());
    EXPECT_EQ(d.status, 0) << d.log;
    EXPECT_EQ(d.log, "") << "decoder reported problems";
    EXPECT_EQ(d.Frames(), frames * kFrameSamples) << "every frame decoded, 6 channels each";
    return d;
}

}  // namespace

TEST(Ac3Decode, DecoderIsInstalled) {
    // The round trips below need it: scripts/setup.sh installs it.
    ASSERT_TRUE(FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
}

// A distinct tone on every input channel comes back on the channel the input layout names, at
// its level; channels with no input decode to silence. 3/2 + LFE whatever the input count.
TEST(Ac3Decode, ChannelsMapToTheirSpeakersAtTheirLevel) {
    ASSERT_TRUE(FfmpegPresent());
    struct Case {
        int channels;
        std::vector<double> frequency;  // per input channel; 0: silent
        std::vector<int> output;        // decoder channel (FL FR FC LFE SL SR) of each input channel
        std::vector<double> snrFloor;   // dB, a little under what the encoder reaches; rounding
                                        // the asymmetric mantissas down instead of to nearest
                                        // costs 1.4 to 10 dB and falls below them
    } cases[] = {
        {6, {440, 1000, 2500, 60, 5000, 0}, {0, 1, 2, 3, 4, 5}, {48, 47, 30.5, 34.5, 24.5, 0}},
        {4, {440, 1000, 2500, 5000}, {0, 1, 4, 5}, {48, 47, 30.5, 24.5}},
        {2, {440, 1000}, {0, 1}, {48, 47}},
    };
    const double amplitude = 8192.0 / 32768;
    const int from = 4 * kFrameSamples;
    const int count = 12 * kFrameSamples;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        Decoded d = EncodeAndDecode("map.ac3", c.channels, kFrames, [&](int ch, int n) {
            return static_cast<int16_t>(std::lround(8192 * std::sin(2 * kPi * c.frequency[ch] * n / 48000)));
        });
        if (d.Frames() != kFrames * kFrameSamples) continue;
        bool used[6] = {};
        for (int in = 0; in < c.channels; ++in) {
            const int out = c.output[in];
            used[out] = true;
            if (c.frequency[in] == 0) {
                EXPECT_LT(Rms(d, out, from, count), kLsb) << "silent input " << in;
                continue;
            }
            const ToneFit fit = FitTone(d, out, c.frequency[in], from, count);
            const double level = Db(fit.amplitude / amplitude);
            std::printf("[ac3] %d ch: input %d (%.0f Hz) -> output %d: level %+.3f dB, SNR %.1f dB\n", c.channels, in,
                        c.frequency[in], out, level, fit.SnrDb());
            EXPECT_NEAR(level, 0.0, 0.5) << "input " << in;
            EXPECT_GT(fit.SnrDb(), c.snrFloor[in]) << "input " << in;
        }
        for (int out = 0; out < 6; ++out) {
            if (!used[out]) {
                EXPECT_LT(Rms(d, out, from, count), kLsb) << "unfed output " << out;
            }
        }
    }
}

TEST(Ac3Decode, DigitalSilenceDecodesToSilence) {
    ASSERT_TRUE(FfmpegPresent());
    Decoded d = EncodeAndDecode("silence.ac3", 6, 6, [](int, int) { return int16_t(0); });
    // The decoder fills zero-bit mantissas with dither scaled by the exponents, and the first
    // exponent is at most 15, so silence comes back as noise below one 16-bit step.
    double peak = 0;
    for (float v : d.samples) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    for (int ch = 0; ch < 6; ++ch) {
        const double rms = Rms(d, ch, 0, d.Frames());
        std::printf("[ac3] silence: channel %d decoded RMS %.1f dBFS\n", ch, Db(rms + 1e-30));
        EXPECT_LT(rms, kLsb);
    }
    std::printf("[ac3] silence: decoded peak %.1f dBFS\n", Db(peak + 1e-30));
    EXPECT_LT(peak, 2 * kLsb);
}

// Full-scale square waves: coefficients and mantissas clamp instead of wrapping, so the decoded
// power is the input's below the 17 kHz coded bandwidth.
TEST(Ac3Decode, FullScaleSquareWaveDoesNotOverflow) {
    ASSERT_TRUE(FfmpegPresent());
    Decoded d = EncodeAndDecode("square.ac3", 6, 8, [](int ch, int n) {
        const int period = 48 + 8 * ch;  // 1000 Hz down to 571 Hz
        return static_cast<int16_t>((n % period) < period / 2 ? 32767 : -32768);
    });
    for (int ch = 0; ch < 6; ++ch) {
        if (ch == 3) continue;  // the LFE keeps only the low end of a square wave
        const double rms = Rms(d, ch, 3 * kFrameSamples, 4 * kFrameSamples);
        EXPECT_NEAR(Db(rms), 0.0, 0.5) << "channel " << ch;
    }
}

// A loud attack after silence is coded with short blocks; the decoded attack follows the input
// closely and little noise runs ahead of it.
TEST(Ac3Decode, AttackIsCodedWithoutSmearing) {
    ASSERT_TRUE(FfmpegPresent());
    const int onset = 3 * kFrameSamples + 100;
    // Many unrelated partials below the coded bandwidth, so that only the true delay lines
    // the decoded signal up with the input.
    std::vector<int16_t> noise(8 * kFrameSamples);
    double frequency[40], phase[40];
    uint32_t seed = 12345;
    for (int k = 0; k < 40; ++k) {
        seed = seed * 1664525 + 1013904223;
        frequency[k] = 100 + (seed >> 8) % 9000;
        phase[k] = (seed & 0xFF) / 40.0;
    }
    for (int n = 0; n < static_cast<int>(noise.size()); ++n) {
        double x = 0;
        for (int k = 0; k < 40; ++k) x += std::sin(2 * kPi * frequency[k] * n / 48000 + phase[k]);
        noise[n] = static_cast<int16_t>(std::lround(x * 32767 * 0.4 / std::sqrt(20.0) / 2.5));
    }
    auto input = [&](int ch, int n) { return ch != 0 || n < onset ? int16_t(0) : noise[n]; };
    Decoded d = EncodeAndDecode("attack.ac3", 6, 8, input);
    ASSERT_EQ(d.Frames(), 8 * kFrameSamples);
    // The codec delay: the lag that lines the decoded front left up with the input.
    int delay = 0;
    double best = -1;
    for (int lag = 0; lag < 1024; ++lag) {
        double sum = 0;
        for (int n = onset; n < onset + 2048; ++n) sum += d.At(0, n + lag) * input(0, n);
        if (sum > best) {
            best = sum;
            delay = lag;
        }
    }
    double signal = 0, error = 0, ahead = 0;
    for (int n = onset; n < onset + 512; ++n) {
        const double x = input(0, n) / 32768.0;
        const double e = d.At(0, n + delay) - x;
        signal += x * x;
        error += e * e;
    }
    for (int n = onset - 512; n < onset; ++n) ahead += d.At(0, n + delay) * d.At(0, n + delay);
    const double snr = 10 * std::log10(signal / error);
    const double preEcho = 10 * std::log10(ahead / signal + 1e-30);
    std::printf("[ac3] attack: delay %d samples, SNR over the first 512 samples %.1f dB, energy ahead %.1f dB\n", delay,
                snr, preEcho);
    EXPECT_EQ(delay, 256);
    EXPECT_GT(snr, 27.5);
    EXPECT_LT(preEcho, -40.0);
}
