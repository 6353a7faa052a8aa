// The main window with its docked panels on the machine with the started card: the program's
// folders, the application-mode presets in place, the window built as the application object
// builds it and restored as the tray's Restore does; what the panel tests read and do (the panels'
// windows, clicks on their controls, the desktop at a panel's points, the tone the card plays).
#pragma once
#include <functional>

#include "app_mode_install.h"
#include "application_panel.h"
#include "dev_event_instance.h"
#include "global_tables.h"
#include "main_window_fixture.h"
#include "message_dlg.h"
#include "status_panel.h"
#include "tone_listener.h"

namespace paneltest {

class PanelsTest : public MainWindowTest {
protected:
    static inline const std::string kDataFolder = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\";
    static inline const std::string kUserParams = kDataFolder + "PARAMS_ORLANT.DAT";

    void SetUp() override {
        MainWindowTest::SetUp();
        if (HasFatalFailure()) return;
        theApp.m_strProgramFolder = kProgramFolder.c_str();
        theApp.m_strDataFolder = kDataFolder.c_str();
        theApp.m_dScaleX = theApp.m_dScaleY = 1.0;
        ASSERT_TRUE(InstallAppModePresets(Host(kProgramFolder + "AppMode")));
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        theApp.g_bDspLocked = FALSE;
        MainWindowTest::TearDown();
    }

    // Built, then shown with its panels as the tray's Restore shows them.
    void BuildAndRestore() {
        Build();
        theApp.m_pMainWnd = main_;
        main_->OnStRestore();
        user::RunUntilIdle();
    }
    CStatusPanel *Status() const { return main_->GetStatusPanel(); }
    HWND StatusWnd() const { return Status() ? Status()->GetSafeHwnd() : nullptr; }
    // The application panel: the top-level window of that template's class owned by the main
    // window that is not the status panel.
    HWND ApplicationWnd() const {
        for (HWND h = ::FindWindowExA(NULL, NULL, "#32770", NULL); h; h = ::FindWindowExA(NULL, h, "#32770", NULL))
            if (h != StatusWnd() && h != hwnd_ && ::GetParent(h) == hwnd_ && ::GetDlgItem(h, IDC_APP_TOGGLE)) return h;
        return nullptr;
    }
    static RECT WindowRect(HWND h) {
        RECT r{};
        ::GetWindowRect(h, &r);
        return r;
    }
    static void ClickControl(HWND parent, int id) {
        HWND child = ::GetDlgItem(parent, id);
        ASSERT_NE(child, nullptr) << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    }
    // A pixel of the desktop at a point of a window's client area.
    static COLORREF PixelOf(const user::Screenshot &shot, HWND h, int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(h, &p);
        return shot.Pixel(p.x, p.y);
    }
    // The pixel of a skin image at a point.
    COLORREF SkinPixel(const std::string &relative, int x, int y) const {
        std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile((kSkinRoot + relative).c_str()));
        if (!image) return COLORREF(-1);
        Gdiplus::Color c;
        image->GetPixel(x, y, &c);
        return RGB(c.GetR(), c.GetG(), c.GetB());
    }
    // A tone on the card's analog device; `during` runs while it plays, after the engine's ramps.
    Heard PlayTone(const std::function<void()> &during = nullptr) {
        return ToneListener::Listen(
            CardController(),
            [this, during](DWORD ms) {
                RunFor(ms / 2);
                if (during) during();
                RunFor(ms - ms / 2);
            },
            ToneListener::AnalogDevice());
    }
};

}  // namespace paneltest
