// A windowless dB level bar drawn by its owner: a bar image with a level image over it up to the
// value, on the windowless control base.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

class CGraphicControl {
public:
    CGraphicControl();
    virtual void Draw(CDC *pDC);
    virtual int OnMouseMove(UINT nFlags, int x, int y);
    virtual int OnLButtonDown(UINT nFlags, int x, int y);
    virtual int OnLButtonUp(UINT nFlags, int x, int y);
    virtual int OnLButtonDblClk(UINT nFlags, int x, int y);
    virtual int OnMouseLeave();

    int Init(CWnd *pParent, int left, int top, int right, int bottom, int nId, CString text);
    RECT GetRect() const;
    // Invalidates the whole parent: the control has no window of its own.
    void Invalidate(BOOL bErase);

    int m_nLeft, m_nTop, m_nRight, m_nBottom;
    int m_nId;
    CString m_strText;
    BOOL m_bHover;
    CWnd *m_pParent;
    BOOL m_bEnabled;
};

class CGraphicSlider : public CGraphicControl {
public:
    enum { STYLE_VERTICAL = 0, STYLE_HORIZONTAL = 1, STYLE_OTHER = 2 };

    CGraphicSlider();
    void Draw(CDC *pDC) override;
    virtual ~CGraphicSlider();

    // Loads the bar, level and thumb of the style from the skin.
    int Create(CWnd *pParent, int left, int top, int right, int bottom, int nId, int nStyle, CString text);
    // Takes the images over.
    BOOL SetImages(Gdiplus::Bitmap *pBar, Gdiplus::Bitmap *pLevel, Gdiplus::Bitmap *pThumb);
    void SetRange(int a, int b);
    // FALSE outside the range, on an empty range and for the current value.
    BOOL SetPos(int nValue, BOOL bRedraw);

    int m_nStyle;
    int m_nValue;
    int m_nMax;
    int m_nMin;
    Gdiplus::Bitmap *m_pBar;
    Gdiplus::Bitmap *m_pLevel;
    Gdiplus::Bitmap *m_pThumb;
    int m_nBarX, m_nBarY;
    int m_nThumbX, m_nThumbY;
    int m_nTravel;

private:
    int ScaledW(Gdiplus::Bitmap *p) const;
    int ScaledH(Gdiplus::Bitmap *p) const;
};
