#include "status_panel.h"

#include <stdlib.h>

#include "app_mode_settings.h"
#include "board_identification.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "eq_presets.h"
#include "kesso_connect.h"
#include "kesso_main_wnd.h"
#include "platform_probes.h"
#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"

namespace {

const int kSpdifTitleNone = 9;
// The main window moves down by this much when the panel starts slid out.
const int kOpenStartDrop = 130;
const int kSlideSteps = 37;
const DWORD kSlideStepMs = 3;
// The board maker's site; [WEB] Website replaces it.
const char kDefaultWebAddress[] = "https://www.vantrel-audio.example/";

struct DspModeRow {
    int id;
    const char *name;
};
const DspModeRow kDspModeRows[] = {{0, "Dolby Headphone"},    {1, "Dolby Pro Logic IIx"}, {2, "Dolby Digital Live"},
                                   {3, "Dolby Virtual Speaker"}, {4, "7.1 Virtual Speaker"}, {5, "DTS NEO:PC"},
                                   {6, "DTS Connect"},          {7, "DTS Interactive"}};

bool IsTwoSpeakers(int code) { return code == 4 || code == 0x140004; }

bool IsStyledBoard105(int board) { return board == kBoardCorvelTrusk || board == kBoardCorvelTrova; }

// A point of the layout file: kept when both numbers are above 0.
void ReadPoint(LPCSTR file, LPCSTR key, POINT *pPoint) {
    char value[64] = {};
    if (!GetPrivateProfileStringA("POS", key, "", value, sizeof value, file) || !*value) return;
    const POINT p = ParsePointString(value);
    if (p.x > 0 && p.y > 0) *pPoint = p;
}

}  // namespace

int SpdifStatusToTitleIndex(int status) {
    switch (status) {
    case 4: return 7;
    case 16: return 5;
    case 32: return 6;
    case 256: return 0;
    default: return kSpdifTitleNone;
    }
}

BEGIN_MESSAGE_MAP(CStatusPanel, CActivePanel)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_SHOWWINDOW()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CStatusPanel::CStatusPanel(CTonvaleDlg *pMain)
    : CActivePanel(IDD_STATUS_PANEL, pMain),
      m_pMainDlg(pMain),
      m_rcContent{67, 67, 462, 267},
      m_bOpen(FALSE),
      m_nSlideDistance(253),
      m_nOffsetX(7),
      m_nOffsetY(11),
      m_rcParent{0, 0, 0, 0},
      m_rcMeter{170, 48, 490, 235},
      m_nLevelTimer(0),
      m_nDefaultSpdifTitle(kSpdifTitleNone),
      m_pStickLit(NULL),
      m_pStickBase(NULL),
      m_ptVolume{83, 90},
      m_bCalviraSupported(FALSE),
      m_bCalviraOn(FALSE),
      m_pCalviraLine(NULL),
      m_nVolumeMax(IsVistaOrLater() ? 100 : 65535),
      m_nVolumeMin(0),
      m_ptDspMode{120, 90},
      m_ptEq{120, 90},
      m_ptOutput{120, 206},
      m_bSpdifHighlighted(FALSE),
      m_nSpdifTitle(kSpdifTitleNone),
      m_bOutputHighlighted(FALSE),
      m_nOutputIndex(1),
      m_ptAppMode{120, 236},
      m_nAppMode(kAppModeNone),
      m_pLockedScreen(NULL) {
    m_meter.Init();
    int spdif = 0;
    if (CDSPFuncSDK::ReadValSpdif(&spdif)) m_nDefaultSpdifTitle = SpdifStatusToTitleIndex(spdif);
}

CStatusPanel::~CStatusPanel() {
    ReleaseItems();
    m_meter.Release();
    delete m_pCalviraLine;
    delete m_pLockedScreen;
}

// The window may go with the object (the main window deletes its panels): what OnDestroy frees
// is freed here too.
void CStatusPanel::ReleaseItems() {
    delete m_pStickLit;
    delete m_pStickBase;
    m_pStickLit = m_pStickBase = NULL;
    for (INT_PTR i = 0; i < m_arrDspModes.GetSize(); ++i) delete m_arrDspModes[i];
    m_arrDspModes.RemoveAll();
    for (INT_PTR i = 0; i < m_arrAppModes.GetSize(); ++i) delete m_arrAppModes[i];
    m_arrAppModes.RemoveAll();
}

CTonvaleDlg *CStatusPanel::MainDialog() const { return m_pMainDlg; }

// ---- Initialisation ------------------------------------------------------------------------------

BOOL CStatusPanel::OnInitDialog() {
    CActivePanel::OnInitDialog();
    LoadSkinImages();
    m_rcContent = RECT{67, 67, 462, 267};
    ReadPanelLayout();
    char open[16] = {};
    GetPrivateProfileStringA("CUSTOMER", "STATUS_PANEL_OPEN", "", open, sizeof open, theApp.m_strSettingsFile);
    m_bOpen = CString(open).CompareNoCase("true") == 0;

    CRect parent(0, 0, 0, 0);
    if (CWnd *main = MainDialog()) {
        main->GetWindowRect(&parent);
        if (m_bOpen) {
            parent.OffsetRect(0, kOpenStartDrop);
            main->SetWindowPos(NULL, parent.left, parent.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    }
    FollowParent(parent.left, parent.top, parent.right, parent.bottom);
    CreateButtons();

    const BOOL agent = CKesso_Connect::GetInstance()->IsAgentSupported();
    ShowHDMIButtons(agent);
    if (agent) RefreshHDMIState();

    ReadItemPositions();
    m_meter.SetRect(this, m_rcMeter.left, m_rcMeter.top, m_rcMeter.right, m_rcMeter.bottom);
    EnableLevelTimer(TRUE);

    const int board = GetPCIDeviceType();
    const CString root = theApp.m_strSkinRoot;
    CString lit = root + "Status\\VolumeStick_1.png";
    if (IsStyledBoard105(board)) lit = root + "Trusk\\Status\\VolumeStick_on.png";
    if (board == kBoardPavik) lit = root + "SorvaUI\\Status\\VolumeStick_on.png";
    m_pStickBase = LoadImageFile(ResolveSkinFile(root + "Status\\VolumeStick_2.png"));
    m_pStickLit = LoadImageFile(ResolveSkinFile(lit));

    InitCalvira();
    InitDspModes();
    InitAppModes();
    m_pLockedScreen = LoadImageFile(ResolveSkinFile(root + "Convertor\\Blue_screen.jpg"));
    Refresh();
    return TRUE;
}

void CStatusPanel::LoadSkinImages() {
    const int board = GetPCIDeviceType();
    const CString root = theApp.m_strSkinRoot;
    CString background = root + "Status\\StatusPanel.jpg", mask = root + "Status\\StatusPanel_Mask.bmp";
    if (IsStyledBoard105(board)) {
        background = root + "Trusk\\Status\\StatusPanel_Trusk.jpg";
        mask = root + "Trusk\\Status\\StatusPanel_Trusk_Mask.bmp";
    } else if (board == kBoardPavik) {
        background = root + "SorvaUI\\Status\\StatusPanel_Red.jpg";
        mask = root + "SorvaUI\\Status\\StatusPanel_Red_Mask.bmp";
    }
    SetSkin(ResolveSkinFile(background), ResolveSkinFile(mask));

    const char *title = NULL;
    switch (board) {
    case kBoardQ7R: title = "Q7r.png"; break;
    case kBoardK4: title = "K4.png"; break;
    case kBoardK2: title = "K2.png"; break;
    case kBoardM3: title = "M3.png"; break;
    case kBoardP5: title = "P5.png"; break;
    case kBoardP5W: title = "P5w.png"; break;
    case kBoardM3R: title = "M3r.png"; break;
    case kBoardP5VZ: title = "P5_VZ.png"; break;
    case kBoardKesso: title = "Kesso.png"; break;
    case kBoardKessoNurel: title = "Kesso_Nurel.png"; break;
    case kBoardCorvelTrusk:
    case kBoardCorvelTrova:
    case kBoardPavik: break;
    default: title = "Q7.png"; break;
    }
    const char *logo = "Logo_db_dts-common.png";
    switch (board) {
    case kBoardK4:
    case kBoardK2:
    case kBoardCorvelTrusk:
    case kBoardCorvelTrova:
    case kBoardPavik: logo = "Logo_db.png"; break;
    case kBoardM3:
    case kBoardM3R: logo = "Logo_dts.png"; break;
    case kBoardP5:
    case kBoardP5W:
    case kBoardP5VZ: logo = "Logo_db_2.png"; break;
    case kBoardKesso:
    case kBoardKessoNurel: logo = "Logo_db_dts.png"; break;
    default: break;
    }
    Gdiplus::Graphics graphics(m_dcSkin.GetSafeHdc());
    const struct {
        const char *file;
        int x, y;
    } kLogos[] = {{title, 76, 10}, {logo, 32, 263}};
    for (const auto &item : kLogos) {
        if (!item.file) continue;
        const CString folder = item.y == 10 ? root + "Status\\title\\" : root + "Status\\";
        Gdiplus::Bitmap *image = LoadImageFile(ResolveSkinFile(folder + item.file));
        if (!image) continue;
        graphics.DrawImage(image, item.x, item.y, int(image->GetWidth()), int(image->GetHeight()));
        delete image;
    }
}

void CStatusPanel::ReadPanelLayout() {
    const CString file = theApp.m_strSkinRoot + "Position.ini";
    const int expand = int(GetPrivateProfileIntA("POS", "STATUS_PANEL_EXPAND_Y", 0, file));
    if (expand > 0) m_nSlideDistance = expand;
    POINT offset{m_nOffsetX, m_nOffsetY};
    ReadPoint(file, "STATUS_PANEL_OFFSET", &offset);
    m_nOffsetX = offset.x;
    m_nOffsetY = offset.y;
}

void CStatusPanel::CreateButtons() {
    CRect client;
    GetClientRect(&client);
    const int w = int(27 * theApp.m_dScaleX), h = int(27 * theApp.m_dScaleY);
    const CString common = theApp.m_strSkinRoot + "Common\\";
    const CString kesso = theApp.m_strSkinRoot + "Kesso\\";

    CRect close(client.right - 15 - w, 8, client.right - 15, 8 + h);
    CRect minimize = close, info = close;
    minimize.OffsetRect(-(w + 2), 0);
    info.OffsetRect(-2 * (w + 2), 0);
    const struct {
        CxSkinButton *button;
        UINT id;
        CRect rect;
        const char *icon;
        const char *tip;
    } kCaptionButtons[] = {{&m_btnClose, IDC_STATUS_CLOSE, close, "IconClose_Normal.png", "IDS_CLOSE"},
                           {&m_btnMinimize, IDC_STATUS_MINIMIZE, minimize, "IconMinimize_Normal.png", "IDS_MINIMIZE"},
                           {&m_btnInfo, IDC_STATUS_INFO, info, "IconInfo_Normal.png", "IDS_INFORMATION_TITLE"}};
    for (const auto &b : kCaptionButtons) {
        b.button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.rect, this, b.id);
        b.button->SetImageFiles("", ResolveSkinFile(common + "Btn5_Normal.png"), ResolveSkinFile(common + "Btn5_Down.png"),
                                ResolveSkinFile(common + "Btn5_Over.png"), "", "", 0, 0, 0);
        b.button->SetIconImage(ResolveSkinFile(common + b.icon));
        b.button->SetTipText(theApp.GetResString(b.tip));
        b.button->UpdateBgDC(&m_dcSkin, 0, 0);
    }

    CRect toggle(client.right - w - 16, client.bottom - h - 10, client.right - 16, client.bottom - 10);
    m_btnToggle.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, toggle, this, IDC_STATUS_TOGGLE);
    m_btnToggle.SetImageFiles("", ResolveSkinFile(common + "Btn6_Normal.png"), ResolveSkinFile(common + "Btn6_Down.png"),
                              ResolveSkinFile(common + "Btn6_Over.png"), "", "", 0, 0, 0);
    m_btnToggle.SetIconImage(ResolveSkinFile(common + (m_bOpen ? "BtnMenuArrow_Down.png" : "BtnMenuArrow_Up.png")));
    m_btnToggle.SetTipText("menu");
    m_btnToggle.UpdateBgDC(&m_dcSkin, 0, 0);

    m_btnLink.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(12, 12, 64, 64), this, IDC_STATUS_LINK);
    m_btnLink.m_bHidden = TRUE;

    const struct {
        CxSkinButton *button;
        UINT id;
        CRect rect;
        const char *icon;
        const char *disable;
    } kHdmiButtons[] = {{&m_btnAudio, IDC_STATUS_AUDIO, CRect(306, 273, 360, 295), "txtAudio_Normal.png", ""},
                        {&m_btnVideo, IDC_STATUS_VIDEO, CRect(366, 273, 420, 295), "txtVideo_Normal.png",
                         "txtVideo_disable.png"}};
    for (const auto &b : kHdmiButtons) {
        b.button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.rect, this, b.id);
        const CString disable = *b.disable ? ResolveSkinFile(kesso + b.disable) : CString();
        b.button->SetImageFiles("", ResolveSkinFile(kesso + "Btn4_Normal.png"), ResolveSkinFile(kesso + "Btn4_Down.png"),
                                ResolveSkinFile(kesso + "Btn4_Over.png"), disable, "", 0, 0, 0);
        b.button->SetIconImage(ResolveSkinFile(kesso + b.icon));
        b.button->UpdateBgDC(&m_dcSkin, 0, 0);
    }
}

void CStatusPanel::ShowHDMIButtons(BOOL show) {
    m_btnAudio.ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_btnVideo.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CStatusPanel::ReadItemPositions() {
    const CString file = theApp.m_strSkinRoot + "Status\\Position.ini";
    ReadPoint(file, "VOLUME_POS", &m_ptVolume);
    ReadPoint(file, "DSP_MODE_POS", &m_ptDspMode);
    ReadPoint(file, "EQ_EFFECT_POS", &m_ptEq);
    ReadPoint(file, "OUTPUT_DEVICE_POS", &m_ptOutput);
    ReadPoint(file, "APP_MODE_POS", &m_ptAppMode);

    m_strWebAddress = kDefaultWebAddress;
    char web[261] = {};
    const char kMissing[] = "\x01";
    GetPrivateProfileStringA("WEB", "Website", kMissing, web, sizeof web, theApp.m_strSettingsFile);
    if (strcmp(web, kMissing) != 0) m_strWebAddress = web;

    char spectrum[128] = {};
    GetPrivateProfileStringA("POS", "SPECTRUM_POS", kMissing, spectrum, sizeof spectrum, file);
    if (strcmp(spectrum, kMissing) != 0) m_rcMeter = ParseRectString(spectrum);
}

void CStatusPanel::EnableLevelTimer(BOOL enable) {
    if (enable) {
        if (m_nLevelTimer == 0) m_nLevelTimer = SetTimer(ID_TIMER_LevelMeter, 150, NULL);
    } else if (m_nLevelTimer != 0) {
        KillTimer(m_nLevelTimer);
        m_nLevelTimer = 0;
    }
}

void CStatusPanel::InitCalvira() {
    m_bCalviraOn = FALSE;
    int on = 0;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&on)) return;
    m_bCalviraOn = on != 0;
    const int board = GetPCIDeviceType();
    const CString root = theApp.m_strSkinRoot;
    CString line = root + "Status\\Calvira_Line.png";
    if (IsStyledBoard105(board)) line = root + "Trusk\\Status\\Calvira_Line.png";
    if (board == kBoardPavik) line = root + "SorvaUI\\Status\\Calvira_Line.png";
    delete m_pCalviraLine;
    m_pCalviraLine = LoadImageFile(ResolveSkinFile(line));
    m_bCalviraSupported = TRUE;
}

void CStatusPanel::InitDspModes() {
    for (const DspModeRow &row : kDspModeRows) {
        CDSPMode *mode = new CDSPMode;
        mode->m_nId = row.id;
        mode->m_strName = row.name;
        m_arrDspModes.Add(mode);
    }
}

void CStatusPanel::InitAppModes() {
    for (int id = kAppModeMovie; id <= kAppModeHifi; ++id) {
        CAppMode *mode = new CAppMode;
        mode->m_nId = id;
        mode->m_strName = GetAppModeName(id);
        const int x = m_ptAppMode.x + (id % 2) * 50, y = m_ptAppMode.y + (id / 2) * 11;
        mode->m_rc = RECT{x, y, x, y};
        m_arrAppModes.Add(mode);
    }
    const int stored = ReadAppModeSetting();
    if (IsValidAppMode(stored) && stored < m_arrAppModes.GetSize()) {
        m_nAppMode = stored;
        m_arrAppModes[stored]->m_bSelected = TRUE;
    }
}

// ---- Commands and messages -----------------------------------------------------------------------

BOOL CStatusPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    CWnd *main = MainDialog();
    switch (id) {
    case IDOK: return FALSE;
    case IDC_STATUS_CLOSE:
    case IDC_STATUS_MINIMIZE:
    case IDC_STATUS_INFO:
        if (main) main->SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    case IDC_STATUS_TOGGLE: OnToggleOpen(); return TRUE;
    case IDC_STATUS_LINK: OnLink(); return TRUE;
    case IDC_STATUS_AUDIO:
    case IDC_STATUS_VIDEO: OnAudioVideo(id); return TRUE;
    default: break;
    }
    return CActivePanel::OnCommand(wParam, lParam);
}

void CStatusPanel::OnToggleOpen() {
    if (theApp.g_bDspLocked) return;
    SetOpen(!m_bOpen);
}

// The address comes from a file the user can write: only a web address is handed to the shell,
// never a program or document.
void CStatusPanel::OnLink() {
    if (theApp.g_bDspLocked) return;
    CString address = m_strWebAddress;
    address.TrimLeft();
    CString lower = address;
    lower.MakeLower();
    if (lower.Find("http://") != 0 && lower.Find("https://") != 0) return;
    ::ShellExecuteA(m_hWnd, "open", address, NULL, NULL, SW_SHOWDEFAULT);
}

// The Audio and Video buttons show which of the two the main window shows; only a change repaints.
void CStatusPanel::CheckAudioVideo(BOOL audio) {
    if ((m_btnAudio.GetCheck() != 0) != (audio != 0)) {
        m_btnAudio.SetChecked(audio);
        m_btnAudio.Invalidate();
    }
    if ((m_btnVideo.GetCheck() != 0) != (audio == 0)) {
        m_btnVideo.SetChecked(!audio);
        m_btnVideo.Invalidate();
    }
}

void CStatusPanel::OnAudioVideo(UINT id) {
    if (CWnd *main = MainDialog()) main->SendMessage(WM_COMMAND, id, 0);
    const BOOL audio = id == IDC_STATUS_AUDIO;
    CheckAudioVideo(audio);
}

void CStatusPanel::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == ID_TIMER_LevelMeter) {
        if (m_meter.UpdateLevels()) InvalidateRect(&m_rcMeter, FALSE);
        return;
    }
    CActivePanel::OnTimer(nIDEvent);
}

void CStatusPanel::OnDestroy() {
    CActivePanel::OnDestroy();
    EnableLevelTimer(FALSE);
    ReleaseItems();
}

void CStatusPanel::OnShowWindow(BOOL bShow, UINT nStatus) {
    CActivePanel::OnShowWindow(bShow, nStatus);
    CWnd *main = MainDialog();
    if (nStatus != SW_PARENTOPENING || m_bOpen || !main) return;
    CRect client;
    GetClientRect(&client);
    main->RedrawWindow(&client, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CStatusPanel::OnEraseBkgnd(CDC *) { return TRUE; }

void CStatusPanel::InvalidateContent(BOOL bErase) {
    if (m_hWnd) InvalidateRect(&m_rcContent, bErase);
}

void CStatusPanel::SetCalviraOn(BOOL on) {
    m_bCalviraOn = on;
    InvalidateContent(TRUE);
}

// ---- Device events -------------------------------------------------------------------------------

void CStatusPanel::OnChangeSpdif(int status) {
    m_nDefaultSpdifTitle = SpdifStatusToTitleIndex(status);
    Refresh();
}

void CStatusPanel::OnDspSettingChanged(int code, CString text) {
    if (m_nAppMode != kAppModeNone) {
        if (m_nAppMode < m_arrAppModes.GetSize()) m_arrAppModes[m_nAppMode]->m_bSelected = FALSE;
        m_nAppMode = kAppModeNone;
        WriteAppMode(kAppModeNone);
        InvalidateContent(TRUE);
    }
    OnEqSettingChanged(code, text);
}

void CStatusPanel::OnEqSettingChanged(int code, CString text) {
    if (code == 11) {
        if (!text.IsEmpty())
            m_strEqPreset = text;
        else
            UpdateEqPresetName();
        InvalidateContent(TRUE);
    } else if (code == 10) {
        InvalidateContent(TRUE);
    }
}

void CStatusPanel::OnDspLock() {
    if (theApp.g_bDspLocked && m_bOpen) SetOpen(FALSE);
    InvalidateContent(TRUE);
}

// ---- Refresh -------------------------------------------------------------------------------------

void CStatusPanel::Refresh() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    m_nSpdifTitle = kSpdifTitleNone;
    m_bSpdifHighlighted = FALSE;
    int spdif = 0;
    if (driver->VTSUP_W_GetSpdifStatus(&spdif)) {
        m_bSpdifHighlighted = TRUE;
        m_nSpdifTitle = SpdifStatusToTitleIndex(spdif);
        if (m_nSpdifTitle == kSpdifTitleNone) {
            m_nSpdifTitle = m_nDefaultSpdifTitle;
            m_bSpdifHighlighted = FALSE;
        }
    }

    m_nOutputIndex = 1;
    int code = 0;
    if (driver->VTSUP_W_GetSpkData(&code)) {
        if (code == 1) m_nOutputIndex = 0;
        else if (IsTwoSpeakers(code)) m_nOutputIndex = 1;
        else if (code == 3 || code == 5) m_nOutputIndex = 2;
        else if (code == 6) m_nOutputIndex = 3;
        else if (code == 7) m_nOutputIndex = 4;
        const BOOL encoded = m_bSpdifHighlighted && (m_nSpdifTitle == 5 || m_nSpdifTitle == 6);
        m_bOutputHighlighted = !encoded;
    }

    RefreshDspModes();
    UpdateEqPresetName();
    InvalidateContent(TRUE);
}

void CStatusPanel::RefreshDspModes() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int code = -1;
    if (!driver->VTSUP_W_GetSpkData(&code)) code = -1;
    for (INT_PTR i = 0; i < m_arrDspModes.GetSize(); ++i) {
        CDSPMode *row = m_arrDspModes[i];
        int on = 0;
        switch (row->m_nId) {
        case 0:
            row->m_bAvailable = driver->VTSUP_W_GetDolbyHeadphoneEnable(&on) && code == 1;
            row->m_bActive = on != 0;
            break;
        case 1: RefreshProLogic(row); break;
        case 2:
            row->m_bAvailable = driver->VTSUP_W_IsSpdifStatusSupported(16) && m_bSpdifHighlighted;
            row->m_bActive = m_nSpdifTitle == 5;
            break;
        case 3:
            row->m_bAvailable = driver->VTSUP_W_GetDolbyVirtualSpeakerEnable(&on) && IsTwoSpeakers(code);
            row->m_bActive = on != 0;
            break;
        case 4:
            row->m_bAvailable = driver->VTSUP_W_GetShifterEnable(&on);
            row->m_bActive = on != 0;
            break;
        case 5:
            row->m_bAvailable = driver->VTSUP_W_GetDTSNeoEnable(&on);
            row->m_bActive = on != 0;
            break;
        case 6: row->m_bAvailable = driver->VTSUP_W_IsSpdifStatusSupported(32); break;
        case 7:
            row->m_bAvailable = driver->VTSUP_W_IsSpdifStatusSupported(32) && m_bSpdifHighlighted;
            row->m_bActive = m_nSpdifTitle == 6;
            break;
        default: break;
        }
    }
}

// Pro Logic IIx is switched off where the output it would fill cannot take it.
void CStatusPanel::RefreshProLogic(CDSPMode *row) {
    int state = 0;
    row->m_bAvailable = CDriverInstance2::GetInstance()->VTSUP_W_GetPrologic2XState(&state);
    const int status = CDSPFuncSDK::GetSpdifStatus();
    int off = 0;
    if (status == 16 || status == 32) {
        if (IsVistaOrLater()) {
            int n = -1;
            CDSPFuncSDK::s_VistaSetSpeakerChannel(FALSE, &n);
            if (state && n == 8 && status == 16) {
                CDSPFuncSDK::SetPrologicIIxState(TRUE, &off);
                state = 0;
            }
        }
    } else if (IsVistaOrLater() && state) {
        int n = -1;
        CDSPFuncSDK::s_VistaSetSpeakerChannel(FALSE, &n);
        const int k = CDspFuncSupport::getAnalogOutputIndex();
        if (((n == 4 || n == 6) && k >= 1 && k <= 3) || (n == 8 && k >= 1 && k <= 4)) {
            CDSPFuncSDK::SetPrologicIIxState(TRUE, &off);
            state = 0;
        }
    }
    row->m_bActive = state;
}

void CStatusPanel::UpdateEqPresetName() {
    m_strEqPreset = CSoundEffectInstance::GetInstance()->GetActivePresetName();
}

void CStatusPanel::RefreshHDMIState() {
    int attached = 0;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_IsHDMIAttached(&attached)) attached = 0;
    if (m_btnVideo.GetSafeHwnd()) m_btnVideo.EnableWindow(attached != 0);
    CKessoStatus *status = CKessoStatus::GetInstance();
    if (!attached && status->m_nState == CKessoStatus::kShowVideoPage) status->m_nState = CKessoStatus::kShowSettings;
    const BOOL audio = status->m_nState == CKessoStatus::kShowSettings;
    if (!m_btnAudio.GetSafeHwnd()) return;
    CheckAudioVideo(audio);
}

// ---- Docking and the slide ----------------------------------------------------------------------

void CStatusPanel::FollowParent(int left, int top, int right, int bottom) {
    MSG msg;
    while (::PeekMessageA(&msg, NULL, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        if (MainDialog() && msg.hwnd == MainDialog()->GetSafeHwnd() && m_rcParent.left < -10000) break;
        ::DispatchMessageA(&msg);
    }
    m_rcParent = RECT{left, top, right, bottom};
    if (left < -10000) return;
    const int y = top - m_nOffsetY - (m_bOpen ? m_nSlideDistance : 0);
    SetWindowPos(NULL, left - m_nOffsetX, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CStatusPanel::MoveParentTo(const RECT *pRect) {
    MSG msg;
    while (::PeekMessageA(&msg, NULL, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&msg);
    CWnd *main = MainDialog();
    if (!main || !pRect) return;
    const int y = pRect->top + m_nOffsetY + (m_bOpen ? m_nSlideDistance : 0);
    main->SetWindowPos(NULL, pRect->left + m_nOffsetX, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CStatusPanel::SetOpen(BOOL open) {
    m_bOpen = open;
    WriteSettingsString("CUSTOMER", "STATUS_PANEL_OPEN", open ? "true" : "false");
    const int d = open ? -m_nSlideDistance : m_nSlideDistance;
    const CString common = theApp.m_strSkinRoot + "Common\\";
    m_btnToggle.SetIconImage(ResolveSkinFile(common + (open ? "BtnMenuArrow_Down.png" : "BtnMenuArrow_Up.png")));
    m_btnToggle.Invalidate();
    Refresh();

    SetFollowMoveDisabled(TRUE);
    CRect r;
    GetWindowRect(&r);
    CWnd *main = MainDialog();
    for (int i = 1; i <= kSlideSteps; ++i) {
        SetWindowPos(NULL, r.left, r.top + int(i * d / 40.0), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow();
        if (main) main->UpdateWindow();
        ::Sleep(kSlideStepMs);
    }
    SetWindowPos(NULL, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetFollowMoveDisabled(FALSE);

    MSG msg;
    while (::PeekMessageA(&msg, NULL, WM_MOUSEFIRST, 0x20D, PM_REMOVE)) {
    }
}
