#include "master_volume_ctrl_set.h"

#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"

CMasterVolumeCtrlSet::CMasterVolumeCtrlSet()
    : m_bEnabled(IsVistaOrLater() ? FALSE : TRUE), m_rect{0, 0, 0, 0}, m_pTrack(NULL), m_pThumb(NULL) {}

CMasterVolumeCtrlSet::~CMasterVolumeCtrlSet() {
    if (!m_bEnabled) return;
    if (m_slider.GetSafeHwnd()) m_slider.DestroyWindow();
    delete m_pTrack;
    m_pTrack = NULL;
    delete m_pThumb;
    m_pThumb = NULL;
}

int CMasterVolumeCtrlSet::Create(RECT rect, CWnd *pParent, CDC *pBackground, UINT nID) {
    if (!m_bEnabled || pParent == NULL || pBackground == NULL) return 0;
    m_rect = rect;
    const CString folder = theApp.m_strSkinRoot + "Mixer\\Slider\\";
    m_pTrack = LoadImageFile(ResolveSkinFile(folder + "master_balance.png"));
    m_pThumb = LoadImageFile(ResolveSkinFile(folder + "master_balance_thumb.png"));

    m_slider.m_nStyle = CMySlider::STYLE_HORIZONTAL;
    if (!m_slider.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(rect.left, rect.top, rect.right, rect.top + 12),
                         pParent, nID))
        return 0;
    m_slider.SetSkin(m_pTrack, m_pTrack, m_pThumb, pBackground->GetSafeHdc(), rect);
    m_slider.SetRange(0, 100, 50);
    return 1;
}

void CMasterVolumeCtrlSet::SetBalancePos(int pos) {
    if (!m_bEnabled || !m_slider.GetSafeHwnd()) return;
    m_slider.SetPos(pos);
    m_slider.Invalidate(FALSE);
}

void CMasterVolumeCtrlSet::EnableWindow(BOOL bEnable) {
    if (!m_bEnabled || !m_slider.GetSafeHwnd()) return;
    m_slider.EnableWindow(bEnable);
}

void CMasterVolumeCtrlSet::DrawLabels(CDC *pDC) {
    if (!m_bEnabled || pDC == NULL || !m_slider.GetSafeHwnd()) return;
    CFont font;
    theApp.CreateUIFont(&font, 80);
    CFont *old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(0xC8000000 | RGB(120, 120, 120));
    CRect marks(m_rect.left - 2, m_rect.top, m_rect.right + 4, m_rect.bottom);
    pDC->DrawText("L", marks, DT_LEFT | DT_SINGLELINE);
    pDC->DrawText("R", marks, DT_RIGHT | DT_SINGLELINE);
    CRect centre = marks;
    centre.OffsetRect(0, 4);
    pDC->DrawText("I", centre, DT_CENTER | DT_SINGLELINE);

    pDC->SetTextColor(theApp.m_crText);
    CRect labels(m_rect.left - 30, m_rect.top - 2, m_rect.right + 30, m_rect.bottom + 2);
    pDC->DrawText(theApp.GetResString("IDS_VOLUME_MIN"), labels, DT_LEFT | DT_SINGLELINE);
    pDC->DrawText(theApp.GetResString("IDS_VOLUME_MAX"), labels, DT_RIGHT | DT_SINGLELINE);
    pDC->SelectObject(old);
}
