#include "tonvale_dlg.h"

#include "app_mode_settings.h"
#include "application_panel.h"
#include "bass_management_wnd.h"
#include "board_identification.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "effect_wnd.h"
#include "game_audio_data.h"
#include "game_audio_wnd.h"
#include "hdmi_label.h"
#include "hook_enable.h"
#include "karaoke_wnd.h"
#include "kesso_connect.h"
#include "kesso_main_wnd.h"
#include "layout.h"
#include "main_setting_wnd.h"
#include "message_dlg.h"
#include "mixer_page.h"
#include "platform_probes.h"
#include "resource.h"
#include "setting_container.h"
#include "setting_pages.h"
#include "skin_draw.h"
#include "sonic_focus_wnd.h"
#include "status_panel.h"
#include "system_tray.h"
#include "tonvale_app.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vocal_effects_wnd.h"
#include "voip_wnd.h"
#include "vt_log.h"
#include "vtl_driver_func.h"

namespace {

BOOL IsStyledBoard(int board) {
    return board == kBoardCorvelTrusk || board == kBoardCorvelTrova || board == kBoardPavik;
}

// The boards that offer only the Hi-Fi mode.
BOOL IsHifiOnlyBoard(int board) {
    return board == kBoardM3 || board == kBoardP5 || board == kBoardP5W || board == kBoardM3R || board == kBoardP5VZ;
}

RECT Rect(int left, int top, int right, int bottom) {
    RECT r = {left, top, right, bottom};
    return r;
}

RECT Square(POINT at, int side) { return Rect(at.x, at.y, at.x + side, at.y + side); }

}  // namespace

BEGIN_MESSAGE_MAP(CTonvaleDlg, CSkinDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_MOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
    ON_WM_NCHITTEST()
    ON_WM_ACTIVATEAPP()
    ON_WM_QUERYENDSESSION()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_NCMOUSEMOVE()
    ON_WM_NCLBUTTONUP()
    ON_COMMAND(IDC_MAIN_CLOSE, &CTonvaleDlg::OnCloseButton)
    ON_COMMAND(IDC_MAIN_MINIMIZE, &CTonvaleDlg::OnMinimizeButton)
    ON_COMMAND(IDC_MAIN_MUTE, &CTonvaleDlg::OnMuteButton)
    ON_COMMAND(IDC_MAIN_CALVIRA, &CTonvaleDlg::OnCalviraButton)
    ON_COMMAND_RANGE(IDC_MAIN_MODE_MOVIE, IDC_MAIN_MODE_HIFI, &CTonvaleDlg::OnModeButton)
    ON_COMMAND(IDC_MAIN_HOOK, &CTonvaleDlg::OnHookButton)
    ON_COMMAND(IDC_MAIN_SHOW_AUDIO, &CTonvaleDlg::OnShowAudioPages)
    ON_COMMAND(IDC_MAIN_SHOW_VIDEO, &CTonvaleDlg::OnShowVideoPage)
    ON_COMMAND(IDC_MAIN_OUTPUT_HDMI, &CTonvaleDlg::OnOutputHdmi)
    ON_COMMAND(IDC_MAIN_OUTPUT_ANALOG, &CTonvaleDlg::OnOutputAnalog)
    ON_COMMAND(IDC_MAIN_POWER_NOTICE, &CTonvaleDlg::OnPowerNotice)
    ON_COMMAND(ID_PARAMS_FILE, &CTonvaleDlg::OnParamsFile)
    ON_COMMAND(ID_TRAY_RESTORE, &CTonvaleDlg::OnRestoreCommand)
    ON_COMMAND(ID_TRAY_EXIT, &CTonvaleDlg::OnTrayExitCommand)
    ON_COMMAND(ID_UNINSTALL_EXIT, &CTonvaleDlg::OnUninstallExitCommand)
END_MESSAGE_MAP()

CTonvaleDlg::CTonvaleDlg(CWnd *pParent)
    : CSkinDialog(IDD_TONVALE_DIALOG, pParent),
      m_bPlaySilence(FALSE),
      m_pSilencePlayer(NULL),
      m_hIcon(NULL),
      m_bDestroying(FALSE),
      m_pInfoDlg(NULL),
      m_hTrayIcon(NULL),
      m_pTrayIcon(NULL),
      m_uTrayMessage(0),
      m_rcNcDownWindow{0, 0, 0, 0},
      m_ptNcDown{0, 0},
      m_pStatusPanel(NULL),
      m_rcSetting{0, 0, 0, 0},
      m_pSettingContainer(NULL),
      m_pVideoPage(NULL),
      m_pThumbNormal(NULL),
      m_pThumbMute(NULL),
      m_pThumbCalvira(NULL),
      m_bMasterVolumeOpen(FALSE),
      m_nVolume(0),
      m_nBalance(0),
      m_nMute(0),
      m_bBusy(FALSE),
      m_bHookDeviceAvailable(FALSE),
      m_bHookOn(FALSE),
      m_nHookRowOffset(0),
      m_rcAppModeCaption{0, 0, 0, 0},
      m_pHdmiLabel(NULL),
      m_nCalviraState(0),
      m_nAppModeIndex(kAppModeNone),
      m_nSavedDdlUpmix(1),
      m_bDspControlsEnabled(TRUE),
      m_uTimersStarted(0),
      m_hDevNotify(NULL),
      m_bEndpointCallbackRemoved(FALSE),
      m_bFirstPaintDone(FALSE) {
    const UINT icon = IsStyledBoard(GetPCIDeviceType()) ? IDI_TONVALE_STYLED : IDI_TONVALE;
    m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(icon));
    m_hTrayIcon = m_hIcon;
    m_pTrayIcon = new CSystemTray;
    m_uTrayMessage = ::RegisterWindowMessageA("Tonvale tray notification");
    Create(IDD_TONVALE_DIALOG, pParent);
}

CTonvaleDlg::~CTonvaleDlg() {
    delete m_pTrayIcon;
    m_pTrayIcon = NULL;
    delete m_pThumbNormal;
    delete m_pThumbMute;
    delete m_pThumbCalvira;
    m_pThumbNormal = m_pThumbMute = m_pThumbCalvira = NULL;
    delete m_pHdmiLabel;
    m_pHdmiLabel = NULL;
}

// ---- Construction -------------------------------------------------------------------------------------

BOOL CTonvaleDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const int board = GetPCIDeviceType();

    ReadPlaySilence();
    CDSPFuncSDK::NotifySpdifEncodeState(m_hWnd, theApp.m_strProductTitle);
    CreateTrayIcon();
    LoadSkin();
    CVtlDriverFunc().DoRegisterDeviceInterface(m_hWnd, &m_hDevNotify);

    CenterWindow();
    SetWindowText(theApp.m_strProductTitle);
    ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    if (CDC *dc = GetDC()) {
        theApp.m_nDpi = dc->GetDeviceCaps(LOGPIXELSY);
        ReleaseDC(dc);
    }

    int upmix = 0;
    CDSPFuncSDK::ReadDdlUpmixProLogicIIx(&upmix);
    CDSPFuncSDK::SetDdlUpmixProLogicIIx(upmix);

    int hook = 0;
    m_bHookDeviceAvailable = SetHookEnable(FALSE, &hook);
    VtLogPrintf("SetHookEnable get(%d), return (%d)", hook, m_bHookDeviceAvailable);
    if (m_bHookDeviceAvailable) m_nHookRowOffset = 6;

    CLayout *layout = CLayout::GetInstance();
    m_rcSetting = Rect(layout->m_nLeft, layout->m_nTop, layout->m_nRight, layout->m_nBottom);
    const int mode = ReadAppModeSetting();
    if (IsValidAppMode(mode)) m_nAppModeIndex = mode;

    CreateStatusPanel();
    CreateApplicationPanel();
    CreateVolumeControls();
    CreateButtons();
    CreateSettingContainer();
    CreateVideoPage();
    UpdateVolumeThumb();
    driver->RegisterNotifyWindow(m_hWnd);

    for (INT_PTR i = 0; i < m_arrPanels.GetSize(); ++i) m_arrPanels[i]->ShowWindow(SW_HIDE);
    if (IsVistaOrLater()) {
        StartTimerOnce(ID_TIMER_ShowMainWnd, 3000);
        StartTimerOnce(ID_TIMER_VistaVolChangeMonitor, 200);
    }
    if (CDSPFuncSDK::IsPCIePowerSupported()) StartTimerOnce(ID_TIMER_PCIePower, 2000);
    InitHdmiLabel();
    if (IsHifiOnlyBoard(board)) {
        VtLogPrintf("[Jack] call query VtJack");
        driver->VT_JackCtrl_RegisterJackEvent(TRUE);
    }
    // Hidden until Restore shows it.
    return TRUE;
}

void CTonvaleDlg::ReadPlaySilence() {
    int value = 0;
    if (!CDriverInstance2::GetInstance()->GetDriverRegistryKey("PlaySilence", &value)) return;
    VtLogPrintf("Read driver PlaySilence success, value(0x%4x)", value);
    m_bPlaySilence = value == 1;
}

// With no parent the tray's own window takes the icon's messages and turns them into commands.
void CTonvaleDlg::CreateTrayIcon() {
    m_pTrayIcon->Create(NULL, m_uTrayMessage, theApp.m_strProductTitle, m_hTrayIcon, IDR_TRAY_MENU);
}

void CTonvaleDlg::LoadSkin() {
    const int board = GetPCIDeviceType();
    const CString root = theApp.m_strSkinRoot;
    if (board == kBoardPavik) {
        SetSkin(ResolveSkinFile(root + "SorvaUI\\main.jpg"), ResolveSkinFile(root + "SorvaUI\\main_mask.bmp"));
    } else if (board == kBoardCorvelTrusk || board == kBoardCorvelTrova) {
        SetSkin(ResolveSkinFile(root + "Trusk\\main.jpg"), ResolveSkinFile(root + "Trusk\\main_mask.bmp"));
    } else {
        SetSkin(ResolveSkinFile(root + "main.jpg"), ResolveSkinFile(root + "Mask.bmp"));
    }
}

// The status panel is the first docked panel: the others follow the main window after it.
void CTonvaleDlg::CreateStatusPanel() {
    m_pStatusPanel = new CStatusPanel(this);
    m_pStatusPanel->Create(IDD_STATUS_PANEL, this);
    m_arrPanels.Add(m_pStatusPanel);
}

// Boards 101 and 102 carry the launchers.
void CTonvaleDlg::CreateApplicationPanel() {
    const int board = GetPCIDeviceType();
    if (board != kBoardQ7 && board != kBoardQ7R) return;
    CApplicationPanel *panel = new CApplicationPanel(NULL);
    panel->Create(IDD_APPLICATION_PANEL, this);
    m_arrPanels.Add(panel);
    CenterWindow();
}

void CTonvaleDlg::CreateVolumeControls() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const int board = GetPCIDeviceType();
    const BOOL vista = IsVistaOrLater();
    if (vista) {
        CDSPFuncSDK::SetVistaMasterVolume(FALSE, &m_nVolume);
        CDSPFuncSDK::SetVistaMasterMute(FALSE, &m_nMute);
        CVMixFunc::s_VistaSetAudioCallbackMsg(m_hWnd);
        CVMixFunc::s_VistaAddAudioCallback(CVMixFunc::GetMainDeviceHandle());
    } else {
        m_bMasterVolumeOpen = driver->OpenMasterVolume(m_hWnd, theApp.m_strMixerDeviceName);
        if (m_bMasterVolumeOpen) {
            int balance = 0;
            if (driver->GetMasterVolume(&m_nVolume, &balance)) m_nBalance = BalanceFromDevice(balance);
            driver->GetMasterMute(&m_nMute);
        }
    }

    const CString common = theApp.m_strSkinRoot + "Common\\";
    m_pThumbNormal = LoadImageFile(
        ResolveSkinFile(common + (IsStyledBoard(board) ? "btnWheel_light.png" : "btnWheel_gray.png")));
    m_pThumbMute = LoadImageFile(ResolveSkinFile(common + "btnWheel_mute.png"));
    m_pThumbCalvira = LoadImageFile(ResolveSkinFile(common + "btnWheel_blue.png"));

    const RECT wheel = IsStyledBoard(board) ? Rect(495, 64, 567, 136) : Rect(495, 72, 567, 144);
    m_sldVolume.m_nStyle = CMySlider::STYLE_ROTARY;
    if (m_sldVolume.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(wheel), this, IDC_MAIN_VOLUME_WHEEL)) {
        m_sldVolume.SetSkin(NULL, NULL, m_nMute ? m_pThumbMute : m_pThumbNormal, m_dcSkin.GetSafeHdc(), wheel);
        m_sldVolume.SetRange(0, vista ? 100 : 65535, m_nVolume);
        m_sldVolume.SetShowTip(TRUE);
    }

    const int centre = (wheel.left + wheel.right) / 2;
    const RECT balance = Rect(centre - 20, wheel.top + 75, centre + 20, wheel.top + 95);
    if (m_masterVolume.Create(balance, this, &m_dcSkin, IDC_MAIN_BALANCE)) m_masterVolume.SetBalancePos(m_nBalance);
}

CxSkinButton *CTonvaleDlg::MakeButton(CxSkinButton *pButton, UINT nID, const RECT &rect, const CString &folder,
                                      const char *normal, const char *down, const char *over, const char *checked,
                                      const CString &tip) {
    pButton->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(rect), this, nID);
    pButton->SetImageFiles("", ResolveSkinFile(folder + normal), ResolveSkinFile(folder + down),
                           ResolveSkinFile(folder + over), "", "", 0, 0, 0);
    // The selected look (SetChecked) shows the power image.
    pButton->SetPowerImage(ResolveSkinFile(folder + checked));
    pButton->UpdateBgDC(&m_dcSkin, 0, 0);
    pButton->SetTipText(tip);
    return pButton;
}

void CTonvaleDlg::CreateButtons() {
    const CString common = theApp.m_strSkinRoot + "Common\\";
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();

    const RECT calvira = Rect(480, 175 - m_nHookRowOffset, 526, 201 - m_nHookRowOffset);
    MakeButton(&m_btnCalvira, IDC_MAIN_CALVIRA, calvira, common, "BtnSVM_Normal.png", "BtnSVM_Click.png",
               "BtnSVM_Over.png", "BtnSVM_Click.png", theApp.GetResString("IDS_STATUS_CALVIRA"));
    if (driver->VTSUP_W_GetCalviraEnable(&m_nCalviraState))
        m_btnCalvira.SetChecked(m_nCalviraState != 0);
    else
        m_btnCalvira.ShowWindow(SW_HIDE);

    const int shift = (calvira.right - calvira.left) + 10;
    const RECT mute = Rect(calvira.left + shift, calvira.top, calvira.right + shift, calvira.bottom);
    MakeButton(&m_btnMute, IDC_MAIN_MUTE, mute, common, "BtnMute_Normal.png", "BtnMute_Click.png",
               "BtnMute_Over.png", "BtnMute_Click.png", theApp.GetResString("IDS_VOLUME_MUTE"));
    m_btnMute.SetChecked(m_nMute != 0);

    CreateModeButtons(220 - (m_bHookDeviceAvailable ? m_nHookRowOffset + 2 : 0));

    m_btnMovie.SetChecked(m_nAppModeIndex == kAppModeMovie);
    m_btnMusic.SetChecked(m_nAppModeIndex == kAppModeMusic);
    m_btnGame.SetChecked(m_nAppModeIndex == kAppModeGame);
    m_btnHifi.SetChecked(m_nAppModeIndex == kAppModeHifi);
    if (m_bHookDeviceAvailable) {
        int hook = 0;
        BOOL read = SetHookEnable(FALSE, &hook);
        VtLogPrintf("SetHookEnable get (%d), return (%d)", hook, read);
        if (read) {
            m_bHookOn = hook != 0;
            m_btnHook.SetChecked(m_bHookOn);
        }
    }
    OnAppModeChanged(kAppModeNone, m_nAppModeIndex);
}

void CTonvaleDlg::CreateModeButtons(int top) {
    const int board = GetPCIDeviceType();
    const BOOL sorva = board == kBoardPavik;
    const BOOL hook = m_bHookDeviceAvailable;
    const int w = sorva ? 31 : 28;
    const int h = w / 2;
    const POINT base = {sorva ? 518 : 520, top};
    auto at = [&](int dx, int dy) {
        POINT p = {base.x + dx, base.y + dy};
        return Square(p, w);
    };

    RECT movie = hook ? at(w + 2, h - 2) : at(w, h + 2);
    if (IsHifiOnlyBoard(board)) movie = hook ? at(2 * w / 3, h + 2) : at(0, h + 2);
    const RECT music = at(0, 0);
    const RECT game = hook ? at(-w - 2, h - 2) : at(-w, h + 2);
    const RECT hifi = hook ? at(-1 - h, w + 10) : at(0, w + 4);

    const CString folder = theApp.m_strSkinRoot + (sorva ? "SorvaUI\\Mode\\" : "Common\\");
    struct ModeButton {
        CxSkinButton *button;
        UINT id;
        RECT rect;
        const char *normal, *down, *over, *checked;
        int mode;
    };
    const ModeButton buttons[] = {
        {&m_btnMovie, IDC_MAIN_MODE_MOVIE, movie, sorva ? "MovieBtn_Normal.png" : "BtnMovie_Normal.png",
         sorva ? "MovieBtn_Down.png" : "BtnMovie_Click.png", sorva ? "MovieBtn_Over.png" : "BtnMovie_Over.png",
         sorva ? "MovieBtn_Down.png" : "BtnMovie_Click.png", kAppModeMovie},
        {&m_btnMusic, IDC_MAIN_MODE_MUSIC, music, sorva ? "FPSBtn_Normal.png" : "BtnMusic_Normal.png",
         sorva ? "FPSBtn_Down.png" : "BtnMusic_Click.png", sorva ? "FPSBtn_Over.png" : "BtnMusic_Over.png",
         sorva ? "FPSBtn_Down.png" : "BtnMusic_Click.png", kAppModeMusic},
        {&m_btnGame, IDC_MAIN_MODE_GAME, game, sorva ? "RaceBtn_Normal.png" : "BtnGame_Normal.png",
         sorva ? "RaceBtn_Down.png" : "BtnGame_Click.png", sorva ? "RaceBtn_Over.png" : "BtnGame_Over.png",
         sorva ? "RaceBtn_Down.png" : "BtnGame_Click.png", kAppModeGame},
        {&m_btnHifi, IDC_MAIN_MODE_HIFI, hifi, sorva ? "HFBtn_Normal.png" : "BtnHIFI_Normal.png",
         sorva ? "HFBtn_Down.png" : "BtnHIFI_Click.png", sorva ? "HFBtn_Over.png" : "BtnHIFI_Over.png",
         sorva ? "HFBtn_Down.png" : "BtnHifi_Click.png", kAppModeHifi},
    };
    for (const ModeButton &b : buttons) {
        MakeButton(b.button, b.id, b.rect, folder, b.normal, b.down, b.over, b.checked, GetAppModeName(b.mode));
        if (IsHifiOnlyBoard(board) && b.mode != kAppModeHifi) b.button->ShowWindow(SW_HIDE);
    }
    if (hook) {
        if (sorva)
            MakeButton(&m_btnHook, IDC_MAIN_HOOK, at(h, w + 10), folder, "VORNBtn_Normal.png", "VORNBtn_Down.png",
                       "VORNBtn_Over.png", "VORNBtn_Down.png", "VORN");
        else
            MakeButton(&m_btnHook, IDC_MAIN_HOOK, at(h, w + 10), folder, "BtnVorn_Normal.png", "BtnVorn_Click.png",
                       "BtnVorn_Over.png", "BtnVorn_Click.png", "VORN");
    }

    CRect client;
    GetClientRect(&client);
    const int captionTop = sorva ? hifi.bottom - 2 : hifi.bottom + 2;
    m_rcAppModeCaption = Rect(506, captionTop, 566, client.bottom);
}

void CTonvaleDlg::CreateSettingContainer() {
    // A main page registered before the window was built (one hosting only part of it) is kept.
    if (!IsSettingPageRegistered(kTabMain)) RegisterSettingPage(kTabMain, NewMainSettingPage);
    RegisterSettingPage(kTabMixer, NewMixerPage);
    RegisterSettingPage(kTabKaraoke, NewKaraokePage);
    RegisterSettingPage(kTabMelbrin, NewMelbrinPage);
    RegisterSettingPage(kTabDurmond, NewDurmondPage);
    RegisterSettingPage(kTabVorn30, NewVorn30Page);
    RegisterSettingPage(kTabSonicFocus, NewSonicFocusPage);
    RegisterSettingPage(kTabVoip, NewVoipPage);
    RegisterSettingPage(kTabEffect, NewEffectWnd);
    m_pSettingContainer = new CSettingContainer;
    m_pSettingContainer->Create(this, m_rcSetting.left, m_rcSetting.top, m_rcSetting.right, m_rcSetting.bottom,
                                &m_dcSkin, &m_dcSkin);
}

// Only where the board has the video agent: the page, hidden, and the link started; the agent is
// looked for every five seconds until it runs or has connected.
void CTonvaleDlg::CreateVideoPage() {
    CKesso_Connect *link = CKesso_Connect::GetInstance();
    if (!link->IsAgentSupported()) return;
    StartTimerOnce(ID_TIMER_VideoAgent, 5000);
    CRect client;
    GetClientRect(&client);
    m_pVideoPage = new CKessoMainWnd;
    m_pVideoPage->Create(this, 25, client.bottom - 283, 470, client.bottom - 10, &m_dcSkin);
    m_pVideoPage->ShowWindow(SW_HIDE);
    link->Init(this);
    if (link->IsAgentRunning())
        link->SendConnectOn();
    else
        link->StartAgent();
    if (CKessoStatus::GetInstance()->m_nState == CKessoStatus::kShowVideoPage)
        m_pVideoPage->ShowInPlaceOf(m_pSettingContainer);
}

// Boards with a readable HDMI switch show the indicator; without a sink the output goes back to
// the analog jacks and the user is told about a second later.
void CTonvaleDlg::InitHdmiLabel() {
    m_pHdmiLabel = new CHDMILabel;
    if (!m_pHdmiLabel->HasHDMISwitch()) return;
    m_pHdmiLabel->Create(this, 486, 8, 568, 28);
    if (!CheckHDMIAttached(FALSE)) {
        // The settings page made its tab before this: it is told like after any switch.
        if (m_pHdmiLabel->SetHDMIEnable(0)) OnHdmiOutputChanged();
        StartTimerOnce(ID_TIMER_HdmiCheck, 1000);
    }
}

void CTonvaleDlg::UpdateVolumeThumb() {
    Gdiplus::Bitmap *thumb = m_nMute ? m_pThumbMute : (m_nCalviraState ? m_pThumbCalvira : m_pThumbNormal);
    if (!m_sldVolume.GetSafeHwnd()) return;
    m_sldVolume.SetThumbImage(thumb);
    m_sldVolume.Invalidate(FALSE);
}

void CTonvaleDlg::OnAppModeChanged(int oldMode, int newMode) {
    SelectModeEqPreset(oldMode, newMode);
    if (newMode != kAppModeNone) {
        int upmix = 1;
        CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix);
        if (oldMode == kAppModeNone) m_nSavedDdlUpmix = upmix;
        if (upmix) CDSPFuncSDK::SetDdlUpmixProLogicIIx(0);
    } else if (oldMode != kAppModeNone) {
        if (m_nSavedDdlUpmix) CDSPFuncSDK::SetDdlUpmixProLogicIIx(1);
    }
}

// ---- Panels and dialogs ---------------------------------------------------------------------------------

void CTonvaleDlg::EnablePanels(BOOL bEnable) {
    if (m_bDestroying) return;
    for (INT_PTR i = 0; i < m_arrPanels.GetSize(); ++i)
        if (m_arrPanels[i]->GetSafeHwnd()) m_arrPanels[i]->EnableWindow(bEnable);
}

BOOL CTonvaleDlg::GetCurrentEqName(CString *pName) {
    CWndSoundEffect *page = GetEqualizerPage();
    return page && pName ? page->GetSelectedPresetName(*pName) : FALSE;
}

CWndSoundEffect *CTonvaleDlg::GetEqualizerPage() {
    CEffectWnd *tab = m_pSettingContainer ? dynamic_cast<CEffectWnd *>(m_pSettingContainer->GetEffectPage()) : NULL;
    return tab && tab->GetSafeHwnd() ? tab->GetSoundEffectPage() : NULL;
}

void CTonvaleDlg::ShowWarning(CWnd *pParent, CString caption, CString text, int buttonStyle) {
    CWarningDlg dialog(pParent);
    dialog.SetButtonStyle(buttonStyle);
    dialog.SetCaption(caption);
    dialog.SetContent(text);
    dialog.DoModal();
}

// ---- Painting and moving ------------------------------------------------------------------------------

BOOL CTonvaleDlg::OnEraseBkgnd(CDC *pDC) { return CSkinDialog::OnEraseBkgnd(pDC); }

void CTonvaleDlg::OnPaint() {
    CPaintDC dc(this);
    // The first paint comes before the controls have drawn over the background.
    if (!m_bFirstPaintDone) {
        m_bFirstPaintDone = TRUE;
        return;
    }
    if (::IsIconic(m_hWnd)) {
        SendMessage(WM_ICONERASEBKGND, WPARAM(dc.GetSafeHdc()), 0);
        CRect client;
        GetClientRect(&client);
        const int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
        ::DrawIcon(dc.GetSafeHdc(), (client.Width() - cx + 1) / 2, (client.Height() - cy + 1) / 2, m_hIcon);
        return;
    }
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    DrawItems(&dc, &graphics);
    if (m_pHdmiLabel) m_pHdmiLabel->Draw(&graphics);
    DrawCaptions(&dc);
    m_masterVolume.DrawLabels(&dc);
}

BOOL CTonvaleDlg::CreateCaptionFont(CFont *pFont, CDC *pDC) {
    return pFont->CreatePointFont(8160 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName, pDC);
}

RECT CTonvaleDlg::GetCaptionRectUnder(UINT nID) {
    RECT box = {0, 0, 0, 0};
    CWnd *button = GetDlgItem(nID);
    if (!button || !button->IsWindowVisible()) return box;
    CRect r;
    button->GetWindowRect(&r);
    ScreenToClient(&r);
    box = RECT{r.left - 10, r.bottom + 1, r.right + 10, r.bottom + 15};
    return box;
}

void CTonvaleDlg::DrawCaptions(CDC *pDC) {
    CFont font;
    CreateCaptionFont(&font, pDC);
    CFont *old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(theApp.m_crText);
    RECT caption = m_rcAppModeCaption;
    pDC->DrawText(theApp.GetResString("IDS_STATUS_APPLICATION_MODE"), &caption, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);

    auto under = [&](UINT id, const CString &text) {
        RECT box = GetCaptionRectUnder(id);
        if (!::IsRectEmpty(&box)) pDC->DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    };
    under(IDC_MAIN_CALVIRA, theApp.GetResString("IDS_STATUS_CALVIRA"));
    const BOOL chinese = PRIMARYLANGID(theApp.m_wPrimaryLanguage) == LANG_CHINESE;
    under(IDC_MAIN_MUTE, chinese ? theApp.GetResString("IDS_VOLUME_MUTE") : CString("Mute"));
    pDC->SelectObject(old);
}

void CTonvaleDlg::OnMove(int x, int y) {
    CSkinDialog::OnMove(x, y);
    CRect window;
    GetWindowRect(&window);
    for (INT_PTR i = m_arrPanels.GetSize() - 1; i >= 0; --i)
        m_arrPanels[i]->FollowParent(window.left, window.top, window.right, window.bottom);
}

// ---- Mouse: the irregular items first, then the skinned dialog's drag -----------------------------------

void CTonvaleDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    if (CIrregularContainer::HitTest(point.x, point.y)) CIrregularContainer::OnLButtonDown(nFlags, point.x, point.y);
    CSkinDialog::OnLButtonDown(nFlags, point);
}

void CTonvaleDlg::OnMouseMove(UINT nFlags, CPoint point) {
    CIrregularContainer::OnMouseMove(nFlags, point.x, point.y);
    CSkinDialog::OnMouseMove(nFlags, point);
}

void CTonvaleDlg::OnLButtonUp(UINT nFlags, CPoint point) {
    if (CIrregularContainer::HitTest(point.x, point.y)) CIrregularContainer::OnLButtonUp(nFlags, point.x, point.y);
    CSkinDialog::OnLButtonUp(nFlags, point);
}

// ---- Destruction ----------------------------------------------------------------------------------------

void CTonvaleDlg::OnDestroy() {
    m_bDestroying = TRUE;
    VtLogPrintf("CTonvaleDlg::OnDestroy() begin");
    if (SilencePlayerExists()) {
        VtLogPrintf("DELETE pSilencePlayer");
        DeleteSilencePlayer();
    }
    const UINT_PTR timers[] = {ID_TIMER_ShowMainWnd, ID_TIMER_VistaVolChangeMonitor, ID_TIMER_PCIePower,
                               ID_TIMER_HdmiCheck};
    for (UINT_PTR timer : timers) KillTimerIfStarted(timer);
    CVistaKaraoakeFunc::ReleaseInstance();
    CWndVorn30Data::ReleaseInstance();

    for (INT_PTR i = m_arrPanels.GetSize() - 1; i >= 0; --i) delete m_arrPanels[i];
    m_arrPanels.RemoveAll();
    m_pStatusPanel = NULL;
    delete m_pSettingContainer;
    m_pSettingContainer = NULL;
    if (m_pVideoPage && m_pVideoPage->GetSafeHwnd()) m_pVideoPage->DestroyWindow();
    delete m_pVideoPage;
    m_pVideoPage = NULL;
    // The link speaks for this window; it goes with it.
    CKesso_Connect::Release();

    int upmix = 1;
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix);
    CDSPFuncSDK::WriteDdlUpmixProLogicIIx(upmix);

    if (m_hDevNotify) ::UnregisterDeviceNotification(m_hDevNotify);
    m_hDevNotify = NULL;
    if (IsVistaOrLater()) {
        VtLogPrintf("call s_VistaDeleteAudioCallback");
        CVMixFunc::s_VistaDeleteAudioCallback(CVMixFunc::GetMainDeviceHandle());
        m_bEndpointCallbackRemoved = TRUE;
        CVMixFunc::s_VistaSetAudioCallback(NULL);
    } else {
        CDriverInstance2::GetInstance()->CloseMasterVolume(m_hWnd, theApp.m_strMixerDeviceName);
    }
    CSkinDialog::OnDestroy();
    VtLogPrintf("CTonvaleDlg::OnDestroy() finish");
}

void CTonvaleDlg::PostNcDestroy() { delete this; }
