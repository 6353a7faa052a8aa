// The DSP information (the versions of the licensed sound technologies the driver offers, with
// the Dolby notices) and the legal information (the DTS and ASIO notices with the DTS logos).
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "x_skin_button.h"

class CDSPInfoDlg : public CDialog {
public:
    enum { kModeDspInfo = 0, kModeLegal = 1 };

    explicit CDSPInfoDlg(CWnd *pParent = NULL);

    // Fills the text of the mode; the creator calls it after setting the mode, before DoModal.
    void BuildInfoText();

    int m_nMode;
    CString m_strInfo;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();

private:
    CString SkinFile(const CString &relative) const;
    void CreateButtons(int W, int H);
    void DrawLogos(CDC *pDC);

    CStatic *m_pText;
    CStatic *m_pLegal;
    BOOL m_bLogoConnect;
    BOOL m_bLogoNeo;
    BOOL m_bLogoInteractive;
    Gdiplus::Bitmap *m_pBackground;
    CFont m_fontText;
    CxSkinButton m_btnClose;
    CxSkinButton m_btnOK;
};
