// The main window's message routing: registered messages of other programs, driver notifications,
// endpoint callbacks, mixer changes, device arrivals and removals, power and session messages and
// its timers.
#include <mmsystem.h>
#include <vtdevice.h>

#include <ctime>

#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "driver_monitor.h"
#include "dsp_func_sdk.h"
#include "global_tables.h"
#include "mixer_support.h"
#include "music_handler.h"
#include "platform_probes.h"
#include "setting_container.h"
#include "tonvale_app.h"
#include "app_mode_settings.h"
#include "tonvale_dlg.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"
#include "vtl_driver_func.h"

BOOL g_bVolChangePending = FALSE;
time_t g_tRecordSourceStamp = 0;
BOOL g_bVolChangeHeld = FALSE;
DWORD g_dwVolChangeStart = 0;
BOOL g_bExitRunning = FALSE;

void ResetMainWindowStateForNewProcess() {
    g_bVolChangePending = FALSE;
    g_bVolChangeHeld = FALSE;
    g_dwVolChangeStart = 0;
    g_bExitRunning = FALSE;
    g_nSavedAppMode = kAppModeNone;
    g_tRecordSourceStamp = 0;
}

namespace {

const UINT kCallbackInputChange = 1;
const UINT kCallbackDefaultRecord = 2;
const UINT kCallbackDeviceRemoved = 3;
const UINT kCallbackVolume = 0x1001;
const UINT kCallbackMonitor = 0x1002;

int ReadSettingsInt(LPCSTR section, LPCSTR key, int missing) {
    return int(::GetPrivateProfileIntA(section, key, missing, theApp.m_strSettingsFile));
}

}  // namespace

void WriteSettingsString(LPCSTR section, LPCSTR key, LPCSTR value) {
    ::WritePrivateProfileStringA(section, key, value, theApp.m_strSettingsFile);
}

namespace {

BOOL DriverRemoveComplete() { return CDriverMonitor::GetInstance()->IsDriverRemoveComplete(); }

// The boards whose driver reports jack events.
BOOL HasJackEvents(int board) {
    return board == kBoardM3 || board == kBoardP5 || board == kBoardP5W || board == kBoardM3R || board == kBoardP5VZ;
}

}  // namespace

LRESULT CTonvaleDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    VideoLinkReceiveMessage(message, wParam, lParam, &handled);
    const LRESULT registered = OnRegisteredMessage(message, wParam, lParam, &handled);
    if (handled) return registered;

    switch (message) {
    case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED) {
            OnStRestore();
            return 1;
        }
        break;
    case WM_SETTINGCHANGE:
        if (m_pStatusPanel) {
            CRect window;
            GetWindowRect(&window);
            if (window.left > 0 && window.top > 0) FollowWindowRect();
        }
        break;
    case WM_COMMAND:
        if (wParam >= 1010 && wParam <= 1018 && m_pSettingContainer) m_pSettingContainer->OnCommand(UINT(wParam));
        break;
    case WM_TIMER:
        if (!HandleTimer(UINT_PTR(wParam))) return 0;
        break;
    case WM_POWERBROADCAST: OnPowerBroadcast(wParam); break;
    case WM_QUERYENDSESSION: CMusicHandler::GetInstance()->SaveHpPlugIn(); break;
    case WM_DEVICECHANGE:
        if (OnDeviceChange(wParam, lParam) == 0) return 0;
        break;
    case MM_MIXM_LINE_CHANGE:
    case MM_MIXM_CONTROL_CHANGE: OnMixerLineChange(); break;
    case WM_UPDATE_DH_STATUS:
        if (m_pSettingContainer && m_pSettingContainer->GetMainPage())
            m_pSettingContainer->GetMainPage()->PostMessage(WM_UPDATE_DH_STATUS, wParam, lParam);
        break;
    case WM_MYSLIDER_CHANGED: OnVolumeSlider(reinterpret_cast<CMySlider *>(wParam)); break;
    case WM_SPDIF_ENCODE_STATE: OnSpdifEncodeState(wParam); break;
    case WM_VTL_NOTIFY:
        if (DriverRemoveComplete()) {
            VtLogPrintf("WM_VTL_NOTIFY, DriverRemoveComplete");
            break;
        }
        VtLogPrintf("WM_VTL_NOTIFY %4x %4x", unsigned(wParam), unsigned(lParam));
        OnVtlNotify(wParam, lParam);
        break;
    case WM_CALLBACK_MSG: {
        VtLogPrintf("WM_CALLBACK_MSG , wParam(%d), lParam(%d)", int(wParam), int(lParam));
        DWORD words[4] = {0, 0, 0, 0};
        if (lParam) memcpy(words, reinterpret_cast<const void *>(lParam), sizeof words);
        return VMixCallback(UINT(wParam), words[0], words[1], words[2], words[3]);
    }
    default: break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

LRESULT CTonvaleDlg::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL *pHandled) {
    if (message == 0) return 0;
    if (message == g_uAppMonitorMainWndMessage) {
        *pHandled = TRUE;
        VtLogPrintf("message == UsrMsg_MainWndShow");
        if (DriverRemoveComplete()) {
            VtLogPrintf("UsrMsg_MainWndShow, DriverRemoveComplete");
            return 0;
        }
        WriteSettingsString("AppMain", "ShowMainDlg", "0");
        SendMessage(WM_COMMAND, ID_TRAY_RESTORE, 0);
        return 1;
    }
    if (message == g_uHiFiMessage) {
        VtLogPrintf("message == HiFi_NotifyMsg");
        if (DriverRemoveComplete()) {
            *pHandled = TRUE;
            VtLogPrintf("HiFi_NotifyMsg, DriverRemoveComplete");
            return 0;
        }
        OnAppModeButton(IDC_MAIN_MODE_HIFI);
        return 0;
    }
    if (message == g_uUsbDhToUiMessage) {
        VtLogPrintf("CTonvaleDlg  Reveive message UserMsgDolbyHeadphone_Get, post to CWndMainSetting");
        if (m_pSettingContainer && m_pSettingContainer->GetMainPage())
            m_pSettingContainer->GetMainPage()->PostMessage(WM_UPDATE_DH_STATUS, wParam, lParam);
    }
    return 0;
}

void CTonvaleDlg::OnVtlNotify(WPARAM code, LPARAM) {
    CDevEventInstance *events = CDevEventInstance::GetInstance();
    switch (code) {
    case VTL_NOTIFY_RECORD_INPUT: events->NotifyChangeInput(); break;
    case VTL_NOTIFY_DSP_LOCK:
        theApp.g_bDspLocked = TRUE;
        events->NotifyDspLock();
        break;
    case VTL_NOTIFY_DSP_UNLOCK:
        theApp.g_bDspLocked = FALSE;
        events->NotifyDspLock();
        break;
    case VTL_NOTIFY_SPEAKER_CONFIG: events->NotifyChangSpk(); break;
    case VTL_NOTIFY_AUX_POWER:
        if (IsAuxPowerUnplugged()) HideAndNoticePower();
        break;
    case VTL_NOTIFY_HDMI: OnHdmiStateNotify(); break;
    case MSG_JACK_NOTIFICATION:
        if (HasJackEvents(GetPCIDeviceType())) events->NotifyChangeJackDetect(0, 0);
        break;
    default: break;
    }
}

BOOL CTonvaleDlg::IsAuxPowerUnplugged() {
    int plugged = 0;
    return CDSPFuncSDK::IsPCIePowerPlugged(&plugged) && !plugged;
}

void CTonvaleDlg::HideAndNoticePower() {
    HideToTray();
    PostMessage(WM_COMMAND, IDC_MAIN_POWER_NOTICE, 0);
}

// ---- Endpoint callbacks -------------------------------------------------------------------------------

LRESULT CTonvaleDlg::VMixCallback(UINT code, DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
    const DWORD words[4] = {w0, w1, w2, w3};
    VtLogPrintf("VMixCallback, uMsg(%4x),guid(%s)", code, (LPCSTR)CVMixFunc::FormatGuid(words));
    if (m_bEndpointCallbackRemoved) {
        VtLogPrintf("isDevicePlugin false, DriverRemoveComplete");
        return 0;
    }
    if (DriverRemoveComplete()) {
        VtLogPrintf("VMixCallback, DriverRemoveComplete");
        return 0;
    }
    if (code == kCallbackDeviceRemoved) {
        CDriverMonitor::GetInstance()->SetDriverRemoveComplete();
        return 0;
    }
    if (code == kCallbackInputChange) {
        const DWORD main = CVMixFunc::GetMainDeviceHandle();
        if (!main) return 0;
        CDSPFuncSDK::NotifySpdifEncodeState(NULL, theApp.m_strProductTitle);
        BYTE info[32] = {};
        if (CVMixFunc::s_VistaQueryAudioDeviceInfo(main, 32, info) && memcmp(info, words, sizeof words) == 0) {
            CDevEventInstance::GetInstance()->NotifyChangeInput();
            return 1;
        }
        VtLogPrintf("input change not for Dev5161Main");
        return 0;
    }
    if (code == kCallbackVolume) {
        const DWORD now = ::GetTickCount();
        if (!g_bVolChangePending) {
            g_bVolChangePending = TRUE;
            g_dwVolChangeStart = now;
        }
        if (now - g_dwVolChangeStart <= kVolChangeBurstMs) {
            g_bVolChangeHeld = TRUE;
            return 1;
        }
        g_bVolChangePending = FALSE;
        g_bVolChangeHeld = FALSE;
    }
    CDevEventInstance::GetInstance()->NotifyCallbackVistaMixer(int(code), int(w0), int(w1), int(w2), int(w3));
    return 1;
}

int CTonvaleDlg::OnCallbackVistaMixer(int message, int, int, int, int) {
    if (message == int(kCallbackVolume)) {
        if (IsVistaOrLater()) RefreshVistaMasterVolume();
    } else if (message == int(kCallbackMonitor)) {
        if (CMixerSupport::GetInstance()->RefreshMonitorStates())
            CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    } else if (message == int(kCallbackDefaultRecord)) {
        const time_t now = time(NULL);
        if (g_tRecordSourceStamp != 0 && now - g_tRecordSourceStamp < 2) return 0;
        g_tRecordSourceStamp = now;
        CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
        CMixerSupport *mixer = CMixerSupport::GetInstance();
        int current = -1, saved = -1;
        karaoke->GetDefaultRecordIndex(&current);
        mixer->SetSavedRecordSource(&saved, FALSE);
        if (current >= 0 && saved >= 0 && current != saved && !karaoke->IsMicDefault()) {
            CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
            DisableAllVoiceEffects();
        }
        mixer->SetSavedRecordSource(&current, TRUE);
    }
    return 0;
}

// ---- Mixer changes (before Vista the card's mixer reports to this window) ---------------------------------

void CTonvaleDlg::OnMixerLineChange() {
    CDevEventInstance::GetInstance()->NotifyMixerChange();
    if (IsVistaOrLater()) return;
    if (DriverRemoveComplete()) {
        VtLogPrintf("MM_MIXM_CONTROL_CHANGE, DriverRemoveComplete");
        return;
    }
    RefreshMasterVolume();
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    if (mixer->RefreshMonitorStates()) CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    int current = -1, saved = -1;
    mixer->GetRecordSourceIndex(&current);
    mixer->SetSavedRecordSource(&saved, FALSE);
    if (!mixer->IsMicSelected() && current >= 0 && saved >= 0 && current != saved) {
        CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
        DisableAllVoiceEffects();
    }
    mixer->SetSavedRecordSource(&current, TRUE);
}

// ---- S/PDIF encoding and the silence player ------------------------------------------------------------

void CTonvaleDlg::OnSpdifEncodeState(WPARAM wParam) {
    if (!m_bPlaySilence) return;
    if (wParam == 1) {
        if (!SilencePlayerExists()) {
            VtLogPrintf("CREATE m_pSilencePlayer");
            CreateSilencePlayer();
        } else {
            StartTimerOnce(ID_TIMER_SilencePlayerCheck, 500);
        }
    } else if (wParam == 0 && SilencePlayerExists()) {
        VtLogPrintf("DELETE pSilencePlayer");
        DeleteSilencePlayer();
    }
}

// ---- Devices, power and session ------------------------------------------------------------------------

LRESULT CTonvaleDlg::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    int arrived = 0;
    if (!CVtlDriverFunc().CheckAudioDeviceChange(UINT(wParam), DWORD_PTR(lParam), &arrived)) return LRESULT(-1);
    if (arrived) return LRESULT(-1);
    const DEV_BROADCAST_DEVICEINTERFACE_A *device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A *>(lParam);
    if (!IsOwnDeviceInterface(device->dbcc_name)) {
        VtLogPrintf("Remove other driver, orlant ui not exit !");
        return LRESULT(-1);
    }
    CDriverMonitor::GetInstance()->SetDriverRemoveComplete();
    VtLogPrintf("Driver removed, orlant Q7 exit !!!!");
    OnStExit();
    return 0;
}

BOOL CTonvaleDlg::IsOwnDeviceInterface(LPCSTR name) {
    char instance[260] = {};
    if (!name || !CDriverInstance2::GetInstance()->GetHardwareInstanceId(instance)) return FALSE;
    CString vendor, device, subsystem, ownVendor, ownDevice, ownSubsystem;
    // The interface name carries the instance id with '#' for '\'; its own '&' separate the ids.
    CString interfaceName = name;
    interfaceName.Replace('#', '&');
    CDSPFuncSDK::ParseHardwareId(interfaceName, &vendor, &device, &subsystem);
    CDSPFuncSDK::ParseHardwareId(instance, &ownVendor, &ownDevice, &ownSubsystem);
    if (ownVendor.IsEmpty() || ownDevice.IsEmpty()) return FALSE;
    return vendor.CompareNoCase(ownVendor) == 0 && device.CompareNoCase(ownDevice) == 0 &&
           subsystem.CompareNoCase(ownSubsystem) == 0;
}

void CTonvaleDlg::OnPowerBroadcast(WPARAM wParam) {
    if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMSUSPEND) {
        VtLogPrintf("WM_POWERBROADCAST  suspend, wParam(0x%4x)", unsigned(wParam));
        CMusicHandler::GetInstance()->SaveHpPlugIn();
    } else if (wParam == PBT_APMRESUMESUSPEND) {
        VtLogPrintf("WM_POWERBROADCAST  wake up, wParam(0x%4x)", unsigned(wParam));
    }
}

// ---- Timers -------------------------------------------------------------------------------------------

namespace {

const UINT_PTR kTimerIds[] = {ID_TIMER_ShowMainWnd,  ID_TIMER_PCIePower,          ID_TIMER_VistaVolChangeMonitor,
                              ID_TIMER_HdmiCheck,    ID_TIMER_VideoAgent,         ID_TIMER_SilencePlayerCheck,
                              ID_TIMER_TrayExit};

UINT TimerBit(UINT_PTR id) {
    for (size_t i = 0; i < sizeof kTimerIds / sizeof kTimerIds[0]; ++i)
        if (kTimerIds[i] == id) return 1u << i;
    return 0;
}

}  // namespace

void CTonvaleDlg::StartTimerOnce(UINT_PTR id, UINT ms) {
    const UINT bit = TimerBit(id);
    if (m_uTimersStarted & bit) return;
    if (SetTimer(id, ms, NULL)) m_uTimersStarted |= bit;
}

void CTonvaleDlg::KillTimerIfStarted(UINT_PTR id) {
    const UINT bit = TimerBit(id);
    if (!(m_uTimersStarted & bit)) return;
    KillTimer(id);
    m_uTimersStarted &= ~bit;
}

BOOL CTonvaleDlg::HandleTimer(UINT_PTR nIDEvent) {
    switch (nIDEvent) {
    case ID_TIMER_ShowMainWnd:
        if (ReadSettingsInt("AppMain", "ShowMainDlg", 0) != 0) {
            WriteSettingsString("AppMain", "ShowMainDlg", "0");
            if (!DriverRemoveComplete()) OnStRestore();
        }
        break;
    case ID_TIMER_PCIePower:
        if (ReadSettingsInt("AppMain", "ExeCalled", 0) != 0) WriteSettingsString("AppMain", "ExeCalled", "0");
        if (IsAuxPowerUnplugged()) HideAndNoticePower();
        break;
    case ID_TIMER_VistaVolChangeMonitor:
        if (g_bVolChangeHeld) {
            g_bVolChangeHeld = FALSE;
            CDevEventInstance::GetInstance()->NotifyCallbackVistaMixer(int(kCallbackVolume), 0, 0, 0, 0);
        }
        break;
    case ID_TIMER_HdmiCheck:
        KillTimerIfStarted(ID_TIMER_HdmiCheck);
        OnHdmiCheckTimer();
        if (m_bDestroying) return FALSE;
        break;
    case ID_TIMER_VideoAgent:
        KillTimerIfStarted(ID_TIMER_VideoAgent);
        OnVideoAgentTimer();
        break;
    case ID_TIMER_SilencePlayerCheck:
        KillTimerIfStarted(ID_TIMER_SilencePlayerCheck);
        if (SilencePlayerExists() && SilencePlayerStalled()) {
            DeleteSilencePlayer();
            CDSPFuncSDK::NotifySpdifEncodeState(m_hWnd, theApp.m_strProductTitle);
        }
        break;
    case ID_TIMER_TrayExit:
        KillTimerIfStarted(ID_TIMER_TrayExit);
        OnStExit();
        return FALSE;  // the window is gone: no default processing on it
    default: break;
    }
    return TRUE;
}
