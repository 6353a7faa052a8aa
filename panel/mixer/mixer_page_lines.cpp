// The mixer page's Windows-mixer path (before Vista): the line columns, their commands and
// keeping them in step with the mixer's change messages.
#include <cstring>

#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mic_array_rules.h"
#include "mixer_api.h"
#include "mixer_page.h"
#include "mixer_property.h"
#include "mixer_support.h"
#include "platform_probes.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
const DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
const int kFullVolume = 65535;
const int kMidVolume = 32767;

void SetSliderPos(CMySlider *slider, int pos) {
    if (slider && slider->SetPos(pos)) slider->Invalidate(FALSE);
}

}  // namespace

int CMixerPage::CreateControls(const char *name) {
    if (IsVistaOrLater()) {
        VtLogPrintf("CMixerPage::CreateControls -- Vista version, can't use Mixer functioin, so not create Mixer "
                    "controls.\n");
        return 0;
    }
    if (name == NULL || name[0] == 0) return 0;
    if (m_hMixer && lstrcmpiA(m_szMixerName, name) == 0) return 1;
    CMixerApi::CloseMixer(&m_hMixer);
    if (!CMixerApi::OpenMixerByName(&m_hMixer, m_hWnd, name)) {
        if (m_szMixerName[0]) CMixerApi::OpenMixerByName(&m_hMixer, m_hWnd, m_szMixerName);
        return 0;
    }
    strncpy(m_szMixerName, name, sizeof m_szMixerName - 1);
    m_szMixerName[sizeof m_szMixerName - 1] = 0;
    DestroyMixerControls();
    CreateMixerControlPlayback();
    return 1;
}

void CMixerPage::DestroyMixerControls() {
    DestroyRange(IDC_MIXER_PLAYBACK_VOLUME, kMaxColumns);
    DestroyRange(IDC_MIXER_PLAYBACK_BALANCE, kMaxColumns);
    DestroyRange(IDC_MIXER_PLAYBACK_MUTE, kMaxColumns);
    DestroyRange(IDC_MIXER_RECORD_VOLUME, kMaxColumns);
    DestroyRange(IDC_MIXER_RECORD_BALANCE, kMaxColumns);
    DestroyRange(IDC_MIXER_RECORD_SELECT, kMaxColumns);
    DestroyRange(IDC_MIXER_RECORD_MONITOR, kMaxColumns);
    DestroyRange(IDC_MIXER_RECORD_ADVANCE, kMaxColumns);
    m_dwPlaybackLineCount = 0;
    m_dwRecordLineCount = 0;
    m_nAltIndex = -1;
}

BOOL CMixerPage::CreateMixerControlPlayback() {
    if (m_dwPlaybackLineCount != 0) {
        VtLogPrintf("CreateMixerControlPlayback()  ----  m_dwPlaybackLineCount=(%d), not 0, already created, return "
                    "false\n",
                    int(m_dwPlaybackLineCount));
        return 0;
    }
    int count = 0;
    if (!m_hMixer || !CMixerApi::GetLineControlCount(m_hMixer, kSpeakers, &count)) return 0;
    if (count > kMaxLines) count = kMaxLines;
    CString names[kMaxLines];
    DWORD ids[kMaxLines] = {0}, types[kMaxLines] = {0};
    if (!CMixerApi::GetLineControlInfo(m_hMixer, kSpeakers, count, names, ids, types)) return 0;
    int made = 0;
    for (int n = 0; n < count && made < kMaxColumns; ++n) {
        DWORD volume = 0;
        int balance = 0;
        if (!CMixerApi::SetLineControlVolume(m_hMixer, kSpeakers, FALSE, ids[n], &volume, &balance)) continue;
        const int k = made++;
        m_dwPlaybackLineIds[k] = ids[n];
        m_dwPlaybackTypes[k] = types[n];
        m_strPlaybackSystemNames[k] = names[n];
        CMixerFunc::getLineNameByType(&m_strPlaybackNames[k], ids[n], types[n], names[n], TRUE);
        m_dwPlaybackLineCount = DWORD(made);
        if (CMySlider *slider = CreateLineSlider(IDC_MIXER_PLAYBACK_VOLUME + UINT(k), CMySlider::STYLE_VERTICAL)) {
            slider->SetRange(0, kFullVolume, int(volume));
            slider->SetShowTip(TRUE);
        }
        if (CMySlider *slider = CreateLineSlider(IDC_MIXER_PLAYBACK_BALANCE + UINT(k), CMySlider::STYLE_HORIZONTAL)) {
            slider->SetRange(0, 100, balance < 0 ? CMixerApi::kBalanceCentre : balance);
            slider->EnableWindow(balance >= 0);
            if (balance < 0) slider->SetThumbImage(m_skin.m_pThumbHGray);
        }
        CreateLineButton(IDC_MIXER_PLAYBACK_MUTE + UINT(k));
    }
    m_dwPlaybackLineCount = DWORD(made);
    return 1;
}

BOOL CMixerPage::CreateMixerControlRecord() {
    if (IsVistaOrLater() || !m_hMixer || m_dwRecordLineCount != 0) return 0;
    int count = 0;
    if (!CMixerApi::GetLineControlCount(m_hMixer, kWaveIn, &count)) return 0;
    if (count > kMaxLines) count = kMaxLines;
    CString names[kMaxLines];
    DWORD ids[kMaxLines] = {0}, types[kMaxLines] = {0};
    if (!CMixerApi::GetLineControlInfo(m_hMixer, kWaveIn, count, names, ids, types)) return 0;
    int made = 0;
    for (int n = 0; n < count && made < kMaxColumns; ++n) {
        if (!CMixerFunc::IsAnalogLineWanted(types[n], names[n])) continue;
        DWORD volume = 0;
        int balance = 0;
        const BOOL read = CMixerApi::SetLineControlVolume(m_hMixer, kWaveIn, FALSE, ids[n], &volume, &balance);
        const int k = made++;
        m_dwRecordLineIds[k] = ids[n];
        m_dwRecordTypes[k] = types[n];
        m_strRecordSystemNames[k] = names[n];
        CMixerFunc::getLineNameByType(&m_strRecordNames[k], ids[n], types[n], names[n], FALSE);
        if (strstr(names[n], "ALT")) m_nAltIndex = k;
        m_dwRecordLineCount = DWORD(made);
        if (CMySlider *slider = CreateLineSlider(IDC_MIXER_RECORD_VOLUME + UINT(k), CMySlider::STYLE_VERTICAL)) {
            slider->SetRange(0, kFullVolume, read ? int(volume) : kMidVolume);
            slider->SetShowTip(read);
            slider->EnableWindow(read);
            if (!read) slider->SetThumbImage(m_skin.m_pThumbVGray);
        }
        const BOOL stereo = read && balance >= 0;
        if (CMySlider *slider = CreateLineSlider(IDC_MIXER_RECORD_BALANCE + UINT(k), CMySlider::STYLE_HORIZONTAL)) {
            slider->SetRange(0, 100, stereo ? balance : CMixerApi::kBalanceCentre);
            slider->EnableWindow(stereo);
            if (!stereo) slider->SetThumbImage(m_skin.m_pThumbHGray);
        }
        MIXERLINEA line;
        if (CMixerApi::GetSourceLineInfo(m_hMixer, kWaveIn, ids[n], &line)) {
            CreateLineButton(IDC_MIXER_RECORD_SELECT + UINT(k));
            int monitoring = 0;
            if (CMixerApi::SetMonitoring(m_hMixer, line, FALSE, &monitoring))
                CreateLineButton(IDC_MIXER_RECORD_MONITOR + UINT(k));
            if (CMixerApi::HasAdvancedControl(m_hMixer, line)) CreateLineButton(IDC_MIXER_RECORD_ADVANCE + UINT(k));
        }
        if (m_nViewMode != kMixerViewRecord) {
            ShowRange(IDC_MIXER_RECORD_VOLUME + UINT(k), 1, FALSE);
            ShowRange(IDC_MIXER_RECORD_BALANCE + UINT(k), 1, FALSE);
            ShowRange(IDC_MIXER_RECORD_SELECT + UINT(k), 1, FALSE);
            ShowRange(IDC_MIXER_RECORD_MONITOR + UINT(k), 1, FALSE);
            ShowRange(IDC_MIXER_RECORD_ADVANCE + UINT(k), 1, FALSE);
        }
    }
    m_dwRecordLineCount = DWORD(made);
    return 1;
}

BOOL CMixerPage::RecordLine(int k, MIXERLINEA *line) {
    return CMixerApi::GetSourceLineInfo(m_hMixer, kWaveIn, m_dwRecordLineIds[k], line);
}

void CMixerPage::RepaintLight(int column, BOOL recordView) {
    const int x = ColumnX(column, recordView), top = recordView ? m_nRecordTop : m_nPlaybackTop;
    CRect light(x + 8, top + 35, x + 16, top + 43);
    InvalidateRect(&light, FALSE);
}

// ---- Commands -----------------------------------------------------------------------------------

void CMixerPage::ToggleMute(int k) {
    DWORD mute = 0;
    if (CMixerApi::SetLineControlMute(m_hMixer, FALSE, m_dwPlaybackLineIds[k], &mute)) {
        mute = mute ? 0 : 1;
        if (CMixerApi::SetLineControlMute(m_hMixer, TRUE, m_dwPlaybackLineIds[k], &mute))
            if (CxSkinButton *button = Button(IDC_MIXER_PLAYBACK_MUTE + UINT(k))) button->SetChecked(mute == 0);
    }
    RepaintLight(k, FALSE);
}

BOOL CMixerPage::ToggleMonitoring(int k) {
    MIXERLINEA line;
    if (RecordLine(k, &line)) {
        int value = 0;
        if (CMixerApi::SetMonitoring(m_hMixer, line, FALSE, &value)) {
            value = value ? 0 : 1;
            if (CMixerApi::SetMonitoring(m_hMixer, line, TRUE, &value))
                if (CxSkinButton *button = Button(IDC_MIXER_RECORD_MONITOR + UINT(k))) button->SetChecked(value);
        }
    }
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    return TRUE;
}

BOOL CMixerPage::SelectRecordSource(int k) {
    DWORD current = 0xFFFFFFFF;
    const BOOL known = CMixerApi::SetRecordSource(m_hMixer, FALSE, &current);
    if (known && current == m_dwRecordLineIds[k]) {
        VtLogPrintf("select the same record line, ignore select action. \n ");
        return FALSE;
    }
    DWORD chosen = m_dwRecordLineIds[k];
    if (CMixerApi::SetRecordSource(m_hMixer, TRUE, &chosen)) {
        for (int i = 0; i < int(m_dwRecordLineCount); ++i)
            if (CxSkinButton *button = Button(IDC_MIXER_RECORD_SELECT + UINT(i))) button->SetChecked(i == k);
        RepaintLight(k, TRUE);
        for (int i = 0; known && i < int(m_dwRecordLineCount); ++i)
            if (m_dwRecordLineIds[i] == current) RepaintLight(i, TRUE);
    }
    ApplyMicEffectRule();
    DisableMicArrayIfOn();
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    return TRUE;
}

void CMixerPage::ApplyMicEffectRule() {
    const int board = GetPCIDeviceType();
    CMixerSupport *support = CMixerSupport::GetInstance();
    const BOOL mic = support && support->IsMicSelected();
    const BOOL wide = board == kBoardM3 || board == kBoardP5 || board == kBoardP5W || board == kBoardM3R ||
                      board == kBoardP5VZ;
    if (mic) return;
    if (wide && support && support->IsStereoMixSelected()) return;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int on = 0;
    if (CDSPFuncSDK::IsTarquelSupported()) {
        if (driver->VTSUP_W_GetMicEchoEnable(&on) && on) driver->VTSUP_W_SetMicEchoEnable(0);
    } else {
        if (driver->VTSUP_W_GetKaraokeMicEffectState(&on) && on) driver->VTSUP_W_SetKaraokeMicEffectState(0);
    }
}

void CMixerPage::OpenAdvanced(int k) {
    CMixerProperty dlg;
    dlg.m_dwDestinationType = kWaveIn;
    dlg.m_dwLineId = m_dwRecordLineIds[k];
    dlg.m_dwComponentType = m_dwRecordTypes[k];
    memcpy(dlg.m_szMixerName, m_szMixerName, sizeof dlg.m_szMixerName);
    dlg.DoModal();
}

void CMixerPage::ResetPlaybackLines() {
    for (int k = 0; k < int(m_dwPlaybackLineCount); ++k) {
        DWORD volume = kFullVolume;
        int balance = CMixerApi::kBalanceCentre;
        CMixerApi::SetLineControlVolume(m_hMixer, kSpeakers, TRUE, m_dwPlaybackLineIds[k], &volume, &balance);
    }
}

void CMixerPage::ResetRecordLines() {
    for (int k = 0; k < int(m_dwRecordLineCount); ++k) {
        DWORD volume = kFullVolume;
        int balance = CMixerApi::kBalanceCentre;
        CMixerApi::SetLineControlVolume(m_hMixer, kWaveIn, TRUE, m_dwRecordLineIds[k], &volume, &balance);
    }
}

// ---- Keeping in step ----------------------------------------------------------------------------

void CMixerPage::UpdateSliders() {
    VtLogPrintf("UpdateSliders\n");
    if (m_nViewMode == kMixerViewPlayback) RefreshPlaybackSliders();
    else if (m_nViewMode == kMixerViewRecord) RefreshRecordSliders();
}

void CMixerPage::RefreshPlaybackSliders() {
    for (int k = 0; k < int(m_dwPlaybackLineCount); ++k) {
        DWORD volume = 0;
        int balance = 0;
        if (!CMixerApi::SetLineControlVolume(m_hMixer, kSpeakers, FALSE, m_dwPlaybackLineIds[k], &volume, &balance))
            continue;
        SetSliderPos(Slider(IDC_MIXER_PLAYBACK_VOLUME + UINT(k)), int(volume));
        SetSliderPos(Slider(IDC_MIXER_PLAYBACK_BALANCE + UINT(k)), balance);
    }
}

void CMixerPage::RefreshRecordSliders() {
    for (int k = 0; k < int(m_dwRecordLineCount); ++k) {
        DWORD volume = 0;
        int balance = 0;
        if (!CMixerApi::SetLineControlVolume(m_hMixer, kWaveIn, FALSE, m_dwRecordLineIds[k], &volume, &balance))
            continue;
        CMySlider *v = Slider(IDC_MIXER_RECORD_VOLUME + UINT(k)), *b = Slider(IDC_MIXER_RECORD_BALANCE + UINT(k));
        if (v && v->IsWindowEnabled()) SetSliderPos(v, int(volume));
        if (b && b->IsWindowEnabled()) SetSliderPos(b, balance);
    }
}

void CMixerPage::RefreshLineStates() {
    if (m_nViewMode == kMixerViewPlayback) RefreshPlaybackMutes();
    else if (m_nViewMode == kMixerViewRecord) RefreshRecordStates();
}

void CMixerPage::RefreshPlaybackMutes() {
    for (int k = 0; k < int(m_dwPlaybackLineCount); ++k) {
        DWORD mute = 0;
        CxSkinButton *button = Button(IDC_MIXER_PLAYBACK_MUTE + UINT(k));
        if (!button || !CMixerApi::SetLineControlMute(m_hMixer, FALSE, m_dwPlaybackLineIds[k], &mute)) continue;
        const BOOL sounding = mute == 0;
        if (button->m_bSelected != sounding) {
            button->SetChecked(sounding);
            RepaintLight(k, FALSE);
        }
        button->SetTipText(theApp.GetResString("IDS_VOLUME_MUTE"));
    }
}

void CMixerPage::RefreshRecordStates() {
    for (int k = 0; k < int(m_dwRecordLineCount); ++k) {
        MIXERLINEA line;
        int value = 0;
        CxSkinButton *button = Button(IDC_MIXER_RECORD_MONITOR + UINT(k));
        if (!button || !RecordLine(k, &line) || !CMixerApi::SetMonitoring(m_hMixer, line, FALSE, &value)) continue;
        if (button->m_bSelected != (value != 0)) button->SetChecked(value != 0);
    }
    DWORD source = 0xFFFFFFFF;
    if (!CMixerApi::SetRecordSource(m_hMixer, FALSE, &source)) return;
    for (int k = 0; k < int(m_dwRecordLineCount); ++k) {
        CxSkinButton *button = Button(IDC_MIXER_RECORD_SELECT + UINT(k));
        const BOOL selected = m_dwRecordLineIds[k] == source;
        if (!button || button->m_bSelected == selected) continue;
        button->SetChecked(selected);
        RepaintLight(k, TRUE);
    }
}
