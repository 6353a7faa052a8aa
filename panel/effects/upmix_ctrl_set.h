// The upmix control set: the mode of Pro Logic IIx or DTS Neo (music, movie or cinema) and, in
// music mode, the pad's width and dimension as two sliders plus a reset. Not a window: its
// controls are children of the main settings page, which hands their commands and slider
// notifications back here and broadcasts the change.
#pragma once
#include <afxwin.h>

#include "my_slider.h"
#include "sld_dsp_skin.h"
#include "x_skin_button.h"

class CWndMainSetting;

enum {
    IDC_2X_WIDTH = 2450,
    IDC_2X_DIMENSION = 2451,
    IDC_2X_RESET = 2452,
    IDC_2X_MUSIC = 2453,
    IDC_2X_MOVIE = 2454,
};

// The pad's slider positions: value x steps, nearest integer with halves going up.
int UpmixPadPosition(float value, int steps);

class CCtrlSet2x {
public:
    CCtrlSet2x();
    virtual ~CCtrlSet2x();

    void Create(RECT rect, CWnd *pPage, CDC *pBackBuffer);
    void Show(BOOL bVisible, int nFunction);
    void Refresh();
    void OnCommand(UINT id);
    // TRUE when the page is to broadcast a change.
    BOOL OnSliderChanged(CMySlider *pSlider);
    // Whether the point lies in the set's rectangle.
    BOOL OnLButtonDown(CPoint point) const;
    void Draw(CDC *pDC);

    int GetFunction() const { return m_nFunction; }
    BOOL IsShown() const { return m_bShown; }
    BOOL IsMusicMode() const { return m_bMusicMode; }
    int GetDimensionMax() const { return m_nDimMax; }
    CMySlider *GetWidthSlider() { return &m_sldWidth; }
    CMySlider *GetDimensionSlider() { return &m_sldDimension; }

private:
    void Reload();
    CWndMainSetting *Page() const;

    int m_nFunction;
    CxSkinButton m_btnReset;
    CxSkinButton m_btnMode[2];
    CMySlider m_sldWidth;
    CMySlider m_sldDimension;
    CSldDspSkin m_skin;
    RECT m_rcIcons[4];
    BOOL m_bMusicMode;
    CWnd *m_pPage;
    RECT m_rcSet;
    CDC *m_pBackBuffer;
    BOOL m_bShown;
    int m_nDimMax;
};
