#include "sonic_focus_wnd.h"

#include "sonic_focus_library.h"
#include "vt_log.h"

namespace {

struct PresetButton {
    const char *text;
    UINT id;
    CRect rect;
};
const PresetButton kPresetButtons[CWndSonicFocus::kPresets] = {
    {"Restoration", IDC_SONIC_RESTORATION, CRect(50, 24, 180, 64)},
    {"Level", IDC_SONIC_LEVEL, CRect(50, 80, 180, 120)},
    {"Voice", IDC_SONIC_VOICE, CRect(50, 136, 180, 176)},
};
const CRect kDeepBassRect(260, 24, 390, 64);
const COLORREF kButtonText = RGB(160, 160, 160);

}  // namespace

CBaseWnd *NewSonicFocusPage() { return new CWndSonicFocus; }

BEGIN_MESSAGE_MAP(CWndSonicFocus, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWndSonicFocus::CWndSonicFocus() {}

CWndSonicFocus::~CWndSonicFocus() {}

int CWndSonicFocus::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    BuildControls();
    return 0;
}

void CWndSonicFocus::MakeButton(CxSkinButton *button, LPCSTR text, const CRect &r, UINT id) {
    if (!button->Create(text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id)) return;
    button->UseSharedStyle(7);
    button->ClearOverImage();
    if (m_pBkDC) button->UpdateBgDC(m_pBkDC, r.left, r.top);
    button->m_crText = kButtonText;
    button->SetTipText(text);
}

void CWndSonicFocus::BuildControls() {
    SffxLoadLibrary();
    s_psffxInit();
    const int power = s_psffxGetPower();
    VtLogPrintf("s_psffxGetNumPresets(%d)\n", s_psffxGetNumPresets());
    const int preset = s_psffxGetPreset();
    VtLogPrintf("s_psffxGetPreset(%d)\n", preset);
    const int active = preset >= 1 && preset <= kPresets ? preset - 1 : -1;
    for (int b = 0; b < kPresets; ++b)
        MakeButton(&m_btnPresets[b], kPresetButtons[b].text, kPresetButtons[b].rect, kPresetButtons[b].id);
    MakeButton(&m_btnDeepBass, "Dynamic Bass", kDeepBassRect, IDC_SONIC_DEEP_BASS);
    for (int b = 0; b < kPresets; ++b) m_btnPresets[b].SetChecked(power == 1 && b == active);
    m_btnDeepBass.EnableWindow(power == 1 && active >= 0);
    m_btnDeepBass.SetChecked(s_psffxGetDeepBass() == kSffxDeepBassOn);
}

LRESULT CWndSonicFocus::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) OnSonicFocusCommand(LOWORD(wParam));
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndSonicFocus::OnSonicFocusCommand(UINT id) {
    if (id == IDC_SONIC_DEEP_BASS) {
        const BOOL on = !m_btnDeepBass.m_bSelected;
        s_psffxSetDeepBass(on ? kSffxDeepBassOn : 0);
        m_btnDeepBass.SetChecked(on);
        return;
    }
    int b = -1;
    for (int i = 0; i < kPresets; ++i)
        if (kPresetButtons[i].id == id) b = i;
    if (b < 0) return;
    if (m_btnPresets[b].m_bSelected) {
        m_btnPresets[b].SetChecked(FALSE);
        s_psffxSetPower(0);
        m_btnDeepBass.EnableWindow(FALSE);
        return;
    }
    // Deep bass as the library had it before the preset changes anything.
    const int bass = s_psffxGetDeepBass();
    for (int i = 0; i < kPresets; ++i)
        if (i != b && m_btnPresets[i].m_bSelected) m_btnPresets[i].SetChecked(FALSE);
    m_btnPresets[b].SetChecked(TRUE);
    const int n = b + 1;
    s_psffxSetPower(1);
    s_psffxSetPreset(n);
    if (s_psffxGetPreset() == n) VtLogPrintf("s_psffxSetPreset (%d) success \n", n);
    else VtLogPrintf("s_psffxSetPreset something wrong\n");
    m_btnDeepBass.EnableWindow(TRUE);
    if (bass == kSffxDeepBassOn || m_btnDeepBass.m_bSelected) {
        s_psffxSetDeepBass(kSffxDeepBassOn);
        if (bass == kSffxDeepBassOn) m_btnDeepBass.SetChecked(TRUE);
    }
}

BOOL CWndSonicFocus::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndSonicFocus::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!GetBackBuffer()) CreateBackBuffer();
    CDC *back = GetBackBuffer();
    if (m_pBkDC) (back ? back : &dc)->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    if (back) dc.BitBlt(0, 0, client.Width(), client.Height(), back, 0, 0, SRCCOPY);
}
