#include "kesso_dlg_custom.h"

#include <string.h>

#include "kesso_connect.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const char kFolder[] = "KESSO\\";
const int kDialogFontScale = 9216;
const COLORREF kCaptionColour = RGB(60, 130, 220);
const char *const kLabelKeys[KESSO_VALUE_COUNT] = {"IDS_KESSO_CUSTOM_Birghtness", "IDS_KESSO_CUSTOM_Saturation",
                                                   "IDS_KESSO_CUSTOM_Hue", "IDS_KESSO_CUSTOM_Contrast",
                                                   "IDS_KESSO_CUSTOM_Sharpness"};
const int kInitialValues[KESSO_VALUE_COUNT] = {0, 25, 50, 75, 100};

CString SkinFile(LPCSTR name) { return ResolveSkinFile(theApp.m_strSkinRoot + kFolder + name); }

}  // namespace

BEGIN_MESSAGE_MAP(CKessoDlgCustom, CMessageDlg)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDOK, &CKessoDlgCustom::OnOK)
END_MESSAGE_MAP()

CKessoDlgCustom::CKessoDlgCustom(CWnd *pParent)
    : CMessageDlg(pParent), m_pValueFont(NULL), m_nType(0), m_pTarget(NULL), m_pInput(NULL), m_pSlideBar(NULL),
      m_pSlideBtn(NULL) {
    m_strWindowTitle = "Custom";
    m_strContent = "";
    SetBackground(theApp.m_strSkinRoot + kFolder + "Dialog.jpg");
    SetButtonStyle(kMessageButtonsOkCancel);
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) {
        m_nValues[i] = kInitialValues[i];
        m_rcLabels[i] = m_rcValues[i] = RECT{0, 0, 0, 0};
    }
}

CKessoDlgCustom::~CKessoDlgCustom() {
    delete m_pInput;
    delete m_pSlideBar;
    delete m_pSlideBtn;
    delete m_pValueFont;
}

void CKessoDlgCustom::SetModeParam(int type, CKesso_Mode_Param *pMode) {
    m_nType = type;
    m_pTarget = pMode;
    CKesso_Mode_Param::CloneData(pMode, &m_Working);
    switch (type) {
    case KESSO_TYPE_PHOTO: m_strCaption = theApp.GetResString("IDS_KESSO_PHOTO_MODE_TITLE"); break;
    case KESSO_TYPE_VIDEO: m_strCaption = theApp.GetResString("IDS_KESSO_VIDEO_MODE_TITLE"); break;
    case KESSO_TYPE_GAME: m_strCaption = theApp.GetResString("IDS_KESSO_GAME_MODE_TITLE"); break;
    default: m_strCaption = "Mode"; break;
    }
}

BOOL CKessoDlgCustom::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    m_fontDialog.CreatePointFont(kDialogFontScale / dpi, theApp.m_strFaceName);
    m_strTitle = theApp.GetResString("IDS_KESSO_CUSTOM_Setting");
    m_strBaseLabel = theApp.GetResString("IDS_KESSO_CUSTOM_BaseOn");

    m_editName.CreateEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                        CRect(30, 70, 186, 90), this, IDC_KESSO_CUSTOM_NAME);
    m_editName.SetFont(&m_fontDialog);
    m_cbnBase.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(300, 70, 420, 170), this, IDC_KESSO_CUSTOM_BASE);
    m_cbnBase.SetFont(&m_fontDialog);
    m_cbnBase.ResetContent();
    for (int index = 0; index < 2; ++index) {
        CString name;
        if (!GetBaseNameByIndex(&name, m_nType, index)) name = index == 0 ? "BaseA" : "BaseB";
        m_cbnBase.AddString(name);
    }
    m_cbnBase.SetCurSel(0);

    m_pInput = LoadImageFile(SkinFile("input.png"));
    m_pSlideBar = LoadImageFile(SkinFile("SlideBar.png"));
    m_pSlideBtn = LoadImageFile(SkinFile("SlideBtn_Normal.png"));
    m_pValueFont = new Gdiplus::Font(L"Tahoma", 11.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);

    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) {
        const int top = 110 + 25 * i;
        m_rcLabels[i] = RECT{10, top, 145, top + 16};
        m_strLabels[i] = theApp.GetResString(kLabelKeys[i]);
        const RECT slider = {155, top, 361, top + 21};
        m_sliders[i].m_nStyle = CMySlider::STYLE_HORIZONTAL;
        m_sliders[i].Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(slider), this, IDC_KESSO_CUSTOM_SLIDER + i);
        m_sliders[i].SetSkin(m_pSlideBar, m_pSlideBar, m_pSlideBtn, GetSkinDC()->GetSafeHdc(), slider);
        m_sliders[i].SetRange(0, 100, m_nValues[i]);
        m_rcValues[i] = RECT{380, top, 424, top + 19};
    }
    DrawLabels();
    ShowModeParam(m_Working);
    RequestValues();
    return TRUE;
}

void CKessoDlgCustom::DrawLabels() {
    CDC *pDC = GetSkinDC();
    if (pDC == NULL || pDC->GetSafeHdc() == NULL) return;
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    CSkinWideText face(theApp.m_strFaceName);
    Gdiplus::Font caption(face.Get(), 13.0f, Gdiplus::FontStyleBold | Gdiplus::FontStyleItalic, Gdiplus::UnitPixel);
    Gdiplus::Font label(face.Get(), 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush blue(Gdiplus::Color(GetRValue(kCaptionColour), GetGValue(kCaptionColour),
                                            GetBValue(kCaptionColour)));
    Gdiplus::SolidBrush black(Gdiplus::Color(0, 0, 0));
    CSkinWideText title(m_strTitle), base(m_strBaseLabel);
    g.DrawString(title.Get(), -1, &caption, Gdiplus::PointF(25, 50), &blue);
    g.DrawString(base.Get(), -1, &caption, Gdiplus::PointF(300, 50), &blue);
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) {
        CSkinWideText text(m_strLabels[i]);
        Gdiplus::RectF bounds;
        g.MeasureString(text.Get(), -1, &label, Gdiplus::PointF(0, 0), &bounds);
        const RECT &r = m_rcLabels[i];
        const float x = float(r.left) + (float(r.right - r.left) - bounds.Width) / 2 + 10;
        g.DrawString(text.Get(), -1, &label, Gdiplus::PointF(x, float(r.top)), &black);
        if (m_pInput)
            g.DrawImage(m_pInput, int(m_rcValues[i].left), int(m_rcValues[i].top), int(m_pInput->GetWidth()),
                        int(m_pInput->GetHeight()));
    }
}

void CKessoDlgCustom::ShowModeParam(const CKesso_Mode_Param &mode) {
    m_editName.SetWindowText(mode.m_strName);
    if (mode.m_nBaseOn == 0 || mode.m_nBaseOn == 1) m_cbnBase.SetCurSel(mode.m_nBaseOn);
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) {
        m_nValues[i] = mode.Value(i);
        m_sliders[i].SetPos(m_nValues[i]);
    }
}

void CKessoDlgCustom::Send(int behavior, int value, LPCSTR text) {
    LumarLinkRecord record;
    memset(&record, 0, sizeof(record));
    record.Parameter = SPPARAM_CUSTOM;
    record.Behavior = behavior;
    record.Value = value;
    lstrcpynA(record.String, text ? text : "", sizeof(record.String));
    CKesso_Connect::GetInstance()->SendRecord(&record);
}

void CKessoDlgCustom::RequestValues() {
    Send(SPCUSTOM_GET_NAME, 0);
    Send(SPCUSTOM_GET_BASE, 0);
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) Send(SPCUSTOM_GET_BRIGHTNESS + 2 * i, 0);
}

int CKessoDlgCustom::RowOfSlider(HWND hSlider) const {
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i)
        if (m_sliders[i].GetSafeHwnd() == hSlider) return i;
    return -1;
}

int CKessoDlgCustom::ValueTextLeft(const RECT &rcValue, int value) {
    const int digits = value >= 100 || value <= -10 ? 3 : (value >= 10 || value < 0 ? 2 : 1);
    return rcValue.left + 16 - 3 * (digits - 1);
}

LRESULT CKessoDlgCustom::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MYSLIDER_CHANGED || message == WM_MYSLIDER_BUTTONUP) {
        CMySlider *slider = reinterpret_cast<CMySlider *>(wParam);
        const int i = slider ? RowOfSlider(slider->GetSafeHwnd()) : -1;
        if (i < 0) return 0;
        if (message == WM_MYSLIDER_CHANGED) {
            if (m_nValues[i] != slider->m_nPos) {
                m_nValues[i] = slider->m_nPos;
                InvalidateRect(&m_rcValues[i], FALSE);
            }
        } else {
            m_Working.Value(i) = m_nValues[i];
            VtLogPrintf("[kesso custom] sld(%d) change, old(%d), cur(%d) \n", i, m_pTarget ? m_pTarget->Value(i) : 0,
                        m_nValues[i]);
            Send(SPCUSTOM_SET_BRIGHTNESS + 2 * i, m_nValues[i]);
        }
        return 0;
    }
    return CMessageDlg::WindowProc(message, wParam, lParam);
}

BOOL CKessoDlgCustom::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_KESSO_CUSTOM_BASE && HIWORD(wParam) == CBN_SELCHANGE) {
        const int sel = m_cbnBase.GetCurSel();
        VtLogPrintf("[kesso custom] baseon combo change, old(%d), cur(%d) \n", m_pTarget ? m_pTarget->m_nBaseOn : 0,
                    sel);
        m_Working.m_nBaseOn = sel;
        Send(SPCUSTOM_SET_BASE, sel);
        return TRUE;
    }
    return CMessageDlg::OnCommand(wParam, lParam);
}

void CKessoDlgCustom::OnOK() {
    CString name;
    m_editName.GetWindowText(name);
    VtLogPrintf("[kesso custom] name change, old(%s), cur(%s) \n", LPCSTR(m_Working.m_strName), LPCSTR(name));
    m_Working.m_strName = name;
    CKesso_Mode_Param::CloneData(&m_Working, m_pTarget);
    Send(SPCUSTOM_SET_NAME, 0, name);
    EndDialog(IDOK);
}

void CKessoDlgCustom::ReceiveMsgCopyData(const LumarLinkRecord *pMsg) {
    if (pMsg == NULL) {
        VtLogPrintf("[kesso] Custom::ReceiveMsgCopyData, pMsg==NULL, return \n");
        return;
    }
    if (pMsg->Parameter != SPPARAM_CUSTOM) {
        VtLogPrintf("[kesso] Custom::ReceiveMsgCopyData, not SPPARAM_CUSTOM , return \n");
        return;
    }
    VtLogPrintf("[kesso] Custom::ReceiveMsgCopyData, Behavior(%d), Value(%d), String(%s) \n", pMsg->Behavior,
                pMsg->Value, pMsg->String);
    switch (pMsg->Behavior) {
    case SPCUSTOM_SET_BASE:
        // Only the two bases exist: another number selects nothing.
        if (pMsg->Value != 0 && pMsg->Value != 1) return;
        m_Working.m_nBaseOn = pMsg->Value;
        m_cbnBase.SetCurSel(pMsg->Value);
        return;
    case SPCUSTOM_SET_NAME:
        m_Working.m_strName = pMsg->String;
        m_editName.SetWindowText(pMsg->String);
        return;
    case 5:
    case 7:
    case 9:
    case 11:
    case 13: {
        const int i = (pMsg->Behavior - 5) / 2;
        m_nValues[i] = pMsg->Value;
        m_Working.Value(i) = pMsg->Value;
        m_sliders[i].SetPos(pMsg->Value);
        m_sliders[i].Invalidate(FALSE);
        InvalidateRect(&m_rcValues[i], FALSE);
        return;
    }
    }
}

void CKessoDlgCustom::OnPaint() {
    CPaintDC dc(this);
    DrawTitle(&dc);
    Gdiplus::Graphics g(dc.GetSafeHdc());
    Gdiplus::SolidBrush black(Gdiplus::Color(0, 0, 0));
    for (int i = 0; i < KESSO_VALUE_COUNT; ++i) {
        CString text;
        text.Format("%d%%", m_nValues[i]);
        CSkinWideText wide(text);
        if (m_pInput)
            g.DrawImage(m_pInput, int(m_rcValues[i].left), int(m_rcValues[i].top), int(m_pInput->GetWidth()),
                        int(m_pInput->GetHeight()));
        g.DrawString(wide.Get(), -1, m_pValueFont,
                     Gdiplus::PointF(float(ValueTextLeft(m_rcValues[i], m_nValues[i])), float(m_rcValues[i].top + 3)),
                     &black);
    }
}

void CKessoDlgCustom::OnDestroy() {
    m_fontDialog.DeleteObject();
    CMessageDlg::OnDestroy();
}
