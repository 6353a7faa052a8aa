// The skinned panel above the main window: the card's state at a glance (master volume, the
// processing modes now active, the equaliser preset, the output, the application modes and the
// level meter), the main window's close, minimise and information buttons, a toggle that slides
// the panel out or in, and a link area. It also holds the application-mode presets.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <gdiplus.h>

#include "active_panel.h"
#include "dev_event_notify.h"
#include "level_meter.h"
#include "x_skin_button.h"

class CTonvaleDlg;

// Control ids of the status panel.
enum {
    IDC_STATUS_CLOSE = 1001,
    IDC_STATUS_MINIMIZE = 1002,
    IDC_STATUS_TOGGLE = 1003,
    IDC_STATUS_LINK = 1004,
    IDC_STATUS_INFO = 1060,
    IDC_STATUS_AUDIO = 1080,
    IDC_STATUS_VIDEO = 1081,
};
const UINT ID_TIMER_LevelMeter = 256;

// A processing mode the panel lists while it is both available and active.
class CDSPMode : public CObject {
public:
    int m_nId = 0;
    BOOL m_bAvailable = FALSE;
    BOOL m_bActive = FALSE;
    CString m_strName;
};

// One application mode of the panel's two-by-two grid; its rectangle is measured at first paint.
class CAppMode : public CObject {
public:
    int m_nId = 0;
    CString m_strName;
    BOOL m_bSelected = FALSE;
    RECT m_rc{0, 0, 0, 0};
};

// S/PDIF status (4, 16, 32, 256) to the index of its title; 9 for none.
int SpdifStatusToTitleIndex(int status);

class CStatusPanel : public CActivePanel, public CDevEventNotify {
public:
    explicit CStatusPanel(CTonvaleDlg *pMain);
    ~CStatusPanel() override;

    // Chooses, re-applies (force) or leaves an application mode.
    void SetAppMode(int mode, BOOL force);
    void RefreshHDMIState();
    void SetCalviraOn(BOOL on);
    void InvalidateContent(BOOL bErase);
    void SetOpen(BOOL open);

    void Refresh() override;
    void FollowParent(int left, int top, int right, int bottom) override;
    void MoveParentTo(const RECT *pRect) override;

    // Device-event listener slots.
    void OnChangSpk() override { Refresh(); }
    void OnChangeDspFunction() override { Refresh(); }
    void OnChangeSpdif(int status) override;
    void OnDspSettingChanged(int code, CString text) override;
    void OnEqSettingChanged(int code, CString text) override;
    void OnDspLock() override;

    // What the panel shows, as a person reads it.
    int GetAppModeIndex() const { return m_nAppMode; }
    BOOL IsOpen() const { return m_bOpen; }
    CString GetWebAddress() const { return m_strWebAddress; }
    RECT GetMeterRect() const { return m_rcMeter; }
    CString GetOutputLine1() const;
    CString GetOutputLine2() const;
    // The names of the processing-mode rows now listed, in order.
    void GetListedModes(CStringArray *pOut) const;
    CString GetEqPresetName() const { return m_strEqPreset; }
    POINT GetVolumePos() const { return m_ptVolume; }
    POINT GetAppModePos() const { return m_ptAppMode; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

private:
    // Initialisation steps.
    void LoadSkinImages();
    void ReadPanelLayout();
    void CreateButtons();
    void ShowHDMIButtons(BOOL show);
    void ReadItemPositions();
    void EnableLevelTimer(BOOL enable);
    void InitCalvira();
    void InitDspModes();
    void InitAppModes();

    // Command handlers.
    void OnToggleOpen();
    void OnLink();
    void OnAudioVideo(UINT id);

    // Refresh steps.
    void CheckAudioVideo(BOOL audio);
    void RefreshDspModes();
    void RefreshProLogic(CDSPMode *row);
    void UpdateEqPresetName();

    // Painting.
    void DrawStatus(CDC *pDC);
    void DrawLocked(Gdiplus::Graphics *pGraphics);
    void DrawVolume(Gdiplus::Graphics *pGraphics, Gdiplus::Font *pFont, Gdiplus::Brush *pHighlight);
    void DrawOutput(CDC *pDC);
    void DrawAppModes(Gdiplus::Graphics *pGraphics, Gdiplus::Brush *pHighlight);

    // Application-mode presets.
    void ApplyAppModePreset(BOOL saveUserFirst);
    void SaveUserParams();
    void RestoreUserParams();
    void WriteAppMode(int mode);
    void ReloadMainPage();
    CString UserParamsFile() const;

    CTonvaleDlg *MainDialog() const;
    void ReleaseItems();

    CTonvaleDlg *m_pMainDlg;
    CxSkinButton m_btnInfo;
    CxSkinButton m_btnClose;
    CxSkinButton m_btnMinimize;
    CxSkinButton m_btnToggle;
    CxSkinButton m_btnLink;
    CxSkinButton m_btnAudio;
    CxSkinButton m_btnVideo;
    RECT m_rcContent;
    BOOL m_bOpen;
    int m_nSlideDistance;
    int m_nOffsetX;
    int m_nOffsetY;
    RECT m_rcParent;
    CString m_strWebAddress;
    CLevelMeter m_meter;
    RECT m_rcMeter;
    UINT_PTR m_nLevelTimer;
    int m_nDefaultSpdifTitle;
    Gdiplus::Bitmap *m_pStickLit;
    Gdiplus::Bitmap *m_pStickBase;
    POINT m_ptVolume;
    BOOL m_bCalviraSupported;
    BOOL m_bCalviraOn;
    Gdiplus::Bitmap *m_pCalviraLine;
    int m_nVolumeMax;
    int m_nVolumeMin;
    POINT m_ptDspMode;
    CTypedPtrArray<CObArray, CDSPMode *> m_arrDspModes;
    POINT m_ptEq;
    CString m_strEqPreset;
    POINT m_ptOutput;
    BOOL m_bSpdifHighlighted;
    int m_nSpdifTitle;
    BOOL m_bOutputHighlighted;
    int m_nOutputIndex;
    POINT m_ptAppMode;
    CTypedPtrArray<CObArray, CAppMode *> m_arrAppModes;
    int m_nAppMode;
    Gdiplus::Bitmap *m_pLockedScreen;
};
