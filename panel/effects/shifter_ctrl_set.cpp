#include "shifter_ctrl_set.h"

#include "dsp_func_sdk.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

struct ButtonLook {
    int id;
    const char *image;  // "Btn8" or "Btn11"
    const char *icon;
    const char *tip;
};

// Level plus and minus, then the four rotation modes.
const ButtonLook kLooks[6] = {
    {IDC_DSP_SHIFTER_BTN_PLUS, "Btn8", "Common\\Btn8_Icon_Plus.png", "IDC_DSP_SHIFTER_BTN_PLUS"},
    {IDC_DSP_SHIFTER_BTN_MINUS, "Btn8", "Common\\Btn8_Icon_Minus.png", "IDC_DSP_SHIFTER_BTN_MINUS"},
    {IDC_DSP_SHIFTER_BTN_ROTATE_LEFT, "Btn11", "DSP\\Shifter\\Icon_RotateLeft.png", "IDS_TIP_SHIFT_ROTATE_AUTO_LEFT"},
    {IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT, "Btn11", "DSP\\Shifter\\Icon_RotateRight.png", "IDS_TIP_SHIFT_ROTATE_AUTO_RIGHT"},
    {IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE, "Btn11", "DSP\\Shifter\\Icon_RotateAuto.png", "IDS_TIP_SHIFT_ROTATE_CIRCLE"},
    {IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND, "Btn11", "DSP\\Shifter\\Icon_RotateFree.png", "IDS_TIP_SHIFT_ROTATE_FREEHAND"},
};

RECT ButtonRect(const RECT &set, int slot) {
    const int l = set.left, t = set.top;
    if (slot < 2) return RECT{l + 162, t + 21 + 19 * slot, l + 177, t + 37 + 19 * slot};
    const int down = 23 * (slot - 2);
    return RECT{l + 160, t + 59 + down, l + 183, t + 82 + down};
}

}  // namespace

CCtrlSetShifter::CCtrlSetShifter()
    : m_pPage(NULL), m_rcSet(), m_pBackBuffer(NULL), m_bShown(FALSE), m_pLevelIcon(NULL), m_rcIcon() {}

CCtrlSetShifter::~CCtrlSetShifter() { delete m_pLevelIcon; }

CxSkinButton *CCtrlSetShifter::GetButton(int id) {
    if (id == IDC_DSP_SHIFTER_BTN_RESET) return &m_btnReset;
    if (id > IDC_DSP_SHIFTER_BTN_RESET && id <= IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND)
        return &m_btns[id - IDC_DSP_SHIFTER_BTN_PLUS];
    return NULL;
}

void CCtrlSetShifter::Create(RECT rect, CWnd *page, CDC *backBuffer) {
    m_pPage = page;
    m_rcSet = rect;
    m_pBackBuffer = backBuffer;
    const int l = rect.left, t = rect.top;
    const CString root = theApp.m_strSkinRoot;
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;

    const CRect reset(l + 118, t - 15, l + 156, t);
    m_btnReset.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, reset, page, IDC_DSP_SHIFTER_BTN_RESET);
    m_btnReset.UseSharedStyle(7);
    m_btnReset.SetWindowText(theApp.GetResString("IDS_DSP_SHIFTER_BTN_RESET"));
    m_btnReset.m_nFontSize = 7680 / dpi;
    m_btnReset.SetTipText(theApp.GetResString("IDS_TIP_SHIFT_RESET"));
    m_btnReset.UpdateBgDC(backBuffer, 0, 0);

    for (int i = 0; i < 6; ++i) {
        CxSkinButton &b = m_btns[i];
        const ButtonLook &look = kLooks[i];
        b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(ButtonRect(rect, i)), page, look.id);
        const CString base = root + "Common\\" + look.image;
        const bool small = i < 2;
        // The icon is the face's picture in every state, the pressed one included.
        b.SetImageFiles(root + look.icon, base + "_Normal.png", base + "_Click.png",
                        small ? base + "_Over.png" : CString("NULL"), "", "", 0, 0, 0);
        b.SetIconImage(root + look.icon);
        b.SetTipText(theApp.GetResString(look.tip));
        b.UpdateBgDC(backBuffer, 0, 0);
    }
    // Freehand is the mode a room starts in.
    m_btns[IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND - IDC_DSP_SHIFTER_BTN_PLUS].m_bPressedLook = TRUE;

    m_rcIcon = {l + 160, t + 1, l + 175, t + 16};
    delete m_pLevelIcon;
    m_pLevelIcon = LoadImageFile(root + "DSP\\Shifter\\Icon_Vol.png");
}

void CCtrlSetShifter::Show(BOOL visible) {
    m_bShown = visible;
    const int cmd = visible ? SW_SHOW : SW_HIDE;
    if (m_btnReset.GetSafeHwnd()) m_btnReset.ShowWindow(cmd);
    for (CxSkinButton &b : m_btns)
        if (b.GetSafeHwnd()) b.ShowWindow(cmd);
    if (visible) Refresh();
}

void CCtrlSetShifter::Refresh() {
    if (!m_bShown) return;
    int on = 0;
    if (!CDSPFuncSDK::SetShifterState(FALSE, &on)) return;
    if (m_btnReset.GetSafeHwnd()) m_btnReset.EnableWindow(on != 0);
    for (CxSkinButton &b : m_btns)
        if (b.GetSafeHwnd()) b.EnableWindow(on != 0);
}

void CCtrlSetShifter::Draw(CDC *dc) {
    if (!m_bShown || !dc || !m_pLevelIcon) return;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(m_pLevelIcon, m_rcSet.left + 163, m_rcSet.top + 1,
                       int(m_pLevelIcon->GetWidth() * theApp.m_dScaleX), int(m_pLevelIcon->GetHeight() * theApp.m_dScaleY));
}
