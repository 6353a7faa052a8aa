// The skinned box in which the user keeps the card's voice-chat programs: the programs by their
// short names, Add through a file dialog, Remove of the selected one, a double-click starts one.
// Every change reaches the registry list at once; closing the box undoes nothing.
#pragma once
#include <afxcmn.h>
#include <afxcoll.h>
#include <afxwin.h>

#include "message_dlg.h"

#define IDC_VOIP_LIST 5320
#define IDC_VOIP_ADD 5321
#define IDC_VOIP_REMOVE 5322
#define IDC_VOIP_LABEL_FIRST 20000
#define IDC_VOIP_LABEL_LAST 20010

class CDlgVoipAppList : public CMessageDlg {
public:
    explicit CDlgVoipAppList(CWnd *pParent = NULL);

    static const int kMaxLabels = 11;

    int m_nControlCount;
    CListCtrl m_list;
    CStringArray m_arrPaths;
    CStringArray m_arrKnownNames;
    int m_nLabelWidth[kMaxLabels];
    // Whether a program was added; the caller reads it after DoModal.
    BOOL m_bAdded;

protected:
    BOOL OnInitDialog() override;
    void InitKnownApps();
    void FillList();
    BOOL IsInList(const CString &shortName);
    // The index in m_arrPaths of the first path whose short name is that text; -1 for none.
    int FindPathIndex(const CString &shortName);
    // The list's marked item while it is selected; -1 for none.
    int SelectedItem() const;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnKnownAppLabel(UINT nID);
    afx_msg void OnListDblClk(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnDestroy();
};
