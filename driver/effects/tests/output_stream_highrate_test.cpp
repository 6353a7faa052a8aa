// The high-rate mixer behind the output stream: a tone fed into it at the device rate comes out of
// the device ring whole, every frame of every block, at 96000 and 192000 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../../engine/tests/mixer_test_nodes.h"
#include "output_stream_fixture.h"

namespace {

using namespace outtest;

constexpr double kPi = 3.14159265358979323846;

class OutputStreamHighRate : public OutputStreamFixture {};

TEST_F(OutputStreamHighRate, ToneFillsEveryFrameOfTheBlock) {
    const ULONG rates[] = {96000, 192000};
    for (ULONG rate : rates) {
        SCOPED_TRACE(rate);
        Reset();
        mixer = FakeMixer([](int, ULONG, int) { return 0.0f; });  // a silent main mix
        ASSERT_EQ(Make(4, 48000, rate), S_OK);

        CMixer *highRate = new CMixer();
        ASSERT_EQ(highRate->Init(engine, rate, rate, 2, kMixerKindHighRate), S_OK);
        ASSERT_EQ(stream->CreateHighRateTap(highRate), S_OK);
        ASSERT_EQ(highRate->StartSink(), S_OK);
        mixertest::SourceNode tone([rate](int, int, uint64_t n) {
            return float(500.0 * std::sin(2 * kPi * 1000.0 * double(n) / double(rate)));
        });
        ASSERT_EQ(highRate->AddTapAtRate(&tone, rate, 0, 1), S_OK);
        ASSERT_EQ(tone.Start(), S_OK);
        Device(1 << 20);

        const ULONG blockFrames = rate / 48000 * 128;
        std::vector<int> out;
        for (int b = 0; b < 24; ++b) {
            {
                mixertest::AtDispatch dispatch;
                highRate->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, kMixerPlanFrames);
            }
            const ULONG at = device->m_Position;
            ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
            ASSERT_EQ(device->m_Position - at, blockFrames * 2 * 2) << "one block of output-rate frames";
            for (ULONG f = 0; f < blockFrames; ++f) out.push_back(Sample16(f, 0, at));
        }
        EXPECT_EQ(tone.Frames(), 24u * blockFrames) << "the tone is pulled for whole blocks";

        // A pure tone keeps x[n-1] + x[n+1] = 2 cos(w) x[n] whatever its gain and phase; a gap or
        // a stale half block breaks it by about the tone's amplitude.
        const double c = 2 * std::cos(2 * kPi * 1000.0 / double(rate));
        int peak = 0;
        double worst = 0;
        for (size_t n = 1; n + 1 < out.size(); ++n) {
            peak = std::max(peak, std::abs(out[n]));
            worst = std::max(worst, std::fabs(out[n - 1] + out[n + 1] - c * out[n]));
        }
        std::printf("[ high rate ] %u Hz: peak %d, worst recurrence error %.1f\n", unsigned(rate), peak, worst);
        EXPECT_NEAR(peak, 500, 2) << "the tone reaches the device at its level";
        EXPECT_LT(worst, 4.0) << "16-bit rounding only";

        tone.Connect(nullptr);
        stream->Release();
        stream = nullptr;
        highRate->Release();
    }
}

}  // namespace
