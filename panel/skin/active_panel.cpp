#include "active_panel.h"

BOOL SkinFirstMoveFlag = TRUE;

BEGIN_MESSAGE_MAP(CActivePanel, CSkinDialog)
    ON_WM_MOVE()
    ON_WM_NCHITTEST()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_MOVING()
END_MESSAGE_MAP()

CActivePanel::CActivePanel(UINT nIDTemplate, CWnd *pParent)
    : CSkinDialog(nIDTemplate, pParent), m_hArrowCursor(NULL), m_bFollowMoveDisabled(FALSE) {}

BOOL CActivePanel::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_hArrowCursor = ::LoadCursorA(NULL, IDC_ARROW);
    return TRUE;
}

void CActivePanel::Refresh() {}

BOOL CActivePanel::PreTranslateMessage(MSG *pMsg) {
    // A double click never maximises or restores a panel.
    if (pMsg->message == WM_NCLBUTTONDBLCLK) return TRUE;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

// Esc closes nothing here: the main window decides.
void CActivePanel::OnCancel() {
    if (CWnd *pParent = GetParent()) pParent->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

void CActivePanel::OnMove(int x, int y) {
    CSkinDialog::OnMove(x, y);
    if (SkinFirstMoveFlag) {
        SkinFirstMoveFlag = FALSE;
        return;
    }
    if (m_bFollowMoveDisabled) return;
    CRect rect;
    GetWindowRect(&rect);
    rect.MoveToXY(x, y);
    MoveParentTo(&rect);
}

// A panel relays no mouse moves to a tool tip.
LRESULT CActivePanel::OnNcHitTest(CPoint) { return Default(); }
void CActivePanel::OnMouseMove(UINT, CPoint) { Default(); }
void CActivePanel::OnLButtonUp(UINT, CPoint) { Default(); }
void CActivePanel::OnMoving(UINT, LPRECT) { Default(); }
