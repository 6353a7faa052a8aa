// The Neo decoder on its own: its cosine transform against the formula, the filterbank's round
// trip in mode 2, where each kind of stereo content is steered, the dimension exchange, and what
// SetMode resets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine_owner_stub.h"
#include "neo_decoder.h"
#include "stage_stand_in.h"

namespace {

const double kPi = 3.14159265358979323846;
constexpr ULONG kRate = 48000;
constexpr ULONG kBlock = kNeoBlockFrames;

using Planes = std::vector<std::vector<float>>;

// Node planes: L R Ls Rs C LFE Lb Rb.
enum : ULONG { L = 0, R = 1, Ls = 2, Rs = 3, C = 4, Lfe = 5, Lb = 6, Rb = 7 };
const char *const kPlaneName[8] = {"L", "R", "Ls", "Rs", "C", "LFE", "Lb", "Rb"};

TEST(NeoCosineTransform, MatchesTheDirectSum) {
    NeoCosineTransform t;
    t.Build();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    for (int round = 0; round < 4; ++round) {
        double in[32], out[32];
        for (double &x : in) x = value(random);
        t.Run(in, out);
        for (int k = 0; k < 32; ++k) {
            double sum = 0;
            for (int n = 0; n < 32; ++n) sum += in[n] * std::cos(kPi * (2 * k + 1) * (2 * n + 1) / 128.0);
            EXPECT_NEAR(out[k], sum, 1e-9 * 32e6) << "k " << k;
        }
    }
}

// The filterbank's prototype: antisymmetric, its known first taps, and its largest pair in the
// middle.
TEST(NeoFilterbankWindow, IsTheKnown512TapPrototype) {
    const double first[4] = {-1.390191784e-07, -1.693738625e-07, -2.030677564e-07, -2.404238444e-07};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(kNeoFilterbankWindow[i], first[i], 1e-7 * std::fabs(first[i])) << i;
    EXPECT_NEAR(kNeoFilterbankWindow[255], -0.01788828894, 1e-7 * 0.01788828894);
    EXPECT_NEAR(kNeoFilterbankWindow[256], 0.01788828894, 1e-7 * 0.01788828894);
    for (ULONG i = 0; i < kNeoWindowTaps; ++i) {
        EXPECT_EQ(kNeoFilterbankWindow[511 - i], -kNeoFilterbankWindow[i]) << i;
        EXPECT_LE(std::fabs(kNeoFilterbankWindow[i]), kNeoFilterbankWindow[256]) << i;
    }
}

class NeoDecoder : public ::testing::Test {
protected:
    void TearDown() override {
        for (INeoDecoderStage *d : decoders_) d->Destroy();
    }
    CNeoDecoder *Make(ULONG channels, ULONG mode, float centreGain = 0.5f, ULONG dimension = 7) {
        INeoDecoderStage *stage = kDriverStageMakers.CreateNeoDecoder(&owner_, channels, kRate);
        EXPECT_NE(stage, nullptr);
        if (!stage) return nullptr;
        decoders_.push_back(stage);
        stage->SetCentreGain(centreGain);
        stage->SetMode(mode);
        stage->SetDimension(dimension);
        return static_cast<CNeoDecoder *>(stage);
    }
    // Blocks in place as the upmix node runs it: the input pair in planes 0 and 1, the other planes
    // holding `fill` before each block (the LFE must keep it). Returns every plane appended.
    template <class Source>
    static Planes Run(INeoDecoderStage *d, ULONG blocks, Source source, ULONG first = 0, float fill = 0.0f) {
        Planes out(8), ch(8, std::vector<float>(kBlock));
        for (ULONG b = 0; b < blocks; ++b) {
            for (auto &c : ch) std::fill(c.begin(), c.end(), fill);
            for (ULONG i = 0; i < kBlock; ++i) source((first + b) * kBlock + i, ch[L][i], ch[R][i]);
            PFLOAT planes[8];
            for (ULONG c = 0; c < 8; ++c) planes[c] = ch[c].data();
            d->Process(planes, planes);
            for (ULONG c = 0; c < 8; ++c) out[c].insert(out[c].end(), ch[c].begin(), ch[c].end());
        }
        return out;
    }
    // Amplitude of a tone of `hz` in x[from..], by a least-squares fit of its sine and cosine.
    static double Tone(const std::vector<float> &x, double hz, size_t from) {
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        for (size_t n = from; n < x.size(); ++n) {
            const double s = std::sin(2 * kPi * hz * n / kRate), c = std::cos(2 * kPi * hz * n / kRate);
            ss += s * s;
            cc += c * c;
            sc += s * c;
            xs += x[n] * s;
            xc += x[n] * c;
        }
        const double det = ss * cc - sc * sc;
        return std::hypot((xs * cc - xc * sc) / det, (xc * ss - xs * sc) / det);
    }

    enginetest::OwnerStub owner_;
    std::vector<INeoDecoderStage *> decoders_;
};

// Mode 2 passes the front pair through the filterbank unmatrixed: with centre gain 0 nothing is
// taken out of it, so L and R are the input 480 frames late at -3 dB, to within the window's
// reconstruction error, and the centre is silent.
TEST_F(NeoDecoder, ModeTwoWithoutCentreReturnsTheFrontPairLateAtMinusThreeDb) {
    for (ULONG channels : {5u, 7u}) {
        SCOPED_TRACE(channels);
        CNeoDecoder *d = Make(channels, 2, 0.0f);
        std::mt19937 random(channels);
        std::uniform_real_distribution<float> value(-8000.0f, 8000.0f);
        std::vector<float> in[2];
        const Planes out = Run(d, 40, [&](ULONG, float &l, float &r) {
            l = value(random);
            r = 0.5f * l + value(random) * 0.5f;
            in[0].push_back(l);
            in[1].push_back(r);
        });
        double error = 0, signal = 0, worst = 0;
        for (ULONG side : {L, R}) {
            for (size_t n = 1024; n < out[side].size(); ++n) {
                const double expected = std::sqrt(0.5) * in[side][n - kNeoFilterbankDelay];
                const double e = out[side][n] - expected;
                error += e * e;
                signal += expected * expected;
                worst = std::max(worst, std::fabs(e));
            }
        }
        const double floorDb = 10 * std::log10(error / signal);
        std::printf("%u channels: front pair %u frames late at -3 dB, error floor %.1f dB, worst %.3f\n", channels,
                    kNeoFilterbankDelay, floorDb, worst);
        EXPECT_LT(floorDb, -77.0);
        EXPECT_LT(worst, 4e-4 * 8000.0);
        double centre = 0;
        for (float v : out[C]) centre = std::max(centre, double(std::fabs(v)));
        EXPECT_EQ(centre, 0.0);
        for (float v : out[Lfe]) ASSERT_EQ(v, 0.0f) << "the LFE is not the decoder's";
    }
}

// A tone at the middle of sub-band 3 (2625 Hz) with a fixed relation between left and right,
// played until the steering has settled: the level (per unit of input amplitude) of every output.
enum class Content { Silence, LeftOnly, RightOnly, Same, Opposite };
struct SteerCase {
    const char *name;
    ULONG channels, mode;
    float centreGain;
    ULONG dimension;
    Content content;
    double level[8];  // expected by plane; the others below kQuiet
};
constexpr double kQuiet = 0.02;
constexpr double h = 0.70710678;  // the filterbank's -3 dB

class NeoSteering : public NeoDecoder, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(NeoSteering, ContentLandsOnItsOutputs) {
    const SteerCase &c = GetParam();
    CNeoDecoder *d = Make(c.channels, c.mode, c.centreGain, c.dimension);
    constexpr double kHz = 2625.0, kAmplitude = 8000.0;
    const Planes out = Run(d, 120, [&](ULONG n, float &l, float &r) {
        const double x = c.content == Content::Silence ? 0.0 : kAmplitude * std::sin(2 * kPi * kHz * n / kRate);
        l = float(c.content == Content::RightOnly ? 0.0 : x);
        r = float(c.content == Content::LeftOnly ? 0.0 : c.content == Content::Opposite ? -x : x);
    });
    const size_t from = out[L].size() - 20 * kBlock;
    std::string line = c.name;
    for (ULONG p = 0; p < 8; ++p) {
        if (p == Lfe) continue;
        // Silence: the absolute level; otherwise per unit of input amplitude.
        const double level = Tone(out[p], kHz, from) / (c.content == Content::Silence ? 1.0 : kAmplitude);
        char text[32];
        std::snprintf(text, sizeof(text), " %s %.4f", kPlaneName[p], level);
        line += text;
        if (c.level[p] > 0)
            EXPECT_NEAR(level, c.level[p], 0.02) << kPlaneName[p];
        else
            EXPECT_LT(level, c.content == Content::Silence ? 1e-3 : kQuiet) << kPlaneName[p];
    }
    std::printf("%s\n", line.c_str());
}

//                                             L       R       Ls      Rs      C       LFE Lb      Rb
INSTANTIATE_TEST_SUITE_P(
    Cases, NeoSteering,
    ::testing::Values(
        SteerCase{"Silence", 5, 1, 0.5f, 7, Content::Silence, {}},
        SteerCase{"LeftOnlyToL", 5, 1, 0.5f, 7, Content::LeftOnly, {h, 0, 0, 0, 0, 0, 0, 0}},
        SteerCase{"RightOnlyToR", 7, 1, 0.5f, 7, Content::RightOnly, {0, h, 0, 0, 0, 0, 0, 0}},
        SteerCase{"SameToCentre", 5, 1, 0.5f, 7, Content::Same, {0, 0, 0, 0, 1.0, 0, 0, 0}},
        SteerCase{"SameModeThreeKeepsSomeInFront",
                  7,
                  3,
                  0.5f,
                  7,
                  Content::Same,
                  {0.606 * h, 0.606 * h, 0, 0, 0.708 * h, 0, 0, 0}},
        SteerCase{"SameModeTwoCentreHalf", 5, 2, 0.5f, 7, Content::Same, {h / 2, h / 2, 0, 0, 0.5, 0, 0, 0}},
        SteerCase{"OppositeToSurroundsOnFive", 5, 1, 0.5f, 7, Content::Opposite, {0, 0, h, h, 0, 0, 0, 0}},
        SteerCase{"OppositeToBacksOnSeven", 7, 1, 0.5f, 7, Content::Opposite, {0, 0, 0, 0, 0, 0, h, h}},
        SteerCase{"DimensionZeroMovesLeftToLs", 7, 1, 0.5f, 0, Content::LeftOnly, {0, 0, h, 0, 0, 0, 0, 0}},
        SteerCase{"DimensionZeroSilencesTheCentre", 7, 1, 0.5f, 0, Content::Same, {0, 0, 0, 0, 0, 0, h, h}},
        SteerCase{
            "DimensionFourteenMovesSurroundsForward", 5, 1, 0.5f, 14, Content::Opposite, {h, h, 0, 0, 0, 0, 0, 0}},
        SteerCase{
            "DimensionFourteenMovesBacksToCentre", 7, 1, 0.5f, 14, Content::Opposite, {0, 0, 0, 0, 2 * h, 0, 0, 0}},
        SteerCase{"DimensionAboveFourteenIsFourteen", 5, 1, 0.5f, 30, Content::Opposite, {h, h, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<SteerCase> &info) { return std::string(info.param.name); });

// SetMode with the current mode changes nothing; another mode is a full reset, after which the
// output starts again from the filterbank's silence. Mode 0 on a fresh decoder leaves it
// unconfigured: the front pair passes and the other outputs are silent.
TEST_F(NeoDecoder, SetModeResetsOnlyOnAChange) {
    auto source = [](ULONG n, float &l, float &r) {
        l = float(6000 * std::sin(2 * kPi * 1000.0 * n / kRate));
        r = float(3000 * std::sin(2 * kPi * 3100.0 * n / kRate));
    };
    CNeoDecoder *steady = Make(5, 1), *again = Make(5, 1), *changed = Make(5, 1);
    const Planes reference = Run(steady, 20, source);
    Run(again, 10, source);
    Run(changed, 10, source);
    again->SetMode(1);
    changed->SetMode(3);
    changed->SetMode(1);
    const Planes a = Run(again, 10, source, 10), b = Run(changed, 10, source, 10);
    for (ULONG p : {L, R, Ls, Rs, C}) {
        for (size_t i = 0; i < a[p].size(); ++i) ASSERT_EQ(a[p][i], reference[p][10 * kBlock + i]) << p << " " << i;
    }
    double before = 0, after = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        before += std::fabs(reference[L][10 * kBlock + i]);
        after += std::fabs(b[L][i]);
    }
    EXPECT_LT(after, 0.01 * before) << "the reset decoder's first block holds only the window's tails";

    CNeoDecoder *fresh = Make(5, 0);
    EXPECT_FALSE(fresh->Configured());
    const Planes passed = Run(fresh, 2, source, 0, 123.0f);
    for (size_t i = 0; i < passed[L].size(); ++i) {
        float l, r;
        source(ULONG(i), l, r);
        ASSERT_EQ(passed[L][i], l);
        ASSERT_EQ(passed[R][i], r);
        for (ULONG p : {Ls, Rs, C}) ASSERT_EQ(passed[p][i], 0.0f) << kPlaneName[p];
        ASSERT_EQ(passed[Lfe][i], 123.0f);
    }
}

}  // namespace
