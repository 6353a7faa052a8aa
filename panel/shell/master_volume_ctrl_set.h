// The main window's master balance control: a small horizontal skinned slider with the "L", "R"
// and centre marks and the minimum and maximum labels drawn around it. Only the winmm master
// volume has a balance, so before Vista alone it exists; on Vista and later every operation of it
// does nothing.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "my_slider.h"

class CMasterVolumeCtrlSet {
public:
    CMasterVolumeCtrlSet();
    virtual ~CMasterVolumeCtrlSet();

    // 1 when the slider was made; 0 (and nothing made) on Vista and later or without a parent.
    int Create(RECT rect, CWnd *pParent, CDC *pBackground, UINT nID);
    // 0..100, centre 50.
    void SetBalancePos(int pos);
    void EnableWindow(BOOL bEnable);
    // The marks and labels, into the parent's paint.
    void DrawLabels(CDC *pDC);

    CMySlider *GetSlider() { return &m_slider; }
    RECT GetRect() const { return m_rect; }

private:
    BOOL m_bEnabled;
    RECT m_rect;
    Gdiplus::Bitmap *m_pTrack;
    Gdiplus::Bitmap *m_pThumb;
    CMySlider m_slider;
};

// The device server gives the master balance as -100 (left only) .. 100 (right only); the control
// shows it as 0 .. 100 with 50 centred, the mixer layer's form.
inline int BalanceFromDevice(int balance) { return (balance + 100) / 2; }
inline int BalanceToDevice(int position) { return position * 2 - 100; }
