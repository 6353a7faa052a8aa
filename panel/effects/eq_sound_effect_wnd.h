// The equaliser page, the right half of the effect tab: ten band sliders (-20 to +20 dB), the
// twelve built-in preset buttons and "UserDef", and a small editor of named user presets (a list,
// a name box, add and delete). Every change goes to the driver first and is then broadcast; the
// user presets and the page's last state live in "vtlcnfp.ini" in the user's data folder.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "eq_presets.h"
#include "flat_combo_box.h"
#include "my_slider.h"
#include "x_skin_button.h"

// Control ids of the page's children.
enum {
    IDC_EQ_PRESET_FIRST = 7020,  // 7020-7031 the built-in presets, 7032 "UserDef"
    IDC_EQ_PRESET_USERDEF = 7032,
    IDC_EQ_BAND_FIRST = 2010,  // 2010-2019 the band sliders
    IDC_EQ_USER_LIST = 2031,
    IDC_EQ_USER_NAME = 2030,
    IDC_EQ_USER_ADD = 1070,
    IDC_EQ_USER_DELETE = 1071,
};

// Messages other programs may send the page: 0x0D59 "Dance", 0x0D60-0x0D69 further presets.
const UINT WM_EQ_SELECT_DANCE = 0x0D59;
const UINT WM_EQ_SELECT_FIRST = 0x0D60;
const UINT WM_EQ_SELECT_LAST = 0x0D69;

// The preset index of the page: -1 the custom gains, 0-11 a built-in preset, 12 + k user preset k.
typedef int EqPresetIndex;

class CWndSoundEffect : public CBaseWnd {
public:
    CWndSoundEffect();
    ~CWndSoundEffect() override;

    void Refresh() override;
    void OnAppEndSession() override;

    // The name of the page's selection; empty while the page's equaliser is off.
    BOOL GetSelectedPresetName(CString &name);
    // The main window's application mode moved from previousMode to newMode (-1: none).
    void SelectAppModePreset(int previousMode, int newMode);

    // Page order and driver mode numbers differ for 2/3 and 8/10; other values pass through.
    static int PageToDriverMode(int index);
    static int DriverToPageMode(int mode);

    BOOL SelectPreset(int i);
    BOOL SelectUserDefine();
    BOOL ApplyUserPreset(int sel);
    void OnBandChanged(CMySlider *pSlider);
    BOOL AddUserPreset();
    BOOL DeleteUserPreset();

    // The data layer: the gain table, identification, the user preset file and the list control.
    void InitPresetTable();
    BOOL IdentifyPreset(int *index, const int gains[kEqBands]);
    BOOL LoadUserPresets();
    BOOL SaveUserPresets();
    void RebuildUserPresetList(const CString &hiddenName);

    BOOL IsOn() const { return m_bOn; }
    EqPresetIndex GetPresetIndex() const { return m_nIndex; }
    BOOL IsUserDefined() const { return m_bUserDefined; }
    const int *GetGains() const { return m_nGains; }
    const int *GetCustomGains() const { return m_nCustomGains; }
    const CEqDataList &GetUserPresets() const { return m_arrUserPresets; }
    const CString &GetFilePath() const { return m_strFilePath; }
    CxSkinButton *GetPresetButton(int i) { return i >= 0 && i < m_arrPresetButtons.GetSize() ? m_arrPresetButtons[i] : NULL; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnPaint();

private:
    void BuildControls();
    void CreateSliders();
    void CreateEditors();
    void LoadInitialState();
    void OnUserListChanged();

    void ApplyGains(const int gains[kEqBands]);
    void SetSliders(const int gains[kEqBands]);
    void ShowPresetState(int index, BOOL on);
    void Enable();
    void SetBandGain(int band, int gain);
    void Broadcast(const CString &text);
    CString ListItemText(int item) const;
    const int *ListItemGains(int item) const;
    void EmptyUserPresetList();
    void DrawPage(CDC *pDC);
    void ShowNameWarning(const char *key);

    BOOL m_bOn;
    EqPresetIndex m_nIndex;
    int m_nGains[kEqBands];
    int m_nCustomGains[kEqBands];
    BOOL m_bUserDefined;
    BOOL m_bModeSaved;
    BOOL m_bSavedUserDefined;
    EqPresetIndex m_nSavedIndex;
    int m_nPresetGains[kEqBuiltInPresets][kEqBands];
    CEqDataList m_arrUserPresets;
    CString m_strFilePath;

    CTypedPtrArray<CPtrArray, CxSkinButton *> m_arrPresetButtons;
    CxSkinButton m_btnAdd;
    CxSkinButton m_btnDelete;
    CMySlider *m_pSliders[kEqBands];
    CEdit *m_pNameEdit;
    CCJFlatComboBox *m_pUserList;
    CFont m_pageFont;
    Gdiplus::Bitmap *m_pTrackImage;
    Gdiplus::Bitmap *m_pFillImage;
    Gdiplus::Bitmap *m_pThumbImage;
};
