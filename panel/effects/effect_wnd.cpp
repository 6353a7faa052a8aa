#include "effect_wnd.h"

BEGIN_MESSAGE_MAP(CEffectWnd, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBaseWnd *NewEffectWnd() { return new CEffectWnd; }

CEffectWnd::CEffectWnd() {}

CEffectWnd::~CEffectWnd() {}

int CEffectWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CRect client;
    GetClientRect(&client);
    const int split = (client.right - client.left) / 2 - 23;
    struct Page {
        CBaseWnd *page;
        CRect rect;
        UINT id;
    };
    const Page pages[2] = {
        {&m_wndEnvironment, CRect(client.left, client.top, split, client.bottom), kEnvironmentPageId},
        {&m_wndSoundEffect, CRect(split, client.top, client.right, client.bottom), kEqualizerPageId},
    };
    for (const Page &p : pages) {
        p.page->SetSkin(p.rect, "", "", p.rect);
        p.page->SetBackgroundDC(m_pBkDC);
        p.page->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, p.rect, this, p.id);
    }
    return 0;
}

void CEffectWnd::Refresh() {
    if (m_wndEnvironment.GetSafeHwnd()) m_wndEnvironment.Refresh();
    if (m_wndSoundEffect.GetSafeHwnd()) m_wndSoundEffect.Refresh();
}

void CEffectWnd::OnDestroy() { CBaseWnd::OnDestroy(); }
