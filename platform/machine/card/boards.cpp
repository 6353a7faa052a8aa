#include "boards.h"

namespace machine::card {

namespace {

constexpr uint16_t kMaker = kBoardMakerVendorId;
constexpr uint8_t kBothAc97 = 0x30;
constexpr uint8_t kSecondaryAc97 = 0x20;
constexpr uint8_t kPrimaryAc97 = 0x10;

// Revision 14 reads as the 5161 on the boards whose driver variant says so and as the 5160
// elsewhere; 15 is the 5161 and 12 the older 5159. Straps sit on GPIO bits 4-5.
const std::vector<BoardDescription> kBoards = {
    {"A", "1796Spi", kMaker, 0x8269, 15, 6, kBothAc97, 0x0000, 0x00, JackLine::kNone},
    {"B", "4398", kMaker, 0x82B7, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kInputsBit0},
    {"C", "1796Spi", kMaker, 0x8275, 15, 6, kBothAc97, 0x0000, 0x00, JackLine::kGpioBit5},
    {"D", "1796Hdmi", kMaker, 0x8314, 15, 6, kBothAc97, 0x0020, 0x00, JackLine::kInputsBit0},
    {"E", "4398", kMaker, 0x834F, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kInputsBit0},
    {"F", "4398", kMaker, 0x835C, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kNone},
    {"G", "1796Hp", kMaker, 0x835D, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kInputsBit0},
    {"H", "1796Hp", kMaker, 0x838E, 14, 6, kBothAc97, 0x0010, 0x00, JackLine::kInputsBit0},
    {"I", "HdmiIcp", kMaker, 0x835E, 15, 6, kSecondaryAc97, 0x0000, 0x00, JackLine::kNone},
    {"J", "GpioRelay", kMaker, 0x8428, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kGpioBit4},
    {"K", "1796x4362", kMaker, 0x8467, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kInputsBit0},
    {"L", "4245", kMaker, 0x8521, 15, 6, kSecondaryAc97, 0x0000, 0x00, JackLine::kGpioBit4},
    {"7284:9761", "default", 0x7284, 0x9761, 12, 2, kPrimaryAc97, 0x0000, 0x00, JackLine::kNone},
    {"7284:9781", "default", 0x7284, 0x9781, 14, 6, kPrimaryAc97, 0x0000, 0x00, JackLine::kNone},
    {"7284:9783", "4396x4362", 0x7284, 0x9783, 14, 6, kBothAc97, 0x0000, 0x00, JackLine::kNone},
    {"5431:017A", "5385", 0x5431, 0x017A, 15, 6, kPrimaryAc97, 0x0000, 0x00, JackLine::kNone},
    {"generic", "default", kMaker, 0x0001, 15, 6, 0x00, 0x0000, 0x00, JackLine::kNone},
};

}  // namespace

const std::vector<BoardDescription> &Boards() { return kBoards; }

const BoardDescription *FindBoard(std::string_view name) {
    for (const BoardDescription &b : kBoards)
        if (name == b.name) return &b;
    return nullptr;
}

const BoardDescription &DefaultBoard() { return kBoards.front(); }

}  // namespace machine::card
