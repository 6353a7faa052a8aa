#include "tonvale_dlg.h"

#include "app_mode_settings.h"
#include "resource.h"
#include "tonvale_app.h"

CTonvaleDlg::CTonvaleDlg(CWnd *pParent) : CDialog(IDD_TONVALE_DIALOG, pParent), m_nAppModeIndex(kAppModeNone) {
    Create(IDD_TONVALE_DIALOG, pParent);
}

BOOL CTonvaleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    int mode = ReadAppModeSetting();
    if (IsValidAppMode(mode)) m_nAppModeIndex = mode;
    CenterWindow();
    SetWindowText(theApp.m_strProductTitle);
    ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX);
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CTonvaleDlg::EnablePanels(BOOL) {}

BOOL CTonvaleDlg::GetCurrentEqName(CString *) { return FALSE; }

// Closing the main window ends the program.
void CTonvaleDlg::OnCancel() { DestroyWindow(); }

void CTonvaleDlg::PostNcDestroy() { delete this; }
