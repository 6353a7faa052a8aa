// The bass-management tab: the driver's bass-management switch, small or large per speaker group
// and the LFE crossover frequency, with a picture of the speaker layout of the current speaker
// configuration.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <map>
#include <string>

#include "base_wnd.h"
#include "flat_combo_box.h"
#include "my_slider.h"
#include "x_skin_button.h"

enum {
    IDC_DURMOND_RESET = 5005,
    IDC_DURMOND_ON = 5006,
    IDC_DURMOND_CROSSOVER = 8000,
    IDC_DURMOND_HEADPHONES = 8001,
    IDC_DURMOND_FRONT = 8002,
    IDC_DURMOND_SURROUND = 8003,
    IDC_DURMOND_CENTER = 8004,
    IDC_DURMOND_BACK = 8005,
};

class CWndDurmondSetting : public CBaseWnd {
public:
    static const int kLists = 5;  // 8001-8005

    CWndDurmondSetting();
    ~CWndDurmondSetting() override;

    void Refresh() override;
    BOOL PreTranslateMessage(MSG *pMsg) override { return CBaseWnd::PreTranslateMessage(pMsg); }

    // Speaker mode: 1 headphones, 2, 4, 6 or 8 speakers; 0 before the first read.
    int GetSpeakerMode() const { return m_nSpeakerMode; }
    int GetCrossover() const { return m_nCrossover; }
    BOOL IsEnabled() const { return m_bEnabled; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);

    void OnSwitch();
    void OnReset();
    void OnSpeakerSizeChanged(UINT id);
    void OnCrossoverChanged();

private:
    struct Group {
        UINT id;
        const char *label;
        int minMode;  // shown from this mode on (headphones: mode 1 only)
        int first, second;  // driver speaker indexes; second -1 for one speaker
    };
    static const Group kGroups[kLists];

    void UpdateFromDriver(BOOL invalidate);
    BOOL ListShown(int k) const;
    void DrawScene(CDC *pDC);
    void DrawSizeLabels(CDC *pDC);
    void DrawCrossoverLabels(CDC *pDC);
    void DrawAll();
    Gdiplus::Bitmap *Image(const char *name);

    BOOL m_bEnabled;
    int m_nCrossover;
    int m_nSizes[kLists];
    int m_nSpeakerMode;
    CxSkinButton m_btnOn, m_btnReset;
    CMySlider *m_pSlider;
    CCJFlatComboBox *m_pLists[kLists];
    Gdiplus::Bitmap *m_pTrack, *m_pFill, *m_pThumb;
    std::map<std::string, Gdiplus::Bitmap *> m_images;
    CFont m_pageFont;
};

CBaseWnd *NewDurmondPage();
