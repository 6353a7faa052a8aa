#include "shifter_volume_panel.h"

#include <algorithm>

#include "dsp_func_sdk.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {
const char *const kLabels[8] = {"L", "R", "C", "Sub", "LS", "RS", "LB", "RB"};
// The levels a speaker can take, in dB, from far away to right at the listener.
const int kLowestLevel = -30;
const int kHighestLevel = 12;
}  // namespace

CShifterVolumePanel::CShifterVolumePanel() : m_nLayout(1), m_nLevels(), m_rcCells() {
    for (int i = 0; i < 8; ++i) m_strLabels[i] = kLabels[i];
}

CShifterVolumePanel::~CShifterVolumePanel() {}

void CShifterVolumePanel::Create(RECT rect, CWnd *parent, int layout) {
    Init(rect.left, rect.top, rect.right, rect.bottom, parent);
    m_nLayout = layout;
    for (int i = 0; i < 8; ++i) {
        RECT &cell = m_rcCells[i];
        if (layout == 0) {
            cell.left = rect.left + 10 + (i % 2) * 80;
            cell.top = rect.top + 20 + (i / 2) * 25;
            cell.right = cell.left + 78;
            cell.bottom = cell.top + 23;
        } else {
            cell.left = rect.left + 3 + (i % 4) * 38;
            cell.top = rect.top + 5 + (i / 4) * 16;
            cell.right = cell.left + 36;
            cell.bottom = cell.top + 14;
        }
        m_sliders[i].Create(parent, cell.left, cell.top + 12, cell.right, cell.bottom, i, CGraphicSlider::STYLE_HORIZONTAL,
                            m_strLabels[i]);
        m_sliders[i].SetRange(kLowestLevel, kHighestLevel);
    }
    ReadLevels();
}

void CShifterVolumePanel::ReadLevels() {
    for (int i = 0; i < 8; ++i) {
        int level = m_nLevels[i];
        CDSPFuncSDK::GetXSpeakerVolume(FALSE, i, &level);
        m_nLevels[i] = level;
        m_sliders[i].SetPos(std::clamp(level, kLowestLevel, kHighestLevel), FALSE);
    }
}

void CShifterVolumePanel::SetVisible(BOOL flag) { m_bVisible = flag; }

void CShifterVolumePanel::Draw(CDC *dc) {
    if (!m_bVisible || !dc) return;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    Gdiplus::SolidBrush back{Gdiplus::Color(0x32282814)};
    graphics.FillRectangle(&back, int(m_rect.left), int(m_rect.top), int(m_rect.right - m_rect.left),
                           int(m_rect.bottom - m_rect.top));
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    LOGFONTA lf = {};
    lf.lfHeight = MulDiv(8640 / dpi, dpi, 72) / 10;
    lstrcpynA(lf.lfFaceName, "standard 07_57", LF_FACESIZE);
    Gdiplus::Font font(dc->GetSafeHdc(), &lf);
    Gdiplus::SolidBrush white{Gdiplus::Color(0xFFFFFFFF)};
    Gdiplus::SolidBrush grey{Gdiplus::Color(0xFF969696)};
    Gdiplus::SolidBrush louder{Gdiplus::Color(0xFFC8C864)};
    Gdiplus::SolidBrush quieter{Gdiplus::Color(0xFF00FAFF)};
    Gdiplus::SolidBrush shadow{Gdiplus::Color(0xFF000000)};
    for (int i = 0; i < 8; ++i) {
        const RECT &cell = m_rcCells[i];
        const int level = m_nLevels[i];
        CString text;
        Gdiplus::SolidBrush *valueBrush = level >= 0 ? &louder : &quieter;
        if (m_nLayout == 0) {
            DrawSkinTextAt(&graphics, cell.left, cell.top, m_strLabels[i], &font, &white);
            text.Format("%s%d db", level >= 0 ? "+" : "", level);
            DrawSkinTextAt(&graphics, cell.left + 41, cell.top + 1, text, &font, &shadow);
            DrawSkinTextAt(&graphics, cell.left + 40, cell.top, text, &font, valueBrush);
            m_sliders[i].Draw(dc);
        } else {
            const POINT size = MeasureSkinText(&graphics, m_strLabels[i], &font, &grey, 0);
            DrawSkinTextAt(&graphics, cell.left, cell.top, m_strLabels[i], &font, &grey);
            text.Format("%s%ddb", level >= 0 ? "+" : "", level);
            DrawSkinTextAt(&graphics, cell.left + std::max(int(size.x), 14), cell.top, text, &font, valueBrush);
        }
    }
}
