// How the shifter room looks: the background of its mode, the ring, the markers, head and
// speakers, or the upmix pad; the mode's title last.
#include <cmath>

#include "dsp_func_sdk.h"
#include "shifter_room.h"
#include "skin_draw.h"
#include "tonvale_app.h"

void CShifterRoom::UpdateRingRect() {
    const double a = m_fRingRadius;
    const int s = int((2.0 - std::pow(2.0 * a * a, 0.25)) * a * m_nInnerWidth + 8);
    const int cx = (m_rcInner.left + m_rcInner.right) / 2, cy = (m_rcInner.top + m_rcInner.bottom) / 2;
    m_rcRing = {cx - s / 2, cy - s / 2, cx - s / 2 + s, cy - s / 2 + s};
}

void CShifterRoom::DrawRing(Gdiplus::Graphics *graphics) {
    Gdiplus::Pen pen(Gdiplus::Color(0x32FFFFFF), 1.0f);
    graphics->DrawEllipse(&pen, int(m_rcRing.left), int(m_rcRing.top), int(m_rcRing.right - m_rcRing.left),
                          int(m_rcRing.bottom - m_rcRing.top));
}

void CShifterRoom::DrawTitle(Gdiplus::Graphics *graphics) {
    Gdiplus::ARGB colour;
    switch (m_nMode) {
    case MODE_SHIFTER: m_strModeTitle = "7.1 Virtual Speaker Shifter", colour = 0x967878C8; break;
    case MODE_PROLOGIC: m_strModeTitle = "Dolby Pro Logic IIx", colour = 0x969696C8; break;
    case MODE_NEO: m_strModeTitle = "DTS NEO:PC", colour = 0x96C89696; break;
    default: return;
    }
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    LOGFONTA lf = {};
    lf.lfHeight = MulDiv(8064 / dpi, dpi, 72) / 10;
    lstrcpynA(lf.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
    Gdiplus::Font font(m_dc.GetSafeHdc(), &lf);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const POINT size = MeasureSkinText(graphics, m_strModeTitle, &font, &brush, 0);
    const int w = m_rcRoom.right - m_rcRoom.left, h = m_rcRoom.bottom - m_rcRoom.top;
    DrawSkinTextAt(graphics, (w - size.x) / 2, h - 5 - size.y, m_strModeTitle, &font, &brush);
}

void CShifterRoom::UpdateMask() {
    float dimension = 0.5f, second = 0.42857143f;
    if (m_nMode == MODE_PROLOGIC) {
        CDSPFuncSDK::SetPrologicIIxPosition(&dimension, &second, FALSE);
        ComposeUpmixMask(dimension, m_skin.m_pAlphaMask, m_skin.m_pProLogicColours, m_skin.m_pComposite);
    } else if (m_nMode == MODE_NEO) {
        CDSPFuncSDK::SetDTSNeoPosition(&dimension, &second, FALSE);
        ComposeUpmixMask(dimension, m_skin.m_pAlphaMask, m_skin.m_pNeoColours, m_skin.m_pComposite);
    }
}

void CShifterRoom::Render() {
    if (!m_bVisible || !m_dc.GetSafeHdc()) return;
    const int w = m_rcRoom.right - m_rcRoom.left, h = m_rcRoom.bottom - m_rcRoom.top;
    if (m_nMode == MODE_SHIFTER) {
        {
            Gdiplus::Graphics graphics(m_dc.GetSafeHdc());
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            if (m_skin.m_pBackground) graphics.DrawImage(m_skin.m_pBackground, 0, 0, w, h);
            DrawRing(&graphics);
        }
        for (int i = 0; i < 8; ++i)
            if (m_pBases[i]) m_pBases[i]->Draw(&m_dc);
        if (m_pHead) m_pHead->Draw(&m_dc);
        for (int i = 0; i < 8; ++i)
            if (m_pSpeakers[i]) m_pSpeakers[i]->Draw(&m_dc);
    } else if (m_nMode == MODE_PROLOGIC || m_nMode == MODE_NEO) {
        const BOOL prologic = m_nMode == MODE_PROLOGIC;
        Gdiplus::Graphics graphics(m_dc.GetSafeHdc());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        Gdiplus::Bitmap *background = prologic ? m_skin.m_pProLogicBackground : m_skin.m_pNeoBackground;
        if (background) graphics.DrawImage(background, 0, 0, w, h);
        int on = 0;
        const BOOL read = prologic ? CDSPFuncSDK::GetPrologicIIxState(&on) : CDSPFuncSDK::GetDTSNeoState(&on);
        if (read && on) {
            float dimension = 0, second = 0;
            const BOOL pad = prologic ? CDSPFuncSDK::SetPrologicIIxPosition(&dimension, &second, FALSE)
                                      : CDSPFuncSDK::SetDTSNeoPosition(&dimension, &second, FALSE);
            if (!pad) dimension = second = 0;
            DrawUpmixPie(&graphics, m_rcInner, prologic ? 1 : 2, m_skin.m_pComposite, dimension, second);
        }
        Gdiplus::Bitmap *overlay = prologic ? m_skin.m_pProLogicOverlay : m_skin.m_pNeoOverlay;
        if (overlay) graphics.DrawImage(overlay, 0, 0, int(overlay->GetWidth() * theApp.m_dScaleX),
                                        int(overlay->GetHeight() * theApp.m_dScaleY));
    }
    Gdiplus::Graphics graphics(m_dc.GetSafeHdc());
    DrawTitle(&graphics);
}
