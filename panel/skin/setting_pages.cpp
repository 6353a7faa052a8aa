#include "setting_pages.h"

#include "driver_instance2.h"

namespace {
SettingPageFactory g_pageFactories[kTabCount];
}

void RegisterSettingPage(int key, SettingPageFactory factory) {
    if (key >= 0 && key < kTabCount) g_pageFactories[key] = factory;
}

BOOL IsSettingPageRegistered(int key) { return key >= 0 && key < kTabCount && g_pageFactories[key] != NULL; }

CBaseWnd *NewSettingPage(int key) {
    if (key < 0 || key >= kTabCount) return NULL;
    if (g_pageFactories[key]) return g_pageFactories[key]();
    return new CTabPlaceholderPage(key);
}

void SetMixerPageSurfaces(CBaseWnd *pPage, CDC *pPlayback, CDC *pRecord) {
    if (IMixerViewPage *page = dynamic_cast<IMixerViewPage *>(pPage)) page->SetViewSurfaces(pPlayback, pRecord);
}

void RefreshMixerPageDevices(CBaseWnd *pPage) {
    if (IMixerViewPage *page = dynamic_cast<IMixerViewPage *>(pPage)) page->RefreshDevices();
}

BOOL QueryVoipMicArrayEnable(int *value) { return CDriverInstance2::GetInstance()->GetMicrophoneArrayEnable(value); }

BOOL QueryVoipAecEnable(int *value) { return CDriverInstance2::GetInstance()->GetAECEnable(value); }

BEGIN_MESSAGE_MAP(CTabPlaceholderPage, CBaseWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CTabPlaceholderPage::CTabPlaceholderPage(int key)
    : m_nKey(key), m_nRefreshCount(0), m_nDeviceRefreshCount(0), m_pRecord(NULL) {}

void CTabPlaceholderPage::SetViewSurfaces(CDC *pPlayback, CDC *pRecord) {
    SetBackgroundDC(pPlayback);
    m_pRecord = pRecord;
}

BOOL CTabPlaceholderPage::OnEraseBkgnd(CDC *) { return TRUE; }

void CTabPlaceholderPage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
}
