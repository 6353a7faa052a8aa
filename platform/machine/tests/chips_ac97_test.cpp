#include <gtest/gtest.h>

#include "chips_test_driver.h"
#include "machine/card/card_links.h"

using machine::Scheduler;
using machine::kMicrosecond;
using machine::kMillisecond;
using machine::card::CardLinks;
using machine::card::ChipSetForVariant;
using chips_test::LinkDriver;

namespace {

struct ChipsAc97Link : ::testing::Test {
    Scheduler s;
    CardLinks links{ChipSetForVariant("1796x4362"), nullptr, s};
    LinkDriver d{s, links};
};

}  // namespace

TEST_F(ChipsAc97Link, WriteThenReadRoundTripsOnBothCodecs) {
    for (uint8_t codec : {0, 1}) {
        SCOPED_TRACE(int(codec));
        EXPECT_TRUE(d.WriteCodec(codec, 0x62, 0x180F + codec));
        uint16_t value = 0xFFFF;
        EXPECT_TRUE(d.ReadCodec(codec, 0x62, value));
        EXPECT_EQ(value, 0x180F + codec);
        EXPECT_EQ(links.Ac97().Codec(codec).Reg(0x62), 0x180F + codec);
    }
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x0E), 0x8008);  // neighbours keep their reset values
}

TEST_F(ChipsAc97Link, MaskedWriteKeepsTheBitsOutsideTheMask) {
    ASSERT_TRUE(d.WriteCodec(1, 0x7A, 0xC5A5));
    ASSERT_TRUE(d.WriteCodec(1, 0x7A, 0x1000, 0x3000));
    EXPECT_EQ(links.Ac97().Codec(1).Reg(0x7A), 0xD5A5);
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x7A), 0x0000);
}

TEST_F(ChipsAc97Link, StatusBitsFollowTheCommandAfterTheDelay) {
    links.Ac97().SetCompletionDelay(40 * kMicrosecond);
    s.SetBusAccessCost(0);
    d.Wr(0xDC, 4, 0x00000000 | 0x18 << 16 | 0x0808);  // write codec 0 register 0x18
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 0u);
    s.Stall(39 * kMicrosecond);
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 0u);
    s.Stall(kMicrosecond);
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 2u);  // write done only

    d.Wr(0xDC, 4, 1u << 24 | 0x80u << 16 | 0x7Cu << 16 | 0xFFFF);  // read codec 1 0x7C
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 0u);                               // the new command cleared both
    EXPECT_EQ(d.Rd(0xDC, 2), 0xFFFFu);                               // nothing read yet
    s.Stall(40 * kMicrosecond);
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 1u);
    EXPECT_EQ(d.Rd(0xDC, 2), 0x414Cu);
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x18), 0x0808);
}

TEST_F(ChipsAc97Link, AbsentCodecNeverCompletes) {
    links.Ac97().SetCodecPresent(1, false);
    EXPECT_EQ(links.Ac97PresenceBits(), 0x10);
    EXPECT_FALSE(d.WriteCodec(1, 0x1C, 0x0000));
    uint16_t value = 0xFFFF;
    EXPECT_FALSE(d.ReadCodec(1, 0x7C, value));
    EXPECT_EQ(value, 0xFFFF);  // 0xDC still holds the command's data word
    s.Advance(10 * kMillisecond);
    EXPECT_EQ(d.Rd(0xD3, 1) & 3, 0u);
    EXPECT_EQ(links.Ac97().Codec(1).Reg(0x1C), 0x8000);  // untouched
    // The present codec still answers.
    EXPECT_TRUE(d.ReadCodec(0, 0x7E, value));
    EXPECT_EQ(value, 0x4770);
}

TEST_F(ChipsAc97Link, CodecSlowerThanTheDriversWindowIsNotAcknowledged) {
    links.Ac97().SetCompletionDelay(300 * kMicrosecond);
    EXPECT_FALSE(d.WriteCodec(0, 0x02, 0x0000));  // both attempts time out
    EXPECT_EQ(links.Ac97().CommandCount(), 2u);
    s.Advance(kMillisecond);
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x02), 0x0000);  // the retried write did land late
}

TEST_F(ChipsAc97Link, VendorIdIsReadOnlyAndRegisterZeroResetsTheCodec) {
    links.Ac97().Codec(0).SetVendorId(0x4352, 0x5943);
    ASSERT_TRUE(d.WriteCodec(0, 0x7C, 0x1234));
    ASSERT_TRUE(d.WriteCodec(0, 0x02, 0x0000));
    uint16_t value = 0;
    ASSERT_TRUE(d.ReadCodec(0, 0x7C, value));
    EXPECT_EQ(value, 0x4352);
    ASSERT_TRUE(d.WriteCodec(0, 0x00, 0x0000));
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x02), 0x8000);
    EXPECT_EQ(links.Ac97().Codec(0).Reg(0x7E), 0x5943);
}

TEST(ChipsAc97, PresenceFollowsTheBoard) {
    Scheduler s;
    CardLinks both(ChipSetForVariant("4398", 0, 0x30), nullptr, s);
    CardLinks secondary(ChipSetForVariant("HdmiIcp", 0, 0x20), nullptr, s);
    CardLinks none(ChipSetForVariant("default", 0, 0x00), nullptr, s);
    EXPECT_EQ(both.Ac97PresenceBits(), 0x30);
    EXPECT_EQ(secondary.Ac97PresenceBits(), 0x20);
    EXPECT_EQ(none.Ac97PresenceBits(), 0x00);
    LinkDriver d(s, secondary);
    uint16_t value = 0;
    EXPECT_FALSE(d.ReadCodec(0, 0x7C, value));
    EXPECT_TRUE(d.ReadCodec(1, 0x7C, value));
}
