#include "upmix_ctrl_set.h"

#include <cmath>

#include "dsp_func_sdk.h"
#include "dsp_function_id.h"
#include "main_setting_wnd.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

const float kResetDimension = 0.5f;
const float kResetWidth = 0.42857143f;  // 3 of 7
const int kWidthSteps = 7;
// Pro Logic IIx movie; DTS Neo calls its second mode cinema and gives it 1.
const int kNeoCinemaMode = 1;

RECT Offset(RECT r, int dx, int dy) {
    ::OffsetRect(&r, dx, dy);
    return r;
}

void SetPressed(CxSkinButton *button, BOOL pressed) {
    if (button->m_bPressedLook == pressed) return;
    button->m_bPressedLook = pressed;
    if (button->GetSafeHwnd()) button->Invalidate(FALSE);
}

void ShowControl(CWnd *control, BOOL show) {
    if (control->GetSafeHwnd()) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

int UpmixPadPosition(float value, int steps) { return int(std::floor(double(value) * steps + 0.5)); }

CCtrlSet2x::CCtrlSet2x()
    : m_nFunction(kDspFuncProLogicIIx), m_rcIcons{}, m_bMusicMode(FALSE), m_pPage(NULL), m_rcSet{},
      m_pBackBuffer(NULL), m_bShown(FALSE), m_nDimMax(0) {}

CCtrlSet2x::~CCtrlSet2x() {}

CWndMainSetting *CCtrlSet2x::Page() const { return dynamic_cast<CWndMainSetting *>(m_pPage); }

void CCtrlSet2x::Create(RECT rect, CWnd *pPage, CDC *pBackBuffer) {
    m_rcSet = rect;
    m_pPage = pPage;
    m_pBackBuffer = pBackBuffer;
    const int left = rect.left, top = rect.top;
    const CString common = theApp.m_strSkinRoot + "Common\\";
    const CString upmix = theApp.m_strSkinRoot + "DSP\\2xFunc\\";

    const RECT reset = {left + 118, top - 15, left + 156, top};
    m_btnReset.Create(theApp.GetResString("IDS_DSP_SHIFTER_BTN_2x_RESET"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                      CRect(reset), pPage, IDC_2X_RESET);
    m_btnReset.UseSharedStyle(7);
    m_btnReset.m_nFontSize = 7680 / (theApp.m_nDpi ? theApp.m_nDpi : 96);
    m_btnReset.SetTipText(theApp.GetResString("IDS_TIP_2x_RESET"));
    if (pBackBuffer) m_btnReset.UpdateBgDC(pBackBuffer, reset.left, reset.top);

    m_skin.LoadImages();
    m_nDimMax = CDSPFuncSDK::GetPLIIXDimMaxValue();
    const HDC surface = pBackBuffer ? pBackBuffer->GetSafeHdc() : NULL;
    const RECT width = {left + 20, top - 12, left + 92, top};
    m_sldWidth.m_nStyle = CMySlider::STYLE_HORIZONTAL;
    if (m_sldWidth.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(width), pPage, IDC_2X_WIDTH)) {
        m_sldWidth.SetSkin(m_skin.m_pImages[CSldDspSkin::TRACK_H], m_skin.m_pImages[CSldDspSkin::TRACK_H2],
                           m_skin.m_pImages[CSldDspSkin::THUMB_H_NORMAL], surface, width);
        m_sldWidth.SetRange(0, kWidthSteps, 0);
    }
    const RECT dimension = {left + 164, top + 32, left + 176, top + 92};
    m_sldDimension.m_nStyle = CMySlider::STYLE_VERTICAL;
    if (m_sldDimension.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(dimension), pPage, IDC_2X_DIMENSION)) {
        m_sldDimension.SetSkin(m_skin.m_pImages[CSldDspSkin::TRACK_V], m_skin.m_pImages[CSldDspSkin::TRACK_V2],
                               m_skin.m_pImages[CSldDspSkin::THUMB_V_NORMAL], surface, dimension);
        m_sldDimension.SetRange(0, m_nDimMax, 0);
    }

    m_rcIcons[0] = {left + 10, top - 12, left + 24, top - 2};
    m_rcIcons[1] = Offset(m_rcIcons[0], 83, 0);
    m_rcIcons[2] = {left + 163, top + 18, left + 176, top + 31};
    m_rcIcons[3] = Offset(m_rcIcons[2], 0, 75);

    static const char *const kIcons[2] = {"Music.png", "Movie.png"};
    static const char *const kTips[2] = {"IDS_TIP_SHIFT_2x_Mode_Music", "IDS_TIP_SHIFT_2x_Mode_Movie"};
    for (int i = 0; i < 2; ++i) {
        const RECT r = Offset({left + 160, top + 109, left + 183, top + 131}, 0, 22 * i);
        CxSkinButton &b = m_btnMode[i];
        b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(r), pPage, IDC_2X_MUSIC + i);
        b.SetImageFiles("", ResolveSkinFile(common + "Btn11_Normal.png"), ResolveSkinFile(common + "Btn11_Click.png"),
                        "NULL", "", "", 1, 0, 0);
        b.SetIconImage(ResolveSkinFile(upmix + kIcons[i]));
        b.SetTipText(theApp.GetResString(kTips[i]));
        if (pBackBuffer) b.UpdateBgDC(pBackBuffer, r.left, r.top);
    }
}

void CCtrlSet2x::Show(BOOL bVisible, int nFunction) {
    m_bShown = bVisible;
    m_nFunction = nFunction;
    if (nFunction == kDspFuncProLogicIIx)
        m_btnMode[1].SetTipText(theApp.GetResString("IDS_TIP_SHIFT_2x_Mode_Movie"));
    else if (nFunction == kDspFuncDtsNeo)
        m_btnMode[1].SetTipText(theApp.GetResString("IDS_TIP_SHIFT_2x_Mode_Movie_Cinema"));
    if (bVisible) {
        Refresh();
    } else {
        ShowControl(&m_sldWidth, FALSE);
        ShowControl(&m_sldDimension, FALSE);
        ShowControl(&m_btnReset, FALSE);
    }
    // Pro Logic IIx picks its mode through its row, not here.
    const BOOL modes = bVisible && nFunction == kDspFuncDtsNeo;
    for (CxSkinButton &b : m_btnMode) ShowControl(&b, modes);
}

void CCtrlSet2x::Refresh() {
    if (!m_bShown) return;
    int pl2 = 0, neo = 0;
    CDSPFuncSDK::GetPrologicIIxState(&pl2);
    CDSPFuncSDK::GetDTSNeoState(&neo);
    int mode = 0;
    BOOL enable = FALSE;
    if (m_nFunction == kDspFuncProLogicIIx && pl2)
        enable = CDSPFuncSDK::SetPrologicIIxMode(&mode, FALSE);
    else if (m_nFunction == kDspFuncDtsNeo && neo)
        enable = CDSPFuncSDK::SetDTSNeoMode(&mode, FALSE);
    for (CxSkinButton &b : m_btnMode) {
        if (b.GetSafeHwnd()) b.EnableWindow(enable);
        SetPressed(&b, FALSE);
    }
    m_bMusicMode = CDSPFuncSDK::IsMusicMode(mode);
    SetPressed(&m_btnMode[0], m_bMusicMode);
    SetPressed(&m_btnMode[1], CDSPFuncSDK::IsMovieMode(mode));

    Reload();

    const BOOL pads = m_bShown && m_bMusicMode;
    const BOOL served = m_nFunction == kDspFuncProLogicIIx ? pl2 != 0 : neo != 0;
    ShowControl(&m_sldWidth, pads);
    ShowControl(&m_sldDimension, pads);
    ShowControl(&m_btnReset, pads);
    m_sldWidth.EnableDrag(served);
    m_sldDimension.EnableDrag(served);
    if (m_btnReset.GetSafeHwnd()) m_btnReset.EnableWindow(served);

    // The panorama has no control here; the read keeps the facade's view of the upmixer current.
    int panorama = 0;
    CDSPFuncSDK::SetPrologicIIxPanorama(&panorama, FALSE);

    if (m_pPage && m_pPage->GetSafeHwnd())
        for (const RECT &r : m_rcIcons) m_pPage->InvalidateRect(&r, FALSE);
}

// The sliders follow the driver's pad; a failed read leaves them where they are.
void CCtrlSet2x::Reload() {
    float dim = 0.5f, width = kResetWidth;
    if (!CDSPFuncSDK::SetUpmixPosition(&dim, &width, FALSE)) return;
    m_sldWidth.SetPos(UpmixPadPosition(width, kWidthSteps));
    m_sldDimension.SetPos(UpmixPadPosition(dim, m_nDimMax));
}

void CCtrlSet2x::OnCommand(UINT id) {
    CWndMainSetting *page = Page();
    if (id == IDC_2X_RESET) {
        float dim = kResetDimension, width = kResetWidth;
        if (!CDSPFuncSDK::SetUpmixPosition(&dim, &width, TRUE)) return;
        m_sldWidth.SetPos(3);
        m_sldDimension.SetPos(UpmixPadPosition(kResetDimension, m_nDimMax));
        if (page) page->ReloadRooms(FALSE);
        return;
    }
    if (id != IDC_2X_MUSIC && id != IDC_2X_MOVIE) return;
    const BOOL music = id == IDC_2X_MUSIC;
    BOOL written = FALSE;
    if (m_nFunction == kDspFuncProLogicIIx) {
        int mode = music ? CDSPFuncSDK::GetMusicModeValue() : CDSPFuncSDK::GetMovieModeValue();
        written = CDSPFuncSDK::SetPrologicIIxMode(&mode, TRUE);
    } else if (m_nFunction == kDspFuncDtsNeo) {
        int mode = music ? CDSPFuncSDK::GetMusicModeValue() : kNeoCinemaMode;
        written = CDSPFuncSDK::SetDTSNeoMode(&mode, TRUE);
    }
    if (!written) return;
    Refresh();
    if (page) page->ReloadRooms(FALSE);
}

BOOL CCtrlSet2x::OnSliderChanged(CMySlider *pSlider) {
    if (!pSlider) return FALSE;
    const int w = m_sldWidth.m_nPos, d = m_sldDimension.m_nPos;
    float dim = 0, width = 0;
    if (CDSPFuncSDK::SetUpmixPosition(&dim, &width, FALSE) && UpmixPadPosition(dim, m_nDimMax) == d &&
        UpmixPadPosition(width, kWidthSteps) == w)
        return FALSE;
    dim = m_nDimMax ? float(d) / float(m_nDimMax) : 0.0f;
    width = float(w) / float(kWidthSteps);
    if (CDSPFuncSDK::SetUpmixPosition(&dim, &width, TRUE)) {
        if (CWndMainSetting *page = Page()) page->RepaintRooms();
    }
    return TRUE;
}

BOOL CCtrlSet2x::OnLButtonDown(CPoint point) const { return ::PtInRect(&m_rcSet, point); }

void CCtrlSet2x::Draw(CDC *pDC) {
    if (!m_bShown || !m_bMusicMode || !pDC) return;
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    for (int i = 0; i < 4; ++i) {
        const RECT &r = m_rcIcons[i];
        Gdiplus::Bitmap *icon = m_skin.m_pImages[CSldDspSkin::ICON_0 + i];
        if (!icon || r.right <= r.left) continue;
        g.DrawImage(icon, Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
}
