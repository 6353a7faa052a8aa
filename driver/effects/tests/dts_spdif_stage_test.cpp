// The DTS S/PDIF stage in its chain: what it hands the output node, call by call.
#include <gtest/gtest.h>

#include <wdm.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dts_encoder.h"
#include "dts_spdif_encoder.h"
#include "spdif_chain_nodes.h"
#include "wave_formats.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

WAVEFORMATEX Pcm6(int bits) {
    return testnodes::Pcm(48000, USHORT(bits), 6);
}

std::vector<int16_t> Tones(int frames) {
    static const double kHz[6] = {440, 660, 1000, 30, 1500, 2500};
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 6);
    for (int n = 0; n < frames; ++n) {
        for (int ch = 0; ch < 6; ++ch) {
            pcm[static_cast<size_t>(n) * 6 + ch] =
                static_cast<int16_t>(std::lround(8000 * std::sin(2 * kPi * kHz[ch] * n / 48000)));
        }
    }
    return pcm;
}

struct PullCase {
    const char *name;
    std::vector<size_t> pieces;  // frames the source hands out per call, in turn
};

class DtsSpdifPulls : public ::testing::TestWithParam<PullCase> {};

// Pulled in pieces of any size up to a whole ring (2048 frames, twice the two bursts of output
// the encoder keeps), the stage hands out one silent burst and then, 2048 bytes apart, exactly
// the bursts the encoder makes of the same PCM: no input frame lost or written over, every span
// inside the stage's own area.
TEST_P(DtsSpdifPulls, PulledOutputIsTheEncoderBurstsOneFrameLate) {
    const int frames = 512 * 24;
    const std::vector<int16_t> pcm = Tones(frames);
    testnodes::FakeDownstream downstream;
    testnodes::FakeUpstream upstream(6, pcm);
    PSTREAMNODE stage = nullptr;
    ASSERT_EQ(NewDtsSpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
    WAVEFORMATEX format = Pcm6(16);
    ASSERT_EQ(stage->Open(&format), STATUS_SUCCESS);
    EXPECT_EQ(downstream.m_Format.wFormatTag, 0x0092);
    ASSERT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_SUCCESS);
    PSOURCELINK link = nullptr;
    ASSERT_EQ(stage->QueryInterface(IID_ISourceLink, reinterpret_cast<void **>(&link)), STATUS_SUCCESS);
    ASSERT_EQ(link->SetSource(&upstream), STATUS_SUCCESS);
    link->Release();

    std::vector<UCHAR> out;
    const std::vector<size_t> &pieces = GetParam().pieces;
    size_t pulled = 0;
    for (size_t i = 0; pulled < static_cast<size_t>(frames); ++i) {
        size_t n = pieces[i % pieces.size()];
        if (pulled + n > static_cast<size_t>(frames)) n = frames - pulled;
        upstream.m_Next = n;
        PUCHAR d1 = nullptr, d2 = nullptr;
        ULONG l1 = 0, l2 = 0;
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        ASSERT_EQ(downstream.m_Source->GetData(&d1, &l1, &d2, &l2), STATUS_SUCCESS);
        KeLowerIrql(old);
        ASSERT_EQ(l1 + l2, n * 4) << "one output frame per input frame";
        if (d1) out.insert(out.end(), d1, d1 + l1);
        if (d2) out.insert(out.end(), d2, d2 + l2);
        pulled += n;
    }
    stage->Release();

    auto encoder = std::make_unique<dts::CDtsEncoder>();
    dts::CDtsEncoder::Init(encoder.get(), 16);
    std::vector<UCHAR> expected(dts::kBurstBytes, 0);
    std::vector<UCHAR> burst(dts::kBurstBytes);
    for (int f = 0; f + 1 < frames / 512; ++f) {
        dts::CDtsEncoder::EncodeFrame(encoder.get(), pcm.data() + f * 512 * 6, burst.data());
        expected.insert(expected.end(), burst.begin(), burst.end());
    }
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    for (size_t at = dts::kBurstBytes; at < out.size(); at += dts::kBurstBytes) {
        EXPECT_EQ(out[at] | (out[at + 1] << 8), 0xF872) << at;
        EXPECT_EQ(out[at + 4] | (out[at + 5] << 8), 0x000B) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(PullSizes, DtsSpdifPulls,
                         ::testing::Values(PullCase{"Uneven", {300, 211, 1, 700, 0, 512, 1000, 33}},
                                           PullCase{"WholeRings", {2048}},
                                           PullCase{"BeyondTwoBursts", {1500, 7, 2047, 1025, 1, 1024}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DtsSpdifStage, OpenTakesSixChannelsAt48kHzOnly) {
    struct Case {
        int channels, rate, bits;
        NTSTATUS status;
    } cases[] = {{6, 48000, 16, STATUS_SUCCESS},
                 {6, 48000, 32, STATUS_SUCCESS},
                 {2, 48000, 16, STATUS_INVALID_PARAMETER},
                 {6, 44100, 16, STATUS_INVALID_PARAMETER},
                 {6, 48000, 24, STATUS_INVALID_PARAMETER}};
    for (const Case &c : cases) {
        testnodes::FakeDownstream downstream;
        PSTREAMNODE stage = nullptr;
        ASSERT_EQ(NewDtsSpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
        WAVEFORMATEX format = Pcm6(c.bits);
        format.nChannels = static_cast<WORD>(c.channels);
        format.nSamplesPerSec = static_cast<DWORD>(c.rate);
        EXPECT_EQ(stage->Open(&format), c.status) << c.channels << " " << c.rate << " " << c.bits;
        stage->Release();
    }
}

}  // namespace
