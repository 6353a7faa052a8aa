#include "move_obj.h"

#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

const Gdiplus::ARGB kWaveColour = 0xFFC8C800;
const Gdiplus::ARGB kLabelledColour = 0xFF000000;
const Gdiplus::ARGB kPlainColour = 0xFFA0A0A0;
// Each pair of arcs lies this much further out than the one before.
const int kWaveStep = 3;
// The label's font size in points at 96 DPI times the DPI.
const int kLabelPointsTimesDpi = 672;

}  // namespace

CMoveObj::CMoveObj(CString) : CBaseObj(CString()), m_bWavesVisible(FALSE), m_nWaveCount(0), m_bLabelVisible(FALSE) {
    m_bVisible = TRUE;
}

CMoveObj::~CMoveObj() {}

void CMoveObj::Draw(CDC *pDC) {
    if (pDC == NULL) return;
    if (!m_bVisible) {
        LogInvisible();
        return;
    }
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (Gdiplus::Bitmap *pImage = CurrentImage())
        graphics.DrawImage(pImage, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);

    const int left = m_nCenterX - m_nWidth / 2;
    const int top = m_nCenterY - m_nHeight / 2;
    Gdiplus::SolidBrush disc(m_bWavesVisible ? kWaveColour : m_bLabelVisible ? kLabelledColour : kPlainColour);
    graphics.FillEllipse(&disc, left, top, m_nWidth, m_nHeight);

    if (m_bWavesVisible) {
        Gdiplus::Pen pen(kWaveColour, 1.0f);
        const int side = m_nHeight;
        const int boxLeft = m_nCenterX - side / 2;
        const int boxTop = m_nCenterY - side / 2;
        for (int k = 1; k <= m_nWaveCount; ++k) {
            graphics.DrawArc(&pen, boxLeft - kWaveStep * k, boxTop, side, side, 135.0f, 90.0f);
            graphics.DrawArc(&pen, boxLeft + kWaveStep * k, boxTop, side, side, 315.0f, 90.0f);
        }
    }

    if (m_bLabelVisible && !m_strText.IsEmpty()) {
        Gdiplus::FontFamily family(theApp.m_szFaceNameW);
        Gdiplus::Font font(&family, Gdiplus::REAL(kLabelPointsTimesDpi / theApp.m_nDpi), Gdiplus::FontStyleRegular,
                           Gdiplus::UnitPoint);
        Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000));
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        RECT box = {m_rect.left - 10, m_rect.top - 10, m_rect.right + 10, m_rect.bottom};
        DrawSkinText(&graphics, m_strText, box, &font, &black, &format);
    }
}
