// The status panel's ten-bar level display: the driver keeps peak levels once metering is on;
// the meter polls them, keeps whole decibels and paints one segment row per 2 dB.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

const int MeterLevelFloor = -40;  // dB
const int MeterRowCount = 20;
const int MeterBarCount = 10;

class CLevelMeter {
public:
    CLevelMeter();

    // Levels to 0, the driver's metering on, the unlit brush.
    void Init();
    void SetRect(CWnd *pOwner, int left, int top, int right, int bottom);
    // TRUE when a whole-decibel level changed; a failed read keeps the levels.
    BOOL UpdateLevels();
    void Draw(HDC hdc);
    void Release();

    static void DrawBars(const int levels[MeterBarCount], HDC hdc, int left, int top, int right, int bottom,
                         Gdiplus::Brush *pUnlit);
    const int *GetLevels() const { return m_nLevels; }
    RECT GetRect() const { return m_rc; }

private:
    CWnd *m_pOwner;
    RECT m_rc;
    Gdiplus::SolidBrush *m_pUnlitBrush;
    int m_nLevels[MeterBarCount];
};
