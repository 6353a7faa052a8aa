#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "afxwin.h"
#include "window_maps.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

// Per thread, as the platform keeps them.
struct WindowMaps {
    std::unordered_map<HWND, CWnd *> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temp;
    CWnd *pWndInit = nullptr;  // the object whose window CreateEx is making
    MSG lastSent{};            // the message being handled (Default and GetCurrentMessage)
    HWND hToolTip = nullptr;   // the thread's tool tip for EnableToolTips windows
    HWND hToolOwner = nullptr;
    UINT_PTR nLastToolId = UINT_PTR(-1);
    HWND hLastToolWnd = nullptr;
};

WindowMaps &Maps() {
    thread_local WindowMaps maps;
    return maps;
}

bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The control a parent notification comes from.
HWND ChildOfNotification(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsCtlColor(message) || message == WM_HSCROLL || message == WM_VSCROLL) return HWND(lParam);
    if (message == WM_DRAWITEM) {
        auto *dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        return dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    (void)wParam;
    return nullptr;
}

}  // namespace

void AfxDeleteTempWindowMaps() {
    WindowMaps &m = Maps();
    // Temporary objects never own their windows.
    for (auto &[h, w] : m.temp) w->m_hWnd = nullptr;
    m.temp.clear();
}

// ---- CCmdTarget ---------------------------------------------------------------------------------
const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY *CCmdTarget::FindEntry(UINT nMessage, UINT nCode, UINT nID) const {
    const bool ranged = nMessage == WM_COMMAND || nMessage == WM_NOTIFY;
    const bool reflected = nMessage >= WM_REFLECT_BASE && nMessage < WM_REFLECT_BASE + 0x400;
    const bool reflectedCode = nMessage == WM_REFLECT_BASE + WM_COMMAND || nMessage == WM_REFLECT_BASE + WM_NOTIFY;
    for (const AFX_MSGMAP *map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e->pfn; ++e) {
            if (e->pnRegisteredMessage) {
                if (nMessage >= 0xC000 && !ranged && !reflected && *e->pnRegisteredMessage == nMessage) return e;
                continue;
            }
            if (e->nMessage != nMessage) continue;
            if (ranged) {
                if (e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
            } else if (reflectedCode) {
                if (e->nCode == nCode) return e;
            } else {
                return e;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *, void *) {
    const AFX_MSGMAP_ENTRY *e = FindEntry(WM_COMMAND, UINT(nCode), nID);
    if (!e) return FALSE;
    LRESULT result = 0;
    return e->pfn(this, nID, LPARAM(nCode), &result);
}

// ---- Window procedure ---------------------------------------------------------------------------
namespace {

LRESULT CallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    WindowMaps &m = Maps();
    MSG saved = m.lastSent;
    m.lastSent = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
    LRESULT result = pWnd->WindowProc(nMsg, wParam, lParam);
    if (nMsg == WM_NCDESTROY) {
        // The window is gone: the object lets go of it (and may delete itself in PostNcDestroy).
        CWinApp *app = AfxGetApp();
        if (app && app->m_pMainWnd == pWnd) {
            app->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        if (pWnd->m_hWnd == hWnd) {
            pWnd->Detach();
            pWnd->PostNcDestroy();
        }
    }
    m.lastSent = saved;
    return result;
}

}  // namespace

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    WindowMaps &m = Maps();
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd && m.pWndInit) {
        // The first message of a window CreateEx is making: the object takes it now, before
        // WM_NCCREATE, as the platform's creation hook does.
        pWnd = m.pWndInit;
        m.pWndInit = nullptr;
        pWnd->Attach(hWnd);
        pWnd->PreSubclassWindow();
    }
    if (!pWnd) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return CallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    WindowMaps &m = Maps();
    if (code == HCBT_CREATEWND && m.pWndInit) {
        CWnd *pWnd = m.pWndInit;
        HWND hWnd = HWND(wParam);
        m.pWndInit = nullptr;
        pWnd->Attach(hWnd);
        pWnd->PreSubclassWindow();
        WNDPROC old = WNDPROC(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
        if (old != AfxWndProc) pWnd->m_pfnSuper = old;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<std::string>> names;
    char name[96];
    snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", nClassStyle, static_cast<void *>(hCursor),
             static_cast<void *>(hbrBackground), static_cast<void *>(hIcon));
    std::lock_guard<std::mutex> g(lock);
    auto &stored = names[name];
    if (!stored) stored = std::make_unique<std::string>(name);
    WNDCLASSA wc{};
    if (!::GetClassInfoA(nullptr, stored->c_str(), &wc)) {
        wc.style = nClassStyle;
        wc.lpfnWndProc = AfxWndProc;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.hIcon = hIcon;
        wc.lpszClassName = stored->c_str();
        ::RegisterClassA(&wc);
    }
    return stored->c_str();
}

// ---- CWnd: handles ------------------------------------------------------------------------------
CWnd::~CWnd() {
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
    if (m_hWnd) Detach();
}

CWnd *CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd) return nullptr;
    WindowMaps &m = Maps();
    auto it = m.permanent.find(hWnd);
    return it == m.permanent.end() ? nullptr : it->second;
}

CWnd *CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd *p = FromHandlePermanent(hWnd)) return p;
    auto &temp = Maps().temp[hWnd];
    if (!temp) {
        temp = std::make_unique<CWnd>();
        temp->m_hWnd = hWnd;
    }
    return temp.get();
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (!hWndNew || m_hWnd || FromHandlePermanent(hWndNew)) return FALSE;
    m_hWnd = hWndNew;
    Maps().permanent[hWndNew] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) {
        auto &permanent = Maps().permanent;
        if (auto it = permanent.find(h); it != permanent.end() && it->second == this) permanent.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    WNDPROC old = WNDPROC(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
    if (old != AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent) {
    HWND hWndControl = pParent ? ::GetDlgItem(pParent->m_hWnd, int(nID)) : nullptr;
    return hWndControl ? SubclassWindow(hWndControl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

const MSG *CWnd::GetCurrentMessage() { return &Maps().lastSent; }

// ---- CWnd: creation -----------------------------------------------------------------------------
BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW), HBRUSH(COLOR_WINDOW + 1));
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                  UINT nID, void *) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                    CWnd *pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, SafeHwnd(pParentWnd), reinterpret_cast<HMENU>(UINT_PTR(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs{lpParam, AfxGetInstanceHandle(), nIDorHMenu, hWndParent, nHeight, nWidth, y, x, LONG(dwStyle),
                    lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) return FALSE;

    WNDCLASSA wc{};
    if (!::GetClassInfoA(cs.hInstance, cs.lpszClass, &wc)) return FALSE;
    m_pfnSuper = nullptr;

    // The window keeps its class (FindWindow("#32770", ...) finds a dialog); the creation hook
    // subclasses it to AfxWndProc before its first message.
    WindowMaps &m = Maps();
    CWnd *previous = m.pWndInit;
    m.pWndInit = this;
    HHOOK hook = ::SetWindowsHookExA(WH_CBT, AfxCbtFilterHook, nullptr, ::GetCurrentThreadId());
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx,
                                  cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (hook) ::UnhookWindowsHookEx(hook);
    if (m.pWndInit == this) m.pWndInit = previous;
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    // A window whose messages pass through us is detached by its WM_NCDESTROY, and the object may
    // delete itself there (PostNcDestroy): it is not touched after the call.
    bool ours = CWnd::FromHandlePermanent(h) == this && ::GetWindowLongPtrA(h, GWLP_WNDPROC) == LONG_PTR(AfxWndProc);
    BOOL ok = ::DestroyWindow(h);
    // A window of another object's procedure (or one attached without subclassing) never passed
    // WM_NCDESTROY through us.
    if (!ours && m_hWnd == h && !::IsWindow(h)) Detach();
    return ok;
}

// ---- CWnd: dispatch -----------------------------------------------------------------------------
const AFX_MSGMAP *CWnd::GetThisMessageMap() {
    typedef CWnd ThisClass;
    static const AFX_MSGMAP_ENTRY entries[] = {
        {WM_CTLCOLOR, 0, 0, 0, nullptr, AFX_MSG_CALL(
             *pResult = LRESULT(pThis->OnCtlColor(CDC::FromHandle(HDC(wParam)), CWnd::FromHandle(HWND(lParam)),
                                                  CWnd::GetCurrentMessage()->message - WM_CTLCOLORMSGBOX));
             return TRUE;)},
        ON_WM_DRAWITEM()
        ON_WM_MEASUREITEM()
        {0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP *CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::Default() {
    const MSG &msg = Maps().lastSent;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto *hdr = reinterpret_cast<NMHDR *>(lParam);
        if (!hdr || !OnNotify(wParam, lParam, &result)) return FALSE;
        *pResult = result;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY *e = FindEntry(IsCtlColor(message) ? UINT(WM_CTLCOLOR) : message, 0, 0);
    if (!e || !e->pfn(this, wParam, lParam, &result)) return FALSE;
    *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = HWND(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl) {
        if (ReflectLastMsg(hWndCtrl)) return TRUE;  // the control handled its own notification
    } else {
        nCode = CN_COMMAND;  // menus and accelerators
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult) {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr->hwndFrom && ReflectLastMsg(hdr->hwndFrom, pResult)) return TRUE;
    const AFX_MSGMAP_ENTRY *e = FindEntry(WM_NOTIFY, hdr->code, UINT(hdr->idFrom));
    if (!e) return FALSE;
    return e->pfn(this, WPARAM(hdr->idFrom), lParam, pResult);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT *pResult) {
    CWnd *pWnd = FromHandlePermanent(hWndChild);
    if (!pWnd) return FALSE;
    const MSG &msg = Maps().lastSent;
    LRESULT result = 0;
    BOOL handled = pWnd->OnChildNotify(msg.message, msg.wParam, msg.lParam, &result);
    if (handled && pResult) *pResult = result;
    return handled;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT result = 0;
    const AFX_MSGMAP_ENTRY *e = nullptr;
    if (message == WM_COMMAND) {
        e = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
    } else if (message == WM_NOTIFY) {
        e = FindEntry(WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<NMHDR *>(lParam)->code, 0);
    } else if (IsCtlColor(message)) {
        e = FindEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
        lParam = LPARAM(message - WM_CTLCOLORMSGBOX);
    } else {
        e = FindEntry(WM_REFLECT_BASE + message, 0, 0);
    }
    if (!e || !e->pfn(this, wParam, lParam, &result)) return FALSE;
    if (pResult) *pResult = result;
    return TRUE;
}

HBRUSH CWnd::OnCtlColor(CDC *, CWnd *pWnd, UINT) {
    LRESULT result = 0;
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &result)) return HBRUSH(result);
    return HBRUSH(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    HWND child = ChildOfNotification(WM_DRAWITEM, 0, LPARAM(lpDrawItemStruct));
    if (child && ReflectLastMsg(child)) return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (lpMeasureItemStruct->CtlType != ODT_MENU) {
        if (HWND child = ::GetDlgItem(m_hWnd, nIDCtl); child && ReflectLastMsg(child)) return;
    }
    Default();
}

// ---- CWnd: tool tips ----------------------------------------------------------------------------
BOOL CWnd::EnableToolTips(BOOL bEnable) {
    BOOL old = m_bToolTips;
    m_bToolTips = bEnable;
    return old;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO *pTI) const {
    // The visible child under the point, as a tool of its own asking for its text.
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (!child || child == m_hWnd) return -1;
    int id = ::GetDlgCtrlID(child);
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = UINT_PTR(child);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
}

BOOL CWnd::PreTranslateMessage(MSG *pMsg) {
    // The framework's tool tips: the tool under the pointer comes from OnToolHitTest and the tip
    // control sees every mouse message.
    if (!m_bToolTips || !(pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN ||
                          pMsg->message == WM_LBUTTONUP))
        return FALSE;
    WindowMaps &m = Maps();
    HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
    if (!m.hToolTip || !::IsWindow(m.hToolTip) || m.hToolOwner != top) {
        if (m.hToolTip && ::IsWindow(m.hToolTip)) ::DestroyWindow(m.hToolTip);
        m.hToolTip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                       top, nullptr, nullptr, nullptr);
        m.hToolOwner = top;
        m.nLastToolId = UINT_PTR(-1);
        m.hLastToolWnd = nullptr;
    }
    if (!m.hToolTip) return FALSE;
    POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    INT_PTR hit = OnToolHitTest(CPoint(pt), &ti);
    // Our own flag bits have no meaning to the tip control.
    ti.uFlags &= ~0xC0000000u;
    if (hit != -1 && (ti.uId != m.nLastToolId || ti.hwnd != m.hLastToolWnd)) {
        if (m.hLastToolWnd) {
            TOOLINFO old{};
            old.cbSize = sizeof old;
            old.hwnd = m.hLastToolWnd;
            old.uId = m.nLastToolId;
            ::SendMessageA(m.hToolTip, TTM_DELTOOL, 0, LPARAM(&old));
        }
        ::SendMessageA(m.hToolTip, TTM_ADDTOOL, 0, LPARAM(&ti));
        m.nLastToolId = ti.uId;
        m.hLastToolWnd = ti.hwnd;
    }
    if (hit != -1) {
        ::SendMessageA(m.hToolTip, TTM_ACTIVATE, TRUE, 0);
        MSG relay = *pMsg;
        ::SendMessageA(m.hToolTip, TTM_RELAYEVENT, 0, LPARAM(&relay));
    }
    return FALSE;
}

// ---- CWnd: helpers ------------------------------------------------------------------------------
void CWnd::GetWindowText(CString &rString) const {
    int n = GetWindowTextLength();
    ::GetWindowTextA(m_hWnd, rString.GetBuffer(n + 1), n + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString &rString) const {
    HWND item = ::GetDlgItem(m_hWnd, nID);
    rString.Empty();
    if (!item) return 0;
    int n = ::GetWindowTextLengthA(item);
    ::GetWindowTextA(item, rString.GetBuffer(n + 1), n + 1);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    DWORD next = (style & ~dwRemove) | dwAdd;
    if (style == next) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, LONG(next));
    if (nFlags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetExStyle();
    DWORD next = (style & ~dwRemove) | dwAdd;
    if (style == next) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, LONG(next));
    if (nFlags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // The platform's special positions (&CWnd::wndTopMost and the like) are handle values.
    HWND after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::CenterWindow(CWnd *pAlternateOwner) {
    HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd
                                  : ((GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
    CRect area;
    if (center && ::IsWindowVisible(center)) {
        ::GetWindowRect(center, &area);
    } else {
        area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    }
    CRect r;
    GetWindowRect(&r);
    int x = area.left + (area.Width() - r.Width()) / 2;
    int y = area.top + (area.Height() - r.Height()) / 2;
    if (GetStyle() & WS_CHILD) {
        POINT p{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &p);
        x = p.x, y = p.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC *pDC) {
    if (!pDC) return 0;
    return ::ReleaseDC(m_hWnd, pDC->m_hDC);
}
