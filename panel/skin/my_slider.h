// The image slider of the control panel: vertical, horizontal or rotary, drawn from a track, a
// fill up to the thumb and a thumb over a snapshot of the parent's background. It tells its
// parent of every press, change, release and shown tip, and can show its value as a percentage
// in a small tip.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "intelli_tip.h"

// Posted to the parent. wParam of CHANGED, BUTTONUP and TIP: the CMySlider. BUTTONDOWN carries
// the absolute value before the press, lParam 1 when that value is negative.
#define WM_MYSLIDER_CHANGED 0x0600
#define WM_MYSLIDER_BUTTONDOWN 0x0601
#define WM_MYSLIDER_BUTTONUP 0x0602
#define WM_MYSLIDER_TIP 0x0603

class CMySlider : public CWnd {
public:
    enum { STYLE_VERTICAL = 0, STYLE_HORIZONTAL = 1, STYLE_ROTARY = 2, STYLE_NONE = 4 };

    explicit CMySlider(CWnd *pOwner = nullptr);
    ~CMySlider() override;

    // Lays the slider out by its style, sizes the window and takes the background (the surface
    // at r's top-left corner) with the track drawn on it. fill and thumb stay the caller's.
    BOOL SetSkin(Gdiplus::Image *pTrack, Gdiplus::Image *pFill, Gdiplus::Image *pThumb, HDC hSurface, RECT r);
    // FALSE, nothing changed, outside the range or on an empty range.
    BOOL SetPos(int nValue);
    void SetRange(int nMin, int nMax, int nValue);
    void SetRangeMin(int nMin, int nMax) { SetRange(nMin, nMax, nMin); }
    void EnableDrag(BOOL bEnable);
    void SetShowTip(BOOL bShow) { m_bShowTip = bShow; }
    void HideTip();
    void SetThumbImage(Gdiplus::Image *pThumb);
    // The value as a percentage of the range (integer division).
    int GetPercent() const;
    // Draws into dc, or the window's own DC when none is given.
    void Draw(CDC *pDC = nullptr);
    void ReleaseBackground();

    BOOL m_bDragging;
    int m_nGrabX;
    int m_nGrabY;
    int m_nPos;
    int m_nMax;
    int m_nMin;
    BOOL m_bActive;
    CIntelliTip m_tip;
    BOOL m_bShowTip;
    int m_nStyle;
    CRect m_rcThumb;
    CRect m_rcTravel;
    CRect m_rcWindow;
    CRect m_rcTrack;
    CRect m_rcThumbImage;
    Gdiplus::Image *m_pFill;
    Gdiplus::Image *m_pThumb;
    CRect m_rcFill;
    CDC *m_pBackDC;
    CBitmap *m_pBackBitmap;
    BOOL m_bShowFill;
    int m_nLastTip;
    int m_nTipX;
    int m_nTipY;

protected:
    void ShowValueTip(BOOL bForce);
    void DragRotary(int x, int y);
    void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // A handle, not the temporary object SelectObject returns: a message loop's idle time deletes
    // those while the slider lives on.
    HGDIOBJ m_hOldBackBitmap;
};
