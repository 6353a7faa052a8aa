// The video-enhancement page, its custom-mode dialog and the version dialog, driven by clicks and
// keys with the agent connected.
#include <gtest/gtest.h>

#include <afxcmn.h>

#include "board_identification.h"
#include "dlg_lumar_version.h"
#include "kesso_dlg_custom.h"
#include "kesso_fixture.h"
#include "vtdevice.h"
#include "kesso_main_wnd.h"
#include "machine/card/card.h"
#include "machine/card/chips/board_controller.h"

#include <algorithm>

namespace kessotest {
namespace {

using outside::LumarRecord;

LumarLinkRecord Record(int parameter, int behavior, int value, const char *text = "") {
    LumarLinkRecord r = {};
    r.Parameter = parameter;
    r.Behavior = behavior;
    r.Value = value;
    lstrcpynA(r.String, text, sizeof(r.String));
    return r;
}

class PageTest : public KessoMachine {
protected:
    void SetUp() override {
        KessoMachine::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Connect());
        CRect client;
        host_.GetClientRect(&client);
        page_ = std::make_unique<CKessoMainWnd>();
        ASSERT_TRUE(page_->Create(&host_, 25, client.bottom - 283, 470, client.bottom - 10, NULL));
        page_->ShowWindow(SW_SHOW);
        // Timer 598 asks the connected agent for its whole state; its answers fill the page.
        Run(2100);
        Run(200);
    }
    void TearDown() override {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
        KessoMachine::TearDown();
    }
    CWnd *Control(UINT id) { return page_->GetDlgItem(id); }
    // The selected look the button shows.
    bool Checked(UINT id) { return static_cast<CxSkinButton *>(Control(id))->m_bSelected != FALSE; }
    int Selection(int type) { return int(Control(IDC_KESSO_MODE_COMBO + 10 * type)->SendMessage(CB_GETCURSEL)); }
    std::string Entry(int type, int index) {
        char text[64] = "";
        Control(IDC_KESSO_MODE_COMBO + 10 * type)->SendMessage(CB_GETLBTEXT, index, LPARAM(text));
        return text;
    }
    bool Visible(UINT id) { return Control(id)->IsWindowVisible(); }
    void ClickControl(UINT id) {
        CRect r;
        Control(id)->GetClientRect(&r);
        user::Click(Control(id)->GetSafeHwnd(), r.Width() / 2, r.Height() / 2);
        Run();
    }
    // What the agent was sent by the action, link messages left out.
    std::vector<LumarRecord> SentBy(const std::function<void()> &action) {
        outside::ClearLumarReceived();
        action();
        Run();
        return AgentRecords();
    }
    std::unique_ptr<CKessoMainWnd> page_;
};

TEST_F(PageTest, TheAgentsStateFillsThePageAfterItConnected) {
    // The request, in order: power, demo, type, then per picture type enable, mode, hotkey and the
    // names of its two custom modes.
    auto received = AgentRecords();
    std::vector<std::pair<int, int>> asked;
    for (const auto &r : received)
        if (r.parameter != 8) asked.push_back({r.parameter, r.behavior});
    const std::vector<std::pair<int, int>> expected = {{1, 0}, {2, 0}, {3, 0}, {4, 8}, {4, 2}, {4, 6}, {4, 4},
                                                       {4, 4}, {5, 8}, {5, 2}, {5, 6}, {5, 4}, {5, 4}, {6, 8},
                                                       {6, 2}, {6, 6}, {6, 4}, {6, 4}};
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(Checked(IDC_KESSO_POWER));
    EXPECT_FALSE(Checked(IDC_KESSO_DEMO));
    EXPECT_TRUE(Checked(IDC_KESSO_LCDTV));
    EXPECT_FALSE(Checked(IDC_KESSO_MONITOR));
    EXPECT_TRUE(Checked(IDC_KESSO_TYPE_ON));
    EXPECT_FALSE(Checked(IDC_KESSO_TYPE_ON + 10));
    // Agent modes 2, 3, 4; custom names replace entries 2 and 3; Custom only on custom modes.
    EXPECT_EQ(Selection(0), 1);
    EXPECT_EQ(Selection(1), 2);
    EXPECT_EQ(Selection(2), 3);
    EXPECT_EQ(Entry(1, 2), "Cinema");
    EXPECT_EQ(Entry(1, 3), "Sports");
    EXPECT_EQ(Entry(0, 0), "Photo A");
    EXPECT_FALSE(Visible(IDC_KESSO_CUSTOM));
    EXPECT_TRUE(Visible(IDC_KESSO_CUSTOM + 10));
    EXPECT_TRUE(Visible(IDC_KESSO_CUSTOM + 20));
    EXPECT_EQ(page_->GetLiveData().m_nCurMode[1], 3);
    EXPECT_EQ(std::string(page_->GetLiveData().m_Modes[1][2].m_strName), "Cinema");
    EXPECT_EQ(page_->GetSavedData().m_nCurMode[1], 1) << "the saved record waits for a commit";

    // Nothing more is asked at the next ticks.
    EXPECT_TRUE(SentBy([&] { Run(4100); }).empty());
}

TEST_F(PageTest, EachUserActionSendsItsRecord) {
    struct Case {
        const char *action;
        std::function<void()> act;
        std::vector<LumarRecord> sent;
    };
    auto choose = [this](int type, int index) {
        return [this, type, index] {
            ASSERT_TRUE(user::ChooseComboItem(Control(IDC_KESSO_MODE_COMBO + 10 * type)->GetSafeHwnd(), index));
        };
    };
    auto hotkey = [this](int type, UINT vk) {
        return [this, type, vk] {
            ClickControl(IDC_KESSO_HOTKEY + 10 * type);
            user::KeyPress(vk);
            Run();
            ClickControl(IDC_KESSO_HOTKEY_SAVE + 10 * type);
        };
    };
    const int ctrlAlt = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 16;
    const Case cases[] = {
        {"demo", [&] { ClickControl(IDC_KESSO_DEMO); }, {{2, 1, 1, ""}}},
        {"LCD TV already checked", [&] { ClickControl(IDC_KESSO_LCDTV); }, {}},
        {"PC monitor", [&] { ClickControl(IDC_KESSO_MONITOR); }, {{3, 1, 1, ""}}},
        {"LCD TV", [&] { ClickControl(IDC_KESSO_LCDTV); }, {{3, 1, 0, ""}}},
        {"photo ON", [&] { ClickControl(IDC_KESSO_TYPE_ON); }, {{4, 9, 0, ""}}},
        {"video ON", [&] { ClickControl(IDC_KESSO_TYPE_ON + 10); }, {{5, 9, 1, ""}}},
        {"photo base A", choose(0, 0), {{4, 3, 1, ""}}},
        {"game custom A", choose(2, 2), {{6, 3, 3, ""}}},
        {"photo hotkey F5", hotkey(0, VK_F5), {{4, 7, ctrlAlt + VK_F5, "Ctrl + F5"}}},
        {"photo hotkey F5 again", [&] { ClickControl(IDC_KESSO_HOTKEY_SAVE); }, {}},
        {"power off", [&] { ClickControl(IDC_KESSO_POWER); }, {{1, 1, 0, "Power"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(SentBy(c.act), c.sent) << c.action;

    const CKesso_Data &live = page_->GetLiveData();
    EXPECT_EQ(live.m_nOn, 0);
    EXPECT_EQ(live.m_nDemo, 1);
    EXPECT_EQ(live.m_nDisplayType, 0);
    EXPECT_EQ(live.m_nTypeOn[0], 0);
    EXPECT_EQ(live.m_nCurMode[0], 1);
    EXPECT_EQ(live.m_nCurMode[2], 3);
    EXPECT_EQ(live.m_nHotkeyVal[0], ctrlAlt + VK_F5);
    EXPECT_FALSE(Visible(IDC_KESSO_CUSTOM));
    EXPECT_TRUE(Visible(IDC_KESSO_CUSTOM + 20));
    // Power off leaves only the power and info buttons working.
    EXPECT_FALSE(Control(IDC_KESSO_DEMO)->IsWindowEnabled());
    EXPECT_FALSE(Control(IDC_KESSO_MODE_COMBO)->IsWindowEnabled());
    EXPECT_FALSE(Control(IDC_KESSO_HOTKEY_SAVE + 20)->IsWindowEnabled());
    EXPECT_TRUE(Control(IDC_KESSO_INFO)->IsWindowEnabled());
    EXPECT_TRUE(SentBy([&] { ClickControl(IDC_KESSO_DEMO); }).empty());
    // The agent kept what it was sent.
    const outside::LumarAgentState agent = outside::LumarAgent();
    EXPECT_EQ(agent.power, 0);
    EXPECT_EQ(agent.mode[2], 3);
    EXPECT_EQ(agent.hotkey_text[0], "Ctrl + F5");
}

TEST_F(PageTest, HotkeyTexts) {
    struct Case {
        WORD vk, modifiers;
        const char *text;
    };
    const Case cases[] = {
        {VK_F5, HOTKEYF_CONTROL | HOTKEYF_ALT, "Ctrl + F5"}, {VK_F12, HOTKEYF_SHIFT, "Shift + F12"},
        {VK_SPACE, HOTKEYF_ALT, ""},                         {0x60, HOTKEYF_ALT, "Alt + Num 0"},
        {0x69, 0, "Num 9"},                                  {'7', HOTKEYF_SHIFT | HOTKEYF_ALT, "Shift + 7"},
        {'Z', HOTKEYF_CONTROL, "Ctrl + Z"},                  {VK_F1, 0, "F1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(CKessoMainWnd::FormatHotkeyText(c.vk, c.modifiers)), c.text) << c.vk;
}

TEST_F(PageTest, AgentAnswersMoveTheControlsOnlyWithinTheModes) {
    HWND agent = Link()->GetAgentWindow();
    // A mode answer equal to the selection changes nothing; an unknown mode selects nothing.
    RecordFromWindow(agent, Record(5, 3, 3));
    RecordFromWindow(agent, Record(4, 3, 9));
    RecordFromWindow(agent, Record(4, 3, 0));
    RecordFromWindow(agent, Record(4, 5, 7, "Nowhere"));
    Run();
    EXPECT_EQ(Selection(1), 2);
    EXPECT_EQ(Selection(0), 1);
    EXPECT_EQ(page_->GetLiveData().m_nCurMode[0], 2);
    // A new mode selects and shows Custom; a name replaces its entry keeping the selection.
    RecordFromWindow(agent, Record(4, 3, 4));
    RecordFromWindow(agent, Record(5, 5, 1, "Stadium"));
    RecordFromWindow(agent, Record(1, 1, 0));
    RecordFromWindow(agent, Record(3, 1, 1));
    RecordFromWindow(agent, Record(6, 9, 0));
    Run();
    EXPECT_EQ(Selection(0), 3);
    EXPECT_TRUE(Visible(IDC_KESSO_CUSTOM));
    EXPECT_EQ(Entry(1, 3), "Stadium");
    EXPECT_EQ(Selection(1), 2);
    EXPECT_FALSE(Checked(IDC_KESSO_POWER));
    EXPECT_FALSE(Control(IDC_KESSO_DEMO)->IsWindowEnabled());
    EXPECT_TRUE(Checked(IDC_KESSO_MONITOR));
    EXPECT_FALSE(Checked(IDC_KESSO_TYPE_ON + 20));
}

TEST_F(PageTest, ACommitWritesTheFileKeepsTheRecordAndTellsTheAgent) {
    ClickControl(IDC_KESSO_DEMO);
    const auto sent = SentBy([&] { page_->ApplySettings(); });
    EXPECT_EQ(sent, std::vector<LumarRecord>({{0, 1, 1, ""}}));
    EXPECT_EQ(page_->GetSavedData().m_nDemo, 1);
    EXPECT_EQ(page_->GetSavedData().m_nCurMode[1], 3);
    const std::string file = ReadFile(std::string(CKessoMainWnd::GetSettingsPath()));
    EXPECT_NE(file.find("<DemoOn>1</DemoOn>"), std::string::npos) << file;

    // A new page reads what was committed.
    page_->DestroyWindow();
    page_ = std::make_unique<CKessoMainWnd>();
    ASSERT_TRUE(page_->Create(&host_, 25, 10, 470, 283, NULL));
    EXPECT_EQ(page_->GetSavedData().m_nDemo, 1);
    EXPECT_EQ(page_->GetLiveData().m_nCurMode[1], 3);
    EXPECT_TRUE(Checked(IDC_KESSO_DEMO));
}

TEST_F(PageTest, TheCustomDialogEditsAWorkingCopyAndOkKeepsIt) {
    // Video custom A (slot 2) is selected.
    std::vector<LumarRecord> opening;
    int savedSaturation = -1;
    RunInsideModal("Custom", [&](HWND dlg) {
        Run(200);
        CKessoDlgCustom *custom = page_->GetOpenCustomDialog();
        ASSERT_NE(custom, nullptr);
        // The agent's answers to the dialog's requests came in: its name for the slot.
        char name[64] = "";
        ::GetDlgItemTextA(dlg, IDC_KESSO_CUSTOM_NAME, name, sizeof(name));
        EXPECT_STREQ(name, "Cinema");
        // An agent value moves a slider without anything sent back.
        opening = AgentRecords();
        outside::ClearLumarReceived();
        RecordFromWindow(Link()->GetAgentWindow(), Record(7, 5, 64));
        Run();
        EXPECT_EQ(custom->GetShownValue(0), 64);
        EXPECT_TRUE(AgentRecords().empty());
        outside::ClearLumarReceived();
        // Saturation dragged: shown while moving, sent on release.
        HWND saturation = ::GetDlgItem(dlg, IDC_KESSO_CUSTOM_SLIDER + 1);
        ASSERT_NE(saturation, nullptr);
        CMySlider *slider = static_cast<CMySlider *>(CWnd::FromHandle(saturation));
        const CPoint grab = slider->m_rcThumb.CenterPoint();
        user::Drag(saturation, grab, CPoint(grab.x + 60, grab.y));
        Run();
        const int dragged = slider->m_nPos;
        EXPECT_GT(dragged, 0);
        EXPECT_EQ(custom->GetShownValue(1), dragged);
        EXPECT_EQ(custom->GetWorkingCopy().m_nSaturation, dragged);
        const auto afterDrag = AgentRecords();
        ASSERT_FALSE(afterDrag.empty());
        EXPECT_EQ(afterDrag.back(), (LumarRecord{7, 7, dragged, ""}));
        savedSaturation = dragged;
        // Base B chosen by the user; the name typed over.
        ASSERT_TRUE(user::ChooseComboItem(::GetDlgItem(dlg, IDC_KESSO_CUSTOM_BASE), 1));
        ::SetDlgItemTextA(dlg, IDC_KESSO_CUSTOM_NAME, "Late film");
        Run();
        CRect ok;
        ::GetClientRect(::GetDlgItem(dlg, IDOK), &ok);
        user::Click(::GetDlgItem(dlg, IDOK), ok.Width() / 2, ok.Height() / 2);
        Run();
    });
    outside::ClearLumarReceived();
    ClickControl(IDC_KESSO_CUSTOM + 10);
    std::vector<LumarRecord> records = opening;
    for (const auto &r : AgentRecords()) records.push_back(r);
    ASSERT_GE(records.size(), 4u);
    // The dialog asks for the name, the base and the five values.
    const std::vector<LumarRecord> asked = {{7, 14, 2, ""}, {7, 2, 0, ""}, {7, 0, 0, ""}, {7, 4, 0, ""},
                                            {7, 6, 0, ""},  {7, 8, 0, ""}, {7, 10, 0, ""}, {7, 12, 0, ""}};
    EXPECT_EQ(std::vector<LumarRecord>(opening.begin(), opening.begin() + std::min(opening.size(), asked.size())),
              asked);
    EXPECT_EQ(records.front(), (LumarRecord{7, 14, 2, ""}));
    EXPECT_EQ(records[1], (LumarRecord{7, 2, 0, ""}));
    EXPECT_NE(std::find(records.begin(), records.end(), LumarRecord{7, 1, 1, ""}), records.end());
    EXPECT_EQ(records[records.size() - 2], (LumarRecord{7, 3, 0, "Late film"}));
    EXPECT_EQ(records.back(), (LumarRecord{7, 15, 1, ""}));
    const CKesso_Mode_Param &mode = page_->GetLiveData().m_Modes[1][2];
    EXPECT_EQ(std::string(mode.m_strName), "Late film");
    EXPECT_EQ(mode.m_nBaseOn, 1);
    EXPECT_EQ(mode.m_nBrightness, 64);
    EXPECT_EQ(mode.m_nSaturation, savedSaturation);
    EXPECT_EQ(Entry(1, 2), "Late film");
    EXPECT_EQ(Selection(1), 2);
    EXPECT_EQ(page_->GetOpenCustomDialog(), nullptr);
    // Saved to the file, but not into the saved record.
    EXPECT_EQ(page_->GetSavedData().m_Modes[1][2].m_nBaseOn, 0);
}

TEST_F(PageTest, CancellingTheCustomDialogLeavesTheModeAsItWas) {
    RunInsideModal("Custom", [&](HWND dlg) {
        Run(200);
        ASSERT_TRUE(user::ChooseComboItem(::GetDlgItem(dlg, IDC_KESSO_CUSTOM_BASE), 1));
        Run();
        CRect cancel;
        ::GetClientRect(::GetDlgItem(dlg, IDCANCEL), &cancel);
        user::Click(::GetDlgItem(dlg, IDCANCEL), cancel.Width() / 2, cancel.Height() / 2);
        Run();
    });
    outside::ClearLumarReceived();
    ClickControl(IDC_KESSO_CUSTOM + 20);
    const auto records = AgentRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), (LumarRecord{7, 14, 5, ""}));
    EXPECT_NE(std::find(records.begin(), records.end(), LumarRecord{7, 1, 1, ""}), records.end())
        << "the agent was told while editing";
    EXPECT_EQ(records.back(), (LumarRecord{7, 15, 0, ""}));
    EXPECT_EQ(page_->GetLiveData().m_Modes[2][3].m_nBaseOn, 1) << "custom B's own base";
    EXPECT_EQ(std::string(page_->GetLiveData().m_Modes[2][3].m_strName), "Bright");
}

TEST_F(PageTest, PercentTextsMoveRightForFewerDigits) {
    const RECT r = {380, 110, 424, 129};
    EXPECT_EQ(CKessoDlgCustom::ValueTextLeft(r, 100), 390);
    EXPECT_EQ(CKessoDlgCustom::ValueTextLeft(r, 50), 393);
    EXPECT_EQ(CKessoDlgCustom::ValueTextLeft(r, 5), 396);
}

// ---- Version dialog ---------------------------------------------------------------------------------

class VersionTest : public KessoMachine {
protected:
    // Opens the dialog as the information dialog does and reads it from inside its modal loop.
    void Open(std::string *title, std::string *text) {
        RunInsideModal(NULL, [=](HWND dlg) {
            char buffer[256] = "";
            ::GetWindowTextA(dlg, buffer, sizeof(buffer));
            *title = buffer;
            ::GetDlgItemTextA(dlg, 0xFFFF, buffer, sizeof(buffer));
            *text = buffer;
            ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(CDlgLumarVersion::AskAndShow(), IDOK);
    }
};

TEST_F(VersionTest, ShowsTheDefaultsUntilTheAgentAnswersThenItsTexts) {
    ASSERT_TRUE(Link()->Init(&host_));
    std::string title, text;
    Open(&title, &text);
    EXPECT_EQ(title, "Lumar");
    EXPECT_EQ(text, "Agent version: agent 1.0.0 \nFirmware version: F/W 1.0.0 ");
    // Connected: the question goes out as the dialog opens; the answers show from the next one.
    ASSERT_TRUE(Connect());
    Link()->QueryVersions();
    Run(200);
    outside::ClearLumarReceived();
    Open(&title, &text);
    EXPECT_EQ(AgentRecords(), std::vector<outside::LumarRecord>({{8, 0, 0, ""}, {8, 2, 0, ""}}));
    EXPECT_EQ(text, "Agent version: LumarHD 2.4.0 \nFirmware version: F/W 3.1.7 ");
}

class VersionOnNurel : public VersionTest, public ::testing::WithParamInterface<bool> {
protected:
    VersionOnNurel() { board_ = "I"; }
};

TEST_P(VersionOnNurel, ShowsOnlyTheFirmwareReadOverTheUart) {
    const bool fails = GetParam();
    if (auto *controller = Card().links().Controller())
        controller->SetReply(machine::card::chips::kOpVersion, {'R', '2', '.', '0', '0', '.', '0', '0', '0', '1', 'O', 'K'});
    if (fails) outside::SetVtInterfaceAbsent(IID_IVtUart, true);
    EXPECT_FALSE(Link()->IsAgentSupported());
    std::string title, text;
    Open(&title, &text);
    EXPECT_EQ(title, "F/W ver.");
    EXPECT_EQ(text, fails ? "Firmware version: F/W nurel 1.0.0 " : "Firmware version: R2.00.0001 ");
    outside::SetVtInterfaceAbsent(IID_IVtUart, false);
}

INSTANTIATE_TEST_SUITE_P(Uart, VersionOnNurel, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "ReadFails" : "Read"; });

}  // namespace
}  // namespace kessotest

namespace kessotest {
namespace {

// The pixels of a control's centre on the desktop.
COLORREF CentreOf(const user::Screenshot &shot, HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    return shot.Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(PageTest, TheDisplayTypeButtonsShowWhichIsChosen) {
    user::RunUntilIdle();
    user::Screenshot before = user::CaptureDesktop();
    before.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/kesso_page.png");
    HWND lcd = Control(IDC_KESSO_LCDTV)->GetSafeHwnd(), monitor = Control(IDC_KESSO_MONITOR)->GetSafeHwnd();
    const COLORREF lcdOn = CentreOf(before, lcd), monitorOff = CentreOf(before, monitor);
    ClickControl(IDC_KESSO_MONITOR);
    user::RunUntilIdle();
    user::Screenshot after = user::CaptureDesktop();
    EXPECT_NE(CentreOf(after, lcd), lcdOn);
    EXPECT_NE(CentreOf(after, monitor), monitorOff);
    // The chosen look moved from one button to the other.
    EXPECT_EQ(CentreOf(after, lcd) == monitorOff, true);
    // The picture-type titles are drawn at their origins on the page's panel.
    POINT title = {133 + 20, 45 + 8};
    ::ClientToScreen(page_->GetSafeHwnd(), &title);
    POINT beside = {133 + 20, 45 + 30};
    ::ClientToScreen(page_->GetSafeHwnd(), &beside);
    EXPECT_NE(after.Pixel(title.x, title.y), after.Pixel(beside.x, beside.y));
}

}  // namespace
}  // namespace kessotest
