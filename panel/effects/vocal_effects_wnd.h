// The vocal-effects tab of the voice-effect interface: the 3-D game voice effect heard remotely
// ("Tarquel") or locally ("Local Tarquel"), the chat-voice effect ("Poldane") with its modes, and
// the voice changer with its voices. Each needs the microphone as the recording input and, where
// the board has it, the DirectSound hook; all switch off when the microphone stops recording.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "x_skin_button.h"

// Control ids of the page's children.
enum {
    IDC_MELBRIN_TARQUEL = 5310,
    IDC_MELBRIN_LOCAL_TARQUEL = 5311,
    IDC_MELBRIN_UNUSED_5312 = 5312,
    IDC_MELBRIN_APP_LIST = 5315,
    IDC_MELBRIN_POLDANE = 5316,
    IDC_MELBRIN_UNUSED_5317 = 5317,
    IDC_MELBRIN_MODE_FIRST = 7000,  // 7000-7003
    IDC_MELBRIN_ZINDEL = 5009,
    IDC_MELBRIN_VOICE_FIRST = 5010,  // 5010-5014
};

class CWndMelbrin : public CBaseWnd {
public:
    static const int kModes = 4;
    static const int kVoices = 5;
    static const int PoldaneModeTable[kModes];
    static const int ZindelVoiceTable[kVoices];

    CWndMelbrin();
    ~CWndMelbrin() override;

    // Switches every voice effect of the driver off; needs no page.
    static void DisableAllVoiceEffects();

    void Refresh() override;
    virtual void BuildLayout();

    void OnMixerChange() override;
    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;
    void OnChangeHookEnable(int value) override;

    BOOL IsPoldaneOn() const { return m_bPoldaneOn; }
    BOOL IsZindelOn() const { return m_bZindelOn; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

    void OnButtonTarquel();
    void OnButtonLocalTarquel();
    void OnButtonPoldane();
    void OnButtonZindel();
    void OnPoldaneModeButton(UINT id);
    void OnVoiceButton(UINT id);
    void OnButtonAppList();

private:
    void CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption);
    void CheckMicInput();
    BOOL CheckVoiceEffectInput();
    void RefreshStates();
    void DrawLabels(BOOL restoreBackground);
    void EnableModes(BOOL enable);
    void EnableVoices(BOOL enable);
    CWnd *MainWindow();

    BOOL m_bPoldaneOn;
    int m_nPoldaneMode;
    BOOL m_bZindelOn;
    int m_nZindelVoice;
    CxSkinButton m_btnTarquel, m_btnLocalTarquel, m_btnPoldane, m_btnZindel, m_btnAppList;
    CxSkinButton m_btnModes[kModes];
    CxSkinButton m_btnVoices[kVoices];
    CRect m_rcGames;
    CRect m_rcVoip;
    Gdiplus::Bitmap *m_pTrack;
    Gdiplus::Bitmap *m_pFill;
    Gdiplus::Bitmap *m_pThumb;
    CFont m_pageFont;
};

CBaseWnd *NewMelbrinPage();
