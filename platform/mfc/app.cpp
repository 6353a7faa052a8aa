#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <mutex>

#include "afxcmn.h"
#include "afxdlgs.h"
#include "afxwin.h"
#include "user/dialog_template.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// The application of each simulated process; one constructed outside any program serves as the
// fallback until AfxWinMain names the process's own.
struct Apps {
    std::mutex lock;
    std::map<DWORD, CWinApp *> byProcess;
    CWinApp *fallback = nullptr;
};
Apps &TheApps() {
    static Apps apps;
    return apps;
}

enum class Wait { kMessage, kNever };

// Until a message arrives; kNever when the machine says none ever can.
Wait WaitForMessage() {
    DWORD r = ::MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    return r == WAIT_FAILED ? Wait::kNever : Wait::kMessage;
}

BOOL WalkPreTranslate(HWND hWndStop, MSG *pMsg) {
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd *pWnd = CWnd::FromHandlePermanent(h); pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop) break;
    }
    return FALSE;
}

}  // namespace

// ---- CWinThread ---------------------------------------------------------------------------------
BOOL CWinThread::PreTranslateMessage(MSG *pMsg) {
    if (WalkPreTranslate(nullptr, pMsg)) return TRUE;
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG) {
    AfxDeleteTempMaps();
    return FALSE;
}

BOOL CWinThread::PumpMessage() {
    for (;;) {
        if (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_REMOVE)) break;
        if (WaitForMessage() == Wait::kNever) {
            m_msgCur = MSG{nullptr, WM_QUIT, WPARAM(-1), 0, 0, {0, 0}};
            return FALSE;
        }
    }
    if (m_msgCur.message == WM_QUIT) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

int CWinThread::Run() {
    BOOL idle = TRUE;
    LONG idleCount = 0;
    MSG peek;
    for (;;) {
        while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = FALSE;
        }
        do {
            if (!PumpMessage()) return ExitInstance();
            if (m_msgCur.message != WM_PAINT && m_msgCur.message != 0x0118 /* the system timer */) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// ---- CWinApp ------------------------------------------------------------------------------------
CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    Apps &apps = TheApps();
    std::lock_guard<std::mutex> g(apps.lock);
    apps.fallback = this;
    // A program's application object is constructed in its own process, before its WinMain (a
    // program image's globals are made when the process loads it).
    apps.byProcess.emplace(::GetCurrentProcessId(), this);
}

int CWinApp::Run() {
    // Nothing could ever end the loop of a program that kept no main window.
    if (!m_pMainWnd) ::PostQuitMessage(0);
    return CWinThread::Run();
}

CWinApp::~CWinApp() {
    Apps &apps = TheApps();
    std::lock_guard<std::mutex> g(apps.lock);
    if (apps.fallback == this) apps.fallback = nullptr;
    for (auto it = apps.byProcess.begin(); it != apps.byProcess.end();)
        it = it->second == this ? apps.byProcess.erase(it) : std::next(it);
}

int AfxWinMain(CWinApp *pApp, HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    if (!pApp) return -1;
    {
        Apps &apps = TheApps();
        std::lock_guard<std::mutex> g(apps.lock);
        apps.byProcess[::GetCurrentProcessId()] = pApp;
    }
    pApp->m_hInstance = hInstance ? hInstance : ::GetModuleHandleA(nullptr);
    pApp->m_strCmdLine = lpCmdLine ? lpCmdLine : "";
    pApp->m_lpCmdLine = const_cast<LPTSTR>(static_cast<LPCTSTR>(pApp->m_strCmdLine));
    pApp->m_nCmdShow = nCmdShow;
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString exe(path);
    exe = exe.Mid(exe.ReverseFind('\\') + 1);
    if (int dot = exe.ReverseFind('.'); dot >= 0) exe = exe.Left(dot);
    pApp->m_strExeName = exe;
    if (pApp->m_strAppName.IsEmpty()) pApp->m_strAppName = exe;
    pApp->m_pszExeName = pApp->m_strExeName;
    pApp->m_pszAppName = pApp->m_strAppName;

    if (!pApp->InitApplication() || !pApp->InitInstance()) {
        if (pApp->m_pMainWnd) pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

CWinApp *AfxGetApp() {
    Apps &apps = TheApps();
    std::lock_guard<std::mutex> g(apps.lock);
    auto it = apps.byProcess.find(::GetCurrentProcessId());
    return it != apps.byProcess.end() ? it->second : apps.fallback;
}

CWnd *AfxGetMainWnd() {
    CWinApp *app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp *app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
    CWinApp *app = AfxGetApp();
    HWND owner = ::GetActiveWindow();
    if (!owner && app && app->m_pMainWnd) owner = app->m_pMainWnd->m_hWnd;
    if (owner) owner = ::GetAncestor(owner, GA_ROOT);
    LPCTSTR caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    return ::MessageBoxA(owner, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString prompt;
    prompt.LoadString(nIDPrompt);
    return AfxMessageBox(prompt, nType, nIDHelp == UINT(-1) ? nIDPrompt : nIDHelp);
}

// ---- Dialog templates ---------------------------------------------------------------------------
namespace {
struct Templates {
    std::mutex lock;
    std::map<UINT, const AfxDialogTemplate *> byId;
};
Templates &TheTemplates() {
    static Templates t;
    return t;
}
}  // namespace

void AfxRegisterDialogTemplate(UINT nIDTemplate, const AfxDialogTemplate &dialogTemplate) {
    Templates &t = TheTemplates();
    std::lock_guard<std::mutex> g(t.lock);
    t.byId[nIDTemplate] = &dialogTemplate;
}

// ---- CDialog ------------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOKCommand)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancelCommand)
END_MESSAGE_MAP()

namespace {

void FromCode(const AfxDialogTemplate &t, user::PlacedDialog *d) {
    d->caption = t.lpszCaption ? t.lpszCaption : "";
    d->style = t.dwStyle;
    d->ex_style = t.dwExStyle;
    d->x = t.x, d->y = t.y, d->cx = t.cx, d->cy = t.cy;
    d->font = HFONT(::GetStockObject(DEFAULT_GUI_FONT));
    for (const AfxDialogItem &i : t.items)
        d->items.push_back({i.lpszClass, i.lpszText ? i.lpszText : "", DWORD(i.dwStyle | WS_CHILD), i.dwExStyle, i.x, i.y,
                            i.cx, i.cy, i.nID, 0});
}

// A template from the module's resources, in pixels of its font's dialog units.
bool FromResource(UINT id, HWND owner, user::PlacedDialog *d, HFONT *made) {
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCE(id), RT_DIALOG);
    if (!found) return false;
    user::DialogTemplate t;
    if (!user::ParseDialogTemplate(::LockResource(::LoadResource(instance, found)), ::SizeofResource(instance, found), &t))
        return false;
    *made = user::TemplateFont(t);
    return user::PlaceDialog(t, instance, owner, *made, d);
}

}  // namespace

BOOL CDialog::CreateFromTemplate(CWnd *pParentWnd, BOOL bModal) {
    HWND owner = SafeHwnd(pParentWnd);
    if (!owner && AfxGetMainWnd() != this) owner = SafeHwnd(AfxGetMainWnd());
    user::PlacedDialog d;
    bool inCode = false;
    {
        Templates &t = TheTemplates();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.byId.find(m_nIDHelp);
        if (it != t.byId.end()) {
            FromCode(*it->second, &d);
            inCode = true;
        }
    }
    if (m_hTemplateFont) {
        ::DeleteObject(m_hTemplateFont);
        m_hTemplateFont = nullptr;
    }
    if (!inCode && !FromResource(m_nIDHelp, owner, &d, &m_hTemplateFont)) return FALSE;
    DWORD style = d.style & ~WS_VISIBLE;
    if (!CreateEx(d.ex_style, d.cls.c_str(), d.caption.c_str(), style, d.x, d.y, d.cx, d.cy, owner, d.menu))
        return FALSE;
    ::SendMessageA(m_hWnd, WM_SETFONT, WPARAM(d.font), FALSE);
    for (const user::PlacedItem &item : d.items) {
        HWND h = ::CreateWindowExA(item.ex_style, item.cls.c_str(), item.text.c_str(), item.style, item.x, item.y,
                                   item.cx, item.cy, m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(item.id)),
                                   AfxGetInstanceHandle(), nullptr);
        if (!h) {
            DestroyWindow();
            return FALSE;
        }
        ::SendMessageA(h, WM_SETFONT, WPARAM(d.font), FALSE);
        if (item.image_id && strcasecmp(item.cls.c_str(), "Static") == 0) {
            DWORD type = item.style & SS_TYPEMASK;
            if (type == SS_ICON)
                ::SendMessageA(h, STM_SETICON, WPARAM(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(item.image_id))), 0);
            else if (type == SS_BITMAP)
                ::SendMessageA(h, STM_SETIMAGE, IMAGE_BITMAP,
                               LPARAM(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(item.image_id))));
        }
    }
    HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    if (::SendMessageA(m_hWnd, WM_INITDIALOG, WPARAM(first), 0) && first && ::IsWindow(first)) ::SetFocus(first);
    if (!m_hWnd) return FALSE;
    if (!bModal && (d.style & WS_VISIBLE) && !(m_nFlags & WF_CONTINUEMODAL)) ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
    if (m_hTemplateFont) ::DeleteObject(m_hTemplateFont);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
    m_nIDHelp = nIDTemplate;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    return CreateFromTemplate(m_pParentWnd, FALSE);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_nFlags &= ~WF_CONTINUEMODAL;
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    // The keyboard interface of dialogs: tab, return and escape.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hWnd &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}

INT_PTR CDialog::DoModal() {
    HWND parent = SafeHwnd(m_pParentWnd);
    if (!parent && AfxGetMainWnd()) parent = AfxGetMainWnd()->m_hWnd;
    if (parent) parent = ::GetAncestor(parent, GA_ROOT);
    BOOL enableParent = parent && ::IsWindowEnabled(parent);
    if (enableParent) ::EnableWindow(parent, FALSE);

    m_nModalResult = -1;
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateFromTemplate(m_pParentWnd ? m_pParentWnd : CWnd::FromHandle(parent), TRUE)) {
        if (m_nFlags & WF_CONTINUEMODAL) ShowWindow(SW_SHOWNORMAL);
        MSG msg;
        while ((m_nFlags & WF_CONTINUEMODAL) && m_hWnd && ::IsWindow(m_hWnd)) {
            if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                AfxDeleteTempMaps();
                if (WaitForMessage() == Wait::kNever) {
                    m_nModalResult = -1;
                    break;
                }
                continue;
            }
            if (msg.message == WM_QUIT) {
                // The application is ending: the loop above ours gets the request again.
                ::PostQuitMessage(int(msg.wParam));
                m_nModalResult = -1;
                break;
            }
            if (!WalkPreTranslate(m_hWnd, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    if (enableParent) ::EnableWindow(parent, TRUE);
    if (parent && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(parent);
    DestroyWindow();
    return m_nModalResult;
}

// ---- Data exchange ------------------------------------------------------------------------------
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!h) Fail();
    return h;
}

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h) return;
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthA(h);
        ::GetWindowTextA(h, value.GetBuffer(n + 1), n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextA(h, value);
    }
}

namespace {
bool ParseNumber(const CString &text, long long &out) {
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return false;
    char *end = nullptr;
    out = strtoll(t, &end, 10);
    return end && *end == '\0';
}
}  // namespace

void DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
    CString text;
    if (!pDX->m_bSaveAndValidate) text.Format("%d", value);
    DDX_Text(pDX, nIDC, text);
    if (!pDX->m_bSaveAndValidate || pDX->m_bFailed) return;
    long long v = 0;
    if (!ParseNumber(text, v) || v < INT_MIN || v > INT_MAX) {
        AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    value = int(v);
}

void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value) {
    CString text;
    if (!pDX->m_bSaveAndValidate) text.Format("%u", value);
    DDX_Text(pDX, nIDC, text);
    if (!pDX->m_bSaveAndValidate || pDX->m_bFailed) return;
    long long v = 0;
    if (!ParseNumber(text, v) || v < 0 || v > UINT_MAX) {
        AfxMessageBox("Please enter a positive integer.", MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    value = UINT(v);
}

void DDX_Check(CDataExchange *pDX, int nIDC, int &value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h) return;
    if (pDX->m_bSaveAndValidate)
        value = int(::SendMessageA(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(h, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_Radio(CDataExchange *pDX, int nIDC, int &value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!first) return;
    // The group runs from the first button to the next one with WS_GROUP.
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
        if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h) return;
    if (pDX->m_bSaveAndValidate)
        index = int(::SendMessageA(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(h, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h) return;
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthA(h);
        ::GetWindowTextA(h, value.GetBuffer(n + 1), n + 1);
        value.ReleaseBuffer();
    } else if (::SendMessageA(h, CB_SELECTSTRING, WPARAM(-1), LPARAM(static_cast<LPCTSTR>(value))) == CB_ERR) {
        ::SetWindowTextA(h, value);
    }
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h && !rControl.SubclassWindow(h)) pDX->Fail();
}

// ---- Controls -----------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHotKeyCtrl, CWnd)
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CComboBox::GetLBText(int nIndex, CString &rString) const {
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetLBText(nIndex, rString.GetBuffer(n + 1));
    rString.ReleaseBuffer();
}

void CListBox::GetText(int nIndex, CString &rString) const {
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetText(nIndex, rString.GetBuffer(n + 1));
    rString.ReleaseBuffer();
}

void CEdit::GetSel(int &nStartChar, int &nEndChar) const {
    DWORD start = 0, end = 0;
    SendMessage(EM_GETSEL, WPARAM(&start), LPARAM(&end));
    nStartChar = int(start), nEndChar = int(end);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    if (nWidth != -1) column.mask |= LVCF_WIDTH, column.cx = nWidth;
    if (nSubItem != -1) column.mask |= LVCF_SUBITEM, column.iSubItem = nSubItem;
    return int(SendMessage(LVM_INSERTCOLUMNA, WPARAM(nCol), LPARAM(&column)));
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    LVITEM item{};
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return BOOL(SendMessage(LVM_SETITEMTEXTA, WPARAM(nItem), LPARAM(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    CString text;
    for (int size = 256;; size *= 2) {
        LVITEM item{};
        item.iSubItem = nSubItem;
        item.pszText = text.GetBuffer(size);
        item.cchTextMax = size;
        int n = int(SendMessage(LVM_GETITEMTEXTA, WPARAM(nItem), LPARAM(&item)));
        text.ReleaseBuffer(n);
        if (n < size - 1) return text;
    }
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(INT_PTR(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION &pos) const {
    int current = int(reinterpret_cast<INT_PTR>(pos) - 1);
    int next = GetNextItem(current, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(INT_PTR(next) + 1);
    return current;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEM item{};
    item.state = nState;
    item.stateMask = nMask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(nItem), LPARAM(&item)));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = LPARAM(dwData);
    return BOOL(SendMessage(LVM_SETITEMA, 0, LPARAM(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    SendMessage(LVM_GETITEMA, 0, LPARAM(&item));
    return DWORD_PTR(item.lParam);
}

BOOL CToolTipCtrl::Create(CWnd *pParentWnd, DWORD dwStyle) {
    HWND owner = pParentWnd ? ::GetAncestor(pParentWnd->m_hWnd, GA_ROOT) : nullptr;
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFO &ti, CWnd *pWnd, UINT_PTR nIDTool) const {
    ti = TOOLINFO{};
    ti.cbSize = sizeof ti;
    if (nIDTool == 0) {
        ti.hwnd = ::GetParent(pWnd->m_hWnd);
        ti.uFlags = TTF_IDISHWND;
        ti.uId = UINT_PTR(pWnd->m_hWnd);
    } else {
        ti.hwnd = pWnd->m_hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (!pWnd) return FALSE;
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool) ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    ti.uFlags |= TTF_SUBCLASS;
    return BOOL(SendMessage(TTM_ADDTOOLA, 0, LPARAM(&ti)));
}

void CToolTipCtrl::DelTool(CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, LPARAM(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTA, 0, LPARAM(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTA, 0, LPARAM(&ti));
}

// ---- CFileDialog ----------------------------------------------------------------------------------
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd *pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog) {
    m_pParentWnd = pParentWnd;
    if (lpszDefExt) m_strDefExt = lpszDefExt;
    if (lpszFileName) strncpy(m_szFileName, lpszFileName, MAX_PATH - 1);
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        // The framework's '|' separators become the platform's NUL separators.
        int n = m_strFilter.GetLength();
        char *p = m_strFilter.GetBuffer(n + 1);
        for (int i = 0; i < n; ++i)
            if (p[i] == '|') p[i] = '\0';
        m_strFilter.ReleaseBuffer(n);
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrDefExt = lpszDefExt ? static_cast<LPCTSTR>(m_strDefExt) : nullptr;
    m_ofn.lpstrFilter = lpszFilter ? static_cast<LPCTSTR>(m_strFilter) : nullptr;
}

INT_PTR CFileDialog::DoModal() {
    HWND owner = SafeHwnd(m_pParentWnd);
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
    m_ofn.hwndOwner = owner;
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
    CString path(m_szFileName);
    return path.Mid(path.ReverseFind('\\') + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}
