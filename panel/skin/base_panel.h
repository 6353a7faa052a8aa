// A windowless rectangle of a page with its parent window; a panel class fills it and draws it
// while it is visible.
#pragma once
#include <afxwin.h>

class CBasePanel {
public:
    CBasePanel();
    virtual ~CBasePanel();
    // Stores the flag the panel's drawing tests.
    virtual void SetVisible(BOOL bVisible) = 0;

    BOOL Init(int left, int top, int right, int bottom, CWnd *pParent);

protected:
    CWnd *m_pParent;
    RECT m_rect;
    BOOL m_bVisible;
};
