// One line of the DSP-function list: a windowless object its page owns, draws into the page's DC
// and hit-tests for the page's clicks. A click is only reported (UsrMsg_RowClick to the page); the
// page decides what it means.
#pragma once
#include <afxwin.h>

#include "dsp_function_id.h"

enum DspRowKind {
    kDspRowPlain = 0,
    kDspRowCheckBox = 2,
};

// The enable state that SetEnableState takes for "drawn and clickable".
const int kDspRowEnabled = 5;

class CRowDspFunc {
public:
    CRowDspFunc();
    virtual ~CRowDspFunc();
    CRowDspFunc(const CRowDspFunc &) = delete;
    CRowDspFunc &operator=(const CRowDspFunc &) = delete;

    int Init(CWnd *pParent, int left, int top, int right, int bottom, int nFuncId, int nKind);
    void SetEnableState(int state) { m_bEnabled = state == kDspRowEnabled; }
    void SetUsable(BOOL bUsable) { m_bUsable = bUsable; }
    void SetSelected(BOOL bSelected) { m_bSelected = bSelected; }
    void SetChecked(BOOL bChecked) { m_bChecked = bChecked; }

    int GetFuncId() const { return m_nFuncId; }
    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsUsable() const { return m_bUsable; }
    BOOL IsSelected() const { return m_bSelected; }
    BOOL IsChecked() const { return m_bChecked; }
    RECT GetRowRect() const { return m_rcRow; }

    BOOL Contains(int x, int y) const;
    BOOL HitTest(int x, int y) const { return m_bEnabled && Contains(x, y) && m_bUsable; }
    // Whether the click was the row's (a click on a selected row's text is, without a message).
    BOOL OnLButtonDown(UINT nFlags, int x, int y);
    BOOL Draw(CDC *pDC);

    RECT GetTitleRect() const;
    RECT GetCheckRect() const;
    // Where Draw puts the title: its origin and the extent of the text in the title font.
    RECT GetTextRect(CDC *pDC) const;

    // The shared images, loaded by the first living row and released by the last.
    static void LoadSharedImages();
    static void ReleaseSharedImages();

private:
    void Layout();
    RECT CurrentRect() const { return m_bSelected ? m_rcSelected : m_rcNormal; }
    CString ShownTitle() const;
    POINT TextOrigin() const;
    static void TitleFont(LOGFONTA *pFont);

    CWnd *m_pParent;
    RECT m_rcRow;
    RECT m_rcNormal;
    RECT m_rcSelected;
    int m_nFuncId;
    int m_nKind;
    BOOL m_bEnabled;
    BOOL m_bUsable;
    BOOL m_bSelected;
    BOOL m_bChecked;
};

// The row title of a function id; empty for an id without one.
void GetDspFunctionTitle(CString &out, int nFuncId);
