// The video agent's and the board firmware's version texts, as the video-agent link holds them.
#pragma once
#include <afxwin.h>

class CDlgLumarVersion : public CDialog {
public:
    explicit CDlgLumarVersion(CWnd *pParent = NULL);
    // What the information dialog does: asks the agent for both texts, then shows the dialog
    // modally without a parent. The dialog's result.
    static INT_PTR AskAndShow();
    // The text the dialog shows for the board and the link's texts.
    static CString BuildText(int board, const CString &agent, const CString &firmware);

    CStatic m_stcText;

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnDestroy();
};
