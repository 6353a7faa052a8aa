// The small modal dialog behind the list page's speaker-advanced button: the centre/subwoofer and
// side/back swaps with six or eight speakers, the headphone gain with headphones. Every change goes
// to the driver at once; a gain above the lowest is written only after the user confirms the
// warning the dialog turns into.
#pragma once
#include <afxwin.h>

#include "flat_combo_box.h"
#include "message_dlg.h"
#include "x_skin_button.h"

enum {
    IDC_SPEAKER_SWAPCENTERBASS = 2701,
    IDC_SPEAKER_SWAPSIDEBACK = 2706,
    IDC_SPEAKER_HP_GAIN = 2710,
    IDC_SPEAKER_WARN_OK = 2720,
    IDC_SPEAKER_WARN_CANCEL = 2721,
    IDC_SPEAKER_WARN_CLOSE = 2722,
};

class CSpeakerEnv : public CMessageDlg {
public:
    explicit CSpeakerEnv(CWnd *pParent = NULL);
    ~CSpeakerEnv() override;

    // Reads (bSet FALSE) or writes a swap of id 2701 or 2706; FALSE for any other id.
    static BOOL AccessSwap(int id, BOOL bSet, int *pValue);

    int GetGainSelection() const { return m_nGainSel; }
    BOOL IsWarningShown() const { return m_bWarning; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
    afx_msg void OnSwapCenterBass();
    afx_msg void OnSwapSideBack();
    afx_msg void OnGainChanged();
    afx_msg void OnDestroy();

private:
    void CreateSwapBox(int id, LPCSTR key, const CRect &rect, int value);
    void CreateGainCombo(const CRect &rect, int mode);
    void OnSwapClicked(int id, int *pState);
    void EndGainWarning(BOOL accept);
    void ShowWarningView(BOOL show);
    RECT ChildRect(CWnd *pChild);

    int m_nSwapCenterBass;
    int m_nSwapSideBack;
    CFont m_fontCheck;
    CFont m_fontGain;
    CCJFlatComboBox m_cbGain;
    int m_nGainSel;
    CxSkinButton m_btnWarnOk;
    CxSkinButton m_btnWarnCancel;
    CxSkinButton m_btnWarnClose;
    POINT m_ptGain;
    BOOL m_bWarning;
    // The swap check boxes made here, skinned or plain by the skin style; owned.
    CWnd *m_pSwapBoxes[2];
};
