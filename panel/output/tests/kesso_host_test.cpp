// The main window's duties for the video link, each through its entry point, and the main window
// itself creating the page and starting the agent.
#include <gtest/gtest.h>

#include <algorithm>

#include "kesso_fixture.h"
#include "kesso_main_wnd.h"

namespace kessotest {
namespace {

using outside::LumarRecord;
const int kLink = -1;

using HostDutyTest = KessoMachine;

TEST_F(HostDutyTest, TheAgentTimerStartsTheAgentOnlyWhileItNeitherRunsNorConnected) {
    ASSERT_TRUE(Link()->Init(&host_));
    // Neither running nor connected: started, and the timer goes on.
    EXPECT_TRUE(Link()->OnVideoAgentTimer());
    EXPECT_EQ(outside::LumarStarts(), 1);
    Run(200);
    // Running (and now connected): the timer stops, nothing else is started.
    EXPECT_FALSE(Link()->OnVideoAgentTimer());
    EXPECT_EQ(outside::LumarStarts(), 1);
    // Running but silent and not connected: still nothing started.
    FromWindow(Link()->GetAgentWindow(), CONNECT_OFF);
    ASSERT_EQ(Link()->GetAgentWindow(), nullptr);
    EXPECT_FALSE(Link()->OnVideoAgentTimer());
    EXPECT_EQ(outside::LumarStarts(), 1);
}

TEST_F(HostDutyTest, AtExitAShownPageCommitsBeforeTheAgentIsToldOff) {
    ASSERT_TRUE(Connect());
    CKessoMainWnd page;
    ASSERT_TRUE(page.Create(&host_, 25, 10, 470, 283, NULL));
    Run(2300);  // the state request answered

    // Hidden: only CONNECT_OFF.
    outside::ClearLumarReceived();
    Link()->OnHostExit();
    EXPECT_EQ(outside::LumarReceived(), std::vector<LumarRecord>({{kLink, CONNECT_OFF, 0, ""}}));
    // Shown (command 1081): committed first.
    page.ShowInPlaceOf(NULL);
    EXPECT_EQ(CKessoStatus::GetInstance()->m_nState, CKessoStatus::kShowVideoPage);
    EXPECT_TRUE(page.IsWindowVisible());
    DeleteFileA(CKessoMainWnd::GetSettingsPath());
    outside::ClearLumarReceived();
    Link()->OnHostExit();
    EXPECT_EQ(outside::LumarReceived(), std::vector<LumarRecord>({{0, 1, 1, ""}, {kLink, CONNECT_OFF, 0, ""}}));
    EXPECT_NE(ReadFile(std::string(CKessoMainWnd::GetSettingsPath())).find("<CurMode>3</CurMode>"), std::string::npos);
    page.DestroyWindow();
}

TEST_F(HostDutyTest, HidingThePageCommitsAndALostHdmiSinkHidesItWithoutCommitting) {
    ASSERT_TRUE(Connect());
    CKessoMainWnd page;
    ASSERT_TRUE(page.Create(&host_, 25, 10, 470, 283, NULL));
    Run(2300);
    page.ShowInPlaceOf(NULL);
    // Command 1080: hidden, state 0, committed.
    outside::ClearLumarReceived();
    page.HideForSettings(NULL);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_EQ(CKessoStatus::GetInstance()->m_nState, CKessoStatus::kShowSettings);
    EXPECT_EQ(AgentRecords(), std::vector<LumarRecord>({{0, 1, 1, ""}}));
    EXPECT_EQ(page.GetSavedData().m_nCurMode[2], 4);
    // The HDMI sink gone: only a shown page gives way.
    page.OnHdmiSinkLost(NULL);
    EXPECT_EQ(CKessoStatus::GetInstance()->m_nState, CKessoStatus::kShowSettings);
    page.ShowInPlaceOf(NULL);
    outside::ClearLumarReceived();
    page.OnHdmiSinkLost(NULL);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_EQ(CKessoStatus::GetInstance()->m_nState, CKessoStatus::kShowSettings);
    EXPECT_TRUE(AgentRecords().empty());
    page.DestroyWindow();
}

// ---- The main window ---------------------------------------------------------------------------------

struct MainWindowCase {
    const char *name;
    const char *board;
    bool agentInstalled;
    bool page;
};

const MainWindowCase kMainWindow[] = {
    {"HdmiBoardWithAgent", "D", true, true},
    {"HdmiBoardWithoutAgent", "D", false, false},
    {"NurelBoard", "I", true, false},
    {"OtherBoard", "A", true, false},
};

class MainWindowVideoPage : public paneltest::TonvaleMachineTest,
                            public ::testing::WithParamInterface<MainWindowCase> {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options;
        options.board = GetParam().board;
        return options;
    }
};

TEST_P(MainWindowVideoPage, IsMadeAndTheAgentStartedOnlyWhereTheBoardHasIt) {
    const MainWindowCase &c = GetParam();
    if (c.agentInstalled) outside::InstallLumarAgent(kAgentPath);
    HANDLE tonvale = StartTonvale();
    HWND main = WaitForMainWindow(paneltest::kGenericTitle);
    ASSERT_NE(main, nullptr);
    RunFor(1500);
    HWND page = ::GetDlgItem(main, IDC_KESSO_PAGE);
    EXPECT_EQ(page != nullptr, c.page);
    if (page) {
        EXPECT_FALSE(::IsWindowVisible(page)) << "made hidden";
    }
    EXPECT_EQ(outside::LumarStarts(), c.page ? 1 : 0);
    if (c.page) {
        // The panel announced itself to the agent it started.
        const auto received = outside::LumarReceived();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front(), (LumarRecord{kLink, CONNECT_ON, 0, ""}));
        // The agent's answer reached the link through the main window: connected, it was asked
        // for its versions.
        EXPECT_NE(std::find(received.begin(), received.end(), LumarRecord{8, 0, 0, ""}), received.end());
        // On the shown window, the status panel's Video and Audio commands swap the page and the
        // settings.
        ::SendMessageA(main, WM_COMMAND, 32887, 0);
        ASSERT_TRUE(::IsWindowVisible(main));
        ::SendMessageA(main, WM_COMMAND, 1081, 0);
        EXPECT_TRUE(::IsWindowVisible(page));
        ::SendMessageA(main, WM_COMMAND, 1080, 0);
        EXPECT_FALSE(::IsWindowVisible(page));
        outside::ClearLumarReceived();
    }
    CloseTonvale(tonvale);
    if (c.page) {
        // Leaving tells the agent.
        const auto received = outside::LumarReceived();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), (LumarRecord{kLink, CONNECT_OFF, 0, ""}));
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, MainWindowVideoPage, ::testing::ValuesIn(kMainWindow),
                         [](const ::testing::TestParamInfo<MainWindowCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kessotest
