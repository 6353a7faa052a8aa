// The output stream's 48 -> 8 kHz decimator as the driver builds it: it reads the sample-rate
// converter's six-fold table, whose known entries its impulse answers show, and it passes the band
// below 4 kHz while stopping what would alias.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dsp_tables.h"
#include "output_rate_converters.h"
#include "output_stage_builders.h"
#include "signal_measure.h"
#include "stage_stand_in.h"

namespace {

using testnodes::Amplitude;
using testnodes::Sine;

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// The first four taps of the six-fold low-pass as the filter is known by.
const float kKnownFirstTaps[4] = {-0.00016693486f, -0.00041201722f, -0.00064586411f, -0.00073381444f};

struct StageDeleter {
    void operator()(IChannelRateStage *stage) const { stage->Destroy(); }
};
using Stage = std::unique_ptr<IChannelRateStage, StageDeleter>;

Stage MakeDecimator() {
    return Stage(kDriverStageMakers.CreateDecimator6x());
}

TEST(Decimator6xStage, TableIsTheSixFoldLowPassItIsKnownBy) {
    ASSERT_EQ(kSrcX6Taps, kDecimatorTaps);
    double sum = 0.0;
    for (ULONG k = 0; k < kSrcX6Taps; ++k) sum += kSrcX6Table[k];
    EXPECT_EQ(kSrcX6Table[71], 0.0f);
    EXPECT_FLOAT_EQ(kSrcX6Table[35], 1.0f / 6.0f);
    for (ULONG k = 0; k < 35; ++k) EXPECT_FLOAT_EQ(kSrcX6Table[k], kSrcX6Table[70 - k]) << k;
    EXPECT_NEAR(sum, 0.9995, 5e-5);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(kSrcX6Table[k], kKnownFirstTaps[k]) << k;

    std::complex<double> at4k = 0.0;
    for (ULONG k = 0; k < kSrcX6Taps; ++k)
        at4k += double(kSrcX6Table[k]) * std::polar(1.0, -2 * testnodes::kPi * 4000.0 * k / 48000.0);
    EXPECT_NEAR(Db(std::abs(at4k)), -6.0, 0.5) << "the table at 4 kHz";
}

// An impulse k frames before the sixth input frame comes out of the first output as tap k: the
// stage's first taps are the known ones.
TEST(Decimator6xStage, ImpulseAnswersWithTheKnownFirstTaps) {
    for (ULONG k = 0; k < 4; ++k) {
        Stage stage = MakeDecimator();
        ASSERT_NE(stage, nullptr);
        std::vector<float> input(128, 0.0f), out(22, 0.0f);
        input[5 - k] = 1.0f;
        ASSERT_EQ(stage->Process(input.data(), out.data(), 128), 21u);
        EXPECT_FLOAT_EQ(out[0], kKnownFirstTaps[k]) << "tap " << k;
    }
}

struct DecimatorCase {
    double hz;
    double lowDb, highDb;
};

// The response at 8 kHz: flat in the pass band, anything that would alias from 5 kHz up at least
// 40 dB down.
TEST(Decimator6xStage, PassesTheBandAndStopsWhatWouldAlias) {
    const DecimatorCase cases[] = {
        {500, -0.05, 0.05}, {2000, -0.1, 0.05}, {3000, -0.6, 0.1},  {3700, -4.5, -0.5},
        {5000, -200, -40},  {7000, -200, -40},  {12000, -200, -40}, {20000, -200, -40},
    };
    for (const DecimatorCase &c : cases) {
        SCOPED_TRACE(c.hz);
        Stage stage = MakeDecimator();
        ASSERT_NE(stage, nullptr);
        const std::vector<float> input = Sine(c.hz, 10000.0, 48000.0, 128 * 300);
        std::vector<float> out(input.size() / 6 + 1);
        ULONG frames = 0;
        for (size_t b = 0; b < input.size(); b += 128) frames += stage->Process(&input[b], &out[frames], 128);
        out.resize(frames);
        // What is left at 8 kHz is the tone itself or its alias.
        double alias = std::fmod(c.hz, 8000.0);
        if (alias > 4000.0) alias = 8000.0 - alias;
        const double level = Db(Amplitude(out, alias, 8000.0, 400, out.size()) / 10000.0);
        EXPECT_GE(level, c.lowDb);
        EXPECT_LE(level, c.highDb);
    }
}

}  // namespace
