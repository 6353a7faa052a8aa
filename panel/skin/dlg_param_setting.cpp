#include "dlg_param_setting.h"

#include "board_identification.h"
#include "dsp_func_sdk.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

// The skinned boards show the message as body text beside a bare check box.
bool IsSkinnedBoard(int board) {
    return board == kBoardCorvelTrusk || board == kBoardCorvelTrova || board == kBoardPavik;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgParamSetting, CMessageDlg)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_PARAM_UPMIX, &CDlgParamSetting::OnUpmixClicked)
END_MESSAGE_MAP()

CDlgParamSetting::CDlgParamSetting(CWnd *pParent) : CMessageDlg(pParent), m_nControlCount(0) {
    m_strWindowTitle = "SPDIF";
    SetCaption("SPDIF Menu");
    SetContent("");
}

BOOL CDlgParamSetting::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    const int dpi = theApp.m_nDpi ? theApp.m_nDpi : 96;
    m_fontCheck.CreatePointFont(11520 / dpi, theApp.m_strFaceName);

    const CString message = theApp.GetResString("IDS_DSP_SPDIF_MENU_MSG_1");
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    CString checkText;
    CRect box;
    if (IsSkinnedBoard(GetPCIDeviceType())) {
        SetContent(message);
        m_rcContent = RECT{60, 58, W - 50, 108};
        m_fontContent.DeleteObject();
        m_fontContent.CreatePointFont(11520 / dpi, theApp.m_strFaceName);
        box = CRect(25, 50, 50, 90);
    } else {
        checkText = message;
        box = CRect(25, 50, W - 25, 90);
    }

    int upmix = 1;
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix);
    CWnd *check = CreateCheckBox(checkText, box, IDC_PARAM_UPMIX, &m_fontCheck);
    check->SendMessage(BM_SETCHECK, upmix ? BST_CHECKED : BST_UNCHECKED);
    m_nControlCount = 1;
    return TRUE;
}

void CDlgParamSetting::OnUpmixClicked() {
    HWND check = ::GetDlgItem(m_hWnd, IDC_PARAM_UPMIX);
    const int state = check ? (::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0) : 1;
    CDSPFuncSDK::SetDdlUpmixProLogicIIx(state);
}

void CDlgParamSetting::OnDestroy() {
    CMessageDlg::OnDestroy();
    m_fontCheck.DeleteObject();
    for (int id = IDC_PARAM_UPMIX; id < IDC_PARAM_UPMIX + m_nControlCount; ++id) {
        HWND child = ::GetDlgItem(m_hWnd, id);
        if (!child) continue;
        CWnd *control = CWnd::FromHandlePermanent(child);
        ::DestroyWindow(child);
        delete control;
    }
    m_nControlCount = 0;
}
