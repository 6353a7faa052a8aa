// The matrix surround decoder as the converter chain drives it (128-frame blocks of float
// channels, its kernel settings), and its kernel driven directly for the modes the chain does
// not write: steering of the basic stereo images, the fixed-matrix mode, the surround delay and
// crossovers, the input trim, the output scale, and a render path that neither allocates nor
// needs more than DISPATCH_LEVEL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "km/control.h"
#include "matrix_decoder.h"

namespace {

constexpr ULONG kOwnerTag = 0x5F707344;  // "Dsp_", the converter chain's
constexpr double kPi = 3.14159265358979323846;
constexpr double kNeutral = 0.06961370028;  // EXP(-0.24)
constexpr double kSteered = 0.97338060064;  // EXP(-0.0025)
constexpr double kOpposite = 0.0050034;     // EXP(-0.4775)
constexpr ULONG kFrames = kMatrixBlockFrames;

struct Channels {
    std::vector<float> data[kMatrixChannels];
    PFLOAT p[kMatrixChannels];
    Channels() {
        for (ULONG c = 0; c < kMatrixChannels; ++c) {
            data[c].assign(kMatrixPlaneLength, 0.0f);
            p[c] = data[c].data();
        }
    }
};

// Per channel, every output sample of a run.
using Capture = std::vector<std::vector<float>>;
using Source = std::function<void(ULONG t, float &left, float &right)>;

Source Tone(double leftGain, double rightGain, double hz = 1000.0, double rate = 48000.0) {
    return [=](ULONG t, float &l, float &r) {
        double s = 8000.0 * std::sin(2.0 * kPi * hz * t / rate);
        l = float(leftGain * s);
        r = float(rightGain * s);
    };
}

Source Noise(unsigned seed) {
    auto state = std::make_shared<unsigned>(seed);
    return [state](ULONG, float &l, float &r) {
        *state = *state * 1103515245u + 12345u;
        l = float(int(*state >> 16) % 16000 - 8000);
        *state = *state * 1103515245u + 12345u;
        r = float(int(*state >> 16) % 16000 - 8000);
    };
}

double Rms(const std::vector<float> &x, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

class MatrixDecoderTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (CMatrixDecoder *d : decoders_) {
            d->FreeBuffers();
            ExFreePoolWithTag(d, kOwnerTag);
        }
    }

    // Allocated and set up the way the converter chain does it.
    CMatrixDecoder *NewDecoder(ULONG rate, ULONG mode, ULONG boost = 0, ULONG twoCrossovers = 1) {
        auto *d = static_cast<CMatrixDecoder *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CMatrixDecoder), kOwnerTag));
        RtlZeroMemory(d, sizeof(*d));
        decoders_.push_back(d);
        d->TwoCrossovers = twoCrossovers;
        EXPECT_EQ(d->Init(rate, boost), 1u);
        d->TrimOff = 1;
        d->SurroundFilter = 1;
        d->Polarity = 1;
        d->InvertedMatrix = 0;
        d->Mode = mode;
        d->Dimension = 7;
        d->CentreWidth = 0;
        d->Panorama = 0;
        return d;
    }

    // Blocks the way the chain's step fills them: left and right in, the other channels cleared.
    static Capture Run(CMatrixDecoder *d, ULONG blocks, const Source &source, ULONG start = 0) {
        Capture out(kMatrixChannels);
        Channels ch;
        for (ULONG b = 0; b < blocks; ++b) {
            for (ULONG c = 0; c < kMatrixChannels; ++c) std::fill(ch.data[c].begin(), ch.data[c].end(), 0.0f);
            for (ULONG i = 0; i < kFrames; ++i) source(start + b * kFrames + i, ch.p[0][i], ch.p[1][i]);
            EXPECT_EQ(d->Process(ch.p, ch.p), 1u);
            for (ULONG c = 0; c < kMatrixChannels; ++c) out[c].insert(out[c].end(), ch.p[c], ch.p[c] + kFrames);
        }
        return out;
    }

    std::vector<CMatrixDecoder *> decoders_;
};

// The converter's channel order: 0 L, 1 R, 2 Ls, 3 Rs, 4 centre, 5 LFE.
struct SteeringCase {
    const char *name;
    double left, right;  // input gains of one tone
    std::vector<ULONG> carriers;
    double gL, gR, gC, gS;
};

class MatrixSteering : public MatrixDecoderTest, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(MatrixSteering, SteersTheImageToItsSpeakers) {
    const SteeringCase c = GetParam();
    CMatrixDecoder *d = NewDecoder(48000, 3);
    const ULONG blocks = 750;  // 2 s
    Capture out = Run(d, blocks, Tone(c.left, c.right));
    const size_t tail = out[0].size() - 24000;

    const MatrixKernelState &k = d->Kernel;
    EXPECT_NEAR(k.GainL, c.gL, 1e-4 * c.gL);
    EXPECT_NEAR(k.GainR, c.gR, 1e-4 * c.gR);
    EXPECT_NEAR(k.GainC, c.gC, 1e-4 * c.gC);
    EXPECT_NEAR(k.GainS, c.gS, 1e-4 * c.gS);

    for (float v : out[5]) ASSERT_EQ(v, 0.0f);
    if (c.carriers.empty()) {
        for (ULONG ch = 0; ch < 5; ++ch)
            for (float v : out[ch]) ASSERT_LT(std::fabs(v), 0.01f) << "channel " << ch;
        return;
    }
    double weakestCarrier = 1e30;
    for (ULONG ch : c.carriers) weakestCarrier = std::min(weakestCarrier, Rms(out[ch], tail));
    // A pure surround signal is shared with the backs, which this decoder does not write out.
    EXPECT_GT(weakestCarrier, 0.1 * 8000.0 / std::sqrt(2.0));
    for (ULONG ch = 0; ch < 5; ++ch) {
        if (std::find(c.carriers.begin(), c.carriers.end(), ch) != c.carriers.end()) continue;
        EXPECT_LT(Rms(out[ch], tail), weakestCarrier / 10.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, MatrixSteering,
    ::testing::Values(SteeringCase{"LeftOnly", 1.0, 0.0, {0}, kSteered, kOpposite, kNeutral, kNeutral},
                      SteeringCase{"RightOnly", 0.0, 1.0, {1}, kOpposite, kSteered, kNeutral, kNeutral},
                      SteeringCase{"LeftEqualsRight", 1.0, 1.0, {4}, kNeutral, kNeutral, kSteered, kOpposite},
                      SteeringCase{"LeftEqualsMinusRight", 1.0, -1.0, {2, 3}, kNeutral, kNeutral, kOpposite, kSteered},
                      SteeringCase{"Silence", 0.0, 0.0, {}, kNeutral, kNeutral, kNeutral, kNeutral}),
    [](const auto &info) { return std::string(info.param.name); });

// Towards a pure surround signal the backs take over from the sides (seven-output configuration).
TEST_F(MatrixDecoderTest, SurroundSignalMovesFromSidesToBacks) {
    CMatrixDecoder *d = NewDecoder(48000, 3);
    Run(d, 750, Tone(1.0, -1.0));
    const MatrixKernelState &k = d->Kernel;
    EXPECT_LT(k.CentreSurround, -0.99);
    EXPECT_GT(k.BackSteering, 0.99);
    EXPECT_LT(k.SideGain, 0.45);
    EXPECT_GT(k.BackGain, 1.25);
}

// Delay of the surround pair (channels 2 and 3) against the undelayed decode of the same planes,
// put through crossovers of its own.
struct DelayCase {
    const char *name;
    ULONG mode;
    ULONG rate;
    ULONG delay;
};

class MatrixSurroundDelay : public MatrixDecoderTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(MatrixSurroundDelay, SurroundPairIsLateByTheModesDelay) {
    const DelayCase c = GetParam();
    CMatrixDecoder *d = NewDecoder(c.rate, c.mode);
    CAllpassCrossover crossovers[2] = {};
    crossovers[0].Init(80.0f, float(c.rate));
    crossovers[1].Init(80.0f, float(c.rate));
    std::vector<float> scratch(kFrames);

    Source source = Noise(7);
    Capture out(kMatrixChannels), ref(kMatrixChannels);
    Channels ch, undelayed;
    for (ULONG b = 0; b < 24; ++b) {
        for (ULONG n = 0; n < kMatrixChannels; ++n) std::fill(ch.data[n].begin(), ch.data[n].end(), 0.0f);
        for (ULONG i = 0; i < kFrames; ++i) source(b * kFrames + i, ch.p[0][i], ch.p[1][i]);
        d->Process(ch.p, ch.p);
        d->WriteOutputs(undelayed.p, 0);
        crossovers[0].Process(undelayed.p[2], undelayed.p[2], scratch.data(), kFrames);
        crossovers[1].Process(undelayed.p[3], undelayed.p[3], scratch.data(), kFrames);
        for (ULONG n = 0; n < kMatrixChannels; ++n) {
            out[n].insert(out[n].end(), ch.p[n], ch.p[n] + kFrames);
            ref[n].insert(ref[n].end(), undelayed.p[n], undelayed.p[n] + kFrames);
        }
    }

    double surroundEnergy = 0.0;
    for (size_t t = 0; t < out[0].size(); ++t) {
        for (ULONG n : {0u, 1u, 4u}) ASSERT_EQ(out[n][t], ref[n][t]) << "channel " << n << " at " << t;
        ASSERT_EQ(out[5][t], 0.0f) << t;
        for (ULONG n : {2u, 3u}) {
            float expected = t >= c.delay ? ref[n][t - c.delay] : 0.0f;
            ASSERT_NEAR(out[n][t], expected, 0.01f) << "channel " << n << " at " << t;
            surroundEnergy += double(expected) * expected;
        }
    }
    EXPECT_GT(surroundEnergy, 1e6);  // the comparison saw a signal
}

INSTANTIATE_TEST_SUITE_P(Modes, MatrixSurroundDelay,
                         ::testing::Values(DelayCase{"Mode2At48k", 2, 48000, 0}, DelayCase{"Mode3At48k", 3, 48000, 480},
                                           DelayCase{"Mode7At48k", 7, 48000, 480},
                                           DelayCase{"Mode3At44k", 3, 44100, 441},
                                           DelayCase{"Mode7At44k", 7, 44100, 441}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MatrixDecoderTest, SurroundPairLosesItsBassBelowTheCrossover) {
    CMatrixDecoder *d = NewDecoder(48000, 2);
    Capture bass = Run(d, 375, Tone(1.0, -1.0, 20.0));
    CMatrixDecoder *e = NewDecoder(48000, 2);
    Capture mid = Run(e, 375, Tone(1.0, -1.0, 1000.0));
    const size_t tail = 24000;
    EXPECT_LT(Rms(bass[2], tail), Rms(mid[2], tail) / 10.0);
    EXPECT_LT(Rms(bass[3], tail), Rms(mid[3], tail) / 10.0);
}

TEST_F(MatrixDecoderTest, OtherModesLeaveTheChannelsAsTheyWere) {
    CMatrixDecoder *d = NewDecoder(48000, 1);
    Channels ch;
    for (ULONG i = 0; i < kFrames; ++i) {
        ch.p[0][i] = float(i);
        ch.p[1][i] = -float(i);
        ch.p[4][i] = 5.0f;
    }
    d->Process(ch.p, ch.p);
    for (ULONG i = 0; i < kFrames; ++i) {
        EXPECT_EQ(ch.p[0][i], float(i));
        EXPECT_EQ(ch.p[1][i], -float(i));
        EXPECT_EQ(ch.p[4][i], 5.0f);
    }
}

TEST_F(MatrixDecoderTest, BoostRaisesEveryChannelByThreeDecibels) {
    CMatrixDecoder *plain = NewDecoder(48000, 2, 0);
    CMatrixDecoder *boosted = NewDecoder(48000, 2, 1);
    Capture a = Run(plain, 20, Noise(3));
    Capture b = Run(boosted, 20, Noise(3));
    const double ratio = 46286.0 / 32768.0;
    ULONG compared = 0;
    for (ULONG ch : {0u, 1u, 2u, 3u, 4u}) {
        for (size_t t = 0; t < a[ch].size(); ++t) {
            if (std::fabs(a[ch][t]) < 100.0f) continue;
            ASSERT_NEAR(b[ch][t] / a[ch][t], ratio, 1e-4) << "channel " << ch << " at " << t;
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000u);
}

TEST_F(MatrixDecoderTest, InputTrimEvensOutALastingOffsetOfAFrontSignal) {
    CMatrixDecoder *d = NewDecoder(48000, 3);
    d->TrimOff = 0;
    Run(d, 1500, Tone(1.05, 1.0));  // 4 s
    const MatrixKernelState &k = d->Kernel;
    EXPECT_LT(k.InputGainLeft, 0.707106781 - 0.01);
    EXPECT_NEAR(k.InputGainLeft * 1.05, k.InputGainRight, 0.005);
    EXPECT_NEAR(k.InputGainLeft + k.InputGainRight, 2 * 0.707106781, 1e-9);
}

TEST_F(MatrixDecoderTest, InputTrimStopsAtItsFloor) {
    CMatrixDecoder *d = NewDecoder(48000, 3);
    d->TrimOff = 0;
    Run(d, 4500, Tone(1.7, 1.0));  // 12 s
    const MatrixKernelState &k = d->Kernel;
    const double step = MatrixRateTable[2].TrimStep;
    EXPECT_GE(k.InputGainLeft, 0.546576867 - step);
    EXPECT_LT(k.InputGainLeft, 0.546576867 + step);
}

TEST_F(MatrixDecoderTest, ProcessAllocatesNothingAtDispatchLevel) {
    CMatrixDecoder *d = NewDecoder(48000, 7, 1, 0);
    Channels ch;
    Source source = Noise(11);
    const uint64_t before = km::pool::AllocationCount();
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (ULONG b = 0; b < 50; ++b) {
        for (ULONG i = 0; i < kFrames; ++i) source(b * kFrames + i, ch.p[0][i], ch.p[1][i]);
        d->Process(ch.p, ch.p);
    }
    KeLowerIrql(old);
    EXPECT_EQ(km::pool::AllocationCount(), before);
}

TEST_F(MatrixDecoderTest, InitMakesScratchAndTwoOrFourCrossovers) {
    const ULONG tag = kMatrixDecoderPoolTag;
    CMatrixDecoder *two = NewDecoder(48000, 2, 0, 1);
    EXPECT_EQ(km::pool::LiveBlocks(tag), 3u);
    CMatrixDecoder *four = NewDecoder(48000, 2, 0, 0);
    EXPECT_EQ(km::pool::LiveBlocks(tag), 8u);
    // A second Init replaces, not adds.
    EXPECT_EQ(four->Init(44100, 0), 1u);
    EXPECT_EQ(km::pool::LiveBlocks(tag), 8u);
    two->FreeBuffers();
    four->FreeBuffers();
    EXPECT_EQ(km::pool::LiveBlocks(tag), 0u);
}

TEST_F(MatrixDecoderTest, FailedAllocationStopsInitAndLeavesTheRestEmpty) {
    for (ULONG failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        auto *d = static_cast<CMatrixDecoder *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CMatrixDecoder), kOwnerTag));
        RtlZeroMemory(d, sizeof(*d));
        decoders_.push_back(d);
        d->TwoCrossovers = 1;
        km::pool::FailNthAllocation(failing);
        EXPECT_EQ(d->Init(48000, 0), 0u);
        EXPECT_EQ(d->Scratch == nullptr, failing == 1);
        EXPECT_EQ(d->Crossovers[0] == nullptr, failing <= 2);
        EXPECT_EQ(d->Crossovers[1], nullptr);
        km::pool::ClearFaults();
    }
}

// The kernel driven directly, on planes of doubles in place.
class MatrixKernel : public ::testing::Test {
protected:
    MatrixKernel() : kernel_(new MatrixKernelState()) {
        for (auto &p : planes_) p.assign(kFrames, 0.0);
    }

    // One block: Left and Right in slots 0 and 2, the slots' outputs back.
    void Block(ULONG mode, ULONG config, const double *left, const double *right) {
        for (auto &p : planes_) std::fill(p.begin(), p.end(), 0.0);
        std::copy(left, left + kFrames, planes_[0].begin());
        std::copy(right, right + kFrames, planes_[2].begin());
        MatrixProcessBlock block = {};
        for (ULONG c = 0; c < kMatrixChannels; ++c) {
            block.Inputs[c] = block.Outputs[c] = planes_[c].data();
            block.InputStrides[c] = block.OutputStrides[c] = 1;
        }
        block.Word1 = MatrixConfigWord1(2, mode, config);
        block.Word2 = 0;
        block.SubBlocks = kFrames / kMatrixSubBlock;
        block.OutputGain = 1.0;
        MatrixCommandRecord record = {kMatrixCommandProcess, &block, {}};
        CMatrixDecoder::Command(kernel_.get(), &record);
        EXPECT_EQ(record.Result[0], kMatrixStatusProcessed);
        for (ULONG c = 0; c < kMatrixChannels; ++c) out_[c].insert(out_[c].end(), planes_[c].begin(), planes_[c].end());
    }

    std::unique_ptr<MatrixKernelState> kernel_;
    std::vector<double> planes_[kMatrixChannels];
    std::vector<double> out_[kMatrixChannels];
};

// Mode 4: the base row alone, 0.79 times lower, on the input as the look-ahead delays it (5 ms).
TEST_F(MatrixKernel, FixedMatrixModeUsesTheBaseRowAtReducedGain) {
    std::vector<double> left(20 * kFrames), right(20 * kFrames, 0.0);
    unsigned seed = 5;
    for (double &v : left) {
        seed = seed * 1103515245u + 12345u;
        v = (int(seed >> 16) % 20000 - 10000) / 40000.0;
    }
    for (ULONG b = 0; b < 20; ++b) Block(4, 9, &left[b * kFrames], &right[b * kFrames]);

    EXPECT_EQ(kernel_->GainL, 0.0);
    EXPECT_EQ(kernel_->GainS, 0.0);
    const ULONG lag = 240;  // frames of look-ahead at 48 kHz
    const double inputGain = 0.707106781;
    for (size_t t = lag + kMatrixSubBlock; t < left.size(); ++t) {
        const double in = left[t - lag] * inputGain;
        ASSERT_NEAR(out_[0][t], 0.79 * 2 * 0.37 * in, 1e-9) << t;
        ASSERT_NEAR(out_[1][t], 0.79 * 2 * 0.262 * in, 1e-9) << t;
        ASSERT_NEAR(out_[2][t], 0.0, 1e-12) << t;
    }
}

// Mode 0: one low-passed surround, copied to both surround slots, no backs.
TEST_F(MatrixKernel, ModeZeroGivesOneLowPassedSurround) {
    std::vector<double> left(10 * kFrames), right(10 * kFrames);
    for (size_t t = 0; t < left.size(); ++t) {
        left[t] = 0.2 * std::sin(2 * kPi * 15000.0 * t / 48000.0) + 0.2 * std::sin(2 * kPi * 500.0 * t / 48000.0);
        right[t] = -left[t];
    }
    for (ULONG b = 0; b < 10; ++b) Block(0, 9, &left[b * kFrames], &right[b * kFrames]);
    for (size_t t = 0; t < out_[3].size(); ++t) {
        ASSERT_EQ(out_[4][t], out_[3][t]) << t;
        ASSERT_EQ(out_[6][t], 0.0) << t;
        ASSERT_EQ(out_[7][t], 0.0) << t;
    }
    // The 15 kHz part is gone from the surround: what is left follows the 500 Hz tone's level.
    double peak = 0.0;
    for (size_t t = out_[3].size() / 2; t < out_[3].size(); ++t) peak = std::max(peak, std::fabs(out_[3][t]));
    double slow = 0.0, fast = 0.0;
    for (size_t t = out_[3].size() / 2; t < out_[3].size(); ++t) {
        slow += out_[3][t] * std::sin(2 * kPi * 500.0 * t / 48000.0);
        fast += out_[3][t] * std::sin(2 * kPi * 15000.0 * t / 48000.0);
    }
    EXPECT_GT(std::fabs(slow), 10.0 * std::fabs(fast));
    EXPECT_GT(peak, 0.0);
}

TEST_F(MatrixKernel, UnknownCommandReportsMinusOneAndResetClearsTheMarker) {
    MatrixCommandRecord record = {3, nullptr, {}};
    CMatrixDecoder::Command(kernel_.get(), &record);
    EXPECT_EQ(record.Result[0], kMatrixStatusUnknown);

    std::vector<double> zeros(kFrames, 0.0);
    Block(3, 9, zeros.data(), zeros.data());
    EXPECT_EQ(kernel_->Initialised, kMatrixInitialised);
    record.Command = kMatrixCommandReset;
    CMatrixDecoder::Command(kernel_.get(), &record);
    EXPECT_EQ(record.Result[0], kMatrixStatusReset);
    EXPECT_NE(kernel_->Initialised, kMatrixInitialised);
}

// The steering's logarithm and exponential against log2(x) / 16 and 2^(16 y), with their
// saturation and the constants the steering law is built on.
TEST(MatrixApproximations, LogAndExpFollowTheirFunctionsAndSaturate) {
    struct Kat {
        const char *what;
        double value, expected, tolerance;
    };
    const Kat kats[] = {
        {"Log(1)", MatrixLog(1.0), 0.0, 0.0},
        {"Log(0.999969)", MatrixLog(0.999969), 0.0, 0.0},
        {"Log(2^-16)", MatrixLog(1.0 / 65536.0), -1.0, 0.0},
        {"Log(0)", MatrixLog(0.0), -1.0, 0.0},
        {"Log(0.5)", MatrixLog(0.5), -0.0625, 1e-6},
        {"Exp(0)", MatrixExp(0.0), 0.999969, 0.0},
        {"Exp(0.3)", MatrixExp(0.3), 0.999969, 0.0},
        {"Exp(-1)", MatrixExp(-1.0), 1.0 / 65536.0, 0.0},
        {"Exp(-2)", MatrixExp(-2.0), 1.0 / 65536.0, 0.0},
        {"Exp(-0.24)", MatrixExp(-0.24), kNeutral, 1e-10},
        {"Exp(-0.0025)", MatrixExp(-0.0025), kSteered, 1e-10},
        {"Exp(-0.4775)", MatrixExp(-0.4775), kOpposite, 1e-7},
    };
    for (const Kat &k : kats) EXPECT_NEAR(k.value, k.expected, k.tolerance) << k.what;

    for (double x = 2e-5; x < 0.99; x *= 1.07) EXPECT_NEAR(MatrixLog(x), std::log2(x) / 16.0, 7e-4) << x;
    for (double y = -0.99; y < -0.001; y += 0.0137) EXPECT_NEAR(MatrixExp(y) / std::exp2(16.0 * y), 1.0, 0.01) << y;
}

// Every row of the rate table against the characteristics it was designed to.
TEST(MatrixRateTable, RowsMeetTheirDesignAtEveryRate) {
    auto biquad = [](const double *c, double f, double rate) {
        std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / rate), z2 = z1 * z1;
        return std::abs((c[2] + c[3] * z1 + c[4] * z2) / (1.0 + c[0] * z1 + c[1] * z2));
    };
    auto dB = [](double g) { return 20.0 * std::log10(g); };
    for (ULONG i = 0; i < kMatrixRates; ++i) {
        const MatrixRateRow &r = MatrixRateTable[i];
        const double rate = kMatrixRateHz[i];
        SCOPED_TRACE(rate);
        EXPECT_NEAR(biquad(r.DetectLowpass, 0.0, rate), 0.5, 1e-6);
        EXPECT_NEAR(dB(biquad(r.DetectLowpass, 13466.0, rate) / 0.5), -3.0, 0.2);
        EXPECT_NEAR(dB(biquad(r.DetectWeighting, 100.0, rate)), -11.3, 0.3);
        EXPECT_NEAR(dB(biquad(r.DetectWeighting, 1000.0, rate)), -5.1, 0.3);
        EXPECT_NEAR(dB(biquad(r.DetectWeighting, 5000.0, rate)), -0.5, 0.3);
        EXPECT_NEAR(biquad(r.DetectWeighting, rate / 2, rate), 1.0, 1e-6);
        EXPECT_NEAR(biquad(r.SurroundLowpass, 0.0, rate), 1.0, 1e-6);
        EXPECT_NEAR(dB(biquad(r.SurroundLowpass, 7000.0, rate)), -3.0, 0.05);
        EXPECT_NEAR((r.Shelf[1] + r.Shelf[2]) / (1.0 + r.Shelf[0]), 1.0, 1e-6);
        EXPECT_NEAR((r.Shelf[1] - r.Shelf[2]) / (1.0 - r.Shelf[0]), 0.5771, 1e-4);
        EXPECT_NEAR(r.EnvelopeAttack * 0.8 * rate, 1.0, 1e-4);
        EXPECT_NEAR(r.EnvelopeAttack + r.EnvelopeDecay, 1.0, 1e-8);
        EXPECT_NEAR(r.SmoothDecay, std::exp(-8.0 / (0.0025 * rate)), 1e-8);
        EXPECT_NEAR(r.SmoothAttack + r.SmoothDecay, 1.0, 1e-8);
        EXPECT_NEAR(r.TrimStep * rate / 8.0, 0.016053, 1e-6);
        EXPECT_EQ(r.TrimHold, LONG(7.5 * rate));
        EXPECT_EQ(r.Lookahead, SHORT(ULONG(rate) / 100 / 2 * 2));
        EXPECT_LT(ULONG(r.Lookahead), kMatrixLookaheadLength);
        EXPECT_LE(ULONG(rate) / 100 + kMatrixBlockFrames, kMatrixSurroundDelayLength);
    }
}

}  // namespace
