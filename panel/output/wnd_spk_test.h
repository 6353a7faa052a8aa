// The speaker test page: the listener's room for the current output, its speakers (or a pair
// of headphones) clickable to play each one's test sound on its own channel, and an automatic
// pass around the room.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "x_skin_button.h"

class CWavePlayerQUOR;
class CWavePlayerDx;

const UINT IDC_SPKTEST_START = 8011;
const UINT IDC_SPKTEST_STOP = 8012;
const int kSpkTestSpeakers = 10;

class CWndSpkTest : public CBaseWnd {
public:
    CWndSpkTest();
    ~CWndSpkTest() override;

    void Refresh() override;

    int GetMode() const { return m_nMode; }
    int GetCurrentSpeaker() const { return m_nCurrentSpeaker; }
    BOOL IsSpeakerPresent(int index) const { return index >= 0 && index < kSpkTestSpeakers && m_bPresent[index]; }
    BOOL IsAutoTestRunning() const { return m_bAutoTest; }
    static RECT HotSpot(int index);

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnStart();
    afx_msg void OnStop();
    afx_msg LRESULT OnStreamEnd(WPARAM wParam, LPARAM lParam);

private:
    void LoadImages();
    void FreeImages();
    void CreateButtons();
    void DrawScene(CDC *pDC);
    int SpeakerAt(CPoint point) const;
    void PlaySpeakerAt(int index);
    int NextSpeaker(int index) const;
    void StopPlayer();
    CString ImagePath(const char *name) const;

    Gdiplus::Bitmap *m_pScene;
    Gdiplus::Bitmap *m_pHeadphoneScene;
    Gdiplus::Bitmap *m_pNormal[kSpkTestSpeakers];
    Gdiplus::Bitmap *m_pClick[kSpkTestSpeakers];
    Gdiplus::Bitmap *m_pHeadphoneTop;
    POINT m_ptScene;
    BOOL m_bPresent[kSpkTestSpeakers];
    int m_nMode;
    int m_nCurrentSpeaker;
    BOOL m_bAutoTest;
    BOOL m_bDmaPlayer;
    CWavePlayerQUOR *m_pPlayerQuor;
    CWavePlayerDx *m_pPlayerDx;
    CxSkinButton m_btnStart;
    CxSkinButton m_btnStop;
};
