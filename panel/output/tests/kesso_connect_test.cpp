// The link with the video agent, against the agent running as a program of the machine.
#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <atomic>

#include "board_identification.h"
#include "kesso_fixture.h"
#include "vtdevice.h"
#include "machine/card/card.h"
#include "machine/card/chips/board_controller.h"

namespace kessotest {
namespace {

using outside::LumarRecord;

const int kLink = -1;  // Parameter of a link message in the agent's list

LumarLinkRecord Record(int parameter, int behavior, int value, const char *text = "") {
    LumarLinkRecord r = {};
    r.Parameter = parameter;
    r.Behavior = behavior;
    r.Value = value;
    lstrcpynA(r.String, text, sizeof(r.String));
    return r;
}

bool Running(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

using LinkTest = KessoMachine;

TEST_F(LinkTest, ThePanelFindsStartsAndConnectsToTheAgentAndLearnsItsVersions) {
    EXPECT_EQ(std::string(CKesso_Connect::GetAgentPath()), kAgentPath);
    ASSERT_TRUE(Link()->IsAgentSupported());
    ASSERT_TRUE(Link()->Init(&host_));
    EXPECT_FALSE(Link()->IsAgentRunning());
    EXPECT_EQ(Link()->GetAgentVersion(), "agent 1.0.0");
    EXPECT_EQ(Link()->GetFirmwareVersion(), "F/W 1.0.0");

    ASSERT_TRUE(Link()->StartAgent());
    // Started by its path, with the path quoted as the command line.
    auto starts = win32::Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].how, "CreateProcess");
    EXPECT_EQ(starts[0].file, kAgentPath);
    EXPECT_EQ(starts[0].command_line, "\"" + kAgentPath + "\"");
    EXPECT_TRUE(Link()->IsAgentRunning());

    for (int waited = 0; waited < 3000 && !Link()->GetAgentWindow(); waited += 50) Run(50);
    Run(200);
    ASSERT_NE(outside::LumarAgentWindow(), nullptr);
    EXPECT_EQ(Link()->GetAgentWindow(), outside::LumarAgentWindow());
    // The panel's broadcast, the agent's announcement answered directly, then the two version
    // requests; the answers became the link's texts.
    std::vector<LumarRecord> expected = {
        {kLink, CONNECT_ON, 0, ""}, {kLink, CONNECT_ON, 0, ""}, {8, 0, 0, ""}, {8, 2, 0, ""}};
    EXPECT_EQ(outside::LumarReceived(), expected);
    EXPECT_EQ(Link()->GetAgentVersion(), "LumarHD 2.4.0");
    EXPECT_EQ(Link()->GetFirmwareVersion(), "F/W 3.1.7");
    EXPECT_NE(Log().find("[kesso] Receiver : CONNECT_ON \n"), std::string::npos);
    EXPECT_NE(Log().find("[kesso] CKesso_Connect Receiver msg: 8, 1, 0, LumarHD 2.4.0 \n"), std::string::npos);

    // Leaving: CONNECT_OFF to the agent, which keeps being recorded.
    outside::ClearLumarReceived();
    EXPECT_TRUE(Link()->SendConnectOff());
    EXPECT_EQ(outside::LumarReceived(), std::vector<LumarRecord>({{kLink, CONNECT_OFF, 0, ""}}));
    EXPECT_EQ(Link()->GetAgentWindow(), outside::LumarAgentWindow());
}

TEST_F(LinkTest, AnAgentAlreadyRunningIsConnectedWithoutAStart) {
    ASSERT_TRUE(Link()->Init(&host_));
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    char line[] = "LumarHD.exe";
    ASSERT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Run(100);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(outside::LumarStarts(), 1);
    EXPECT_EQ(Link()->GetAgentWindow(), outside::LumarAgentWindow());
}

TEST_F(LinkTest, HandshakeStatesFollowOnlyTheAgentsOwnMessages) {
    ASSERT_TRUE(Connect());
    HWND agent = Link()->GetAgentWindow();
    const int answersBefore = int(outside::LumarReceived().size());

    // A second CONNECT_ON while connected neither answers nor asks the versions again.
    FromWindow(agent, CONNECT_ON);
    Run();
    EXPECT_EQ(int(outside::LumarReceived().size()), answersBefore);

    // CONNECT_OFF forgets the agent; a second one while not connected only logs the receipt.
    FromWindow(agent, CONNECT_OFF);
    EXPECT_EQ(Link()->GetAgentWindow(), nullptr);
    FromWindow(agent, CONNECT_OFF);
    EXPECT_EQ(Link()->GetAgentWindow(), nullptr);
    EXPECT_EQ(int(outside::LumarReceived().size()), answersBefore);

    // The panel's own broadcast reaching its host is ignored, whatever it says.
    FromWindow(host_.GetSafeHwnd(), CONNECT_ON);
    EXPECT_EQ(Link()->GetAgentWindow(), nullptr);
    // The agent's next CONNECT_ON connects again and is answered.
    FromWindow(agent, CONNECT_ON);
    EXPECT_EQ(Link()->GetAgentWindow(), agent);
}

// A program of the same file name elsewhere, quick to claim the panel's broadcast.
std::atomic<HWND> g_impostor{nullptr};

LRESULT CALLBACK ImpostorProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    static UINT link = RegisterWindowMessageA("WM_LUMAR_ZOVOVOVUDA");
    if (message == link && lparam == CONNECT_ON && HWND(wparam) != hwnd) {
        PostMessageA(hwnd, WM_APP, wparam, 0);
        return 0;
    }
    if (message == WM_APP) {
        SendMessageTimeoutA(HWND(wparam), link, WPARAM(hwnd), CONNECT_ON, SMTO_BLOCK, 1000, nullptr);
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int ImpostorMain(HINSTANCE instance, LPSTR, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ImpostorProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Impostor";
    RegisterClassA(&wc);
    g_impostor = CreateWindowExA(0, "Impostor", "Impostor", WS_POPUP, 0, 0, 5, 5, NULL, NULL, instance, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

TEST_F(LinkTest, AnotherProgramOfTheSameNameIsNeitherConnectedNorEnded) {
    const std::string other = "C:\\Program Files\\Other\\LumarHD.exe";
    win32::RegisterProgram(other, ImpostorMain);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string line = "\"" + other + "\"";
    ASSERT_TRUE(CreateProcessA(other.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    CloseHandle(pi.hThread);
    Run(100);
    ASSERT_NE(g_impostor.load(), nullptr);
    ASSERT_TRUE(Link()->Init(&host_));
    EXPECT_FALSE(Link()->IsAgentRunning()) << "only the program at the agent's path counts";

    // The impostor answers the broadcast first; the link waits for the agent's own window.
    Link()->SendConnectOn();
    Run(200);
    EXPECT_EQ(Link()->GetAgentWindow(), nullptr);
    EXPECT_NE(Log().find("CONNECT_ON from a window of another program, ignored"), std::string::npos);
    ASSERT_TRUE(Link()->StartAgent());
    for (int waited = 0; waited < 3000 && !Link()->GetAgentWindow(); waited += 50) Run(50);
    EXPECT_EQ(Link()->GetAgentWindow(), outside::LumarAgentWindow());
    EXPECT_NE(Link()->GetAgentWindow(), g_impostor.load());

    // Ending the agent leaves the impostor running.
    Link()->KillAgent();
    Run(100);
    EXPECT_FALSE(Link()->IsAgentRunning());
    EXPECT_EQ(outside::LumarAgentWindow(), nullptr);
    EXPECT_TRUE(Running(pi.dwProcessId));
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
    g_impostor = nullptr;
}

TEST_F(LinkTest, ARecordWhileNotConnectedIsLostAndThePanelAnnouncesItself) {
    outside::SetLumarAgentSilent(true);
    ASSERT_TRUE(Link()->Init(&host_));
    ASSERT_TRUE(Link()->StartAgent());
    Run(100);
    ASSERT_EQ(Link()->GetAgentWindow(), nullptr);
    outside::ClearLumarReceived();
    const LumarLinkRecord power = Record(1, 1, 1, "Power");
    Link()->SendRecord(&power);
    Link()->SendRecord(&power);
    EXPECT_EQ(outside::LumarReceived(), std::vector<LumarRecord>({{kLink, CONNECT_ON, 0, ""}, {kLink, CONNECT_ON, 0, ""}}));
    EXPECT_NE(Log().find("[kesso] DoSendMessage(HWND_BROADCAST, m_MessageID, (WPARAM)hCurWnd, CONNECT_ON);\n"),
              std::string::npos);
}

TEST_F(LinkTest, ASilentAgentIsRestartedAtTheFirstSendMoreThanThirtySecondsAfterArming) {
    ASSERT_TRUE(Connect());
    ASSERT_EQ(outside::LumarStarts(), 1);
    outside::SetLumarAgentSilent(true);
    const LumarLinkRecord photoEnable = Record(4, 8, 0);
    const LumarLinkRecord demo = Record(2, 1, 1);

    // {4, 8} arms; a send 20 s later is in time.
    Link()->SendRecord(&photoEnable);
    Run(20000);
    Link()->SendRecord(&demo);
    EXPECT_EQ(outside::LumarStarts(), 1);
    // Without sends nothing happens however long the agent stays silent.
    Run(60000);
    EXPECT_EQ(outside::LumarStarts(), 1);
    EXPECT_TRUE(Link()->IsAgentRunning());
    // The next send restarts it and still goes out (to the window recorded).
    Link()->SendRecord(&demo);
    Run(100);
    EXPECT_EQ(outside::LumarStarts(), 2);
    EXPECT_NE(Log().find("[kesso] CKesso_Connect::DoWhenLumarResponseTimeout \n"), std::string::npos);
}

TEST_F(LinkTest, AnAnswerDisarmsTheWatchdog) {
    ASSERT_TRUE(Connect());
    const LumarLinkRecord photoEnable = Record(4, 8, 0);
    Link()->SendRecord(&photoEnable);  // answered with {4, 9}
    Run(100);
    Run(40000);
    const LumarLinkRecord demo = Record(2, 1, 1);
    Link()->SendRecord(&demo);
    Run(100);
    EXPECT_EQ(outside::LumarStarts(), 1);
}

TEST_F(LinkTest, DeliveriesAreReadOnlyAsFarAsTheyGo) {
    ASSERT_TRUE(Connect());
    HWND agent = Link()->GetAgentWindow();
    // Short, unterminated, from another window, or with another dwData: the text stays.
    RecordFromWindow(agent, Record(8, 1, 0, "short"), 12);
    LumarLinkRecord unterminated = Record(8, 1, 0);
    memset(unterminated.String, 'x', sizeof(unterminated.String));
    RecordFromWindow(agent, unterminated);
    RecordFromWindow(host_.GetSafeHwnd(), Record(8, 1, 0, "from elsewhere"));
    EXPECT_EQ(Link()->GetAgentVersion(), "LumarHD 2.4.0");
    // A version record with another behaviour is ignored; {8, 1} and {8, 3} are taken.
    RecordFromWindow(agent, Record(8, 5, 0, "odd"));
    EXPECT_EQ(Link()->GetAgentVersion(), "LumarHD 2.4.0");
    RecordFromWindow(agent, Record(8, 1, 0, "agent 9"));
    RecordFromWindow(agent, Record(8, 3, 0, "fw 9"));
    EXPECT_EQ(Link()->GetAgentVersion(), "agent 9");
    EXPECT_EQ(Link()->GetFirmwareVersion(), "fw 9");
    // A page record with no page registered is dropped with a log line.
    RecordFromWindow(agent, Record(1, 1, 1));
    EXPECT_NE(Log().find("[kesso] m_pUIwnd null, ignore msg:msg: 1, 1, 1,  \n"), std::string::npos);
}

TEST_F(LinkTest, BeforeInitNothingIsSentOrTaken) {
    EXPECT_FALSE(Link()->SendConnectOn());
    EXPECT_FALSE(Link()->SendConnectOff());
    EXPECT_FALSE(Link()->OnReceiveMessage(WM_COPYDATA, 0, 0));
    ASSERT_TRUE(Link()->Init(&host_));
    EXPECT_TRUE(Link()->SendConnectOff()) << "no agent window: nothing to tell";
    EXPECT_TRUE(outside::LumarReceived().empty());
}

// ---- Support by board ------------------------------------------------------------------------------

struct SupportCase {
    const char *name;
    const char *board;
    bool agentInstalled;
    bool uartFails;
    bool supported;
    const char *agent;
    const char *firmware;
};

const SupportCase kSupport[] = {
    {"HdmiBoardWithAgent", "D", true, false, true, "agent 1.0.0", "F/W 1.0.0"},
    {"HdmiBoardWithoutAgent", "D", false, false, false, "agent 1.0.0", "F/W 1.0.0"},
    {"OtherBoard", "A", true, false, false, "agent 1.0.0", "F/W 1.0.0"},
    {"NurelBoardReadsTheUart", "I", true, false, false, "", "R2.00.0001"},
    {"NurelBoardUartFails", "I", true, true, false, "", "F/W nurel 1.0.0"},
};

class AgentSupport : public KessoMachine, public ::testing::WithParamInterface<SupportCase> {
protected:
    AgentSupport() { board_ = GetParam().board; }
    bool InstallAgent() const override { return GetParam().agentInstalled; }
};

TEST_P(AgentSupport, TheBoardDecidesAndNurelTakesTheFirmwareTextFromTheUart) {
    const SupportCase &c = GetParam();
    if (auto *controller = Card().links().Controller())
        controller->SetReply(machine::card::chips::kOpVersion, std::vector<uint8_t>{'R', '2', '.', '0', '0', '.', '0',
                                                                                     '0', '0', '1', 'O', 'K'});
    if (c.uartFails) outside::SetVtInterfaceAbsent(IID_IVtUart, true);
    EXPECT_EQ(bool(Link()->IsAgentSupported()), c.supported);
    EXPECT_EQ(std::string(Link()->GetAgentVersion()), c.agent);
    EXPECT_EQ(std::string(Link()->GetFirmwareVersion()), c.firmware);
    EXPECT_EQ(outside::LumarStarts(), 0);
    if (c.uartFails) {
        EXPECT_NE(Log().find("Get Uart failed \n"), std::string::npos);
    }
    if (std::string(c.board) == "D") {
        EXPECT_NE(Log().find("check exe(" + kAgentPath + "), exist(" + (c.agentInstalled ? "1" : "0") + ")\n"),
                  std::string::npos);
    }
    outside::SetVtInterfaceAbsent(IID_IVtUart, false);
}

INSTANTIATE_TEST_SUITE_P(Boards, AgentSupport, ::testing::ValuesIn(kSupport),
                         [](const ::testing::TestParamInfo<SupportCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kessotest
