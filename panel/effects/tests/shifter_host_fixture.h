// The shifter room, its control set and level panel on a small page of the test, placed in the
// main window on the machine with the started card. The page does with the set's commands what
// the main settings page does with them (reset, level steps, one rotation step per click, circle
// mode), routes the mouse to the room and records what the room posts to it.
#pragma once
#include <utility>
#include <vector>

#include "dev_event_notify.h"
#include "karaoke_page_fixture.h"
#include "shifter_ctrl_set.h"
#include "shifter_room.h"
#include "shifter_volume_panel.h"
#include "tone_listener.h"

namespace effecttest {

class CShifterHostPage : public CBaseWnd {
public:
    static constexpr RECT kRoom = {12, 28, 170, 185};
    static constexpr RECT kSet = {12, 28, 212, 228};
    static constexpr RECT kPanel = {12, 185, 170, 225};

    explicit CShifterHostPage(int mode) : m_nMode(mode) {}
    ~CShifterHostPage() override { delete m_pRoom; }

    CShifterRoom *m_pRoom = nullptr;
    CCtrlSetShifter m_set;
    CShifterVolumePanel m_panel;
    // (wParam, lParam) of every UsrMsg_DspRefresh received.
    std::vector<std::pair<WPARAM, LPARAM>> m_refreshes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void DrawPage(CDC *dc);
    int m_nMode;
};

// Counts the DSP-setting broadcasts.
class BroadcastCounter : public CDevEventNotify {
public:
    void OnDspSettingChanged(int, CString) override { ++count; }
    int count = 0;
};

class ShifterHostTest : public EffectPageTest {
protected:
    void TearDown() override;
    // Shifter switched on (or off), the host page placed with its room in that mode.
    CShifterHostPage *OpenHost(int mode = CShifterRoom::MODE_SHIFTER, bool shifterOn = true);
    CShifterRoom *Room() const { return host_ ? host_->m_pRoom : nullptr; }
    HWND HostWnd() const { return host_ ? host_->GetSafeHwnd() : nullptr; }
    // Drag from one page point to another through the machine's mouse.
    void DragOnPage(POINT from, POINT to, int steps = 4);
    // The page point of a normalised room position.
    POINT PagePoint(float x, float z) const;
    // The driver's position of a speaker (0-7) or the listener (77), through the device server.
    static std::pair<float, float> DriverPosition(int index);
    static void PutSpeaker(int index, float x, float z);
    static int Level(int index);
    user::Screenshot HostShot(const std::string &png);
    COLORREF HostPixel(const user::Screenshot &shot, POINT p) const;
    int CountLog(const std::string &line) const;
    paneltest::Heard ListenLeft();

    CShifterHostPage *host_ = nullptr;
    BroadcastCounter *broadcasts_ = nullptr;
};

}  // namespace effecttest
