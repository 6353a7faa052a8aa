// The chips behind the controller, reached through the card's port window as the driver reaches them.
#include "card_fixture.h"

namespace card_test {

class CardWithBoard : public CardTest {
protected:
    CardWithBoard() : CardTest(*FindBoard("B")) {}
};

TEST_F(CardWithBoard, TwoWireWriteThroughThePortWindowLandsInTheBoardsDac) {
    // Board B carries a '4398' DAC at two-wire address 0x9E.
    Write8(0x91, 8);
    Write8(0x92, 0xC0);
    Write8(0x90, 0x9E);
    auto *dac = card_.links().TwoWireChip(0x9E);
    ASSERT_NE(dac, nullptr);
    EXPECT_EQ(dac->Reg(8), 0xC0);
}

TEST_F(CardWithBoard, BoardControllerAcknowledgementLatchesTheMpuInterrupt) {
    Write16(reg::kIrqMask, reg::kIrqMpu);
    Write8(0xA1, 0xFF);  // reset
    scheduler_.Advance(kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus) & reg::kIrqMpu, reg::kIrqMpu);
    EXPECT_EQ(Read8(0xA1) & 0x80, 0) << "a received byte is waiting";
    EXPECT_EQ(Read8(0xA0), 0xFE);
}

TEST_F(CardWithBoard, Ac97PresenceFollowsTheBoard) {
    EXPECT_EQ(Read8(0xD0) & 0x30, card_.links().Ac97PresenceBits() & 0x30);
}

}  // namespace card_test
