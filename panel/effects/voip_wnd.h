// The voice-chat page: the microphone-array switch, acoustic echo cancellation and, while echo
// cancellation is on, the microphone recording volume. Switching echo cancellation on sets the
// card up for voice chat (microphone recording, the Hi-Fi preset, two speakers, automatic volume
// and monitoring off) and remembers what it changed; switching it off from the page puts that back.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "my_slider.h"
#include "x_skin_button.h"

enum {
    IDC_VOIP_MIC_ARRAY = 3000,
    IDC_VOIP_AEC = 3010,
    IDC_VOIP_MIC_VOLUME = 3200,
};
// The page's child id inside the main window.
const UINT kVoipPageId = 10008;
// The driver settings of the user, kept in the temporary folder while echo cancellation is on.
extern const char kVoipTempParamsFile[];

class CVoipWnd : public CBaseWnd {
public:
    static const int kMonitorLines = 30;

    CVoipWnd();
    ~CVoipWnd() override;

    // The switches themselves, for callers without a page.
    static BOOL QueryMicArrayEnable(int *on);
    static BOOL SetMicArrayEnable(int on);
    static BOOL QueryAECEnable(int *on);
    // On success the main window enables or disables its DSP controls.
    static BOOL SetAECEnable(int on);
    // TRUE when the switch read on and was switched off; nothing saved is restored.
    static BOOL DisableAECIfOn();
    static BOOL DisableMicArrayIfOn();
    static BOOL DisableMicArrayUnlessMicRecords();

    void Refresh() override;
    virtual void BuildLayout();

    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;
    void OnMixerChange() override;
    void OnDspSettingChanged(int value, CString text) override;
    void OnChangeRecordSource(int value) override;

    // What tests and the page's drawing read.
    BOOL IsMicArraySupported() const { return m_bMicArraySupported; }
    BOOL IsAECSupported() const { return m_bAECSupported; }
    BOOL IsAECChecked() const { return m_bEnableAEC; }
    BOOL AreStatesSaved() const { return m_bStatesSaved; }
    int GetMicVolume() const { return m_nMicVolume; }
    RECT GetVolumeLabelRect() const { return m_rcVolumeLabel; }
    RECT GetVolumeValueRect() const { return m_rcVolumeValue; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnCheckMicArray();
    afx_msg void OnCheckAEC();

private:
    // Remembers what switching echo cancellation on changes and sets the card up for voice chat;
    // saveFile also keeps the driver settings for the way back.
    void SaveCurrentAECStates(BOOL saveFile);
    // Puts back what SaveCurrentAECStates changed (and the recording source taken for the
    // microphone), as far as it was saved.
    void RestoreAECStates();
    BOOL SaveParamsToTemp();
    BOOL LoadParamsFromTemp();
    static CString TempParamsPath();

    BOOL RefreshMicVolume();
    void UpdateMicVolumeControls();
    void OnSliderChanged(CMySlider *pSlider);
    CMySlider *CreateSlider(const RECT &rect);
    BOOL CreateCheckBox(CxSkinButton *pButton, UINT id, const RECT &rect, BOOL checked);
    void SetCheck(CxSkinButton *pButton, BOOL checked);

    void DrawTexts(CDC *pDC);
    void DrawImages(CDC *pDC);
    void DrawMicVolumeLabel(CDC *pDC);
    void DrawMicVolumeValue(CDC *pDC);
    void RestoreBackground(CDC *pDC, const RECT &rect);
    void UpdateImageDraw();
    void RedrawVolume();

    BOOL m_bMicArraySupported;
    BOOL m_bAECSupported;
    int m_bMicArrayOn;
    int m_bEnableAEC;
    int m_nMicVolume;
    BOOL m_bStatesSaved;
    int m_nSavedAppMode;
    int m_nSavedAnalogOutput;
    BOOL m_bCalviraReadable;
    int m_bSavedCalvira;
    int m_SavedMonitorStates[kMonitorLines];
    BOOL m_bMonitorStatesRead;
    int m_nSavedRecordSource;
    // The temporary parameter file holds what this page saved (and nothing planted or stale).
    BOOL m_bTempFileWritten;

    Gdiplus::Bitmap *m_pImgBg;
    Gdiplus::Bitmap *m_pImgEnv;
    Gdiplus::Bitmap *m_pImgMicArray;
    Gdiplus::Bitmap *m_pImgAecBg;
    Gdiplus::Bitmap *m_pImgAecOn;
    Gdiplus::Bitmap *m_pSliderTrack;
    Gdiplus::Bitmap *m_pSliderFill;
    Gdiplus::Bitmap *m_pSliderThumb;

    CxSkinButton m_btnMicArray;
    CxSkinButton m_btnAEC;
    CMySlider *m_pSlider;
    RECT m_rcMicArrayText;
    RECT m_rcAECText;
    RECT m_rcVolumeLabel;
    RECT m_rcVolumeSlider;
    RECT m_rcVolumeValue;
    CFont m_fontPage;
};

CBaseWnd *NewVoipPage();
