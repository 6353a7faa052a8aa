// The video agent's and the board firmware's version texts, as the video-agent link holds them.
#pragma once
#include <afxwin.h>

class CDlgLumarVersion : public CDialog {
public:
    explicit CDlgLumarVersion(CWnd *pParent = NULL);
    // The text the dialog shows for the board and the link's texts.
    static CString BuildText(int board, const CString &agent, const CString &firmware);

    CStatic m_stcText;

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnDestroy();
};
