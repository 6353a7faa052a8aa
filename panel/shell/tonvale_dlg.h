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

#include <ctime>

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
class CSilencePlayerDx;
class CWndSoundEffect;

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
    ID_TIMER_SilencePlayerCheck = 2184,  // one shot, 500 ms
    ID_TIMER_TrayExit = 2304,  // one shot, 50 ms
};

// Commands of the main window besides its controls'.
enum {
    IDC_MAIN_CLOSE = 1001,
    IDC_MAIN_MINIMIZE = 1002,
    IDC_MAIN_INFO = 1060,
    IDC_MAIN_SHOW_AUDIO = 1080,
    IDC_MAIN_SHOW_VIDEO = 1081,
    IDC_MAIN_OUTPUT_MENU = 2805,
    IDC_MAIN_OUTPUT_HDMI = 2810,
    IDC_MAIN_OUTPUT_ANALOG = 2811,
    IDC_MAIN_POWER_NOTICE = 10021,
};

// Messages the main window takes.
enum {
    WM_UPDATE_DH_STATUS = 0x0508,
    WM_INFO_DLG_CLOSE_CHILD = 0x0760,
    WM_OUTPUT_TAB_CHANGED = 0x0C00,
};

// Endpoint volume callbacks closer than this to the first of their burst are held back and
// replayed once by ID_TIMER_VistaVolChangeMonitor.
const DWORD kVolChangeBurstMs = 50;
extern BOOL g_bVolChangePending;
extern BOOL g_bVolChangeHeld;
extern DWORD g_dwVolChangeStart;
// When the recording source was last changed on purpose (the main window's default-recording
// check, the voice-chat page's restore): callbacks within 2 seconds of it are its own echo.
extern time_t g_tRecordSourceStamp;
// OnStExit has run in this process.
extern BOOL g_bExitRunning;
// A test host runs several processes of the machine one after another in one process of its own:
// this gives the next one the flags a process starts with.
void ResetMainWindowStateForNewProcess();

// A key of the program's settings file.
void WriteSettingsString(LPCSTR section, LPCSTR key, LPCSTR value);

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
    // The application object's mode setter: the buttons, the mode-change step and the status
    // panel follow.
    void SelectAppMode(int mode);
    // The master volume and mute values the window shows, for the status panel's stick.
    int GetMasterVolumeValue() const { return m_nVolume; }
    int GetMasterMuteValue() const { return m_nMute; }
    CStatusPanel *GetStatusPanel() { return m_pStatusPanel; }
    // The HDMI indicator; NULL before initialisation. Set up only where the switch reads.
    CHDMILabel *GetHdmiLabel() { return m_pHdmiLabel; }
    // The name of the equaliser preset selected on the effect page; FALSE without that page.
    BOOL GetCurrentEqName(CString *pName);
    // The effect tab's equaliser page; NULL before the tab's window exists.
    CWndSoundEffect *GetEqualizerPage();
    // A modal skinned warning on that parent.
    void ShowWarning(CWnd *pParent, CString caption, CString text, int buttonStyle);
    BOOL IsHookDeviceAvailable() const { return m_bHookDeviceAvailable; }
    // The wheel's thumb: mute, else automatic volume, else normal.
    void UpdateVolumeThumb();
    // The DDL upmix Pro Logic IIx switch follows a change of application mode.
    void OnAppModeChanged(int oldMode, int newMode);

    // Called by pages: the hook switch is read and switched on when it reads 0; the automatic
    // volume state is read again.
    void RefreshHookEnable();
    void RefreshCalviraState();
    // The output the HDMI indicator shows; FALSE when the driver refuses it.
    BOOL SelectHdmiOutput();
    BOOL SelectAnalogOutput();
    // Hidden to the tray (refused while a modal dialog is open), restored, and the exit.
    void HideToTray();
    void OnMinimize();
    void OnStRestore();
    void OnTrayExit();
    void OnUninstallExit();
    void OnStExit();
    // A callback of the board's endpoint DLL: its code and the endpoint's GUID words.
    LRESULT VMixCallback(UINT code, DWORD w0, DWORD w1, DWORD w2, DWORD w3);
    BOOL IsDestroying() const { return m_bDestroying; }

    // Device-event listener slots.
    void OnChangSpk() override;
    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;
    void OnDspSettingChanged(int value, CString text) override;
    void OnChangeRecordSource(int value) override;
    void OnDisableDspControls(int flag) override;
    void OnDspLock() override;

    // Where the window placed its parts, in client coordinates.
    RECT GetSettingRect() const { return m_rcSetting; }
    RECT GetAppModeCaptionRect() const { return m_rcAppModeCaption; }
    // The box of the caption under a button (automatic volume, mute); empty while it is hidden.
    RECT GetCaptionRectUnder(UINT nID);
    // The font of the window's captions.
    static BOOL CreateCaptionFont(CFont *pFont, CDC *pDC);
    CSettingContainer *GetSettingContainer() { return m_pSettingContainer; }
    int GetDockedPanelCount() const { return int(m_arrPanels.GetSize()); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnDestroy();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnCloseButton();
    afx_msg void OnMinimizeButton();
    afx_msg void OnMuteButton();
    afx_msg void OnCalviraButton();
    afx_msg void OnHookButton();
    afx_msg void OnModeButton(UINT nID);
    afx_msg void OnShowAudioPages();
    afx_msg void OnShowVideoPage();
    afx_msg void OnOutputHdmi();
    afx_msg void OnOutputAnalog();
    afx_msg void OnPowerNotice();
    afx_msg void OnParamsFile();
    afx_msg void OnRestoreCommand();
    afx_msg void OnTrayExitCommand();
    afx_msg void OnUninstallExitCommand();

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

    // Routing.
    LRESULT OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL *pHandled);
    void OnVtlNotify(WPARAM code, LPARAM lParam);
    // FALSE when the timer's message gets no default processing.
    BOOL HandleTimer(UINT_PTR nIDEvent);
    void OnMixerLineChange();
    void OnSpdifEncodeState(WPARAM wParam);
    LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    BOOL IsOwnDeviceInterface(LPCSTR name);
    void OnPowerBroadcast(WPARAM wParam);
    void FollowWindowRect();
    BOOL IsModalDialogOpen() const;
    BOOL IsAuxPowerUnplugged();
    void HideAndNoticePower();
    void KillTimerIfStarted(UINT_PTR id);
    void StartTimerOnce(UINT_PTR id, UINT ms);

    // Actions of the controls.
    void OnAppModeButton(UINT id);
    void ToggleHookEnable();
    void ToggleCalvira();
    void ToggleMute();
    void OnVolumeSlider(CMySlider *pSlider);
    void RefreshMasterVolume();
    void RefreshVistaMasterVolume();
    void CheckModeButtons();
    void ShowPowerNotice();
    void ShowOutputMenu();
    void ShowInfoDialog();

    // Seams filled by the pages and dialogs built elsewhere; each is the one place its duty is
    // called from.
    void StatusPanelSetAppMode(int mode, BOOL bReapply);
    void StatusPanelRefresh();
    void StatusPanelRefreshHDMIState();
    void StatusPanelSetCalvira(int state);
    void RunInfoDialog();
    CWnd *InfoDialogWindow();
    void CloseInfoDialog();
    void ShowParamsFileDialog();
    void ShowAsioConfig();
    LRESULT VideoLinkReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL *pHandled);
    void OnVideoAgentTimer();
    void VideoLinkOnExit();
    void ApplyVideoSettings();
    void ShowAudioPages();
    void ShowVideoPage();
    void OnHdmiStateNotify();
    void OnHdmiCheckTimer();
    void OnHdmiOutputChanged();
    void CreateSilencePlayer();
    void DeleteSilencePlayer();
    BOOL SilencePlayerExists() const;
    BOOL SilencePlayerStalled();
    void DisableAllVoiceEffects();
    void DisableVoipAec();
    void SelectModeEqPreset(int previousMode, int newMode);

    // The driver's PlaySilence setting: S/PDIF encoding then keeps a silent stream playing.
    BOOL m_bPlaySilence;
    // While the digital output encodes: the silent DirectSound buffer kept playing on the card.
    CSilencePlayerDx *m_pSilencePlayer;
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
    // The hook button's checked state.
    BOOL m_bHookOn;
    int m_nHookRowOffset;
    RECT m_rcAppModeCaption;
    CHDMILabel *m_pHdmiLabel;
    int m_nCalviraState;
    int m_nAppModeIndex;
    int m_nSavedDdlUpmix;
    BOOL m_bDspControlsEnabled;

    // Timers running (one bit each by id), so a timer is started only once.
    UINT m_uTimersStarted;

    HDEVNOTIFY m_hDevNotify;
    BOOL m_bEndpointCallbackRemoved;
    BOOL m_bFirstPaintDone;
};
