// The mixer's rate paths: a tone fed into one rate slot comes out of the mixer's own rate at the
// exact frequency and as clean as the ideal resampled tone; frame counts follow the rate ratio
// without drift; silence in a source keeps the converters in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "machine/scheduler.h"
#include "mixer_rate_tables.h"
#include "mixer_test_nodes.h"

namespace {

using namespace mixertest;

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 1000.0;
constexpr double kAmplitude = 10000.0;  // about -10 dB of the engine's full scale

// Where output frame m of one converter step lies in its input, in input frames (the steps'
// group delays included).
double Up2(double m) {
    return m / 2 - 17.5;
}
double Down2(double m) {
    return 2 * m - 35;
}
double To48k(double m) {
    return m * 147 / 160 - 3199.0 / 320;
}
double To441k(double m) {
    return m * 160 / 147 - 3527.0 / 294;
}

struct RatePath {
    const char *name;
    ULONG mixerRate;
    ULONG sourceRate;
    double (*sourceFrame)(double outputFrame);
};

const RatePath kPaths[] = {
    {"44.1 to 48 kHz", 48000, 44100, [](double m) { return To48k(m); }},
    {"48 to 44.1 kHz", 44100, 48000, [](double m) { return To441k(m); }},
    {"x2 22.05 to 44.1 kHz", 44100, 22050, [](double m) { return Up2(m); }},
    {"/2 96 to 48 kHz", 48000, 96000, [](double m) { return Down2(m); }},
    {"x2 48 to 96 kHz", 96000, 48000, [](double m) { return Up2(m); }},
    {"x4 11.025 to 44.1 kHz", 44100, 11025, [](double m) { return Up2(Up2(m)); }},
    {"/4 192 to 48 kHz", 48000, 192000, [](double m) { return Down2(Down2(m)); }},
    {"44.1 to 192 kHz", 192000, 44100, [](double m) { return To48k(Up2(Up2(m))); }},
    {"96 to 44.1 kHz", 44100, 96000, [](double m) { return Down2(To441k(m)); }},
};

// Frames a mixer of this rate hands out per 128-frame plan.
ULONG OwnFrames(ULONG mixerRate) {
    return mixerRate <= 48000 ? 128 : 128 * mixerRate / 48000;
}

double Tone(double frame, double rate, double phase) {
    return kAmplitude * std::sin(2 * kPi * kToneHz * frame / rate + phase);
}

// A 2-channel mixer of the given rate with one source tap at another rate, connected to a sink.
class RateRig {
public:
    RateRig(ULONG mixerRate, ULONG sourceRate, SourceNode::Signal signal)
        : mixerRate_(mixerRate), source_(std::move(signal)) {
        params_ = NewParams();
        mixer_ = new CMixer();
        EXPECT_EQ(mixer_->Init(params_, mixerRate, mixerRate, 2, kMixerKindMain), S_OK);
        mixer_->Connect(&sink_);
        EXPECT_EQ(mixer_->AddTapAtRate(&source_, sourceRate, 1, 1), S_OK);
        source_.Start();
    }
    ~RateRig() {
        source_.Connect(nullptr);
        mixer_->Release();
        delete params_;
    }

    // One render-path block: plan (clear, pull every tap), then read the own-rate pair.
    void Block(std::vector<float> *left, std::vector<float> *right) {
        const ULONG frames = OwnFrames(mixerRate_);
        std::vector<float> l(frames), r(frames);
        {
            AtDispatch dispatch;
            mixer_->SetBlockFrames(kMixBlockClear | kMixBlockPullAll, 128);
            EXPECT_EQ(mixer_->ReadEight(l.data(), r.data(), scratch_, scratch_, scratch_, scratch_, scratch_, scratch_,
                                        frames),
                      STATUS_SUCCESS);
        }
        left->insert(left->end(), l.begin(), l.end());
        right->insert(right->end(), r.begin(), r.end());
    }

    SourceNode &source() { return source_; }
    CMixer *mixer() { return mixer_; }

private:
    ULONG mixerRate_;
    CEngineParams *params_ = nullptr;
    CMixer *mixer_ = nullptr;
    SinkNode sink_;
    SourceNode source_;
    float scratch_[1024];
};

struct Fit {
    double amplitude;
    double phase;
};

// Amplitude and phase of the component at exactly kToneHz over a window of whole cycles.
Fit FitTone(const std::vector<float> &x, size_t start, size_t length, double rate) {
    double s = 0, c = 0;
    for (size_t i = start; i < start + length; ++i) {
        const double w = 2 * kPi * kToneHz * double(i) / rate;
        s += x[i] * std::sin(w);
        c += x[i] * std::cos(w);
    }
    return {2 * std::hypot(s, c) / double(length), std::atan2(c, s)};
}

double SnrDb(const std::vector<float> &out, const std::vector<double> &ideal, size_t from, size_t to) {
    double signal = 0, noise = 0;
    for (size_t m = from; m < to; ++m) {
        signal += ideal[m] * ideal[m];
        noise += (out[m] - ideal[m]) * (out[m] - ideal[m]);
    }
    return noise == 0 ? 300.0 : 10 * std::log10(signal / noise);
}

TEST(MixerRate, ToneThroughEveryPathIsExactAndClean) {
    for (const RatePath &path : kPaths) {
        SCOPED_TRACE(path.name);
        const double fs = path.sourceRate;
        RateRig rig(path.mixerRate, path.sourceRate,
                    [fs](int, int side, uint64_t n) { return float(Tone(double(n), fs, side ? kPi / 3 : 0)); });
        std::vector<float> left, right;
        const size_t wanted = path.mixerRate + path.mixerRate / 5;  // 1.2 s
        while (left.size() < wanted) rig.Block(&left, &right);

        // Skip the converters' start-up (their histories start as silence).
        const size_t skip = path.mixerRate / 20;
        double worst = 1e9;
        for (int side = 0; side < 2; ++side) {
            const std::vector<float> &out = side ? right : left;
            std::vector<double> ideal(out.size());
            for (size_t m = 0; m < out.size(); ++m)
                ideal[m] = Tone(path.sourceFrame(double(m)), fs, side ? kPi / 3 : 0);
            worst = std::min(worst, SnrDb(out, ideal, skip, out.size()));
        }

        // Frequency from the phase the tone gains over one second, amplitude from the fit.
        const size_t window = path.mixerRate / 10;  // 100 cycles
        const Fit first = FitTone(left, skip, window, path.mixerRate);
        ASSERT_LE(skip + path.mixerRate + window, left.size());
        const Fit last = FitTone(left, skip + path.mixerRate, window, path.mixerRate);
        const double drift = std::remainder(last.phase - first.phase, 2 * kPi);
        const double measuredHz = kToneHz + drift / (2 * kPi);
        std::printf("[ rate path ] %-22s SNR %.1f dB, frequency off by %.1e Hz, gain %+.4f dB\n", path.name, worst,
                    measuredHz - kToneHz, 20 * std::log10(first.amplitude / kAmplitude));

        EXPECT_GE(worst, 80.0) << "against the ideal resampled tone";
        EXPECT_NEAR(measuredHz, kToneHz, 1e-4);
        EXPECT_NEAR(first.amplitude / kAmplitude, 1.0, 1e-3);
    }
}

// A signal with no structure for a filter to hide a wrong tap in: different on each side.
float Scrambled(int side, uint64_t n) {
    uint32_t h = uint32_t(n * 2654435761u) ^ uint32_t(side * 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return float(int32_t(h % 40001u) - 20000) * 0.75f;
}

// Each converter step is its filter, sample for sample: every output equals the filter's formula
// over the source frames, summed tap by tap in order as a plain loop sums it. Where a polyphase
// step's outputs and input positions start is found once from a few outputs and must then hold for
// every output.
TEST(MixerRate, EachStepIsItsFilterSampleForSample) {
    auto halfBand = [](const std::vector<float> &x, int64_t a, int64_t b, int64_t stride) {
        float sum = 0.0f;
        for (int64_t k = 0; k < int64_t(HALF_BAND_PAIRS); ++k)
            sum += kHalfBandTaps[k] * (x[size_t(a + k * stride)] + x[size_t(b - k * stride)]);
        return sum;
    };
    auto polyphase = [](const float *row, unsigned taps, const std::vector<float> &x, int64_t last) {
        float sum = 0.0f;
        for (unsigned t = 0; t < taps; ++t) sum += row[t] * x[size_t(last - int64_t(taps - 1) + t)];
        return sum;
    };
    for (const RatePath *path : {&kPaths[0], &kPaths[1], &kPaths[2], &kPaths[3]}) {
        SCOPED_TRACE(path->name);
        RateRig rig(path->mixerRate, path->sourceRate, [](int, int side, uint64_t n) { return Scrambled(side, n); });
        std::vector<float> out[2];
        while (out[0].size() < 6000) rig.Block(&out[0], &out[1]);
        // The source as the converters saw it: its first frame is frame 0, silence before.
        constexpr int64_t kFront = 200;
        std::vector<float> x[2];
        for (int side = 0; side < 2; ++side) {
            x[side].assign(size_t(kFront), 0.0f);
            for (uint64_t n = 0; n < rig.source().Frames(); ++n) x[side].push_back(Scrambled(side, n));
        }
        // Output m as the formula gives it; a polyphase step's output m is its converted frame
        // m - lag, whose last input frame is shifted by offset.
        auto expected = [&](int side, int64_t m, int64_t lag, int64_t offset) -> float {
            const std::vector<float> &s = x[side];
            const int64_t F = kFront;
            if (path->mixerRate == 2 * path->sourceRate) {
                const int64_t i = m / 2;
                return m % 2 ? s[size_t(F + i - 17)] : halfBand(s, F + i - 35, F + i, 1);
            }
            if (2 * path->mixerRate == path->sourceRate)
                return 0.5f * (s[size_t(F + 2 * m - 35)] + halfBand(s, F + 2 * m - 70, F + 2 * m, 2));
            const int64_t j = m - lag;
            if (path->mixerRate == 48000)
                return polyphase(kUpTo48kTable[(j * UP_TO_48K_STEP) % UP_TO_48K_PHASES], UP_TO_48K_TAPS, s,
                                 F + j * UP_TO_48K_STEP / UP_TO_48K_PHASES + offset);
            return polyphase(kDownTo441kTable[(j * DOWN_TO_441K_STEP) % DOWN_TO_441K_PHASES], DOWN_TO_441K_TAPS, s,
                             F + j * DOWN_TO_441K_STEP / DOWN_TO_441K_PHASES + offset);
        };
        const bool octave = path->mixerRate == 2 * path->sourceRate || 2 * path->mixerRate == path->sourceRate;
        const int64_t from = 400, to = int64_t(out[0].size()) - 100;
        int64_t lag = 0, offset = 0;
        bool placed = octave;
        for (int64_t l = 0; l <= 256 && !placed; ++l) {
            for (int64_t o = -40; o <= 40 && !placed; ++o) {
                bool all = true;
                for (int64_t m = from; m < from + 8 && all; ++m) all = expected(0, m, l, o) == out[0][size_t(m)];
                if (all) lag = l, offset = o, placed = true;
            }
        }
        ASSERT_TRUE(placed) << "no start fits the first outputs";
        size_t differing = 0;
        for (int side = 0; side < 2; ++side) {
            for (int64_t m = from; m < to; ++m) {
                if (expected(side, m, lag, offset) != out[side][size_t(m)]) ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << "of " << 2 * (to - from) << " outputs";
    }
}

// The half-band decimator removes what lies above the new Nyquist rate instead of folding it.
TEST(MixerRate, DecimationRemovesWhatWouldFold) {
    const double fs = 96000;
    RateRig rig(48000, 96000, [fs](int, int, uint64_t n) {
        return float(kAmplitude * std::sin(2 * kPi * 30000.0 * double(n) / fs));
    });
    std::vector<float> left, right;
    while (left.size() < 48000) rig.Block(&left, &right);
    double power = 0;
    for (size_t m = 4800; m < left.size(); ++m) power += double(left[m]) * left[m];
    const double rms = std::sqrt(power / double(left.size() - 4800));
    const double rejection = 20 * std::log10(rms * std::sqrt(2.0) / kAmplitude);
    std::printf("[ rate path ] 30 kHz at 96 kHz into 48 kHz: %.1f dB\n", rejection);
    EXPECT_LT(rejection, -90.0);
}

struct CountCase {
    const char *name;
    ULONG mixerRate;
    ULONG sourceRate;
};

// Over 10 s of virtual time, one block per 128 frames of the mixer's rate: the mixer hands out
// exactly rate x 10 s frames (whole blocks), and the frames it took from the source follow the
// rate ratio with a deviation that stays bounded and does not grow.
TEST(MixerRate, FrameCountsFollowTheRateRatioWithoutDrift) {
    const CountCase cases[] = {
        {"44.1 to 48 kHz", 48000, 44100},
        {"48 to 44.1 kHz", 44100, 48000},
        {"x2 22.05 to 44.1 kHz", 44100, 22050},
        {"/2 96 to 48 kHz", 48000, 96000},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        machine::Scheduler &clock = machine::Scheduler::Current();
        RateRig rig(c.mixerRate, c.sourceRate, [](int, int, uint64_t) { return 1.0f; });
        const machine::Nanoseconds start = clock.Now();
        const machine::Nanoseconds end = start + 10 * machine::kSecond;

        uint64_t blocks = 0, out = 0;
        double lowFirst = 1e9, highFirst = -1e9, lowLast = 1e9, highLast = -1e9;
        std::vector<float> left, right;
        std::function<void()> tick = [&] {
            left.clear();
            right.clear();
            rig.Block(&left, &right);
            out += left.size();
            ++blocks;
            // Source frames expressed in output frames, less what came out: what is in flight.
            const double inFlight = double(rig.source().Frames()) * c.mixerRate / c.sourceRate - double(out);
            const machine::Nanoseconds now = clock.Now();
            if (now - start <= machine::kSecond) {
                lowFirst = std::min(lowFirst, inFlight);
                highFirst = std::max(highFirst, inFlight);
            }
            if (end - now < machine::kSecond) {
                lowLast = std::min(lowLast, inFlight);
                highLast = std::max(highLast, inFlight);
            }
            if (c.sourceRate * 2 == c.mixerRate || c.mixerRate * 2 == c.sourceRate) {
                ASSERT_EQ(rig.source().Frames() * c.mixerRate, out * c.sourceRate) << "block " << blocks;
            }
            ASSERT_GE(inFlight, -2.0);
            ASSERT_LE(inFlight, double(kSubmixerConverted));
            const machine::Nanoseconds next = start + (blocks + 1) * 128 * machine::kSecond / c.mixerRate;
            if (next <= end) clock.At(next, tick);
        };
        clock.At(start + 128 * machine::kSecond / c.mixerRate, tick);
        clock.AdvanceTo(end);

        EXPECT_EQ(out, uint64_t(10) * c.mixerRate / 128 * 128);
        EXPECT_EQ(out, blocks * 128);
        std::printf("[ counts ] %-22s %llu frames out, %llu in; in flight %.2f..%.2f (first s), %.2f..%.2f (last s)\n",
                    c.name, (unsigned long long)out, (unsigned long long)rig.source().Frames(), lowFirst, highFirst,
                    lowLast, highLast);
        EXPECT_GE(lowLast, lowFirst - 1.0);
        EXPECT_LE(highLast, highFirst + 1.0);
    }
}

// A source that falls silent for a while and comes back: during the silence the output is exact
// silence (nothing stale is replayed), and afterwards the tone continues on the source's own time
// line as if the converter had run throughout.
TEST(MixerRate, SilentSourceKeepsTheConvertersInStep) {
    const RatePath *paths[] = {&kPaths[0], &kPaths[1], &kPaths[2], &kPaths[3]};
    for (const RatePath *path : paths) {
        SCOPED_TRACE(path->name);
        const double fs = path->sourceRate;
        RateRig rig(path->mixerRate, path->sourceRate,
                    [fs](int, int, uint64_t n) { return float(Tone(double(n), fs, 0)); });
        std::vector<float> left, right;
        for (int b = 0; b < 100; ++b) rig.Block(&left, &right);
        const double silentFrom = double(rig.source().Frames());
        rig.source().SetSilent(true);
        for (int b = 0; b < 37; ++b) rig.Block(&left, &right);
        const double silentTo = double(rig.source().Frames());
        rig.source().SetSilent(false);
        for (int b = 0; b < 200; ++b) rig.Block(&left, &right);

        // Margins cover the filters' reach around the edges of the silence.
        const double reach = 48;
        std::vector<double> ideal(left.size());
        size_t resumed = 0;
        size_t silentOutputs = 0;
        for (size_t m = 0; m < left.size(); ++m) {
            const double t = path->sourceFrame(double(m));
            ideal[m] = Tone(t, fs, 0);
            if (t > silentFrom + reach && t < silentTo - reach) {
                ++silentOutputs;
                ASSERT_EQ(left[m], 0.0f) << "output " << m << " inside the silence";
            }
            if (!resumed && t >= silentTo + reach) resumed = m;
        }
        ASSERT_GT(silentOutputs, 1000u);
        ASSERT_GT(resumed, 0u);
        const double snr = SnrDb(left, ideal, resumed, left.size());
        EXPECT_GE(snr, 80.0) << "the tone after the silence is off its time line";
    }
}

}  // namespace
