// The mixer page's endpoint path (Vista and later): the card's capture endpoints as record-view
// columns, their commands and the endpoint helper's notifications.
#include <cstring>

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "driver_monitor.h"
#include "dsp_func_sdk.h"
#include "mic_array_rules.h"
#include "mixer_api.h"
#include "mixer_page.h"
#include "mixer_property.h"
#include "platform_probes.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

const int kCapture = 0;
const int kUnitGroup = 1;
const int kInfoFormFactor = 1;
const int kInfoName = 18;
const int kInfoGuid = 32;
const int kNameBytes = 260;

// Endpoint notification codes of the helper.
const int kNotifyDefaultDevice = 2;
const int kNotifyDevicesChanged = 5;
const int kNotifyVolume = 0x1001;
const int kNotifySwitches = 0x1002;

int ScalarToPos(float scalar) { return int(scalar * 100.0f); }

}  // namespace

BOOL CMixerPage::ReadDefaultGuid(GUID *guid) {
    DWORD handle = 0;
    if (!CVMixFunc::s_VistaGetDefaultAudioDeviceHandle(&handle, 0) || !handle) return FALSE;
    const BOOL read = CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoGuid, guid) != 0;
    CVMixFunc::s_VistaCloseAudioDeviceHandle(&handle);
    return read;
}

void CMixerPage::DestroyEndpointControls() {
    DestroyRange(IDC_MIXER_ENDPOINT_VOLUME, kMaxColumns);
    DestroyRange(IDC_MIXER_ENDPOINT_DEFAULT, kMaxColumns);
    DestroyRange(IDC_MIXER_ENDPOINT_MONITOR, kMaxColumns);
    DestroyRange(IDC_MIXER_ENDPOINT_ADVANCE, kMaxColumns);
    for (int j = 0; j < kMaxEndpoints; ++j) {
        m_pEndpointSliders[j] = NULL;
        m_pEndpointDefault[j] = NULL;
        m_pEndpointMonitor[j] = NULL;
        m_bEndpointAdvanced[j] = FALSE;
    }
}

void CMixerPage::BuildEndpointList() {
    if (!IsVistaOrLater()) return;
    ReleaseVMixDevHandle();
    DestroyEndpointControls();
    m_nEndpointCount = 0;
    m_nAltIndex = -1;

    CString hardwareId;
    CDSPFuncSDK::GetHardwareId(&hardwareId);
    int count = 0;
    const int result = CVMixFunc::s_VistaGetNumberAudioDevices(kCapture, &count, hardwareId);
    VtLogPrintf("call CVMixFunc::s_VistaGetNumberAudioDevices(%d, %d, %s), return (%d)\n", kCapture, count,
                LPCSTR(hardwareId), result);
    if (!result || count <= 0) return;
    if (count > kMaxEndpoints) count = kMaxEndpoints;

    GUID defaultGuid = kNoGuid;
    const BOOL haveDefault = ReadDefaultGuid(&defaultGuid);

    DWORD handles[kMaxEndpoints] = {0};
    int forms[kMaxEndpoints] = {0};
    for (int i = 0; i < count; ++i) {
        if (!CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handles[i], kCapture, i, hardwareId)) handles[i] = 0;
        if (!handles[i]) continue;
        char name[kNameBytes] = {0};
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handles[i], kInfoFormFactor, &forms[i]);
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handles[i], kInfoName, name);
    }
    // S/PDIF in first, then the first microphone, then the first line-level input, then the rest
    // in enumeration order.
    bool placed[kMaxEndpoints] = {false};
    int order = 0;
    const int firsts[] = {CMixerFunc::kSpdif, CMixerFunc::kMicrophone, CMixerFunc::kLineLevel};
    for (int form : firsts) {
        for (int i = 0; i < count; ++i) {
            if (placed[i] || forms[i] != form) continue;
            placed[i] = true;
            m_hEndpoints[order] = handles[i];
            m_nEndpointFormFactors[order++] = forms[i];
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (placed[i]) continue;
        m_hEndpoints[order] = handles[i];
        m_nEndpointFormFactors[order++] = forms[i];
    }
    for (int j = kMaxColumns; j < count; ++j) {
        CVMixFunc::s_VistaCloseAudioDeviceHandle(&m_hEndpoints[j]);
        m_hEndpoints[j] = 0;
    }
    m_nEndpointCount = count < kMaxColumns ? count : kMaxColumns;

    for (int j = 0; j < m_nEndpointCount; ++j) {
        m_strEndpointNames[j].Empty();
        m_strEndpointLabels[2 * j].Empty();
        m_strEndpointLabels[2 * j + 1].Empty();
        m_guidEndpoints[j] = kNoGuid;
        if (!m_hEndpoints[j]) continue;
        char system[kNameBytes] = {0};
        CVMixFunc::s_VistaQueryAudioDeviceInfo(m_hEndpoints[j], kInfoGuid, &m_guidEndpoints[j]);
        CVMixFunc::s_VistaQueryAudioDeviceInfo(m_hEndpoints[j], kInfoName, system);
        DWORD words[4];
        memcpy(words, &m_guidEndpoints[j], sizeof words);
        CString remembered;
        if (m_recordNames.LookupName(words, &remembered)) {
            VtLogPrintf("Dev Name read from VMix is (%s),  and remember in ini is (%s), use which in ini\n", system,
                        LPCSTR(remembered));
            m_strEndpointNames[j] = remembered;
        } else {
            VtLogPrintf("Dev Name read from VMix is (%s),  and not found in ini, so use which from VMix \n", system);
            m_strEndpointNames[j] = system;
        }
        VtLogPrintf("VistaQueryAudioDeviceInfo: type(%d) ", m_nEndpointFormFactors[j]);
        VtLogPrintf(" guid(%s) \n", LPCSTR(CVMixFunc::FormatGuid(words)));
        CString mapped;
        if (CMixerFunc::GetLineNameByFormFactor(m_nEndpointFormFactors[j], m_strEndpointNames[j], &mapped))
            m_strEndpointNames[j] = mapped;
        m_strEndpointLabels[2 * j] = m_strEndpointNames[j];
        if (m_strEndpointNames[j].Find("ALT") >= 0) m_nAltIndex = j;
    }
    m_recordNames.SetRecordList(m_guidEndpoints, m_strEndpointNames, m_nEndpointCount);
    m_recordNames.SaveRecordList();

    const BOOL shown = m_nViewMode == kMixerViewRecord;
    for (int j = 0; j < m_nEndpointCount; ++j) {
        if (!m_hEndpoints[j]) continue;
        CVMixFunc::s_VistaAddAudioCallback(m_hEndpoints[j]);
        float scalar = 0.0f;
        const BOOL read = CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[j], FALSE, &scalar) != 0;
        VtLogPrintf("VistaSetMasterVolumeScalar(false, %s, %f)\n", LPCSTR(m_strEndpointNames[j]), double(scalar));
        CMySlider *slider = CreateLineSlider(IDC_MIXER_ENDPOINT_VOLUME + UINT(j), CMySlider::STYLE_VERTICAL);
        m_pEndpointSliders[j] = slider;
        if (slider) {
            slider->SetRange(0, 100, read ? ScalarToPos(scalar) : 50);
            slider->SetShowTip(read);
            slider->EnableWindow(read);
            if (!read) slider->SetThumbImage(m_skin.m_pThumbVGray);
            slider->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
        CxSkinButton *button = CreateLineButton(IDC_MIXER_ENDPOINT_DEFAULT + UINT(j));
        m_pEndpointDefault[j] = button;
        if (button) {
            button->SetChecked(haveDefault && IsEqualGUID(m_guidEndpoints[j], defaultGuid));
            button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
        int monitor = 0;
        if (CVMixFunc::s_VistaSetAudioMonitor(m_hEndpoints[j], FALSE, &monitor)) {
            m_pEndpointMonitor[j] = CreateLineButton(IDC_MIXER_ENDPOINT_MONITOR + UINT(j));
            if (m_pEndpointMonitor[j]) {
                m_pEndpointMonitor[j]->SetChecked(monitor != 0);
                m_pEndpointMonitor[j]->ShowWindow(shown ? SW_SHOW : SW_HIDE);
            }
        }
        if (EndpointHasAdvancedUnits(j)) {
            m_bEndpointAdvanced[j] = TRUE;
            if (CxSkinButton *advanced = CreateLineButton(IDC_MIXER_ENDPOINT_ADVANCE + UINT(j)))
                advanced->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
    }
}

BOOL CMixerPage::EndpointHasAdvancedUnits(int j) {
    int units = 0;
    if (!m_hEndpoints[j] || !CVMixFunc::s_VistaGetUnitCount(m_hEndpoints[j], kUnitGroup, &units)) return FALSE;
    int remaining = units;
    for (int n = 0; n < units; ++n) {
        char name[kNameBytes] = {0};
        int word = 0;
        if (!CVMixFunc::s_VistaGetUnitName(m_hEndpoints[j], kUnitGroup, n, name, &word)) continue;
        if (lstrcmpiA(name, "Monitoring") == 0) {
            --remaining;
            break;
        }
    }
    return remaining > 0;
}

void CMixerPage::ReleaseVMixDevHandle() {
    VtLogPrintf("CMixerPage::ReleaseVMixDevHandle() begin \n");
    for (int j = 0; j < kMaxEndpoints; ++j) {
        if (!m_hEndpoints[j]) continue;
        CVMixFunc::s_VistaDeleteAudioCallback(m_hEndpoints[j]);
        CVMixFunc::s_VistaCloseAudioDeviceHandle(&m_hEndpoints[j]);
        m_hEndpoints[j] = 0;
    }
    VtLogPrintf("CMixerPage::ReleaseVMixDevHandle() finish \n");
}

// ---- Commands -----------------------------------------------------------------------------------

int CMixerPage::CheckedDefaultIndex() const {
    for (int j = 0; j < m_nEndpointCount; ++j)
        if (m_pEndpointDefault[j] && m_pEndpointDefault[j]->m_bSelected) return j;
    return -1;
}

BOOL CMixerPage::SelectDefaultEndpoint(int j) {
    const int old = CheckedDefaultIndex();
    if (old == j) {
        VtLogPrintf("select the same vista record device, ignore select action. \n ");
        return FALSE;
    }
    if (CDSPFuncSDK::IsTarquelSupported()) {
        ApplyMicEffectRule();
    } else {
        CDriverInstance2 *driver = CDriverInstance2::GetInstance();
        int on = 0;
        if (driver->VTSUP_W_GetKaraokeMicEffectState(&on) && on) driver->VTSUP_W_SetKaraokeMicEffectState(0);
    }
    DisableMicArrayIfOn();
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    if (!m_hEndpoints[j]) return FALSE;
    if (!CVMixFunc::s_VistaSetDefaultAudioDevice(m_hEndpoints[j])) return TRUE;
    if (old >= 0) {
        m_pEndpointDefault[old]->SetChecked(FALSE);
        RepaintLight(old, TRUE);
    }
    if (m_pEndpointDefault[j]) m_pEndpointDefault[j]->SetChecked(TRUE);
    RepaintLight(j, TRUE);
    return TRUE;
}

BOOL CMixerPage::ToggleEndpointMonitor(int j) {
    if (!m_hEndpoints[j]) return FALSE;
    CxSkinButton *button = m_pEndpointMonitor[j];
    int value = button && button->m_bSelected ? 0 : 1;
    if (CVMixFunc::s_VistaSetAudioMonitor(m_hEndpoints[j], TRUE, &value) && button) button->SetChecked(value != 0);
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    return TRUE;
}

BOOL CMixerPage::OpenEndpointAdvanced(int j) {
    if (!m_hEndpoints[j]) return FALSE;
    {
        CMixerPropertyVistaUnit dlg;
        dlg.m_hEndpoint = m_hEndpoints[j];
        dlg.DoModal();
    }
    int monitor = 0;
    if (m_hEndpoints[j] && CVMixFunc::s_VistaSetAudioMonitor(m_hEndpoints[j], FALSE, &monitor) && m_pEndpointMonitor[j])
        m_pEndpointMonitor[j]->SetChecked(monitor != 0);
    return TRUE;
}

// ---- Notifications and refreshing ---------------------------------------------------------------

int CMixerPage::OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) {
    if (!IsVistaOrLater()) return 0;
    const DWORD words[4] = {DWORD(word1), DWORD(word2), DWORD(word3), DWORD(word4)};
    VtLogPrintf("CMixerPage::OnCallbackVistaMixer----uMsg(%4x), guid (%s) \n", message,
                LPCSTR(CVMixFunc::FormatGuid(words)));
    if (CDriverMonitor::GetInstance()->IsDriverRemoveComplete()) {
        VtLogPrintf("CMixerPage::OnCallbackVistaMixer, DriverRemoveComplete \n");
        return 0;
    }
    switch (message) {
    case kNotifyDefaultDevice: RefreshDefaultEndpoint(); break;
    case kNotifyDevicesChanged:
        CVistaKaraoakeFunc::ReleaseInstance();
        BuildEndpointList();
        if (m_nViewMode == kMixerViewRecord) Invalidate(TRUE);
        break;
    case kNotifyVolume: RefreshEndpointVolumes(); break;
    case kNotifySwitches: RefreshEndpointMonitors(); break;
    default: break;
    }
    return 0;
}

void CMixerPage::RefreshVistaDevices() {
    if (!IsVistaOrLater()) return;
    RefreshEndpointVolumes();
    RefreshEndpointMonitors();
    RefreshDefaultEndpoint();
    RefreshEndpointEnables();
}

void CMixerPage::RefreshEndpointVolumes() {
    for (int j = 0; j < m_nEndpointCount; ++j) {
        float scalar = 0.0f;
        if (!m_hEndpoints[j] || !m_pEndpointSliders[j] ||
            !CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[j], FALSE, &scalar))
            continue;
        const int pos = ScalarToPos(scalar);
        if (pos != m_pEndpointSliders[j]->m_nPos && m_pEndpointSliders[j]->SetPos(pos))
            m_pEndpointSliders[j]->Invalidate(FALSE);
    }
}

void CMixerPage::RefreshEndpointMonitors() {
    for (int j = 0; j < m_nEndpointCount; ++j) {
        int value = 0;
        CxSkinButton *button = m_pEndpointMonitor[j];
        if (!m_hEndpoints[j] || !button || !CVMixFunc::s_VistaSetAudioMonitor(m_hEndpoints[j], FALSE, &value)) continue;
        if (button->m_bSelected != (value != 0)) button->SetChecked(value != 0);
    }
}

void CMixerPage::RefreshDefaultEndpoint() {
    GUID current = kNoGuid;
    const BOOL read = ReadDefaultGuid(&current);
    for (int j = 0; j < m_nEndpointCount; ++j) {
        CxSkinButton *button = m_pEndpointDefault[j];
        if (!button) continue;
        const BOOL checked = read && IsEqualGUID(m_guidEndpoints[j], current);
        if (button->m_bSelected == checked) continue;
        button->SetChecked(checked);
        RepaintLight(j, TRUE);
    }
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    const int echo = karaoke ? karaoke->IsMicEchoOn() : 0;
    VtLogPrintf("CVistaKaraoakeFunc::GetInstance()->IsMicEchoOn() , return (%d) \n", echo);
    if (echo) ApplyMicEffectRule();
    DisableMicArrayUnlessMicRecords();
}

void CMixerPage::RefreshEndpointEnables() {
    for (int j = 0; j < m_nEndpointCount; ++j) {
        if (!m_hEndpoints[j]) continue;
        float scalar = 0.0f;
        const BOOL read = CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[j], FALSE, &scalar) != 0;
        VtLogPrintf("VistaSetMasterVolumeScalar(false, %s, %f)\n", LPCSTR(m_strEndpointNames[j]), double(scalar));
        if (CMySlider *slider = m_pEndpointSliders[j]) {
            slider->EnableWindow(read);
            slider->SetShowTip(read);
            slider->SetThumbImage(read ? m_skin.m_pThumbVRed : m_skin.m_pThumbVGray);
        }
    }
}

void CMixerPage::ResetEndpointVolumes() {
    for (int j = 0; j < m_nEndpointCount; ++j) {
        if (!m_hEndpoints[j]) continue;
        float full = 1.0f;
        CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[j], TRUE, &full);
        if (m_pEndpointSliders[j] && m_pEndpointSliders[j]->SetPos(100)) m_pEndpointSliders[j]->Invalidate(FALSE);
    }
}
