#include <gtest/gtest.h>

#include <vector>

#include "chips_test_driver.h"
#include "machine/card/card_links.h"

using machine::Scheduler;
using machine::kMicrosecond;
using machine::kMillisecond;
using machine::Nanoseconds;
using machine::card::CardLinks;
using machine::card::ChipSetForVariant;
using machine::card::ControllerEvents;
using chips_test::LinkDriver;
using Bytes = std::vector<uint8_t>;

namespace {

struct LatchCounter : ControllerEvents {
    void LatchStatus(uint16_t bits) override {
        if (bits & 0x1000) ++mpu;
    }
    int mpu = 0;
};

struct ChipsBoardController : ::testing::Test {
    Scheduler s;
    LatchCounter events;
    CardLinks links{ChipSetForVariant("1796Hdmi", 0x20), &events, s};
    LinkDriver d{s, links};

    // The driver's byte send: tight status polling for up to 50 ms, then the byte.
    bool SendByte(bool command, uint8_t byte) {
        const Nanoseconds start = s.Now();
        while (s.Now() - start < 50 * kMillisecond) {
            if ((d.Rd(0xA1, 1) & 0x40) == 0) {
                d.Wr(command ? 0xA1 : 0xA0, 1, byte);
                return true;
            }
        }
        return false;
    }
    void SendAll(const Bytes &bytes) {
        for (uint8_t b : bytes) ASSERT_TRUE(SendByte(false, b));
    }
    // Waits up to 50 ms (25 us steps) for a received byte and returns it, or -1.
    int ReceiveByte() {
        const Nanoseconds start = s.Now();
        while (d.Rd(0xA1, 1) & 0x80) {
            if (s.Now() - start >= 50 * kMillisecond) return -1;
            s.Stall(25 * kMicrosecond);
        }
        return int(d.Rd(0xA0, 1));
    }
    Bytes Drain() {
        Bytes out;
        while ((d.Rd(0xA1, 1) & 0x80) == 0) out.push_back(uint8_t(d.Rd(0xA0, 1)));
        return out;
    }
    void EnterUart() {
        ASSERT_TRUE(SendByte(true, 0xFF));
        ASSERT_EQ(ReceiveByte(), 0xFE);
        ASSERT_TRUE(SendByte(true, 0x3F));
        ASSERT_EQ(ReceiveByte(), 0xFE);
    }
};

}  // namespace

TEST_F(ChipsBoardController, ResetAndUartModeAreEachAcknowledged) {
    EXPECT_FALSE(links.Mpu().UartMode());
    EXPECT_EQ(d.Rd(0xA1, 1) & 0xC0, 0x80u);  // nothing received, ready to take a byte
    EnterUart();
    EXPECT_TRUE(links.Mpu().UartMode());
    s.Advance(kMillisecond);
    EXPECT_EQ(events.mpu, 2);  // each acknowledgement latched the receive status
    EXPECT_TRUE(Drain().empty());

    // UART mode ignores every command but reset.
    ASSERT_TRUE(SendByte(true, 0x3F));
    s.Advance(kMillisecond);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(links.Mpu().UartMode());
}

TEST_F(ChipsBoardController, FramedCommandsAreLoggedAndAnsweredOk) {
    EnterUart();
    s.Advance(kMillisecond);
    const int before = events.mpu;
    SendAll({0xFB, 0xEF, 0x74, 0x01, 0x01, 0x60});                          // power on
    SendAll({0xFB, 0xEF, 0x54, 0x05, 0x00, 0x02, 0x00, 0x00, 0x01, 0x46});  // 48 kHz PCM, HDMI off
    const auto &log = links.Controller()->Commands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].framed);
    EXPECT_EQ(log[0].bytes, (Bytes{0x74, 0x01, 0x01}));
    EXPECT_EQ(log[1].bytes, (Bytes{0x54, 0x05, 0x00, 0x02, 0x00, 0x00, 0x01}));
    EXPECT_EQ(links.Controller()->Power(), 1);
    EXPECT_EQ(links.Controller()->Format(), (Bytes{0x00, 0x02, 0x00, 0x00, 0x01}));
    EXPECT_EQ(links.Controller()->BadFrames(), 0u);

    s.Advance(10 * kMillisecond);
    EXPECT_EQ(Drain(), (Bytes{'O', 'K', 'O', 'K'}));
    EXPECT_EQ(events.mpu - before, 4);
}

TEST_F(ChipsBoardController, BadChecksumIsNotTakenAsACommand) {
    EnterUart();
    SendAll({0xFB, 0xEF, 0x74, 0x01, 0x00, 0x60});  // power off with the power-on checksum
    EXPECT_EQ(links.Controller()->BadFrames(), 1u);
    EXPECT_TRUE(links.Controller()->Commands().empty());
    EXPECT_EQ(links.Controller()->Power(), -1);
    s.Advance(10 * kMillisecond);
    EXPECT_TRUE(Drain().empty());

    SendAll({0xFB, 0xEF, 0x74, 0x01, 0x00, 0x5F});  // the next good frame still parses
    ASSERT_EQ(links.Controller()->Commands().size(), 1u);
    EXPECT_EQ(links.Controller()->Power(), 0);
    EXPECT_EQ(links.Controller()->Received().size(), 12u);
}

TEST_F(ChipsBoardController, RawBytesAreLoggedAsRawCommandsSplitByIdleGaps) {
    EnterUart();
    SendAll({0x10, 0x20, 0x30});
    s.Advance(10 * kMillisecond);
    SendAll({0xFB, 0x41});  // a lone header byte is raw data too
    const auto &log = links.Controller()->Commands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].framed);
    EXPECT_EQ(log[0].bytes, (Bytes{0x10, 0x20, 0x30}));
    EXPECT_EQ(log[1].bytes, (Bytes{0xFB, 0x41}));
    s.Advance(10 * kMillisecond);
    EXPECT_TRUE(Drain().empty());  // raw commands get no answer
}

TEST_F(ChipsBoardController, ProgrammedReplyReachesTheReceiveFifoByteByByte) {
    links.Controller()->SetReply(0x74, {'A', 'B', 'O', 'K'});
    EnterUart();
    s.Advance(kMillisecond);
    const int before = events.mpu;
    SendAll({0xFB, 0xEF, 0x74, 0x01, 0x01, 0x60});
    const Nanoseconds sent = s.Now();
    s.Advance(chips_test::kMicrosecond);
    EXPECT_TRUE(Drain().empty());  // not before the controller's answer time
    s.AdvanceTo(sent + links.Controller()->kDefaultReplyDelay);
    EXPECT_EQ(Drain(), (Bytes{'A'}));  // bytes follow one wire time apart
    s.Advance(3 * links.Mpu().ByteTime());
    EXPECT_EQ(Drain(), (Bytes{'B', 'O', 'K'}));
    EXPECT_EQ(events.mpu - before, 4);
}

TEST_F(ChipsBoardController, StuckPortRefusesEveryByte) {
    links.Mpu().SetStuckBusy(true);
    EXPECT_EQ(d.Rd(0xA1, 1) & 0x40, 0x40u);
    const Nanoseconds start = s.Now();
    EXPECT_FALSE(SendByte(true, 0xFF));
    EXPECT_GE(s.Now() - start, 50 * kMillisecond);
    d.Wr(0xA1, 1, 0xFF);  // written regardless: lost
    s.Advance(kMillisecond);
    EXPECT_EQ(links.Mpu().LostWrites(), 1u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(events.mpu, 0);
}

TEST_F(ChipsBoardController, PortTakesOneByteAtATimeAndDropsDataOutsideUartMode) {
    ASSERT_TRUE(SendByte(false, 0x74));  // not in UART mode: nobody takes it
    EXPECT_TRUE(links.Mpu().Sent().empty());
    EXPECT_EQ(d.Rd(0xA1, 1) & 0x40, 0x40u);  // still shifting that byte out
    s.Stall(links.Mpu().ByteTime());
    EXPECT_EQ(d.Rd(0xA1, 1) & 0x40, 0u);
    d.Wr(0xA1, 1, 0xFF);
    d.Wr(0xA1, 1, 0x3F);  // written while the reset is still going out: lost
    EXPECT_EQ(links.Mpu().LostWrites(), 1u);
    EXPECT_FALSE(links.Mpu().UartMode());
}
