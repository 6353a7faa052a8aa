// The serial, two-wire and AC'97 links as the chips behind them see them, and the routing of the
// analog outputs by jack and output mode on each board variant.
#include <algorithm>

#include "chip_fixture.h"

namespace {

using adaptertest::g_log;
using machine::kMicrosecond;

class CodecLinks : public adaptertest::ChipMachine {
protected:
    // The commands written to the AC'97 command register since mark.
    std::vector<uint32_t> Ac97Commands(size_t mark) {
        std::vector<uint32_t> out;
        for (const Write &w : WritesSince(mark))
            if (w.offset == 0xDC && w.size == 4) out.push_back(w.value);
        return out;
    }
};

TEST_F(CodecLinks, StuckSerialPortTimesOutWithoutWriting) {
    Boot("A");
    Card().links().Serial().SetStuckBusy(true);
    const size_t mark = Mark();
    const machine::Nanoseconds start = Now();
    EXPECT_EQ(Access()->WriteSerialWord(0x124C, 0x81), STATUS_IO_TIMEOUT);
    const machine::Nanoseconds waited = Now() - start;
    EXPECT_EQ(Access()->WriteSerialDword(0x300181, 0x9F), STATUS_IO_TIMEOUT);
    for (const Write &w : WritesSince(mark)) EXPECT_FALSE(w.offset >= 0x98 && w.offset <= 0x9C) << w.offset;
    // 1024 polls a microsecond apart; each poll's port read costs bus time of its own.
    EXPECT_GE(waited, 1024 * kMicrosecond);
    EXPECT_LE(waited, 2500 * kMicrosecond);
    // Once the port is free again the frame goes out.
    Card().links().Serial().SetStuckBusy(false);
    EXPECT_EQ(Access()->WriteSerialWord(0x124C, 0x81), STATUS_SUCCESS);
    EXPECT_EQ(Serial(0x81)->Reg(0x12), 0x4C);
}

TEST_F(CodecLinks, SerialFramesWaitForTheFrameBefore) {
    Boot("generic");
    // Back-to-back 16-bit frames: the second waits out the first's shifting time.
    Card().links().Serial().SetBitTime(1 * kMicrosecond);
    EXPECT_EQ(Access()->WriteSerialWord(0x2380, 0x81), STATUS_SUCCESS);
    EXPECT_EQ(Access()->WriteSerialWord(0x2410, 0x81), STATUS_SUCCESS);
    EXPECT_EQ(Card().links().Serial().RefusedFrames(), 0u);
    EXPECT_EQ(Serial(0x81)->Reg(3), 0x80);
    EXPECT_EQ(Serial(0x81)->Reg(4), 0x10);
}

TEST_F(CodecLinks, TwoWireWordFillsTwoRegisters) {
    Boot("B");
    EXPECT_EQ(Access()->WriteTwoWireWord(6, 0x2524, 0x30), STATUS_SUCCESS);
    EXPECT_EQ(TwoWire(0x30)->Reg(6), 0x24);
    EXPECT_EQ(TwoWire(0x30)->Reg(7), 0x25);
    EXPECT_EQ(Access()->WriteTwoWireByte(2, 1, 0x9E), STATUS_SUCCESS);
    EXPECT_EQ(TwoWire(0x9E)->Reg(2), 1);
    EXPECT_EQ(TwoWire(0x30)->Reg(2), 0) << "the address picks the chip";
}

TEST_F(CodecLinks, MaskedAc97WriteReadsFirstAndKeepsTheOtherBits) {
    Boot("A");
    machine::card::chips::Ac97Link &link = Card().links().Ac97();
    link.Codec(1).LinkWrite(0x7A, 0xC5A5);
    size_t mark = Mark();
    EXPECT_EQ(Access()->WriteCodecRegister(1, 0x7A, 0x1000, 0x3000), STATUS_SUCCESS);
    EXPECT_EQ(link.Codec(1).Reg(0x7A), 0xD5A5);
    std::vector<uint32_t> commands = Ac97Commands(mark);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0] & 0xFFFF0000u, 0x01FA0000u) << "a read of register 0x7A of codec 1 (bit 23 set)";
    EXPECT_EQ(commands[1], 0x017AD5A5u) << "the merged write, without the read flag";

    // The full mask writes without reading.
    mark = Mark();
    EXPECT_EQ(Access()->WriteCodecRegister(0, 0x02, 0x8008, 0xFFFF), STATUS_SUCCESS);
    commands = Ac97Commands(mark);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 0x00028008u);
    EXPECT_EQ(link.Codec(0).Reg(0x02), 0x8008);

    USHORT value = 0;
    EXPECT_EQ(Access()->ReadCodecRegister(0, 0x02, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x8008);
}

TEST_F(CodecLinks, SilentAc97CodecIsAskedTwiceThenReported) {
    Boot("A");
    machine::card::chips::Ac97Link &link = Card().links().Ac97();
    link.SetCodecPresent(0, false);
    const uint64_t before = link.CommandCount();
    const machine::Nanoseconds start = Now();
    USHORT value = 0;
    EXPECT_EQ(Access()->ReadCodecRegister(0, 0x02, &value), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(link.CommandCount() - before, 2u);
    EXPECT_LE(Now() - start, 300 * kMicrosecond);
    // A write that nobody acknowledges still reports success, after its one retry.
    EXPECT_EQ(Access()->WriteCodecRegister(0, 0x02, 0, 0xFFFF), STATUS_SUCCESS);
    EXPECT_EQ(link.CommandCount() - before, 4u);
}

// ---- Jack routing ----

struct RoutingCase {
    const char *board;
    LONG outputMode;
    UCHAR jack;
    ULONG impedance;              // "HpImpedanceModeRear" and "HpImpedanceModeFront"
    int attenuation;              // both '1796' registers 16 and 17 at 0x98; -1: not written
    int codecAttenuation;         // '4245' registers 10 and 11; -1: not written
    uint16_t gpioMask, gpioBits;  // what the GPIO data word holds under the mask afterwards
    int relayWord;                // relay board logic register 0x1A; -1: not written
};

const RoutingCase kRouting[] = {
    {"G", 4, 1, 0, 0xE9, -1, 0, 0, -1},        // 1796Hp, front jack, front trim
    {"G", 0, 0, 0, 0xFF, -1, 0, 0, -1},        // 1796Hp, rear speakers
    {"G", 1, 0, 1, 0xF3, -1, 0, 0, -1},        // 1796Hp, rear headphones, impedance 1
    {"K", 0, 0, 0, 0xFE, -1, 0, 0, -1},        // 1796x4362, rear speakers
    {"K", 1, 1, 3, 0xE7, -1, 0, 0, -1},        // 1796x4362, front headphones, impedance 3
    {"K", 1, 0, 2, 0xFF, -1, 0, 0, -1},        // 1796x4362, impedance 2 is not a mode
    {"J", 0, 0, 0, -1, -1, 0x80, 0x80, 0x08},  // relay board, rear jack
    {"J", 0, 1, 0, -1, -1, 0x80, 0x00, 0x00},  // relay board, front jack
    {"L", 1, 0, 0, -1, 32, 0x80, 0x80, -1},    // serial codec, rear headphones, impedance 0
    {"L", 1, 1, 1, -1, 14, 0x80, 0x00, -1},    // front headphones, impedance 1
    {"L", 4, 1, 0, -1, 11, 0x80, 0x00, -1},    // front jack, front trim
    {"L", 0, 0, 0, -1, 0, 0x80, 0x00, -1},     // rear speakers
    {"I", 1, 0, 0, -1, -1, 0x01, 0x01, -1},    // HDMI board, headphones
    {"I", 0, 0, 0, -1, -1, 0x01, 0x00, -1},       {"generic", 0, 1, 0, -1, -1, 0x02, 0x02, -1},
    {"generic", 0, 0, 0, -1, -1, 0x02, 0x00, -1},
};

class JackRouting : public CodecLinks, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(JackRouting, ReachesTheBoardsChips) {
    const RoutingCase &c = GetParam();
    PresetSetting(u"HpImpedanceModeRear", c.impedance);
    PresetSetting(u"HpImpedanceModeFront", c.impedance);
    Boot(c.board);
    machine::card::chips::ConverterChip *dac = TwoWire(0x98);
    machine::card::chips::ConverterChip *codec = Serial(0x8F);
    machine::card::chips::ConverterChip *relay = Serial(0x11);
    for (auto *chip : {dac, codec, relay})
        if (chip != nullptr) chip->ClearLog();

    LONG mode = c.outputMode;
    UCHAR jack = c.jack;
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &mode), STATUS_SUCCESS);
    ASSERT_EQ(Parameter(kAdapterParameterJackSelect, &jack), STATUS_SUCCESS);

    if (c.attenuation >= 0) {
        ASSERT_NE(dac, nullptr);
        EXPECT_EQ(dac->Reg(16), c.attenuation);
        EXPECT_EQ(dac->Reg(17), c.attenuation);
    } else if (dac != nullptr) {
        EXPECT_TRUE(dac->Writes().empty());
    }
    if (c.codecAttenuation >= 0) {
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->Reg(10), c.codecAttenuation);
        EXPECT_EQ(codec->Reg(11), c.codecAttenuation);
    }
    if (c.relayWord >= 0) {
        ASSERT_NE(relay, nullptr);
        ASSERT_FALSE(relay->Writes().empty());
        EXPECT_EQ(relay->Writes().back().reg, 0x1Au);
        EXPECT_EQ(relay->Writes().back().value, c.relayWord);
    }
    if (c.gpioMask != 0) {
        EXPECT_EQ(Gpio() & c.gpioMask, c.gpioBits);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, JackRouting, ::testing::ValuesIn(kRouting),
                         [](const ::testing::TestParamInfo<RoutingCase> &info) {
                             std::string name = info.param.board;
                             name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
                             return name + "_" + std::to_string(info.index);
                         });

TEST_F(CodecLinks, BoardWithoutSwitchesRoutesNothing) {
    Boot("7284:9783");
    const size_t mark = Mark();
    LONG mode = 1;
    UCHAR jack = 1;
    EXPECT_EQ(Parameter(kAdapterParameterOutputMode, &mode), STATUS_SUCCESS);
    EXPECT_EQ(Parameter(kAdapterParameterJackSelect, &jack), STATUS_SUCCESS);
    EXPECT_TRUE(WritesSince(mark).empty());
}

TEST_F(CodecLinks, RelayMismatchStartsTheAntiPopSequenceOnce) {
    GiveTimer();
    Boot("K");
    LONG headphones = 1;
    // Rear jack with headphones wants relay bits 0x02 on this board; the relay lines are outputs.
    Access()->WriteRegisterWord(0xA8, 0x82 | 0x31, 0x82 | 0x31);
    Access()->WriteRegisterWord(0xA6, 0x02, 0x82);
    // Let the output delay of the start end first.
    scheduler_.Advance(machine::Nanoseconds(Adapter()->AntiPopDelay(kAntiPopOutput) * 100) + 10 * machine::kMillisecond);
    ASSERT_EQ(Adapter()->AntiPopCookie(kAntiPopOutput), -1);
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &headphones), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopSpeaker), -1) << "relays already right";
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopOutput), -1);

    Access()->WriteRegisterWord(0xA6, 0x80 | 0x31, 0x82 | 0x31);
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &headphones), STATUS_SUCCESS);
    const LONG speaker = Adapter()->AntiPopCookie(kAntiPopSpeaker);
    const LONG output = Adapter()->AntiPopCookie(kAntiPopOutput);
    EXPECT_NE(speaker, -1);
    EXPECT_NE(output, -1);
    EXPECT_EQ(Gpio() & 0x31, 0) << "anti-pop lines dropped until the delay has passed";
    // Both delays run now: a second mismatch registers nothing more.
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &headphones), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopSpeaker), speaker);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopOutput), output);
    const ULONGLONG longest =
        std::max(Adapter()->AntiPopDelay(kAntiPopOutput), Adapter()->AntiPopDelay(kAntiPopSpeaker));
    scheduler_.Advance(machine::Nanoseconds(longest * 100) + 10 * machine::kMillisecond);
    EXPECT_EQ(Gpio() & 0x31, 0x31) << "the anti-pop lines are up again";
    EXPECT_EQ(Gpio() & 0x82, 0x02) << "the rear headphone relay";
}

TEST_F(CodecLinks, SerialCodecPathGetsItsFrameAfterTheGain) {
    Boot("L");
    Adapter()->MarkSerialCodecPathUp();
    machine::card::chips::ConverterChip *codec = Serial(0x8F);
    codec->ClearLog();
    UCHAR front = 1;
    ASSERT_EQ(Parameter(kAdapterParameterJackSelect, &front), STATUS_SUCCESS);
    ASSERT_FALSE(codec->Writes().empty());
    EXPECT_EQ(codec->Writes().back().reg, 0x06u);
    EXPECT_EQ(codec->Writes().back().value, 0x21);
}

}  // namespace
