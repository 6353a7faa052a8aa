// The main window's commands: its buttons and wheel, the tray menu and a second copy's requests,
// showing, hiding and ending the program, and its own device-event listener slots.
#include <cstring>

#include "app_mode_settings.h"
#include "asio_config_dialog.h"
#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "driver_monitor.h"
#include "driver_params_io_dlg.h"
#include "dsp_func_sdk.h"
#include "effect_wnd.h"
#include "global_tables.h"
#include "hdmi_label.h"
#include "hook_enable.h"
#include "info_dlg.h"
#include "kesso_connect.h"
#include "kesso_main_wnd.h"
#include "message_dlg.h"
#include "platform_probes.h"
#include "resource.h"
#include "setting_container.h"
#include "silence_player_dx.h"
#include "skin_draw.h"
#include "status_panel.h"
#include "system_tray.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "vocal_effects_wnd.h"
#include "voip_wnd.h"
#include "vt_log.h"

BOOL CTonvaleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDOK: return FALSE;
    case IDC_MAIN_INFO:
    case ID_APP_ABOUT: ShowInfoDialog(); return TRUE;
    case ID_TRAY_ASIO: ShowAsioConfig(); return TRUE;
    case IDC_MAIN_OUTPUT_MENU: ShowOutputMenu(); break;
    default: break;
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

BOOL CTonvaleDlg::PreTranslateMessage(MSG *pMsg) {
    // The caption never maximises the window.
    if (pMsg->message == WM_NCLBUTTONDBLCLK) return TRUE;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CTonvaleDlg::OnOK() {}

void CTonvaleDlg::OnCancel() { HideToTray(); }

void CTonvaleDlg::OnCloseButton() { HideToTray(); }
void CTonvaleDlg::OnMinimizeButton() { OnMinimize(); }
void CTonvaleDlg::OnMuteButton() { ToggleMute(); }
void CTonvaleDlg::OnCalviraButton() { ToggleCalvira(); }
void CTonvaleDlg::OnHookButton() { ToggleHookEnable(); }
void CTonvaleDlg::OnModeButton(UINT nID) { OnAppModeButton(nID); }
void CTonvaleDlg::OnShowAudioPages() { ShowAudioPages(); }
void CTonvaleDlg::OnShowVideoPage() { ShowVideoPage(); }
void CTonvaleDlg::OnOutputHdmi() { SelectHdmiOutput(); }
void CTonvaleDlg::OnOutputAnalog() { SelectAnalogOutput(); }
void CTonvaleDlg::OnPowerNotice() { ShowPowerNotice(); }
void CTonvaleDlg::OnParamsFile() { ShowParamsFileDialog(); }
void CTonvaleDlg::OnRestoreCommand() { OnStRestore(); }
void CTonvaleDlg::OnTrayExitCommand() { OnTrayExit(); }
void CTonvaleDlg::OnUninstallExitCommand() { OnUninstallExit(); }

// ---- Window messages ------------------------------------------------------------------------------------

void CTonvaleDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & 0xFFF0) == SC_KEYMENU) return;
    Default();
}

HCURSOR CTonvaleDlg::OnQueryDragIcon() { return HCURSOR(m_hIcon); }

LRESULT CTonvaleDlg::OnNcHitTest(CPoint) { return HTCLIENT; }

void CTonvaleDlg::OnActivateApp(BOOL, DWORD) {
    Default();
    if (m_sldVolume.GetSafeHwnd()) m_sldVolume.HideTip();
}

BOOL CTonvaleDlg::OnQueryEndSession() {
    if (!Default()) return FALSE;
    CDevEventInstance::GetInstance()->NotifyAppEndSession();
    return TRUE;
}

void CTonvaleDlg::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    m_ptNcDown = point;
    GetWindowRect(&m_rcNcDownWindow);
    CSkinDialog::OnNcLButtonDown(nHitTest, point);
}

void CTonvaleDlg::OnNcMouseMove(UINT, CPoint) {
    CIrregularContainer::OnMouseLeave();
    Default();
}

void CTonvaleDlg::OnNcLButtonUp(UINT, CPoint point) {
    if (point.x != m_ptNcDown.x || point.y != m_ptNcDown.y) FollowWindowRect();
    Default();
}

void CTonvaleDlg::FollowWindowRect() {
    CRect window;
    GetWindowRect(&window);
    for (INT_PTR i = m_arrPanels.GetSize() - 1; i >= 0; --i)
        m_arrPanels[i]->FollowParent(window.left, window.top, window.right, window.bottom);
}

// ---- Showing, hiding and the exit ---------------------------------------------------------------------

BOOL CTonvaleDlg::IsModalDialogOpen() const { return theApp.m_arrOpenDialogs.GetSize() > 0; }

void CTonvaleDlg::HideToTray() {
    if (IsModalDialogOpen()) return;
    ApplyVideoSettings();
    ShowWindow(SW_HIDE);
    for (INT_PTR i = 0; i < m_arrPanels.GetSize(); ++i) m_arrPanels[i]->ShowWindow(SW_HIDE);
}

void CTonvaleDlg::OnMinimize() {
    if (IsModalDialogOpen()) return;
    ShowWindow(SW_MINIMIZE);
}

void CTonvaleDlg::OnStRestore() {
    if (IsWindowVisible()) {
        ShowWindow(SW_RESTORE);
        VtLogPrintf("CTonvaleDlg::OnStRestore -- already shown, do nothing");
        return;
    }
    if (IsAuxPowerUnplugged()) {
        PostMessage(WM_COMMAND, IDC_MAIN_POWER_NOTICE, 0);
        return;
    }
    StatusPanelRefresh();
    for (INT_PTR i = 0; i < m_arrPanels.GetSize(); ++i) {
        m_arrPanels[i]->ShowWindow(SW_RESTORE);
        m_arrPanels[i]->Invalidate(FALSE);
    }
    if (m_pSettingContainer) {
        m_pSettingContainer->RefreshCurrentPage();
        if (IsVistaOrLater()) m_pSettingContainer->RefreshMixerPage();
    }
    ShowWindow(SW_RESTORE);
    CWnd *top = InfoDialogWindow();
    if (!top) top = theApp.GetTopOpenDialog();
    if (top && top->GetSafeHwnd()) ::SetWindowPos(top->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CTonvaleDlg::OnTrayExit() {
    WriteSettingsString("CUSTOMER", "CallTrayIconMenuExit", "1");
    if (m_pInfoDlg) {
        CloseInfoDialog();
        StartTimerOnce(ID_TIMER_TrayExit, 50);
        return;
    }
    OnStExit();
}

void CTonvaleDlg::OnUninstallExit() {
    WriteSettingsString("CUSTOMER", "CallTrayIconMenuExit", "0");
    OnStExit();
}

void CTonvaleDlg::OnStExit() {
    VideoLinkOnExit();
    m_bDestroying = TRUE;
    if (HWND tray = ::FindWindowA("Shell_TrayWnd", NULL)) {
        if (HWND area = ::FindWindowExA(tray, NULL, "TrayNotifyWnd", NULL)) ::InvalidateRect(area, NULL, TRUE);
    }
    if (g_bExitRunning) {
        VtLogPrintf("OnStExit already called, return ");
        return;
    }
    g_bExitRunning = TRUE;
    VtLogPrintf("CTonvaleDlg::OnStExit");
    CDriverMonitor::GetInstance()->SetDriverRemoveComplete();
    theApp.CloseOpenDialogs();
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    DestroyWindow();
}

void CTonvaleDlg::ShowInfoDialog() {
    if (IsModalDialogOpen()) return;
    RunInfoDialog();
}

void CTonvaleDlg::ShowPowerNotice() {
    const CString caption = theApp.GetResString("IDS_PCIe_Power_UnPlug_TITLE");
    CString text = theApp.GetResString("IDS_PCIe_Power_UnPlug_MSG");
    if (const char *word = BoardModelWord(GetPCIDeviceType())) {
        static const char *const kPlaceholders[] = {"Q7R", "Q7r", "q7r", "q7R"};
        for (const char *placeholder : kPlaceholders) {
            if (text.Find(placeholder) < 0) continue;
            text.Replace(placeholder, word);
            break;
        }
    }
    if (HWND open = ::FindWindowA("#32770", MessageDlgWindowTitle)) {
        char title[256] = {};
        ::GetWindowTextA(open, title, sizeof title);
        VtLogPrintf("found wnd (%s)", title);
        ::SetForegroundWindow(open);
        ::SetWindowPos(open, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetWindowPos(open, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    CWarningDlg dialog(NULL);
    dialog.SetCaption(caption);
    dialog.SetContent(text);
    dialog.DoModal();
}

void CTonvaleDlg::ShowOutputMenu() {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    const CString folder = theApp.m_strSkinRoot + "HDMI\\";
    const struct {
        UINT id;
        const char *text;
        const char *image;
    } kItems[] = {{IDC_MAIN_OUTPUT_HDMI, "HDMI Out", "Menu_HDMI.jpg"},
                  {IDC_MAIN_OUTPUT_ANALOG, "AudioCard", "Menu_AudioCard.jpg"}};
    HBITMAP bitmaps[2] = {NULL, NULL};
    for (int i = 0; i < 2; ++i) {
        Gdiplus::Bitmap *image = LoadImageFile(ResolveSkinFile(folder + kItems[i].image));
        if (image) image->GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmaps[i]);
        delete image;
        if (bitmaps[i])
            menu.AppendMenu(MF_BITMAP, kItems[i].id, reinterpret_cast<LPCTSTR>(bitmaps[i]));
        else
            menu.AppendMenu(MF_STRING, kItems[i].id, kItems[i].text);
    }
    CPoint pos;
    ::GetCursorPos(&pos);
    SetForegroundWindow();
    menu.TrackPopupMenu(TPM_LEFTBUTTON, pos.x, pos.y, this);
    PostMessage(WM_NULL, 0, 0);
    menu.DestroyMenu();
    for (HBITMAP bitmap : bitmaps)
        if (bitmap) ::DeleteObject(bitmap);
}

// ---- The controls' actions ------------------------------------------------------------------------------

void CTonvaleDlg::CheckModeButtons() {
    m_btnMovie.SetChecked(m_nAppModeIndex == kAppModeMovie);
    m_btnMusic.SetChecked(m_nAppModeIndex == kAppModeMusic);
    m_btnGame.SetChecked(m_nAppModeIndex == kAppModeGame);
    m_btnHifi.SetChecked(m_nAppModeIndex == kAppModeHifi);
}

void CTonvaleDlg::OnAppModeButton(UINT id) {
    const int pressed = int(id) - IDC_MAIN_MODE_MOVIE;
    const int oldMode = m_nAppModeIndex;
    m_nAppModeIndex = pressed == oldMode ? kAppModeNone : pressed;
    CheckModeButtons();
    OnAppModeChanged(oldMode, m_nAppModeIndex);
    StatusPanelSetAppMode(pressed, FALSE);
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
}

void CTonvaleDlg::SelectAppMode(int mode) {
    const int oldMode = m_nAppModeIndex;
    m_nAppModeIndex = mode;
    CheckModeButtons();
    OnAppModeChanged(oldMode, mode);
    StatusPanelSetAppMode(mode, FALSE);
}

void CTonvaleDlg::ToggleHookEnable() {
    if (!m_bHookDeviceAvailable) return;
    int value = m_bHookOn ? 0 : 1;
    if (value) StartHookMonitorIfMissing();
    const BOOL ok = SetHookEnable(TRUE, &value);
    VtLogPrintf("SetHookEnable set(%d), return (%d)", value, ok);
    if (!ok) return;
    CDevEventInstance::GetInstance()->NotifyChangeHookEnable(value);
    m_bHookOn = value != 0;
    m_btnHook.SetChecked(m_bHookOn);
}

void CTonvaleDlg::RefreshHookEnable() {
    int value = 0;
    if (!SetHookEnable(FALSE, &value) || value != 0) return;
    value = 1;
    SetHookEnable(TRUE, &value);
}

void CTonvaleDlg::ToggleCalvira() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int state = 0;
    if (!driver->VTSUP_W_GetCalviraEnable(&state)) return;
    const int wanted = state ? 0 : 1;
    if (!driver->VTSUP_W_SetCalviraEnable(wanted)) return;
    m_nCalviraState = wanted;
    m_btnCalvira.SetChecked(wanted != 0);
    StatusPanelSetCalvira(wanted);
    UpdateVolumeThumb();
}

void CTonvaleDlg::RefreshCalviraState() {
    int state = 0;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&state)) return;
    m_nCalviraState = state;
    m_btnCalvira.SetChecked(state != 0);
    StatusPanelSetCalvira(state);
    UpdateVolumeThumb();
}

void CTonvaleDlg::ToggleMute() {
    m_bBusy = TRUE;
    int mute = 0;
    if (IsVistaOrLater()) {
        if (CDSPFuncSDK::SetVistaMasterMute(FALSE, &mute)) {
            int wanted = mute ? 0 : 1;
            if (CDSPFuncSDK::SetVistaMasterMute(TRUE, &wanted)) {
                m_nMute = wanted;
                m_btnMute.SetChecked(wanted != 0);
                UpdateVolumeThumb();
                StatusPanelRefresh();
            }
        }
    } else if (m_bMasterVolumeOpen) {
        CDriverInstance2 *driver = CDriverInstance2::GetInstance();
        if (driver->GetMasterMute(&mute)) {
            const int wanted = mute ? 0 : 1;
            if (driver->SetMasterMute(wanted)) {
                m_nMute = wanted;
                m_btnMute.SetChecked(wanted != 0);
                UpdateVolumeThumb();
                StatusPanelRefresh();
            }
        }
    }
    m_bBusy = FALSE;
}

void CTonvaleDlg::OnVolumeSlider(CMySlider *pSlider) {
    if (!pSlider || !pSlider->GetSafeHwnd()) return;
    const int id = pSlider->GetDlgCtrlID();
    if (id != IDC_MAIN_VOLUME_WHEEL && id != IDC_MAIN_BALANCE) return;
    const int position = pSlider->m_nPos;
    if (!IsVistaOrLater()) {
        if (!m_bMasterVolumeOpen) return;
        CDriverInstance2 *driver = CDriverInstance2::GetInstance();
        int volume = 0, balance = 0;
        if (!driver->GetMasterVolume(&volume, &balance)) return;
        const int current = BalanceFromDevice(balance);
        if (id == IDC_MAIN_BALANCE) {
            m_nBalance = position;
            if (position != current && driver->SetMasterVolume(volume, BalanceToDevice(position))) StatusPanelRefresh();
        } else if (position != volume || m_nBalance != current) {
            if (driver->SetMasterVolume(position, BalanceToDevice(m_nBalance))) {
                m_nVolume = position;
                StatusPanelRefresh();
            }
        }
        return;
    }
    if (id == IDC_MAIN_BALANCE) {
        m_nBalance = position;
        return;
    }
    int volume = 0;
    if (!CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume) || volume == position) return;
    int wanted = position;
    if (CDSPFuncSDK::SetVistaMasterVolume(TRUE, &wanted)) {
        m_nVolume = position;
        StatusPanelRefresh();
    }
}

void CTonvaleDlg::RefreshMasterVolume() {
    if (!m_bMasterVolumeOpen) return;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int volume = 0, balance = 0, mute = 0;
    if (driver->GetMasterVolume(&volume, &balance)) {
        m_nVolume = volume;
        m_nBalance = BalanceFromDevice(balance);
        m_sldVolume.SetPos(volume);
        m_masterVolume.SetBalancePos(m_nBalance);
    }
    if (!m_bBusy && driver->GetMasterMute(&mute)) {
        m_nMute = mute;
        m_btnMute.SetChecked(mute != 0);
    }
    UpdateVolumeThumb();
}

void CTonvaleDlg::RefreshVistaMasterVolume() {
    int volume = 0, mute = 0;
    if (CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume)) {
        m_nVolume = volume;
        m_sldVolume.SetPos(volume);
    }
    if (!m_bBusy && CDSPFuncSDK::SetVistaMasterMute(FALSE, &mute)) {
        m_nMute = mute;
        m_btnMute.SetChecked(mute != 0);
    }
    UpdateVolumeThumb();
    StatusPanelRefresh();
}

// ---- Listener slots ------------------------------------------------------------------------------------

void CTonvaleDlg::OnChangSpk() {
    if (m_nAppModeIndex != kAppModeNone) StatusPanelSetAppMode(m_nAppModeIndex, TRUE);
}

void CTonvaleDlg::OnDspSettingChanged(int, CString) {
    if (m_nAppModeIndex == kAppModeNone) return;
    const int oldMode = m_nAppModeIndex;
    m_nAppModeIndex = kAppModeNone;
    CheckModeButtons();
    OnAppModeChanged(oldMode, kAppModeNone);
}

void CTonvaleDlg::OnChangeRecordSource(int) { DisableVoipAec(); }

void CTonvaleDlg::OnDspLock() {
    const BOOL enabled = !theApp.g_bDspLocked;
    CxSkinButton *buttons[] = {&m_btnMovie, &m_btnMusic, &m_btnGame, &m_btnHifi, &m_btnCalvira, &m_btnMute};
    for (CxSkinButton *button : buttons)
        if (button->GetSafeHwnd()) button->EnableWindow(enabled);
    if (m_bHookDeviceAvailable && m_btnHook.GetSafeHwnd()) m_btnHook.EnableWindow(enabled);
    if (m_sldVolume.GetSafeHwnd()) m_sldVolume.EnableWindow(enabled);
    m_masterVolume.EnableWindow(enabled);
    Invalidate(FALSE);
}

void CTonvaleDlg::OnDisableDspControls(int flag) {
    const BOOL enabled = !flag;
    if (enabled == m_bDspControlsEnabled) return;
    m_bDspControlsEnabled = enabled;
    if (m_nCalviraState) {
        if (m_sldVolume.GetSafeHwnd()) m_sldVolume.EnableWindow(enabled);
        m_masterVolume.EnableWindow(enabled);
    }
    if (m_btnCalvira.GetSafeHwnd()) m_btnCalvira.EnableWindow(enabled);
    CxSkinButton *buttons[] = {&m_btnMovie, &m_btnMusic, &m_btnGame, &m_btnHifi, &m_btnHook};
    for (CxSkinButton *button : buttons) {
        if (button == &m_btnHook && !m_bHookDeviceAvailable) continue;
        if (!button->GetSafeHwnd()) continue;
        button->EnableWindow(enabled);
        if (!enabled) {
            CRect area;
            button->GetWindowRect(&area);
            ScreenToClient(&area);
            InvalidateRect(&area, FALSE);
        }
    }
    if (m_pSettingContainer) m_pSettingContainer->EnableTabs(enabled);
}

// ---- Seams --------------------------------------------------------------------------------------------
// The status panel, the information and parameter-file dialogs, the ASIO configuration dialog, the
// video-agent link and page, the HDMI indicator, the silence player and the voice pages are their
// own classes; these members are the main window's one call point for each.

void CTonvaleDlg::StatusPanelSetAppMode(int mode, BOOL bReapply) {
    if (m_pStatusPanel) m_pStatusPanel->SetAppMode(mode, bReapply);
}
void CTonvaleDlg::StatusPanelRefresh() {
    if (m_pStatusPanel) m_pStatusPanel->Refresh();
}
void CTonvaleDlg::StatusPanelRefreshHDMIState() {
    if (m_pStatusPanel) m_pStatusPanel->RefreshHDMIState();
}
void CTonvaleDlg::StatusPanelSetCalvira(int state) {
    if (m_pStatusPanel) m_pStatusPanel->SetCalviraOn(state != 0);
}
void CTonvaleDlg::RunInfoDialog() {
    CInfoDlg dialog(this);
    m_pInfoDlg = &dialog;
    dialog.DoModal();
    m_pInfoDlg = NULL;
}
CWnd *CTonvaleDlg::InfoDialogWindow() { return m_pInfoDlg && m_pInfoDlg->GetSafeHwnd() ? m_pInfoDlg : NULL; }
void CTonvaleDlg::CloseInfoDialog() {
    if (!m_pInfoDlg || !m_pInfoDlg->GetSafeHwnd()) return;
    m_pInfoDlg->SendMessage(WM_INFO_DLG_CLOSE_CHILD);
    // Posted, so that the modal loops wake and end before the exit timer runs.
    m_pInfoDlg->PostMessage(WM_COMMAND, IDCANCEL);
}
void CTonvaleDlg::ShowParamsFileDialog() {
    CDriverParamsIODlg dlg(this);
    dlg.DoModal();
}
void CTonvaleDlg::ShowAsioConfig() {
    if (CAsioConfigDialog::GetExistingInstance() != NULL) return;
    CAsioConfigDialog *dialog = CAsioConfigDialog::GetInstance(this);
    if (dialog->Create()) dialog->ShowDriverPanel();
}
// ---- The video agent's link and page --------------------------------------------------------------------

// The page is made exactly where the board has the agent, and the link is started with it.
LRESULT CTonvaleDlg::VideoLinkReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL *) {
    if (m_pVideoPage) CKesso_Connect::GetInstance()->OnReceiveMessage(message, wParam, lParam);
    return 0;
}

void CTonvaleDlg::OnVideoAgentTimer() {
    if (CKesso_Connect::GetInstance()->OnVideoAgentTimer()) StartTimerOnce(ID_TIMER_VideoAgent, 5000);
}

void CTonvaleDlg::VideoLinkOnExit() { CKesso_Connect::GetInstance()->OnHostExit(); }

void CTonvaleDlg::ApplyVideoSettings() {
    if (m_pVideoPage && m_pVideoPage->GetSafeHwnd()) m_pVideoPage->ApplySettings();
}

static BOOL VideoPageShown() { return CKessoStatus::GetInstance()->m_nState == CKessoStatus::kShowVideoPage; }

void CTonvaleDlg::ShowAudioPages() {
    if (!m_pVideoPage || !m_pVideoPage->GetSafeHwnd() || !VideoPageShown()) return;
    m_pVideoPage->HideForSettings(m_pSettingContainer);
}

void CTonvaleDlg::ShowVideoPage() {
    if (!m_pVideoPage || !m_pVideoPage->GetSafeHwnd() || VideoPageShown()) return;
    m_pVideoPage->ShowInPlaceOf(m_pSettingContainer);
}

// A sink that went away takes the video page with it; a failed read counts as no sink.
void CTonvaleDlg::OnHdmiStateNotify() {
    int attached = 0;
    const BOOL sink = CDriverInstance2::GetInstance()->VTSUP_W_IsHDMIAttached(&attached) && attached;
    if (!sink && m_pVideoPage && m_pVideoPage->GetSafeHwnd()) m_pVideoPage->OnHdmiSinkLost(m_pSettingContainer);
    StatusPanelRefreshHDMIState();
}
void CTonvaleDlg::OnHdmiCheckTimer() { CheckHDMIAttached(TRUE); }

// A switch made repaints the indicator and tells the main settings page, whose tab then follows.
void CTonvaleDlg::OnHdmiOutputChanged() {
    const RECT label = m_pHdmiLabel->GetRect();
    InvalidateRect(&label, FALSE);
    if (m_pSettingContainer) {
        CBaseWnd *page = m_pSettingContainer->GetMainPage();
        if (page && page->GetSafeHwnd()) page->PostMessage(WM_OUTPUT_TAB_CHANGED);
    }
}

BOOL CTonvaleDlg::SelectHdmiOutput() {
    if (!m_pHdmiLabel) return FALSE;
    int value = 0;
    if (m_pHdmiLabel->QueryHDMIEnable(&value) && value == 1) return TRUE;
    if (!CheckHDMIAttached(TRUE)) return FALSE;
    if (CheckHDMIStreaming(TRUE)) return FALSE;
    if (!m_pHdmiLabel->SetHDMIEnable(1)) return FALSE;
    OnHdmiOutputChanged();
    return TRUE;
}

BOOL CTonvaleDlg::SelectAnalogOutput() {
    if (!m_pHdmiLabel) return TRUE;
    int value = 0;
    if (!m_pHdmiLabel->QueryHDMIEnable(&value) || value != 1) return TRUE;
    if (CheckHDMIStreaming(FALSE)) return FALSE;
    if (!m_pHdmiLabel->SetHDMIEnable(0)) return FALSE;
    OnHdmiOutputChanged();
    return TRUE;
}
// A player whose Create failed stays until encoding ends; it then reports itself alive.
void CTonvaleDlg::CreateSilencePlayer() {
    m_pSilencePlayer = new CSilencePlayerDx;
    if (m_pSilencePlayer->Create(m_hWnd)) m_pSilencePlayer->Play();
}

void CTonvaleDlg::DeleteSilencePlayer() {
    delete m_pSilencePlayer;
    m_pSilencePlayer = NULL;
}

BOOL CTonvaleDlg::SilencePlayerExists() const { return m_pSilencePlayer != NULL; }

BOOL CTonvaleDlg::SilencePlayerStalled() { return m_pSilencePlayer != NULL && !m_pSilencePlayer->IsBufferAlive(); }
void CTonvaleDlg::DisableAllVoiceEffects() { CWndMelbrin::DisableAllVoiceEffects(); }
void CTonvaleDlg::DisableVoipAec() { CVoipWnd::DisableAECIfOn(); }
void CTonvaleDlg::SelectModeEqPreset(int previousMode, int newMode) {
    if (CWndSoundEffect *page = GetEqualizerPage()) page->SelectAppModePreset(previousMode, newMode);
}
