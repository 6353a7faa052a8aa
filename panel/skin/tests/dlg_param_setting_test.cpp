// The S/PDIF menu's upmix box: the check box shows the cached setting, a click stores it at once
// in [CUSTOMER] DDL_UPMIX_PROLIIx (and not in the driver), Cancel does not undo it, and the
// message sits beside a bare check box on the skinned boards and is the check box's text on the
// others.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "card_dialog_fixture.h"
#include "dlg_param_setting.h"
#include "dsp_func_sdk.h"

namespace {

using skintest::CardDialogTest;

const char kTitle[] = "SPDIF";

struct BoardCase {
    const char *name;
    int boardType;
    bool messageAsBody;
};

const BoardCase kBoards[] = {
    {"Q7", 101, false},
    {"M3", 107, false},
    {"Trusk", 105, true},
    {"Trova", 106, true},
    {"Pavik", 109, true},
};

class UpmixBox : public CardDialogTest, public ::testing::WithParamInterface<BoardCase> {
protected:
    int BoardType() const override { return GetParam().boardType; }
    void SetUp() override {
        CardDialogTest::SetUp();
        SetTexts({"IDS_DSP_SPDIF_MENU_MSG_1", "IDS_MESSAGEBOX_DEFAULT_CAPTION", "IDS_MESSAGEBOX_DEFAULT_CONTENT"});
    }
    void TearDown() override {
        EndProgram(kTitle);
        CardDialogTest::TearDown();
    }
    HWND OpenBox() {
        return Open(
            []() {
                CDlgParamSetting dlg(NULL);
                dlg.SetButtonStyle(0);
                return int(dlg.DoModal());
            },
            kTitle, IDC_PARAM_UPMIX);
    }
    std::string Stored() const {
        char value[32] = {};
        ::GetPrivateProfileStringA("CUSTOMER", "DDL_UPMIX_PROLIIx", "<missing>", value, sizeof value, kSettingsFile);
        return value;
    }
    static int Checked(HWND box) {
        return int(::SendMessageA(::GetDlgItem(box, IDC_PARAM_UPMIX), BM_GETCHECK, 0, 0));
    }
};

TEST_P(UpmixBox, AClickStoresTheSettingAtOnceAndTheMessageFollowsTheBoard) {
    const BoardCase &c = GetParam();
    ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(0));
    const std::vector<int32_t> driverBefore = DriverSettingWords(u"DdlUpmix");
    HWND box = OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Checked(box), BST_UNCHECKED) << "the cached setting";

    RECT client{};
    ::GetClientRect(box, &client);
    const RECT check = ChildRect(box, IDC_PARAM_UPMIX);
    char text[256] = {};
    ::GetWindowTextA(::GetDlgItem(box, IDC_PARAM_UPMIX), text, sizeof text);
    if (c.messageAsBody) {
        EXPECT_STREQ(text, "");
        EXPECT_EQ(std::vector<LONG>({check.left, check.top, check.right, check.bottom}),
                  std::vector<LONG>({25, 50, 50, 90}));
    } else {
        EXPECT_STREQ(text, "T:IDS_DSP_SPDIF_MENU_MSG_1");
        EXPECT_EQ(std::vector<LONG>({check.left, check.top, check.right, check.bottom}),
                  std::vector<LONG>({25, 50, client.right - 25, 90}));
    }

    // The message is painted: as the body right of the check box, or as the check box's text.
    const user::Screenshot shot = Desktop(std::string("upmix_box_") + c.name + ".png");
    const RECT message = c.messageAsBody ? RECT{60, 58, client.right - 50, 108} : RECT{45, 50, client.right - 25, 90};
    int dark = 0;
    for (int y = message.top; y < message.bottom; ++y)
        for (int x = message.left; x < message.right; ++x) {
            const COLORREF p = ClientPixel(shot, box, x, y);
            if (GetRValue(p) < 0x50 && GetGValue(p) < 0x50 && GetBValue(p) < 0x50) ++dark;
        }
    EXPECT_GT(dark, 50) << "the message's text";

    ClickChild(box, IDC_PARAM_UPMIX);
    RunFor(10);
    EXPECT_EQ(Checked(box), BST_CHECKED);
    EXPECT_EQ(Stored(), "1") << "stored at once";
    int cached = -1;
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached);
    EXPECT_EQ(cached, 1);
    ClickChild(box, IDC_PARAM_UPMIX);
    RunFor(10);
    EXPECT_EQ(Stored(), "0");
    ClickChild(box, IDC_PARAM_UPMIX);
    RunFor(10);
    EXPECT_EQ(Stored(), "1");

    // The close cross does not undo it.
    ClickChild(box, IDC_MESSAGE_CLOSE);
    EXPECT_EQ(Result(), DWORD(IDCANCEL));
    EXPECT_EQ(Stored(), "1");
    EXPECT_EQ(DriverSettingWords(u"DdlUpmix"), driverBefore) << "the driver is not told";
}

TEST_P(UpmixBox, TheBoxOpensCheckedWhileTheSettingIsOn) {
    ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(1));
    HWND box = OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Checked(box), BST_CHECKED);
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK));
    EXPECT_EQ(Stored(), "1");
}

INSTANTIATE_TEST_SUITE_P(Boards, UpmixBox, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) { return info.param.name; });

}  // namespace
