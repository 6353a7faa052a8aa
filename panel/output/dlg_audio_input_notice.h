// The notice that explains the card's audio-input behaviour: up to seven language texts on the
// information panel, an information or warning icon and an OK button.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "x_skin_button.h"

class CDlgAudioInputNotice : public CDialog {
public:
    enum { kLineCount = 9 };

    explicit CDlgAudioInputNotice(CWnd *pParent = NULL);

    // Places the lines in the client area and makes their hidden text holders.
    void LayoutLines();

protected:
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();

private:
    CString SkinFile(const CString &relative) const;

    CEdit m_edtLines[kLineCount];
    RECT m_rcLines[kLineCount];
    CString m_strLines[kLineCount];
    int m_nLines;
    Gdiplus::Bitmap *m_pIcon;
    int m_nIconX;
    int m_nIconY;
    Gdiplus::Bitmap *m_pBackground;
    CxSkinButton m_btnOK;
};
