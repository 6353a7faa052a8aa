#include "dlg_lumar_version.h"

#include "board_identification.h"
#include "kesso_connect.h"
#include "resource.h"
#include "tonvale_app.h"

namespace {
const int kTextLeft = 15;
const int kTextTop = 30;
const int kTextGapAboveButton = 10;
const int kTextBottomWithoutButton = 280;
const UINT kTextId = 0xFFFF;
}  // namespace

BEGIN_MESSAGE_MAP(CDlgLumarVersion, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgLumarVersion::CDlgLumarVersion(CWnd *pParent) : CDialog(IDD_LUMAR_VERSION, pParent) {}

INT_PTR CDlgLumarVersion::AskAndShow() {
    CKesso_Connect::GetInstance()->QueryVersions();
    CDlgLumarVersion dialog(NULL);
    return dialog.DoModal();
}

CString CDlgLumarVersion::BuildText(int board, const CString &agent, const CString &firmware) {
    CString text;
    if (board == kBoardKessoNurel) {
        text.Format("Firmware version: %s ", LPCSTR(firmware));
    } else {
        CString agentLine;
        agentLine.Format("Agent version: %s \n", LPCSTR(agent));
        text.Format("%sFirmware version: %s ", LPCSTR(agentLine), LPCSTR(firmware));
    }
    return text;
}

BOOL CDlgLumarVersion::OnInitDialog() {
    CDialog::OnInitDialog();
    theApp.AddOpenDialog(this);
    CKesso_Connect *link = CKesso_Connect::GetInstance();
    const int board = GetPCIDeviceType();
    if (board == kBoardKessoNurel) SetWindowText("F/W ver.");
    const CString text = BuildText(board, link->GetAgentVersion(), link->GetFirmwareVersion());

    CRect client;
    GetClientRect(&client);
    int bottom = kTextBottomWithoutButton;
    if (CWnd *ok = GetDlgItem(IDOK)) {
        ok->ShowWindow(SW_SHOW);
        CRect button;
        ok->GetWindowRect(&button);
        ScreenToClient(&button);
        bottom = button.top - kTextGapAboveButton;
    }
    m_stcText.Create(text, WS_CHILD | WS_VISIBLE, CRect(kTextLeft, kTextTop, client.right, bottom), this, kTextId);
    return TRUE;
}

void CDlgLumarVersion::OnDestroy() {
    theApp.RemoveOpenDialog(this);
    CDialog::OnDestroy();
}
