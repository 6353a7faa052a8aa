#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chips_test_driver.h"
#include "machine/card/card_links.h"

using machine::Scheduler;
using machine::kMicrosecond;
using machine::card::CardLinks;
using machine::card::ChipSet;
using machine::card::ChipSetForVariant;
using machine::card::chips::ChipKind;
using machine::card::chips::ConverterChip;
using chips_test::LinkDriver;

namespace {

struct Send {
    const char *name;
    ChipKind kind;
    bool two_wire;
    uint8_t where;  // two-wire address or serial control byte
    std::function<void(LinkDriver &)> send;
    unsigned reg;
    uint16_t expected;
};

// Each chip with the frame forms the driver sends it.
const Send kSends[] = {
    {"1796 two-wire attenuation", ChipKind::kDac1796, true, 0x98,
     [](LinkDriver &d) { d.WriteTwoWireByte(16, 0xDB, 0x98); }, 16, 0xDB},
    {"1796 two-wire fourth DAC mute", ChipKind::kDac1796, true, 0x9E,
     [](LinkDriver &d) { d.WriteTwoWireByte(18, 0xD1, 0x9E); }, 18, 0xD1},
    {"1796 serial restore frame", ChipKind::kDac1796, false, 0x91,
     [](LinkDriver &d) { d.WriteSerialWord((17 | 0x80) << 8 | 0xF3, 0x91); }, 17, 0xF3},
    {"1796 serial rate frame", ChipKind::kDac1796, false, 0xC1,
     [](LinkDriver &d) { d.WriteSerialWord(0x1401, 0xC1); }, 20, 0x01},
    {"4398 two-wire", ChipKind::kDac4398, true, 0x9E,
     [](LinkDriver &d) { d.WriteTwoWireByte(4, 0x42, 0x9E); }, 4, 0x42},
    {"4362 two-wire", ChipKind::kDac4362, true, 0x30,
     [](LinkDriver &d) { d.WriteTwoWireByte(3, 0xB4, 0x30); }, 3, 0xB4},
    {"4362 serial 24-bit", ChipKind::kDac4362, false, 0x9F,
     [](LinkDriver &d) { d.WriteSerialDword(0x30 << 16 | 6 << 8 | 0x25, 0x9F); }, 6, 0x25},
    {"4396 serial volume", ChipKind::kDac4396, false, 0xA1,
     [](LinkDriver &d) { d.WriteSerialWord((3 | 0x20) << 8 | 0xA0, 0xA1); }, 3, 0xA0},
    {"4245 serial dword", ChipKind::kCodec4245, false, 0x8F,
     [](LinkDriver &d) { d.WriteSerialDword(0x9E0621, 0x8F); }, 6, 0x21},
    {"4245 serial byte writes", ChipKind::kCodec4245, false, 0x8F,
     [](LinkDriver &d) {
         d.Wr(0x9B, 1, 0x9E);
         d.Wr(0x9A, 1, 0x09);
         d.Wr(0x99, 1, 0x18);
         d.Wr(0x98, 1, 0x8F);
     },
     9, 0x18},
    {"8785 serial 9-bit data", ChipKind::kAdc8785, false, 0x31,
     [](LinkDriver &d) { d.WriteSerialWord(7 << 9 | 0x1A1, 0x31); }, 7, 0x1A1},
    {"clock two-wire", ChipKind::kClockPll, true, 0x9C,
     [](LinkDriver &d) { d.WriteTwoWireByte(22, 0x10, 0x9C); }, 22, 0x10},
    {"hdmi front end two-wire", ChipKind::kHdmiFrontEnd, true, 0x34,
     [](LinkDriver &d) { d.WriteTwoWireByte(0x2A, 0x10, 0x34); }, 0x2A, 0x10},
    {"relay board word", ChipKind::kRelayBoardLogic, false, 0x11,
     [](LinkDriver &d) { d.WriteSerialWord(0x1A08, 0x11); }, 0x1A, 0x08},
};

ChipSet OneChip(ChipKind kind, bool two_wire, uint8_t where) {
    ChipSet set;
    if (two_wire) set.two_wire.push_back({kind, where});
    else set.serial.push_back({kind, where});
    return set;
}

}  // namespace

TEST(ChipsLinks, RegisterWriteLandsInTheChipsRegisterFile) {
    for (const Send &c : kSends) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        CardLinks links(OneChip(c.kind, c.two_wire, c.where), nullptr, s);
        LinkDriver d(s, links);
        ConverterChip *chip = c.two_wire ? links.TwoWireChip(c.where) : links.SerialChip(c.where);
        ASSERT_NE(chip, nullptr);
        c.send(d);
        EXPECT_EQ(chip->Reg(c.reg), c.expected);
        ASSERT_EQ(chip->Writes().size(), 1u);  // and nothing else was written
        EXPECT_EQ(chip->IgnoredFrames(), 0u);
    }
}

TEST(ChipsLinks, FrameForAnotherChipAddressOrSelectIsNotTaken) {
    struct Case {
        const char *name;
        ChipKind kind;
        uint8_t control;
        uint32_t frame;
        bool dword;
        uint8_t sent_control;
    } cases[] = {
        {"4362 frame with the 4245's address", ChipKind::kDac4362, 0x9F, 0x9E0625, true, 0x9F},
        {"4245 frame with the 4362's address", ChipKind::kCodec4245, 0x8F, 0x300621, true, 0x8F},
        {"4396 word without its chip bits", ChipKind::kDac4396, 0x81, 0x03A0, false, 0x81},
        {"24-bit chip sent a 16-bit frame", ChipKind::kDac4362, 0x91, 0x0625, false, 0x91},
        {"other select code", ChipKind::kDac4396, 0x81, 0x23A0, false, 0x91},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        ChipSet set = OneChip(c.kind, false, c.control);
        if (c.sent_control != c.control) set.serial.push_back({c.kind, c.sent_control});
        CardLinks links(set, nullptr, s);
        LinkDriver d(s, links);
        const uint16_t before = links.SerialChip(c.control)->Reg(6);
        if (c.dword) d.WriteSerialDword(c.frame, c.sent_control);
        else d.WriteSerialWord(c.frame, c.sent_control);
        EXPECT_TRUE(links.SerialChip(c.control)->Writes().empty());
        EXPECT_EQ(links.SerialChip(c.control)->Reg(6), before);
        EXPECT_EQ(links.Serial().Frames().size(), 1u);  // it did go out on the wire
    }
}

TEST(ChipsLinks, TwoWireWordFillsTwoRegistersAndUnknownAddressGoesUnanswered) {
    Scheduler s;
    CardLinks links(ChipSetForVariant("1796Hp", 0x10), nullptr, s);
    LinkDriver d(s, links);
    d.WriteTwoWireWord(16, 0xF3DB, 0x98);
    EXPECT_EQ(links.TwoWireChip(0x98)->Reg(16), 0xDB);
    EXPECT_EQ(links.TwoWireChip(0x98)->Reg(17), 0xF3);

    d.WriteTwoWireByte(16, 0x55, 0x9A);  // one DAC on this strap setting: nobody at 0x9A
    ASSERT_EQ(links.TwoWire().Transfers().size(), 2u);
    EXPECT_TRUE(links.TwoWire().Transfers()[0].answered);
    EXPECT_FALSE(links.TwoWire().Transfers()[1].answered);
    EXPECT_EQ(links.TwoWireChip(0x98)->Reg(16), 0xDB);
}

TEST(ChipsLinks, SerialPortIsBusyForTheFrameAndTheNextFrameWaits) {
    Scheduler s;
    s.SetBusAccessCost(0);
    CardLinks links(ChipSetForVariant("default"), nullptr, s);
    links.Serial().SetBitTime(kMicrosecond);
    LinkDriver d(s, links);

    ASSERT_TRUE(d.WriteSerialWord(0x2380, 0x81));
    EXPECT_EQ(d.Rd(0x98, 1) & 1, 1u);
    s.Stall(15 * kMicrosecond);
    EXPECT_EQ(d.Rd(0x98, 1) & 1, 1u);
    s.Stall(kMicrosecond);
    EXPECT_EQ(d.Rd(0x98, 1) & 1, 0u);  // 16 bits at 1 us

    // A 24-bit frame keeps it busy for 24 bit times; a start inside that time is refused.
    links.Serial().Attach(0x8F, links.SerialChip(0x81));
    ASSERT_TRUE(d.WriteSerialDword(0x9E0621, 0x8F));
    const auto started = s.Now();
    d.Wr(0x99, 2, 0x2481);
    d.Wr(0x98, 1, 0x81);
    EXPECT_EQ(links.Serial().RefusedFrames(), 1u);
    ASSERT_TRUE(d.WriteSerialWord(0x2481, 0x81));  // the driver's idle wait covers it
    EXPECT_GE(s.Now() - started, 24 * kMicrosecond);
    EXPECT_EQ(links.SerialChip(0x81)->Reg(4), 0x81);
    EXPECT_EQ(links.Serial().Frames().size(), 3u);
}

TEST(ChipsLinks, StuckBusySerialPortNeverAcceptsAFrame) {
    Scheduler s;
    CardLinks links(ChipSetForVariant("default"), nullptr, s);
    LinkDriver d(s, links);
    links.Serial().SetStuckBusy(true);

    const auto start = s.Now();
    EXPECT_FALSE(d.WriteSerialWord(0x23A0, 0x81));
    EXPECT_GE(s.Now() - start, 1024 * kMicrosecond);  // the driver gave up after its 1024 polls
    d.Wr(0x99, 2, 0x23A0);                            // starting a frame anyway is refused
    d.Wr(0x98, 1, 0x81);
    s.Advance(10 * machine::kMillisecond);
    EXPECT_EQ(d.Rd(0x98, 1) & 1, 1u);
    EXPECT_TRUE(links.Serial().Frames().empty());
    EXPECT_EQ(links.Serial().RefusedFrames(), 1u);
    EXPECT_EQ(links.SerialChip(0x81)->Reg(3), 0xFF);  // power-on value kept

    links.Serial().SetStuckBusy(false);
    EXPECT_TRUE(d.WriteSerialWord(0x23A0, 0x81));
    EXPECT_EQ(links.SerialChip(0x81)->Reg(3), 0xA0);
}

TEST(ChipsLinks, BoardVariantsCarryTheirChips) {
    struct Case {
        const char *variant;
        uint16_t straps;
        size_t dacs_1796;
        bool has_4362, has_4398, has_clock, has_hdmi;
        size_t serial_4396;
    } cases[] = {
        {"1796Spi", 0, 4, false, false, false, false, 0},
        {"1796Hdmi", 0x20, 1, true, false, false, false, 0},
        {"1796Hdmi", 0x10, 1, false, false, false, false, 0},
        {"1796Hdmi", 0x00, 4, false, false, false, false, 0},
        {"1796Hp", 0x10, 1, false, false, true, false, 0},
        {"1796Hp", 0x00, 4, false, false, true, false, 0},
        {"1796x4362", 0, 1, true, false, true, false, 0},
        {"4398", 0, 0, true, true, false, false, 0},
        {"HdmiIcp", 0, 0, false, false, false, true, 1},
        {"5385", 0, 0, false, false, false, false, 4},
        {"default", 0, 0, false, false, false, false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " straps " + std::to_string(c.straps));
        Scheduler s;
        CardLinks links(ChipSetForVariant(c.variant, c.straps), nullptr, s);
        size_t n1796 = 0, n4396 = 0;
        while (links.Chip(ChipKind::kDac1796, n1796)) ++n1796;
        while (links.Chip(ChipKind::kDac4396, n4396)) ++n4396;
        EXPECT_EQ(n1796, c.dacs_1796);
        EXPECT_EQ(n4396, c.serial_4396);
        EXPECT_EQ(links.TwoWireChip(0x30) != nullptr, c.has_4362);
        EXPECT_EQ(links.Chip(ChipKind::kDac4398) != nullptr, c.has_4398);
        EXPECT_EQ(links.Chip(ChipKind::kClockPll) != nullptr, c.has_clock);
        EXPECT_EQ(links.TwoWireChip(0x34) != nullptr, c.has_hdmi);
    }
}

TEST(ChipsLinks, ResetRestoresPowerOnStateButKeepsTheRom) {
    Scheduler s;
    CardLinks links(ChipSetForVariant("HdmiIcp"), nullptr, s);
    LinkDriver d(s, links);
    d.WriteTwoWireByte(0x1A, 0x00, 0x34);
    d.WriteTwoWireByte(0x2A, 0x10, 0x34);
    ASSERT_TRUE(d.WriteSerialWord(0x2380, 0x81));
    ASSERT_TRUE(d.WriteCodec(1, 0x1C, 0x0000));
    d.Wr(0xA1, 1, 0xFF);
    links.Flash()->Load({1, 2, 3});

    links.Reset();
    EXPECT_EQ(links.TwoWireChip(0x34)->Reg(0x2A), 0x00);
    EXPECT_EQ(links.SerialChip(0x81)->Reg(3), 0xFF);
    EXPECT_EQ(links.Ac97().Codec(1).Reg(0x1C), 0x8000);
    EXPECT_EQ(d.Rd(0xA1, 1) & 0x80, 0x80u);  // the pending acknowledgement is gone
    s.Advance(machine::kMillisecond);
    EXPECT_EQ(links.Mpu().FifoCount(), 0u);
    EXPECT_EQ(links.Flash()->Byte(2), 3);
}

TEST(ChipsLinks, ChipsSharingATwoWireAddressBothTakeTheTransfer) {
    // Four DACs at 0x98-0x9E and the clock generator, also at 0x9C, on the strapless 1796Hp.
    Scheduler s;
    CardLinks links(ChipSetForVariant("1796Hp", 0x00), nullptr, s);
    LinkDriver d(s, links);
    d.WriteTwoWireByte(22, 0x10, 0x9C);
    EXPECT_EQ(links.Chip(ChipKind::kClockPll)->Reg(22), 0x10);
    EXPECT_EQ(links.TwoWireChip(0x9C, 0)->Reg(22), 0x10);
    EXPECT_EQ(links.TwoWireChip(0x9A)->Reg(22), 0x00);
}

TEST(ChipsLinks, HandlesOnlyTheLinkPorts) {
    Scheduler s;
    CardLinks links(ChipSetForVariant("default"), nullptr, s);
    for (uint32_t offset = 0; offset < 0x100; ++offset) {
        const bool link = (offset >= 0x90 && offset <= 0x93) || (offset >= 0x98 && offset <= 0x9C) ||
                          offset == 0xA0 || offset == 0xA1 || offset == 0xD3 || (offset >= 0xDC && offset <= 0xDF);
        EXPECT_EQ(links.Handles(offset), link) << std::hex << offset;
    }
}
