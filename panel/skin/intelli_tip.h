// The small value tip of the sliders: a borderless light-yellow box whose right edge stands on
// an anchor point, showing a short text.
#pragma once
#include <afxwin.h>

#include "resource.h"

class CIntelliTip : public CDialog {
public:
    explicit CIntelliTip(CWnd *pParent = nullptr);
    BOOL Create(CWnd *pParent);
    // The anchor, in the parent's client coordinates; lays the tip out at once.
    void SetPosition(POINT point);
    // The size follows at the next layout.
    void SetText(CString text);
    void Layout();

    // Centred tips are as wide as "100" and centre their text.
    BOOL m_bCentered;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    DECLARE_MESSAGE_MAP()

private:
    CWnd *m_pParent;
    CFont m_font;
    int m_nAnchorX;
    int m_nAnchorY;
    CString m_strText;
};
