// The reverb send: the direct path filtered in place, the room copy mixed into the reverb input
// with gains from the source's direction, room level and send levels, cross-faded on change.
#include "reverb_send.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "at_dispatch.h"

namespace {

using testnodes::AtDispatch;

constexpr ULONG kBlock = 128;

class ReverbSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        send = new CReverbSend();
        send->Reset();
        ASSERT_EQ(send->Init(44100, kBlock, 1), 1u);
        send->Connect();
    }
    void TearDown() override { EXPECT_EQ(send->Release(), 0u); }

    // Pushes a block of ramp samples (i + 1) and returns what the buffer keeps.
    std::vector<float> Push(float scale = 1.0f) {
        std::vector<float> block(kBlock);
        for (ULONG i = 0; i < kBlock; ++i) block[i] = scale * float(i + 1);
        AtDispatch dispatch;
        send->PushBlock(block.data(), block.data(), kBlock);
        return block;
    }
    struct Pair {
        std::vector<float> left = std::vector<float>(kBlock, 0.0f), right = std::vector<float>(kBlock, 0.0f);
        ULONG hasData = 0;
    };
    void Render(Pair *out, ULONG value = 0) {
        AtDispatch dispatch;
        EXPECT_EQ(send->MixStereo(out->left.data(), out->right.data(), &out->hasData, kBlock, value), STATUS_SUCCESS);
    }

    CReverbSend *send = nullptr;
};

TEST_F(ReverbSendTest, GainsFollowTheSourceDirection) {
    struct Case {
        const char *name;
        float direction[3];
        float stereo[2];
        float quad[4];
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, 1}, {0.5f, 0.5f}, {0.568f, 0.568f, 0.098f, 0.098f}},
        {"at the right", {1, 0, 0}, {0.0f, 1.0f}, {0.098f, 0.568f, 0.098f, 0.568f}},
        {"behind", {0, 0, -1}, {0.5f, 0.5f}, {0.098f, 0.098f, 0.568f, 0.568f}},
    };
    for (const Case &c : cases) {
        send->SetRoomGain(1.0f, c.direction);
        send->SetSendLevels(0x7FFF, 0x7FFF);
        send->StereoGains();
        EXPECT_NEAR(send->Gains()[0], c.stereo[0], 1e-3) << c.name;
        EXPECT_NEAR(send->Gains()[1], c.stereo[1], 1e-3) << c.name;
        send->QuadGains();
        for (int o = 0; o < 4; ++o) EXPECT_NEAR(send->Gains()[o], c.quad[o], 1e-3) << c.name << " output " << o;
    }
    const float ahead[3] = {0, 0, 1};
    send->SetRoomGain(4.0f, ahead);
    EXPECT_EQ(send->RoomGain(), 1.0f) << "a room gain above 1 is taken as 1";
}

TEST_F(ReverbSendTest, GainChangesCrossFadeOverTheBlock) {
    const float ahead[3] = {0, 0, 1};
    send->SetSendLevels(0xFFFF, 0xFFFF);
    send->SetRoomGain(0.5f, ahead);
    Push();
    Pair first;
    Render(&first);  // fades in from silence
    for (ULONG i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(first.left[i], float(i) / kBlock * 0.5f * float(i + 1), 1e-3) << i;
    }
    EXPECT_EQ(first.hasData, 1u);

    Push();
    Pair steady;
    Render(&steady);
    for (ULONG i = 0; i < kBlock; ++i) ASSERT_NEAR(steady.left[i], 0.5f * float(i + 1), 1e-3) << i;

    send->SetRoomGain(0.25f, ahead);
    Push();
    Pair fade;
    Render(&fade);
    for (ULONG i = 0; i < kBlock; ++i) {
        const float w = float(i) / kBlock;
        ASSERT_NEAR(fade.left[i], ((1.0f - w) * 0.5f + w * 0.25f) * float(i + 1), 1e-3) << i;
    }
}

TEST_F(ReverbSendTest, SilentRoomAddsNothingAndKeepsWhatOthersMixed) {
    const float ahead[3] = {0, 0, 1};
    send->SetSendLevels(0x7FFF, 0x7FFF);
    send->SetRoomGain(0.0f, ahead);
    Push();
    Pair warm;
    Render(&warm);  // takes the change (a fade between two silent gains)
    Push();
    Pair filled;
    filled.left.assign(kBlock, 3.0f);
    filled.right.assign(kBlock, -3.0f);
    filled.hasData = 1;
    Render(&filled);
    EXPECT_EQ(filled.left, std::vector<float>(kBlock, 3.0f));
    EXPECT_EQ(filled.right, std::vector<float>(kBlock, -3.0f));

    Push();
    Pair empty;
    empty.left.assign(kBlock, 7.0f);
    Render(&empty);
    EXPECT_EQ(empty.left, std::vector<float>(kBlock, 0.0f)) << "outputs without data are cleared";
    EXPECT_EQ(empty.hasData, 1u);
}

TEST_F(ReverbSendTest, OnlyAPushedConnectedSendRenders) {
    const float ahead[3] = {0, 0, 1};
    send->SetSendLevels(0xFFFF, 0xFFFF);
    send->SetRoomGain(1.0f, ahead);
    struct Case {
        const char *name;
        bool push, connected;
        ULONG value;
    };
    const Case cases[] = {
        {"no block pushed", false, true, 0},
        {"skip argument", true, true, 1},
        {"not connected", true, false, 0},
    };
    for (const Case &c : cases) {
        if (c.connected)
            send->Connect();
        else
            send->Disconnect();
        if (c.push) Push();
        Pair out;
        out.left.assign(kBlock, 5.0f);
        Render(&out, c.value);
        EXPECT_EQ(out.left, std::vector<float>(kBlock, 5.0f)) << c.name;
        EXPECT_EQ(out.hasData, 0u) << c.name;
        // The next period takes what the case left pushed.
        send->Connect();
        Pair drain;
        Render(&drain);
    }
}

TEST_F(ReverbSendTest, DirectPathIsFilteredInPlaceAndRoomPathKeepsAMonoCopy) {
    send->SetDirectFilter(0, 5000.0f);
    send->SetRoomFilter(-1000, 5000.0f);
    const std::vector<float> kept = Push();
    for (ULONG i = 0; i < kBlock; ++i) ASSERT_NEAR(kept[i], float(i + 1), 1e-6) << "copying direct path";
    const SendFilter *room = send->RoomFilter();
    ASSERT_EQ(room->Kind, ULONG(SEND_FILTER_LOWPASS));
    // The room copy is the one-pole of the input.
    float y = 0;
    for (ULONG i = 0; i < kBlock; ++i) {
        y = room->A * y + room->B * (float(i + 1) + 1e-12f);
        ASSERT_NEAR(send->RoomSignal()[i], y, 1e-3) << i;
    }

    // A stereo buffer: the room copy is the mean of both channels.
    CReverbSend *stereo = new CReverbSend();
    stereo->Reset();
    ASSERT_EQ(stereo->Init(22050, 64, 2), 1u);
    std::vector<float> block(128);
    for (ULONG i = 0; i < 64; ++i) {
        block[2 * i] = 1.0f;
        block[2 * i + 1] = 3.0f;
    }
    {
        AtDispatch dispatch;
        stereo->PushBlock(block.data(), block.data(), 64);
    }
    EXPECT_FLOAT_EQ(stereo->RoomSignal()[10], 2.0f);
    EXPECT_FLOAT_EQ(block[21], 3.0f);
    EXPECT_EQ(stereo->Release(), 0u);
}

TEST_F(ReverbSendTest, FourOutputsCrossFadeOverOneEngineBlock) {
    CReverbSend *quad = new CReverbSend();
    quad->Reset();
    // 22050 Hz: one engine block is 64 frames; the mixer asks for 128.
    ASSERT_EQ(quad->Init(22050, 128, 1), 1u);
    quad->Connect();
    const float right[3] = {1, 0, 0};
    quad->SetRoomGain(1.0f, right);
    std::vector<float> block(128, 1.0f);
    std::vector<std::vector<float>> out(4, std::vector<float>(128, 0.0f));
    ULONG front = 0, rear = 0;
    {
        AtDispatch dispatch;
        quad->PushBlock(block.data(), block.data(), 128);
        quad->MixQuad(out[0].data(), out[1].data(), &front, out[2].data(), out[3].data(), &rear, 128, 0);
    }
    const float fr = (1.0f + 0.707f) * 0.333f;
    EXPECT_NEAR(out[1][32], fr * 32.0f / 64.0f, 1e-4) << "half-way through the fade-in";
    EXPECT_NEAR(out[1][64], fr, 1e-4) << "constant after one engine block";
    EXPECT_NEAR(out[1][127], fr, 1e-4);
    EXPECT_EQ(front, 1u);
    EXPECT_EQ(rear, 1u);
    EXPECT_EQ(quad->Flags() & (REVERB_SEND_LAST_FOUR | REVERB_SEND_PUSHED), ULONG(REVERB_SEND_LAST_FOUR));
    EXPECT_EQ(quad->Release(), 0u);
}

}  // namespace
