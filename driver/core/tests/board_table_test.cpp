// The board table against the boards the card can be: every board the card model names a driver
// variant for is found by its subsystem id with that variant, and the others are unknown.
#include <gtest/gtest.h>

#include <cstring>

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
        EXPECT_EQ(board.row != nullptr, named) << card.name;
    }
}

TEST(BoardTable, RowsChangeOnlyWhatTheyName) {
    // Board A names its variant, codec set and anti-pop mask; everything else keeps the defaults.
    BoardDescription board;
    InitBoardDescription(&board);
    board.hdmiSupport = 1;  // read from the registry before the table
    ApplyBoardTable(KLEVRA_BOARD_MAKER_VENDOR_ID, BoardA, &board);
    EXPECT_EQ(board.codecSetCode, 2);
    EXPECT_EQ(board.outputCodecCount, 4);
    EXPECT_EQ(board.outputAntiPopDelayMs, 300u);
    EXPECT_EQ(board.gpioAntiPopMask, 0x0100);
    EXPECT_EQ(board.hdmiSupport, 1);
    EXPECT_EQ(board.recordSilence, 0);

    // Board G writes "no" into HDMI: the registry's value is overridden.
    InitBoardDescription(&board);
    board.hdmiSupport = 1;
    ApplyBoardTable(KLEVRA_BOARD_MAKER_VENDOR_ID, BoardG, &board);
    EXPECT_EQ(board.hdmiSupport, 0);
    EXPECT_EQ(board.codecSetCode, -1);

    // An unknown subsystem keeps every default.
    InitBoardDescription(&board);
    ApplyBoardTable(0x1234, 0x5678, &board);
    EXPECT_EQ(board.row, nullptr);
    EXPECT_EQ(board.codecSetCode, -1);
    EXPECT_EQ(board.outputCodecCount, 4);
    EXPECT_EQ(board.gpioAntiPopMask, 0);
    // The board maker's vendor with another vendor's device is no row either.
    EXPECT_EQ(FindBoardRow(KLEVRA_BOARD_MAKER_VENDOR_ID, 0x9761), nullptr);
    EXPECT_NE(FindBoardRow(0x7284, 0x9761), nullptr);
}

}  // namespace
