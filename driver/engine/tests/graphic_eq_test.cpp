// The ten-band equaliser: its measured response at every band centre against the band formula, the
// planes it leaves alone, and its level meter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine_owner_stub.h"
#include "graphic_eq.h"
#include "signal_measure.h"

namespace {

using testnodes::Amplitude;
using testnodes::EqResponse;
using testnodes::Sine;

constexpr double kRate = 48000.0;
constexpr ULONG kBlock = 128;
// Where the 48 kHz bands peak.
const double kCentre[kEngineEqBands] = {28, 57, 113, 226, 452, 905, 1816, 3682, 7972, 19000};

class GraphicEq : public ::testing::Test {
protected:
    void SetUp() override {
        for (ULONG c = 0; c < kEngineChannels; ++c) {
            planes_[c].assign(kBlock, 0.0f);
            pointers_[c] = planes_[c].data();
        }
        eq_ = std::make_unique<CGraphicEq>();
        eq_->Init(pointers_, channels_, &owner_);
    }
    CEngineParams *Engine() { return owner_.params; }
    void SetGains(ULONG channel, const double *gainDb) {
        for (ULONG band = 0; band < kEngineEqBands; ++band)
            Engine()->EqApplied[channel][band] = LONG(std::lround(gainDb[band] * 65536.0));
        Engine()->RaiseEqChange(1u << channel);
    }
    // Feeds input on every plane in blocks and gives back what channel `channel` came out as.
    std::vector<float> Run(const std::vector<float> &input, ULONG channel) {
        std::vector<float> out;
        for (size_t b = 0; b + kBlock <= input.size(); b += kBlock) {
            for (ULONG c = 0; c < kEngineChannels; ++c) std::copy(&input[b], &input[b] + kBlock, planes_[c].begin());
            eq_->Process(kBlock);
            out.insert(out.end(), planes_[channel].begin(), planes_[channel].end());
        }
        return out;
    }

    enginetest::OwnerStub owner_;
    ULONG channels_ = 6;
    std::vector<float> planes_[kEngineChannels];
    PFLOAT pointers_[kEngineChannels] = {};
    std::unique_ptr<CGraphicEq> eq_;
};

// One band at a time raised or cut: the level at each band centre is what the band formula gives.
TEST_F(GraphicEq, ResponseAtEveryCentreIsTheBandFormula) {
    Engine()->EqEnable = 1;
    const EqBandTable *bands = EqBandTableForRate(48000);
    for (double gain : {9.0, -12.0}) {
        for (ULONG band = 0; band < kEngineEqBands; ++band) {
            SCOPED_TRACE(testing::Message() << "band " << band << ", " << gain << " dB");
            double gains[kEngineEqBands] = {};
            gains[band] = gain;
            SetGains(1, gains);
            const std::vector<float> input = Sine(kCentre[band], 8000.0, kRate, kBlock * 500);
            const std::vector<float> out = Run(input, 1);
            // Over whole periods of the tone, in the second half.
            const size_t n = size_t(std::floor(0.5 * kCentre[band]) / kCentre[band] * kRate);
            const double measured = Amplitude(out, kCentre[band], kRate, out.size() - n, out.size()) / 8000.0;
            const double expected = EqResponse(bands->A, bands->B, bands->N, gains, kCentre[band], kRate);
            EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(expected), 0.05);
            EXPECT_GT(std::fabs(20 * std::log10(expected)), 1.0) << "the band moves its centre";
        }
    }
}

// Every channel but the LFE is equalised; with all gains at 0 dB the signal passes exactly.
TEST_F(GraphicEq, FlatGainsPassAndTheLfePlaneIsNeverEqualised) {
    Engine()->EqEnable = 1;
    const double cut[kEngineEqBands] = {-12, -12, -12, -12, -12, -12, -12, -12, -12, -12};
    for (ULONG c = 0; c < kEngineChannels; ++c) SetGains(c, cut);
    const double flat[kEngineEqBands] = {};
    SetGains(0, flat);
    const std::vector<float> input = Sine(452, 8000.0, kRate, kBlock * 20);
    for (ULONG c = 0; c < kEngineChannels; ++c) std::copy(input.begin(), input.begin() + kBlock, planes_[c].begin());
    eq_->Process(kBlock);
    for (ULONG i = 0; i < kBlock; ++i) {
        EXPECT_EQ(planes_[0][i], input[i]) << "0 dB on every band";
        EXPECT_EQ(planes_[5][i], input[i]) << "LFE";
        EXPECT_EQ(planes_[6][i], input[i]) << "beyond the stream's channels";
    }
    EXPECT_NE(planes_[1][64], input[64]);
    EXPECT_NE(planes_[4][64], input[64]);
}

// Equaliser off with the meter on: the planes pass, the meter moves in the band of the tone; the
// stream's start resets it to -96 dB; both off: nothing runs.
TEST_F(GraphicEq, MeterFollowsTheSignalWithTheEqualiserOff) {
    Engine()->EqEnable = 0;
    Engine()->MetersEnable = 1;
    const std::vector<float> input = Sine(905, 20000.0, kRate, kBlock * 40);
    const std::vector<float> out = Run(input, 0);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], input[i]) << i;
    const LONG *levels = Engine()->MeterLevels;
    EXPECT_GT(levels[5], -20 * 65536) << "the tone's band";
    for (ULONG band : {0u, 1u, 9u}) EXPECT_LT(levels[band], levels[5] - 20 * 65536) << band;
    for (ULONG band = 0; band < kEngineEqBands; ++band) EXPECT_LE(levels[band], 0);

    Run(input, 0);
    eq_->LevelTable()->Reset();
    for (ULONG band = 0; band < kEngineEqBands; ++band)
        EXPECT_EQ(eq_->LevelTable()->Reported[band], kEngineMeterFloor);

    Engine()->MetersEnable = 0;
    Run(input, 0);
    const LONG before = levels[5];
    Run(std::vector<float>(kBlock * 25, 0.0f), 0);
    EXPECT_EQ(levels[5], before) << "nothing runs with both switches off";
}

// A silent signal reads -96 dB in every band, with the equaliser on and raising every band.
TEST_F(GraphicEq, SilenceReadsTheFloorInEveryBand) {
    Engine()->EqEnable = 1;
    Engine()->MetersEnable = 1;
    const double raised[kEngineEqBands] = {12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
    SetGains(0, raised);
    for (ULONG band = 0; band < kEngineEqBands; ++band) Engine()->MeterLevels[band] = 0;
    const std::vector<float> out = Run(std::vector<float>(kBlock * 30, 0.0f), 0);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    for (ULONG band = 0; band < kEngineEqBands; ++band)
        EXPECT_EQ(Engine()->MeterLevels[band], kEngineMeterFloor) << band;
}

// The faster rates have their own tables, which put the bands where the 48 kHz table does:
// band k peaks near 30 x 2^k Hz at both 96 and 192 kHz.
TEST(GraphicEqTables, RatesAboveFortyEightKilohertzHaveTheirOwnBands) {
    const EqBandTable *t48 = EqBandTableForRate(48000);
    EXPECT_EQ(EqBandTableForRate(44100), t48);
    for (double rate : {96000.0, 192000.0}) {
        const EqBandTable *t = EqBandTableForRate(ULONG(rate));
        ASSERT_NE(t, t48);
        for (ULONG k = 0; k < 8; ++k) {
            double peakHz = 0, peak = 0;
            for (double hz = 10; hz < 20000; hz *= 1.002) {
                double gains[kEngineEqBands] = {};
                gains[k] = 20.0;
                const double h = EqResponse(t->A, t->B, t->N, gains, hz, rate);
                if (h > peak) peak = h, peakHz = hz;
            }
            EXPECT_NEAR(peakHz / (31.25 * std::pow(2.0, k)), 1.0, 0.1) << rate << " Hz, band " << k;
        }
    }
}

}  // namespace
