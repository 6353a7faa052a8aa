// The effect tab as the program shows it: the main window with its panels built on the machine
// with the started card, the effect tab chosen by a click on its tab button; what tests do on the
// two pages (clicks, drags, typing, the warning box) and read back (the driver's equaliser and
// environment, the broadcasts, the user preset file, the card's output).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev_event_notify.h"
#include "effect_wnd.h"
#include "panels_fixture.h"

namespace effecttest {

// The DSP-setting and equaliser broadcasts that reach a listener of its own.
class Broadcasts : public CDevEventNotify {
public:
    struct Event {
        std::string kind;  // "Dsp" or "Eq"
        int value;
        std::string text;
    };
    void OnDspSettingChanged(int value, CString text) override { events.push_back({"Dsp", value, std::string(text)}); }
    void OnEqSettingChanged(int value, CString text) override { events.push_back({"Eq", value, std::string(text)}); }
    std::vector<Event> events;
};

class EffectTabTest : public paneltest::PanelsTest {
protected:
    static inline const std::string kPresetFile = kDataFolder + "vtlcnfp.ini";

    void SetUp() override;
    void TearDown() override;

    // Built and restored, then the effect tab clicked; the tab.
    CEffectWnd *OpenTab();
    CWndSoundEffect *Eq() const { return tab_ ? tab_->GetSoundEffectPage() : nullptr; }
    CWndEnvironment *Env() const { return tab_ ? tab_->GetEnvironmentPage() : nullptr; }
    HWND EqWnd() const { return Eq() ? Eq()->GetSafeHwnd() : nullptr; }
    HWND EnvWnd() const { return Env() ? Env()->GetSafeHwnd() : nullptr; }
    // Closes the main window as the program ends, then builds and opens it again.
    void Reopen();

    void Click(HWND page, int id) { ClickControl(page, id); }
    // Drags band slider `band` of the equaliser page to that whole-dB position.
    void DragBand(int band, int dB);
    // Types the text into the page's name box (replacing what it holds).
    void TypeName(const std::string &text);
    // Picks an item of a combo box as the user does.
    void Choose(HWND page, int id, int item);

    // Answers the next warning box with OK and keeps its text; empty when none came.
    void AnswerWarnings();
    std::vector<std::string> Warnings() const;

    CDriverInstance2 *Driver() const { return CDriverInstance2::GetInstance(); }
    std::vector<int> DriverBands() const;
    int DriverValue(BOOL (CDriverInstance2::*get)(int *)) const;
    // The page's lit preset button (0-12), -1 when none; -2 when more than one.
    int LitPreset() const;
    std::vector<int> SliderPositions() const;
    // Whether a skinned button shows its checked look.
    static bool Checked(HWND page, int id);
    std::string Preset(const char *key) const;

    CEffectWnd *tab_ = nullptr;
};

// Decibels to the driver's 16.16 gains.
std::vector<int> Fixed(const double (&dB)[10]);

}  // namespace effecttest
