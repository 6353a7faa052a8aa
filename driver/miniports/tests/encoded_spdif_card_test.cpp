// Six channels played on the started driver with the digital output set to DTS or AC-3: the bytes
// the card's S/PDIF engine sends are marked non-audio and decode with ffmpeg as 5.1 with each
// tone on its own channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "dts_test_support.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;

constexpr double kToneLevel = 0.25;  // -12 dBFS

struct ModeCase {
    const char *name;
    const char *board;
    ULONG mode;             // "SpDigitalOut"
    unsigned frameSamples;  // of each burst's frame; 0: PCM leaves the output
};

class EncodedSpdifOutput : public miniportstest::BootedCard {
protected:
    ~EncodedSpdifOutput() override {
        pin_.reset();
        filter_.reset();
    }

    // Plays the six tones of dtstest::kToneHz (L, R, C, LFE, Ls, Rs) as 16-bit 5.1 for ms.
    void PlayTones(ULONG ms) {
        PlaySignal(ms, [](int ch, ULONGLONG n) {
            return SHORT(
                std::lround(32767 * kToneLevel * std::sin(2 * dtstest::kPi * dtstest::kToneHz[ch] * n / 48000)));
        });
    }

    // Plays 16-bit 5.1 (L, R, C, LFE, Ls, Rs) for ms, sample(channel, frame) giving each sample.
    void PlaySignal(ULONG ms, std::function<SHORT(int, ULONGLONG)> sample) {
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        const PCFILTER_DESCRIPTOR *descriptor = filter_->Descriptor();
        ULONG pinId = ULONG(-1);
        for (ULONG i = 0; i < descriptor->PinCount; ++i) {
            const KSPIN_DESCRIPTOR &pin = descriptor->Pins[i].KsPinDescriptor;
            if (pin.DataFlow == KSPIN_DATAFLOW_IN && pin.Communication == KSPIN_COMMUNICATION_SINK) {
                pinId = i;
                break;
            }
        }
        ASSERT_NE(pinId, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = testnodes::KsExtensible(48000, 16, 6, KSAUDIO_SPEAKER_5POINT1, 16);
        ASSERT_EQ(filter_->OpenPin(pinId, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written, sample](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i, ++*written) samples[i] = sample(int(*written % 6), *written / 6);
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        scheduler_.Advance(ms * kMillisecond);
    }

    // The bytes decode with ffmpeg as frames of frameSamples 5.1 samples, most of them as bursts,
    // with each tone on its own channel at its level and no other tone above -40 dB.
    static void ExpectTonesDecode(const std::vector<uint8_t> &bytes, unsigned frameSamples, const std::string &name) {
        ASSERT_TRUE(dtstest::FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
        const std::string path = dtstest::TempPath(name + "_card.spdif");
        {
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        }
        const dtstest::Decoded d = dtstest::DecodeCapture(path);
        std::remove(path.c_str());
        ASSERT_EQ(d.status, 0) << d.log;
        EXPECT_EQ(d.log, "");
        EXPECT_EQ(d.sampleRate, 48000);
        const std::string line = std::to_string(frameSamples) + ",6,5.1(side)\n";
        const size_t count = d.frames.size() / line.size();
        EXPECT_GE(count * frameSamples * 4, bytes.size() / 4 * 3) << "most of the bytes are bursts";
        std::string all;
        for (size_t i = 0; i < count; ++i) all += line;
        EXPECT_EQ(d.frames, all);

        // Past the stream's start and the coders' delay, up to the last whole frame.
        int from = 0;
        while (from < d.Frames() && std::fabs(d.At(0, from)) < 1e-3) ++from;
        from += 4096;
        const int length = d.Frames() - from - 2048;
        ASSERT_GT(length, 12000);
        for (int ch = 0; ch < 6; ++ch) {
            SCOPED_TRACE(ch);
            const dtstest::ToneFit own = dtstest::FitTone(d, ch, dtstest::kToneHz[ch], from, length);
            EXPECT_NEAR(20 * std::log10(own.amplitude / kToneLevel), 0.0, 0.5);
            for (int other = 0; other < 6; ++other) {
                if (other == ch) continue;
                const dtstest::ToneFit leak = dtstest::FitTone(d, ch, dtstest::kToneHz[other], from, length);
                EXPECT_LT(20 * std::log10(leak.amplitude / kToneLevel), -40.0) << "tone of input " << other;
            }
        }
    }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

class EncodedSpdifCard : public EncodedSpdifOutput, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(EncodedSpdifCard, SixTonesLeaveTheDigitalOutputOnTheirChannels) {
    const ModeCase &c = GetParam();
    Plug(c.board);
    Preset(u"SpDigitalOut", c.mode);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    PlayTones(1000);
    const machine::card::SpdifCapture out = card_->controller().SpdifOutput();
    ASSERT_FALSE(out.segments.empty()) << "nothing left the S/PDIF output";
    for (const auto &s : out.segments) {
        EXPECT_EQ(s.non_audio, c.frameSamples != 0);
        EXPECT_EQ(s.rate, 48000u);
    }
    if (c.frameSamples != 0) ExpectTonesDecode(out.bytes, c.frameSamples, c.name);
}

// Boards A and L allow DTS and AC-3; the older 7284:9761 chip has no DTS and sends PCM instead.
INSTANTIATE_TEST_SUITE_P(Modes, EncodedSpdifCard,
                         ::testing::Values(ModeCase{"DtsBoardA", "A", kSpdifDts, 512},
                                           ModeCase{"DtsBoardL", "L", kSpdifDts, 512},
                                           ModeCase{"Ac3BoardA", "A", kSpdifAc3, 1536},
                                           ModeCase{"DtsRefusedOldChip", "7284:9761", kSpdifDts, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a listener hears of DTS: clicks and then broadband noise on the five main channels, played
// on the started driver, leave the S/PDIF output as bursts that ffmpeg decodes back into the same
// waveforms. One delay, found from the first click, holds for every channel; each click comes back
// within two samples of its place, and the noise with the coder's noise only.
class DtsWaveform : public EncodedSpdifOutput, public ::testing::WithParamInterface<const char *> {
protected:
    static constexpr int kMain[5] = {0, 1, 2, 4, 5};  // L, R, C, Ls, Rs; the LFE stays silent
    // Eight clicks at half full scale, 2467 frames apart so that they fall on different places of
    // the coder's 512-frame frames and 32-frame subband steps; then 2 s of noise.
    static constexpr int kClicks = 8;
    static constexpr int64_t kFirstClick = 4800, kClickSpacing = 2467;
    static constexpr int64_t kNoiseFrom = 26400, kNoiseFrames = 96000;

    // White noise low-passed at 20 kHz (a 63-tap windowed sinc) at about -18 dBFS, one sequence
    // per main channel: every band the coder has to carry, none above what it codes.
    static std::shared_ptr<std::vector<std::vector<SHORT>>> Noise() {
        auto noise = std::make_shared<std::vector<std::vector<SHORT>>>(6, std::vector<SHORT>(kNoiseFrames, 0));
        constexpr int kTaps = 63;
        double lowPass[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            const double t = k - kTaps / 2;
            const double window = 0.42 - 0.5 * std::cos(2 * dtstest::kPi * k / (kTaps - 1)) +
                                  0.08 * std::cos(4 * dtstest::kPi * k / (kTaps - 1));
            lowPass[k] = window * (t == 0 ? 2 * 20000.0 / 48000
                                          : std::sin(2 * dtstest::kPi * 20000.0 / 48000 * t) / (dtstest::kPi * t));
        }
        uint32_t seed = 20240601;
        std::vector<double> white(kNoiseFrames + kTaps);
        for (int ch : kMain) {
            for (double &w : white) {
                seed = seed * 1664525u + 1013904223u;
                w = (double(seed >> 8 & 0xFFFF) - 32768.0) / 32768.0;
            }
            for (int64_t n = 0; n < kNoiseFrames; ++n) {
                double v = 0;
                for (int k = 0; k < kTaps; ++k) v += lowPass[k] * white[size_t(n + k)];
                (*noise)[size_t(ch)][size_t(n)] = SHORT(std::lround(4096 * 1.7 * v));
            }
        }
        return noise;
    }
};

TEST_P(DtsWaveform, ClicksAndNoiseDecodeToTheirInputWaveforms) {
    auto noise = Noise();
    auto input = [noise](int ch, int64_t n) -> SHORT {
        if (ch == 3) return 0;
        if (n >= kFirstClick && n < kFirstClick + kClicks * kClickSpacing && (n - kFirstClick) % kClickSpacing == 0)
            return 16384;
        if (n >= kNoiseFrom && n < kNoiseFrom + kNoiseFrames) return (*noise)[size_t(ch)][size_t(n - kNoiseFrom)];
        return 0;
    };
    Plug(GetParam());
    Preset(u"SpDigitalOut", kSpdifDts);
    // Speakers at one distance: no delay of the centre or the surrounds against the fronts.
    Preset(u"SpeakerCompensation", 0);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    PlaySignal(2800, [input](int ch, ULONGLONG n) { return input(ch, int64_t(n)); });
    const machine::card::SpdifCapture out = card_->controller().SpdifOutput();
    ASSERT_FALSE(out.segments.empty()) << "nothing left the S/PDIF output";

    ASSERT_TRUE(dtstest::FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
    const std::string path = dtstest::TempPath(std::string("waveform_") + GetParam() + ".spdif");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(out.bytes.data()), std::streamsize(out.bytes.size()));
    }
    const dtstest::Decoded d = dtstest::DecodeCapture(path);
    std::remove(path.c_str());
    ASSERT_EQ(d.status, 0) << d.log;

    // The delay: where the first click peaks on the left channel (the first loud sample lies on
    // its main lobe).
    int64_t first = kFirstClick;
    while (first < d.Frames() && std::fabs(d.At(0, int(first))) < 0.25) ++first;
    ASSERT_LT(first + 32, d.Frames()) << "no click found";
    for (int64_t n = first; n < first + 32; ++n) {
        if (std::fabs(d.At(0, int(n))) > std::fabs(d.At(0, int(first)))) first = n;
    }
    const int64_t delay = first - kFirstClick;
    ASSERT_LT(kNoiseFrom + kNoiseFrames + delay, d.Frames()) << "the noise did not all come back";

    double signal = 0, error = 0;
    for (int ch : kMain) {
        SCOPED_TRACE(ch);
        // The clicks' energy within two samples of where they belong, against all of it.
        double near = 0, around = 0;
        for (int c = 0; c < kClicks; ++c) {
            for (int64_t k = -1024; k <= 1024; ++k) {
                const double v = d.At(ch, int(kFirstClick + c * kClickSpacing + delay + k));
                around += v * v;
                if (k >= -2 && k <= 2) near += v * v;
            }
        }
        double s = 0, e = 0;
        for (int64_t n = kNoiseFrom + 1024; n < kNoiseFrom + kNoiseFrames - 1024; ++n) {
            const double x = input(ch, n) / 32768.0;
            const double y = d.At(ch, int(n + delay));
            s += x * x;
            e += (y - x) * (y - x);
        }
        std::printf("[ dts waveform ] board %s channel %d: clicks %.1f %% within two samples, noise SNR %.1f dB\n",
                    GetParam(), ch, 100 * near / around, 10 * std::log10(s / e));
        EXPECT_GE(near / around, 0.90) << "share of the clicks' energy within two samples";
        EXPECT_GE(10 * std::log10(s / e), 26.0);
        signal += s;
        error += e;
    }
    std::printf("[ dts waveform ] board %s: delay %lld frames, SNR of the five channels %.1f dB\n", GetParam(),
                (long long)delay, 10 * std::log10(signal / error));
}

INSTANTIATE_TEST_SUITE_P(DtsBoards, DtsWaveform, ::testing::Values("A", "L"),
                         [](const auto &info) { return std::string(info.param); });

// "SpDigitalOut" 32 at the start, then 16 set by a client while the stream plays: the output
// carries DTS bursts, then AC-3 bursts, each with the tones on their channels.
TEST_F(EncodedSpdifOutput, DtsThenAc3WhileTheStreamPlays) {
    Plug("A");
    Preset(u"SpDigitalOut", kSpdifDts);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    PlayTones(800);
    machine::card::Controller &controller = card_->controller();
    const machine::card::SpdifCapture dts = controller.SpdifOutput();
    ASSERT_FALSE(dts.segments.empty());
    EXPECT_TRUE(dts.segments.back().non_audio);
    ExpectTonesDecode(dts.bytes, 512, "dts_then");

    SetSpdifOutputMode(kSpdifAc3);
    controller.ClearCaptures();
    scheduler_.Advance(800 * kMillisecond);
    const machine::card::SpdifCapture ac3 = controller.SpdifOutput();
    ASSERT_FALSE(ac3.segments.empty());
    for (const auto &s : ac3.segments) EXPECT_TRUE(s.non_audio);
    ExpectTonesDecode(ac3.bytes, 1536, "then_ac3");
}

}  // namespace
