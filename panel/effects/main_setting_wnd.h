// The main settings page: the DSP-function list on the left and, to its right, the controls of the
// selected function (headphone rooms, the shifter room with its buttons, the upmix pad with its
// set, or the speaker test); on boards with an HDMI switch the HDMI/RCA tab at the left edge. The
// page keeps no driver state: it places its children, routes input to them, runs the shifter's
// auto-rotation and broadcasts every change the user makes.
#pragma once
#include <afxwin.h>

#include "base_wnd.h"
#include "hdmi_label.h"
#include "headphone_ctrl_set.h"
#include "shifter_ctrl_set.h"
#include "shifter_volume_panel.h"
#include "upmix_ctrl_set.h"

class CWndListDspFunctions;
class CWndSpkTest;
class CShifterRoom;

// The main settings page's children and its timer.
enum {
    IDC_MAIN_LIST_PAGE = 2400,
    IDC_MAIN_TEST_PAGE = 3390,
    ID_TIMER_AUTO_ROTATE = 2008,
};
const UINT kAutoRotateMs = 200;
// From the main dialog: the headphone virtualiser's state changed; the output moved between HDMI
// and the analog jacks.
const UINT kMsgMainPageDhStatus = 0x0508;
const UINT kMsgMainPageOutputTab = 0x0C00;

class CWndMainSetting : public CBaseWnd {
public:
    CWndMainSetting();
    ~CWndMainSetting() override;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                UINT nID, void *pContext = NULL) override;
    void Refresh() override;
    void OnAppModeChanged() override;

    void SelectDspFunction();
    void OnDspFunctionChanged(int id);
    void ReloadRooms(BOOL withPositions);
    void RepaintRooms();
    void RefreshLevelPanel();
    void DrawPage(CDC *pDC);

    void SetAutoRotate(BOOL on);
    void StopRotation();
    void CheckRotateButton(int id);
    void OnShifterCommand(UINT id);

    BOOL IsAutoRotating() const { return m_nRotateTimer != 0; }
    int GetRotateDirection() const { return m_nRotateDirection; }
    BOOL HasHdmiTab() const { return m_bHdmiTab; }
    RECT GetContentRect() const { return m_rcContent; }
    CWndListDspFunctions *GetListPage() const { return m_pListPage; }
    CWndSpkTest *GetTestPage() const { return m_pTestPage; }
    CShifterRoom *GetShifterRoom() const { return m_pShifterRoom; }
    CShifterRoom *GetUpmixRoom() const { return m_pUpmixRoom; }
    CShifterVolumePanel *GetLevelPanel() { return &m_levelPanel; }
    CCtrlSet2x *Get2xSet() { return &m_set2x; }
    CCtrlSetShifter *GetShifterSet() { return &m_setShifter; }
    CCtrlSetDolbyRoom *GetHeadphoneSet() { return &m_setHeadphone; }
    CHDMITab *GetHdmiTab() { return &m_hdmiTab; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);

private:
    void Broadcast();
    void ShowLevelPanel(BOOL show);
    void ReleaseBackBufferDC();

    CDC m_dcBack;
    CBitmap m_bmpBack;
    HGDIOBJ m_hOldBack;
    UINT_PTR m_nRotateTimer;
    RECT m_rcCreate;
    CHDMITab m_hdmiTab;
    BOOL m_bHdmiTab;
    int m_nHdmiSwitch;
    CWndListDspFunctions *m_pListPage;
    RECT m_rcContent;
    RECT m_rcLevelPanel;
    CWndSpkTest *m_pTestPage;
    CShifterRoom *m_pShifterRoom;
    CShifterRoom *m_pUpmixRoom;
    CShifterVolumePanel m_levelPanel;
    CCtrlSet2x m_set2x;
    CCtrlSetShifter m_setShifter;
    int m_nRotateDirection;
    CCtrlSetDolbyRoom m_setHeadphone;
};

// The settings container's maker of the main tab's page.
CBaseWnd *NewMainSettingPage();
