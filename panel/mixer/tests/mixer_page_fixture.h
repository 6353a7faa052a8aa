// The mixer page as the program shows it: the main window built on the machine with the started
// card (board and Windows version per test), the mixer tab chosen by a click on its tab button,
// and what tests do on the page: click and drag its controls, read them, act inside the modal
// advanced dialogs, and read the card's mixer as another program would.
#pragma once
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "card_endpoints.h"
#include "main_window_fixture.h"
#include "mixer_names.h"
#include "mixer_page.h"
#include "mmaudio/audio_service.h"
#include "my_slider.h"
#include "outside.h"
#include "setting_pages.h"
#include "x_skin_button.h"

namespace mixertest {

struct PageCase {
    paneltest::Board board;
    machine::OsVersion os;
};

std::string CaseName(const PageCase &c);

class MixerPageTest : public paneltest::MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Before the window is built (endpoints, settings); the default does nothing.
    virtual void Arrange() {}

    // Builds the main window and clicks the mixer tab; the page.
    CMixerPage *OpenPage();
    // The page the controls are looked for under; fixtures of other pages give theirs.
    virtual HWND Page() const { return page_ ? page_->GetSafeHwnd() : nullptr; }
    HWND Control(int id) const { return ::GetDlgItem(Page(), id); }
    bool Visible(int id) const { return Control(id) && ::IsWindowVisible(Control(id)); }
    CMySlider *SliderOf(int id) const;
    CxSkinButton *ButtonOf(int id) const;
    // A control's rectangle in the page's client coordinates.
    RECT ControlRect(int id) const;
    // A click at the control's centre, then the queues run.
    void ClickControl(int id);
    // Drags a slider's thumb to the place of that value.
    void DragSliderTo(int id, int value);
    // Runs the script on the dialog of that title once the page's thread shows it modally; a dialog
    // the script leaves open is closed.
    void WhenModal(const char *title, std::function<void(HWND)> script);
    bool ScriptRan() const;

    // The card's winmm mixer as another program opens it.
    HMIXER OtherMixer();
    static DWORD LineOf(HMIXER mixer, DWORD destination, DWORD componentType, const char *name = nullptr);
    static bool LineVolume(HMIXER mixer, DWORD lineId, DWORD *left, DWORD *right);
    static bool SetLineVolume(HMIXER mixer, DWORD lineId, DWORD left, DWORD right);
    static bool LineSwitch(HMIXER mixer, DWORD lineId, DWORD type, LONG *value, bool set = false, const char *name = nullptr);
    // The source line id of the recording multiplexer; 0 when none.
    static DWORD RecordSource(HMIXER mixer);

    void Run(DWORD ms = 50) {
        user::RunUntilIdle();
        RunFor(ms);
        user::RunUntilIdle();
    }
    // The picture of the desktop with the main window shown, saved under that name.
    user::Screenshot ShownPage(const std::string &png);
    COLORREF PagePixel(const user::Screenshot &shot, int x, int y) const;

    CMixerPage *page_ = nullptr;
    HMIXER other_ = nullptr;
};

}  // namespace mixertest
