// The main settings page as the program shows it on the started card: the main window's first
// tab with the DSP-function list and the controls of the selected function; the output and the
// functions' switches put at the driver before the window is built; a row selected with a click
// on its title; the driver's upmix records read back through its control set; and the DSP
// setting changes the page broadcasts, counted.
#pragma once
#include <memory>

#include "dev_event_notify.h"
#include "driver_control.h"
#include "engine_records.h"
#include "karaoke_page_fixture.h"
#include "klevra_control.h"
#include "main_setting_wnd.h"
#include "wnd_list_dsp_functions.h"

namespace effecttest {

struct DspSettingCount : CDevEventNotify {
    int count = 0;
    void OnDspSettingChanged(int, CString) override { ++count; }
};

struct FunctionSwitches {
    int shifter, pl2, neo, dh, dvs;
};

class MainSettingTest : public EffectPageTest {
protected:
    // The analog output (0 headphones .. 4 eight speakers) and the switches the window finds.
    virtual int Output() const { return 3; }
    virtual FunctionSwitches Switches() const { return {0, 0, 0, 0, 0}; }
    void Arrange() override;
    void TearDown() override;

    CWndMainSetting *Open();
    CWndListDspFunctions *List() const { return page_ ? page_->GetListPage() : nullptr; }
    // A click on the title of the function's row, followed to its end; none on the selected row,
    // whose title is its switch.
    void Select(int id);
    // A click on the check of the function's row.
    void Toggle(int id);
    // The page's command as its button sends it.
    void Command(int id);
    bool Pressed(int id) const { return ButtonOf(id) && ButtonOf(id)->m_bPressedLook; }
    bool Checked(int id) const { return ButtonOf(id) && ButtonOf(id)->m_bSelected; }
    bool Enabled(int id) const { return Control(id) && ::IsWindowEnabled(Control(id)); }

    static void SetSwitches(const FunctionSwitches &s);
    // The upmixers' records as the driver holds them.
    Pl2xParam DriverPl2() { return Driver().Get<Pl2xParam>(ControlItem::Pl2xProperty); }
    NeoParam DriverNeo() { return Driver().Get<NeoParam>(ControlItem::NeoProperty); }
    paneltest::DriverControl &Driver();
    // Whether a line of the program's log contains the text.
    bool Logged(const std::string &text) const;

    CWndMainSetting *page_ = nullptr;
    std::unique_ptr<DspSettingCount> counter_;
    std::unique_ptr<paneltest::DriverControl> control_;
};

// The functions switched on, Windows mixing to stereo and Pro Logic IIx in music mode: the upmix
// set shows beside the shifter.
class StereoMusicMainSettingTest : public MainSettingTest {
protected:
    FunctionSwitches Switches() const override { return {1, 1, 1, 0, 0}; }
    void Arrange() override;
};

}  // namespace effecttest
