// The control panel's main window: a borderless, region-shaped skinned dialog (template 102)
// titled with the product title, made modelessly at the end of start-up and kept hidden until
// Restore shows it. It carries the volume wheel and balance control, the automatic-volume and
// mute buttons, the application-mode and hook buttons and the settings container, and it owns
// the panels docked beside it.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <dbt.h>
#include <gdiplus.h>

#include "active_panel.h"
#include "dev_event_notify.h"
#include "irregular_container.h"
#include "master_volume_ctrl_set.h"
#include "my_slider.h"
#include "skin_dialog.h"
#include "x_skin_button.h"

class CSettingContainer;
class CStatusPanel;
class CInfoDlg;
class CSystemTray;
class CHDMILabel;
class CKessoMainWnd;

// Control ids of the main window.
enum {
    IDC_MAIN_MUTE = 1025,
    IDC_MAIN_CALVIRA = 1061,
    IDC_MAIN_MODE_MOVIE = 1062,
    IDC_MAIN_MODE_MUSIC = 1063,
    IDC_MAIN_MODE_GAME = 1064,
    IDC_MAIN_MODE_HIFI = 1065,
    IDC_MAIN_HOOK = 1066,
    IDC_MAIN_VOLUME_WHEEL = 2630,
    IDC_MAIN_BALANCE = 2631,
};

// Timers of the main window.
enum {
    ID_TIMER_ShowMainWnd = 1640,  // NT 6.x, 3000 ms
    ID_TIMER_PCIePower = 1655,  // when the auxiliary power state reads, 2000 ms
    ID_TIMER_VistaVolChangeMonitor = 1911,  // NT 6.x, 200 ms
    ID_TIMER_HdmiCheck = 1945,  // 1000 ms
    ID_TIMER_VideoAgent = 2064,  // 5000 ms
};

class CTonvaleDlg : public CSkinDialog, public CDevEventNotify, public CIrregularContainer {
public:
    // Creates the modeless dialog.
    explicit CTonvaleDlg(CWnd *pParent = NULL);
    ~CTonvaleDlg() override;

    // Enables or disables every docked panel (modal dialogs are open while they are disabled).
    void EnablePanels(BOOL bEnable);
    // The application mode the window shows (AppModeIndex, -1 none).
    int GetAppModeIndex() const { return m_nAppModeIndex; }
    void SetAppModeIndex(int mode) { m_nAppModeIndex = mode; }
    // The name of the equaliser preset selected on the effect page; FALSE without that page.
    BOOL GetCurrentEqName(CString *pName);
    // A modal skinned warning on that parent.
    void ShowWarning(CWnd *pParent, CString caption, CString text, int buttonStyle);
    BOOL IsHookDeviceAvailable() const { return m_bHookDeviceAvailable; }
    // The wheel's thumb: mute, else automatic volume, else normal.
    void UpdateVolumeThumb();
    // The DDL upmix Pro Logic IIx switch follows a change of application mode.
    void OnAppModeChanged(int oldMode, int newMode);

    // Where the window placed its parts, in client coordinates.
    RECT GetSettingRect() const { return m_rcSetting; }
    RECT GetAppModeCaptionRect() const { return m_rcAppModeCaption; }
    CSettingContainer *GetSettingContainer() { return m_pSettingContainer; }
    int GetDockedPanelCount() const { return int(m_arrPanels.GetSize()); }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnDestroy();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

private:
    // Construction steps of OnInitDialog.
    void ReadPlaySilence();
    void CreateTrayIcon();
    void LoadSkin();
    void CreateStatusPanel();
    void CreateApplicationPanel();
    void CreateVolumeControls();
    void CreateButtons();
    void CreateModeButtons(int top);
    void CreateSettingContainer();
    void CreateVideoPage();
    void InitHdmiLabel();
    CxSkinButton *MakeButton(CxSkinButton *pButton, UINT nID, const RECT &rect, const CString &folder,
                             const char *normal, const char *down, const char *over, const char *checked,
                             const CString &tip);
    void DrawCaptions(CDC *pDC);

    // The driver's PlaySilence setting: S/PDIF encoding then keeps a silent stream playing.
    BOOL m_bPlaySilence;
    HICON m_hIcon;
    BOOL m_bDestroying;
    CInfoDlg *m_pInfoDlg;
    HICON m_hTrayIcon;
    CSystemTray *m_pTrayIcon;
    UINT m_uTrayMessage;
    RECT m_rcNcDownWindow;
    POINT m_ptNcDown;
    CStatusPanel *m_pStatusPanel;
    CTypedPtrArray<CPtrArray, CActivePanel *> m_arrPanels;
    RECT m_rcSetting;
    CSettingContainer *m_pSettingContainer;
    CKessoMainWnd *m_pVideoPage;
    CMySlider m_sldVolume;
    CMasterVolumeCtrlSet m_masterVolume;
    Gdiplus::Bitmap *m_pThumbNormal;
    Gdiplus::Bitmap *m_pThumbMute;
    Gdiplus::Bitmap *m_pThumbCalvira;
    CxSkinButton m_btnMute;
    BOOL m_bMasterVolumeOpen;
    int m_nVolume;
    int m_nBalance;
    int m_nMute;
    BOOL m_bBusy;
    CxSkinButton m_btnMovie;
    CxSkinButton m_btnMusic;
    CxSkinButton m_btnGame;
    CxSkinButton m_btnHifi;
    CxSkinButton m_btnHook;
    CxSkinButton m_btnCalvira;
    BOOL m_bHookDeviceAvailable;
    int m_nHookRowOffset;
    RECT m_rcAppModeCaption;
    CHDMILabel *m_pHdmiLabel;
    int m_nCalviraState;
    int m_nAppModeIndex;
    int m_nSavedDdlUpmix;
    BOOL m_bDspControlsEnabled;

    HDEVNOTIFY m_hDevNotify;
    BOOL m_bEndpointCallbackRemoved;
    BOOL m_bFirstPaintDone;
};
