// The main window built in the test's own process on the machine with the started card: the
// program's skin, language texts, settings file and log in place, the board identified, the
// window built hidden as start-up builds it; what tests read of it (child rectangles, pixels,
// settings, log lines, timers).
#pragma once
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_mode_settings.h"
#include "board_identification.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "master_volume_ctrl_set.h"
#include "outside.h"
#include "program_state.h"
#include "setting_container.h"
#include "settings_file.h"
#include "skin_draw.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "user/host.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace paneltest {

struct Board {
    const char *name;
    int code;
    bool hook;
};

inline bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline std::string CaseName(const Board &b) { return std::string("Board") + b.name + (b.hook ? "WithHook" : "WithoutHook"); }

class MainWindowTest : public CardMachineTest {
protected:
    static inline const std::string kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
    static inline const std::string kSkinRoot = kProgramFolder + "Skin\\";
    static inline const std::string kSettingsFile =
        "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Tonvale.dll";
    static inline const std::string kLog = "C:\\Users\\User\\AppData\\Local\\Temp\\BrentaKesso.log.txt";

    virtual Board TheBoard() const { return {"A", kBoardQ7, true}; }
    virtual machine::OsVersion Os() const { return machine::OsVersion::kSeven; }
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = TheBoard().name;
        options.os = Os();
        if (!TheBoard().hook) options.settings = {{u"HookOnPort", 0}};
        return options;
    }

    void SetUp() override {
        CardMachineTest::SetUp();
        if (HasFatalFailure()) return;
        program_ = std::make_unique<win32::ProcessContext>(kProgramFolder + "Tonvale.exe");
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        ASSERT_TRUE(paneltest::InstallSkin(Host(kProgramFolder + "Skin")));
        theApp.m_strSkinRoot = kSkinRoot.c_str();
        theApp.m_strDefaultSkinRoot = theApp.m_strSkinRoot;
        theApp.m_strSettingsFile = kSettingsFile.c_str();
        SetSettingsFile(kSettingsFile.c_str());
        theApp.m_nDpi = 96;
        // The English texts, as the program's language file gives them.
        theApp.m_pTextMap = new CMapStringToString;
        std::ifstream language(std::string(KLEVRA_SOURCE_ROOT) + "/assets/language/TonvaleResEnu.dll");
        for (std::string line; std::getline(language, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t eq = line.find('=');
            if (eq != std::string::npos && line.rfind("IDS_", 0) == 0)
                theApp.m_pTextMap->SetAt(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
        }
        ASSERT_EQ(theApp.GetResString("IDS_STATUS_APPLICATION_MODE"), CString("Application mode"));
        WriteFile(kSettingsFile, settings_);
        CoInitialize(NULL);
        EnableDriverIniLog();
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);  // the user's temporary folder, made as an installed machine has it
        ASSERT_EQ(VtLog::GetInstance()->Open(kLog.c_str()), 1);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        ASSERT_TRUE(theApp.IdentifyBoard());
        ASSERT_EQ(GetPCIDeviceType(), TheBoard().code);
        theApp.m_strProductTitle = theApp.GetProductTitle();
        CxSkinButton::LoadSharedImages();
    }
    void TearDown() override {
        if (main_ && ::IsWindow(hwnd_)) main_->DestroyWindow();
        main_ = nullptr;
        // The next test's window asks the application object before it is the main window.
        theApp.m_pMainWnd = nullptr;
        user::RunUntilIdle();
        CxSkinButton::ReleaseSharedImages();
        paneltest::ResetProgramStateForNewProcess();
        ResetMainWindowStateForNewProcess();
        CoUninitialize();
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        SetPCIDeviceType(kBoardUnknown);
        Gdiplus::GdiplusShutdown(gdiplus_);
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        CardMachineTest::TearDown();
    }

    void Build() {
        // A window built as the program starts: the application has no main window yet.
        theApp.m_pMainWnd = nullptr;
        main_ = new CTonvaleDlg;
        hwnd_ = main_->GetSafeHwnd();
        ASSERT_TRUE(::IsWindow(hwnd_));
        user::RunUntilIdle();
    }
    // Shown as Restore shows it, then painted twice (the first paint draws no texts).
    user::Screenshot Shown(const std::string &png) {
        ::ShowWindow(hwnd_, SW_SHOW);
        user::RunUntilIdle();
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        return Desktop(png);
    }
    static user::Screenshot Desktop(const std::string &png) {
        user::RunUntilIdle();
        user::Screenshot shot = user::CaptureDesktop();
        shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/" + png);
        return shot;
    }
    // A child's rectangle in the main window's client coordinates; empty without the child.
    RECT ChildRect(int id) const {
        HWND child = ::GetDlgItem(hwnd_, id);
        if (!child) return RECT{0, 0, 0, 0};
        RECT r{};
        ::GetWindowRect(child, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(hwnd_, &a);
        ::ScreenToClient(hwnd_, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    bool ChildVisible(int id) const {
        HWND child = ::GetDlgItem(hwnd_, id);
        return child && ::IsWindowVisible(child);
    }
    COLORREF At(const user::Screenshot &shot, int x, int y) const {
        POINT p{x, y};
        ::ClientToScreen(hwnd_, &p);
        return shot.Pixel(p.x, p.y);
    }
    // The centre pixel of a skin image as it shows over the window's background at (x, y).
    COLORREF ImageCentre(const std::string &relative) const {
        std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile((kSkinRoot + relative).c_str()));
        if (!image) return COLORREF(-1);
        Gdiplus::Color c;
        image->GetPixel(image->GetWidth() / 2, image->GetHeight() / 2, &c);
        return RGB(c.GetR(), c.GetG(), c.GetB());
    }
    std::string Setting(const char *section, const char *key) const {
        char value[64] = {};
        ::GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, kSettingsFile.c_str());
        return value;
    }
    std::vector<std::string> LogLines() const { return LogFileLines(kLog); }
    // Whether the main window has that timer: killing it answers so (the test is its thread).
    bool HasTimer(UINT id) const { return ::KillTimer(hwnd_, id) != FALSE; }

    std::string settings_ = "[CUSTOMER]\r\n";
    std::unique_ptr<win32::ProcessContext> program_;
    ULONG_PTR gdiplus_ = 0;
    CTonvaleDlg *main_ = nullptr;  // deletes itself after its last message
    HWND hwnd_ = nullptr;
};

}  // namespace paneltest
