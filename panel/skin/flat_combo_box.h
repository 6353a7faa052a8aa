// The drop-down lists of the effect, speaker and video pages: standard combo boxes repainted flat
// in dark grey, raised while the pointer is over them or they have the focus, with their own arrow
// button. Nothing can be typed into them; Delete removes an entry other than the first together
// with the application-mode parameter file named after it.
#pragma once
#include <afxwin.h>

class CCJFlatComboBox : public CComboBox {
public:
    CCJFlatComboBox();
    ~CCJFlatComboBox() override;

    BOOL PreTranslateMessage(MSG *pMsg) override;

    // The looks DrawCombo draws.
    enum { kLookNormal = 1, kLookRaised = 2, kLookPressed = 3 };

protected:
    void DrawCombo(int look, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void DrawArrow();
    // The entry under the selection and its parameter file, after the user said yes.
    void DeleteSelectedEntry();
    BOOL IsPointerOver() const;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnSetFocusReflect();
    afx_msg void OnKillFocusReflect();
    afx_msg void OnEditUpdate();
    afx_msg void OnSysColorChange();

    int m_cxArrow;
    BOOL m_bLBtnDown;
    BOOL m_bHot;
    BOOL m_bHasFocus;
    BOOL m_bAutoComplete;
    COLORREF m_clrHighlight;
    COLORREF m_clrShadow;
    COLORREF m_clrFace;
};

// The parameter file of a user's application-mode entry in the program's data folder; FALSE for
// an entry that would name a file anywhere else (separators, drive colons or "..").
BOOL AppModeParamFileOfEntry(const CString &entry, CString *pPath);
