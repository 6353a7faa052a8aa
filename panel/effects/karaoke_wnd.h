// The karaoke tab: the driver's karaoke switch with key shifting and vocal cancellation, the
// karaoke microphone effect (echo or voice changer) and, where the driver has the voice-effect
// interface, that interface's microphone echo in place of the microphone effect. A microphone
// effect is switched on only with its recording input selected.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "my_slider.h"
#include "x_skin_button.h"

// Control ids of the page's children.
enum {
    IDC_KARAOKE_VOCAL_CANCEL = 5001,
    IDC_KARAOKE_KEY_SHIFT = 5002,
    IDC_KARAOKE_RESET = 5005,
    IDC_KARAOKE_ON = 5006,
    IDC_KARAOKE_MIC_EFFECT = 5007,
    IDC_KARAOKE_ECHO = 5008,
    IDC_KARAOKE_VOICE_CHANGER = 5009,
    IDC_KARAOKE_VOICE_FIRST = 5010,  // 5010-5014: default, monster, cartoon, male, female
    IDC_KARAOKE_VOICE_LAST = 5014,
    IDC_KARAOKE_MIC_ECHO = 5317,
    IDC_KARAOKE_SLIDER_ECHO = 2034,
    IDC_KARAOKE_SLIDER_VOCAL = 2035,
    IDC_KARAOKE_SLIDER_KEY = 2036,
    IDC_KARAOKE_SLIDER_MIC_ECHO = 5318,
};

// The page's own numbers of the karaoke switches and levels.
enum {
    kKaraokeItemEnable = 0,
    kKaraokeItemMicEffect = 1,
    kKaraokeItemEchoLevel = 2,
    kKaraokeItemKeyShiftEnable = 3,
    kKaraokeItemKeyShift = 4,
    kKaraokeItemVocalCancelEnable = 5,
    kKaraokeItemVocalCancelLevel = 6,
};

// The boards on which the stereo mix serves as well as the microphone.
BOOL KaraokeAcceptsStereoMix(int board);

class CKaraokeWnd : public CBaseWnd {
public:
    CKaraokeWnd();
    ~CKaraokeWnd() override;

    void Refresh() override;
    virtual void BuildLayout();

    void OnMixerChange() override;
    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;

    BOOL KaraokeSwitch(BOOL set, int item, int *value);
    BOOL KaraokeLevel(BOOL set, int item, int *value);

    // What the page holds, for the shell and tests.
    BOOL IsCompact() const { return m_bCompact; }
    BOOL HasMicEchoRow() const { return m_bMicEchoRow; }
    BOOL IsMicEchoWanted() const { return m_bMicEchoWanted; }
    int GetMicEffectType() const { return m_nMicEffectType; }

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

    void OnButtonOn();
    void OnButtonReset();
    void OnButtonMicEnable();
    void OnButtonMicEcho();
    void OnButtonVoiceChanger();
    void OnVoiceButton(UINT id);
    void OnButtonKeyShift();
    void OnButtonVocalCancel();
    void OnButtonMelbrinMicEcho();
    void OnSliderChanged(CMySlider *pSlider);

private:
    struct Row {
        CRect left, slider, right, value;
    };
    enum { kRowEcho = 0, kRowKey = 1, kRowVocal = 2, kRowMicEcho = 3, kRowCount = 4 };

    CMySlider *CreateSlider(UINT id, const CRect &r, int nMin, int nMax);
    void CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption);
    CxSkinButton *Button(UINT id);
    CMySlider *Slider(UINT id) const;

    void UpdateControls();
    void UpdateSliders();
    void DrawLabels(BOOL restoreBackground);
    void DrawValueBox(CDC *pDC, int row, BOOL restoreBackground);
    CString ValueText(int row) const;
    BOOL RowActive(int row) const;

    BOOL IsMicEchoInputMissing();
    // The microphone or the stereo mix as the user chooses; FALSE when the notice was cancelled.
    BOOL ChooseSource();
    // The microphone notice, then the microphone made the recording input (before Vista only when
    // selectBeforeVista); FALSE when the notice was cancelled.
    BOOL SelectMicrophone(BOOL selectBeforeVista);
    void DoCheckMicEchoInput_Mic(int bNew, BOOL *cancelled);
    void DoCheckMicEchoInput_Mic_StereoMix(int bNew, BOOL *cancelled);
    void DoButtonMelbrinMicEcho_Mic(int old, BOOL *cancelled);
    void DoButtonMelbrinMicEcho_Mic_StereoMix(int old, BOOL *cancelled);

    void RefreshMicEchoCheck();
    void RefreshMicEchoGain();
    void SuspendMicEcho();
    void ResumeMicEcho();
    void CheckMicEchoInput();

    BOOL m_bKaraokeOn;
    int m_nMicEffectType;
    BOOL m_bMicEffectOn;
    BOOL m_bMicEffectWanted;
    int m_nEchoLevel;
    int m_nVoice;
    BOOL m_bKeyShiftOn;
    int m_nKeyShift;
    BOOL m_bVocalCancelOn;
    int m_nVocalCancelLevel;
    BOOL m_bMicEchoRow;
    BOOL m_bMicEchoOn;
    BOOL m_bMicEchoWanted;
    int m_nMicEchoGain;
    BOOL m_bMicEffectReadable;
    BOOL m_bCompact;

    CxSkinButton m_btnOn, m_btnReset, m_btnMicEffect, m_btnEcho, m_btnVoiceChanger;
    CxSkinButton m_btnVoices[5];
    CxSkinButton m_btnKeyShift, m_btnVocalCancel, m_btnMicEcho;
    CMySlider *m_pSliders[kRowCount];
    Gdiplus::Bitmap *m_pTrack;
    Gdiplus::Bitmap *m_pFill;
    Gdiplus::Bitmap *m_pThumb;
    Row m_rows[kRowCount];
    CFont m_pageFont;
};

CBaseWnd *NewKaraokePage();
