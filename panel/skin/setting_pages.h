// The pages behind the settings container's tabs (keys 0 to 8), made by key, and what the
// container asks of the mixer page and of the voice-chat page's driver queries.
#pragma once
#include <afxwin.h>

#include "base_wnd.h"

// Tab keys of the settings container.
enum {
    kTabMain = 0,
    kTabMixer = 1,
    kTabEffect = 2,
    kTabKaraoke = 3,
    kTabDurmond = 4,
    kTabVoip = 5,
    kTabMelbrin = 6,
    kTabVorn30 = 7,
    kTabSonicFocus = 8,
    kTabCount = 9,
};

// Makes a new page object of one tab's own class; the program registers one per tab it carries.
typedef CBaseWnd *(*SettingPageFactory)();
// Registers (or, with NULL, removes) the maker of a key's page; keys without one get the
// placeholder page.
void RegisterSettingPage(int key, SettingPageFactory factory);
// Whether a maker is registered for the key.
BOOL IsSettingPageRegistered(int key);
// A new page object of the key's class (its window is not created); NULL for other keys.
CBaseWnd *NewSettingPage(int key);

// What the container asks of the mixer tab's page, whichever class makes it.
class IMixerViewPage {
public:
    // The playback view's surface and the recording view's; given before the window is made.
    virtual void SetViewSurfaces(CDC *pPlayback, CDC *pRecord) = 0;
    // Reads the audio endpoints again.
    virtual void RefreshDevices() = 0;

protected:
    ~IMixerViewPage() {}
};

// The mixer page paints its playback view on one surface and its recording view on the other.
void SetMixerPageSurfaces(CBaseWnd *pPage, CDC *pPlayback, CDC *pRecord);
// The mixer page reads the audio endpoints again.
void RefreshMixerPageDevices(CBaseWnd *pPage);
// The voice-chat page's queries: TRUE when the device server answered.
BOOL QueryVoipMicArrayEnable(int *value);
BOOL QueryVoipAecEnable(int *value);

// The page of a tab whose own class this program does not carry: it shows the panel surface it
// was given and has nothing of the driver to reload.
class CTabPlaceholderPage : public CBaseWnd, public IMixerViewPage {
public:
    explicit CTabPlaceholderPage(int key);

    void Refresh() override { ++m_nRefreshCount; }
    int GetKey() const { return m_nKey; }
    int GetRefreshCount() const { return m_nRefreshCount; }
    // The mixer's two views; the playback one is what the page shows.
    void SetViewSurfaces(CDC *pPlayback, CDC *pRecord) override;
    CDC *GetRecordSurface() const { return m_pRecord; }
    void RefreshDevices() override { ++m_nDeviceRefreshCount; }
    int GetDeviceRefreshCount() const { return m_nDeviceRefreshCount; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

private:
    int m_nKey;
    int m_nRefreshCount;
    int m_nDeviceRefreshCount;
    CDC *m_pRecord;
};
