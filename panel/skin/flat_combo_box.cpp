#include "flat_combo_box.h"

#include "tonvale_app.h"

namespace {

const UINT_PTR kHoverTimer = 1;
const UINT kHoverPollMs = 10;
const COLORREF kInitialFace = RGB(100, 100, 100);
const COLORREF kArrowButton = RGB(100, 100, 100);
const COLORREF kArrowButtonDisabled = RGB(200, 200, 200);
const COLORREF kArrow = RGB(50, 50, 50);
const COLORREF kArrowDisabled = RGB(120, 120, 120);

// The frame of one rectangle in one colour.
void Frame(CDC *pDC, const CRect &r, COLORREF colour) { pDC->Draw3dRect(&r, colour, colour); }

}  // namespace

BOOL AppModeParamFileOfEntry(const CString &entry, CString *pPath) {
    if (entry.IsEmpty() || entry.Find('\\') >= 0 || entry.Find('/') >= 0 || entry.Find(':') >= 0 ||
        entry.Find("..") >= 0)
        return FALSE;
    const CString folder = theApp.m_strDataFolder + theApp.m_strMakerWord + "\\" + theApp.m_strProductTitle + "\\";
    const CString path = folder + "PARAMS_" + entry + ".DAT";
    // The resolved name must still lie in the folder.
    char fullFolder[MAX_PATH] = {0};
    char fullPath[MAX_PATH] = {0};
    const DWORD nFolder = ::GetFullPathNameA(folder, MAX_PATH, fullFolder, NULL);
    const DWORD nPath = ::GetFullPathNameA(path, MAX_PATH, fullPath, NULL);
    if (nFolder == 0 || nFolder >= MAX_PATH || nPath == 0 || nPath >= MAX_PATH) return FALSE;
    const CString resolved(fullPath);
    if (resolved.Left(int(nFolder)).CompareNoCase(fullFolder) != 0 || resolved.Mid(int(nFolder)).Find('\\') >= 0)
        return FALSE;
    *pPath = path;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CCJFlatComboBox, CComboBox)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_CONTROL_REFLECT(CBN_SETFOCUS, &CCJFlatComboBox::OnSetFocusReflect)
    ON_CONTROL_REFLECT(CBN_KILLFOCUS, &CCJFlatComboBox::OnKillFocusReflect)
    ON_CONTROL_REFLECT(CBN_EDITUPDATE, &CCJFlatComboBox::OnEditUpdate)
    ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

CCJFlatComboBox::CCJFlatComboBox()
    : m_cxArrow(::GetSystemMetrics(SM_CXHTHUMB)), m_bLBtnDown(FALSE), m_bHot(FALSE), m_bHasFocus(FALSE),
      m_bAutoComplete(TRUE), m_clrHighlight(::GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_clrShadow(::GetSysColor(COLOR_BTNSHADOW)), m_clrFace(kInitialFace) {}

CCJFlatComboBox::~CCJFlatComboBox() {}

BOOL CCJFlatComboBox::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message == WM_CHAR) return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE) DeleteSelectedEntry();
    return CComboBox::PreTranslateMessage(pMsg);
}

void CCJFlatComboBox::DeleteSelectedEntry() {
    const int sel = GetCurSel();
    // The first entry is the built-in one and stays.
    if (sel <= 0) return;
    CString entry;
    GetLBText(sel, entry);
    if (entry.IsEmpty()) return;
    if (AfxMessageBox(theApp.GetResString("IDS_APPMODE_DELETE_PROMPT"), MB_YESNO) != IDYES) return;
    DeleteString(UINT(sel));
    CString path;
    // Like a missing file, an entry that does not name a file of the folder only leaves the list.
    if (AppModeParamFileOfEntry(entry, &path)) ::DeleteFileA(path);
}

BOOL CCJFlatComboBox::IsPointerOver() const {
    POINT pt;
    ::GetCursorPos(&pt);
    CRect r;
    GetWindowRect(&r);
    return r.PtInRect(pt);
}

void CCJFlatComboBox::OnMouseMove(UINT, CPoint) {
    SetTimer(kHoverTimer, kHoverPollMs, NULL);
    OnTimer(kHoverTimer);
    Default();
}

void CCJFlatComboBox::OnLButtonDown(UINT, CPoint) {
    m_bLBtnDown = TRUE;
    Default();
}

void CCJFlatComboBox::OnLButtonUp(UINT, CPoint) {
    m_bLBtnDown = FALSE;
    Invalidate(TRUE);
    Default();
}

// Polls the pointer while the box is not flat.
void CCJFlatComboBox::OnTimer(UINT_PTR) {
    if (m_bLBtnDown) {
        KillTimer(kHoverTimer);
        if (m_bHot) {
            DrawCombo(kLookPressed, m_clrShadow, m_clrHighlight);
            m_bHot = FALSE;
        }
        return;
    }
    if (IsPointerOver() || m_bHasFocus) {
        if (m_bHot) return;
        m_bHot = TRUE;
        DrawCombo(kLookRaised, m_clrShadow, m_clrHighlight);
        Default();
        return;
    }
    KillTimer(kHoverTimer);
    if (m_bHot) {
        DrawCombo(kLookNormal, m_clrFace, m_clrFace);
        m_bHot = FALSE;
    }
}

void CCJFlatComboBox::OnPaint() {
    ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, 0, SWP_FRAMECHANGED);
    Default();
    DrawArrow();
    if (IsPointerOver() || m_bHasFocus) DrawCombo(kLookRaised, m_clrShadow, m_clrHighlight);
    else DrawCombo(kLookNormal, m_clrFace, m_clrFace);
}

void CCJFlatComboBox::DrawCombo(int look, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    CDC *pDC = GetDC();
    if (!pDC) return;
    const BOOL enabled = IsWindowEnabled();
    CRect r;
    GetClientRect(&r);
    pDC->Draw3dRect(&r, clrTopLeft, clrBottomRight);
    r.DeflateRect(1, 1);
    Frame(pDC, r, enabled ? m_clrFace : m_clrHighlight);
    r.DeflateRect(1, 1);
    r.left = r.right - m_cxArrow;
    Frame(pDC, r, m_clrFace);
    r.DeflateRect(1, 1);
    Frame(pDC, r, m_clrFace);
    if (enabled) {
        r.top -= 1;
        r.bottom += 1;
        switch (look) {
        case kLookNormal:
            Frame(pDC, r, m_clrHighlight);
            r.left -= 1;
            Frame(pDC, r, m_clrHighlight);
            break;
        case kLookRaised: pDC->Draw3dRect(&r, m_clrHighlight, m_clrShadow); break;
        case kLookPressed:
            r.OffsetRect(1, 1);
            pDC->Draw3dRect(&r, m_clrShadow, m_clrHighlight);
            break;
        default: break;
        }
    }
    ReleaseDC(pDC);
}

void CCJFlatComboBox::DrawArrow() {
    CDC *pDC = GetDC();
    if (!pDC) return;
    const BOOL enabled = IsWindowEnabled();
    CRect r;
    GetClientRect(&r);
    r.DeflateRect(1, 1);
    r.left = r.right - m_cxArrow;
    pDC->FillSolidRect(&r, enabled ? kArrowButton : kArrowButtonDisabled);
    const int L = r.left, T = r.top, W = r.Width(), H = r.Height();
    const int M = (r.top + r.bottom) / 2;
    POINT pts[3] = {{L + W / 4, M - 2}, {L + W / 2 - 1, T + 3 * H / 4 - 2}, {L + 3 * W / 4 - 1, M - 2}};
    const COLORREF colour = enabled ? kArrow : kArrowDisabled;
    CBrush brush;
    brush.CreateSolidBrush(colour);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, colour);
    CBrush *pOldBrush = pDC->SelectObject(&brush);
    CPen *pOldPen = pDC->SelectObject(&pen);
    pDC->Polygon(pts, 3);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
    ReleaseDC(pDC);
}

void CCJFlatComboBox::OnSetFocusReflect() {
    m_bHasFocus = TRUE;
    DrawCombo(kLookRaised, m_clrShadow, m_clrHighlight);
}

void CCJFlatComboBox::OnKillFocusReflect() {
    m_bHasFocus = FALSE;
    DrawCombo(kLookNormal, m_clrFace, m_clrFace);
}

void CCJFlatComboBox::OnEditUpdate() {
    if (!m_bAutoComplete) return;
    CString text;
    GetWindowText(text);
    const int length = text.GetLength();
    const DWORD sel = GetEditSel();
    const bool selValid = sel != DWORD(CB_ERR);
    const int start = LOWORD(sel), end = HIWORD(sel);
    if (SelectString(-1, text) == CB_ERR) {
        SetWindowText(text);
        if (selValid) SetEditSel(start, end);
    }
    if (selValid && end < length) SetEditSel(start, end);
    else SetEditSel(length, -1);
}

void CCJFlatComboBox::OnSysColorChange() {
    Default();
    m_clrHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_clrShadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_clrFace = ::GetSysColor(COLOR_BTNFACE);
}
