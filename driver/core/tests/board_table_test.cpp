// The board table against the boards the card can be: every board the card model names a driver
// variant for is found by its subsystem id with that variant, and the others are unknown.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "board_table.h"
#include "machine/card/boards.h"

namespace {

const char *VariantName(const BoardDescription &b) {
    if (b.Variant4398) return "4398";
    if (b.Variant1796Spi) return "1796Spi";
    if (b.Variant1796Hdmi) return "1796Hdmi";
    if (b.VariantHdmiIcp) return "HdmiIcp";
    if (b.Variant1796Hp) return "1796Hp";
    if (b.VariantGpioRelay) return "GpioRelay";
    if (b.Variant1796x4362) return "1796x4362";
    if (b.Variant4245) return "4245";
    if (b.Variant4396x4362) return "4396x4362";
    if (b.Variant5385) return "5385";
    return "default";
}

TEST(BoardTable, EveryBoardOfTheCardFindsItsVariant) {
    for (const machine::card::BoardDescription &card : machine::card::Boards()) {
        BoardDescription board;
        InitBoardDescription(&board);
        ApplyBoardTable(card.subsystem_vendor, card.subsystem_device, &board);
        EXPECT_STREQ(VariantName(board), card.variant) << card.name;
        const bool named = std::strcmp(card.name, "generic") != 0;
        EXPECT_EQ(board.Row != nullptr, named) << card.name;
    }
}

TEST(BoardTable, RowsChangeOnlyWhatTheyName) {
    // Board A names its variant, codec set and anti-pop mask; everything else keeps the defaults.
    BoardDescription board;
    InitBoardDescription(&board);
    board.HdmiSupport = 1;  // read from the registry before the table
    ApplyBoardTable(KLEVRA_BOARD_MAKER_VENDOR_ID, kBoardA, &board);
    EXPECT_EQ(board.CodecSetCode, 2);
    EXPECT_EQ(board.OutputCodecCount, 4);
    EXPECT_EQ(board.OutputAntiPopDelayMs, 300u);
    EXPECT_EQ(board.GpioAntiPopMask, 0x0100);
    EXPECT_EQ(board.HdmiSupport, 1);
    EXPECT_EQ(board.RecordSilence, 0);

    // Board G writes "no" into HDMI: the registry's value is overridden.
    InitBoardDescription(&board);
    board.HdmiSupport = 1;
    ApplyBoardTable(KLEVRA_BOARD_MAKER_VENDOR_ID, kBoardG, &board);
    EXPECT_EQ(board.HdmiSupport, 0);
    EXPECT_EQ(board.CodecSetCode, -1);

    // An unknown subsystem keeps every default.
    InitBoardDescription(&board);
    ApplyBoardTable(0x1234, 0x5678, &board);
    EXPECT_EQ(board.Row, nullptr);
    EXPECT_EQ(board.CodecSetCode, -1);
    EXPECT_EQ(board.OutputCodecCount, 4);
    EXPECT_EQ(board.GpioAntiPopMask, 0);
    // The board maker's vendor with another vendor's device is no row either.
    EXPECT_EQ(FindBoardRow(KLEVRA_BOARD_MAKER_VENDOR_ID, 0x9761), nullptr);
    EXPECT_NE(FindBoardRow(0x7284, 0x9761), nullptr);
}

}  // namespace

namespace {

// Each capability against the variant test it replaced, for every row of the table and a board no
// row knows.
struct CapabilityCase {
    const char *name;
    BoardCapability capability;
    bool (*expected)(const BoardDescription &b);
};

const CapabilityCase kCapabilityCases[] = {
    {"JackSenseOnGpioInputs", kBoardCapJackSenseOnGpioInputs,
     [](const BoardDescription &b) {
         return bool(b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.Variant1796x4362);
     }},
    {"RecordRelay", kBoardCapRecordRelay,
     [](const BoardDescription &b) {
         return bool(b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.Variant1796x4362);
     }},
    {"OutputRelays", kBoardCapOutputRelays,
     [](const BoardDescription &b) { return bool(b.Variant1796Hp || b.Variant1796x4362); }},
    {"HeadphoneLevelOnDac", kBoardCapHeadphoneLevelOnDac,
     [](const BoardDescription &b) { return bool(b.Variant1796Hp || b.Variant1796x4362); }},
    {"ClockGenerator", kBoardCapClockGenerator,
     [](const BoardDescription &b) { return bool(b.Variant1796Hp || b.Variant1796x4362); }},
    {"HeadphoneImpedance", kBoardCapHeadphoneImpedance,
     [](const BoardDescription &b) { return bool(b.Variant1796Hp || b.Variant1796x4362 || b.Variant4245); }},
    {"ReducedFeatures", kBoardCapReducedFeatures,
     [](const BoardDescription &b) { return bool(b.Variant4398 || b.Variant1796Hp || b.Variant1796x4362); }},
    {"InputFrontEnd", kBoardCapInputFrontEnd,
     [](const BoardDescription &b) { return bool(b.VariantHdmiIcp || b.VariantGpioRelay); }},
    {"RecordAtMost96k", kBoardCapRecordAtMost96k,
     [](const BoardDescription &b) { return bool(b.VariantGpioRelay || b.VariantHdmiIcp); }},
    {"CdInput", kBoardCapCdInput,
     [](const BoardDescription &b) {
         return !(b.Variant4398 || b.Variant1796Hdmi || b.VariantHdmiIcp || b.Variant1796Hp || b.VariantGpioRelay ||
                  b.Variant1796x4362 || b.Variant5385);
     }},
    {"SpdifInput", kBoardCapSpdifInput,
     [](const BoardDescription &b) {
         return !(b.Variant4398 || b.VariantHdmiIcp || b.Variant1796Hp || b.VariantGpioRelay || b.Variant1796x4362);
     }},
    {"SecondMicInput", kBoardCapSecondMicInput,
     [](const BoardDescription &b) {
         return bool(b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.VariantGpioRelay || b.Variant4245);
     }},
    {"EchoCancel", kBoardCapEchoCancel,
     [](const BoardDescription &b) {
         return !b.VariantHdmiIcp && !b.Variant1796Hp && !b.VariantGpioRelay && !b.Variant1796x4362;
     }},
    {"SecondDacPowerDown", kBoardCapSecondDacPowerDown,
     [](const BoardDescription &b) { return bool(b.Variant4398 || b.Variant1796x4362); }},
    {"BoardController", kBoardCapBoardController,
     [](const BoardDescription &b) { return bool(b.Variant1796Hdmi || b.VariantHdmiIcp); }},
    {"RecordEngine2Default", kBoardCapRecordEngine2Default,
     [](const BoardDescription &b) {
         return bool(b.Variant1796Spi || b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.Variant1796x4362 ||
                     b.Variant4396x4362);
     }},
    {"AdcSpeedOnGpioHigh", kBoardCapAdcSpeedOnGpioHigh,
     [](const BoardDescription &b) {
         return bool(b.Variant1796Spi || b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.Variant1796x4362 ||
                     b.Variant4396x4362);
     }},
    {"Revision14Is5161", kBoardCapRevision14Is5161,
     [](const BoardDescription &b) {
         return bool(b.Variant4398 || b.Variant1796Hp || b.VariantGpioRelay || b.Variant1796x4362);
     }},
    {"DacFormatBit3Clear", kBoardCapDacFormatBit3Clear,
     [](const BoardDescription &b) {
         return bool(b.Variant1796Spi || b.Variant1796Hdmi || b.VariantHdmiIcp || b.Variant1796Hp ||
                     b.VariantGpioRelay || b.Variant1796x4362);
     }},
    {"MicSelectOnBoard", kBoardCapMicSelectOnBoard,
     [](const BoardDescription &b) {
         return bool(b.Variant4398 || b.Variant1796Hdmi || b.Variant1796Hp || b.VariantGpioRelay ||
                     b.Variant1796x4362 || b.Variant4245);
     }},
    {"InputSelectRelays", kBoardCapInputSelectRelays,
     [](const BoardDescription &b) { return bool(b.VariantGpioRelay || b.Variant4245); }},
    {"JackStateInterrupt", kBoardCapJackStateInterrupt,
     [](const BoardDescription &b) { return bool(b.VariantGpioRelay || b.Variant4245); }},
    {"BoardControlAtStart", kBoardCapBoardControlAtStart,
     [](const BoardDescription &b) {
         return !(b.Variant4398 || b.Variant1796Hdmi || b.VariantHdmiIcp || b.Variant1796Hp || b.Variant1796x4362 ||
                  b.Variant4245 || b.Variant4396x4362);
     }},
};

TEST(BoardTable, CapabilitiesMatchTheVariantTestsTheyReplace) {
    std::vector<std::pair<USHORT, USHORT>> ids;
    for (ULONG i = 0; i < kBoardTableRowCount; ++i)
        ids.push_back({BoardTable[i].SubsystemVendor, BoardTable[i].SubsystemDevice});
    ids.push_back({0x1234, 0x5678});
    ULONG seen = 0;
    for (const auto &[vendor, device] : ids) {
        BoardDescription board;
        InitBoardDescription(&board);
        ApplyBoardTable(vendor, device, &board);
        for (const CapabilityCase &c : kCapabilityCases) {
            EXPECT_EQ(board.Has(c.capability), c.expected(board))
                << c.name << " on " << std::hex << vendor << ":" << device << " (" << VariantName(board) << ")";
            if (board.Has(c.capability)) seen |= c.capability;
        }
        ULONG named = 0;
        for (const CapabilityCase &c : kCapabilityCases) named |= c.capability;
        EXPECT_EQ(board.Capabilities & ~named, 0u) << "a capability bit without a case";
    }
    for (const CapabilityCase &c : kCapabilityCases) EXPECT_NE(seen & c.capability, 0u) << c.name << " on no board";
}

}  // namespace
