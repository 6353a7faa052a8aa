#include "row_dsp_func.h"

#include <gdiplus.h>

#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

// Shared by every row of the process; owned by the count of living rows.
int g_nLivingRows = 0;
Gdiplus::Bitmap *g_pCheckNormal = NULL;
Gdiplus::Bitmap *g_pCheckChecked = NULL;
Gdiplus::Bitmap *g_pTitleNormal = NULL;
Gdiplus::Bitmap *g_pTitleSelected = NULL;

const char kImageFolder[] = "Dsp\\List\\";
const int kNormalIndent = 5;
const int kNormalCheckWidth = 20;
const int kSelectedCheckWidth = 25;
const int kSelectedTitleStrip = 2;
const int kTitleChars = 28;
const int kTitleCharsRussian = 22;
const LANGID kLangRussian = 0x19;

const Gdiplus::ARGB kTextSelected = 0xFFE6E6E6;
const Gdiplus::ARGB kTextNormal = 0xFF1E1E1E;
const Gdiplus::ARGB kTextUnusable = 0xFF505050;

Gdiplus::Bitmap *LoadListImage(const char *name) {
    return LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + kImageFolder + name));
}

int WidthOf(Gdiplus::Bitmap *image) { return image ? int(image->GetWidth()) : 0; }
int HeightOf(Gdiplus::Bitmap *image) { return image ? int(image->GetHeight()) : 0; }

RECT MakeRect(int left, int top, int right, int bottom) {
    RECT r = {left, top, right, bottom};
    return r;
}

}  // namespace

void CRowDspFunc::LoadSharedImages() {
    if (!g_pCheckNormal) g_pCheckNormal = LoadListImage("Checkbox_Normal.png");
    if (!g_pCheckChecked) g_pCheckChecked = LoadListImage("CheckBox_Checked.png");
    if (!g_pTitleNormal) g_pTitleNormal = LoadListImage("Title_sub1.png");
    if (!g_pTitleSelected) g_pTitleSelected = LoadListImage("Title_sub2.png");
}

void CRowDspFunc::ReleaseSharedImages() {
    delete g_pCheckNormal;
    delete g_pCheckChecked;
    delete g_pTitleNormal;
    delete g_pTitleSelected;
    g_pCheckNormal = g_pCheckChecked = g_pTitleNormal = g_pTitleSelected = NULL;
}

CRowDspFunc::CRowDspFunc()
    : m_pParent(NULL),
      m_rcRow(),
      m_rcNormal(),
      m_rcSelected(),
      m_nFuncId(0),
      m_nKind(kDspRowPlain),
      m_bEnabled(FALSE),
      m_bUsable(FALSE),
      m_bSelected(FALSE),
      m_bChecked(FALSE) {
    ++g_nLivingRows;
    LoadSharedImages();
}

CRowDspFunc::~CRowDspFunc() {
    if (--g_nLivingRows == 0) ReleaseSharedImages();
}

int CRowDspFunc::Init(CWnd *pParent, int left, int top, int right, int bottom, int nFuncId, int nKind) {
    m_pParent = pParent;
    m_rcRow = MakeRect(left, top, right, bottom);
    m_nFuncId = nFuncId;
    m_nKind = nKind;
    m_bEnabled = TRUE;
    Layout();
    return 1;
}

// The backgrounds' sizes come from their images, not from the rectangle the page gave.
void CRowDspFunc::Layout() {
    m_rcNormal = m_rcRow;
    m_rcSelected = m_rcRow;
    m_rcNormal.left += kNormalIndent;
    m_rcNormal.right = m_rcNormal.left + WidthOf(g_pTitleNormal);
    m_rcNormal.bottom = m_rcNormal.top + HeightOf(g_pTitleNormal);
    m_rcSelected.right = m_rcSelected.left + WidthOf(g_pTitleSelected);
    m_rcSelected.bottom = m_rcSelected.top + HeightOf(g_pTitleSelected);
    m_rcRow = m_rcSelected;
}

BOOL CRowDspFunc::Contains(int x, int y) const {
    const RECT r = CurrentRect();
    POINT pt = {x, y};
    return ::PtInRect(&r, pt);
}

RECT CRowDspFunc::GetTitleRect() const {
    if (m_bSelected)
        return MakeRect(m_rcSelected.right - kSelectedTitleStrip, m_rcSelected.top, m_rcSelected.right,
                        m_rcSelected.bottom);
    return MakeRect(m_rcNormal.left + kNormalCheckWidth, m_rcNormal.top, m_rcNormal.right, m_rcNormal.bottom);
}

RECT CRowDspFunc::GetCheckRect() const {
    if (m_bSelected)
        return MakeRect(m_rcSelected.left, m_rcSelected.top, m_rcSelected.left + kSelectedCheckWidth,
                        m_rcSelected.bottom);
    return MakeRect(m_rcNormal.left, m_rcNormal.top, m_rcNormal.left + kNormalCheckWidth, m_rcNormal.bottom);
}

BOOL CRowDspFunc::OnLButtonDown(UINT, int x, int y) {
    if (!m_bEnabled || !Contains(x, y) || !m_bUsable) return FALSE;
    POINT pt = {x, y};
    const RECT title = GetTitleRect();
    const RECT check = GetCheckRect();
    HWND parent = m_pParent ? m_pParent->GetSafeHwnd() : NULL;
    if (::PtInRect(&title, pt)) {
        if (parent) ::PostMessageA(parent, UsrMsg_RowClick, WPARAM(m_nFuncId), 1);
    } else if (::PtInRect(&check, pt)) {
        if (parent) ::PostMessageA(parent, UsrMsg_RowClick, WPARAM(m_nFuncId), 0);
    }
    return TRUE;
}

BOOL CRowDspFunc::Draw(CDC *pDC) {
    if (!pDC || !pDC->GetSafeHdc() || !m_bEnabled) return FALSE;
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    const int x0 = CurrentRect().left;

    Gdiplus::Bitmap *background = m_bSelected ? g_pTitleSelected : g_pTitleNormal;
    if (background && background->GetWidth())
        graphics.DrawImage(background, x0, int(m_rcRow.top), int(background->GetWidth()),
                           int(background->GetHeight()));

    Gdiplus::Bitmap *check = NULL;
    if (m_nKind == kDspRowCheckBox) check = m_bChecked ? g_pCheckChecked : g_pCheckNormal;
    if (check && check->GetWidth()) {
        const int side = int(check->GetWidth());
        const int left = m_bSelected ? int(m_rcRow.left) + 5 : x0 + 3;
        const Gdiplus::Rect box(left, int(m_rcRow.top) + 3, side, side);
        Gdiplus::ImageAttributes faded;
        if (!m_bUsable) {
            Gdiplus::ColorMatrix m{};
            for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
            m.m[3][3] = 0.2f;
            faded.SetColorMatrix(&m);
        }
        graphics.DrawImage(check, box, 0, 0, side, int(check->GetHeight()), Gdiplus::UnitPixel,
                           m_bUsable ? NULL : &faded);
    }

    LOGFONTA lf;
    TitleFont(&lf);
    Gdiplus::Font font(pDC->GetSafeHdc(), &lf);
    Gdiplus::SolidBrush brush(Gdiplus::Color(!m_bUsable ? kTextUnusable
                                             : m_bSelected ? kTextSelected
                                                           : kTextNormal));
    const POINT origin = TextOrigin();
    DrawSkinTextAt(&graphics, origin.x, origin.y, ShownTitle(), &font, &brush);
    return TRUE;
}

RECT CRowDspFunc::GetTextRect(CDC *pDC) const {
    const POINT origin = TextOrigin();
    RECT r = {origin.x, origin.y, origin.x, origin.y};
    if (!pDC || !pDC->GetSafeHdc()) return r;
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    LOGFONTA lf;
    TitleFont(&lf);
    Gdiplus::Font font(pDC->GetSafeHdc(), &lf);
    const POINT size = MeasureSkinText(&graphics, ShownTitle(), &font, NULL, 0);
    r.right += size.x;
    r.bottom += size.y;
    return r;
}

CString CRowDspFunc::ShownTitle() const {
    CString title;
    GetDspFunctionTitle(title, m_nFuncId);
    return EllipsizeText(title, theApp.m_wPrimaryLanguage == kLangRussian ? kTitleCharsRussian : kTitleChars);
}

void CRowDspFunc::TitleFont(LOGFONTA *pFont) {
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    *pFont = LOGFONTA{};
    pFont->lfHeight = ::MulDiv(9984 / dpi, dpi, 72) / 10;
    pFont->lfWeight = FW_BOLD;
    lstrcpynA(pFont->lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
}

POINT CRowDspFunc::TextOrigin() const {
    const POINT origin = {m_bSelected ? m_rcRow.left + 23 : CurrentRect().left + 18, m_rcRow.top + 2};
    return origin;
}

void GetDspFunctionTitle(CString &out, int nFuncId) {
    const char *key = NULL;
    switch (nFuncId) {
    case kDspFuncDolbyHeadphone: key = "IDS_DSP_FUNC_LIST_DH"; break;
    case kDspFuncDolbyVirtualSpeaker: key = "IDS_DSP_FUNC_LIST_DVS"; break;
    case kDspFuncShifter: key = "IDS_DSP_FUNC_LIST_SHIFTER"; break;
    case kDspFuncProLogicIIx: key = "IDS_DSP_FUNC_LIST_PROLOGIC_IIx"; break;
    case kDspFuncDtsNeo: key = "IDS_DSP_FUNC_LIST_DTS_NEO"; break;
    case kDspFuncSpeakerTest: key = "IDS_DSP_FUNC_LIST_SPEAKER_TEST"; break;
    default: break;
    }
    out = key ? theApp.GetResString(key) : CString();
}
