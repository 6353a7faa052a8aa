// The base of the panels docked beside the main window: dragging a panel drags the main window
// along, and the main window asks each panel to follow it when it moves.
#pragma once
#include "skin_dialog.h"

// Set when the program starts: the first move of the first docked panel is its placement, which
// must not move the main window.
extern BOOL SkinFirstMoveFlag;

class CActivePanel : public CSkinDialog {
public:
    CActivePanel(UINT nIDTemplate, CWnd *pParent);

    // The main window's new window rectangle (screen): the panel places itself beside it.
    virtual void FollowParent(int left, int top, int right, int bottom) = 0;
    // The panel's new window rectangle (screen): the panel moves the main window to keep their
    // places.
    virtual void MoveParentTo(const RECT *pRect) = 0;
    // Reloads the panel's contents.
    virtual void Refresh();

    BOOL PreTranslateMessage(MSG *pMsg) override;

    // Set while the panel moves its own window, so that those moves leave the main window alone.
    void SetFollowMoveDisabled(BOOL bDisabled) { m_bFollowMoveDisabled = bDisabled; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnMove(int x, int y);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMoving(UINT nSide, LPRECT pRect);

    HCURSOR m_hArrowCursor;
    BOOL m_bFollowMoveDisabled;
};
