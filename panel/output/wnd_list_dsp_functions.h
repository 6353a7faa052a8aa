// The DSP-function list page: the left column of the main settings page. It lists the DSP
// functions that fit the current output as rows, lets the user select one (the main settings page
// then shows its controls) and switch it on or off, keeps incompatible functions apart, and
// remembers the switches of every output type.
#pragma once
#include <afxwin.h>
#include <afxtempl.h>

#include "base_wnd.h"
#include "dsp_function_id.h"
#include "output_dsp_status.h"
#include "row_dsp_func.h"

class CxSkinButton;

// The speaker-test button's control id.
const UINT kIdSpeakerTestButton = 2402;

class CWndListDspFunctions : public CBaseWnd {
public:
    CWndListDspFunctions();
    ~CWndListDspFunctions() override;

    // Rows.
    void RebuildRows();
    void RebuildRowsAndNotify();
    void RefreshRows();
    void RefreshRowsAndNotify();
    void BuildRowsFromUsability();
    void RefreshFuncUsableReferToOutput();
    void BuildRows(const int *ids, int count);
    void DeleteRows();
    void InvalidateRows(BOOL bErase);
    int FindRow(int id) const;
    void SelectFirstRow();
    BOOL IsSpeakerTestSelected() const;
    int GetCurFuncId() const { return m_nCurFuncId; }
    int GetRowCount() const { return m_nCountRow; }
    CRowDspFunc *GetRow(int index) const;
    RECT GetListRect() const { return m_rcList; }

    // One function's switch through the facade, with the interlocks.
    BOOL AccessDspFunction(int id, BOOL bSet, int *value);
    BOOL CanReadDspFunction(int id);
    void OnRowClicked(int id, LPARAM lParam);
    afx_msg void OnSpeakerTestButton();

    // Remembered switches.
    void CreateStatusLists();
    COutputDspStatusList *GetStatusList();
    int getCurrentOutputType();

    // The row area and the rows, into the page's DC.
    void DrawRows(CDC *pDC);

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    void SwitchOffMissingFunctions(const int *ids, int count);
    // Whether the selection had to leave an upmixer that lost its virtualiser.
    BOOL CheckUpmixRows();
    void PostDspRefresh(WPARAM kind, LPARAM id);
    void UpdateSpeakerTestButton();

    CTypedPtrArray<CPtrArray, CRowDspFunc *> m_pList_RowDspFunc;
    int m_nCountRow;
    RECT m_rcList;
    int m_nCurFuncId;
    // Made by the page's layout when the speaker test can play; may be null.
    CxSkinButton *m_pBtnSpeakerTest;

    COutputDspStatusList *m_pStatusLists;  // array of m_nStatusListCount
    int m_nStatusListCount;
    COutputDspStatusList *m_pCurStatusList;
};
