#include <gtest/gtest.h>

#include <vector>

#include "machine/card/card_links.h"

using machine::Scheduler;
using machine::kMicrosecond;
using machine::kMillisecond;
using machine::Nanoseconds;
using machine::card::CardLinks;
using machine::card::ChipSetForVariant;
using machine::card::chips::kIcpEntryCode;
using Bytes = std::vector<uint8_t>;

namespace {

// The controller's GPIO registers (masked byte writes to 0xA6 and 0xA8) with the card's wiring,
// and the driver's programming sequences bit by bit, waits as stalls.
class IcpProgrammer {
public:
    IcpProgrammer(Scheduler &s, CardLinks &links, uint32_t t = 200, uint32_t t2 = 100)
        : s_(s), links_(links), t_(t), t2_(t2) {
        Direction(0xC0, 0xC0);  // start-up: CLK and DAT are outputs
    }

    // Operation 1 as the adapter runs it around the programmer.
    void Program(const Bytes &image, uint16_t entry = kIcpEntryCode) {
        Data(0x20, 0x20);
        Wait(t2_);
        EnterIcpMode(entry);
        SendIcpSetup();
        ProgramRomImage(image);
        Data(0x00, 0x20);
    }
    // Operation 3; returns the index of the first mismatching byte, or -1 when all n agree.
    int Verify(const Bytes &image, size_t n) {
        Data(0x20, 0x20);
        Wait(t2_);
        EnterIcpMode(kIcpEntryCode);
        const int result = VerifyRomImage(image, n);
        Data(0x00, 0x20);
        s_.Stall(50 * kMillisecond);
        Data(0x20, 0x20);
        s_.Stall(50 * kMillisecond);
        Data(0x00, 0x20);
        return result;
    }
    // Operation 4.
    void Hold() {
        Data(0x20, 0x20);
        Wait(t2_);
        EnterIcpMode(kIcpEntryCode);
        Wait(t2_);
        Wait(t2_);
        const uint32_t bits = 0x26u << 8;  // address 0, command 0x26, data 0: 31 bits
        for (int i = 30; i >= 0; --i) {
            Dat((bits >> i) & 1);
            Wait(t_);
            Clk(0);
            Wait(t_ + t2_);
            Clk(1);
            Wait(2 * t_);
        }
        Wait(t2_);
        Clk(0);
        Wait(3000 * t_);
        Clk(1);
        Wait(500 * t_);
        Data(0x00, 0x20);
    }

private:
    void Data(uint8_t value, uint8_t mask) {
        s_.ChargeBusAccess();
        data_ = (data_ & ~mask) | (value & mask);
        links_.OnGpioOutputs(data_, dir_);
    }
    void Direction(uint8_t value, uint8_t mask) {
        s_.ChargeBusAccess();
        dir_ = (dir_ & ~mask) | (value & mask);
        links_.OnGpioOutputs(data_, dir_);
    }
    uint8_t ReadGpio() {
        s_.ChargeBusAccess();
        const uint16_t in = links_.InputLevels(0);
        return ((data_ & dir_) | (in & ~dir_)) & 0xFF;
    }
    void Wait(uint32_t us) { s_.Stall(us * kMicrosecond); }
    void Dat(int b) { Data(b ? 0x80 : 0, 0x80); }
    void Clk(int b) { Data(b ? 0x40 : 0, 0x40); }

    void CommandBit(int b) {
        Dat(b);
        Wait(t2_);
        Clk(0);
        Wait(t_ + t2_);
        Clk(1);
        Wait(2 * t_);
    }
    void SetupBit(int b) {
        Dat(b);
        Wait(t2_);
        Clk(0);
        Wait(t_);
        Clk(1);
        Wait(t_ + t2_);
    }
    void DataBit(int b) {
        Dat(b);
        Clk(0);
        Wait(t_);
        Clk(1);
        Wait(t_);
    }
    int ReadBit() {
        Clk(0);
        Wait(t_);
        Clk(1);
        Wait(t_);
        return (ReadGpio() >> 7) & 1;
    }
    void CommandBits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) CommandBit((value >> i) & 1);
    }
    void DataBits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) DataBit((value >> i) & 1);
    }

    void EnterIcpMode(uint16_t entry) {
        Wait(t2_);
        CommandBits(entry, 16);
        Wait(500);
    }
    void SendIcpSetup() {
        Wait(t2_);
        CommandBits(0xFD00, 16);
        Wait(t_);
        CommandBits(0x21, 7);
        Wait(t_);
        for (int i = 7; i >= 0; --i) SetupBit((0xBC >> i) & 1);
        Wait(t2_);
        Dat(1);
        Clk(0);
        Wait(20);
        Clk(1);
        Wait(30);
    }
    void ProgramRomImage(const Bytes &image) {
        Wait(t2_);
        Wait(t2_);
        CommandBits(0, 16);
        Wait(t2_);
        CommandBits(0x21, 7);
        Wait(t2_);
        Wait(t2_);
        for (uint8_t byte : image) {
            Wait(t2_);
            DataBits(byte, 8);
            Dat(0);
            Clk(0);
            Wait(t2_);
            Clk(1);
            Wait(t_);
        }
    }
    int VerifyRomImage(const Bytes &image, size_t n) {
        Direction(0xC0, 0xC0);
        DataBits(0, 16);
        DataBits(0x0A, 7);
        for (size_t i = 0; i < n; ++i) {
            Direction(0x40, 0xC0);
            int byte = 0;
            for (int b = 0; b < 8; ++b) byte = (byte << 1) | ReadBit();
            const bool same = byte == image[i];
            Direction(0xC0, 0xC0);
            Dat(0);
            Clk(0);
            Wait(20);
            Clk(1);
            if (!same) return int(i);
        }
        return -1;
    }

    Scheduler &s_;
    CardLinks &links_;
    uint32_t t_, t2_;
    uint8_t data_ = 0, dir_ = 0;
};

Bytes TestImage(size_t n) {
    Bytes image(n);
    uint32_t x = 0x12345678;
    for (uint8_t &b : image) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return image;
}

struct ChipsFlashRom : ::testing::Test {
    Scheduler s;
    CardLinks links{ChipSetForVariant("HdmiIcp"), nullptr, s};
    IcpProgrammer icp{s, links};
};

}  // namespace

TEST_F(ChipsFlashRom, ProgrammedImageReadsBackIdentical) {
    links.Flash()->Load(Bytes(links.Flash()->Size(), 0x5A));  // an older image in the ROM
    const Bytes image = TestImage(600);
    icp.Program(image);

    EXPECT_FALSE(links.Flash()->InSession());
    EXPECT_EQ(links.Flash()->BytesProgrammed(), image.size());
    EXPECT_EQ(Bytes(links.Flash()->Contents().begin(), links.Flash()->Contents().begin() + image.size()), image);
    EXPECT_EQ(links.Flash()->Byte(image.size()), 0xFF);  // the set-up frame erased the old image
    EXPECT_EQ(icp.Verify(image, image.size()), -1);
}

TEST_F(ChipsFlashRom, VerificationFindsACorruptedByte) {
    const Bytes image = TestImage(300);
    icp.Program(image);
    links.Flash()->Corrupt(173, 0x10);
    EXPECT_EQ(icp.Verify(image, image.size()), 173);
    links.Flash()->Corrupt(173, 0x10);
    EXPECT_EQ(icp.Verify(image, image.size()), -1);  // and the same lines read it clean again
}

TEST_F(ChipsFlashRom, WrongEntryCodeOpensNoSession) {
    const Bytes image = TestImage(16);
    icp.Program(image, kIcpEntryCode ^ 0x0100);
    EXPECT_EQ(links.Flash()->Refusals(), 1u);
    EXPECT_EQ(links.Flash()->BytesProgrammed(), 0u);
    EXPECT_EQ(links.Flash()->Byte(0), 0xFF);
    EXPECT_EQ(icp.Verify(image, image.size()), 0);
}

TEST_F(ChipsFlashRom, HoldCommandIsTakenWithItsLongClockPulse) {
    const Bytes image = TestImage(32);
    icp.Program(image);
    icp.Hold();
    EXPECT_EQ(links.Flash()->Holds(), 1u);
    EXPECT_GE(links.Flash()->LastHoldPulse(), 3000 * 200 * kMicrosecond);
    EXPECT_EQ(links.Flash()->BytesProgrammed(), image.size());  // holding writes nothing
    EXPECT_EQ(icp.Verify(image, image.size()), -1);
}

TEST_F(ChipsFlashRom, LinesFollowTheGpioRegisters) {
    links.OnGpioOutputs(0x00A0, 0x00C0);  // mode line raised by its data bit alone
    EXPECT_TRUE(links.LineHigh("icp_dat"));
    EXPECT_FALSE(links.LineHigh("icp_clk"));
    EXPECT_FALSE(links.LineDriven("icp_mode"));
    EXPECT_TRUE(links.Flash()->InSession());
    links.OnGpioOutputs(0x0000, 0x00C0);
    EXPECT_FALSE(links.Flash()->InSession());
}
