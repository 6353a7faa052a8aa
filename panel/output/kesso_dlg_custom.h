// The dialog in which the user edits one custom picture mode: its name, its base and five picture
// values. Every change goes to the agent at once; OK keeps the edits in the page's mode.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "flat_combo_box.h"
#include "kesso_data.h"
#include "lumar_link_record.h"
#include "message_dlg.h"
#include "my_slider.h"

enum {
    IDC_KESSO_CUSTOM_NAME = 1250,
    IDC_KESSO_CUSTOM_BASE = 1251,
    IDC_KESSO_CUSTOM_SLIDER = 1261,  // to 1265
};

class CKessoDlgCustom : public CMessageDlg {
public:
    explicit CKessoDlgCustom(CWnd *pParent);
    ~CKessoDlgCustom() override;

    // The picture type (4-6) and the page's mode to edit; the edits go to a working copy.
    void SetModeParam(int type, CKesso_Mode_Param *pMode);
    // An agent record for the open dialog (picture commands only).
    void ReceiveMsgCopyData(const LumarLinkRecord *pMsg);

    const CKesso_Mode_Param &GetWorkingCopy() const { return m_Working; }
    int GetShownValue(int row) const { return m_nValues[row]; }
    // Where row i's percentage is drawn: the left edge for its number of digits.
    static int ValueTextLeft(const RECT &rcValue, int value);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnOK() override;

private:
    void DrawLabels();
    void ShowModeParam(const CKesso_Mode_Param &mode);
    void RequestValues();
    void Send(int behavior, int value, LPCSTR text = "");
    int RowOfSlider(HWND hSlider) const;

    CFont m_fontDialog;
    Gdiplus::Font *m_pValueFont;
    int m_nType;
    CKesso_Mode_Param *m_pTarget;
    CKesso_Mode_Param m_Working;
    CString m_strTitle;
    CString m_strBaseLabel;
    CEdit m_editName;
    CCJFlatComboBox m_cbnBase;
    int m_nValues[KESSO_VALUE_COUNT];
    RECT m_rcLabels[KESSO_VALUE_COUNT];
    CString m_strLabels[KESSO_VALUE_COUNT];
    CMySlider m_sliders[KESSO_VALUE_COUNT];
    RECT m_rcValues[KESSO_VALUE_COUNT];
    Gdiplus::Bitmap *m_pInput;
    Gdiplus::Bitmap *m_pSlideBar;
    Gdiplus::Bitmap *m_pSlideBtn;
};
