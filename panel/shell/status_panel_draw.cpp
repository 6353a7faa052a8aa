// The status panel's painting: from its state, never changing the driver.
#include "board_identification.h"
#include "driver_instance2.h"
#include "global_tables.h"
#include "mem_dc.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "status_panel.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"

namespace {

const COLORREF kBlueText = RGB(62, 176, 249);
const int kOutputLineChars = 18;

bool IsOrangeBoard(int board) {
    return board == kBoardCorvelTrusk || board == kBoardCorvelTrova || board == kBoardPavik;
}

bool IsHifiOnlyStatus(int board) {
    return board == kBoardM3 || board == kBoardP5 || board == kBoardP5W || board == kBoardM3R || board == kBoardP5VZ;
}

Gdiplus::REAL PointSize(int numerator) { return Gdiplus::REAL(numerator / theApp.m_nDpi); }

}  // namespace

void CStatusPanel::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC memory(&dc, client);
    memory.BitBlt(0, 0, client.Width(), client.Height(), &m_dcSkin, 0, 0, SRCCOPY);
    DrawStatus(&memory);
}

CString CStatusPanel::GetOutputLine1() const {
    if (m_nSpdifTitle < 9) return theApp.GetResString(SpdifTitleKeys[m_nSpdifTitle]);
    return "None";
}

CString CStatusPanel::GetOutputLine2() const {
    const CString title = theApp.GetResString(OutputTitleKeys[2 * m_nOutputIndex]);
    const CString word = theApp.GetResString(OutputTitleKeys[2 * m_nOutputIndex + 1]);
    CString line = title + (theApp.m_nLanguageIndex == 17 ? "" : " ") + word;
    int frontPanel = 0;
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(&frontPanel) && frontPanel &&
        (m_nOutputIndex == 0 || m_nOutputIndex == 1))
        line = "FP " + line;
    return EllipsizeText(line, kOutputLineChars);
}

void CStatusPanel::GetListedModes(CStringArray *pOut) const {
    pOut->RemoveAll();
    for (INT_PTR i = 0; i < m_arrDspModes.GetSize(); ++i) {
        const CDSPMode *row = m_arrDspModes[i];
        if (row->m_bAvailable && row->m_bActive) pOut->Add(row->m_strName);
    }
}

void CStatusPanel::DrawStatus(CDC *pDC) {
    if (!AfxGetMainWnd() && !MainDialog()) return;
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (theApp.g_bDspLocked) {
        DrawLocked(&graphics);
        return;
    }
    const int board = GetPCIDeviceType();
    Gdiplus::SolidBrush highlight(IsOrangeBoard(board) ? Gdiplus::Color(255, 231, 135, 2)
                                                       : Gdiplus::Color(255, 62, 176, 249));
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));

    m_meter.Draw(pDC->GetSafeHdc());

    Gdiplus::Font font(theApp.m_szFaceNameW, PointSize(768), Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    LOGFONTA lf = {};
    lf.lfHeight = MulDiv(9600 / theApp.m_nDpi, theApp.m_nDpi, 72) / 10;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
    CFont gdiFont;
    gdiFont.CreateFontIndirect(&lf);
    CFont *oldFont = pDC->SelectObject(&gdiFont);
    pDC->SetBkMode(TRANSPARENT);

    DrawVolume(&graphics, &font, &highlight);

    int y = m_ptDspMode.y;
    BOOL listed = FALSE;
    for (INT_PTR i = 0; i < m_arrDspModes.GetSize(); ++i) {
        const CDSPMode *row = m_arrDspModes[i];
        if (!row->m_bAvailable || !row->m_bActive) continue;
        DrawSkinTextAt(&graphics, m_ptDspMode.x, y, row->m_strName, &font, &highlight);
        y += 12;
        listed = TRUE;
    }
    if (!listed) DrawSkinTextAt(&graphics, m_ptDspMode.x, m_ptDspMode.y, "none", &font, &black);

    if (m_strEqPreset.IsEmpty()) {
        DrawSkinTextAt(&graphics, m_ptEq.x, m_ptEq.y, "Disable", &font, &black);
    } else {
        pDC->SetTextColor(kBlueText);
        pDC->TextOut(m_ptEq.x, m_ptEq.y, m_strEqPreset);
    }

    DrawOutput(pDC);
    DrawAppModes(&graphics, &highlight);
    pDC->SelectObject(oldFont);
}

void CStatusPanel::DrawLocked(Gdiplus::Graphics *pGraphics) {
    if (m_pLockedScreen) pGraphics->DrawImage(m_pLockedScreen, 64, 64, 397, 197);
    Gdiplus::Font font(theApp.m_szFaceNameW, Gdiplus::REAL(960 / theApp.m_nDpi), Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPoint);
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    DrawSkinTextAt(pGraphics, 144, 104, theApp.GetResString("IDS_CONVERTOR_TITLE"), &font, &white);
    DrawSkinText(pGraphics, theApp.GetResString("IDS_CONVERTOR_PROMPT"), RECT{144, 144, 414, 194}, &font, &white,
                 NULL);
}

void CStatusPanel::DrawVolume(Gdiplus::Graphics *pGraphics, Gdiplus::Font *pFont, Gdiplus::Brush *pHighlight) {
    CTonvaleDlg *main = MainDialog();
    const unsigned volume = main ? unsigned(main->GetMasterVolumeValue()) : 0;
    const BOOL mute = main ? main->GetMasterMuteValue() != 0 : FALSE;
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    DrawSkinTextAt(pGraphics, m_ptVolume.x - 4, m_ptVolume.y - 16, "Mute", pFont,
                   mute ? static_cast<Gdiplus::Brush *>(&red) : &black);
    if (m_pStickBase)
        pGraphics->DrawImage(m_pStickBase, m_ptVolume.x, m_ptVolume.y, int(m_pStickBase->GetWidth()),
                             int(m_pStickBase->GetHeight()));
    unsigned H = 0, W = 0;
    if (m_pStickLit) {
        H = m_pStickLit->GetHeight();
        W = m_pStickLit->GetWidth();
        const unsigned full = IsVistaOrLater() ? 100u : 65535u;
        unsigned h = H * volume / full;
        if (h > H) h = H;
        if (h > 0)
            pGraphics->DrawImage(m_pStickLit, Gdiplus::Rect(m_ptVolume.x, m_ptVolume.y + int(H - h), int(W), int(h)), 0,
                                 int(H - h), int(W), int(h), Gdiplus::UnitPixel);
    }
    if (!m_bCalviraSupported) return;
    if (m_bCalviraOn && m_pCalviraLine) {
        const int span = m_nVolumeMax - m_nVolumeMin;
        const int x = m_ptVolume.x + int(W) / 2 - int(m_pCalviraLine->GetWidth()) / 2;
        const int y = m_ptVolume.y + int(H) - (span > 0 ? int(H * volume / unsigned(span)) : 0) - 5;
        pGraphics->DrawImage(m_pCalviraLine, x, y, int(m_pCalviraLine->GetWidth()), int(m_pCalviraLine->GetHeight()));
    }
    const int y = m_ptVolume.y + int(H) + 1;
    Gdiplus::Brush *brush = m_bCalviraOn ? pHighlight : &black;
    DrawSkinTextAt(pGraphics, m_ptVolume.x - 8, y, "Calvira", pFont, brush);
    DrawSkinTextAt(pGraphics, m_ptVolume.x - 12, y + (m_bCalviraOn ? 11 : 12), "Volume", pFont, brush);
}

void CStatusPanel::DrawOutput(CDC *pDC) {
    pDC->SetTextColor(m_bSpdifHighlighted ? kBlueText : RGB(0, 0, 0));
    pDC->TextOut(m_ptOutput.x, m_ptOutput.y, GetOutputLine1());
    pDC->SetTextColor(m_bOutputHighlighted ? kBlueText : RGB(0, 0, 0));
    pDC->TextOut(m_ptOutput.x, m_ptOutput.y + 13, GetOutputLine2());
}

void CStatusPanel::DrawAppModes(Gdiplus::Graphics *pGraphics, Gdiplus::Brush *pHighlight) {
    Gdiplus::Font font(theApp.m_szFaceNameW, PointSize(672), Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    const bool hifiOnly = IsHifiOnlyStatus(GetPCIDeviceType());
    for (INT_PTR i = 0; i < m_arrAppModes.GetSize(); ++i) {
        CAppMode *row = m_arrAppModes[i];
        if (hifiOnly && row->m_nId != 3) continue;
        if (row->m_rc.right == row->m_rc.left && row->m_rc.bottom == row->m_rc.top) {
            const POINT size = MeasureSkinText(pGraphics, row->m_strName, &font, &black, 0);
            row->m_rc.right = row->m_rc.left + size.x;
            row->m_rc.bottom = row->m_rc.top + size.y;
        }
        DrawSkinTextAt(pGraphics, row->m_rc.left, row->m_rc.top, row->m_strName, &font,
                       row->m_bSelected ? pHighlight : static_cast<Gdiplus::Brush *>(&black));
    }
}
