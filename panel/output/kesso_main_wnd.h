// The video-enhancement page: the user's choices for the video agent (enhancement, demo, display
// type, and per picture type an ON switch, a mode, a hotkey and the custom-mode editor), sent to
// the agent at once and kept in "LumarTest.xml" when committed.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "flat_combo_box.h"
#include "kesso_data.h"
#include "lumar_link_record.h"
#include "x_skin_button.h"

class CKessoDlgCustom;
class CSettingContainer;

// Which of the two the main window shows: 0 its settings container, 1 the video page.
class CKessoStatus {
public:
    enum { kShowSettings = 0, kShowVideoPage = 1 };
    static CKessoStatus *GetInstance();
    virtual ~CKessoStatus() {}
    int m_nState = kShowSettings;

private:
    CKessoStatus() {}
};

enum {
    IDC_KESSO_POWER = 1210,
    IDC_KESSO_DEMO = 1211,
    IDC_KESSO_LCDTV = 1213,
    IDC_KESSO_MONITOR = 1214,
    // Per picture type i, plus 10 x i.
    IDC_KESSO_MODE_COMBO = 1220,
    IDC_KESSO_TYPE_ON = 1222,
    IDC_KESSO_CUSTOM = 1223,
    IDC_KESSO_HOTKEY_SAVE = 1224,
    IDC_KESSO_INFO = 1225,
    IDC_KESSO_HOTKEY = 1226,
    IDC_KESSO_PAGE = 10020,
};

class CKessoMainWnd : public CBaseWnd {
public:
    CKessoMainWnd();
    ~CKessoMainWnd() override;

    // A child window (id 10020) at that place of the parent, on the parent's background DC.
    BOOL Create(CWnd *pParent, int left, int top, int right, int bottom, CDC *pParentBkDC);
    // The link's hand-over of an agent record: a heap copy, applied once the agent's call returned.
    void PostAgentRecord(const LumarLinkRecord *pRecord);
    // The host's commands: 1081 shows the page in place of the settings container, 1080 hides it
    // again and commits. CKessoStatus follows.
    void ShowInPlaceOf(CSettingContainer *pSettingContainer);
    void HideForSettings(CSettingContainer *pSettingContainer);
    // A driver HDMI notification found no sink: while shown, the page gives way to the container.
    void OnHdmiSinkLost(CSettingContainer *pSettingContainer);
    // Commits: the live record to the file and into the saved record, and tells the agent.
    void ApplySettings();
    // Where the settings live: "LumarTest.xml" in the per-user data folder.
    static CString GetSettingsPath();
    // The display text of a hotkey; empty for keys other than digits, letters, F1-F12 and the
    // numeric pad's digits.
    static CString FormatHotkeyText(WORD vk, WORD modifiers);

    const CKesso_Data &GetLiveData() const { return m_LiveData; }
    const CKesso_Data &GetSavedData() const { return m_SavedData; }
    CKessoDlgCustom *GetOpenCustomDialog() const { return m_pCustomDlg; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnPaint();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct TypeControls {
        CPoint origin;
        CString title;
        CString hint;
        Gdiplus::Bitmap *pTitleImage = NULL;
        CxSkinButton btnInfo;
        CCJFlatComboBox cbnMode;
        CHotKeyCtrl hotkey;
        CxSkinButton btnSave;
        CxSkinButton btnOn;
        CxSkinButton btnCustom;
    };

    void PrepareBackground();
    void CreateControls();
    void MakeButton(CxSkinButton *pButton, UINT id, const RECT &rect, LPCSTR caption, LPCSTR normal, LPCSTR down,
                    LPCSTR over, LPCSTR checked, const CString &tip);
    void LoadSettings();
    BOOL SaveSettings();
    void UpdateControls(const CKesso_Data &data);
    void EnableControls(BOOL bEnable);
    void FillModeCombo(int i, const CKesso_Data &data);
    void ShowCustomButton(int i, int mode);
    void Send(int parameter, int behavior, int value, LPCSTR text = "");
    void RequestAgentState();
    void OnAgentRecord(const LumarLinkRecord &record);
    void OnTypeRecord(int i, const LumarLinkRecord &record);

    void OnPower();
    void OnDemo();
    void OnDisplayType(int type);
    void OnTypeOn(int i);
    void OnModeChanged(int i);
    void OnHotkeySave(int i);
    void OpenCustomDialog(int i);
    void OnInfo(int i);

    RECT m_rcCreate;
    CWnd *m_pParent;
    CDC *m_pParentBkDC;
    CDC m_dcMem;
    CBitmap m_bmpMem;
    HGDIOBJ m_hOldMemBitmap;
    CFont m_fontControls;
    CKesso_Data m_SavedData;
    CKesso_Data m_LiveData;
    CxSkinButton m_btnPower;
    CxSkinButton m_btnDemo;
    CxSkinButton m_btnLcdTv;
    CxSkinButton m_btnMonitor;
    TypeControls m_Types[KESSO_TYPE_COUNT];
    CString m_strHotkeyHint;
    CKessoDlgCustom *m_pCustomDlg;
    int m_nCustomSlot;
};
