// The game-audio page's demo picture: a listener field of five rings, the "Angle" sector and a
// sound source the user drags around. It shows the page's settings and changes none.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "move_obj.h"

class CWndVorn30Demo : public CBaseWnd {
public:
    CWndVorn30Demo();
    ~CWndVorn30Demo() override;

    void Refresh() override;

    POINT GetSourceCenter() const;
    const CMoveObj *GetSource() const { return m_pSource; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);

private:
    Gdiplus::Bitmap *m_pBackground;
    CMoveObj *m_pSource;
    BOOL m_bDragging;
};
