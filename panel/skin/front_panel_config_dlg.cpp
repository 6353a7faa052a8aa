#include "front_panel_config_dlg.h"

#include <vtdevice.h>

#include "driver_instance2.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const DWORD kRadioStyle = WS_CHILD | WS_VISIBLE | BS_TOP | BS_AUTORADIOBUTTON;

}  // namespace

BEGIN_MESSAGE_MAP(CFrontPanelConfigDlg, CMessageDlg)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_CTLCOLOR()
    ON_COMMAND(IDC_FRONTPANEL_HDA_BUTTON, &CFrontPanelConfigDlg::OnButtonHDA)
    ON_COMMAND(IDC_FRONTPANEL_AC97_BUTTON, &CFrontPanelConfigDlg::OnButtonAC97)
END_MESSAGE_MAP()

CFrontPanelConfigDlg::CFrontPanelConfigDlg(CWnd *pParent) : CMessageDlg(pParent) {
    m_strWindowTitle = "Front Panel Setting";
    SetCaption(theApp.GetResString("IDS_TIP_FRONTPANEL_SETTING"));
    SetContent("");
}

BOOL CFrontPanelConfigDlg::OnInitDialog() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int speakers = 0;
    if (!driver->VTSUP_W_GetSpkData(&speakers)) {
        VtLogPrintf("CDriverInstance::GetInstance()->VTSUP_W_GetSpkData Return : %d \n", speakers);
        return FALSE;
    }
    VT_FRONT_PANEL_MODE mode;
    memset(&mode, 0, sizeof mode);
    if (!driver->VT_GetFrontPanelMode(&mode)) {
        VtLogPrintf("CDriverInstance::GetInstance()->VT_GetFrontPanelMode FAIL ! \n");
        return FALSE;
    }
    const int type = int(mode.type & 0xFF);
    VtLogPrintf("CDriverInstance::GetInstance()->VT_GetFrontPanelMode SUCCESS, type(%d) \n", type);
    SetContent(theApp.GetResString("IDS_TIP_FRONTPANEL_MSG"));

    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    CButton *radios[2] = {&m_btnHda, &m_btnAc97};
    const char *texts[2] = {"IDC_FRONTPANEL_HDA", "IDC_FRONTPANEL_AC97"};
    for (int i = 0; i < 2; ++i) {
        radios[i]->Create(theApp.GetResString(texts[i]), kRadioStyle, CRect(30, 85 + 20 * i, W - 30, 105 + 20 * i),
                          this, IDC_FRONTPANEL_HDA_BUTTON + i);
        radios[i]->SetCheck(i == type ? BST_CHECKED : BST_UNCHECKED);
    }
    CMessageDlg::OnInitDialog();
    return TRUE;
}

BOOL CFrontPanelConfigDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    VtLogPrintf("CFrontPanelConfigDlg::OnCommand ENTER\n");
    return CMessageDlg::OnCommand(wParam, lParam);
}

void CFrontPanelConfigDlg::OnPaint() { CMessageDlg::OnPaint(); }

HBRUSH CFrontPanelConfigDlg::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(::GetStockObject(NULL_BRUSH));
    }
    return CMessageDlg::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CFrontPanelConfigDlg::OnButtonHDA() {
    VtLogPrintf("### CFrontPanelConfigDlg::OnButtonHDA ENTER\n");
    DoCheckFPType(kFrontPanelHda);
}

void CFrontPanelConfigDlg::OnButtonAC97() {
    VtLogPrintf("### CFrontPanelConfigDlg::OnButtonAC97 ENTER\n");
    DoCheckFPType(kFrontPanelAc97);
}

void CFrontPanelConfigDlg::DoCheckFPType(int type) {
    VT_FRONT_PANEL_MODE mode;
    memset(&mode, 0, sizeof mode);
    mode.type = DWORD(type);
    if (!CDriverInstance2::GetInstance()->VT_SetFrontPanelMode(mode))
        VtLogPrintf("### CFrontPanelConfigDlg::DoCheckFPType Set FAILED!\n");
}
