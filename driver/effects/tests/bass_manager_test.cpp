// The bass manager: where the bass of each speaker goes for every speaker layout, size and
// crossover, the flat sum of what it splits, speaker delays, and what it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "allpass_crossover.h"
#include "bass_manager.h"
#include "engine_params.h"
#include "signal_measure.h"

namespace {

using testnodes::Amplitude;
using testnodes::Sine;

constexpr ULONG kRate = 48000;
constexpr ULONG kBlock = 128;
const ULONG kPlane[7] = {0, 1, 2, 3, 4, 6, 7};

class BassManager : public ::testing::Test {
protected:
    void Make(ULONG speakers, ULONG lfe) {
        manager_ = std::make_unique<CBassManager>(engine_.get(), speakers, lfe, 100.0f, kRate, 0);
        ASSERT_EQ(manager_->Init(), 1u);
    }
    void Setup(ULONG bassOn, ULONG crossover, ULONG largeMask) {
        engine_->BassMode = bassOn;
        engine_->BassSecond = 0;
        engine_->CrossoverFrequency = crossover;
        for (ULONG c = 0; c < kEngineChannels; ++c) engine_->SpeakerSize[c] = (largeMask >> c) & 1;
        engine_->RaiseBassChange(kBassChangeModes | kBassChangeCrossover | kBassChangeSpeakerSizes);
    }
    // One block of every plane through the stage.
    void Block(std::vector<float> (&planes)[kEngineChannels]) {
        PFLOAT pointers[kEngineChannels];
        for (ULONG c = 0; c < kEngineChannels; ++c) pointers[c] = planes[c].data();
        ASSERT_EQ(manager_->Process(pointers, kBlock), 1u);
    }

    std::unique_ptr<CEngineParams> engine_ = std::make_unique<CEngineParams>();
    std::unique_ptr<CBassManager> manager_;
};

struct RoutingCase {
    const char *name;
    ULONG speakers, lfe;
    ULONG largeMask;  // by plane
    ULONG crossover;
};

// Each speaker gets its own mix of a low and a high tone, the LFE plane a tone of its own. The
// reference splits every speaker with a crossover of its own at the same frequency: small speakers
// keep their high band, large ones their whole signal; the bass goes to the LFE plane at -10 dB
// (plus the LFE's own low band) or, without one, to the large speakers at 0.5957.
TEST_F(BassManager, BassGoesWhereTheLayoutAndSizesSay) {
    const RoutingCase cases[] = {
        {"5.1 all small", 5, 1, 0x00, 100},       {"5.1 fronts large", 5, 1, 0x03, 80},
        {"7.1 all small", 7, 1, 0x00, 150},       {"7.1 backs large", 7, 1, 0xC0, 120},
        {"two large, no LFE", 2, 0, 0x03, 100},   {"two small, no LFE", 2, 0, 0x00, 100},
        {"quad fronts large", 4, 0, 0x03, 200},   {"six-channel two speakers", 2, 1, 0x00, 60},
        {"quad small with LFE", 4, 1, 0x00, 100},
    };
    for (const RoutingCase &c : cases) {
        SCOPED_TRACE(c.name);
        engine_ = std::make_unique<CEngineParams>();
        Make(c.speakers, c.lfe);
        Setup(1, c.crossover, c.largeMask);

        std::vector<CAllpassCrossover> reference(c.speakers + 1);
        for (CAllpassCrossover &x : reference) {
            x = {};
            x.Init(float(c.crossover), float(kRate));
        }
        double worst = 0.0, lowSeen = 0.0;
        for (ULONG b = 0; b < 40; ++b) {
            std::vector<float> planes[kEngineChannels], input[kEngineChannels];
            for (ULONG p = 0; p < kEngineChannels; ++p) {
                planes[p].resize(kBlock);
                for (ULONG i = 0; i < kBlock; ++i) {
                    const double t = double(b * kBlock + i) / kRate;
                    planes[p][i] = float(3000.0 * std::sin(2 * testnodes::kPi * (35.0 + 5 * p) * t) +
                                         2000.0 * std::sin(2 * testnodes::kPi * (1500.0 + 100 * p) * t));
                }
                input[p] = planes[p];
            }
            Block(planes);

            std::vector<float> high(kBlock), low(kBlock), bass(kBlock, 0.0f);
            for (ULONG k = 0; k < c.speakers; ++k) {
                const ULONG p = kPlane[k];
                reference[k].Process(input[p].data(), high.data(), low.data(), kBlock);
                const bool large = (c.largeMask >> p) & 1;
                for (ULONG i = 0; i < kBlock; ++i) {
                    if (!large) bass[i] += low[i];
                    if (!large) worst = std::max(worst, double(std::fabs(planes[p][i] - high[i])));
                }
            }
            std::vector<float> lfeLow(kBlock, 0.0f);
            if (c.lfe) reference[c.speakers].Process(input[5].data(), high.data(), lfeLow.data(), kBlock);
            for (ULONG i = 0; i < kBlock; ++i) {
                lowSeen = std::max(lowSeen, double(std::fabs(bass[i])));
                if (c.lfe) {
                    worst = std::max(worst, double(std::fabs(planes[5][i] - (0.316227764f * bass[i] + lfeLow[i]))));
                } else {
                    EXPECT_EQ(planes[5][i], input[5][i]) << "no LFE plane: untouched";
                }
                for (ULONG k = 0; k < c.speakers; ++k) {
                    const ULONG p = kPlane[k];
                    if (!((c.largeMask >> p) & 1)) continue;
                    const float shared = c.lfe ? 0.0f : 0.595662117f * (1e-12f + bass[i]);
                    worst = std::max(worst, double(std::fabs(planes[p][i] - (input[p][i] + shared))));
                }
            }
        }
        EXPECT_LT(worst, 0.05) << "every plane as the reference split gives it";
        if (c.largeMask != 0x03 || c.speakers != 2) {
            EXPECT_GT(lowSeen, 1000.0) << "small speakers had bass to give";
        }
    }
}

// The split sums flat: a small speaker's high band plus its bass at the LFE (undoing the -10 dB)
// has the input's level at every frequency, for every crossover; far below the crossover the
// speaker itself is silent and far above the LFE is.
TEST_F(BassManager, SplitSumsFlatForEveryCrossover) {
    for (ULONG crossover : {40u, 80u, 100u, 150u, 250u}) {
        for (double hz : {25.0, 60.0, 100.0, 160.0, 400.0, 1000.0, 8000.0}) {
            SCOPED_TRACE(testing::Message() << crossover << " Hz crossover, " << hz << " Hz");
            engine_ = std::make_unique<CEngineParams>();
            Make(5, 1);
            Setup(1, crossover, 0);
            const std::vector<float> tone = Sine(hz, 10000.0, kRate, kBlock * 150);
            std::vector<float> speaker, sum, lfe;
            for (size_t b = 0; b < tone.size(); b += kBlock) {
                std::vector<float> planes[kEngineChannels];
                for (auto &plane : planes) plane.assign(kBlock, 0.0f);
                std::copy(&tone[b], &tone[b] + kBlock, planes[4].begin());
                Block(planes);
                for (ULONG i = 0; i < kBlock; ++i) {
                    speaker.push_back(planes[4][i]);
                    lfe.push_back(planes[5][i]);
                    sum.push_back(planes[4][i] + planes[5][i] / 0.316227764f);
                }
            }
            const size_t from = tone.size() / 2;
            EXPECT_NEAR(Amplitude(sum, hz, kRate, from, sum.size()) / 10000.0, 1.0, 0.01);
            const double ratio = hz / crossover;
            if (ratio <= 0.4) {
                EXPECT_LT(Amplitude(speaker, hz, kRate, from, speaker.size()), 2000.0) << "below: not in the speaker";
            }
            if (ratio >= 2.5) {
                EXPECT_LT(Amplitude(lfe, hz, kRate, from, lfe.size()), 2000.0 * 0.316) << "above: not in the LFE";
            }
        }
    }
}

// Crossover settings outside 40 to 1000 Hz keep the last good one.
TEST_F(BassManager, CrossoverOutsideItsRangeIsIgnored) {
    Make(5, 1);
    const ULONG settings[] = {120, 30, 2000, 1000, 39, 40};
    const float expected[] = {120, 120, 120, 1000, 1000, 40};
    for (size_t i = 0; i < std::size(settings); ++i) {
        Setup(1, settings[i], 0);
        std::vector<float> planes[kEngineChannels];
        for (auto &plane : planes) plane.assign(kBlock, 1.0f);
        Block(planes);
        EXPECT_EQ(manager_->CrossoverFrequency(), expected[i]) << settings[i];
    }
}

// Speaker compensation: the centre 5 ms (240 samples at 48 kHz) late, the rear pair by its own
// delay, the fronts on time; a later change moves only where the lines are read; a delay beyond
// the 20 ms the lines hold reads the oldest sample they have.
TEST_F(BassManager, SpeakerDelaysInWholeSamples) {
    Make(7, 1);
    engine_->SpeakerCompensation = 1;
    engine_->DelayCentre = 5;
    engine_->DelaySide = 2;
    engine_->DelayBack = 0;
    engine_->RaiseBassChange(kBassChangeCompensation | kBassChangeDelays);
    std::vector<float> outputs[kEngineChannels];
    auto run = [&](ULONG blocks, ULONG offset) {
        for (ULONG b = 0; b < blocks; ++b) {
            std::vector<float> planes[kEngineChannels];
            for (ULONG p = 0; p < kEngineChannels; ++p) {
                planes[p].resize(kBlock);
                for (ULONG i = 0; i < kBlock; ++i) planes[p][i] = float(offset + b * kBlock + i + 1);
            }
            Block(planes);
            for (ULONG p = 0; p < kEngineChannels; ++p)
                outputs[p].insert(outputs[p].end(), planes[p].begin(), planes[p].end());
        }
    };
    run(10, 0);
    auto delayOf = [&](ULONG plane) {
        const float last = outputs[plane].back();
        return long(outputs[plane].size()) - long(last);
    };
    EXPECT_EQ(delayOf(0), 0);
    EXPECT_EQ(delayOf(1), 0);
    EXPECT_EQ(delayOf(4), 240);
    EXPECT_EQ(delayOf(2), 96);
    EXPECT_EQ(delayOf(3), 96);
    EXPECT_EQ(delayOf(6), 0);
    EXPECT_EQ(outputs[4][239], 0.0f) << "the line starts silent";

    engine_->DelayCentre = 1;
    engine_->DelayBack = 50;  // longer than the line
    engine_->RaiseBassChange(kBassChangeDelays);
    for (auto &o : outputs) o.clear();
    run(10, 10 * kBlock);
    const long total = 20 * kBlock;
    EXPECT_EQ(total - long(outputs[4].back()), 48) << "the line kept its contents";
    EXPECT_EQ(total - long(outputs[6].back()), 960) << "the longest the line holds";
    EXPECT_EQ(total - long(outputs[7].back()), 960);
}

// Off with compensation off, or blocks above 128 frames (the 96 and 192 kHz blocks): the planes
// pass untouched. Speaker counts other than 2, 4, 5 and 7 are refused.
TEST_F(BassManager, WhatItLeavesAlone) {
    Make(5, 1);
    Setup(0, 100, 0);
    std::vector<float> planes[kEngineChannels];
    PFLOAT pointers[kEngineChannels];
    for (ULONG p = 0; p < kEngineChannels; ++p) {
        planes[p] = Sine(50.0 + p, 1000.0, kRate, 256);
        pointers[p] = planes[p].data();
    }
    const std::vector<float> before = planes[4];
    EXPECT_EQ(manager_->Process(pointers, kBlock), 1u);
    EXPECT_EQ(planes[4], before) << "bass management and compensation off";
    Setup(1, 100, 0);
    EXPECT_EQ(manager_->Process(pointers, 256), 0u);
    EXPECT_EQ(planes[4], before) << "256 frames";

    for (ULONG speakers : {0u, 1u, 3u, 6u, 8u}) {
        CBassManager refused(engine_.get(), speakers, 1, 100.0f, kRate, 0);
        EXPECT_EQ(refused.Init(), 0u) << speakers;
    }
}

}  // namespace
