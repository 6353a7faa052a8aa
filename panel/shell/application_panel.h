// The small panel docked at the main window's right edge with the media launchers: the board
// maker's music application, a DVD player and two audio workstations. A handle slides it open or
// shut; the state is kept in the settings file.
#pragma once
#include <afxwin.h>

#include "active_panel.h"
#include "dev_event_notify.h"
#include "x_skin_button.h"

// Commands of the application panel.
enum {
    IDC_APP_TOGGLE = 1005,
    IDC_APP_LAUNCH_MAKER = 9000,
    IDC_APP_LAUNCH_DVD = 9001,
    IDC_APP_LAUNCH_SONAR = 9002,
    IDC_APP_LAUNCH_LIVE = 9003,
};
// The width of the collapsed panel: the handle strip.
const int kAppPanelHandleWidth = 15;

// Program lookups: the full path of an installed program, empty when its registry entry or its
// file is missing.
CString FindPowerDvdPath();
CString FindPowerDvd8Path();
CString FindSonarLePath();
CString FindMidiPath();
CString FindMakerMusicPath();

class CApplicationPanel : public CActivePanel, public CDevEventNotify {
public:
    explicit CApplicationPanel(CWnd *pParent);
    ~CApplicationPanel() override;

    void FollowParent(int left, int top, int right, int bottom) override;
    void MoveParentTo(const RECT *pRect) override;
    void OnDspLock() override;

    BOOL IsOpen() const { return m_bOpen; }

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnPaint();
    afx_msg void OnToggleOpen();
    afx_msg void OnLaunchMaker();
    afx_msg void OnLaunchPowerDvd();
    afx_msg void OnLaunchSonarLe();
    afx_msg void OnLaunchAbletonLive();

private:
    void DrawBackground(CDC *pDC);
    void ShowLaunchButtons(BOOL show);
    void ApplyPanelRegion(BOOL open);
    void BuildCollapsedRegion();
    // Starts the program, or tells the user that `name` is missing.
    void Launch(const CString &path, const char *name, BOOL elevated);
    CWnd *MainWindow() const;

    BOOL m_bOpen;
    int m_nDrawOffset;
    CDC m_dcSnapshot;
    CBitmap m_bmpSnapshot;
    HGDIOBJ m_hOldSnapshotBitmap;
    CxSkinButton m_btnLaunch[4];
    CxSkinButton m_btnToggle;
    CRgn m_rgnCollapsed;
};
