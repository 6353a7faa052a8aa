// The HDMI output of the boards that have one: the badge near the top of the main window (which
// also caches the driver's HDMI switch, 1 HDMI, 0 analog), the HDMI / RCA tab strip of the main
// settings page, and the checks and notices every switch goes through.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

class CHDMILabel {
public:
    CHDMILabel();
    virtual ~CHDMILabel();

    // FALSE, without images, when the switch cannot be read.
    BOOL Create(CWnd *pParent, int left, int top, int right, int bottom);
    BOOL QueryHDMIEnable(int *pValue);
    // Whether the board has a readable HDMI switch.
    BOOL HasHDMISwitch();
    BOOL SetHDMIEnable(int value);
    BOOL Draw(Gdiplus::Graphics *pGraphics);
    BOOL IsAudioModeSupport8Ch();
    BOOL HasNoAnalogChannels();

    BOOL IsKnown() const { return m_bKnown; }
    int GetCachedSwitch() const { return m_nHdmiEnable; }
    RECT GetRect() const { return RECT{m_nLeft, m_nTop, m_nRight, m_nBottom}; }

private:
    BOOL m_bKnown;
    int m_nHdmiEnable;
    CWnd *m_pParent;
    int m_nLeft, m_nTop, m_nRight, m_nBottom;
    Gdiplus::Bitmap *m_pBackground;
    Gdiplus::Bitmap *m_pHdmi;
    Gdiplus::Bitmap *m_pAnalog;
};

// Whether an HDMI sink is attached; notify shows the not-attached notice when none is.
BOOL CheckHDMIAttached(BOOL notify);
void ShowHDMIAttachedNotice();
// Whether audio streams to HDMI, asked again after the warning was shown (it may have ended).
BOOL CheckHDMIStreaming(BOOL toHdmi);
void ShowHDMIStreamingWarning(BOOL toHdmi);

class CHDMITab {
public:
    CHDMITab();
    virtual ~CHDMITab();

    void Create(CWnd *pParent, int left, int top, int right, int bottom);
    void Draw(CDC *pDC);
    // TRUE when the click was on one of the two halves (the host then ignores it).
    BOOL OnLButtonDown(UINT nFlags, int x, int y);
    void OnMouseMove(UINT nFlags, int x, int y);
    void RefreshFromDriver();

    int GetHdmiSelected() const { return m_nHdmiSelected; }
    RECT GetHdmiArea() const { return m_rcHdmiArea; }
    RECT GetRcaArea() const { return m_rcRcaArea; }
    RECT GetRect() const { return m_rcTab; }
    CToolTipCtrl *GetToolTip() { return &m_toolTip; }

private:
    void Relay(UINT message, UINT nFlags, int x, int y);

    CWnd *m_pParent;
    RECT m_rcTab;
    int m_nHdmiSelected;
    RECT m_rcHdmiArea;
    RECT m_rcRcaArea;
    Gdiplus::Bitmap *m_pTabHdmi;
    Gdiplus::Bitmap *m_pTabRca;
    RECT m_rcHdmiButton;
    RECT m_rcRcaButton;
    Gdiplus::Bitmap *m_pHdmiOn;
    Gdiplus::Bitmap *m_pHdmiOff;
    Gdiplus::Bitmap *m_pRcaOn;
    Gdiplus::Bitmap *m_pRcaOff;
    CToolTipCtrl m_toolTip;
};
