#include "info_dlg.h"

#include <shellapi.h>

#include <cstdlib>

#include "board_identification.h"
#include "dlg_lumar_version.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "dsp_info_dlg.h"
#include "kesso_connect.h"
#include "platform_probes.h"
#include "resource.h"
#include "settings_file.h"
#include "skin_draw.h"
#include "system_tray.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"

namespace {

const COLORREF kFrameColour = 0xE3C4C3;
const COLORREF kLinkColour = 0xFF2222;
const char kBuiltInVersion[] = "0.2.3.27";
const char kMakerWebsite[] = "www.vantrel.com";
const char kControllerText[] = "Brenta Audio Processing Unit";
const int kRowButtonWidth = 80;
const int kRowButtonHeight = 30;
const int kLogoColumnLeft = 6;
const int kLogoColumnWidth = 108;
const int kLogoColumnTop = 65;
const int kVersionTextSize = 260;

// Windows 7 exactly: NT platform, version 6.1.
BOOL IsWindowsSeven() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == 2 && info.dwMajorVersion == 6 && info.dwMinorVersion == 1;
}

// The text up to the next "." from `at` as a number; `at` moves past the dot. FALSE at the end.
BOOL NextComponent(const CString &version, int *at, int *value) {
    if (*at > version.GetLength()) return FALSE;
    const int dot = version.Find('.', *at);
    const CString part = dot < 0 ? version.Mid(*at) : version.Mid(*at, dot - *at);
    *value = std::atoi(part);
    *at = dot < 0 ? version.GetLength() + 1 : dot + 1;
    return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CInfoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_INFO_CLOSE, &CInfoDlg::OnCloseButton)
    ON_BN_CLICKED(IDC_INFO_DSP, &CInfoDlg::OnDspInfo)
    ON_BN_CLICKED(IDC_INFO_LEGAL, &CInfoDlg::OnLegalNotice)
    ON_BN_CLICKED(IDC_INFO_LUMAR, &CInfoDlg::OnLumarVersion)
END_MESSAGE_MAP()

CInfoDlg::CInfoDlg(CWnd *pParent)
    : CDialog(IDD_INFO_DLG, pParent), m_strHookVersion("N/A"), m_strAsioVersion("N/A"), m_pBackground(NULL),
      m_pChild(NULL) {}

BOOL CInfoDlg::StripWord(CString &text, CString word) {
    const int at = text.Find(word);
    if (at < 0) return FALSE;
    const int blank = text.Find(' ', at);
    text = text.Left(at) + (blank < 0 ? CString() : text.Mid(blank));
    return TRUE;
}

CString CInfoDlg::GreaterVersion(const CString &first, const CString &second) {
    int atFirst = 0, atSecond = 0;
    int a = 0, b = 0;
    while (NextComponent(first, &atFirst, &a)) {
        if (!NextComponent(second, &atSecond, &b)) b = 0;
        if (a != b) return a > b ? first : second;
    }
    return second;
}

CString CInfoDlg::SkinFile(const CString &relative) const { return ResolveSkinFile(theApp.m_strSkinRoot + relative); }

BOOL CInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    theApp.AddOpenDialog(this);
    const int board = GetPCIDeviceType();
    CString styled;
    m_pBackground = LoadImageFile(SkinFile(StyledSkinFolder(board, &styled) ? styled + "Info\\InfoPanel.jpg"
                                                                          : CString("Info\\InfoPanel.jpg")));
    CenterWindow();
    m_brFrame.CreateSolidBrush(kFrameColour);
    CreateButtons();
    SetWindowText(theApp.GetResString("IDS_INFORMATION_TITLE"));
    SetLabels();
    ReadControlPanelVersion();
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        ReadHookVersion(windows);
        ReadAsioVersion(windows);
    }
    CreateLink();
    BOOL hasDts = FALSE;
    CollectLogos(&hasDts);
    ReadDriverTexts();
    if (CWnd *controller = GetDlgItem(IDC_INFO_CONTROLLER)) controller->ModifyStyle(0, SS_CENTERIMAGE);

    const BOOL firmwareBoard = board == kBoardKessoNurel;
    m_btnLumar.ShowWindow(CKesso_Connect::GetInstance()->IsAgentSupported() || firmwareBoard ? SW_SHOW : SW_HIDE);
    if (firmwareBoard) m_btnLumar.SetWindowText("F/W ver.");
    const BOOL noLegal = board == kBoardK4 || board == kBoardK2 || board == kBoardCorvelTrusk ||
                         board == kBoardCorvelTrova || board == kBoardPavik || !hasDts;
    if (noLegal) m_btnLegal.ShowWindow(SW_HIDE);
    UpdateData(FALSE);
    return TRUE;
}

void CInfoDlg::CreateButtons() {
    const int board = GetPCIDeviceType();
    CRect window;
    GetWindowRect(&window);
    const int W = window.Width();
    const int T = board == kBoardCorvelTrusk || board == kBoardCorvelTrova ? 2 : 5;
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(W - 42, T, W - 15, T + 27), this, IDC_INFO_CLOSE);
    m_btnClose.SetImageFiles(SkinFile("Common\\IconClose_Normal.png"), SkinFile("Common\\Btn5_Normal.png"),
                             SkinFile("Common\\Btn5_Down.png"), SkinFile("Common\\Btn5_Over.png"), "", "", 1, 0, 0);

    int top = 330, x = 300;
    CWnd *frame = GetDlgItem(IDC_INFO_FRAME);
    CWnd *last = GetDlgItem(IDC_INFO_ASIO);
    if (frame && last) {
        CRect B, S;
        frame->GetWindowRect(&B);
        ScreenToClient(&B);
        last->GetWindowRect(&S);
        ScreenToClient(&S);
        top = (B.bottom - S.bottom - kRowButtonHeight) / 2 + S.bottom + 3;
        x = (B.right - B.left - kRowButtonWidth) / 2 + B.left;
    }
    struct Row {
        CxSkinButton *pButton;
        const char *caption;
        UINT id;
        int left;
    };
    const Row rows[] = {{&m_btnLumar, "Lumar", IDC_INFO_LUMAR, x - 100},
                        {&m_btnDspInfo, "Dsp Info", IDC_INFO_DSP, x},
                        {&m_btnLegal, "Legal Notice", IDC_INFO_LEGAL, x + 100}};
    for (const Row &row : rows) {
        row.pButton->Create(row.caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                            CRect(row.left, top, row.left + kRowButtonWidth, top + kRowButtonHeight), this, row.id);
        row.pButton->SetImageFiles("", SkinFile("Common\\Btn1_Normal.png"), SkinFile("Common\\Btn1_Down.png"),
                                   SkinFile("Common\\Btn1_Over.png"), "", "", 1, 0, 0);
    }
}

void CInfoDlg::SetLabels() {
    const struct {
        UINT id;
        const char *key;
    } labels[] = {{IDC_INFO_3D_ENGINE_LABEL, "IDS_INFORMATION_3D_AUDIO_ENGINE"},
                  {IDC_INFO_DRIVER_LABEL, "IDS_INFORMATION_AUDIO_DRIVER_VERSION"},
                  {IDC_INFO_CONTROLLER_LABEL, "IDS_INFORMATION_AUDIO_CONTROLLER"},
                  {IDC_INFO_DIRECTX_LABEL, "IDS_INFORMATION_DIRECTX_VERSION"}};
    for (const auto &label : labels) {
        CWnd *control = GetDlgItem(label.id);
        if (!control) continue;
        CString text;
        text.Format("%s :", LPCSTR(theApp.GetResString(label.key)));
        control->SetWindowText(text);
    }
    if (CWnd *hook = GetDlgItem(IDC_INFO_HOOK_LABEL)) hook->SetWindowText("VORN :");
    if (CWnd *asio = GetDlgItem(IDC_INFO_ASIO_LABEL)) asio->SetWindowText("ASIO :");
}

void CInfoDlg::ReadControlPanelVersion() {
    char own[MAX_PATH] = {};
    CString version;
    const DWORD length = GetModuleFileNameA(NULL, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !GetFileVersionString(own, &version)) version = kBuiltInVersion;
    // An installer may stamp the release's own number into the program folder's settings file.
    char stamped[MAX_PATH] = {};
    GetPrivateProfileStringA("Exe", "Version", "", stamped, MAX_PATH, theApp.m_strProgramFolder + "Tonvale.dll");
    if (stamped[0]) version = stamped;
    CString line;
    line.Format("ORLANT %s (%s)", LPCSTR(theApp.GetProductTitle()), LPCSTR(version));
    SetDlgItemText(IDC_INFO_PRODUCT, line);
}

void CInfoDlg::ReadHookVersion(const CString &windows) {
    const char *form = IsWow64() ? "%s\\syswow64\\%s" : "%s\\system\\%s";
    CString first, second, firstVersion, secondVersion;
    first.Format(form, LPCSTR(windows), "Brisko.dll");
    second.Format(form, LPCSTR(windows), "Brisko2.dll");
    const BOOL haveFirst = GetFileVersionString(first, &firstVersion);
    const BOOL haveSecond = GetFileVersionString(second, &secondVersion);
    m_strHookVersion = haveFirst && haveSecond ? GreaterVersion(firstVersion, secondVersion) : CString("N/A");
}

void CInfoDlg::ReadAsioVersion(const CString &windows) {
    CString path, version;
    path.Format(IsWow64() ? "%s\\syswow64\\%s" : "%s\\system32\\%s", LPCSTR(windows), "pelvox.dll");
    if (GetFileVersionString(path, &version)) m_strAsioVersion = version;
}

void CInfoDlg::CreateLink() {
    m_strLink = kMakerWebsite;
    char website[MAX_PATH] = {};
    GetPrivateProfileStringA("WEB", "Website", "", website, MAX_PATH, theApp.m_strSettingsFile);
    if (website[0]) {
        m_strLink = website;
        const int scheme = m_strLink.Find("http://");
        if (scheme >= 0) m_strLink = m_strLink.Mid(scheme + 7);
    }
    CWnd *place = GetDlgItem(IDC_INFO_URL_PLACE);
    if (!place) return;
    CRect area;
    place->GetWindowRect(&area);
    ScreenToClient(&area);
    area.top -= 3;
    area.bottom = area.top + 15;
    place->ShowWindow(SW_HIDE);
    m_btnLink.Create(m_strLink, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, area, this, IDC_INFO_LINK);
    LOGFONTA font = {};
    CClientDC dc(this);
    const int dpi = theApp.m_nDpi ? theApp.m_nDpi : 96;
    font.lfHeight = -MulDiv(9600 / dpi, dc.GetDeviceCaps(LOGPIXELSY), 720);
    font.lfUnderline = TRUE;
    lstrcpynA(font.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
    m_fontLink.CreateFontIndirect(&font);
    m_btnLink.SendMessage(WM_SETFONT, WPARAM(HFONT(m_fontLink)), TRUE);
    // No image is drawn: the link is its text.
    const CString none = SkinFile("Info\\NoLinkImage.png");
    m_btnLink.SetImageFiles(none, none, none, none, "", "", 1, 0, 0);
    m_btnLink.m_crText = kLinkColour;
    m_btnLink.m_nTextAlign = DT_LEFT;
}

void CInfoDlg::AddLogo(const CString &relative) {
    Logo logo = {LoadImageFile(SkinFile(relative)), TRUE};
    m_arrLogos.Add(logo);
}

void CInfoDlg::CollectLogos(BOOL *pHasDts) {
    const int board = GetPCIDeviceType();
    CString styled;
    AddLogo(StyledSkinFolder(board, &styled) ? styled + "Info\\Brenta_logo.png" : CString("Info\\Brenta.png"));
    if (board == kBoardP5VZ) {
        AddLogo("Info\\Logo_VZ_Surround.png");
        AddLogo("Info\\Logo_VZ_Voice.png");
        AddLogo("Info\\Logo_VZ_Studio.png");
        AddLogo("Info\\Logo_Calvira.png");
    } else {
        AddLogo("Info\\Wexal3D.png");
    }
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int value = 0;
    if (!IsVistaOrLater() && driver->VTSUP_W_GetKaraokeZindelMode(&value) && !driver->VTSUP_W_GetTarquelEnable(&value))
        AddLogo("Info\\Zindel.png");
    if (CDSPFuncSDK::IsSpdifStatusSupported(16)) AddLogo("Info\\DB_Live.png");
    if (CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &value)) AddLogo("Info\\DB_VS.png");
    if (CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &value)) AddLogo("Info\\DB_Headphone.png");
    if (CDSPFuncSDK::SetPrologicIIxState(FALSE, &value)) AddLogo("Info\\DB_PLIIx.png");
    *pHasDts = FALSE;
    if (board == kBoardK4 || board == kBoardK2) return;
    const BOOL interactive = CDSPFuncSDK::IsSpdifStatusSupported(32);
    const BOOL neo = CDSPFuncSDK::SetDTSNeoState(FALSE, &value);
    if (interactive || neo) AddLogo("Info\\dts_connect.png");
    if (interactive) AddLogo("Info\\dts_Interactive.png");
    if (neo) AddLogo("Info\\dts_NeoPC.png");
    *pHasDts = interactive || neo;
}

void CInfoDlg::ReadDriverTexts() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    char text[kVersionTextSize] = {};
    if (driver->Get3DAudioEngineName(text)) m_str3DEngine = text;
    StripWord(m_str3DEngine, "A3D");
    StripWord(m_str3DEngine, "CRL3D");
    m_strController = kControllerText;
    if (IsDriverVersionFromInf()) {
        driver->GetInfDriverVersion(&m_strDriverVersion);
    } else {
        char version[kVersionTextSize] = {};
        if (driver->GetDriverVersion(version)) m_strDriverVersion = version;
    }
    if (IsVistaOrLater() && IsWindowsSeven()) {
        m_strDirectX = "DirectX 11";
    } else {
        char directX[kVersionTextSize] = {};
        if (driver->GetDirectXVersion(directX)) m_strDirectX = directX;
    }
}

void CInfoDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_CONTROLLER, m_strController);
    DDX_Text(pDX, IDC_INFO_DRIVER, m_strDriverVersion);
    DDX_Text(pDX, IDC_INFO_DIRECTX, m_strDirectX);
    DDX_Text(pDX, IDC_INFO_3D_ENGINE, m_str3DEngine);
    DDX_Text(pDX, IDC_INFO_HOOK, m_strHookVersion);
    DDX_Text(pDX, IDC_INFO_ASIO, m_strAsioVersion);
}

LRESULT CInfoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The main window asks before it ends this dialog: the open child dialog ends first.
    if (message == WM_INFO_DLG_CLOSE_CHILD) {
        if (m_pChild) {
            if (m_pChild->GetSafeHwnd()) m_pChild->EndDialog(IDCANCEL);
            m_pChild = NULL;
        }
        return 1;
    }
    if (message == WM_COMMAND && wParam == IDC_INFO_LINK) {
        CString address;
        m_btnLink.GetWindowText(address);
        CString url;
        url.Format("http://%s", LPCSTR(address));
        ShellExecuteA(NULL, "open", url, NULL, NULL, SW_SHOWDEFAULT);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CInfoDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    if (m_pBackground) graphics.DrawImage(m_pBackground, 0, 0, client.Width(), client.Height());
    int y = kLogoColumnTop;
    for (INT_PTR i = 0; i < m_arrLogos.GetSize(); ++i) {
        const Logo &logo = m_arrLogos[i];
        if (!logo.bShown || !logo.pImage) continue;
        const int width = int(logo.pImage->GetWidth());
        const int height = int(logo.pImage->GetHeight());
        const int x = width < kLogoColumnWidth ? kLogoColumnLeft + (kLogoColumnWidth - width) / 2 : kLogoColumnLeft;
        graphics.DrawImage(logo.pImage, x, y, width, height);
        y += height;
    }
    CFont font;
    const int dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    font.CreatePointFont(15360 / (dpiY ? dpiY : 96), theApp.m_strFaceName, &dc);
    CFont *pOld = dc.SelectObject(&font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    CString title;
    GetWindowText(title);
    dc.TextOut(20, 3, title);
    dc.SelectObject(pOld);
}

BOOL CInfoDlg::OnEraseBkgnd(CDC *) { return FALSE; }

HBRUSH CInfoDlg::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(GetStockObject(NULL_BRUSH));
    }
    if (nCtlColor == CTLCOLOR_BTN) return HBRUSH(m_brFrame.GetSafeHandle());
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

LRESULT CInfoDlg::OnNcHitTest(CPoint point) {
    const LRESULT hit = CDialog::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CInfoDlg::OnDestroy() {
    CDialog::OnDestroy();
    theApp.RemoveOpenDialog(this);
    for (INT_PTR i = 0; i < m_arrLogos.GetSize(); ++i) delete m_arrLogos[i].pImage;
    m_arrLogos.RemoveAll();
    delete m_pBackground;
    m_pBackground = NULL;
}

void CInfoDlg::OnCloseButton() { OnCancel(); }

void CInfoDlg::RunChild(int mode) {
    CDSPInfoDlg child(NULL);
    child.m_nMode = mode;
    child.BuildInfoText();
    m_pChild = &child;
    child.DoModal();
    m_pChild = NULL;
}

void CInfoDlg::OnDspInfo() { RunChild(CDSPInfoDlg::kModeDspInfo); }

void CInfoDlg::OnLegalNotice() { RunChild(CDSPInfoDlg::kModeLegal); }

void CInfoDlg::OnLumarVersion() {
    CKesso_Connect::GetInstance()->QueryVersions();
    CDlgLumarVersion child(NULL);
    m_pChild = &child;
    child.DoModal();
    m_pChild = NULL;
}
