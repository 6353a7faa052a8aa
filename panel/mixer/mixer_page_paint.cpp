// The mixer page's painting: the view's surface, then per column the panel, its indicator light,
// the balance marks and the name; and the loopback tool tip over the "ALT" line's name.
#include "mixer_api.h"
#include "mixer_page.h"
#include "platform_probes.h"
#include "tonvale_app.h"

namespace {

const COLORREF kLabelGrey = RGB(120, 120, 120);
const UINT kLabelFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_WORD_ELLIPSIS;
const UINT_PTR kLoopbackToolId = 10;

void DrawBitmap(Gdiplus::Graphics *g, Gdiplus::Bitmap *image, int x, int y) {
    if (image) g->DrawImage(image, x, y, int(image->GetWidth()), int(image->GetHeight()));
}

void DrawLight(Gdiplus::Graphics *g, Gdiplus::Bitmap *image, int x, int top) {
    if (image) g->DrawImage(image, x + 8, top + 35, 8, 8);
}

void DrawGrey(Gdiplus::Graphics *g, Gdiplus::Bitmap *image, const RECT &r) {
    if (!image) return;
    Gdiplus::ColorMatrix grey = {{{0.299f, 0.299f, 0.299f, 0, 0},
                                  {0.587f, 0.587f, 0.587f, 0, 0},
                                  {0.114f, 0.114f, 0.114f, 0, 0},
                                  {0, 0, 0, 1, 0},
                                  {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&grey);
    g->DrawImage(image, Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top), 0, 0,
                 int(image->GetWidth()), int(image->GetHeight()), Gdiplus::UnitPixel, &attributes);
}

}  // namespace

BOOL CMixerPage::OnEraseBkgnd(CDC *) { return TRUE; }

void CMixerPage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const BOOL record = m_nViewMode == kMixerViewRecord;
    CDC *surface = ViewSurface(record);
    Gdiplus::Graphics g(dc.GetSafeHdc());
    if (surface) {
        dc.BitBlt(0, 0, client.Width(), client.Height(), surface, 0, 0, SRCCOPY);
    } else {
        DrawBitmap(&g, record ? m_pSubPanelBrown : m_pSubPanelGreen, 0, 0);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kLabelGrey);
    if (!record) PaintPlaybackLabels(&dc, &g);
    else if (IsVistaOrLater()) PaintEndpointLabels(&dc, &g);
    else PaintRecordLabels(&dc, &g);
}

void CMixerPage::PaintColumn(Gdiplus::Graphics *g, int x, int top, Gdiplus::Bitmap *pLight, BOOL marks, CDC *pDC) {
    if (marks) {
        CRect left(x - 3, top + 12, x + 10, top + 25), right(x + 18, top + 12, x + 31, top + 25);
        pDC->DrawText("L", &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        pDC->DrawText("R", &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (m_skin.m_pPanel) g->DrawImage(m_skin.m_pPanel, x, top + 32, 25, 98);
    DrawLight(g, pLight, x, top);
}

void CMixerPage::DrawLineName(CDC *pDC, const CString &name, int x, int top) {
    const int len = name.GetLength();
    CRect r(len > 5 ? x - 5 : x, top, len < 6 ? x + 30 : x + 40, top + 26);
    pDC->DrawText(name, &r, kLabelFormat);
}

void CMixerPage::PaintPlaybackLabels(CDC *pDC, Gdiplus::Graphics *g) {
    CFont font;
    theApp.CreateUIFont(&font, 72);
    CFont *old = pDC->SelectObject(&font);
    const int top = m_nPlaybackTop;
    for (int k = 0; k < int(m_dwPlaybackLineCount); ++k) {
        const int x = ColumnX(k, FALSE);
        DWORD mute = 0;
        const BOOL muted = CMixerApi::SetLineControlMute(m_hMixer, FALSE, m_dwPlaybackLineIds[k], &mute) && mute;
        PaintColumn(g, x, top, muted ? m_skin.m_pLedBlack : m_skin.m_pLedGreen, TRUE, pDC);
        DrawLineName(pDC, m_strPlaybackNames[k], x, top + 132);
    }
    const int *map = m_speakers.GetChannelMap();
    for (int i = 0; i < kMaxSpeakers && i < m_nSpeakerSliders; ++i) {
        if (map[i] < 0 || map[i] > 7) break;
        const int x = ColumnX(int(m_dwPlaybackLineCount) + i, FALSE);
        PaintColumn(g, x, top, m_skin.m_pLedGreen, FALSE, pDC);
        DrawGrey(g, m_skin.m_pUnMute, CRect(x + 6, top + 113, x + 19, top + 125));
        const CString name = m_speakers.GetChannelName(map[i]);
        const BOOL longName = name.GetLength() >= 6;
        CFont small;
        if (longName) {
            theApp.CreateUIFont(&small, IsVistaOrLater() ? 68 : 66);
            pDC->SelectObject(&small);
        }
        const int widen = longName ? 20 : 10;
        CRect r(x - widen / 2, top + 130 + 2, x + 25 + widen / 2, top + 130 + 28);
        pDC->DrawText(name, &r, kLabelFormat);
        if (longName) pDC->SelectObject(&font);
    }
    pDC->SelectObject(old);
}

void CMixerPage::PaintRecordLabels(CDC *pDC, Gdiplus::Graphics *g) {
    if (m_dwRecordLineCount == 0) return;
    CFont font;
    theApp.CreateUIFont(&font, 72);
    CFont *old = pDC->SelectObject(&font);
    const int top = m_nRecordTop;
    for (int k = 0; k < int(m_dwRecordLineCount); ++k) {
        const int x = ColumnX(k, TRUE);
        CxSkinButton *select = Button(IDC_MIXER_RECORD_SELECT + UINT(k));
        const BOOL red = !select || select->m_bSelected;
        PaintColumn(g, x, top, red ? m_skin.m_pLedRed : m_skin.m_pLedBlack, TRUE, pDC);
        DrawLineName(pDC, m_strRecordNames[k], x, top + 147);
        if (!m_bLoopbackTipAdded && k == m_nAltIndex) {
            const int len = m_strRecordNames[k].GetLength();
            m_rcLoopbackLabel.SetRect(len > 5 ? x - 5 : x, top + 147, len < 6 ? x + 30 : x + 40, top + 173);
            AddLoopbackTip();
        }
    }
    pDC->SelectObject(old);
}

void CMixerPage::PaintEndpointLabels(CDC *pDC, Gdiplus::Graphics *g) {
    if (m_nEndpointCount == 0) return;
    CFont font;
    theApp.CreateUIFont(&font, 76);
    CFont *old = pDC->SelectObject(&font);
    const int top = m_nRecordTop;
    for (int j = 0; j < m_nEndpointCount; ++j) {
        const int x = ColumnX(j, TRUE);
        const BOOL red = !m_pEndpointDefault[j] || m_pEndpointDefault[j]->m_bSelected;
        PaintColumn(g, x, top, red ? m_skin.m_pLedRed : m_skin.m_pLedBlack, FALSE, pDC);
        for (int line = 0; line < 2; ++line) {
            const CString &text = m_strEndpointLabels[2 * j + line];
            const BOOL shortText = text.GetLength() < 5;
            const int s = shortText ? 0 : (m_bEndpointAdvanced[j] ? 5 : 8);
            const int y = top + 130 + 17 + 12 * line;
            CRect r(x - s, y, x + 45 - s - (shortText ? 15 : 0), y + 26);
            pDC->DrawText(text, &r, kLabelFormat);
            if (line == 0 && !m_bLoopbackTipAdded && j == m_nAltIndex) {
                m_rcLoopbackLabel = r;
                AddLoopbackTip();
            }
        }
    }
    pDC->SelectObject(old);
}

void CMixerPage::AddLoopbackTip() {
    if (m_bLoopbackTipAdded) return;
    m_bLoopbackTipAdded = TRUE;
    if (!m_tip.GetSafeHwnd()) m_tip.Create(this);
    m_tip.AddTool(this, "Analog Loopback Transformation", &m_rcLoopbackLabel, kLoopbackToolId);
    m_tip.Activate(TRUE);
}

void CMixerPage::OnLButtonDown(UINT nFlags, CPoint point) {
    RelayTipMouse(WM_LBUTTONDOWN, nFlags, point);
    CBaseWnd::OnLButtonDown(nFlags, point);
}

void CMixerPage::OnLButtonUp(UINT nFlags, CPoint point) {
    RelayTipMouse(WM_LBUTTONUP, nFlags, point);
    CBaseWnd::OnLButtonUp(nFlags, point);
}

void CMixerPage::OnMouseMove(UINT nFlags, CPoint point) {
    RelayTipMouse(WM_MOUSEMOVE, nFlags, point);
    CBaseWnd::OnMouseMove(nFlags, point);
}

void CMixerPage::RelayTipMouse(UINT message, UINT nFlags, CPoint point) {
    if (!m_tip.GetSafeHwnd() || m_nViewMode != kMixerViewRecord || !m_rcLoopbackLabel.PtInRect(point)) return;
    MSG msg = {};
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = nFlags;
    msg.lParam = MAKELPARAM(point.x, point.y);
    m_tip.RelayEvent(&msg);
}
