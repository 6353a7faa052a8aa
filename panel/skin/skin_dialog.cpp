#include "skin_dialog.h"

#include <gdiplus.h>

#include "region_from_bitmap.h"
#include "skin_draw.h"

namespace {
// Only pure white is cut out: every component's range ends at 255.
const COLORREF kMaskKey = COLORREF(-1);
const COLORREF kMaskTolerance = 0x101010;
}  // namespace

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinDialog::CSkinDialog(UINT nIDTemplate, CWnd *pParent)
    : CDialog(nIDTemplate, pParent), m_nSkinWidth(0), m_nSkinHeight(0), m_hOldSkinBitmap(NULL) {
    m_rgnWindow.CreateRectRgn(0, 0, 0, 0);
}

CSkinDialog::~CSkinDialog() { ReleaseSkinSurface(); }

BOOL CSkinDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CSkinDialog::SetWindowRegion(CBitmap *pMask) {
    if (!::IsWindow(m_hWnd)) return;
    HRGN region = CreateRegionFromBitmap(pMask ? HBITMAP(pMask->GetSafeHandle()) : NULL, kMaskKey, kMaskTolerance);
    if (region && m_rgnWindow.GetSafeHandle()) ::CombineRgn(m_rgnWindow, region, NULL, RGN_COPY);
    if (region == NULL) {
        ::MessageBoxA(m_hWnd, "Region Unload", "Hata", MB_OK);
        return;
    }
    // Once accepted, the region is the window's.
    if (!SetWindowRgn(region, FALSE)) {
        ::MessageBoxA(m_hWnd, "SetWindowRgn failed", "Hata", MB_OK);
        ::DeleteObject(region);
    }
}

void CSkinDialog::SetSkin(CString backgroundFile, CString maskFile) {
    CDC *pWindowDC = GetDC();
    Gdiplus::Bitmap *pBackground = NULL;
    SIZE size = {0, 0};
    if (!backgroundFile.IsEmpty()) {
        CSkinWideText path(backgroundFile);
        pBackground = new Gdiplus::Bitmap(path.Get());
        size.cx = LONG(pBackground->GetWidth());
        size.cy = LONG(pBackground->GetHeight());
    }
    if (!maskFile.IsEmpty()) {
        CBitmap mask;
        SIZE maskSize = {0, 0};
        // An unreadable mask leaves the background's size.
        if (LoadMaskBitmapFile(maskFile, &mask, &maskSize)) size = maskSize;
        SetWindowRegion(&mask);
    }
    if (pBackground) {
        ReleaseSkinSurface();
        m_dcSkin.CreateCompatibleDC(pWindowDC);
        m_bmpSkin.CreateCompatibleBitmap(pWindowDC, size.cx, size.cy);
        m_hOldSkinBitmap = ::SelectObject(m_dcSkin.GetSafeHdc(), m_bmpSkin.GetSafeHandle());
        Gdiplus::Graphics graphics(m_dcSkin.GetSafeHdc());
        graphics.DrawImage(pBackground, 0, 0, int(pBackground->GetWidth()), int(pBackground->GetHeight()));
        delete pBackground;
    }
    ReleaseDC(pWindowDC);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    m_nSkinWidth = size.cx;
    m_nSkinHeight = size.cy;
}

void CSkinDialog::ReleaseSkinSurface() {
    if (m_dcSkin.GetSafeHdc() && m_hOldSkinBitmap) ::SelectObject(m_dcSkin.GetSafeHdc(), m_hOldSkinBitmap);
    m_hOldSkinBitmap = NULL;
    m_bmpSkin.DeleteObject();
    if (m_dcSkin.GetSafeHdc()) m_dcSkin.DeleteDC();
}

// The background comes from erasing; controls paint themselves.
void CSkinDialog::OnPaint() { CPaintDC dc(this); }

BOOL CSkinDialog::OnEraseBkgnd(CDC *pDC) {
    CRect client;
    GetClientRect(&client);
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &m_dcSkin, 0, 0, SRCCOPY);
    return TRUE;
}

void CSkinDialog::OnLButtonDown(UINT nFlags, CPoint point) {
    // A press anywhere starts the system's move, as on a caption.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    RelayToolTip(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
    CDialog::OnLButtonDown(nFlags, point);
}

void CSkinDialog::OnMouseMove(UINT nFlags, CPoint point) {
    RelayToolTip(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y));
    CDialog::OnMouseMove(nFlags, point);
}

void CSkinDialog::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    // The window is fully painted before the move starts.
    MSG msg;
    while (::PeekMessageA(&msg, NULL, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&msg);
    CDialog::OnNcLButtonDown(nHitTest, point);
}

void CSkinDialog::OnDestroy() {
    CDialog::OnDestroy();
    m_rgnWindow.DeleteObject();
}

void CSkinDialog::RelayToolTip(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!::IsWindow(m_ToolTip.GetSafeHwnd())) return;
    CRect client;
    GetClientRect(&client);
    if (UINT(LOWORD(lParam)) <= UINT(client.Width() + 2)) {
        m_ToolTip.Activate(TRUE);
        MSG msg = {m_hWnd, message, wParam, lParam, 0, {0, 0}};
        m_ToolTip.RelayEvent(&msg);
    } else {
        m_ToolTip.Activate(FALSE);
    }
}
