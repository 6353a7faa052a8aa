#include "irregular_container.h"

#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"

CIrregularItem::CIrregularItem(CWnd *pParent)
    : m_pParent(pParent),
      m_nCommandId(0),
      m_rcItem{0, 0, 0, 0},
      m_bHover(FALSE),
      m_bPressed(FALSE),
      m_bDisabled(FALSE),
      m_pIcon(NULL),
      m_pHoverIcon(NULL),
      m_pNormalBg(NULL),
      m_pPressedBg(NULL),
      m_pDisabledBg(NULL),
      m_pHoverBg(NULL),
      m_pExtra(NULL),
      m_crCaption(RGB(255, 255, 255)),
      m_nFontSize(90),
      m_bHandOn(FALSE),
      m_hOldCursor(NULL),
      m_hHand(NULL) {}

CIrregularItem::~CIrregularItem() {
    Gdiplus::Bitmap **images[] = {&m_pIcon,       &m_pHoverIcon, &m_pNormalBg, &m_pPressedBg,
                                  &m_pDisabledBg, &m_pHoverBg,   &m_pExtra};
    for (Gdiplus::Bitmap **image : images) {
        delete *image;
        *image = NULL;
    }
    m_rgn.DeleteObject();
}

BOOL CIrregularItem::HitTest(int x, int y) {
    return m_rgn.GetSafeHandle() != NULL && m_rgn.PtInRegion(x, y);
}

void CIrregularItem::InvalidateShape() {
    if (m_pParent && m_pParent->GetSafeHwnd() && m_rgn.GetSafeHandle()) m_pParent->InvalidateRgn(&m_rgn, TRUE);
}

void CIrregularItem::OnLButtonDown() {
    m_bPressed = TRUE;
    InvalidateShape();
}

void CIrregularItem::OnClick() {
    if (m_pParent && m_pParent->GetSafeHwnd()) m_pParent->SendMessage(WM_COMMAND, WPARAM(m_nCommandId), 0);
    m_bPressed = FALSE;
    InvalidateShape();
}

void CIrregularItem::OnHover() {
    SetHandCursor(TRUE);
    if (m_bHover) return;
    m_bHover = TRUE;
    InvalidateShape();
}

int CIrregularItem::OnLeave() {
    if (!m_bHover) return 0;
    SetHandCursor(FALSE);
    m_bHover = FALSE;
    m_bPressed = FALSE;
    InvalidateShape();
    return 0;
}

// The item has no window: the hand goes on the parent's class while the pointer is over it.
void CIrregularItem::SetHandCursor(BOOL bOn) {
    if (!m_pParent || !m_pParent->GetSafeHwnd()) return;
    HWND parent = m_pParent->GetSafeHwnd();
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, parent, 0};
    if (bOn) {
        if (!m_hHand) m_hHand = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_HAND_POINTER));
        // The class cursor, not the one on screen: another item's hand may still be showing.
        HCURSOR current = HCURSOR(::GetClassLongPtrA(parent, GCLP_HCURSOR));
        if (!m_hOldCursor && current != m_hHand) m_hOldCursor = current;
        if (!m_bHandOn) {
            ::SetClassLongPtrA(parent, GCLP_HCURSOR, LONG_PTR(m_hHand));
            m_bHandOn = TRUE;
        }
        ::TrackMouseEvent(&tme);
        return;
    }
    if (m_bHandOn) {
        if (m_hOldCursor) ::SetClassLongPtrA(parent, GCLP_HCURSOR, LONG_PTR(m_hOldCursor));
        m_bHandOn = FALSE;
    }
    tme.dwFlags = TME_CANCEL | TME_LEAVE;
    ::TrackMouseEvent(&tme);
}

void CIrregularItem::Draw(CDC *pDC, Gdiplus::Graphics *pGraphics) {
    if (!pGraphics) return;
    Gdiplus::Bitmap *icon = m_pIcon;
    Gdiplus::Bitmap *background = m_pNormalBg;
    if (m_bDisabled) {
        background = m_pDisabledBg;
    } else if (m_bHover && m_pHoverBg) {
        background = (m_bPressed && m_pPressedBg) ? m_pPressedBg : m_pHoverBg;
        icon = m_pHoverIcon;
    }
    if (background) DrawImageFitted(pGraphics, background, m_rcItem, NULL);

    if (icon) {
        RECT inner{m_rcItem.left + 2, m_rcItem.top + 2, m_rcItem.right - 2, m_rcItem.bottom - 2};
        if (m_bDisabled) {
            Gdiplus::ColorMatrix grey = {{{0.299f, 0.299f, 0.299f, 0, 0},
                                          {0.587f, 0.587f, 0.587f, 0, 0},
                                          {0.114f, 0.114f, 0.114f, 0, 0},
                                          {0, 0, 0, 1, 0},
                                          {0, 0, 0, 0, 1}}};
            Gdiplus::ImageAttributes attributes;
            attributes.SetColorMatrix(&grey);
            DrawImageFitted(pGraphics, icon, inner, &attributes);
        } else {
            DrawImageFitted(pGraphics, icon, inner, NULL);
        }
        return;
    }
    if (m_strCaption.IsEmpty() || !pDC) return;
    CFont font;
    font.CreatePointFont(m_nFontSize * 96 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName, pDC);
    CFont *old = pDC->SelectObject(&font);
    pDC->SetTextColor(m_crCaption);
    pDC->SetBkMode(TRANSPARENT);
    RECT r = m_rcItem;
    pDC->DrawText(m_strCaption, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SelectObject(old);
    font.DeleteObject();
}

CIrregularContainer::~CIrregularContainer() {
    for (INT_PTR i = m_arrItems.GetSize() - 1; i >= 0; --i) delete m_arrItems[i];
    m_arrItems.RemoveAll();
}

void CIrregularContainer::DrawItems(CDC *pDC, Gdiplus::Graphics *pGraphics) {
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) m_arrItems[i]->Draw(pDC, pGraphics);
}

BOOL CIrregularContainer::HitTest(int x, int y) {
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i)
        if (m_arrItems[i]->HitTest(x, y)) return TRUE;
    return FALSE;
}

void CIrregularContainer::OnLButtonDown(UINT, int x, int y) {
    for (INT_PTR i = m_arrItems.GetSize() - 1; i >= 0; --i)
        if (m_arrItems[i]->HitTest(x, y)) {
            m_arrItems[i]->OnLButtonDown();
            return;
        }
}

void CIrregularContainer::OnMouseMove(UINT, int x, int y) {
    CIrregularItem *top = NULL;
    for (INT_PTR i = m_arrItems.GetSize() - 1; i >= 0 && !top; --i)
        if (m_arrItems[i]->HitTest(x, y)) top = m_arrItems[i];
    // The others leave first: a leaving item puts the parent's cursor back, which must not undo
    // the hand of the item now under the pointer.
    for (INT_PTR i = m_arrItems.GetSize() - 1; i >= 0; --i)
        if (m_arrItems[i] != top) m_arrItems[i]->OnLeave();
    if (top) top->OnHover();
}

void CIrregularContainer::OnLButtonUp(UINT, int x, int y) {
    for (INT_PTR i = m_arrItems.GetSize() - 1; i >= 0; --i)
        if (m_arrItems[i]->HitTest(x, y)) {
            m_arrItems[i]->OnClick();
            return;
        }
}

int CIrregularContainer::OnMouseLeave() {
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) m_arrItems[i]->OnLeave();
    return 0;
}
