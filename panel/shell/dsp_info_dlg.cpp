#include "dsp_info_dlg.h"

#include "board_identification.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

const char kLegalTitleText[] = "Trademarks\nDTS CONNECT PRODUCTS";
const char kDtsNotice[] =
    "1. Manufactured under license from DTS, Inc. under U.S. Patent Nos. and other U.S. and worldwide "
    "patents issued and pending. DTS, the Symbol, and DTS together with the Symbol are registered "
    "trademarks, and DTS CONNECT, DTS INTERACTIVE and DTS NEO:PC are trademarks of DTS, Inc. The product "
    "includes software. (c) DTS, Inc. All rights reserved.";
const char kAsioTrademark[] = "2. ASIO is a trademark and software of Steinberg Media Technologies GmbH.";
const char kAsioTechnology[] = "3. ASIO Technology by Steinberg Media Technologies GmbH.";
const int kVersionBufferSize = 261;
const UINT kMadeTextId = 0xFFFF;
const int kLogoWidth = 85;
const int kLogoHeight = 50;
// Where each logo sits in the strip of bitmap IDB_DTS_LOGOS.
const int kLogoSourceX = 8;
const int kConnectSourceY = 296;
const int kInteractiveSourceY = 346;
const int kNeoSourceY = 398;

}  // namespace

BEGIN_MESSAGE_MAP(CDSPInfoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDSPInfoDlg::CDSPInfoDlg(CWnd *pParent)
    : CDialog(IDD_DSP_INFO, pParent), m_nMode(kModeDspInfo), m_pText(NULL), m_pLegal(NULL), m_bLogoConnect(FALSE),
      m_bLogoNeo(FALSE), m_bLogoInteractive(FALSE), m_pBackground(NULL) {}

void CDSPInfoDlg::BuildInfoText() {
    m_strInfo.Empty();
    const int board = GetPCIDeviceType();
    const BOOL dtsAllowed = board != kBoardK4 && board != kBoardK2;
    if (m_nMode == kModeLegal) {
        m_strInfo = kLegalTitleText;
        return;
    }
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    BOOL dolby = FALSE;
    int state = 0;
    char version[kVersionBufferSize];
    auto append = [&](const char *line, BOOL read) {
        if (read) m_strInfo += CString(line) + version;
    };
    if (CDSPFuncSDK::IsSpdifStatusSupported(16)) {
        version[0] = 0;
        append("\nDolby Digital Live Version ", driver->VTSUP_W_GetDigitalLiveVersion(version));
        dolby = TRUE;
    }
    if (dtsAllowed && CDSPFuncSDK::IsSpdifStatusSupported(32)) {
        version[0] = 0;
        append("\nDTS Interactive Version ", driver->VTSUP_W_GetDTSInteractiveVersion(version));
    }
    if (CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &state)) {
        version[0] = 0;
        append("\nDolby Headphone Version ", driver->GetDolbyHeadphoneVersion(version));
        dolby = TRUE;
    }
    if (CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &state)) {
        version[0] = 0;
        append("\nDolby Virtual Speaker Version ", driver->VTSUP_W_GetDolbyVirtualSpeakerState(version));
        dolby = TRUE;
    }
    if (CDSPFuncSDK::SetPrologicIIxState(FALSE, &state)) {
        version[0] = 0;
        append("\nDolby Pro Logic IIx Version ", driver->GetPrologicIIxVersion(version));
        dolby = TRUE;
    }
    if (dtsAllowed && CDSPFuncSDK::SetDTSNeoState(FALSE, &state)) {
        version[0] = 0;
        append("\nDTS Neo:PC Version ", driver->GetNeoPCVersion(version));
    }
    if (!dolby) return;
    m_strInfo += "\n";
    for (int i = 1; i <= 5; ++i) {
        CString key;
        key.Format("IDS_DOLBY_LICENSE_NOTICE%d", i);
        m_strInfo += "\n" + theApp.GetResString(key);
    }
}

CString CDSPInfoDlg::SkinFile(const CString &relative) const {
    return ResolveSkinFile(theApp.m_strSkinRoot + relative);
}

BOOL CDSPInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    theApp.AddOpenDialog(this);
    CRect client;
    GetClientRect(&client);
    const int W = client.right, H = client.bottom;
    CString styled;
    const BOOL isStyled = StyledSkinFolder(GetPCIDeviceType(), &styled);
    m_pBackground = LoadImageFile(SkinFile(isStyled ? styled + "Info\\InfoPanel.jpg" : CString("Info\\InfoPanel.jpg")));
    CreateButtons(W, H);
    // The texts in the body face rather than the template's bold system font.
    const int dpi = theApp.m_nDpi ? theApp.m_nDpi : 96;
    m_fontText.CreatePointFont(9600 / dpi, theApp.m_strFaceName);

    if (m_nMode == kModeLegal) {
        SetWindowText("Legal Information");
        m_btnOK.ShowWindow(SW_HIDE);
        m_bLogoConnect = m_bLogoNeo = m_bLogoInteractive = TRUE;
        CString title, legal;
        title.Format("%s", kLegalTitleText);
        m_pText = new CStatic;
        m_pText->Create(title, WS_CHILD | WS_VISIBLE | SS_EDITCONTROL | SS_CENTER, CRect(0, 40, W, 75), this,
                        kMadeTextId);
        m_pText->SetFont(&m_fontText);
        legal.Format("%s\n%s\n%s", kDtsNotice, kAsioTrademark, kAsioTechnology);
        m_pLegal = new CStatic;
        m_pLegal->Create(legal, WS_CHILD | WS_VISIBLE | SS_EDITCONTROL, CRect(5, 185, W, H - 5), this, kMadeTextId);
        m_pLegal->SetFont(&m_fontText);
        return TRUE;
    }
    SetWindowText("DSP Information");
    m_btnOK.ShowWindow(SW_SHOW);
    CRect ok;
    m_btnOK.GetWindowRect(&ok);
    ScreenToClient(&ok);
    const int bottom = ok.top - 10;
    if (isStyled) m_btnClose.ShowWindow(SW_HIDE);
    else m_btnOK.ShowWindow(SW_HIDE);
    m_pText = new CStatic;
    m_pText->Create(m_strInfo, WS_CHILD | WS_VISIBLE, CRect(15, 50, W, bottom), this, kMadeTextId);
    m_pText->SetFont(&m_fontText);
    return TRUE;
}

void CDSPInfoDlg::CreateButtons(int W, int H) {
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(W - 45, 2, W - 15, 32), this, IDCANCEL);
    m_btnClose.SetImageFiles(SkinFile("Common\\IconClose_Normal.png"), SkinFile("Common\\Btn5_Normal.png"),
                             SkinFile("Common\\Btn5_Down.png"), SkinFile("Common\\Btn5_Over.png"), "", "", 1, 0, 0);
    CString folder;
    int left = W / 2 - 40, width = 80;
    if (StyledSkinFolder(GetPCIDeviceType(), &folder)) {
        left = W / 2 - 50;
        width = 100;
    } else {
        folder = "Common\\";
    }
    m_btnOK.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(left, H - 55, left + width, H - 25), this, IDOK);
    m_btnOK.SetImageFiles("", SkinFile(folder + "Btn1_Normal.png"), SkinFile(folder + "Btn1_Down.png"),
                          SkinFile(folder + "Btn1_Over.png"), "", "", 1, 0, 0);
}

void CDSPInfoDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DSP_INFO_TEXT, m_strInfo);
}

void CDSPInfoDlg::OnOK() {
    m_strInfo.Empty();
    CDialog::OnOK();
}

void CDSPInfoDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    {
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        if (m_pBackground) graphics.DrawImage(m_pBackground, 0, 0, client.Width(), client.Height());
        const int dpi = theApp.m_nDpi ? theApp.m_nDpi : 96;
        LOGFONTA logFont = {};
        logFont.lfHeight = MulDiv(15360 / dpi, dpi, 72) / 10;
        lstrcpynA(logFont.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
        Gdiplus::Font font(dc.GetSafeHdc(), &logFont);
        Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
        CString title;
        GetWindowText(title);
        DrawSkinTextAt(&graphics, 5, 0, title, &font, &white);
    }
    if (m_nMode == kModeLegal && m_bLogoConnect) DrawLogos(&dc);
}

void CDSPInfoDlg::DrawLogos(CDC *pDC) {
    HBITMAP strip = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_DTS_LOGOS));
    if (!strip || !m_pText) return;
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.Attach(strip);
    CBitmap *pOld = memory.SelectObject(&bitmap);
    CRect text;
    m_pText->GetWindowRect(&text);
    ScreenToClient(&text);
    CRect client;
    GetClientRect(&client);
    const int x = (client.Width() - kLogoWidth) / 2;
    const int y = text.bottom + 5;
    if (m_bLogoInteractive)
        pDC->BitBlt(x - kLogoWidth, y + kLogoHeight, kLogoWidth, kLogoHeight, &memory, kLogoSourceX,
                    kInteractiveSourceY, SRCCOPY);
    if (m_bLogoNeo)
        pDC->BitBlt(x + kLogoWidth, y + kLogoHeight, kLogoWidth, kLogoHeight, &memory, kLogoSourceX, kNeoSourceY,
                    SRCCOPY);
    pDC->BitBlt(x, y, kLogoWidth, kLogoHeight, &memory, kLogoSourceX, kConnectSourceY, SRCCOPY);
    memory.SelectObject(pOld);
}

HBRUSH CDSPInfoDlg::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

LRESULT CDSPInfoDlg::OnNcHitTest(CPoint point) {
    const LRESULT hit = CDialog::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CDSPInfoDlg::OnDestroy() {
    for (CStatic **ppStatic : {&m_pText, &m_pLegal}) {
        if (!*ppStatic) continue;
        if ((*ppStatic)->GetSafeHwnd()) (*ppStatic)->DestroyWindow();
        delete *ppStatic;
        *ppStatic = NULL;
    }
    theApp.RemoveOpenDialog(this);
    CWnd::OnDestroy();
    delete m_pBackground;
    m_pBackground = NULL;
}
