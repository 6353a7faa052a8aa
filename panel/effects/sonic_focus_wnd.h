// The Sonic Focus tab: three presets of the outside effect library as toggle buttons (one at a
// time; the active one switches the effect off) and "Dynamic Bass", usable while a preset is on.
// The buttons' pressed looks are the page's only state.
#pragma once
#include <afxwin.h>

#include "base_wnd.h"
#include "x_skin_button.h"

enum {
    IDC_SONIC_LEVEL = 32,
    IDC_SONIC_RESTORATION = 33,
    IDC_SONIC_VOICE = 34,
    IDC_SONIC_DEEP_BASS = 42,
};

class CWndSonicFocus : public CBaseWnd {
public:
    static const int kPresets = 3;

    CWndSonicFocus();
    ~CWndSonicFocus() override;

    void Refresh() override {}

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

    void BuildControls();
    void OnSonicFocusCommand(UINT id);

private:
    void MakeButton(CxSkinButton *button, LPCSTR text, const CRect &r, UINT id);

    CxSkinButton m_btnPresets[kPresets];  // Restoration, Level, Voice: library presets 1, 2, 3
    CxSkinButton m_btnDeepBass;
};

CBaseWnd *NewSonicFocusPage();
