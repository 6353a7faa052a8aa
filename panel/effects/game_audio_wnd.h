// The game-audio tab: the "3D Fennic" (attenuation, distance) and "3D Pirvane" (angle, gain)
// settings of this run, a master switch, reset, the demo picture and a demo sound.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "game_audio_demo.h"
#include "my_slider.h"
#include "x_skin_button.h"

class CWavePlayerDx;

enum {
    IDC_VORN30_DEMO = 122,
    IDC_VORN30_ON = 11006,
    IDC_VORN30_RESET = 11007,
    IDC_VORN30_PLAY = 11008,
    IDC_VORN30_STOP = 11009,
    IDC_VORN30_FENNIC = 11020,
    IDC_VORN30_ATTENUATION = 11021,
    IDC_VORN30_DISTANCE = 11022,
    IDC_VORN30_PIRVANE = 11030,
    IDC_VORN30_ANGLE = 11031,
    IDC_VORN30_GAIN = 11032,
};

class CWndVorn30 : public CBaseWnd {
public:
    CWndVorn30();
    ~CWndVorn30() override;

    void Refresh() override;

    CWndVorn30Demo *GetDemo() { return &m_demo; }

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg LRESULT OnStreamEnd(WPARAM wParam, LPARAM lParam);

    void OnSwitch();
    void OnReset();
    void OnPlay();
    void OnStop();
    void OnFennicSwitch();
    void OnPirvaneSwitch();
    void OnSliderChanged(CMySlider *pSlider);

private:
    static const int kSliders = 4;

    void CreateSliders();
    void CreatePlayer();
    void PlayDemoSound();
    void EnableButtons();
    void UpdateFennicControls();
    void UpdatePirvaneControls();
    void UpdateSliders();
    void DrawLabels(CDC *pDC);
    void Redraw();
    void CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption, LPCSTR normal, LPCSTR checked);

    CxSkinButton m_btnOn, m_btnReset, m_btnPlay, m_btnStop, m_chkFennic, m_chkPirvane;
    CMySlider *m_pSliders[kSliders];
    CRect m_rcSliders[kSliders];
    CRect m_rcNames[kSliders];
    CRect m_rcValues[kSliders];
    CRect m_rcFennicTitle, m_rcPirvaneTitle;
    CWndVorn30Demo m_demo;
    Gdiplus::Bitmap *m_pTrack, *m_pFill, *m_pThumb;
    CWavePlayerDx *m_pPlayer;
    CFont m_pageFont;
};

CBaseWnd *NewVorn30Page();
