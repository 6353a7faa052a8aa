// The DSP-function list page: the left column of the main settings page. Above its rows it carries
// the controls that say where the sound goes (sample rate, analog output with the front panel,
// S/PDIF output, the Windows channel setting, on HDMI boards the HDMI speaker and format choices);
// below them it lists the DSP functions that fit the current output as rows, lets the user select
// one (the main settings page then shows its controls) and switch it on or off, keeps incompatible
// functions apart, and remembers the switches of every output type.
#pragma once
#include <afxwin.h>
#include <afxtempl.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "flat_combo_box.h"
#include "dsp_function_id.h"
#include "output_dsp_status.h"
#include "row_dsp_func.h"
#include "x_skin_button.h"

class CxSkinButton;

// The speaker-test button's control id.
const UINT kIdSpeakerTestButton = 2402;

// The page's output controls.
enum {
    IDC_DSP_COMBO_CHANNEL = 2401,
    IDC_DSP_SPEAKER_ADVANCE = 2403,
    IDC_DSP_FRONT_PANEL = 2405,
    IDC_DSP_COMBO_SYSTEM_INPUT = 2406,
    IDC_DSP_INPUT_NOTICE = 2407,
    IDC_DSP_COMBO_SAMPLE_RATE = 2428,
    IDC_DSP_COMBO_SPDIF = 2430,
    IDC_DSP_SPDIF_SWITCH = 2431,
    IDC_DSP_SPDIF_MENU = 2432,
    IDC_DSP_COMBO_HDMI_SPEAKERS = 2820,
    IDC_DSP_COMBO_AudioMode2Ch_Speakers = 2822,
};

// HKEY_CURRENT_USER "Software\Kelpra\ChannelConfig\": the channel-combo entry to return to when
// front-panel headphones are unplugged (creates the key), and whether the output went to the front
// panel because headphones were plugged in (only into an existing key; whether it was written).
void SaveOriginalChannelSetting(DWORD value);
BOOL SetFrontPanelHpState(DWORD value);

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

    // The page (its creation rectangle, in the parent's coordinates, crops the sub-panel image).
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                UINT nID, void *pContext = nullptr) override;
    void Refresh() override;

    // Device events.
    void OnChangSpk() override;
    void OnChangeInput() override;
    void OnChangeJackDetect(int, int) override;

    // Analog output and front panel.
    void InitComboANALOGContent();
    int ChannelComboSelection(int analogIndex);
    int ChannelComboIndex(int analogIndex);
    BOOL OnChangeChannel(int sel);
    void VerifyJackDetect();
    void RefreshStateChannel();
    BOOL IsSupportSpeakerAdvance(int analogIndex);
    BOOL IsFrontPanelButtonOffered(int analogIndex);
    void OpenSpeakerEnvDialog();
    void OpenFrontPanelDialog();
    static DWORD ReadFPAutoDetect();
    static DWORD ReadChannelSetting();

    // S/PDIF, sample rate, Windows channel setting and HDMI.
    void OnChangeSystemInput(int sel);
    void OnChangeSampleRate(int sel);
    // Command 2430 (the event slot of the same name keeps its empty default: the page broadcasts it).
    void OnChangeSpdifSel(int sel);
    void OnHdmiSpeakersChanged(int sel);
    void OnAudioMode2ChChanged(int sel);
    void OnSpdifSwitch();
    void OnSpdifMenu();
    void RefreshSpdif();
    void RefreshSampleRate();
    void ApplySpdifStatus(int status);
    void OnSpdifEncodeChanged();
    void SelectSpdifPcm();
    int SpdifComboIndex(int status);
    void UpdateSpdifMenuButton();
    void ApplyDdlUpmix();
    void ApplyHdmiMode();
    void OnHDMIStateChanged();
    void InitComboHdmiSpeakers();
    void InitComboAudioMode2ChSpeakers();
    int AudioMode2ChSelection(int analogIndex);

    // What tests and the main settings page read.
    int GetSelectChannel() const { return m_nSelectChannel; }
    int GetAnalogOut() const { return m_nAnalogOut; }
    int GetFirstFpEntry() const { return m_nFirstFpEntry; }
    int GetSpdifStatusKept() const { return m_nSpdifStatus; }
    int GetSampleRateShown() const { return m_nSampleRate; }
    int GetInputIndex() const { return m_nInputIndex; }
    BOOL IsHdmiSupported() const { return m_bHdmiSupported; }
    BOOL IsHdmiOn() const { return m_bHdmiOn; }
    BOOL IsAdvanceFrontPanel() const { return m_bAdvanceIsFrontPanel; }
    CCJFlatComboBox &ChannelCombo() { return m_cbChannel; }
    CCJFlatComboBox &SampleRateCombo() { return m_cbSampleRate; }
    CCJFlatComboBox &SpdifCombo() { return m_cbSpdif; }
    CCJFlatComboBox &SystemInputCombo() { return m_cbSystemInput; }
    CCJFlatComboBox &HdmiSpeakersCombo() { return m_cbHdmiSpeakers; }
    CCJFlatComboBox &AudioMode2ChCombo() { return m_cbAudioMode2Ch; }
    CxSkinButton &SpdifSwitch() { return m_btnSpdifSwitch; }
    CxSkinButton &SpeakerAdvanceButton() { return m_btnSpeakerAdvance; }
    CxSkinButton &FrontPanelButton() { return m_btnFrontPanel; }
    CxSkinButton &SpdifMenuButton(int which) { return which ? m_btnSpdifMenu2 : m_btnSpdifMenu; }

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    void CreateControls();
    void CreateSmallButton(CxSkinButton *pButton, UINT id, const RECT &rect, LPCSTR icon, LPCSTR tipKey);
    void CreateChannelCombo(const RECT &rect);
    void CreateSystemInputCombo(const RECT &rect);
    void CreateSampleRateCombo(const RECT &rect);
    void CreateSpdifCombo(const RECT &rect);
    void CreateHdmiCombos(const RECT &rect);
    void ReinitChannelCombo();
    // The front panel on exactly when wanted, when its switch reads; whether it was changed.
    BOOL ApplyFrontPanel(BOOL wanted);
    // Front-panel headphones plugged (jack event and start-up): switch to them, remembering entry.
    void SwitchToFrontPanelHeadphones(int entry, const char *tag);
    void RestoreSavedChannel();
    void SelectIn2822AfterJack();
    void DrawContent(CDC *pDC);
    void DrawLabels(CDC *pDC);
    void ShowControl(CWnd &control, BOOL show, BOOL enable);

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

    // Analog output and front panel.
    int m_nSelectChannel;
    int m_nAnalogOut;
    BOOL m_bFrontPanel;
    int m_nFirstFpEntry;
    BOOL m_bAdvanceIsFrontPanel;

    // S/PDIF, sample rate, channel setting, HDMI.
    int m_nSpdifStatus;
    int m_nFirstSpdifStatus;
    int m_nSampleRate;
    int m_nInputIndex;
    BOOL m_bHdmiSupported;
    int m_bHdmiOn;
    BOOL m_bNo8Ch;
    int m_nFirstFpEntry2ch;

    // Layout and drawing.
    RECT m_rcCreate;
    Gdiplus::Bitmap *m_pSubPanel;
    CFont m_fontCombo;
    CFont m_fontLabel;
    LOGFONTA m_lfLabel;
    CDC m_dcMem;
    CBitmap m_bmpMem;
    HGDIOBJ m_hOldMemBitmap;
    int m_nLabelOffset;
    int m_yLines[4];  // System Input, Sample Rate, Analog Out, S/PDIF Out
    CString m_strHdmiSpeakers;
    CString m_strHdmiAudioFormat;

    CCJFlatComboBox m_cbSystemInput;
    CCJFlatComboBox m_cbSampleRate;
    CCJFlatComboBox m_cbChannel;
    CCJFlatComboBox m_cbSpdif;
    CCJFlatComboBox m_cbHdmiSpeakers;
    CCJFlatComboBox m_cbAudioMode2Ch;
    CxSkinButton m_btnInputNotice;
    CxSkinButton m_btnSpeakerAdvance;
    CxSkinButton m_btnFrontPanel;
    CxSkinButton m_btnSpdifSwitch;
    CxSkinButton m_btnSpdifMenu;
    CxSkinButton m_btnSpdifMenu2;
};
