// The control panel's own message box: a modal, region-shaped dialog drawn from skin images, with
// a caption line, a word-wrapped body, an optional warning icon, up to three result buttons and a
// close cross. While open it sits in the application's open-dialog list, which disables the main
// window's panels.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "skin_dialog.h"
#include "x_skin_button.h"

// Which skin the box wears (MessageSkinStyle).
enum { kMessageSkinPlain = 0, kMessageSkinSorva = 1, kMessageSkinTrusk = 2 };
// Which buttons it shows (MessageButtonStyle); there is no style 2.
enum {
    kMessageButtonsOk = 0,
    kMessageButtonsOkCancel = 1,
    kMessageButtonsYesNoCancel = 3,
    kMessageButtonsYesNo = 4,
    kMessageButtonsRetryCancel = 5,
};
#define IDC_MESSAGE_CLOSE 1001

class CMessageDlg : public CSkinDialog {
public:
    explicit CMessageDlg(CWnd *pParent = NULL);
    ~CMessageDlg() override;

    void SetButtonStyle(int style);
    void SetCaption(CString caption) { m_strCaption = caption; }
    void SetContent(CString content) { m_strContent = content; }
    // A background of the caller's; the Sorva skin then falls back to the plain layout without
    // its mask, the Trusk skin keeps its mask.
    void SetBackground(CString path);

    int m_nSkinStyle;
    BOOL m_bShowIcon;
    Gdiplus::Bitmap *m_pIcon;
    BOOL m_bRegisterOpen;
    int m_nButtonStyle;
    CxSkinButton m_btnOK;
    CxSkinButton m_btnCancel;
    CxSkinButton m_btnRetry;
    CxSkinButton m_btnYes;
    CxSkinButton m_btnNo;
    CxSkinButton m_btnClose;
    RECT m_rcSlot1;
    RECT m_rcSlot2;
    RECT m_rcClose;
    int m_nWidth;
    int m_nHeight;
    CString m_strWindowTitle;
    CString m_strCaption;
    CString m_strContent;
    RECT m_rcContent;
    CFont m_fontContent;
    COLORREF m_crTitle;
    COLORREF m_crText;
    CString m_strBackground;
    CString m_strMask;

protected:
    BOOL OnInitDialog() override;
    void DrawTitle(CDC *pDC);
    void DrawBody(CDC *pDC);
    void FocusDefaultButton();
    // The folder of the skin style's own images ("SorvaUI\", "Trusk\"), empty for the plain skin.
    CString StyleFolder() const;
    // A check box of the dialog's look: the style's skinned one (images of its folder, black text
    // in that font) where the style has them, else a plain one. The dialog owns it.
    CWnd *CreateCheckBox(const CString &text, const CRect &box, UINT id, CFont *font);

    DECLARE_MESSAGE_MAP()
    afx_msg void OnYes();
    afx_msg void OnOK() override;
    afx_msg void OnNo();
    afx_msg void OnRetry();
    afx_msg void OnCloseButton();
    afx_msg void OnPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();

private:
    void CreateButton(CxSkinButton *pButton, LPCSTR text, const RECT &rect, UINT id);
    void GiveSkinImages(CxSkinButton *pButton);
    void ShowButtons();
};

// A message box that shows the warning icon in the Sorva skin.
class CWarningDlg : public CMessageDlg {
public:
    explicit CWarningDlg(CWnd *pParent = NULL);

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
