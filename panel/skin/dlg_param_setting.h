// The S/PDIF menu's box with one check box: Pro Logic IIx upmix before Dolby Digital Live
// encoding. A click stores the setting at once; Cancel does not undo it.
#pragma once
#include <afxwin.h>

#include "message_dlg.h"

#define IDC_PARAM_UPMIX 1000

class CDlgParamSetting : public CMessageDlg {
public:
    explicit CDlgParamSetting(CWnd *pParent = NULL);

    int m_nControlCount;
    CFont m_fontCheck;

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnDestroy();
    afx_msg void OnUpmixClicked();
};
