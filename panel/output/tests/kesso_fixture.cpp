#include "kesso_fixture.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <imagehlp.h>

#include "board_identification.h"
#include "driver_instance2.h"
#include "program_state.h"
#include "app_in_process.h"
#include "tonvale_app.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace kessotest {

namespace {
const char kLinkLog[] = "C:\\Windows\\kesso.log";
const UINT_PTR kScriptTimer = 77;
const int kScriptTicks = 100;
}  // namespace

LRESULT CLinkHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CKesso_Connect *link = CKesso_Connect::GetInstance();
    if (message == link->GetMessageID() && message != 0) ++linkMessagesSeen;
    link->OnReceiveMessage(message, wParam, lParam);
    if (message == WM_TIMER && wParam == kScriptTimer) {
        if (scripts.empty()) {
            KillTimer(kScriptTimer);
            return 0;
        }
        Script script = scripts.front();
        HWND dialog = ::FindWindowA("#32770", script.title);
        if (dialog && ::IsWindowVisible(dialog)) {
            scripts.erase(scripts.begin());
            script.run(dialog);
            if (::IsWindow(dialog)) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        } else if (++scripts.front().ticks > kScriptTicks) {
            scripts.erase(scripts.begin());
            ADD_FAILURE() << "no dialog " << (script.title ? script.title : "");
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

paneltest::MachineOptions KessoMachine::Options() const {
    paneltest::MachineOptions options;
    options.board = board_;
    return options;
}

void KessoMachine::SetUp() {
    paneltest::TonvaleMachineTest::SetUp();
    if (HasFatalFailure()) return;
    EnableDriverIniLog();
    program_ = std::make_unique<win32::ProcessContext>(paneltest::kTonvalePath);
    CoInitialize(NULL);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);

    ASSERT_TRUE(paneltest::SetUpEnglishApp());
    theApp.m_strDataFolder = (paneltest::kUserAppData + "Vantrel\\Video Test\\").c_str();
    ASSERT_TRUE(MakeSureDirectoryPathExists(theApp.m_strDataFolder));
    ASSERT_TRUE(VtLog::GetInstance()->Open(kLinkLog));
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    if (!theApp.IdentifyBoard()) SetPCIDeviceType(kBoardUnknown);
    CxSkinButton::LoadSharedImages();
    CKesso_Connect::Release();
    if (InstallAgent()) outside::InstallLumarAgent(kAgentPath);

    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(host_.CreateEx(0, cls, "Link host", WS_POPUP | WS_VISIBLE, 40, 40, 500, 330, nullptr, nullptr));
}

void KessoMachine::TearDown() {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    // The agent's processes end with the machine; the link goes with the panel's process.
    CKesso_Connect::Release();
    CxSkinButton::ReleaseSharedImages();
    SetPCIDeviceType(kBoardUnknown);
    theApp.m_nLanguageIndex = -1;
    if (gdiplus_) Gdiplus::GdiplusShutdown(gdiplus_);
    gdiplus_ = 0;
    paneltest::ResetProgramStateForNewProcess();
    CoUninitialize();
    program_.reset();
    paneltest::TonvaleMachineTest::TearDown();
}

bool KessoMachine::Connect() {
    if (!Link()->Init(&host_)) return false;
    if (Link()->IsAgentRunning())
        Link()->SendConnectOn();
    else if (!Link()->StartAgent())
        return false;
    for (int waited = 0; waited < 3000 && !Link()->GetAgentWindow(); waited += 50) Run(50);
    Run(100);
    return Link()->GetAgentWindow() != NULL;
}

void KessoMachine::Run(DWORD ms) {
    user::RunUntilIdle();
    RunFor(ms);
    user::RunUntilIdle();
}

void KessoMachine::RunInsideModal(const char *title, std::function<void(HWND)> script) {
    host_.scripts.push_back({title, std::move(script), 0});
    host_.SetTimer(kScriptTimer, 20, NULL);
}

void KessoMachine::FromWindow(HWND from, LPARAM connect) {
    host_.SendMessage(Link()->GetMessageID(), WPARAM(from), connect);
}

void KessoMachine::RecordFromWindow(HWND from, const LumarLinkRecord &record, DWORD cbData) {
    // Exactly the bytes delivered, so that a read past them is a fault.
    std::vector<char> bytes(reinterpret_cast<const char *>(&record), reinterpret_cast<const char *>(&record) + cbData);
    COPYDATASTRUCT copy = {Link()->GetMessageID(), cbData, bytes.data()};
    host_.SendMessage(WM_COPYDATA, WPARAM(from), LPARAM(&copy));
}

std::string KessoMachine::Log() const { return ReadFile(kLinkLog); }

std::vector<outside::LumarRecord> KessoMachine::AgentRecords() {
    std::vector<outside::LumarRecord> records;
    for (const auto &r : outside::LumarReceived())
        if (r.parameter >= 0) records.push_back(r);
    return records;
}

}  // namespace kessotest
