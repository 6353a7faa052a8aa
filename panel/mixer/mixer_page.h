// The mixer tab: a playback view and a record view. Before Vista it drives the card's Windows
// mixer (one column per playback line: volume, balance, mute; one per recording line: volume,
// balance, source select, monitoring, advanced switches); from Vista on the record view lists
// the card's capture endpoints instead. The playback view always ends with one level slider per
// active speaker channel.
#pragma once
#include <afxwin.h>
#include <afxcmn.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <mmsystem.h>

#include "base_wnd.h"
#include "mixer_skin.h"
#include "my_slider.h"
#include "setting_pages.h"
#include "spk_advance_func.h"
#include "vista_record_func.h"
#include "x_skin_button.h"

// Control ids of the page's children.
enum {
    IDC_MIXER_PLAYBACK_VOLUME = 2050,  // + line
    IDC_MIXER_PLAYBACK_BALANCE = 2080,
    IDC_MIXER_RECORD_VOLUME = 2120,
    IDC_MIXER_RECORD_BALANCE = 2150,
    IDC_MIXER_SPEAKER_LEVEL = 2180,  // + speaker, at most 8
    IDC_MIXER_PLAYBACK_MUTE = 2200,
    IDC_MIXER_RECORD_SELECT = 2220,
    IDC_MIXER_ENDPOINT_VOLUME = 2240,  // + endpoint
    IDC_MIXER_ENDPOINT_DEFAULT = 2260,
    IDC_MIXER_ENDPOINT_MONITOR = 2280,
    IDC_MIXER_ENDPOINT_ADVANCE = 2300,
    IDC_MIXER_RECORD_MONITOR = 2320,
    IDC_MIXER_RECORD_ADVANCE = 2350,
    IDC_MIXER_RESET = 2380,
    IDC_MIXER_TAB_PLAYBACK = 2381,
    IDC_MIXER_TAB_RECORD = 2382,
};

// No endpoint GUID.
const GUID kNoGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The page's child id inside the main window.
const UINT kMixerPageId = 10006;

enum MixerViewMode { kMixerViewNone = 0, kMixerViewPlayback = 1, kMixerViewRecord = 2 };

class CMixerPage : public CBaseWnd, public IMixerViewPage {
public:
    static constexpr int kMaxLines = 30;
    static constexpr int kMaxEndpoints = 30;
    static constexpr int kMaxSpeakers = 8;
    // The ids of a column's controls step by 20 from one kind to the next (2200 mute, 2220
    // select, ...): more columns of one kind would take the ids of the next.
    static constexpr int kMaxColumns = 20;

    CMixerPage();
    ~CMixerPage() override;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                UINT nID, void *pContext = NULL) override;
    void Refresh() override;
    void SetViewSurfaces(CDC *pPlayback, CDC *pRecord) override;
    void RefreshDevices() override { RefreshVistaDevices(); }

    // Device events.
    void OnChangSpk() override;
    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;

    // Opens the named mixer and builds the playback columns; 1 when it is (or already was) open.
    int CreateControls(const char *name);
    // Whether the microphone effects stay as they are for the recording source now chosen;
    // switches the echo (or the karaoke microphone effect) off otherwise.
    static void ApplyMicEffectRule();

    int GetViewMode() const { return m_nViewMode; }
    DWORD GetPlaybackLineCount() const { return m_dwPlaybackLineCount; }
    DWORD GetRecordLineCount() const { return m_dwRecordLineCount; }
    int GetEndpointCount() const { return m_nEndpointCount; }
    CString GetEndpointName(int j) const { return j >= 0 && j < kMaxEndpoints ? m_strEndpointNames[j] : CString(); }
    GUID GetEndpointGuid(int j) const { return j >= 0 && j < kMaxEndpoints ? m_guidEndpoints[j] : kNoGuid; }
    int GetEndpointFormFactor(int j) const { return j >= 0 && j < kMaxEndpoints ? m_nEndpointFormFactors[j] : 0; }
    DWORD GetPlaybackLineId(int k) const { return k >= 0 && k < kMaxLines ? m_dwPlaybackLineIds[k] : 0; }
    DWORD GetRecordLineId(int k) const { return k >= 0 && k < kMaxLines ? m_dwRecordLineIds[k] : 0; }
    CString GetRecordSystemName(int k) const { return k >= 0 && k < kMaxLines ? m_strRecordSystemNames[k] : CString(); }
    int GetSpeakerSliderCount() const { return m_nSpeakerSliders; }
    int GetAltIndex() const { return m_nAltIndex; }
    HWND GetTipWindow() const { return m_tip.GetSafeHwnd(); }
    // Column i's left edge in the view's layout.
    int ColumnX(int column, BOOL recordView) const;

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ReleaseResources();

    // Layout, controls and views.
    void BuildTabButtons();
    void BuildTab(CxSkinButton *pair, CRect rect, UINT id, const char *prefix, const char *captionKey,
                  const char *tipKey);
    CMySlider *CreateLineSlider(UINT id, int kind);
    CxSkinButton *CreateLineButton(UINT id);
    void DrawPanelInto(CDC *pSurface, int x, int top);
    CDC *ViewSurface(BOOL recordView) const { return recordView ? m_pRecordDC : m_pPlaybackDC; }
    CWnd *Child(UINT id) const { return GetDlgItem(int(id)); }
    CMySlider *Slider(UINT id) const;
    CxSkinButton *Button(UINT id) const;
    void ShowRange(UINT first, int count, BOOL show);
    void DestroyRange(UINT first, int count);
    void SwitchView();
    void OnTabCommand(UINT id);
    void RepaintLight(int column, BOOL recordView);

    // The Windows mixer.
    void DestroyMixerControls();
    BOOL CreateMixerControlPlayback();
    BOOL CreateMixerControlRecord();
    void DoMixerScrollEvent(CMySlider *pSlider);
    BOOL OnButtonCommand(UINT id);
    void ToggleMute(int k);
    BOOL ToggleMonitoring(int k);
    BOOL SelectRecordSource(int k);
    void OpenAdvanced(int k);
    void OnReset();
    void ResetPlaybackLines();
    void ResetRecordLines();
    void UpdateSliders();
    void RefreshPlaybackSliders();
    void RefreshRecordSliders();
    void RefreshLineStates();
    void RefreshPlaybackMutes();
    void RefreshRecordStates();
    BOOL RecordLine(int k, MIXERLINEA *line);

    // Speaker levels.
    void ReloadSpeakerSliders();
    void RebuildSpeakerSliders();
    void ResetSpeakerLevels();

    // Endpoints.
    void BuildEndpointList();
    void ReleaseVMixDevHandle();
    void DestroyEndpointControls();
    BOOL EndpointHasAdvancedUnits(int j);
    void RefreshVistaDevices();
    void RefreshEndpointVolumes();
    void RefreshEndpointMonitors();
    void RefreshDefaultEndpoint();
    void RefreshEndpointEnables();
    void ResetEndpointVolumes();
    BOOL SelectDefaultEndpoint(int j);
    BOOL ToggleEndpointMonitor(int j);
    BOOL OpenEndpointAdvanced(int j);
    BOOL ReadDefaultGuid(GUID *guid);
    int CheckedDefaultIndex() const;

    // Painting.
    void PaintPlaybackLabels(CDC *pDC, Gdiplus::Graphics *g);
    void PaintRecordLabels(CDC *pDC, Gdiplus::Graphics *g);
    void PaintEndpointLabels(CDC *pDC, Gdiplus::Graphics *g);
    void PaintColumn(Gdiplus::Graphics *g, int x, int top, Gdiplus::Bitmap *pLight, BOOL marks, CDC *pDC);
    void DrawLineName(CDC *pDC, const CString &name, int x, int top);
    void AddLoopbackTip();
    void RelayTipMouse(UINT message, UINT nFlags, CPoint point);

    int m_nColumnX;
    int m_nPlaybackTop;
    int m_nRecordTop;
    int m_nPlaybackPitch;
    int m_nRecordPitch;
    int m_nEndpointPitch;
    BOOL m_bVisible;
    CDC *m_pPlaybackDC;
    CDC *m_pRecordDC;
    Gdiplus::Bitmap *m_pSubPanelGreen;
    Gdiplus::Bitmap *m_pSubPanelBrown;
    int m_nViewMode;
    CxSkinButton m_btnReset;
    CxSkinButton m_btnPlayback[2];
    CxSkinButton m_btnRecord[2];
    CMixerSkin m_skin;
    CSpkAdvanceFunc m_speakers;
    int m_nSpeakerSliders;

    int m_nEndpointCount;
    CString m_strEndpointNames[kMaxEndpoints];
    CString m_strEndpointLabels[kMaxEndpoints * 2];
    BOOL m_bEndpointAdvanced[kMaxEndpoints];
    DWORD m_hEndpoints[kMaxEndpoints];
    int m_nEndpointFormFactors[kMaxEndpoints];
    GUID m_guidEndpoints[kMaxEndpoints];
    CMySlider *m_pEndpointSliders[kMaxEndpoints];
    CxSkinButton *m_pEndpointDefault[kMaxEndpoints];
    CxSkinButton *m_pEndpointMonitor[kMaxEndpoints];
    CVistaRecordFunc m_recordNames;

    HMIXER m_hMixer;
    DWORD m_dwRecordLineCount;
    DWORD m_dwRecordLineIds[kMaxLines];
    DWORD m_dwRecordTypes[kMaxLines];
    CString m_strRecordSystemNames[kMaxLines];
    CString m_strRecordNames[kMaxLines];
    DWORD m_dwPlaybackLineCount;
    DWORD m_dwPlaybackLineIds[kMaxLines];
    DWORD m_dwPlaybackTypes[kMaxLines];
    CString m_strPlaybackSystemNames[kMaxLines];
    CString m_strPlaybackNames[kMaxLines];

    CToolTipCtrl m_tip;
    BOOL m_bLoopbackTipAdded;
    CRect m_rcLoopbackLabel;
    int m_nAltIndex;
    char m_szMixerName[260];

    // Every child this page created with new, deleted when the window goes.
    CPtrArray m_arrOwned;
};

// The settings container's maker of the mixer tab's page.
CBaseWnd *NewMixerPage();
