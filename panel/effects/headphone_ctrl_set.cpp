#include "headphone_ctrl_set.h"

#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const UINT kRoomCommands[3] = {IDC_DH_ROOM_1, IDC_DH_ROOM_2, IDC_DH_ROOM_3};
const int kRoomValues[3] = {1, 2, 3};
const char *const kRoomKeys[3] = {"IDS_DSP_DH_ROOM_1", "IDS_DSP_DH_ROOM_2", "IDS_DSP_DH_ROOM_3"};
const char *const kRoomPictures[3] = {"DH1.png", "DH2.png", "DH3.png"};
const UINT kModeCommands[2] = {IDC_DVS_MODE_1, IDC_DVS_MODE_2};
const int kModeValues[2] = {5, 6};
const char *const kModeKeys[2] = {"IDS_DSP_DVS_ROOM_1", "IDS_DSP_DVS_ROOM_2"};
const char *const kModePictures[2] = {"DVS_1.png", "DVS_2.png"};

const HeadphoneRoomTables kTables[2] = {
    {3, kRoomCommands, kRoomValues, kRoomKeys, kRoomPictures},
    {2, kModeCommands, kModeValues, kModeKeys, kModePictures},
};

const int kSpeakerHeadphones = 1;
const int kSpeakerTwo = 4;
const int kSpeakerTwoAlt = 0x140004;

CString PictureFolder() { return theApp.m_strSkinRoot + "DSP\\DH\\"; }

int Dpi() { return theApp.m_nDpi > 0 ? theApp.m_nDpi : 96; }

}  // namespace

const HeadphoneRoomTables &HeadphoneRoomTables::Of(int kind) { return kTables[kind == 0 ? 0 : 1]; }

CCtrlSetDolbyRoom::CCtrlSetDolbyRoom()
    : m_pPage(NULL), m_pBackBuffer(NULL), m_bShown(FALSE), m_rcSet{}, m_pRoomImage{}, m_pModeImage{}, m_nKind(2), m_nIndex(-1) {}

CCtrlSetDolbyRoom::~CCtrlSetDolbyRoom() {
    for (Gdiplus::Bitmap *&image : m_pRoomImage) {
        delete image;
        image = NULL;
    }
    for (Gdiplus::Bitmap *&image : m_pModeImage) {
        delete image;
        image = NULL;
    }
}

void CCtrlSetDolbyRoom::Create(RECT rect, CWnd *pPage, CDC *pBackBuffer) {
    m_rcSet = rect;
    m_pPage = pPage;
    m_pBackBuffer = pBackBuffer;
    const int fontSize = 7680 / Dpi();
    // Above the set's top edge, side by side.
    CRect first(rect.left + 10, rect.top - 16, rect.left + 48, rect.top - 1);
    for (int i = 0; i < 3; ++i) {
        CRect r = first;
        r.OffsetRect(50 * i, 0);
        CString caption;
        caption.Format("DH-%d", i + 1);
        CxSkinButton &b = m_btnRoom[i];
        b.Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, pPage, kRoomCommands[i]);
        b.UseSharedStyle(7);
        b.m_nFontSize = fontSize;
        b.SetTipText(theApp.GetResString(kRoomKeys[i]));
        if (pBackBuffer) b.UpdateBgDC(pBackBuffer, r.left, r.top);
    }
    for (int i = 0; i < 2; ++i) {
        CRect r = first;
        r.OffsetRect(45 * i, 0);
        CString normal, checked;
        normal.Format("Icon_DVS%d_normal.png", i + 1);
        checked.Format("Icon_DVS%d_checked.png", i + 1);
        CxSkinButton &b = m_btnMode[i];
        b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, pPage, kModeCommands[i]);
        b.UseSharedStyle(7);
        b.SetNormalImage(ResolveSkinFile(PictureFolder() + normal));
        b.SetCheckedImage(ResolveSkinFile(PictureFolder() + checked));
        b.SetTipText(theApp.GetResString(kModeKeys[i]));
        if (pBackBuffer) b.UpdateBgDC(pBackBuffer, r.left, r.top);
    }
}

int CCtrlSetDolbyRoom::ReadSpeakerKind() {
    int kind = 2, code = 0;
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetSpkData(&code)) {
        if (code == kSpeakerHeadphones)
            kind = 0;
        else if (code == kSpeakerTwo || code == kSpeakerTwoAlt)
            kind = 1;
    }
    return kind;
}

BOOL CCtrlSetDolbyRoom::ReadSwitch() {
    int on = 0;
    const BOOL read = m_nKind == 0 ? CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &on)
                                   : CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &on);
    return read && on;
}

int CCtrlSetDolbyRoom::AccessValue() {
    const HeadphoneRoomTables &t = HeadphoneRoomTables::Of(m_nKind);
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int value = 0;
    const BOOL read = m_nKind == 0 ? driver->VTSUP_W_GetDolbyHeadphoneRoomType(&value)
                                   : driver->GetDolbyVirtualSpeakerMode(&value);
    if (!read) return -1;
    for (int i = 0; i < t.count; ++i)
        if (t.values[i] == value) return i;
    VtLogPrintf(m_nKind == 0 ? "VTSUP_W_GetDolbyHeadphoneRoomType: %d, illeagal, use default %d\n"
                             : "VTSUP_W_GetDolbyVirtualSpeakerMode: %d, illeagal, use default %d\n",
                value, t.values[0]);
    return 0;
}

BOOL CCtrlSetDolbyRoom::WriteValue(int value) {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    return m_nKind == 0 ? driver->VTSUP_W_SetDolbyHeadphoneRoomType(value)
                        : driver->VTSUP_W_SetDolbyVirtualSpeakerMode(value);
}

CxSkinButton *CCtrlSetDolbyRoom::Button(int kind, int index) {
    return kind == 0 ? &m_btnRoom[index] : &m_btnMode[index];
}

void CCtrlSetDolbyRoom::Show(BOOL bVisible) {
    m_bShown = bVisible;
    const int kind = ReadSpeakerKind();
    m_nKind = kind;
    for (CxSkinButton &b : m_btnRoom)
        if (b.GetSafeHwnd()) b.ShowWindow(bVisible && kind == 0 ? SW_SHOW : SW_HIDE);
    for (CxSkinButton &b : m_btnMode)
        if (b.GetSafeHwnd()) b.ShowWindow(bVisible && kind == 1 ? SW_SHOW : SW_HIDE);
    if (bVisible) Refresh();
}

void CCtrlSetDolbyRoom::Refresh() {
    m_nKind = ReadSpeakerKind() == 0 ? 0 : 1;
    if (m_bShown) {
        const BOOL on = ReadSwitch();
        const int index = m_nIndex = AccessValue();
        const HeadphoneRoomTables &t = HeadphoneRoomTables::Of(m_nKind);
        for (int i = 0; i < t.count; ++i) {
            CxSkinButton *b = Button(m_nKind, i);
            if (!b->GetSafeHwnd()) continue;
            b->EnableWindow(on);
            b->SetChecked(i == index);
        }
    }
    InvalidateSet();
}

void CCtrlSetDolbyRoom::InvalidateSet() {
    if (m_pPage && m_pPage->GetSafeHwnd()) m_pPage->InvalidateRect(&m_rcSet, FALSE);
}

BOOL CCtrlSetDolbyRoom::OnCommand(UINT id) {
    for (int kind = 0; kind < 2; ++kind) {
        const HeadphoneRoomTables &t = HeadphoneRoomTables::Of(kind);
        for (int i = 0; i < t.count; ++i) {
            if (t.commands[i] != id) continue;
            if (Button(kind, i)->m_bSelected) return FALSE;
            // The value goes to the setting of the speakers present, whichever button sent it.
            WriteValue(t.values[i]);
            Refresh();
            InvalidateSet();
            return TRUE;
        }
    }
    return TRUE;
}

Gdiplus::Bitmap *CCtrlSetDolbyRoom::GetRoomImage(int index) {
    const HeadphoneRoomTables &t = HeadphoneRoomTables::Of(m_nKind);
    if (index < 0 || index >= t.count) return NULL;
    Gdiplus::Bitmap *&slot = m_nKind == 0 ? m_pRoomImage[index] : m_pModeImage[index];
    if (!slot) slot = LoadImageFile(ResolveSkinFile(PictureFolder() + t.pictures[index]));
    return slot;
}

void CCtrlSetDolbyRoom::Draw(CDC *pDC) {
    if (!m_bShown || !pDC) return;
    m_nKind = m_nKind == 0 ? 0 : 1;
    const BOOL on = ReadSwitch();
    const int index = m_nIndex;
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    if (Gdiplus::Bitmap *picture = GetRoomImage(index)) {
        const int w = int(picture->GetWidth()), h = int(picture->GetHeight());
        m_rcSet.right = m_rcSet.left + w;
        m_rcSet.bottom = m_rcSet.top + h;
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        Gdiplus::ImageAttributes grey;
        if (!on) {
            Gdiplus::ColorMatrix m = GreyMatrix();
            grey.SetColorMatrix(&m);
        }
        g.DrawImage(picture, Gdiplus::Rect(m_rcSet.left, m_rcSet.top, w, h), 0, 0, w, h, Gdiplus::UnitPixel,
                    on ? NULL : &grey);
    }
    DrawTitle(&g, pDC->GetSafeHdc(), on, index);
}

void CCtrlSetDolbyRoom::DrawTitle(Gdiplus::Graphics *pGraphics, HDC hdc, BOOL bOn, int index) {
    m_strTitle = m_nKind == 0 ? "Dolby Headphone" : "Dolby Virtual Speaker";
    if (bOn && index >= 0) {
        const CString text = theApp.GetResString(HeadphoneRoomTables::Of(m_nKind).keys[index]);
        if (!text.IsEmpty()) m_strTitle = text;
    }
    const Gdiplus::ARGB colour = !bOn ? 0x96808080 : m_nKind == 0 ? 0x96FF6464 : 0x96FFFF00;
    const int dpi = Dpi();
    LOGFONTA lf = {};
    lf.lfHeight = MulDiv(9216 / dpi, dpi, 72) / 10;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
    Gdiplus::Font font(hdc, &lf);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const CSkinWideText text(m_strTitle);
    Gdiplus::RectF box;
    pGraphics->MeasureString(text.Get(), text.Length(), &font, Gdiplus::PointF(0, 0), &box);
    const float x = float(m_rcSet.left) + (float(m_rcSet.right - m_rcSet.left) - box.Width) / 2;
    const float y = float(m_rcSet.bottom) - 5 - box.Height;
    pGraphics->DrawString(text.Get(), text.Length(), &font, Gdiplus::PointF(x, y), &brush);
}
