#include "level_meter.h"

#include "board_identification.h"
#include "driver_instance2.h"

namespace {

// The bars start below the meter's caption area.
const int kBarsTop = 28;

bool IsOrangeBoard(int board) {
    return board == kBoardCorvelTrusk || board == kBoardCorvelTrova || board == kBoardPavik;
}

}  // namespace

CLevelMeter::CLevelMeter() : m_pOwner(NULL), m_rc{0, 0, 0, 0}, m_pUnlitBrush(NULL), m_nLevels{} {}

void CLevelMeter::Init() {
    for (int &level : m_nLevels) level = 0;
    CDriverInstance2::GetInstance()->EnablePeakMeter(1);
    delete m_pUnlitBrush;
    m_pUnlitBrush = new Gdiplus::SolidBrush(Gdiplus::Color(0x3C, 0, 0, 0));
}

void CLevelMeter::SetRect(CWnd *pOwner, int left, int top, int right, int bottom) {
    m_pOwner = pOwner;
    m_rc = RECT{left, top, right, bottom};
}

BOOL CLevelMeter::UpdateLevels() {
    int values[MeterBarCount] = {};
    if (!CDriverInstance2::GetInstance()->GetPeakMeterLevels(values)) return FALSE;
    BOOL changed = FALSE;
    for (int i = 0; i < MeterBarCount; ++i) {
        int d = values[i] / 65536;  // toward zero
        if (d > 0) d = 0;
        if (d < MeterLevelFloor) d = MeterLevelFloor;
        if (d != m_nLevels[i]) {
            m_nLevels[i] = d;
            changed = TRUE;
        }
    }
    return changed;
}

void CLevelMeter::Draw(HDC hdc) {
    if (!m_pOwner) return;
    DrawBars(m_nLevels, hdc, m_rc.left, m_rc.top, m_rc.right, m_rc.bottom, m_pUnlitBrush);
}

void CLevelMeter::DrawBars(const int levels[MeterBarCount], HDC hdc, int left, int top, int right, int bottom,
                           Gdiplus::Brush *pUnlit) {
    const int t = top + kBarsTop;
    if (bottom <= t) return;
    const int rowHeight = (bottom - t) / MeterRowCount;
    if (rowHeight <= 0) return;
    const int pitch = (right - left - 20) / MeterBarCount;
    const int barWidth = pitch - 8;
    const bool orange = IsOrangeBoard(GetPCIDeviceType());
    const Gdiplus::Color base = orange ? Gdiplus::Color(255, 156, 0) : Gdiplus::Color(137, 201, 242);
    const double step = -double(MeterLevelFloor) / MeterRowCount;

    Gdiplus::Graphics graphics(hdc);
    for (int k = 0;; ++k) {
        // A row is laid while its lower edge still lies below the bars' top.
        if (bottom - k * rowHeight <= t) break;
        int y = bottom - (k + 1) * rowHeight + 1;
        int height = rowHeight - 1;
        if (y < t) {
            height -= t - y;
            y = t;
        }
        const double threshold = MeterLevelFloor + step * k;
        BYTE litAlpha, unlitAlpha;
        if (orange) {
            litAlpha = 0xDC;
            unlitAlpha = BYTE(5 + 5 * k);
        } else {
            litAlpha = BYTE((250 * k / 20 + 5) % 256);
            unlitAlpha = 0;
        }
        Gdiplus::SolidBrush lit(Gdiplus::Color(litAlpha, base.GetR(), base.GetG(), base.GetB()));
        Gdiplus::SolidBrush orangeUnlit(Gdiplus::Color(unlitAlpha, base.GetR(), base.GetG(), base.GetB()));
        for (int i = 0; i < MeterBarCount; ++i) {
            Gdiplus::Brush *brush = levels[i] > threshold ? static_cast<Gdiplus::Brush *>(&lit)
                                    : orange            ? static_cast<Gdiplus::Brush *>(&orangeUnlit)
                                                        : pUnlit;
            if (!brush || height <= 0) continue;
            graphics.FillRectangle(brush, left + i * pitch, y, barWidth, height);
        }
    }
}

void CLevelMeter::Release() {
    delete m_pUnlitBrush;
    m_pUnlitBrush = NULL;
}
