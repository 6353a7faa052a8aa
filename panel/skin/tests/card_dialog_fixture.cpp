#include "card_dialog_fixture.h"

#include <objbase.h>

#include <string>

#include "board_identification.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "outside.h"
#include "resource.h"
#include "settings_file.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "user/host.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace skintest {

namespace {

const AfxDialogTemplate kMessageTemplate{"", WS_POPUP, 0, 0, 186, 103, {}};
int g_programs = 0;

}  // namespace

paneltest::MachineOptions CardDialogTest::Options() const {
    paneltest::MachineOptions options;
    options.board = Board();
    return options;
}

void CardDialogTest::SetUp() {
    CardMachineTest::SetUp();
    if (HasFatalFailure()) return;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(paneltest::InstallSkin(Host(std::string(kProgramFolder) + "Skin")));
    theApp.m_strProgramFolder = kProgramFolder;
    theApp.m_strSkinRoot = (std::string(kProgramFolder) + "Skin\\").c_str();
    theApp.m_strDefaultSkinRoot = theApp.m_strSkinRoot;
    theApp.m_strSettingsFile = kSettingsFile;
    theApp.m_nDpi = 96;
    theApp.m_arrOpenDialogs.RemoveAll();
    WriteFile(kSettingsFile, "[CUSTOMER]\r\n");
    SetSettingsFile(kSettingsFile);
    AfxRegisterDialogTemplate(IDD_MESSAGE_DLG, kMessageTemplate);
    EnableDriverIniLog();
    ASSERT_EQ(VtLog::GetInstance()->Open(kLogFile), 1);
    CoInitialize(NULL);
    if (Options().device_server) {
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    }
    SetPCIDeviceType(BoardType());
    CxSkinButton::LoadSharedImages();
}

void CardDialogTest::TearDown() {
    if (program_) {
        EXPECT_TRUE(RunUntilExited(program_, 30000)) << "the dialog's program ended";
        CloseHandle(program_);
        program_ = nullptr;
    }
    ResetVtLogForNewProcess();
    delete theApp.m_pTextMap;
    theApp.m_pTextMap = nullptr;
    CxSkinButton::ReleaseSharedImages();
    SetPCIDeviceType(kBoardUnknown);
    CDriverInstance2::Release();
    outside::ResetVtDevice();
    CoUninitialize();
    if (gdiplus_) Gdiplus::GdiplusShutdown(gdiplus_);
    CardMachineTest::TearDown();
}

void CardDialogTest::SetTexts(const std::vector<const char *> &keys) {
    delete theApp.m_pTextMap;
    theApp.m_pTextMap = new CMapStringToString;
    for (const char *key : keys) theApp.m_pTextMap->SetAt(key, CString("T:") + key);
}

HWND CardDialogTest::Open(std::function<int()> body, const char *title, int lastControl) {
    const std::string path =
        std::string(kProgramFolder) + "Run" + std::to_string(++g_programs) + "\\Tonvale.exe";
    // The program reaches the driver through a connection of its own, as the control panel does;
    // the test's connection (its handles are the test's) goes first.
    CDriverInstance2::Release();
    win32::RegisterProgram(path, [body](HINSTANCE, LPSTR, int) {
        CoInitialize(NULL);
        CDriverInstance2::GetInstance()->CheckConnection();
        const int result = body();
        CDriverInstance2::Release();
        CoUninitialize();
        return result;
    });
    std::string line = "\"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return nullptr;
    CloseHandle(info.hThread);
    program_ = info.hProcess;
    HWND dialog = WaitForWindow("#32770", title, 2000);
    for (int waited = 0;
         dialog && !((lastControl == 0 || ::GetDlgItem(dialog, lastControl)) && ::IsWindowVisible(dialog)) &&
         waited < 5000;
         waited += 10)
        RunFor(10);
    RunFor(20);
    return dialog;
}

DWORD CardDialogTest::Result() {
    EXPECT_TRUE(RunUntilExited(program_, 30000));
    DWORD code = DWORD(-1);
    GetExitCodeProcess(program_, &code);
    return code;
}

void CardDialogTest::EndProgram(const char *title) {
    if (!program_ || WaitForSingleObject(program_, 0) == WAIT_OBJECT_0) return;
    if (HWND dialog = ::FindWindowA("#32770", title)) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    RunUntilExited(program_, 30000);
}

void CardDialogTest::ClickChild(HWND dialog, int id) {
    HWND child = ::GetDlgItem(dialog, id);
    ASSERT_NE(child, nullptr) << id;
    RECT r{};
    ::GetClientRect(child, &r);
    user::Click(child, r.right / 2, r.bottom / 2);
}

RECT CardDialogTest::ChildRect(HWND dialog, int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &r);
    POINT origin{0, 0};
    ::ClientToScreen(dialog, &origin);
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

user::Screenshot CardDialogTest::Desktop(const std::string &png_name) {
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/" + png_name);
    return shot;
}

COLORREF CardDialogTest::ClientPixel(const user::Screenshot &shot, HWND hwnd, int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(hwnd, &p);
    return shot.Pixel(p.x, p.y);
}

bool CardDialogTest::Logged(const std::string &text) const {
    return ReadFile(kLogFile).find(text) != std::string::npos;
}

}  // namespace skintest
