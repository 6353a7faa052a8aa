// The DSP-function list's tests: the machine with the card of a chosen board and the driver
// started, the chosen Windows version (from Vista on with the endpoint DLL and the card's main
// speakers endpoint), the test thread running as the control panel with its skin, English texts
// and board identified, and the list page on a test owner window that records what the page posts
// to it, with a listener counting the broadcasts.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_event_notify.h"
#include "driver_control.h"
#include "tonvale_machine.h"
#include "user/host.h"
#include "wnd_list_dsp_functions.h"

namespace listtest {

// The owner of the list page: a plain dark window that records UsrMsg_DspRefresh. Registered
// with the device server it also plays the main window's part for jack changes: each one is
// broadcast to the listeners.
class CListOwner : public CWnd {
public:
    int jackNotices = 0;
    struct Posted {
        WPARAM kind;
        LPARAM id;
        bool operator==(const Posted &o) const { return kind == o.kind && id == o.id; }
    };
    std::vector<Posted> refreshes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Counts the broadcasts the page sends.
struct BroadcastCounter : CDevEventNotify {
    int settingChanged = 0;
    int functionChanged = 0;
    void OnDspSettingChanged(int, CString) override { ++settingChanged; }
    void OnChangeDspFunction() override { ++functionChanged; }
};

// Driver switches as the driver holds them, read through its control set.
struct Switches {
    int shifter, pl2, neo, dh, dvs;
    bool operator==(const Switches &o) const {
        return shifter == o.shifter && pl2 == o.pl2 && neo == o.neo && dh == o.dh && dvs == o.dvs;
    }
};
std::ostream &operator<<(std::ostream &out, const Switches &s);

const POINT kOwnerAt = {100, 100};
const RECT kPageRect = {10, 10, 250, 250};

class ListMachine : public paneltest::TonvaleMachineTest {
protected:
    paneltest::MachineOptions Options() const override;
    void SetUp() override;
    void TearDown() override;

    // The page on the owner window, created as its layout does.
    void CreatePage();
    void DestroyPage();

    // The analog output (0 headphone .. 4 eight speakers) and S/PDIF status, set at the driver.
    void SetOutput(int analogIndex, int spdifStatus = 0);
    // The main endpoint's channel count (Vista and later).
    void SetEndpointChannels(int channels);
    // Every switch at the driver, by the facade's own accessors (no interlocks).
    void SetSwitches(const Switches &s);
    Switches DriverSwitches();

    // The row ids in display order.
    std::vector<int> RowIds() const;
    // A click at the centre of a row's check or title area, followed to its end.
    void ClickCheck(int id);
    void ClickTitle(int id);
    // The desktop (also written as a PNG for people to look at).
    user::Screenshot Desktop(const std::string &png);
    // The page's client point on the desktop.
    POINT ScreenOf(int x, int y) const;
    void Settle();

    // Jack changes reach the owner window through the device server, as they reach the main window.
    void ListenToJacks();
    // Front-panel headphones plugged into (or pulled from) the card, followed until the page heard.
    void PlugFrontHeadphones(bool plugged);
    // The front-panel switch and the speaker code as the driver holds them (-1 unreadable).
    int DriverFrontPanel();
    int DriverSpeakerCode();
    // A value of HKEY_CURRENT_USER "Software\Kelpra\ChannelConfig\"; nullopt when missing.
    std::optional<DWORD> ChannelConfig(const char *name) const;

    // The log lines of the control panel since SetUp, with `log_` set before it.
    std::string Log() const;

    std::string board_ = "D";
    bool log_ = false;
    machine::OsVersion os_ = machine::OsVersion::kSeven;
    std::unique_ptr<win32::ProcessContext> program_;
    std::unique_ptr<paneltest::DriverControl> driver_;
    ULONG_PTR gdiplus_ = 0;
    CListOwner owner_;
    std::unique_ptr<CWndListDspFunctions> page_;
    std::unique_ptr<BroadcastCounter> counter_;
    bool listening_ = false;
};

}  // namespace listtest
