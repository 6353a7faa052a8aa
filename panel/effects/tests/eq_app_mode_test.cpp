// The equaliser page under the main window's application modes: on the board that hides a user
// preset per mode, the list control leaves that preset out (its name in any letter case) while the
// mode is active, and the page's own choice comes back when the mode ends.
#include <gtest/gtest.h>

#include "effect_tab_fixture.h"

namespace effecttest {
namespace {

class EqAppModeTest : public EffectTabTest {
protected:
    paneltest::Board TheBoard() const override { return {"J", kBoardPavik, true}; }
    void SetUp() override {
        EffectTabTest::SetUp();
        if (HasFatalFailure()) return;
        WriteFile(kPresetFile,
                  "[VTL_EQ]\r\nCustomerEQCount=3\r\nCurrentEQMode=13\r\nComboSelectMode=1\r\n"
                  "EQITEMNAME0=cod-3\r\nEQITEMNAME0_Data0=65536\r\n"
                  "EQITEMNAME1=Pop\r\nEQITEMNAME1_Data1=131072\r\n"
                  "EQITEMNAME2=NOS-2\r\nEQITEMNAME2_Data2=196608\r\n");
        const int pop[10] = {0, 131072, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(pop));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(1));
    }
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> out;
        HWND list = ::GetDlgItem(EqWnd(), IDC_EQ_USER_LIST);
        const int n = int(::SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[300] = {};
            ::SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(EqAppModeTest, AModeHidesItsPresetFromTheListAndTheEndRestoresThePagesChoice) {
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    ASSERT_EQ(ListTexts(), (std::vector<std::string>{"cod-3", "Pop", "NOS-2"}));
    ASSERT_EQ(Eq()->GetPresetIndex(), 13);

    ClickControl(hwnd_, IDC_MAIN_MODE_MUSIC);
    ASSERT_EQ(theApp.GetAppMode(), kAppModeMusic);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Pop", "NOS-2"}));
    EXPECT_EQ(Eq()->GetUserPresets().GetSize(), 3) << "the entry stays in the list";
    ClickControl(hwnd_, IDC_MAIN_MODE_GAME);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"cod-3", "Pop"}));

    ClickControl(hwnd_, IDC_MAIN_MODE_GAME);
    ASSERT_EQ(theApp.GetAppMode(), kAppModeNone);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"cod-3", "Pop", "NOS-2"}));
    EXPECT_EQ(Eq()->GetPresetIndex(), 13) << "the page's choice before the mode";
    EXPECT_TRUE(Eq()->IsUserDefined());

    main_->DestroyWindow();
    main_ = nullptr;
    user::RunUntilIdle();
    EXPECT_EQ(Preset("EQITEMNAME0"), "cod-3") << "hidden entries stay in the file";
    EXPECT_EQ(Preset("CustomerEQCount"), "3");
}

}  // namespace
}  // namespace effecttest
