// The borderless dialog every window of the control panel is built on: its shape comes from a
// mask bitmap whose white pixels are cut out, its look from a background image kept in a memory
// surface that erases the window, and the user drags it by any point.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

class CSkinDialog : public CDialog {
public:
    CSkinDialog(UINT nIDTemplate, CWnd *pParent);
    ~CSkinDialog() override;

    // The window region from the mask's non-white pixels; a box tells when there is none or the
    // window refused it.
    virtual void SetWindowRegion(CBitmap *pMask);
    // Loads the background (natural size, into the skin surface) and the mask (the window's
    // shape), and sizes the window to the mask, else to the background.
    virtual void SetSkin(CString backgroundFile, CString maskFile);

    // The background at its natural size from (0, 0), for controls and pages to copy from.
    CDC *GetSkinDC() { return &m_dcSkin; }
    int GetSkinWidth() const { return m_nSkinWidth; }
    int GetSkinHeight() const { return m_nSkinHeight; }
    // A copy of the region last built from the mask.
    CRgn *GetWindowRegion() { return &m_rgnWindow; }

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnDestroy();
    void RelayToolTip(UINT message, WPARAM wParam, LPARAM lParam);
    void ReleaseSkinSurface();

    CRgn m_rgnWindow;
    int m_nSkinWidth;
    int m_nSkinHeight;
    CDC m_dcSkin;
    // The bitmap selected in the skin surface, and the one it replaced.
    CBitmap m_bmpSkin;
    HGDIOBJ m_hOldSkinBitmap;
    CToolTipCtrl m_ToolTip;
};
