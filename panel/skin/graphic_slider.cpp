#include "graphic_slider.h"

#include "skin_draw.h"
#include "tonvale_app.h"

CGraphicControl::CGraphicControl()
    : m_nLeft(0), m_nTop(0), m_nRight(0), m_nBottom(0), m_nId(0), m_bHover(FALSE), m_pParent(nullptr),
      m_bEnabled(TRUE) {}

void CGraphicControl::Draw(CDC *) {}
int CGraphicControl::OnMouseMove(UINT, int, int) { return 0; }
int CGraphicControl::OnLButtonDown(UINT, int, int) { return 0; }
int CGraphicControl::OnLButtonUp(UINT, int, int) { return 0; }
int CGraphicControl::OnLButtonDblClk(UINT, int, int) { return 0; }

int CGraphicControl::OnMouseLeave() {
    m_bHover = FALSE;
    return 0;
}

int CGraphicControl::Init(CWnd *pParent, int left, int top, int right, int bottom, int nId, CString text) {
    m_pParent = pParent;
    m_nLeft = left, m_nTop = top, m_nRight = right, m_nBottom = bottom;
    m_nId = nId;
    m_strText = text;
    return 0;
}

RECT CGraphicControl::GetRect() const { return RECT{m_nLeft, m_nTop, m_nRight, m_nBottom}; }

void CGraphicControl::Invalidate(BOOL bErase) {
    if (m_pParent && m_pParent->m_hWnd) m_pParent->Invalidate(bErase);
}

CGraphicSlider::CGraphicSlider()
    : m_nStyle(STYLE_VERTICAL), m_nValue(-10000), m_nMax(0), m_nMin(0), m_pBar(nullptr), m_pLevel(nullptr),
      m_pThumb(nullptr), m_nBarX(0), m_nBarY(0), m_nThumbX(0), m_nThumbY(0), m_nTravel(0) {}

CGraphicSlider::~CGraphicSlider() {
    delete m_pBar;
    delete m_pLevel;
    delete m_pThumb;
}

int CGraphicSlider::ScaledW(Gdiplus::Bitmap *p) const { return p ? int(p->GetWidth() * theApp.m_dScaleX) : 0; }
int CGraphicSlider::ScaledH(Gdiplus::Bitmap *p) const { return p ? int(p->GetHeight() * theApp.m_dScaleY) : 0; }

int CGraphicSlider::Create(CWnd *pParent, int left, int top, int right, int bottom, int nId, int nStyle,
                           CString text) {
    const int result = Init(pParent, left, top, right, bottom, nId, text);
    m_nStyle = nStyle;
    CString folder = theApp.m_strSkinRoot + "DSP\\Shifter\\";
    if (nStyle == STYLE_VERTICAL) folder += "vert\\";
    else if (nStyle == STYLE_OTHER) folder += "circle\\";
    SetImages(LoadImageFile(ResolveSkinFile(folder + "slidebar_dB_1.png")),
              LoadImageFile(ResolveSkinFile(folder + "slidebar_dB_2.png")),
              LoadImageFile(ResolveSkinFile(folder + "Thumb.png")));
    return result;
}

BOOL CGraphicSlider::SetImages(Gdiplus::Bitmap *pBar, Gdiplus::Bitmap *pLevel, Gdiplus::Bitmap *pThumb) {
    if (m_pBar != pBar) delete m_pBar;
    if (m_pLevel != pLevel) delete m_pLevel;
    if (m_pThumb != pThumb) delete m_pThumb;
    m_pBar = pBar, m_pLevel = pLevel, m_pThumb = pThumb;
    const int barW = ScaledW(pBar), barH = ScaledH(pBar), thumbW = ScaledW(pThumb), thumbH = ScaledH(pThumb);
    if (m_nStyle == STYLE_VERTICAL) {
        m_nThumbY = 0;
        const int d = (thumbW - barW) / 2;
        if (d < 0) m_nBarX = 0, m_nThumbX = -d;
        else m_nBarX = d, m_nThumbX = 0;
        m_nBarY = thumbH / 2;
        m_nTravel = barH;
    } else if (m_nStyle == STYLE_HORIZONTAL) {
        const int d = (thumbH - barH) / 2;
        if (d < 0) m_nThumbY = -d, m_nBarY = 0;
        else m_nBarY = d, m_nThumbY = 0;
        m_nThumbX = 0;
        m_nBarX = thumbW / 2;
        m_nTravel = barW;
    } else {
        m_nBarX = m_nBarY = m_nThumbX = m_nThumbY = 0;
        m_nTravel = barW - thumbH - thumbW;
    }
    return TRUE;
}

void CGraphicSlider::SetRange(int a, int b) {
    if (a == b) return;
    m_nMax = a > b ? a : b;
    m_nMin = a > b ? b : a;
}

BOOL CGraphicSlider::SetPos(int nValue, BOOL bRedraw) {
    if (nValue < m_nMin || nValue > m_nMax || m_nMax == m_nMin || nValue == m_nValue) return FALSE;
    m_nValue = nValue;
    const float range = float(m_nMax - m_nMin);
    if (m_nStyle == STYLE_VERTICAL) m_nThumbY = int(float(m_nMax - nValue) / range * float(m_nTravel) + 0.5f);
    else if (m_nStyle == STYLE_HORIZONTAL) m_nThumbX = int(float(nValue - m_nMin) / range * float(m_nTravel) + 0.5f);
    if (bRedraw) Invalidate(TRUE);
    return TRUE;
}

void CGraphicSlider::Draw(CDC *pDC) {
    if (!pDC || !m_pBar) return;
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    const int x = m_nLeft + m_nBarX, y = m_nTop + m_nBarY;
    const int bw = ScaledW(m_pBar), bh = ScaledH(m_pBar);
    g.DrawImage(m_pBar, x, y, bw, bh);
    if (!m_pLevel) return;
    Gdiplus::ColorMatrix m{};
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
    if (!m_bEnabled) m.m[3][3] = 0.2f;
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&m);
    // Source lengths in the level image's own pixels for the scaled lengths on the screen.
    const double sx = theApp.m_dScaleX ? 1.0 / theApp.m_dScaleX : 1.0, sy = theApp.m_dScaleY ? 1.0 / theApp.m_dScaleY : 1.0;
    const int lw = int(m_pLevel->GetWidth()), lh = int(m_pLevel->GetHeight());
    if (m_nStyle == STYLE_VERTICAL) {
        const int from = int(m_nThumbY * sy);
        g.DrawImage(m_pLevel, Gdiplus::Rect(x, y + m_nThumbY, bw, bh - m_nThumbY), 0, from, lw, lh - from,
                    Gdiplus::UnitPixel, &attributes);
    } else if (m_nStyle == STYLE_HORIZONTAL) {
        g.DrawImage(m_pLevel, Gdiplus::Rect(x, y, m_nThumbX, bh), 0, 0, int(m_nThumbX * sx), lh, Gdiplus::UnitPixel,
                    &attributes);
    } else {
        g.DrawImage(m_pLevel, Gdiplus::Rect(x, y, bw, bh), 0, 0, lw, lh, Gdiplus::UnitPixel, &attributes);
    }
}
