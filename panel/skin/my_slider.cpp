#include "my_slider.h"

#include <algorithm>
#include <cmath>

#include "mem_dc.h"

#include "vt_log.h"

namespace {
// 225 degrees: the minimum's place; the dial runs 270 degrees clockwise over the top.
const double kStartAngle = 3.9269908169872414;
const double kSweep = 4.71238898038469;
const double kPi = 3.14159265358979323846;
}  // namespace

BEGIN_MESSAGE_MAP(CMySlider, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMySlider::CMySlider(CWnd *)
    : m_bDragging(FALSE), m_nGrabX(0), m_nGrabY(0), m_nPos(0), m_nMax(100), m_nMin(0), m_bActive(TRUE), m_tip(nullptr),
      m_bShowTip(FALSE), m_nStyle(STYLE_NONE), m_pFill(nullptr), m_pThumb(nullptr), m_pBackDC(nullptr),
      m_pBackBitmap(nullptr), m_bShowFill(TRUE), m_nLastTip(-1), m_nTipX(42), m_nTipY(-10), m_hOldBackBitmap(nullptr) {}

CMySlider::~CMySlider() { ReleaseBackground(); }

int CMySlider::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_tip.Create(this);
    return 0;
}

void CMySlider::OnDestroy() {
    CWnd::OnDestroy();
    // The tip is a popup: its owner is the top-level window, so it would outlive the slider.
    if (m_tip.m_hWnd) m_tip.DestroyWindow();
    ReleaseBackground();
}

void CMySlider::ReleaseBackground() {
    if (m_pBackDC) {
        if (m_hOldBackBitmap) ::SelectObject(m_pBackDC->GetSafeHdc(), m_hOldBackBitmap);
        m_pBackDC->DeleteDC();
        delete m_pBackDC;
        m_pBackDC = nullptr;
    }
    delete m_pBackBitmap;
    m_pBackBitmap = nullptr;
    m_hOldBackBitmap = nullptr;
}

BOOL CMySlider::SetSkin(Gdiplus::Image *pTrack, Gdiplus::Image *pFill, Gdiplus::Image *pThumb, HDC hSurface, RECT r) {
    m_pFill = pFill;
    m_pThumb = pThumb;
    const int trackW = pTrack ? int(pTrack->GetWidth()) : 0, trackH = pTrack ? int(pTrack->GetHeight()) : 0;
    const int thumbW = pThumb ? int(pThumb->GetWidth()) : 0, thumbH = pThumb ? int(pThumb->GetHeight()) : 0;
    const int fillW = pFill ? int(pFill->GetWidth()) : 0, fillH = pFill ? int(pFill->GetHeight()) : 0;
    switch (m_nStyle) {
    case STYLE_VERTICAL: {
        const int d = (thumbW - trackW) >> 1;
        m_rcWindow.SetRect(0, 0, thumbW, trackH);
        m_rcTrack.SetRect(d, 0, d + trackW, trackH);
        m_rcFill.SetRect(0, 0, fillW, fillH);
        break;
    }
    case STYLE_HORIZONTAL: {
        const int d = (thumbH - trackH) >> 1;
        m_rcWindow.SetRect(0, 0, trackW, thumbH);
        m_rcTrack.SetRect(0, d, trackW, d + trackH);
        m_rcFill.SetRect(0, 0, fillW, fillH);
        break;
    }
    case STYLE_ROTARY:
        m_rcWindow.SetRect(0, 0, r.right - r.left, r.bottom - r.top);
        m_rcTrack = m_rcWindow;
        m_rcFill = m_rcWindow;
        break;
    default: break;
    }
    m_rcThumbImage.SetRect(0, 0, thumbW, thumbH);
    if (m_hWnd) SetWindowPos(nullptr, 0, 0, m_rcWindow.Width(), m_rcWindow.Height(), SWP_NOMOVE | SWP_NOZORDER);

    ReleaseBackground();
    CDC *surface = CDC::FromHandle(hSurface);
    m_pBackDC = new CDC;
    m_pBackDC->CreateCompatibleDC(surface);
    m_pBackBitmap = new CBitmap;
    m_pBackBitmap->CreateCompatibleBitmap(surface, m_rcWindow.Width(), m_rcWindow.Height());
    m_hOldBackBitmap = ::SelectObject(m_pBackDC->GetSafeHdc(), m_pBackBitmap->GetSafeHandle());
    m_pBackDC->BitBlt(0, 0, m_rcWindow.Width(), m_rcWindow.Height(), surface, r.left, r.top, SRCCOPY);
    if (pTrack) {
        Gdiplus::Graphics g(m_pBackDC->GetSafeHdc());
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.DrawImage(pTrack, m_rcTrack.left, m_rcTrack.top, trackW, trackH);
    }

    const int w2 = thumbW >> 1, h2 = thumbH >> 1;
    const CPoint c = m_rcTrack.CenterPoint();
    m_rcThumb.SetRect(c.x - w2, c.y - h2, c.x - w2 + thumbW, c.y - h2 + thumbH);
    switch (m_nStyle) {
    case STYLE_VERTICAL: m_rcTravel.SetRect(0, m_rcTrack.top + h2, m_rcWindow.Width(), m_rcTrack.bottom - h2); break;
    case STYLE_HORIZONTAL:
        m_rcTravel.SetRect(m_rcTrack.left + w2, 0, m_rcTrack.right - w2, m_rcWindow.Height());
        break;
    case STYLE_ROTARY:
        m_rcTravel.SetRect(m_rcTrack.left + w2, m_rcTrack.top + h2, m_rcTrack.right - w2, m_rcTrack.bottom - h2);
        m_rcThumb = m_rcThumbImage;
        break;
    default: break;
    }
    return TRUE;
}

BOOL CMySlider::SetPos(int nValue) {
    if (nValue < m_nMin || nValue > m_nMax || m_nMax == m_nMin) return FALSE;
    m_nPos = nValue;
    const int thumbW = m_rcThumbImage.Width(), thumbH = m_rcThumbImage.Height();
    const int w2 = thumbW >> 1, h2 = thumbH >> 1;
    const float range = float(m_nMax - m_nMin);
    switch (m_nStyle) {
    case STYLE_VERTICAL: {
        const float f = float(m_nMax - nValue) / range;
        const int y = m_rcTravel.top + int(f * float(m_rcTravel.bottom - m_rcTravel.top) + 0.5f);
        m_rcThumb.top = y - h2;
        m_rcThumb.bottom = y + h2;
        break;
    }
    case STYLE_HORIZONTAL: {
        const float f = float(nValue - m_nMin) / range;
        const int x = m_rcTravel.left + int(f * float(m_rcTravel.right - m_rcTravel.left) + 0.5f);
        m_rcThumb.left = x - w2;
        m_rcThumb.right = x - w2 + thumbW;
        break;
    }
    case STYLE_ROTARY: {
        const float f = float(nValue - m_nMin) / range;
        const double angle = kStartAngle - double(f) * 4.712389;
        const CPoint m = m_rcTravel.CenterPoint();
        const int radius = (m_rcTravel.right - m_rcTravel.left) / 2;
        const int x = int(std::cos(angle) * radius + m.x);
        const int y = int(m.y - std::sin(angle) * radius);
        m_rcThumb.SetRect(x - w2, y - h2, x + w2, y + h2);
        break;
    }
    default: break;
    }
    Draw();
    return TRUE;
}

void CMySlider::SetRange(int nMin, int nMax, int nValue) {
    if (nMin >= nMax) return;
    m_nMin = nMin;
    m_nMax = nMax;
    if (nValue >= nMin && nValue <= nMax) SetPos(nValue);
}

void CMySlider::EnableDrag(BOOL bEnable) {
    m_bActive = bEnable;
    if (!m_hWnd) return;
    Invalidate(TRUE);
    UpdateWindow();
}

void CMySlider::HideTip() {
    if (m_tip.m_hWnd && m_tip.IsWindowVisible()) m_tip.ShowWindow(SW_HIDE);
}

void CMySlider::SetThumbImage(Gdiplus::Image *pThumb) {
    m_pThumb = pThumb;
    Draw();
}

int CMySlider::GetPercent() const {
    if (m_nMax == m_nMin) return 0;
    return (m_nPos - m_nMin) * 100 / (m_nMax - m_nMin);
}

void CMySlider::Draw(CDC *pDC) {
    if (!m_hWnd || !m_pBackDC) return;
    CDC *own = nullptr;
    if (!pDC) pDC = own = GetDC();
    {
        CMemDC mem(pDC, CRect(0, 0, m_rcWindow.Width(), m_rcWindow.Height()));
        mem.BitBlt(0, 0, m_rcWindow.Width(), m_rcWindow.Height(), m_pBackDC, 0, 0, SRCCOPY);
        Gdiplus::Graphics g(mem.GetSafeHdc());
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        if (m_bActive) {
            if (m_pFill && m_bShowFill) {
                const int fillW = m_rcFill.Width(), fillH = m_rcFill.Height();
                if (m_nStyle == STYLE_VERTICAL) {
                    const int x = int(m_rcTrack.left + (m_rcTrack.Width() - fillW + 1) * 0.5);
                    const int h = m_rcTrack.bottom - m_rcThumb.bottom;
                    g.DrawImage(m_pFill, Gdiplus::Rect(x, m_rcThumb.bottom, m_rcTrack.Width(), h), 0,
                                m_rcThumb.bottom - m_rcTrack.top, m_rcTrack.Width(), h, Gdiplus::UnitPixel);
                } else if (m_nStyle == STYLE_HORIZONTAL) {
                    const int x = int(m_rcTrack.left + (m_rcTrack.Width() - fillW + 1) * 0.5);
                    const int y = int(m_rcTrack.top + (m_rcTrack.Height() - fillH + 1) * 0.5);
                    const int w = m_rcThumb.left - m_rcTrack.left;
                    g.DrawImage(m_pFill, Gdiplus::Rect(x, y, w, m_rcTrack.Height()), 0, 0, w, m_rcTrack.Height(),
                                Gdiplus::UnitPixel);
                }
            }
            if (m_pThumb)
                g.DrawImage(m_pThumb, m_rcThumb.left, m_rcThumb.top, m_rcThumb.Width(), m_rcThumb.Height());
        }
    }
    if (own) ReleaseDC(own);
}

void CMySlider::OnPaint() {
    CPaintDC dc(this);
    if (m_pBackDC && m_pThumb) Draw(&dc);
}

void CMySlider::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd *parent = GetParent()) parent->PostMessage(message, wParam, lParam);
}

void CMySlider::ShowValueTip(BOOL bForce) {
    if (!m_tip.m_hWnd) return;
    CPoint anchor(m_nTipX, m_nTipY);
    if (m_nStyle == STYLE_ROTARY) {
        anchor = CPoint(m_rcThumb.left - 1, m_rcThumb.top - 4);
    } else {
        m_tip.m_bCentered = TRUE;
    }
    m_tip.SetPosition(anchor);
    const int percent = GetPercent();
    if (!bForce && percent == m_nLastTip) return;
    m_nLastTip = percent;
    CString text;
    text.Format("%d", percent);
    m_tip.SetText(text);
    m_tip.ShowWindow(SW_SHOW);
    PostToParent(WM_MYSLIDER_TIP, WPARAM(this), 0);
}

void CMySlider::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!IsWindowEnabled()) return;
    if (m_bShowTip) ShowValueTip(TRUE);
    PostToParent(WM_MYSLIDER_BUTTONDOWN, WPARAM(m_nPos < 0 ? -m_nPos : m_nPos), m_nPos < 0 ? 1 : 0);
    if (m_nMax - m_nMin <= 0 || !m_bActive) return;
    if (m_rcThumb.PtInRect(point)) {
        m_bDragging = TRUE;
        const CPoint c = m_rcThumb.CenterPoint();
        m_nGrabX = point.x - c.x;
        m_nGrabY = point.y - c.y;
        SetCapture();
        return;
    }
    CRect client;
    GetClientRect(&client);
    if (!m_bDragging && client.PtInRect(point)) {
        const int step = std::max(1, int((m_nMax - m_nMin) * 0.1));
        int value = m_nPos;
        if (m_nStyle == STYLE_VERTICAL) {
            if (point.y < m_rcThumb.top) value += step;
            else if (point.y > m_rcThumb.bottom) value -= step;
        } else if (m_nStyle == STYLE_HORIZONTAL) {
            if (point.x < m_rcThumb.left) value -= step;
            else if (point.x > m_rcThumb.right) value += step;
        }
        value = std::min(std::max(value, m_nMin), m_nMax);
        if (value != m_nPos) {
            SetCapture();
            SetPos(value);
            PostToParent(WM_MYSLIDER_CHANGED, WPARAM(this), 0);
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CMySlider::DragRotary(int x, int y) {
    const CPoint m = m_rcTravel.CenterPoint();
    const double px = x - m_nGrabX, py = y - m_nGrabY;
    double angle = std::atan2(m.y - py, px - m.x);
    const double a135 = -3.0 * kPi / 4.0, a45 = -kPi / 4.0;
    VtLogPrintf("Angle:%f ,f135PI:%f f45PI:%f Left:%d center:%d\n", angle, a135, a45, m_rcThumb.left, m.x);
    // The gap at the bottom of the dial: the thumb stays at the end it came from.
    if (angle > a135 && angle < a45) angle = m_rcThumb.left < m.x ? a135 : a45;
    if (angle >= -kPi && angle <= a135 && m_rcThumb.left >= m.x) angle = a45;
    else if (angle >= a45 && angle < 0 && m_rcThumb.left <= m.x) angle = a135;
    if (angle <= a135) angle += 2 * kPi;
    VtLogPrintf("Angle:%f \n", angle);
    const double fraction = (kStartAngle - angle) / kSweep;
    VtLogPrintf("fAngle %f fPos:%f \n", angle, fraction);
    const int value = int((m_nMax - m_nMin) * fraction + m_nMin);
    VtLogPrintf("nPos:%d\n", value);
    const int jump = value > m_nPos ? value - m_nPos : m_nPos - value;
    if (jump > ((m_nMax - m_nMin) >> 3)) return;
    m_nPos = value;
    const int radius = (m_rcTravel.bottom - m_rcTravel.top) / 2;
    const int cx = int(std::cos(angle) * radius + m.x), cy = int(m.y - std::sin(angle) * radius);
    const int w2 = m_rcThumbImage.Width() >> 1, h2 = m_rcThumbImage.Height() >> 1;
    m_rcThumb.SetRect(cx - w2, cy - h2, cx - w2 + m_rcThumbImage.Width(), cy - h2 + m_rcThumbImage.Height());
    if (m_bShowTip) ShowValueTip(FALSE);
    PostToParent(WM_MYSLIDER_CHANGED, WPARAM(this), 0);
    Draw();
}

void CMySlider::OnMouseMove(UINT nFlags, CPoint point) {
    if (!(nFlags & MK_LBUTTON)) {
        HideTip();
        return;
    }
    if (!m_bActive) return;
    if (!m_bDragging) {
        CWnd::OnMouseMove(nFlags, point);
        return;
    }
    const double range = double(m_nMax - m_nMin);
    if (m_nStyle == STYLE_VERTICAL) {
        const int y = std::min(std::max(int(point.y) - m_nGrabY, int(m_rcTravel.top)), int(m_rcTravel.bottom));
        const double travel = double(m_rcTravel.bottom - m_rcTravel.top);
        m_nPos = m_nMax - int((y - m_rcTravel.top) / travel * range + 0.5);
        const int h2 = m_rcThumbImage.Height() >> 1;
        m_rcThumb.top = y - h2;
        m_rcThumb.bottom = y - h2 + m_rcThumbImage.Height();
    } else if (m_nStyle == STYLE_HORIZONTAL) {
        const int x = std::min(std::max(int(point.x) - m_nGrabX, int(m_rcTravel.left)), int(m_rcTravel.right));
        const double travel = double(m_rcTravel.right - m_rcTravel.left);
        m_nPos = m_nMin + int((x - m_rcTravel.left) / travel * range + 0.5);
        const int w2 = m_rcThumbImage.Width() >> 1;
        m_rcThumb.left = x - w2;
        m_rcThumb.right = x - w2 + m_rcThumbImage.Width();
    } else if (m_nStyle == STYLE_ROTARY) {
        DragRotary(point.x, point.y);
        return;
    } else {
        return;
    }
    if (m_bShowTip) ShowValueTip(FALSE);
    PostToParent(WM_MYSLIDER_CHANGED, WPARAM(this), 0);
    Draw();
}

void CMySlider::OnLButtonUp(UINT nFlags, CPoint point) {
    PostToParent(WM_MYSLIDER_BUTTONUP, WPARAM(this), 0);
    ReleaseCapture();
    if (m_bDragging) {
        m_bDragging = FALSE;
        m_nGrabX = m_nGrabY = 0;
        SetPos(m_nPos);
    }
    if (m_bShowTip) HideTip();
    CWnd::OnLButtonUp(nFlags, point);
}
