// Which board a device instance id names: its subsystem key, completed by the board maker's vendor
// id from the program's resources, found in any letter case, the first row of the table winning.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "board_identification.h"
#include "machine/card/boards.h"
#include "user_mode_fixture.h"

namespace {

struct IdCase {
    const char *name;
    const char *instance_id;
    int code;  // kBoardUnknown: no board
};

const IdCase kIds[] = {
    {"Q7", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_82697F21&REV_0F\\4&1A2B3C4D&0&00E1", kBoardQ7},
    {"LowerCase", "pci\\ven_6a4b&dev_4980&subsys_834f7f21&rev_0e\\4&1a2b3c4d&0&00e1", kBoardK2},
    {"MixedCase", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_835e7F21&REV_0F", kBoardKessoNurel},
    {"M3R", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_85227F21", kBoardM3R},
    {"P5VZ", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_855E7F21", kBoardP5VZ},
    {"AnotherMakersSubsystem", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_82697284&REV_0F", kBoardUnknown},
    {"UnknownBoard", "PCI\\VEN_6A4B&DEV_4980&SUBSYS_00017F21&REV_0F", kBoardUnknown},
    // Keys of two boards in one id: the earlier row of the table wins, wherever the key stands.
    {"TwoKeys", "X\\SUBSYS_835E7F21&SUBSYS_82697F21", kBoardQ7},
    {"Empty", "", kBoardUnknown},
};

// The test runs as the program, whose resources hold the vendor setting.
class AsTonvale : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        program_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Vantrel\\Tonvale.exe");
    }
    void TearDown() override {
        program_.reset();
        UserModeTest::TearDown();
    }
    std::unique_ptr<win32::ProcessContext> program_;
};

TEST_F(AsTonvale, TheVendorSettingIsTheSubsystemVendorOfTheCardsBoards) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04X", unsigned(machine::card::kBoardMakerVendorId));
    EXPECT_EQ(std::string(BoardMakerSubsysVendor()), expected);
}

class BoardMatch : public AsTonvale, public ::testing::WithParamInterface<IdCase> {};

TEST_P(BoardMatch, TheSubsystemKeyOfTheInstanceIdNamesTheBoard) {
    int code = kBoardUnknown;
    BOOL matched = MatchBoardSubsysId(GetParam().instance_id, BoardMakerSubsysVendor(), &code);
    EXPECT_EQ(matched, BOOL(GetParam().code != kBoardUnknown));
    EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Ids, BoardMatch, ::testing::ValuesIn(kIds),
                         [](const auto &info) { return std::string(info.param.name); });

using BoardVendorSetting = UserModeTest;

TEST_F(BoardVendorSetting, ThatIsNotFourDigitsMatchesNothing) {
    int code = kBoardUnknown;
    EXPECT_FALSE(MatchBoardSubsysId("PCI\\VEN_6A4B&DEV_4980&SUBSYS_82697F21", "", &code));
    EXPECT_FALSE(MatchBoardSubsysId("PCI\\VEN_6A4B&DEV_4980&SUBSYS_82697F21", "7F2", &code));
    EXPECT_EQ(code, kBoardUnknown);
}

}  // namespace
