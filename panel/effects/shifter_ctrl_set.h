// The shifter's buttons beside its room: reset, level plus and minus, and the four rotation modes.
// Not a window: the buttons are children of the page, which carries out their commands on the
// room; the set only shows, hides, enables and draws.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "x_skin_button.h"

enum {
    IDC_DSP_SHIFTER_BTN_RESET = 2460,
    IDC_DSP_SHIFTER_BTN_PLUS = 2461,
    IDC_DSP_SHIFTER_BTN_MINUS = 2462,
    IDC_DSP_SHIFTER_BTN_ROTATE_LEFT = 2463,
    IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT = 2464,
    IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE = 2465,
    IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND = 2466,
};

class CCtrlSetShifter {
public:
    CCtrlSetShifter();
    virtual ~CCtrlSetShifter();

    void Create(RECT rect, CWnd *page, CDC *backBuffer);
    void Show(BOOL visible);
    void Refresh();
    void Draw(CDC *dc);
    BOOL IsShown() const { return m_bShown; }
    // Button id 2460-2466, null otherwise.
    CxSkinButton *GetButton(int id);

private:
    CWnd *m_pPage;
    RECT m_rcSet;
    CDC *m_pBackBuffer;
    BOOL m_bShown;
    Gdiplus::Bitmap *m_pLevelIcon;
    RECT m_rcIcon;
    CxSkinButton m_btnReset;
    CxSkinButton m_btns[6];
};
