#include "x_skin_button.h"

#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

// The shared sets: the default set (normal, down, disabled, over, power), style 3 and style 7
// (normal, click, over; the click image is also their power look).
Gdiplus::Bitmap *g_shared[11] = {};
enum { kNormal1, kDown1, kDisable1, kOver1, kPower1, kNormal3, kClick3, kOver3, kNormal7, kClick7, kOver7 };
const int kCapWidth = 15;
const COLORREF kDefaultActiveText = 0xFFF000;
const COLORREF kDefaultDisabledText = 0x323232;

Gdiplus::Bitmap *LoadCommon(const char *name) {
    return LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "Common\\" + name));
}


Gdiplus::ColorMatrix AlphaMatrix(float alpha) {
    Gdiplus::ColorMatrix m{};
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
    m.m[3][3] = alpha;
    return m;
}

void DrawNatural(Gdiplus::Graphics *g, Gdiplus::Bitmap *image, int x, int y, const Gdiplus::ColorMatrix *matrix) {
    const int w = int(image->GetWidth()), h = int(image->GetHeight());
    if (!matrix) {
        g->DrawImage(image, x, y, w, h);
        return;
    }
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(matrix);
    g->DrawImage(image, Gdiplus::Rect(x, y, w, h), 0, 0, w, h, Gdiplus::UnitPixel, &attributes);
}

}  // namespace

BEGIN_MESSAGE_MAP(CxSkinButton, CButton)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_KILLFOCUS()
    ON_WM_KEYDOWN()
    ON_MESSAGE(BM_SETCHECK, &CxSkinButton::OnSetCheck)
    ON_MESSAGE(BM_GETCHECK, &CxSkinButton::OnGetCheck)
    ON_MESSAGE(WM_SKINBTN_UNCHECK, &CxSkinButton::OnUncheck)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFF, &CxSkinButton::OnNeedText)
END_MESSAGE_MAP()

CxSkinButton::CxSkinButton()
    : m_bPressedLook(FALSE), m_bSelected(FALSE), m_bSlice(TRUE), m_nFontSize(theApp.m_nDefaultFontSize),
      m_bHidden(FALSE), m_nTextMargin(0), m_crText(theApp.m_crText), m_nTextAlign(DT_CENTER),
      m_crTextActive(kDefaultActiveText), m_crTextDisabled(kDefaultDisabledText), m_nIconAlign(2), m_pBgDC(nullptr),
      m_pBgBitmap(nullptr), m_hOldBgBitmap(NULL), m_bHasBg(FALSE), m_bChecked(false), m_nKind(KIND_PUSH),
      m_bHover(false), m_bHeld(false), m_pCheck(nullptr), m_pPressedIcon(nullptr), m_pNormal(g_shared[kNormal1]),
      m_pDown(g_shared[kDown1]), m_pDisabled(g_shared[kDisable1]), m_pOver(g_shared[kOver1]),
      m_pPower(g_shared[kPower1]), m_pFocus(nullptr), m_nMode(0), m_nOffset(0), m_bHandOn(FALSE),
      m_hOldCursor(nullptr), m_hHand(nullptr) {}

CxSkinButton::~CxSkinButton() {
    if (m_hWnd) DestroyWindow();
    // Images given before the window was made, or after it went.
    ReleaseOwnImages();
    ReleaseBackground();
}

// ---- Shared images ------------------------------------------------------------------------------

void CxSkinButton::ReleaseSharedImages() {
    for (Gdiplus::Bitmap *&image : g_shared) {
        delete image;
        image = nullptr;
    }
}

void CxSkinButton::LoadSharedImages() {
    ReleaseSharedImages();
    g_shared[kNormal1] = LoadCommon("Btn1_Normal.png");
    g_shared[kDown1] = LoadCommon("Btn1_Down.png");
    g_shared[kDisable1] = LoadCommon("Btn1_Disable.png");
    g_shared[kOver1] = LoadCommon("Btn1_Over.png");
    g_shared[kPower1] = LoadCommon("Btn1_Power.png");
    g_shared[kNormal7] = LoadCommon("Btn7_Normal.png");
    g_shared[kClick7] = LoadCommon("Btn7_Click.png");
    g_shared[kOver7] = LoadCommon("Btn7_Over.png");
}

void CxSkinButton::LoadSharedImages3() {
    // A second page asking for the set must not leak the first.
    for (int i : {kNormal3, kClick3, kOver3}) {
        delete g_shared[i];
        g_shared[i] = nullptr;
    }
    g_shared[kNormal3] = LoadCommon("Btn3_Normal.png");
    g_shared[kClick3] = LoadCommon("Btn3_Click.png");
    g_shared[kOver3] = LoadCommon("Btn3_Over.png");
}

BOOL CxSkinButton::IsShared(const Gdiplus::Bitmap *pImage) const {
    for (const Gdiplus::Bitmap *shared : g_shared)
        if (shared && shared == pImage) return TRUE;
    return FALSE;
}

// ---- Images -------------------------------------------------------------------------------------

void CxSkinButton::ReplaceImage(Gdiplus::Bitmap **ppSlot, Gdiplus::Bitmap *pImage) {
    Gdiplus::Bitmap *old = *ppSlot;
    *ppSlot = pImage;
    if (!old || old == pImage || IsShared(old)) return;
    // The disabled slot may share the normal image: delete it only when no slot holds it.
    if (old == m_pNormal || old == m_pDisabled) return;
    delete old;
}

void CxSkinButton::SetImageFiles(CString check, CString normal, CString down, CString over, CString disable,
                                 CString focus, short mode, short offset, short margin) {
    if (!check.IsEmpty()) ReplaceImage(&m_pCheck, LoadImageFile(check));
    if (!normal.IsEmpty()) {
        Gdiplus::Bitmap *old = m_pNormal;
        if (m_pDisabled == old) m_pDisabled = nullptr;
        ReplaceImage(&m_pNormal, LoadImageFile(normal));
    }
    if (down == "NULL") ReplaceImage(&m_pDown, nullptr);
    else if (!down.IsEmpty()) ReplaceImage(&m_pDown, LoadImageFile(down));
    if (over == "NULL") ReplaceImage(&m_pOver, nullptr);
    else if (!over.IsEmpty()) ReplaceImage(&m_pOver, LoadImageFile(over));
    if (!disable.IsEmpty()) {
        ReplaceImage(&m_pDisabled, LoadImageFile(disable));
    } else if (!normal.IsEmpty()) {
        ReplaceImage(&m_pDisabled, nullptr);
        m_pDisabled = m_pNormal;
    }
    if (!focus.IsEmpty()) ReplaceImage(&m_pFocus, LoadImageFile(focus));
    m_nMode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
    m_nOffset = offset;
    m_nTextMargin = margin < 0 ? 0 : margin;
}

void CxSkinButton::SetNormalImage(CString file) {
    if (file.IsEmpty()) return;
    if (m_pDisabled == m_pNormal) m_pDisabled = nullptr;
    ReplaceImage(&m_pNormal, LoadImageFile(file));
}

void CxSkinButton::SetCheckedImage(CString file) {
    if (!file.IsEmpty()) ReplaceImage(&m_pCheck, LoadImageFile(file));
}

void CxSkinButton::SetIconImage(CString file) {
    if (!file.IsEmpty()) ReplaceImage(&m_pPressedIcon, LoadImageFile(file));
}

void CxSkinButton::SetPowerImage(CString file) {
    if (!file.IsEmpty()) ReplaceImage(&m_pPower, LoadImageFile(file));
}

void CxSkinButton::UseSharedStyle(int nStyle) {
    int normal, click, over;
    if (nStyle == 3) {
        normal = kNormal3, click = kClick3, over = kOver3;
        m_crTextActive = 0x0093FF;
    } else if (nStyle == 7) {
        normal = kNormal7, click = kClick7, over = kOver7;
        m_crTextActive = 0xCCC440;
    } else {
        return;
    }
    if (m_pDisabled == m_pNormal) m_pDisabled = nullptr;
    ReplaceImage(&m_pNormal, g_shared[normal]);
    ReplaceImage(&m_pDown, g_shared[click]);
    ReplaceImage(&m_pOver, g_shared[over]);
    ReplaceImage(&m_pPower, g_shared[click]);
}

int CxSkinButton::ClearOverImage() {
    ReplaceImage(&m_pOver, nullptr);
    return 0;
}

void CxSkinButton::SetChecked(BOOL bChecked) {
    if (m_bSelected == bChecked) return;
    m_bSelected = bChecked;
    if (m_hWnd) Invalidate(FALSE);
}

// ---- Background ---------------------------------------------------------------------------------

void CxSkinButton::ReleaseBackground() {
    if (m_pBgDC) {
        if (m_hOldBgBitmap) ::SelectObject(m_pBgDC->GetSafeHdc(), m_hOldBgBitmap);
        m_pBgDC->DeleteDC();
        delete m_pBgDC;
        m_pBgDC = nullptr;
    }
    delete m_pBgBitmap;
    m_pBgBitmap = nullptr;
    m_hOldBgBitmap = NULL;
    m_bHasBg = FALSE;
}

void CxSkinButton::UpdateBgDC(CDC *pSource, int nOffsetX, int nOffsetY) {
    if (!pSource) {
        VtLogPrintf("CxSkinButton::UpdateBgDC pDC NULL, offsetX(%d),offsetY(%d)\n", nOffsetX, nOffsetY);
        return;
    }
    ReleaseBackground();
    CRect mine, parent;
    GetWindowRect(&mine);
    GetParent()->GetWindowRect(&parent);
    const int x = mine.left - parent.left, y = mine.top - parent.top;
    m_pBgDC = new CDC;
    m_pBgDC->CreateCompatibleDC(pSource);
    m_pBgBitmap = new CBitmap;
    m_pBgBitmap->CreateCompatibleBitmap(pSource, mine.Width(), mine.Height());
    m_hOldBgBitmap = ::SelectObject(m_pBgDC->GetSafeHdc(), m_pBgBitmap->GetSafeHandle());
    m_pBgDC->BitBlt(0, 0, mine.Width(), mine.Height(), pSource, nOffsetX + x, nOffsetY + y, SRCCOPY);
    m_bHasBg = TRUE;
}

BOOL CxSkinButton::OnEraseBkgnd(CDC *pDC) {
    if (!m_bHasBg && pDC) {
        CRect client;
        GetClientRect(&client);
        m_pBgDC = new CDC;
        m_pBgDC->CreateCompatibleDC(pDC);
        m_pBgBitmap = new CBitmap;
        m_pBgBitmap->CreateCompatibleBitmap(pDC, client.Width(), client.Height());
        m_hOldBgBitmap = ::SelectObject(m_pBgDC->GetSafeHdc(), m_pBgBitmap->GetSafeHandle());
        m_pBgDC->BitBlt(0, 0, client.Width(), client.Height(), pDC, 0, 0, SRCCOPY);
        m_bHasBg = TRUE;
    }
    return TRUE;
}

// ---- Window -------------------------------------------------------------------------------------

void CxSkinButton::PreSubclassWindow() {
    const DWORD style = GetStyle();
    m_nKind = (style & 3) == 3 ? KIND_CHECK : ((style & 9) == 9 ? KIND_RADIO : KIND_PUSH);
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

int CxSkinButton::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CButton::OnCreate(lpCreateStruct) == -1) return -1;
    EnableToolTips(TRUE);
    return 0;
}

void CxSkinButton::ReleaseOwnImages() {
    Gdiplus::Bitmap **slots[] = {&m_pCheck, &m_pPressedIcon, &m_pNormal, &m_pDown, &m_pOver, &m_pPower, &m_pFocus};
    if (m_pDisabled == m_pNormal) m_pDisabled = nullptr;
    ReplaceImage(&m_pDisabled, nullptr);
    for (Gdiplus::Bitmap **slot : slots) ReplaceImage(slot, nullptr);
}

void CxSkinButton::OnDestroy() {
    ReleaseOwnImages();
    if (m_hHand) {
        ::DestroyCursor(m_hHand);
        m_hHand = nullptr;
    }
    CButton::OnDestroy();
}

INT_PTR CxSkinButton::OnToolHitTest(CPoint point, TOOLINFO *pTI) const {
    const INT_PTR id = INT_PTR(MAKELONG(point.x, point.y));
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = UINT_PTR(id);
        pTI->rect = CRect(point.x - 1, point.y - 1, point.x + 1, point.y + 1);
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        pTI->uFlags |= 0xC0000000u;
    }
    return id;
}

BOOL CxSkinButton::OnNeedText(UINT, NMHDR *pNMHDR, LRESULT *pResult) {
    auto *info = reinterpret_cast<NMTTDISPINFOA *>(pNMHDR);
    lstrcpynA(info->szText, m_strTip, 80);
    *pResult = 0;
    return TRUE;
}

void CxSkinButton::SetHandCursor(BOOL bOn) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
    if (bOn) {
        if (!m_hOldCursor) m_hOldCursor = ::GetCursor();
        if (!m_bHandOn) {
            if (!m_hHand) m_hHand = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_HAND_POINTER));
            ::SetClassLongPtrA(m_hWnd, GCLP_HCURSOR, LONG_PTR(m_hHand));
            m_bHandOn = TRUE;
        }
        ::TrackMouseEvent(&tme);
        return;
    }
    if (m_bHandOn) {
        if (m_hOldCursor) ::SetClassLongPtrA(m_hWnd, GCLP_HCURSOR, LONG_PTR(m_hOldCursor));
        m_bHandOn = FALSE;
    }
    tme.dwFlags = TME_CANCEL | TME_LEAVE;
    ::TrackMouseEvent(&tme);
}

BOOL CxSkinButton::IsPointerOver() const {
    POINT cursor;
    ::GetCursorPos(&cursor);
    return ::WindowFromPoint(cursor) == m_hWnd;
}

void CxSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
    SetHandCursor(TRUE);
    if (m_bHeld && ::GetCapture() == m_hWnd) {
        const BOOL over = IsPointerOver();
        const BOOL pushed = (GetState() & BST_PUSHED) != 0;
        if (over != pushed) {
            SetState(over);
            Invalidate(TRUE);
        }
    } else if (!m_bHover) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&tme) && !m_bSelected) {
            m_bHover = true;
            Invalidate(TRUE);
        }
    }
    CButton::OnMouseMove(nFlags, point);
}

void CxSkinButton::OnMouseLeave() {
    m_bHover = false;
    Invalidate(TRUE);
    SetHandCursor(FALSE);
}

void CxSkinButton::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_bHover) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_CANCEL | TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&tme)) m_bHover = false;
    }
    CButton::OnLButtonDown(nFlags, point);
    m_bHeld = true;
}

void CxSkinButton::ToggleFromUser() {
    if (m_nKind == KIND_CHECK) SendMessage(BM_SETCHECK, m_bChecked ? BST_UNCHECKED : BST_CHECKED);
    else if (m_nKind == KIND_RADIO) SendMessage(BM_SETCHECK, BST_CHECKED);
}

void CxSkinButton::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_nKind == KIND_CHECK || m_nKind == KIND_RADIO) {
        CPoint screen = point;
        ClientToScreen(&screen);
        CRect window;
        GetWindowRect(&window);
        if (window.PtInRect(screen)) ToggleFromUser();
    }
    m_bHeld = false;
    CButton::OnLButtonUp(nFlags, point);
}

void CxSkinButton::OnLButtonDblClk(UINT nFlags, CPoint point) {
    SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CxSkinButton::OnKillFocus(CWnd *pNewWnd) {
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        m_bHeld = false;
    }
    CButton::OnKillFocus(pNewWnd);
}

void CxSkinButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_SPACE) ToggleFromUser();
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
}

LRESULT CxSkinButton::OnSetCheck(WPARAM wParam, LPARAM) {
    m_bChecked = m_nKind != KIND_PUSH && wParam != 0;
    if (m_nKind == KIND_RADIO && m_bChecked) {
        CWnd *parent = GetParent();
        HWND item = m_hWnd;
        // Bounded: a group never holds more controls than a dialog can.
        for (int guard = 0; parent && guard < 1024; ++guard) {
            item = ::GetNextDlgGroupItem(parent->m_hWnd, item, FALSE);
            if (!item || item == m_hWnd) break;
            ::PostMessageA(item, WM_SKINBTN_UNCHECK, 0, 0);
        }
    }
    Invalidate(TRUE);
    return 0;
}

LRESULT CxSkinButton::OnGetCheck(WPARAM, LPARAM) { return m_bChecked ? BST_CHECKED : BST_UNCHECKED; }

LRESULT CxSkinButton::OnUncheck(WPARAM, LPARAM) {
    if (m_bChecked) {
        m_bChecked = false;
        Invalidate(TRUE);
    }
    return 0;
}

// ---- Drawing ------------------------------------------------------------------------------------

void CxSkinButton::DrawFace(Gdiplus::Graphics *g, Gdiplus::Bitmap *pFace, const RECT &rect, BOOL bGrey,
                            Gdiplus::Bitmap *pIcon) {
    if (!pFace) return;
    g->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::Bitmap *face = pFace;
    if (pFace == m_pNormal) {
        if (m_bPressedLook) {
            face = m_pDown;
        } else if (m_bSelected && m_pPower) {
            face = m_pPower;
            if (m_pPressedIcon) pIcon = m_pPressedIcon;
        }
    }
    if (face) DrawThreeSliceImage(g, face, rect.left, rect.top, rect.right, rect.bottom, m_bSlice, kCapWidth, kCapWidth);
    Gdiplus::Bitmap *icon = pIcon ? pIcon : m_pCheck;
    if (!icon) return;
    const int w = int(icon->GetWidth()), h = int(icon->GetHeight());
    int x = rect.left + (rect.right - rect.left - w) / 2;
    if (m_nIconAlign == 1) x = rect.left + 3;
    else if (m_nIconAlign == 3) x = rect.right - w - 3;
    const int y = rect.top + (rect.bottom - rect.top - h + 1) / 2;
    const Gdiplus::ColorMatrix grey = GreyMatrix();
    DrawNatural(g, icon, x, y, bGrey ? &grey : nullptr);
}

BOOL CxSkinButton::CreateCaptionFont(CFont *pFont, CDC *pDC) const {
    return pFont->CreatePointFont(m_nFontSize * 96 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName, pDC);
}

CRect CxSkinButton::GetCaptionRect() const {
    CRect caption;
    GetClientRect(&caption);
    caption.DeflateRect(m_nTextMargin + 2, 0);
    return caption;
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (m_bHidden) return;
    CDC *dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect item = lpDrawItemStruct->rcItem;
    if (m_bHasBg) dc->BitBlt(0, 0, item.Width(), item.Height(), m_pBgDC, 0, 0, SRCCOPY);
    if (m_bHeld && ::GetCapture() == m_hWnd) {
        const BOOL over = IsPointerOver();
        if (over != ((GetState() & BST_PUSHED) != 0)) {
            SetState(over);
            return;
        }
    }
    CRect caption = GetCaptionRect();
    dc->SetBkMode(TRANSPARENT);
    CFont skinFont;
    CreateCaptionFont(&skinFont, dc);
    CFont *oldFont = dc->SelectObject(&skinFont);
    Gdiplus::Graphics g(dc->GetSafeHdc());
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    const UINT state = lpDrawItemStruct->itemState;

    if (state & ODS_DISABLED) {
        if (m_pDisabled && m_pDisabled == m_pNormal) {
            Gdiplus::Bitmap *image = m_bSelected && m_pPower ? m_pPower : m_pDisabled;
            Gdiplus::ImageAttributes half;
            const Gdiplus::ColorMatrix alpha = AlphaMatrix(0.5f);
            half.SetColorMatrix(&alpha);
            g.DrawImage(image, Gdiplus::Rect(item.left, item.top, item.Width(), item.Height()), 0, 0,
                        int(image->GetWidth()), int(image->GetHeight()), Gdiplus::UnitPixel, &half);
        } else if (m_pDisabled) {
            DrawFace(&g, m_pDisabled, item, TRUE, nullptr);
        } else {
            dc->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
        }
        dc->SetTextColor(m_crTextDisabled);
        CString text;
        GetWindowText(text);
        dc->DrawText(text, &caption, m_nTextAlign | DT_VCENTER | DT_SINGLELINE);
        dc->SelectObject(oldFont);
        return;
    }

    if (m_nKind == KIND_CHECK) {
        m_nIconAlign = 1;
        m_nTextAlign = DT_LEFT;
        Gdiplus::Bitmap *box = m_bChecked ? m_pCheck : m_pNormal;
        if (box) {
            const Gdiplus::ColorMatrix grey = GreyMatrix();
            DrawNatural(&g, box, item.left + 3, item.top + (item.Height() - int(box->GetHeight()) + 1) / 2, &grey);
        }
    } else if ((state & ODS_SELECTED) || m_bChecked) {
        DrawFace(&g, m_pDown ? m_pDown : m_pNormal, item, FALSE, m_pPressedIcon);
        caption.OffsetRect(1, 1);
    } else if (!m_pNormal) {
        dc->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
    } else if (m_bHover && m_pOver) {
        DrawFace(&g, m_pOver, item, FALSE, nullptr);
    } else if ((state & ODS_FOCUS) && m_pFocus) {
        DrawFace(&g, m_pFocus, item, FALSE, nullptr);
    } else {
        DrawFace(&g, m_pNormal, item, FALSE, nullptr);
    }
    DrawCaption(dc, caption, FALSE);
    dc->SelectObject(oldFont);
}

void CxSkinButton::DrawCaption(CDC *pDC, CRect rect, BOOL) {
    if (m_pCheck) {
        if (m_nIconAlign == 1) rect.left += int(m_pCheck->GetWidth()) + 5;
        else if (m_nIconAlign == 3) rect.right -= int(m_pCheck->GetWidth());
    }
    CString text;
    GetWindowText(text);
    if (text.IsEmpty()) return;
    pDC->SetTextColor(m_bSelected ? m_crTextActive : m_crText);
    CFont *own = GetFont();
    CFont *old = own ? pDC->SelectObject(own) : nullptr;
    pDC->DrawText(text, &rect, m_nTextAlign | DT_VCENTER | DT_SINGLELINE);
    if (old) pDC->SelectObject(old);
}
