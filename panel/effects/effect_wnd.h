// The effect tab of the settings container: the environment page on the left and the equaliser
// page on the right, both drawing from the tab's background.
#pragma once
#include <afxwin.h>

#include "base_wnd.h"
#include "environment_wnd.h"
#include "eq_sound_effect_wnd.h"

// Child ids of the two pages inside the tab.
const UINT kEqualizerPageId = 10003;
const UINT kEnvironmentPageId = 10004;

class CEffectWnd : public CBaseWnd {
public:
    CEffectWnd();
    ~CEffectWnd() override;

    void Refresh() override;

    CWndEnvironment *GetEnvironmentPage() { return &m_wndEnvironment; }
    CWndSoundEffect *GetSoundEffectPage() { return &m_wndSoundEffect; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();

private:
    CWndEnvironment m_wndEnvironment;
    CWndSoundEffect m_wndSoundEffect;
};

// The settings container's maker of the effect tab's page.
CBaseWnd *NewEffectWnd();
