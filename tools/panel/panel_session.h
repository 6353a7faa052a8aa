// The control panel on the simulated machine, driven as a person drives it: the card of a board
// with the driver started, the device server, Tonvale started and its main window restored from
// the tray; then actions on what shows (controls found by their text, tip or name on the
// program's visible windows, docked panels and dialogs included), a desktop picture after each,
// and what the card played while a sound ran.
#pragma once
#include <windows.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "machine/os_config.h"
#include "panel_actions.h"
#include "tonvale_machine.h"

namespace klevra::panel {

struct PanelOptions {
    std::string board = "A";
    machine::OsVersion os = machine::OsVersion::kSeven;
    std::string outputDir = "panel_output";
};

// A control of the program as the runner names it.
struct NamedControl {
    HWND hwnd = nullptr;
    std::string name;
    std::string window;  // the title of its top-level window
};

class PanelSession : public paneltest::TonvaleMachineTest {
public:
    explicit PanelSession(PanelOptions options);
    ~PanelSession() override;

    // Boots the machine, starts Tonvale and shows its main window; false with the reason.
    bool Start(std::string *error);
    // One action; false with the reason (a person would see nothing happen). Writes the step's
    // picture (and WAV) as NN-VERB in the output folder; progress lines go to out.
    bool Do(const Action &action, int step, std::ostream &out, std::string *error);
    // The desktop now, as NN-NAME.png in the output folder.
    bool SaveDesktop(int step, const std::string &name, std::string *error);
    // Closes the program as a user does and shuts the machine down.
    void Stop();

    // The visible controls of the program's windows, in z-order.
    std::vector<NamedControl> Controls();

    void TestBody() override {}

protected:
    paneltest::MachineOptions Options() const override;

private:
    HWND FindControl(const std::string &name, std::string *error);
    bool Drag(HWND slider, int percent, std::string *error);
    bool Play(const Action &action, const std::string &wav, std::ostream &out, std::string *error);
    bool Close(const std::string &title, std::string *error);
    std::string StepPath(int step, const std::string &name, const char *extension) const;

    PanelOptions options_;
    HANDLE tonvale_ = nullptr;
    HWND main_ = nullptr;
    bool up_ = false;
};

// The Windows versions by the names the command line takes ("98", "2000", "xp", "vista", "7").
bool ParseOsName(const std::string &name, machine::OsVersion *os);
const char *OsNames();

}  // namespace klevra::panel
