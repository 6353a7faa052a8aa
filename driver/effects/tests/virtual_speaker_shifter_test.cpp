// The virtual speaker shifter: constant-power placement between the two enclosing speakers, the
// cross-fade of a position change over one block, and the LFE by layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stage_stand_in.h"
#include "virtual_speaker_shifter.h"

namespace {

struct Shifter {
    explicit Shifter(ULONG config)
        : s(static_cast<CVirtualSpeakerShifter *>(kDriverStageMakers.CreateSpeakerShifter(8, config))) {}
    ~Shifter() {
        if (s) s->Destroy();
    }
    // One block with a constant on plane `plane` (1.0), every other plane 0; returns the planes.
    std::vector<std::vector<float>> Run(ULONG plane, ULONG frames = 128, float value = 1.0f) {
        std::vector<std::vector<float>> p(8, std::vector<float>(frames, 0.0f));
        std::fill(p[plane].begin(), p[plane].end(), value);
        PFLOAT planes[8];
        for (ULONG i = 0; i < 8; ++i) planes[i] = p[i].data();
        EXPECT_EQ(s->ProcessPlanes(planes, frames), 1u);
        return p;
    }
    CVirtualSpeakerShifter *s;
};

// Virtual channel -> stream plane.
const ULONG kPlane[7] = {0, 1, 2, 3, 4, 6, 7};

TEST(VirtualSpeakerShifter, PlacementKeepsThePowerOfTheGain) {
    struct Case {
        ULONG config;
        ULONG channel;
        float azimuth;
        float gain;
        ULONG lower, upper;
    } cases[] = {
        {3, 0, -90.0f, 1.0f, 2, 0},   // between -135 and -45, halfway
        {3, 1, 10.0f, 0.5f, 0, 1},    // between -45 and 45
        {7, 4, 20.0f, 2.0f, 4, 1},    // between centre and right front
        {7, 5, 180.0f, 1.0f, 6, 5},   // between 165 and -165
        {6, 6, 170.0f, 0.8f, 3, 2},   // 5.1: between 135 and -135
        {7, 2, -135.0f, 1.0f, 2, 2},  // exactly on a speaker
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "config " << c.config << " channel " << c.channel << " at " << c.azimuth);
        Shifter sh(c.config);
        ASSERT_NE(sh.s, nullptr);
        sh.s->SetChannelPosition(c.channel, c.azimuth, c.gain);
        const auto &p = sh.s->PendingPlacement(c.channel);
        EXPECT_EQ(p.Lower, c.lower);
        EXPECT_EQ(p.Upper, c.upper);
        EXPECT_NEAR(p.LowerGain * p.LowerGain + p.UpperGain * p.UpperGain, c.gain * c.gain, 1e-5);
        sh.Run(kPlane[c.channel]);  // takes the change
        auto out = sh.Run(kPlane[c.channel]);
        double power = 0;
        for (ULONG k = 0; k < sh.s->PhysicalSpeakers(); ++k) power += out[kPlane[k]][5] * out[kPlane[k]][5];
        EXPECT_NEAR(power, c.gain * c.gain, 1e-5);
    }
}

TEST(VirtualSpeakerShifter, FrontLeftAtMinus90WithFourSpeakersSplitsEvenly) {
    Shifter sh(3);
    sh.s->SetChannelPosition(0, -90.0f, 1.0f);
    sh.Run(0);
    auto out = sh.Run(0);
    EXPECT_NEAR(out[0][10], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(out[2][10], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(out[1][10], 0.0f, 1e-6);
}

TEST(VirtualSpeakerShifter, AzimuthsWrapIntoHalfCircle) {
    Shifter sh(7);
    sh.s->SetChannelPosition(0, 200.0f, 1.0f);
    EXPECT_FLOAT_EQ(sh.s->VirtualAzimuth(0), -160.0f);
    sh.s->SetChannelPosition(1, -190.0f, 1.0f);
    EXPECT_FLOAT_EQ(sh.s->VirtualAzimuth(1), 170.0f);
}

TEST(VirtualSpeakerShifter, APositionChangeCrossFadesOverOneBlock) {
    Shifter sh(7);
    const float home[7] = {-45, 45, -135, 135, 0, -165, 165};
    for (ULONG c = 0; c < 7; ++c) sh.s->SetChannelPosition(c, home[c], 1.0f);
    sh.Run(0);
    sh.s->SetChannelPosition(0, 45.0f, 1.0f);  // front left onto the right front speaker
    auto out = sh.Run(0);
    EXPECT_NEAR(out[0][0], 1.0f, 1e-6);  // first frame: the old panning entirely
    EXPECT_NEAR(out[1][0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1][127], 127.0f / 128.0f, 1e-5);  // last frame: almost all new
    EXPECT_NEAR(out[0][127], 1.0f / 128.0f, 1e-5);
    out = sh.Run(0);
    EXPECT_NEAR(out[1][64], 1.0f, 1e-6);
    EXPECT_NEAR(out[0][64], 0.0f, 1e-6);
}

TEST(VirtualSpeakerShifter, LfeFoldsIntoTheFrontsOnlyWhereTheLayoutHasNoSubwoofer) {
    struct Case {
        ULONG config;
        float front;
        float lfe;
    } cases[] = {{3, 0.70795f, 0.0f}, {4, 0.70795f, 0.0f}, {6, 0.0f, 1.0f}, {7, 0.0f, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        Shifter sh(c.config);
        sh.s->SetChannelPosition(7, 90.0f, 1.0f);
        sh.Run(5);
        auto out = sh.Run(5);
        EXPECT_NEAR(out[0][3], c.front, 1e-6);
        EXPECT_NEAR(out[1][3], c.front, 1e-6);
        EXPECT_NEAR(out[5][3], c.lfe, 1e-6);
    }
}

TEST(VirtualSpeakerShifter, FiveOneLeavesTheBackPlanesAloneAndRefusesLongBlocks) {
    Shifter sh(6);
    sh.s->SetChannelPosition(5, -165.0f, 1.0f);  // back left between -135 and 135
    sh.Run(6);
    auto out = sh.Run(6);
    EXPECT_FLOAT_EQ(out[6][3], 1.0f);  // untouched input
    // 60 of the 90 degrees from the right rear (135) toward the left rear (-135).
    EXPECT_NEAR(out[3][3], std::sqrt(1.0f / 3.0f), 1e-6);
    EXPECT_NEAR(out[2][3], std::sqrt(2.0f / 3.0f), 1e-6);
    std::vector<std::vector<float>> p(8, std::vector<float>(256, 1.0f));
    PFLOAT planes[8];
    for (ULONG i = 0; i < 8; ++i) planes[i] = p[i].data();
    EXPECT_EQ(sh.s->ProcessPlanes(planes, 256), 0u);
    EXPECT_FLOAT_EQ(p[0][0], 1.0f);
}

}  // namespace
