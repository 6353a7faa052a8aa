// The information page: the versions of the control panel, the driver, the hook and ASIO DLLs,
// the 3-D engine, controller and DirectX, a column of feature logos, the web address, and the
// buttons to the DSP and legal information and to the video agent's versions.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <gdiplus.h>

#include "x_skin_button.h"

class CInfoDlg : public CDialog {
public:
    explicit CInfoDlg(CWnd *pParent = NULL);

    // Removes the word and what follows it up to (not including) the next blank; TRUE when the
    // word was found.
    static BOOL StripWord(CString &text, CString word);
    // Of two "a.b.c.d" versions the greater; the second when neither is (equal, or the first is
    // a prefix of the second).
    static CString GreaterVersion(const CString &first, const CString &second);

    CString m_strController;
    CString m_strDriverVersion;
    CString m_strDirectX;
    CString m_str3DEngine;
    CString m_strHookVersion;
    CString m_strAsioVersion;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnCloseButton();
    afx_msg void OnDspInfo();
    afx_msg void OnLegalNotice();
    afx_msg void OnLumarVersion();

private:
    struct Logo {
        Gdiplus::Bitmap *pImage;
        BOOL bShown;
    };

    CString SkinFile(const CString &relative) const;
    void CreateButtons();
    void SetLabels();
    void ReadControlPanelVersion();
    void ReadHookVersion(const CString &windows);
    void ReadAsioVersion(const CString &windows);
    void CreateLink();
    void AddLogo(const CString &relative);
    void CollectLogos(BOOL *pHasDts);
    void ReadDriverTexts();
    void RunChild(int mode);

    Gdiplus::Bitmap *m_pBackground;
    CBrush m_brFrame;
    CFont m_fontLink;
    CxSkinButton m_btnClose;
    CxSkinButton m_btnLumar;
    CxSkinButton m_btnDspInfo;
    CxSkinButton m_btnLegal;
    CxSkinButton m_btnLink;
    CString m_strLink;
    CArray<Logo, const Logo &> m_arrLogos;
    CDialog *m_pChild;
};
