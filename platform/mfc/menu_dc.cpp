#include <memory>
#include <unordered_map>

#include "afxwin.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {
struct MenuMaps {
    std::unordered_map<HMENU, CMenu *> permanent;
    std::unordered_map<HMENU, std::unique_ptr<CMenu>> temp;
};
MenuMaps &Maps() {
    thread_local MenuMaps maps;
    return maps;
}
}  // namespace

void AfxDeleteTempMenuMaps() {
    MenuMaps &m = Maps();
    for (auto &[h, menu] : m.temp) menu->m_hMenu = nullptr;
    m.temp.clear();
}

// ---- CMenu --------------------------------------------------------------------------------------
CMenu::~CMenu() { DestroyMenu(); }

CMenu *CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu) return nullptr;
    MenuMaps &m = Maps();
    if (auto it = m.permanent.find(hMenu); it != m.permanent.end()) return it->second;
    auto &temp = m.temp[hMenu];
    if (!temp) {
        temp = std::make_unique<CMenu>();
        temp->m_hMenu = hMenu;
    }
    return temp.get();
}

BOOL CMenu::Attach(HMENU hMenu) {
    if (!hMenu || m_hMenu) return FALSE;
    m_hMenu = hMenu;
    Maps().permanent[hMenu] = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (h) {
        auto &permanent = Maps().permanent;
        if (auto it = permanent.find(h); it != permanent.end() && it->second == this) permanent.erase(it);
    }
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const {
    char text[256] = {};
    int n = ::GetMenuStringA(m_hMenu, nIDItem, text, int(sizeof text), nFlags);
    rString = text;
    return n;
}

CMenu *CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

// ---- Window device contexts ---------------------------------------------------------------------
CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(CWnd::SafeHwnd(pWnd)) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(CWnd::SafeHwnd(pWnd)) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(CWnd::SafeHwnd(pWnd)) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
