// The Wave line's channel values there and back: what the mixer layer makes of two channel values
// (volume and a whole-number balance) and what the monitor sends from those.
#include <gtest/gtest.h>

#include "mixer_api.h"

namespace {

struct RoundTrip {
    DWORD mixerLeft, mixerRight;
    int volume, balance;
    int sentLeft, sentRight;
};

// The steps of the balance make the values sent differ slightly from the mixer's; the
// arithmetic is in double precision with truncation, and the left-heavy side takes the product
// as a whole number before dividing (65535 x 25 / 50 gives 32767).
const RoundTrip kRoundTrips[] = {
    {40000, 40000, 40000, 50, 40000, 40000},
    {65535, 32768, 65535, 25, 65535, 32767},
    {30000, 60000, 60000, 75, 30000, 60000},
    {20000, 30000, 30000, 66, 20399, 30000},
    {0, 65535, 65535, 100, 0, 65535},
    {12345, 0, 12345, 0, 12345, 0},
    {0, 0, 0, 50, 0, 0},
};

TEST(WaveLineLevels, ChannelValuesGoThroughVolumeAndBalanceAndBack) {
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(testing::Message() << "mixer " << c.mixerLeft << ", " << c.mixerRight);
        int volume = -7, balance = -7;
        CMixerApi::ChannelsToVolumeBalance(c.mixerLeft, c.mixerRight, &volume, &balance);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(balance, c.balance);
        int left = -7, right = -7;
        CMixerApi::VolumeBalanceToChannels(volume, balance, &left, &right);
        EXPECT_EQ(left, c.sentLeft);
        EXPECT_EQ(right, c.sentRight);
    }
}

// A one-channel line reads balance -1: its volume goes out on both sides, never a negative one.
TEST(WaveLineLevels, AOneChannelLineSendsItsVolumeOnBothSides) {
    for (int volume : {0, 1, 30000, 65535}) {
        int left = -7, right = -7;
        CMixerApi::VolumeBalanceToChannels(volume, CMixerApi::kBalanceMono, &left, &right);
        EXPECT_EQ(left, volume);
        EXPECT_EQ(right, volume);
    }
}

}  // namespace
