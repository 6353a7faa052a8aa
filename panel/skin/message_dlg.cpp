#include "message_dlg.h"

#include "board_identification.h"
#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

const int kButtonHeight = 28;

CString SkinPath(LPCSTR relative) { return theApp.m_strSkinRoot + relative; }

int SkinStyleOfBoard(int board) {
    if (board == kBoardPavik) return kMessageSkinSorva;
    if (board == kBoardCorvelTrusk || board == kBoardCorvelTrova) return kMessageSkinTrusk;
    return kMessageSkinPlain;
}

void MoveRect(RECT *r, int dx) {
    r->left += dx;
    r->right += dx;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMessageDlg, CSkinDialog)
    ON_COMMAND(IDYES, &CMessageDlg::OnYes)
    ON_COMMAND(IDOK, &CMessageDlg::OnOK)
    ON_COMMAND(IDNO, &CMessageDlg::OnNo)
    ON_COMMAND(IDRETRY, &CMessageDlg::OnRetry)
    ON_COMMAND(IDC_MESSAGE_CLOSE, &CMessageDlg::OnCloseButton)
    ON_WM_PAINT()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMessageDlg::CMessageDlg(CWnd *pParent)
    : CSkinDialog(IDD_MESSAGE_DLG, pParent), m_nSkinStyle(kMessageSkinPlain), m_bShowIcon(FALSE), m_pIcon(NULL),
      m_bRegisterOpen(TRUE), m_nButtonStyle(kMessageButtonsOk), m_rcSlot1(), m_rcSlot2(), m_rcClose(), m_nWidth(0),
      m_nHeight(0), m_strWindowTitle("VT_MessageDlg_Wnd_Title"),
      m_strCaption(theApp.GetResString("IDS_MESSAGEBOX_DEFAULT_CAPTION")),
      m_strContent(theApp.GetResString("IDS_MESSAGEBOX_DEFAULT_CONTENT")), m_rcContent(), m_crTitle(0xFFFFFF),
      m_crText(0), m_strBackground(SkinPath("Common\\Dialog.jpg")) {
    m_nSkinStyle = SkinStyleOfBoard(GetPCIDeviceType());
    if (m_nSkinStyle != kMessageSkinPlain) {
        const CString folder = StyleFolder();
        m_strBackground = SkinPath(folder + "Dialog.jpg");
        m_strMask = SkinPath(folder + "Dialog_Mask.bmp");
        // Loaded as named: a missing icon leaves an empty bitmap, which draws nothing.
        CSkinWideText icon(SkinPath(folder + "icon_Warning2.png"));
        m_pIcon = new Gdiplus::Bitmap(icon.Get());
    }
}

CMessageDlg::~CMessageDlg() { delete m_pIcon; }

CWnd *CMessageDlg::CreateCheckBox(const CString &text, const CRect &box, UINT id, CFont *font) {
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_MULTILINE | BS_TOP | BS_AUTOCHECKBOX;
    if (m_nSkinStyle != kMessageSkinSorva && m_nSkinStyle != kMessageSkinTrusk) {
        CButton *plain = new CButton;
        plain->Create(text, style, box, this, id);
        return plain;
    }
    CxSkinButton *skinned = new CxSkinButton;
    skinned->Create(text, style, box, this, id);
    skinned->UpdateBgDC(GetSkinDC(), 0, 0);
    const CString folder = StyleFolder();
    skinned->SetImageFiles(ResolveSkinFile(theApp.m_strSkinRoot + folder + "checkbox_on.png"),
                           ResolveSkinFile(theApp.m_strSkinRoot + folder + "checkbox_off.png"), "NULL", "NULL", "", "",
                           0, 0, 0);
    skinned->SendMessage(WM_SETFONT, WPARAM(font->GetSafeHandle()), TRUE);
    skinned->m_crText = RGB(0, 0, 0);
    return skinned;
}

CString CMessageDlg::StyleFolder() const {
    if (m_nSkinStyle == kMessageSkinSorva) return "SorvaUI\\";
    if (m_nSkinStyle == kMessageSkinTrusk) return "Trusk\\";
    return "";
}

void CMessageDlg::SetButtonStyle(int style) {
    const bool known = style == kMessageButtonsOkCancel || style == kMessageButtonsYesNoCancel ||
                       style == kMessageButtonsYesNo || style == kMessageButtonsRetryCancel;
    m_nButtonStyle = known ? style : kMessageButtonsOk;
}

void CMessageDlg::SetBackground(CString path) {
    m_strBackground = path;
    if (m_nSkinStyle == kMessageSkinSorva) {
        m_nSkinStyle = kMessageSkinPlain;
        m_strMask.Empty();
    }
}

BOOL CMessageDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    if (m_bRegisterOpen) theApp.AddOpenDialog(this);
    SetSkin(ResolveSkinFile(m_strBackground), m_strMask.IsEmpty() ? CString() : ResolveSkinFile(m_strMask));
    SetWindowText(m_strWindowTitle);
    m_nWidth = GetSkinWidth();
    m_nHeight = GetSkinHeight();
    const int W = m_nWidth, H = m_nHeight;

    int width = 70;
    if (m_nSkinStyle == kMessageSkinSorva) {
        m_rcContent = RECT{23, 48, W - 23, 180};
        width = 105;
    } else {
        m_rcContent = RECT{25, 48, 310, 150};
    }
    CDC *pDC = GetDC();
    const int dpiY = pDC ? pDC->GetDeviceCaps(LOGPIXELSY) : 96;
    if (pDC) ReleaseDC(pDC);
    m_fontContent.CreatePointFont(9600 / (dpiY ? dpiY : 96), theApp.m_strFaceName);

    m_rcSlot1.left = W / 3 - width / 2;
    m_rcSlot1.right = m_rcSlot1.left + width;
    m_rcSlot1.top = H - 40;
    m_rcSlot1.bottom = H - 12;
    m_rcSlot2 = m_rcSlot1;
    MoveRect(&m_rcSlot2, W / 3);

    CreateButton(&m_btnOK, "OK", m_rcSlot1, IDOK);
    if (m_nSkinStyle != kMessageSkinPlain) GiveSkinImages(&m_btnOK);
    CreateButton(&m_btnYes, "Yes", m_rcSlot1, IDYES);
    CreateButton(&m_btnRetry, "Retry", m_rcSlot1, IDRETRY);
    CreateButton(&m_btnNo, "No", m_rcSlot2, IDNO);
    CreateButton(&m_btnCancel, "Cancel", m_rcSlot2, IDCANCEL);
    if (m_nSkinStyle != kMessageSkinPlain) GiveSkinImages(&m_btnCancel);
    ShowButtons();

    m_rcClose = RECT{W - 32, 0, W - 5, 27};
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, m_rcClose, this, IDC_MESSAGE_CLOSE);
    m_btnClose.SetImageFiles(ResolveSkinFile(SkinPath("Common\\IconClose_Normal.png")),
                             ResolveSkinFile(SkinPath("Common\\Btn5_Normal.png")),
                             ResolveSkinFile(SkinPath("Common\\Btn5_Down.png")),
                             ResolveSkinFile(SkinPath("Common\\Btn5_Over.png")), "", "", 0, 0, 0);
    m_btnClose.UpdateBgDC(GetSkinDC(), 0, 0);
    return TRUE;
}

void CMessageDlg::CreateButton(CxSkinButton *pButton, LPCSTR text, const RECT &rect, UINT id) {
    pButton->Create("", WS_CHILD | BS_PUSHBUTTON, rect, this, id);
    pButton->SetWindowText(text);
    pButton->UpdateBgDC(GetSkinDC(), 0, 0);
}

void CMessageDlg::GiveSkinImages(CxSkinButton *pButton) {
    const CString folder = StyleFolder();
    pButton->SetImageFiles("", ResolveSkinFile(SkinPath(folder + "Btn1_Normal.png")),
                           ResolveSkinFile(SkinPath(folder + "Btn1_Down.png")),
                           ResolveSkinFile(SkinPath(folder + "Btn1_Over.png")), "", "", 0, 0, 0);
    pButton->m_crText = RGB(0, 0, 0);
}

void CMessageDlg::ShowButtons() {
    const int W = m_nWidth;
    const int width = m_rcSlot1.right - m_rcSlot1.left;
    auto place = [&](CxSkinButton *pButton, int left) {
        pButton->SetWindowPos(NULL, left, m_rcSlot1.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pButton->UpdateBgDC(GetSkinDC(), 0, 0);
        pButton->ShowWindow(SW_SHOW);
    };
    switch (m_nButtonStyle) {
    case kMessageButtonsOkCancel:
        m_btnOK.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
        break;
    case kMessageButtonsYesNoCancel: {
        const int left = W / 4 - width / 2;
        place(&m_btnYes, left);
        place(&m_btnNo, left + W / 4);
        place(&m_btnCancel, left + 2 * (W / 4));
        break;
    }
    case kMessageButtonsYesNo:
        m_btnYes.ShowWindow(SW_SHOW);
        m_btnNo.ShowWindow(SW_SHOW);
        break;
    case kMessageButtonsRetryCancel:
        m_btnRetry.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
        break;
    default: place(&m_btnOK, W / 2 - width / 2); break;
    }
}

void CMessageDlg::OnPaint() {
    CPaintDC dc(this);
    DrawTitle(&dc);
    DrawBody(&dc);
    FocusDefaultButton();
}

void CMessageDlg::DrawTitle(CDC *pDC) {
    CFont font;
    const int dpiY = pDC->GetDeviceCaps(LOGPIXELSY);
    font.CreatePointFont(11520 / (dpiY ? dpiY : 96), theApp.m_strFaceName, pDC);
    CFont *pOld = pDC->SelectObject(&font);
    pDC->SetTextColor(m_crTitle);
    pDC->SetBkMode(TRANSPARENT);
    // Twice, one pixel apart: thicker strokes.
    pDC->TextOut(20, 3, m_strCaption);
    pDC->TextOut(21, 3, m_strCaption);
    pDC->SelectObject(pOld);
}

void CMessageDlg::DrawBody(CDC *pDC) {
    RECT text = m_rcContent;
    if (m_bShowIcon && m_pIcon) {
        const int width = int(m_pIcon->GetWidth());
        if (width > 0) {
            Gdiplus::Graphics graphics(pDC->GetSafeHdc());
            graphics.DrawImage(m_pIcon, int(m_rcContent.left), int(m_rcContent.top), width, int(m_pIcon->GetHeight()));
        }
        text.left += width + 5;
        text.top += 20;
    }
    CFont *pOld = pDC->SelectObject(&m_fontContent);
    pDC->SetTextColor(m_crText);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(m_strContent, &text, DT_WORDBREAK);
    pDC->SelectObject(pOld);
}

void CMessageDlg::FocusDefaultButton() {
    CxSkinButton *pButton = &m_btnOK;
    if (m_nButtonStyle == kMessageButtonsYesNoCancel || m_nButtonStyle == kMessageButtonsYesNo) pButton = &m_btnYes;
    else if (m_nButtonStyle == kMessageButtonsRetryCancel) pButton = &m_btnRetry;
    if (::IsWindow(pButton->GetSafeHwnd())) pButton->SetFocus();
}

LRESULT CMessageDlg::OnNcHitTest(CPoint point) {
    LRESULT hit = CSkinDialog::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CMessageDlg::OnYes() { EndDialog(IDYES); }
void CMessageDlg::OnOK() { EndDialog(IDOK); }
void CMessageDlg::OnNo() { EndDialog(IDNO); }
void CMessageDlg::OnRetry() { EndDialog(IDRETRY); }
void CMessageDlg::OnCloseButton() { OnCancel(); }

void CMessageDlg::OnDestroy() {
    CSkinDialog::OnDestroy();
    m_fontContent.DeleteObject();
    if (m_bRegisterOpen) theApp.RemoveOpenDialog(this);
}

// ---- CWarningDlg ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWarningDlg, CMessageDlg)
END_MESSAGE_MAP()

CWarningDlg::CWarningDlg(CWnd *pParent) : CMessageDlg(pParent) {}

BOOL CWarningDlg::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    if (m_nSkinStyle == kMessageSkinSorva) m_bShowIcon = TRUE;
    return TRUE;
}
