// The matrix and Neo decoders switched by a client: the whole driver started on the simulated card
// in 5.1, a stereo stream played on the analog wave filter's render pin, and the decoder's item
// sent to the analog topology filter while it plays. What the card's outputs carry shows which
// upmix runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "booted_card_fixture.h"
#include "control_property.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"

namespace {

using machine::kMillisecond;
using namespace ControlItem;

const double kPi = 3.14159265358979323846;
constexpr ULONG kRate = 48000;
// Left and right carry opposite tones at kOutOfPhaseHz and, a tenth as loud, the same tone at
// kInPhaseHz: a mix steered to the back.
constexpr double kInPhaseHz = 500.0;
constexpr double kOutOfPhaseHz = 1300.0;
constexpr double kAmplitude = 8000.0;
constexpr double kInPhaseShare = 0.1;

// Card channels of 5.1: FL FR C LFE RL RR.
enum : unsigned { kFrontLeft = 0, kFrontRight = 1, kCentre = 2, kLfe = 3, kRearLeft = 4, kRearRight = 5 };

// Amplitude of a tone by a least-squares fit of its sine and cosine.
double ToneAmplitude(const std::vector<double> &x, double hz) {
    return testnodes::FitTone(x, hz, kRate, 0, x.size()).amplitude;
}

class UpmixDecoderStack : public miniportstest::BootedCard {
protected:
    ~UpmixDecoderStack() override {
        pin_.reset();
        wave_.reset();
        topology_.reset();
    }

    void Boot() {
        Preset(u"SpDigitalOut", kSpdifOff);
        Preset(u"OutputFormat", kRate);
        Preset(u"PcmBitDepth", 16);
        Preset(u"SpeakerConfig", 6);
        // The simple upmix on, so that the decoder's absence is heard too.
        Preset(u"Dual2D", 1);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        OpenAnalogFilters(&topology_, &wave_);
    }

    // Frame n of the stream: left and right.
    using Source = std::function<void(ULONGLONG n, double &left, double &right)>;

    void PlayStereo() {
        PlayStereo([](ULONGLONG n, double &left, double &right) {
            const double t = double(n) / kRate;
            const double same = kInPhaseShare * kAmplitude * std::sin(2 * kPi * kInPhaseHz * t);
            const double opposite = kAmplitude * std::sin(2 * kPi * kOutOfPhaseHz * t);
            left = same + opposite;
            right = same - opposite;
        });
    }

    void PlayStereo(Source source) {
        const ULONG pinId = RenderPin(*wave_);
        ASSERT_NE(pinId, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, kRate);
        ASSERT_EQ(wave_->OpenPin(pinId, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written, source](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 4; ++i, ++*written) {
                double left = 0, right = 0;
                source(*written, left, right);
                samples[2 * i] = SHORT(std::lround(left));
                samples[2 * i + 1] = SHORT(std::lround(right));
            }
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    // Item 29 as a client sets it: enable, mode, dimension, centre width, panorama.
    void SetMatrixDecoder(ULONG enable, ULONG mode) {
        ULONG record[5] = {enable, mode, 7, 3, 0};
        ASSERT_EQ(testnodes::SendControlItem(*topology_, Pl2xProperty, KSPROPERTY_TYPE_SET, record, sizeof(record)),
                  STATUS_SUCCESS);
    }

    // Item 38 as a client sets it: switch, mode, centre gain, dimension.
    void SetNeoDecoder(ULONG on, ULONG mode, float centreGain = 0.5f, ULONG dimension = 7) {
        struct {
            ULONG on, mode;
            float centreGain;
            ULONG dimension;
        } record = {on, mode, centreGain, dimension};
        ASSERT_EQ(testnodes::SendControlItem(*topology_, NeoProperty, KSPROPERTY_TYPE_SET, &record, sizeof(record)),
                  STATUS_SUCCESS);
    }

    // Amplitude of each tone in each card channel over the last 200 ms of `ms` of play, per unit
    // of `amplitude`: levels[channel][tone].
    std::vector<std::vector<double>> ListenTones(ULONG ms, const std::vector<double> &hz, double amplitude) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        std::vector<std::vector<double>> levels(6, std::vector<double>(hz.size(), 0.0));
        EXPECT_EQ(played.channels, 6u);
        EXPECT_GT(played.Frames(), size_t(kRate / 5));
        if (played.channels != 6 || played.Frames() < kRate / 5) return levels;
        for (unsigned c = 0; c < 6; ++c) {
            std::vector<double> x;
            for (size_t i = played.Frames() - kRate / 5; i < played.Frames(); ++i)
                x.push_back(double(played.samples[i * played.channels + c] >> 16));
            for (size_t t = 0; t < hz.size(); ++t) levels[c][t] = ToneAmplitude(x, hz[t]) / amplitude;
        }
        return levels;
    }

    // The tones of each card channel over the last 200 ms of `ms` of play.
    struct Tones {
        double inPhase[6] = {}, outOfPhase[6] = {};
    };
    Tones Listen(ULONG ms) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        Tones tones;
        EXPECT_EQ(played.channels, 6u);
        EXPECT_GT(played.Frames(), size_t(kRate / 5));
        if (played.channels != 6 || played.Frames() < kRate / 5) return tones;
        for (unsigned c = 0; c < 6; ++c) {
            std::vector<double> x;
            for (size_t i = played.Frames() - kRate / 5; i < played.Frames(); ++i)
                x.push_back(double(played.samples[i * played.channels + c] >> 16));
            tones.inPhase[c] = ToneAmplitude(x, kInPhaseHz) / (kInPhaseShare * kAmplitude);
            tones.outOfPhase[c] = ToneAmplitude(x, kOutOfPhaseHz) / kAmplitude;
        }
        return tones;
    }

    std::unique_ptr<pcsim::KsFilter> topology_, wave_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

// Simple upmix (dimension 7, centre width 3): fronts and rears carry the left and right inputs, the
// rears at sqrt(1/2) for both tones alike, the centre the in-phase tone only. With the decoder on,
// the out-of-phase part leaves the fronts for the rears and the in-phase part stays in the centre;
// switched off, the simple upmix is back at the same levels.
TEST_F(UpmixDecoderStack, MatrixDecoderItemSendsTheOutOfPhasePartToTheSurroundsAndOffRestoresTheSimpleUpmix) {
    Boot();
    PlayStereo();
    scheduler_.Advance(200 * kMillisecond);

    const double rear = std::sqrt(0.5), centre = 2 * std::sqrt(0.5) * std::sqrt(4.0 / 7.0);
    const double front = std::sqrt(0.5) * std::sqrt(5.0 / 7.0);
    auto expectSimpleUpmix = [&](const Tones &t) {
        for (unsigned c : {kRearLeft, kRearRight}) {
            EXPECT_NEAR(t.inPhase[c], rear, 0.01) << "channel " << c;
            EXPECT_NEAR(t.outOfPhase[c], rear, 0.01) << "channel " << c;
        }
        EXPECT_NEAR(t.outOfPhase[kFrontLeft], front, 0.01);
        EXPECT_NEAR(t.inPhase[kCentre], centre, 0.01);
        EXPECT_LT(t.outOfPhase[kCentre], 0.001);
    };
    {
        SCOPED_TRACE("simple upmix");
        expectSimpleUpmix(Listen(300));
    }

    SetMatrixDecoder(1, 2);
    scheduler_.Advance(300 * kMillisecond);  // the steering settles
    const Tones decoded = Listen(300);
    std::printf(
        "decoder on: out-of-phase tone rear %.3f/%.3f, front left %.3f, centre %.3f; in-phase tone "
        "centre %.3f, rear %.3f\n",
        decoded.outOfPhase[kRearLeft], decoded.outOfPhase[kRearRight], decoded.outOfPhase[kFrontLeft],
        decoded.outOfPhase[kCentre], decoded.inPhase[kCentre], decoded.inPhase[kRearLeft]);
    for (unsigned c : {kRearLeft, kRearRight}) {
        EXPECT_GT(decoded.outOfPhase[c], 0.2) << "channel " << c;
        EXPECT_GT(decoded.outOfPhase[c], 4 * decoded.outOfPhase[kFrontLeft]) << "channel " << c;
    }
    EXPECT_GT(decoded.inPhase[kCentre], 0.5);
    EXPECT_LT(decoded.outOfPhase[kCentre], 0.01);

    SetMatrixDecoder(0, 2);
    {
        SCOPED_TRACE("decoder off again");
        expectSimpleUpmix(Listen(300));
    }
    EXPECT_EQ(pin_->Underruns(), 0u);
}

// Item 38 on with mode 1: three tones, each in a sub-band of its own, each steered by its own
// left/right relation. The tone the same in both channels leaves the centre at the input's level,
// the left-only tone the front left and the opposite tone both rears, each at -3 dB (the
// filterbank's), and each is quiet everywhere else; switched off, the simple upmix is back.
TEST_F(UpmixDecoderStack, NeoDecoderItemSteersEachToneToItsOutputsAndOffRestoresTheSimpleUpmix) {
    Boot();
    // The middles of sub-bands 3, 5 and 7 (750 Hz each at 48 kHz).
    const std::vector<double> hz = {2625.0, 4125.0, 5625.0};
    enum { kSame, kLeftOnly, kOpposite };
    constexpr double kToneAmplitude = 6000.0;
    PlayStereo([hz](ULONGLONG n, double &left, double &right) {
        const double t = double(n) / kRate;
        const double same = std::sin(2 * kPi * hz[kSame] * t), only = std::sin(2 * kPi * hz[kLeftOnly] * t);
        const double opposite = std::sin(2 * kPi * hz[kOpposite] * t);
        left = kToneAmplitude * (same + only + opposite);
        right = kToneAmplitude * (same - opposite);
    });
    scheduler_.Advance(200 * kMillisecond);
    const auto simple = ListenTones(300, hz, kToneAmplitude);

    SetNeoDecoder(1, 1);
    scheduler_.Advance(500 * kMillisecond);  // the steering settles
    const auto decoded = ListenTones(300, hz, kToneAmplitude);
    const char *const names[6] = {"FL", "FR", "C", "LFE", "RL", "RR"};
    const double h = std::sqrt(0.5);
    // Expected level of each tone by channel; 0: below 0.02.
    const double expected[6][3] = {{0, h, 0}, {0, 0, 0}, {1.0, 0, 0}, {0, 0, 0}, {0, 0, h}, {0, 0, h}};
    for (unsigned c = 0; c < 6; ++c) {
        std::printf("Neo on, %-3s: same %.4f, left-only %.4f, opposite %.4f\n", names[c], decoded[c][kSame],
                    decoded[c][kLeftOnly], decoded[c][kOpposite]);
        for (unsigned t = 0; t < 3; ++t) {
            if (expected[c][t] > 0)
                EXPECT_NEAR(decoded[c][t], expected[c][t], 0.02) << names[c] << " tone " << t;
            else
                EXPECT_LT(decoded[c][t], 0.02) << names[c] << " tone " << t;
        }
    }

    SetNeoDecoder(0, 1);
    const auto again = ListenTones(300, hz, kToneAmplitude);
    for (unsigned c = 0; c < 6; ++c) {
        for (unsigned t = 0; t < 3; ++t) EXPECT_NEAR(again[c][t], simple[c][t], 0.005) << names[c] << " tone " << t;
    }
    EXPECT_GT(again[kRearLeft][kLeftOnly], 0.5) << "the simple upmix puts the left tone in the left rear";
    EXPECT_EQ(pin_->Underruns(), 0u);
}

}  // namespace
