#include "intelli_tip.h"

BEGIN_MESSAGE_MAP(CIntelliTip, CDialog)
    ON_WM_PAINT()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CIntelliTip::CIntelliTip(CWnd *pParent)
    : CDialog(IDD_INTELLITIP, pParent), m_bCentered(FALSE), m_pParent(pParent), m_nAnchorX(0), m_nAnchorY(0) {}

BOOL CIntelliTip::Create(CWnd *pParent) {
    m_pParent = pParent;
    return CDialog::Create(IDD_INTELLITIP, pParent);
}

BOOL CIntelliTip::OnInitDialog() {
    CDialog::OnInitDialog();
    LOGFONT lf{};
    lf.lfHeight = 15;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "Arial");
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    return TRUE;
}

void CIntelliTip::SetPosition(POINT point) {
    if (m_pParent) m_pParent->ClientToScreen(&point);
    m_nAnchorX = point.x;
    m_nAnchorY = point.y;
    Layout();
}

void CIntelliTip::SetText(CString text) {
    m_strText = text;
    if (m_hWnd) Invalidate(FALSE);
}

void CIntelliTip::Layout() {
    if (!m_hWnd) return;
    CSize extent;
    {
        CClientDC dc(this);
        // Measured in the font the tip paints with, so the box holds what it shows.
        CFont *old = m_font.m_hObject ? dc.SelectObject(&m_font) : nullptr;
        extent = dc.GetTextExtent(m_bCentered ? CString("100") : m_strText);
        if (old) dc.SelectObject(old);
    }
    const int width = extent.cx + 3;
    MoveWindow(m_nAnchorX - width, m_nAnchorY, width, extent.cy + 2, TRUE);
    Invalidate(TRUE);
    UpdateWindow();
}

void CIntelliTip::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0xFF, 0xFF, 0xC8));
    CRect text = client;
    text.DeflateRect(2, 0);
    CFont *old = m_font.m_hObject ? dc.SelectObject(&m_font) : nullptr;
    int x = text.left;
    if (m_bCentered) x = text.left + (text.Width() - dc.GetTextExtent(m_strText).cx) / 2 + 1;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(x, text.top, m_strText);
    if (old) dc.SelectObject(old);
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(&client, &black);
}

void CIntelliTip::OnSetFocus(CWnd *pOldWnd) {
    // The tip never keeps the focus.
    if (pOldWnd && pOldWnd->m_hWnd) pOldWnd->SetFocus();
}
