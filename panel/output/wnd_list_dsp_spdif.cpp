// The list page's digital and system-side output settings: the S/PDIF switch, combo and settings
// box, the output sample rate, the Windows channel setting, and on HDMI boards the two combos
// that stand in for the channel combo.
#include "dev_event_instance.h"
#include "dlg_param_setting.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "global_tables.h"
#include "hdmi_label.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "voip_wnd.h"
#include "vt_log.h"
#include "wnd_list_dsp_functions.h"

namespace {

const DWORD kComboStyle = 0x50200003;
const int kEntryChars = 20;

struct SpdifEntry {
    int status;
    LPCSTR key;
};
const SpdifEntry kSpdifEntries[] = {
    {256, "IDS_DSP_FUNC_TITLE_SPDIF_PCM"},
    {16, "IDS_DSP_FUNC_LIST_SPDIF_DDL"},
    {32, "IDS_DSP_FUNC_LIST_SPDIF_DTS"},
    {4, "IDS_DSP_FUNC_TITLE_SPDIF_DIGITAL_IN"},
};

const LPCSTR kRateKeys[6] = {"IDS_DSP_FUNC_TITLE_SPDIF_PCM_8K",  "IDS_DSP_FUNC_TITLE_SPDIF_PCM_22K",
                             "IDS_DSP_FUNC_TITLE_SPDIF_PCM_44K", "IDS_DSP_FUNC_TITLE_SPDIF_PCM_48K",
                             "IDS_DSP_FUNC_TITLE_SPDIF_PCM_96K", "IDS_DSP_FUNC_TITLE_SPDIF_PCM_192K"};
const int kSupportCodes[5] = {1, 0x140004, 3, 6, 7};

// The output type an S/PDIF status stands for; illegal when it does not encode.
int SpdifOutputType(int status) {
    return status == 16 ? kOutputSpdifDdl : status == 32 ? kOutputSpdifDts : kOutputIllegal;
}

int EntryOfData(CComboBox &combo, int data) {
    if (!combo.GetSafeHwnd()) return -1;
    const int count = combo.GetCount();
    for (int i = 0; i < count; ++i)
        if (int(combo.GetItemData(i)) == data) return i;
    return -1;
}

CString PlainOutputText(int index, BOOL frontPanel) {
    const CString first = theApp.GetResString(OutputTitleKeys[index * 2]);
    const CString second =
        OutputTitleKeys[index * 2 + 1].IsEmpty() ? CString() : theApp.GetResString(OutputTitleKeys[index * 2 + 1]);
    CString text;
    text.Format(frontPanel ? "FP %s %s" : "%s %s", (LPCSTR)first, (LPCSTR)second);
    return EllipsizeText(text, kEntryChars);
}

void NotifyEncodeState() { CDSPFuncSDK::NotifySpdifEncodeState(NULL, theApp.GetProductTitle()); }

}  // namespace

// ---- Windows channel setting ---------------------------------------------------------------------

void CWndListDspFunctions::CreateSystemInputCombo(const RECT &rect) {
    if (!m_cbSystemInput.Create(kComboStyle, rect, this, IDC_DSP_COMBO_SYSTEM_INPUT)) return;
    m_cbSystemInput.SetFont(&m_fontCombo);
    for (int i = 0; i < CDSPFuncSDK::GetSpeakerChannelTableSize(); ++i) {
        const int channels = CDSPFuncSDK::GetSpeakerChannels(i);
        CString title;
        CDspFuncSupport::GetChannelTitle(&title, channels);
        const int entry = m_cbSystemInput.AddString(title);
        m_cbSystemInput.SetItemData(entry, DWORD_PTR(channels));
    }
    m_nInputIndex = CDSPFuncSDK::GetSpeakerChannelIndex();
    m_cbSystemInput.SetCurSel(m_nInputIndex);
}

void CWndListDspFunctions::OnChangeSystemInput(int sel) {
    if (sel == m_nInputIndex) return;
    const int type = getCurrentOutputType();
    if (COutputDspStatusList *list = GetStatusList()) list->ReadStatus(type);
    if (CDSPFuncSDK::SetSpeakerChannelIndex(sel)) {
        m_nInputIndex = sel;
        if (COutputDspStatusList *list = GetStatusList())
            if (list->WriteStatus(type)) RefreshRowsAndNotify();
        RebuildRowsAndNotify();
    } else {
        m_cbSystemInput.SetCurSel(m_nInputIndex);
        VtLogPrintf("setInputIndex(%d)  failed\n", sel);
    }
    UpdateSpdifMenuButton();
}

void CWndListDspFunctions::OnChangeInput() {
    const int index = CDSPFuncSDK::GetSpeakerChannelIndex();
    if (index == m_nInputIndex) return;
    m_nInputIndex = index;
    if (m_cbSystemInput.GetSafeHwnd()) m_cbSystemInput.SetCurSel(index);
    RebuildRowsAndNotify();
}

// ---- S/PDIF output -------------------------------------------------------------------------------

void CWndListDspFunctions::CreateSpdifCombo(const RECT &rect) {
    if (!m_cbSpdif.GetSafeHwnd()) {
        if (!m_cbSpdif.Create(kComboStyle, rect, this, IDC_DSP_COMBO_SPDIF)) return;
        m_cbSpdif.SetFont(&m_fontCombo);
    }
    m_cbSpdif.ResetContent();
    m_nFirstSpdifStatus = 0;
    BOOL kept = FALSE;
    for (const SpdifEntry &e : kSpdifEntries) {
        if (!CDSPFuncSDK::IsSpdifStatusSupported(e.status)) continue;
        const int entry = m_cbSpdif.AddString(theApp.GetResString(e.key));
        m_cbSpdif.SetItemData(entry, DWORD_PTR(e.status));
        if (m_nFirstSpdifStatus == 0) m_nFirstSpdifStatus = e.status;
        if (e.status == m_nSpdifStatus) kept = TRUE;
    }
    if (!kept) m_nSpdifStatus = 0;
}

int CWndListDspFunctions::SpdifComboIndex(int status) { return EntryOfData(m_cbSpdif, status); }

void CWndListDspFunctions::OnChangeSpdifSel(int sel) {
    const int b = sel >= 0 && m_cbSpdif.GetSafeHwnd() && sel < m_cbSpdif.GetCount() ? int(m_cbSpdif.GetItemData(sel)) : -1;
    if (b == m_nSpdifStatus) {
        VtLogPrintf("same spdif status");
        return;
    }
    const int before = CDSPFuncSDK::GetSpdifStatus();
    if (b < 0 || !CDSPFuncSDK::SetSpdifStatusAndNotify(b)) {
        ApplySpdifStatus(m_nSpdifStatus);
        VtLogPrintf("SetSpdifStatus(%d)  failed\n", b);
        UpdateSpdifMenuButton();
        return;
    }
    const int oldType = SpdifOutputType(before);
    const int newType = SpdifOutputType(b);
    COutputDspStatusList *list = GetStatusList();
    BOOL found = FALSE;
    if (list && oldType == kOutputIllegal && newType != kOutputIllegal) {
        list->ReadStatus(OutputTypeFromAnalogIndex(m_nAnalogOut));
        found = list->WriteStatus(newType);
    } else if (list && oldType != kOutputIllegal) {
        list->ReadStatus(oldType);
        found = list->WriteStatus(newType != kOutputIllegal ? newType : OutputTypeFromAnalogIndex(m_nAnalogOut));
    }
    if (found) RefreshRowsAndNotify();
    m_nSpdifStatus = b;
    ApplySpdifStatus(b);
    UpdateSpdifMenuButton();
}

void CWndListDspFunctions::ApplySpdifStatus(int status) {
    m_nSpdifStatus = status;
    if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.SetCurSel(SpdifComboIndex(status));
    OnSpdifEncodeChanged();
    CDevEventInstance::GetInstance()->NotifyChangeSpdif(m_nSpdifStatus);
    NotifyEncodeState();
}

void CWndListDspFunctions::OnSpdifEncodeChanged() {
    const BOOL encoding = CDSPFuncSDK::IsSpdifEncodeOn();
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.EnableWindow(!encoding);
    if (m_bHdmiSupported && m_cbAudioMode2Ch.GetSafeHwnd()) m_cbAudioMode2Ch.EnableWindow(!encoding);
    const BOOL advance = !encoding && IsSupportSpeakerAdvance(CDspFuncSupport::getAnalogOutputIndex());
    ShowControl(m_btnSpeakerAdvance, advance, advance);
    PostDspRefresh(kDspRefreshOutput, 0);
    RebuildRows();
    RefreshSampleRate();
}

void CWndListDspFunctions::OnSpdifSwitch() {
    const BOOL wasOn = CDSPFuncSDK::GetSpdifStatus() != 0;
    COutputDspStatusList *list = GetStatusList();
    if (wasOn) {
        if (list) list->ReadStatus(getCurrentOutputType());
        CDSPFuncSDK::SetSpdifStatusAndNotify(0);
        OnSpdifEncodeChanged();
        CDevEventInstance::GetInstance()->NotifyChangeSpdif(m_nSpdifStatus);
        if (list && list->WriteStatus(OutputTypeFromAnalogIndex(m_nAnalogOut))) RefreshRowsAndNotify();
    } else {
        const int b = m_nSpdifStatus;
        if (list) list->ReadStatus(OutputTypeFromAnalogIndex(m_nAnalogOut));
        if (CDSPFuncSDK::SetSpdifStatusAndNotify(b)) {
            ApplySpdifStatus(b);
            const int type = SpdifOutputType(b);
            if (list && type != kOutputIllegal && list->WriteStatus(type)) RefreshRowsAndNotify();
        }
    }
    const BOOL on = CDSPFuncSDK::GetSpdifStatus() != 0;
    m_btnSpdifSwitch.SetChecked(on);
    if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.EnableWindow(on);
    UpdateSpdifMenuButton();
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, CString());
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
    NotifyEncodeState();
}

void CWndListDspFunctions::RefreshSpdif() {
    const int s = CDSPFuncSDK::GetSpdifStatus();
    m_btnSpdifSwitch.SetChecked(s != 0);
    if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.EnableWindow(s != 0);
    if (s != 0)
        m_nSpdifStatus = s;
    else if (m_nSpdifStatus == 0)
        m_nSpdifStatus = m_nFirstSpdifStatus;
    ApplySpdifStatus(m_nSpdifStatus);
}

void CWndListDspFunctions::SelectSpdifPcm() {
    OnChangeSpdifSel(SpdifComboIndex(256));
    m_btnSpdifSwitch.SetChecked(TRUE);
    if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.EnableWindow(TRUE);
}

// ---- Sample rate ---------------------------------------------------------------------------------

void CWndListDspFunctions::CreateSampleRateCombo(const RECT &rect) {
    if (!m_cbSampleRate.GetSafeHwnd()) {
        if (!m_cbSampleRate.Create(kComboStyle, rect, this, IDC_DSP_COMBO_SAMPLE_RATE)) return;
        m_cbSampleRate.SetFont(&m_fontCombo);
    }
    m_cbSampleRate.ResetContent();
    int mask = 0;
    if (!CDSPFuncSDK::GetSupportedSampleRates(&mask)) return;
    for (int i = 0; i < 6; ++i) {
        const int code = 1 << i;
        if (!(mask & code)) continue;
        const int entry = m_cbSampleRate.AddString(theApp.GetResString(kRateKeys[i]));
        m_cbSampleRate.SetItemData(entry, DWORD_PTR(code));
    }
}

void CWndListDspFunctions::RefreshSampleRate() {
    if (!m_cbSampleRate.GetSafeHwnd()) return;
    const int status = CDSPFuncSDK::GetSpdifStatus();
    const BOOL enabled = status == 0 || status == 4 || status == 256;
    m_cbSampleRate.EnableWindow(enabled);
    int rate = 0x8;
    CDSPFuncSDK::SetSampleRate(FALSE, &rate);
    if (enabled) {
        m_nSampleRate = rate;
        m_cbSampleRate.SetCurSel(EntryOfData(m_cbSampleRate, rate));
    } else {
        const int entry = EntryOfData(m_cbSampleRate, m_nSampleRate);
        m_cbSampleRate.SetCurSel(entry >= 0 ? entry : 0);
    }
}

void CWndListDspFunctions::OnChangeSampleRate(int sel) {
    if (sel < 0 || sel >= m_cbSampleRate.GetCount()) return;
    int r = int(m_cbSampleRate.GetItemData(sel));
    if (r == m_nSampleRate) return;
    if (CDSPFuncSDK::SetSampleRate(TRUE, &r)) {
        m_nSampleRate = r;
        return;
    }
    const int entry = EntryOfData(m_cbSampleRate, m_nSampleRate);
    m_cbSampleRate.SetCurSel(entry >= 0 ? entry : 0);
    VtLogPrintf("OnChangeSampleRate(%d)  failed\n", r);
}

// ---- Dolby Digital Live upmix and the S/PDIF settings box ----------------------------------------

void CWndListDspFunctions::UpdateSpdifMenuButton() {
    BOOL show = FALSE;
    if (CDSPFuncSDK::GetSpdifStatus() == 16 && !(m_bHdmiSupported && m_bHdmiOn)) {
        int probe = 0;
        show = IsVistaOrLater() ? CDspFuncSupport::CheckFunctionUsable(1002) : CDSPFuncSDK::GetPrologicIIxState(&probe);
    }
    ShowControl(m_btnSpdifMenu, show, TRUE);
    ApplyDdlUpmix();
}

void CWndListDspFunctions::ApplyDdlUpmix() {
    int upmix = 0;
    if (!CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix) || !upmix) return;
    int probe = 0;
    BOOL available;
    if (IsVistaOrLater())
        available = !(getCurrentOutputType() == kOutputTwoSpeakers && CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &probe)) &&
                    CDspFuncSupport::CheckFunctionUsable(1002);
    else
        available = CDSPFuncSDK::GetPrologicIIxState(&probe);
    if (CDSPFuncSDK::GetSpdifStatus() != 16 || !available) return;
    int on = 1;
    CDSPFuncSDK::SetPrologicIIxState(TRUE, &on);
    if (CRowDspFunc *row = GetRow(FindRow(kDspFuncProLogicIIx))) row->SetChecked(TRUE);
    InvalidateRows(FALSE);
    PostDspRefresh(kDspRefreshFunctionState, kDspFuncProLogicIIx);
    int neo = 0;
    if (CDSPFuncSDK::SetDTSNeoState(FALSE, &neo) && neo) {
        int off = 0;
        CDSPFuncSDK::SetDTSNeoState(TRUE, &off);
        if (CRowDspFunc *row = GetRow(FindRow(kDspFuncDtsNeo))) row->SetChecked(FALSE);
        InvalidateRows(FALSE);
        PostDspRefresh(kDspRefreshFunctionState, kDspFuncDtsNeo);
    }
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
}

void CWndListDspFunctions::OnSpdifMenu() {
    CDlgParamSetting dialog(this);
    if (dialog.DoModal() != IDOK) return;
    ApplyDdlUpmix();
    int upmix = 0;
    if (CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix) && upmix)
        CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, CString());
}

// ---- HDMI boards ---------------------------------------------------------------------------------

void CWndListDspFunctions::CreateHdmiCombos(const RECT &rect) {
    if (m_cbHdmiSpeakers.Create(kComboStyle, rect, this, IDC_DSP_COMBO_HDMI_SPEAKERS))
        m_cbHdmiSpeakers.SetFont(&m_fontCombo);
    if (m_cbAudioMode2Ch.Create(kComboStyle & ~WS_VISIBLE, rect, this, IDC_DSP_COMBO_AudioMode2Ch_Speakers))
        m_cbAudioMode2Ch.SetFont(&m_fontCombo);
    InitComboHdmiSpeakers();
    InitComboAudioMode2ChSpeakers();
}

void CWndListDspFunctions::InitComboHdmiSpeakers() {
    if (!m_cbHdmiSpeakers.GetSafeHwnd()) return;
    m_cbHdmiSpeakers.ResetContent();
    for (int i = 0; i < 5; ++i) {
        if (!CDSPFuncSDK::IsSpkDataSupported(kSupportCodes[i])) continue;
        const int entry = m_cbHdmiSpeakers.AddString(PlainOutputText(i, FALSE));
        m_cbHdmiSpeakers.SetItemData(entry, DWORD_PTR(i));
    }
    static const SpdifEntry kEncoded[] = {{16, "IDS_DSP_FUNC_LIST_SPDIF_DDL"}, {32, "IDS_DSP_FUNC_LIST_SPDIF_DTS"}};
    for (const SpdifEntry &e : kEncoded) {
        if (!CDSPFuncSDK::IsSpdifStatusSupported(e.status)) continue;
        const int entry = m_cbHdmiSpeakers.AddString(theApp.GetResString(e.key));
        m_cbHdmiSpeakers.SetItemData(entry, DWORD_PTR(e.status));
    }
    const int status = CDSPFuncSDK::GetSpdifStatus();
    if (status == 16 || status == 32) {
        m_cbHdmiSpeakers.SetCurSel(EntryOfData(m_cbHdmiSpeakers, status));
        return;
    }
    if (m_bHdmiOn && status != 256 && status != 0) SelectSpdifPcm();
    m_cbHdmiSpeakers.SetCurSel(EntryOfData(m_cbHdmiSpeakers, CDspFuncSupport::getAnalogOutputIndex()));
}

void CWndListDspFunctions::InitComboAudioMode2ChSpeakers() {
    if (!m_bHdmiSupported || !m_cbAudioMode2Ch.GetSafeHwnd()) return;
    m_cbAudioMode2Ch.ResetContent();
    CHDMILabel label;
    if (!label.HasNoAnalogChannels()) {
        for (int i = 0; i < (m_bNo8Ch ? 2 : 5); ++i) {
            if (!CDSPFuncSDK::IsSpkDataSupported(kSupportCodes[i])) continue;
            const int entry = m_cbAudioMode2Ch.AddString(PlainOutputText(i, FALSE));
            m_cbAudioMode2Ch.SetItemData(entry, DWORD_PTR(i));
        }
    }
    int on = 0;
    m_bFrontPanel = CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(&on);
    if (m_bFrontPanel) {
        for (int i = 0; i < 2; ++i) {
            const int entry = m_cbAudioMode2Ch.AddString(PlainOutputText(i, TRUE));
            m_cbAudioMode2Ch.SetItemData(entry, DWORD_PTR(i));
            if (i == 0 && m_nFirstFpEntry2ch == -1) m_nFirstFpEntry2ch = entry;
        }
    }
}

int CWndListDspFunctions::AudioMode2ChSelection(int analogIndex) {
    int on = 0;
    if (m_bFrontPanel && m_nFirstFpEntry2ch >= 0 && (analogIndex == 0 || analogIndex == 1) &&
        CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(&on) && on)
        return m_nFirstFpEntry2ch + analogIndex;
    return EntryOfData(m_cbAudioMode2Ch, analogIndex);
}

void CWndListDspFunctions::ApplyHdmiMode() {
    if (!m_bHdmiSupported) return;
    if (m_bHdmiOn) ReinitChannelCombo();
    ShowControl(m_cbChannel, FALSE, m_cbChannel.GetSafeHwnd() ? m_cbChannel.IsWindowEnabled() : FALSE);
    ShowControl(m_btnSpdifSwitch, !m_bHdmiOn, TRUE);
    if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.ShowWindow(m_bHdmiOn ? SW_HIDE : SW_SHOW);
    UpdateSpdifMenuButton();
    if (m_cbHdmiSpeakers.GetSafeHwnd()) m_cbHdmiSpeakers.ShowWindow(m_bHdmiOn ? SW_SHOW : SW_HIDE);
    if (m_cbAudioMode2Ch.GetSafeHwnd()) m_cbAudioMode2Ch.ShowWindow(m_bHdmiOn ? SW_HIDE : SW_SHOW);
    if (m_bHdmiOn) {
        InitComboHdmiSpeakers();
    } else {
        InitComboAudioMode2ChSpeakers();
        int index = CDspFuncSupport::getAnalogOutputIndex();
        int sel = AudioMode2ChSelection(index);
        if (sel < 0) {
            CDspFuncSupport::setAnalogOutput(1);
            index = 1;
            sel = AudioMode2ChSelection(1);
        }
        m_cbAudioMode2Ch.SetCurSel(sel);
    }
    ShowControl(m_btnSpdifMenu2, m_bHdmiOn && CDSPFuncSDK::GetSpdifStatus() == 16, TRUE);
}

void CWndListDspFunctions::OnHDMIStateChanged() {
    int hdmi = 0;
    m_bHdmiSupported = CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&hdmi);
    m_bHdmiOn = m_bHdmiSupported ? hdmi : 0;
    ApplyHdmiMode();
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWndListDspFunctions::OnHdmiSpeakersChanged(int sel) {
    if (sel < 0 || sel >= m_cbHdmiSpeakers.GetCount()) return;
    const int d = int(m_cbHdmiSpeakers.GetItemData(sel));
    if (d >= 0 && d <= 4) {
        const int status = CDSPFuncSDK::GetSpdifStatus();
        if (status != 256 && status != 0) SelectSpdifPcm();
        const int entry = ChannelComboIndex(d);
        const BOOL changed = OnChangeChannel(entry);
        if (m_cbSampleRate.GetSafeHwnd()) m_cbSampleRate.EnableWindow(TRUE);
        if (changed) CVoipWnd::DisableAECIfOn();
        if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(entry);
    } else if (d == 16 || d == 32) {
        OnChangeSpdifSel(SpdifComboIndex(d));
        m_btnSpdifSwitch.SetChecked(TRUE);
        if (m_cbSpdif.GetSafeHwnd()) m_cbSpdif.EnableWindow(TRUE);
        if (m_cbSampleRate.GetSafeHwnd()) m_cbSampleRate.EnableWindow(FALSE);
    }
    ShowControl(m_btnSpdifMenu2, d == 16, TRUE);
}

void CWndListDspFunctions::OnAudioMode2ChChanged(int sel) {
    if (sel < 0 || sel >= m_cbAudioMode2Ch.GetCount()) return;
    const int d = int(m_cbAudioMode2Ch.GetItemData(sel));
    int on = 0;
    if (m_nFirstFpEntry2ch >= 0 && CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(&on)) {
        const int wanted = sel >= m_nFirstFpEntry2ch ? 1 : 0;
        if (on != wanted) CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(wanted);
    }
    const int entry = ChannelComboSelection(d);
    if (OnChangeChannel(entry)) CVoipWnd::DisableAECIfOn();
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(entry);
}
