// The front-panel box on the started driver: the radio button of the driver's front-panel type
// is checked, a click sets the driver at once (again when clicked again), a failed set is only
// logged, and a card without a front-panel type gets an empty box.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "card_dialog_fixture.h"
#include "driver_control.h"
#include "front_panel_config_dlg.h"
#include "klevra_control.h"
#include "outside.h"
#include "vtdevice.h"

namespace {

using skintest::CardDialogTest;

const char kTitle[] = "Front Panel Setting";

class FrontPanelBox : public CardDialogTest {
protected:
    void SetUp() override {
        CardDialogTest::SetUp();
        SetTexts({"IDS_TIP_FRONTPANEL_SETTING", "IDS_TIP_FRONTPANEL_MSG", "IDC_FRONTPANEL_HDA", "IDC_FRONTPANEL_AC97",
                  "IDS_MESSAGEBOX_DEFAULT_CAPTION", "IDS_MESSAGEBOX_DEFAULT_CONTENT"});
    }
    void TearDown() override {
        EndProgram(kTitle);
        EndProgram("");
        CardDialogTest::TearDown();
    }
    // The box's title is set with its skin: a box left empty keeps the template's empty title.
    HWND OpenBox(const char *title = kTitle) {
        return Open(
            []() {
                CFrontPanelConfigDlg dlg(NULL);
                dlg.SetButtonStyle(0);
                return int(dlg.DoModal());
            },
            title, 0);
    }
    static DWORD DriverType() {
        paneltest::DriverControl driver;
        return driver.Get<VT_FRONT_PANEL_MODE>(ControlItem::FrontPanelTypeProperty).type & 0xFF;
    }
    static void SetDriverType(DWORD type) {
        paneltest::DriverControl driver;
        driver.Set(ControlItem::FrontPanelTypeProperty, VT_FRONT_PANEL_MODE{0, type});
    }
    static int Checked(HWND box, int id) { return int(::SendMessageA(::GetDlgItem(box, id), BM_GETCHECK, 0, 0)); }
};

// Board L's front panel is HD audio or AC97.
class FrontPanelBoxOnL : public FrontPanelBox {
protected:
    std::string Board() const override { return "L"; }
};

TEST_F(FrontPanelBoxOnL, TheDriversTypeIsCheckedAndEveryClickSetsTheDriver) {
    SetDriverType(kFrontPanelAc97);
    HWND box = OpenBox();
    ASSERT_NE(box, nullptr);
    for (int waited = 0; !::GetDlgItem(box, IDOK) && waited < 2000; waited += 10) RunFor(10);
    EXPECT_EQ(Checked(box, IDC_FRONTPANEL_HDA_BUTTON), BST_UNCHECKED);
    EXPECT_EQ(Checked(box, IDC_FRONTPANEL_AC97_BUTTON), BST_CHECKED);
    char text[64] = {};
    ::GetWindowTextA(::GetDlgItem(box, IDC_FRONTPANEL_HDA_BUTTON), text, sizeof text);
    EXPECT_STREQ(text, "T:IDC_FRONTPANEL_HDA");
    ::GetWindowTextA(::GetDlgItem(box, IDC_FRONTPANEL_AC97_BUTTON), text, sizeof text);
    EXPECT_STREQ(text, "T:IDC_FRONTPANEL_AC97");
    // Placed before the skin sizes the box: 30 pixels in from the template's width.
    const RECT hda = ChildRect(box, IDC_FRONTPANEL_HDA_BUTTON), ac97 = ChildRect(box, IDC_FRONTPANEL_AC97_BUTTON);
    EXPECT_EQ(std::vector<LONG>({hda.left, hda.top, hda.bottom, ac97.left, ac97.top, ac97.bottom}),
              std::vector<LONG>({30, 85, 105, 30, 105, 125}));
    EXPECT_EQ(hda.right, ac97.right);
    EXPECT_GT(ac97.right, ac97.left + 100);
    EXPECT_TRUE(Logged("CDriverInstance::GetInstance()->VT_GetFrontPanelMode SUCCESS, type(1) \n"));
    Desktop("front_panel_box.png");

    ClickChild(box, IDC_FRONTPANEL_HDA_BUTTON);
    RunFor(10);
    EXPECT_EQ(DriverType(), DWORD(kFrontPanelHda)) << "set at once";
    EXPECT_EQ(Checked(box, IDC_FRONTPANEL_AC97_BUTTON), BST_UNCHECKED);
    EXPECT_TRUE(Logged("CFrontPanelConfigDlg::OnCommand ENTER\n"));
    EXPECT_TRUE(Logged("### CFrontPanelConfigDlg::OnButtonHDA ENTER\n"));

    ClickChild(box, IDC_FRONTPANEL_AC97_BUTTON);
    RunFor(10);
    EXPECT_EQ(DriverType(), DWORD(kFrontPanelAc97));

    // Another program changes the type; a click on the checked button sets it again.
    SetDriverType(kFrontPanelHda);
    ClickChild(box, IDC_FRONTPANEL_AC97_BUTTON);
    RunFor(10);
    EXPECT_EQ(DriverType(), DWORD(kFrontPanelAc97));

    // A refused set is logged and the box stays.
    outside::SetVtMethodFailure(IID_IVtFrontPanelSelect, 4, E_FAIL);
    ClickChild(box, IDC_FRONTPANEL_HDA_BUTTON);
    RunFor(10);
    outside::SetVtMethodFailure(IID_IVtFrontPanelSelect, 4, S_OK);
    EXPECT_EQ(DriverType(), DWORD(kFrontPanelAc97));
    EXPECT_TRUE(Logged("### CFrontPanelConfigDlg::DoCheckFPType Set FAILED!\n"));
    EXPECT_TRUE(::IsWindow(box));

    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK));
}

// Board A has no front-panel type: the box comes without skin, texts or buttons.
TEST_F(FrontPanelBox, WithoutAFrontPanelTypeTheBoxIsEmpty) {
    HWND box = OpenBox("");
    ASSERT_NE(box, nullptr);
    RunFor(50);
    EXPECT_EQ(::GetDlgItem(box, IDC_FRONTPANEL_HDA_BUTTON), nullptr);
    EXPECT_EQ(::GetDlgItem(box, IDC_FRONTPANEL_AC97_BUTTON), nullptr);
    EXPECT_EQ(::GetDlgItem(box, IDOK), nullptr);
    EXPECT_TRUE(Logged("CDriverInstance::GetInstance()->VT_GetFrontPanelMode FAIL ! \n"));
    ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Result(), DWORD(IDCANCEL));
}

}  // namespace
