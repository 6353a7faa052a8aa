// The video-agent tests: the machine with the card of a chosen board and the driver started, the
// test thread running as the control panel (skin, English texts, board identified, log on), the
// agent installed at its path, and a top-level host window that hands every message to the link
// first, as the main window does.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesso_connect.h"
#include "outside.h"
#include "tonvale_machine.h"
#include "user/host.h"

namespace kessotest {

inline const std::string kAgentPath = "C:\\Program Files\\ORLANT\\LumarHD\\LumarHD.exe";

// The main window's part for the link: every message to the link before its own handling. A
// posted WM_APP runs the queued script, so a test can act inside a modal loop.
class CLinkHost : public CWnd {
public:
    // Waits for a dialog of that title (any when null) and runs the script on it.
    struct Script {
        const char *title;
        std::function<void(HWND)> run;
        int ticks;
    };
    std::vector<Script> scripts;
    int linkMessagesSeen = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class KessoMachine : public paneltest::TonvaleMachineTest {
protected:
    paneltest::MachineOptions Options() const override;
    void SetUp() override;
    void TearDown() override;

    // Agent installed (at its path) before the board is probed.
    virtual bool InstallAgent() const { return true; }

    CKesso_Connect *Link() { return CKesso_Connect::GetInstance(); }
    // Init with the host, then connect to a running agent or start it, as the main window does;
    // runs until the agent connected. False when it did not.
    bool Connect();
    // Runs the queues, program threads and machine for that much virtual time.
    void Run(DWORD ms = 50);
    // Runs the script on the dialog of that title (any dialog when null) once the host's thread
    // shows it, inside its modal loop; a dialog the script leaves open is cancelled.
    void RunInsideModal(const char *title, std::function<void(HWND)> script);
    // Sends the host a link message or a record as if from that window.
    void FromWindow(HWND from, LPARAM connect);
    void RecordFromWindow(HWND from, const LumarLinkRecord &record, DWORD cbData = sizeof(LumarLinkRecord));
    // The link's log lines since SetUp.
    std::string Log() const;
    // Records the agent received, link messages left out.
    static std::vector<outside::LumarRecord> AgentRecords();

    std::string board_ = "D";
    std::unique_ptr<win32::ProcessContext> program_;
    ULONG_PTR gdiplus_ = 0;
    CLinkHost host_;
};

}  // namespace kessotest
