// The skinned button: push buttons, check boxes and radio buttons drawn from skin images per
// state over a snapshot of the parent's background, with an optional icon and a caption. Unless
// given images of its own, a button draws from a process-wide shared set.
#pragma once
#include <afxwin.h>
#include <commctrl.h>
#include <gdiplus.h>

// Posted between the radio buttons of a group: the receiver unchecks itself.
#define WM_SKINBTN_UNCHECK 0x0500

class CxSkinButton : public CButton {
public:
    enum { KIND_PUSH = 0, KIND_CHECK = 2, KIND_RADIO = 4 };

    CxSkinButton();
    ~CxSkinButton() override;

    // Full paths. "NULL" as down or over empties that slot; no disable image with a normal one
    // makes the disabled look the normal image at half opacity.
    void SetImageFiles(CString check, CString normal, CString down, CString over, CString disable, CString focus,
                       short mode, short offset, short margin);
    void SetNormalImage(CString file);
    void SetCheckedImage(CString file);
    void SetIconImage(CString file);
    void SetPowerImage(CString file);
    void UseSharedStyle(int nStyle);
    int ClearOverImage();
    void SetTipText(CString text) { m_strTip = text; }
    void SetChecked(BOOL bChecked);
    // Takes the background under the button from the surface the parent paints from.
    void UpdateBgDC(CDC *pSource, int nOffsetX, int nOffsetY);
    void SetHandCursor(BOOL bOn);
    // The caption's font and its box in client coordinates (before the pressed look's offset), as
    // the drawing uses them.
    BOOL CreateCaptionFont(CFont *pFont, CDC *pDC) const;
    CRect GetCaptionRect() const;

    // The shared sets: the default and style 7 at start-up, style 3 on first need.
    static void LoadSharedImages();
    static void LoadSharedImages3();
    static void ReleaseSharedImages();

    BOOL m_bPressedLook;
    BOOL m_bSelected;
    BOOL m_bSlice;
    int m_nFontSize;
    BOOL m_bHidden;
    short m_nTextMargin;
    COLORREF m_crText;
    UINT m_nTextAlign;
    COLORREF m_crTextActive;
    COLORREF m_crTextDisabled;
    int m_nIconAlign;

protected:
    void PreSubclassWindow() override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO *pTI) const override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void DrawFace(Gdiplus::Graphics *pGraphics, Gdiplus::Bitmap *pFace, const RECT &rect, BOOL bGrey,
                  Gdiplus::Bitmap *pIcon);
    void DrawCaption(CDC *pDC, CRect rect, BOOL bDisabled);
    void ReplaceImage(Gdiplus::Bitmap **ppSlot, Gdiplus::Bitmap *pImage);
    BOOL IsShared(const Gdiplus::Bitmap *pImage) const;
    BOOL IsPointerOver() const;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(CWnd *pNewWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUncheck(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnNeedText(UINT id, NMHDR *pNMHDR, LRESULT *pResult);
    DECLARE_MESSAGE_MAP()

private:
    CDC *m_pBgDC;
    CBitmap *m_pBgBitmap;
    // A handle, not the temporary object SelectObject returns: a message loop's idle time
    // deletes those while the button lives on.
    HGDIOBJ m_hOldBgBitmap;
    BOOL m_bHasBg;
    bool m_bChecked;
    int m_nKind;
    bool m_bHover;
    bool m_bHeld;
    CString m_strTip;
    Gdiplus::Bitmap *m_pCheck;
    Gdiplus::Bitmap *m_pPressedIcon;
    Gdiplus::Bitmap *m_pNormal;
    Gdiplus::Bitmap *m_pDown;
    Gdiplus::Bitmap *m_pDisabled;
    Gdiplus::Bitmap *m_pOver;
    Gdiplus::Bitmap *m_pPower;
    Gdiplus::Bitmap *m_pFocus;
    short m_nMode;
    short m_nOffset;
    BOOL m_bHandOn;
    HCURSOR m_hOldCursor;
    HCURSOR m_hHand;

    void ReleaseBackground();
    void ReleaseOwnImages();
    void ToggleFromUser();
};
