// The box that chooses how the front-panel connector is driven, HD audio or AC97; a click on a
// radio button sets the driver at once.
#pragma once
#include <afxwin.h>

#include "message_dlg.h"

#define IDC_FRONTPANEL_HDA_BUTTON 2725
#define IDC_FRONTPANEL_AC97_BUTTON 2726

// The radio button's index and the type byte of the driver's front-panel record.
enum { kFrontPanelHda = 0, kFrontPanelAc97 = 1 };

class CFrontPanelConfigDlg : public CMessageDlg {
public:
    explicit CFrontPanelConfigDlg(CWnd *pParent = NULL);

    CButton m_btnHda;
    CButton m_btnAc97;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoCheckFPType(int type);

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    afx_msg void OnButtonHDA();
    afx_msg void OnButtonAC97();
};
