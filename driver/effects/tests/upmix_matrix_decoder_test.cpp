// The upmix node's matrix decoder on its own, bound to a real effects filter: what it writes per
// mode and output configuration, its delays at the node's rates and block lengths, the surround-pair
// decoding of the multichannel node, and what its setters and Init do.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects_data_files.h"
#include "engine_params.h"
#include "km/control.h"
#include "output_graph_fixture.h"
#include "stage_stand_in.h"
#include "upmix_matrix_decoder.h"

namespace {

const double kPi = 3.14159265358979323846;

using Planes = std::vector<std::vector<float>>;

class UpmixMatrixDecoder : public graphtest::FilterFixture {
protected:
    void TearDown() override {
        for (IUpmixMatrixDecoderStage *d : decoders_) d->Destroy();
        FilterFixture::TearDown();
    }
    CUpmixMatrixDecoder *Make(ULONG config, ULONG mode, ULONG rate = 48000, ULONG multichannel = 0) {
        IUpmixMatrixDecoderStage *stage = kDriverStageMakers.CreateUpmixMatrixDecoder(filter, config, multichannel, rate);
        EXPECT_NE(stage, nullptr);
        if (stage == nullptr) return nullptr;
        decoders_.push_back(stage);
        auto *d = static_cast<CUpmixMatrixDecoder *>(stage);
        d->SetEnable(1);
        d->SetMode(mode);
        return d;
    }
    // Blocks of `frames` through the decoder; input frame n is (left(n), right(n)). Outputs start
    // each block at `fill`; the decoded channels are appended.
    template <class Source>
    static Planes Run(CUpmixMatrixDecoder *d, ULONG blocks, ULONG frames, Source source, float fill = 0.0f,
                      ULONG multichannel = 0) {
        Planes out(8), ch(8, std::vector<float>(frames));
        for (ULONG b = 0; b < blocks; ++b) {
            for (auto &c : ch) std::fill(c.begin(), c.end(), fill);
            std::vector<float> left(frames), right(frames);
            for (ULONG i = 0; i < frames; ++i) source(b * frames + i, left[i], right[i]);
            PFLOAT inputs[8] = {left.data(), right.data()};
            PFLOAT outputs[8];
            for (ULONG c = 0; c < 8; ++c) outputs[c] = ch[c].data();
            if (!multichannel) {
                std::copy(left.begin(), left.end(), ch[0].begin());
                std::copy(right.begin(), right.end(), ch[1].begin());
                inputs[0] = outputs[0];
                inputs[1] = outputs[1];
            }
            d->Process(inputs, outputs, frames, multichannel);
            for (ULONG c = 0; c < 8; ++c) out[c].insert(out[c].end(), ch[c].begin(), ch[c].end());
        }
        return out;
    }
    // Two tones: the same on both sides and, louder, opposite ones, so every output carries sound.
    static auto Mix(ULONG rate) {
        return [rate](ULONG n, float &l, float &r) {
            const double same = 3000 * std::sin(2 * kPi * 440.0 * n / rate);
            const double opposite = 6000 * std::sin(2 * kPi * 1700.0 * n / rate);
            l = float(same + opposite);
            r = float(same - opposite);
        };
    }
    static double Rms(const std::vector<float> &x, size_t from) {
        double sum = 0;
        for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
        return std::sqrt(sum / double(x.size() - from));
    }

    fxdata::Machine machine;  // the filter looks for its data file on the machine's root
    std::vector<IUpmixMatrixDecoderStage *> decoders_;
};

// Modes 2 and 7 decode alike (the same word-2 settings) and differ only in their delays: mode 7's
// surround pair is mode 2's 10 ms later, mode 2's back pair is mode 7's 10 ms later, sample for
// sample, at the node's rates and block lengths (lines longer than one 128-frame block).
TEST_F(UpmixMatrixDecoder, SurroundAndBackDelaysAtTheNodesRatesAndBlocks) {
    struct Case {
        ULONG rate, block;
    } cases[] = {{44100, 128}, {48000, 128}, {96000, 256}, {192000, 512}};
    const LONG flags[4] = {0, 1, 1, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        CUpmixMatrixDecoder *two = Make(9, 2, c.rate), *seven = Make(9, 7, c.rate);
        for (CUpmixMatrixDecoder *d : {two, seven}) d->SetModeFlags(flags);
        const ULONG blocks = 40;
        const Planes a = Run(two, blocks, c.block, Mix(c.rate)), b = Run(seven, blocks, c.block, Mix(c.rate));
        const size_t delay = size_t(10) * c.rate / 1000;
        double energy = 0;
        for (size_t i = delay; i < a[0].size(); ++i) {
            // Only the crossovers' guard offset, high-passed, differs.
            for (ULONG ch : {2u, 3u})
                ASSERT_NEAR(b[ch][i], a[ch][i - delay], 1e-3f) << "surround " << ch << " at " << i;
            for (ULONG ch : {6u, 7u}) ASSERT_NEAR(a[ch][i], b[ch][i - delay], 1e-3f) << "back " << ch << " at " << i;
            for (ULONG ch : {0u, 1u, 4u}) ASSERT_EQ(a[ch][i], b[ch][i]) << "channel " << ch << " at " << i;
            energy += double(a[2][i]) * a[2][i] + double(b[6][i]) * b[6][i];
        }
        EXPECT_GT(energy, 1e6) << "the comparison saw sound";
        for (size_t i = 0; i < delay; ++i) {
            ASSERT_NEAR(b[2][i], 0.0f, 1e-3f);
            ASSERT_NEAR(a[6][i], 0.0f, 1e-3f);
        }
    }
}

// Output configuration 9 writes the backs and high-passes them with the surrounds unless the
// downmix path holds (then the backs keep their bass and only two crossovers exist);
// configuration 7 (5.1) leaves the backs as they were.
TEST_F(UpmixMatrixDecoder, BacksAndCrossoversByConfigurationAndDownmixPath) {
    ConfigureAsMiniport();
    ASSERT_EQ(control->Initialize(48000, kSpeakerMode51, 0), S_OK);
    CEngineParams *params = filter->EngineParams();
    struct Case {
        const char *name;
        ULONG config, option, crossovers;
        bool backsWritten, backBassKept;
    } cases[] = {
        {"7.1 outputs", 9, 0, 4, true, false},
        {"7.1 outputs, downmix path", 9, 1, 2, true, true},
        {"5.1 outputs", 7, 0, 4, false, false},
    };
    // 40 Hz, opposite on both sides: a surround sound below the crossovers.
    auto bass = [](ULONG n, float &l, float &r) {
        l = float(8000 * std::sin(2 * kPi * 40.0 * n / 48000));
        r = -l;
    };
    double backBass[2] = {}, surroundBass = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        params->OptionWord = c.option;
        CUpmixMatrixDecoder *d = Make(c.config, 3);
        EXPECT_EQ(d->CrossoverCount(), c.crossovers);
        const Planes out = Run(d, 200, 128, bass, 123.0f);
        const size_t tail = out[0].size() - 9600;
        if (!c.backsWritten) {
            for (ULONG ch : {6u, 7u})
                for (float v : out[ch]) ASSERT_EQ(v, 123.0f) << "channel " << ch;
            continue;
        }
        backBass[c.backBassKept] = Rms(out[6], tail);
        surroundBass = std::max(surroundBass, Rms(out[2], tail));
    }
    std::printf("40 Hz in the backs: %.1f high-passed, %.1f kept\n", backBass[0], backBass[1]);
    EXPECT_GT(backBass[1], 500.0);
    EXPECT_LT(backBass[0], 0.2 * backBass[1]);
    EXPECT_LT(surroundBass, 0.2 * backBass[1]) << "the surrounds lose their bass in every case";
}

// The multichannel node's decoder takes a surround pair: its decoded fronts replace the sides, its
// decoded surrounds are added to what the backs held; the other channels are not touched and no
// crossover is made.
TEST_F(UpmixMatrixDecoder, SurroundPairReplacesTheSidesAndAddsToTheBacks) {
    CUpmixMatrixDecoder *empty = Make(6, 2, 48000, 1), *held = Make(6, 2, 48000, 1);
    EXPECT_EQ(empty->CrossoverCount(), 0u);
    const Planes a = Run(empty, 40, 128, Mix(48000), 0.0f, 1), b = Run(held, 40, 128, Mix(48000), 250.0f, 1);
    double sides = 0, backs = 0;
    for (size_t i = 0; i < a[0].size(); ++i) {
        for (ULONG ch : {2u, 3u}) ASSERT_EQ(a[ch][i], b[ch][i]) << ch;
        for (ULONG ch : {6u, 7u}) ASSERT_NEAR(b[ch][i] - a[ch][i], 250.0f, 0.01f) << ch;
        for (ULONG ch : {0u, 1u, 4u, 5u}) {
            ASSERT_EQ(a[ch][i], 0.0f) << ch;
            ASSERT_EQ(b[ch][i], 250.0f) << ch;
        }
        sides += std::fabs(a[2][i]);
        backs += std::fabs(a[6][i]);
    }
    EXPECT_GT(sides, 1e5);
    EXPECT_GT(backs, 1e5);
}

// A mode without outputs of its own leaves the stereo as it came and silences the rest: nothing of
// the last decoded block is heard again, only the crossovers' tail, which dies away.
TEST_F(UpmixMatrixDecoder, AModeWithoutOutputsKeepsTheStereoAndRepeatsNothing) {
    CUpmixMatrixDecoder *d = Make(9, 2);
    for (ULONG mode : {0u, 1u, 4u, 5u, 6u, 8u, 9u, 10u}) {
        SCOPED_TRACE(mode);
        d->SetMode(2);
        EXPECT_GT(Rms(Run(d, 10, 128, Mix(48000))[2], 0), 100.0);
        d->SetMode(mode);
        for (int block = 0; block < 20; ++block) {
            Planes ch(8, std::vector<float>(128, 777.0f));
            std::vector<float> left(128), right(128);
            for (ULONG i = 0; i < 128; ++i) Mix(48000)(i, left[i], right[i]);
            ch[0] = left;
            ch[1] = right;
            PFLOAT planes[8];
            for (ULONG c = 0; c < 8; ++c) planes[c] = ch[c].data();
            d->Process(planes, planes, 128, 0);
            for (ULONG i = 0; i < 128; ++i) {
                ASSERT_EQ(ch[0][i], left[i]);
                ASSERT_EQ(ch[1][i], right[i]);
                ASSERT_EQ(ch[4][i], 0.0f);
                ASSERT_EQ(ch[5][i], 0.0f);
                if (block < 19) continue;
                for (ULONG c : {2u, 3u, 6u, 7u}) ASSERT_LT(std::fabs(ch[c][i]), 1.0f) << "channel " << c;
            }
        }
    }
}

// Dimension 14 clears the look-ahead: the next 5 ms of the matrix output start from silence.
TEST_F(UpmixMatrixDecoder, DimensionFourteenClearsTheLookAhead) {
    CUpmixMatrixDecoder *d = Make(9, 2);
    const LONG flags[4] = {0, 1, 1, 0};
    d->SetModeFlags(flags);
    Run(d, 20, 128, Mix(48000));
    d->SetDimension(14);
    const Planes out = Run(d, 4, 128, [](ULONG n, float &l, float &r) { Mix(48000)(n + 20 * 128, l, r); });
    for (size_t i = 0; i < 240; ++i) ASSERT_NEAR(out[0][i], 0.0f, 1e-3f) << i;
    EXPECT_GT(Rms(out[0], 240), 100.0);
}

// The setters clamp as the record allows; the mode flags set the kernel's bits, trim off where the
// record's trim is off; the engine's boost switch raises every written channel by 3 dB.
TEST_F(UpmixMatrixDecoder, SettersClampAndTheBoostRaisesTheOutput) {
    CUpmixMatrixDecoder *d = Make(9, 13);
    EXPECT_EQ(d->Mode(), 10u);
    d->SetDimension(15);
    EXPECT_EQ(d->Dimension(), 14u);
    d->SetCentreWidth(8);
    EXPECT_EQ(d->CentreWidth(), 7u);
    d->SetPanorama(5);
    EXPECT_EQ(d->Panorama(), 1u);
    const LONG t4[4] = {1, 0, 1, 0};
    d->SetModeFlags(t4);
    EXPECT_EQ(d->InvertedMatrix(), 1u);
    EXPECT_EQ(d->SurroundFilter(), 0u);
    EXPECT_EQ(d->Polarity(), 1u);
    EXPECT_EQ(d->TrimOff(), 1u);
    const LONG m3[4] = {0, 0, 0, 1};
    d->SetModeFlags(m3);
    EXPECT_EQ(d->TrimOff(), 0u);

    CEngineParams *params = filter->EngineParams();
    params->DolbyBoost3dB = 0;
    CUpmixMatrixDecoder *plain = Make(9, 7);
    const Planes a = Run(plain, 20, 128, Mix(48000));
    params->DolbyBoost3dB = 1;
    CUpmixMatrixDecoder *boosted = Make(9, 7);
    const Planes b = Run(boosted, 20, 128, Mix(48000));
    for (ULONG ch : {0u, 1u, 2u, 3u, 4u, 6u, 7u}) {
        const double ratio = Rms(b[ch], 1280) / Rms(a[ch], 1280);
        EXPECT_NEAR(20 * std::log10(ratio), 3.0, 0.01) << "channel " << ch;
    }
}

}  // namespace
