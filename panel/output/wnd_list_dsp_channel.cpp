// The list page's analog output: the channel combo with its front-panel entries, changing the
// output with the remembered switches, the front-panel headphone jack, and the speaker-advanced
// and front-panel buttons.
#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "global_tables.h"
#include "music_handler.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"
#include "wnd_list_dsp_functions.h"

namespace {

// The speaker codes the combo asks the driver about, by analog output index.
const int kSupportCodes[5] = {1, 0x140004, 3, 6, 7};
const int kEntryChars = 20;
const LANGID kJapanese = 0x11;

BOOL IsFrontPanelAutoBoard(int board) { return board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ; }

BOOL ReadFrontPanel(int *on) {
    *on = 0;
    return CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(on);
}

}  // namespace

// The "%s %s" text of an analog output (the front-panel prefix before it when asked).
static CString OutputEntryText(int index, BOOL frontPanel) {
    const CString first = theApp.GetResString(OutputTitleKeys[index * 2]);
    const CString second = OutputTitleKeys[index * 2 + 1].IsEmpty() ? CString() : theApp.GetResString(OutputTitleKeys[index * 2 + 1]);
    const BOOL japanese = PRIMARYLANGID(theApp.m_wPrimaryLanguage) == kJapanese;
    CString text;
    if (frontPanel)
        text.Format(japanese ? "FP %s%s" : "FP %s %s", (LPCSTR)first, (LPCSTR)second);
    else
        text.Format(japanese ? "%s%s" : "%s %s", (LPCSTR)first, (LPCSTR)second);
    return EllipsizeText(text, kEntryChars);
}

void CWndListDspFunctions::InitComboANALOGContent() {
    if (!m_cbChannel.GetSafeHwnd()) return;
    m_cbChannel.ResetContent();
    for (int i = 0; i < 5; ++i) {
        if (!CDSPFuncSDK::IsSpkDataSupported(kSupportCodes[i])) continue;
        const int entry = m_cbChannel.AddString(OutputEntryText(i, FALSE));
        m_cbChannel.SetItemData(entry, DWORD_PTR(i));
    }
    int on = 0;
    m_bFrontPanel = ReadFrontPanel(&on);
    VtLogPrintf("[###]InitComboANALOGContent() bFrontPanelEnable(%d)\n", on);
    if (m_bFrontPanel) {
        for (int i = 0; i < 2; ++i) {
            const int entry = m_cbChannel.AddString(OutputEntryText(i, TRUE));
            m_cbChannel.SetItemData(entry, DWORD_PTR(i));
            if (i == 0 && m_nFirstFpEntry == -1) m_nFirstFpEntry = entry;
        }
    }
}

int CWndListDspFunctions::ChannelComboIndex(int analogIndex) {
    if (!m_cbChannel.GetSafeHwnd()) return -1;
    const int count = m_cbChannel.GetCount();
    for (int i = 0; i < count; ++i)
        if (int(m_cbChannel.GetItemData(i)) == analogIndex) return i;
    return -1;
}

int CWndListDspFunctions::ChannelComboSelection(int analogIndex) {
    int on = 0;
    if (m_bFrontPanel && m_nFirstFpEntry >= 0 && (analogIndex == 0 || analogIndex == 1) && ReadFrontPanel(&on) && on)
        return m_nFirstFpEntry + analogIndex;
    return ChannelComboIndex(analogIndex);
}

void CWndListDspFunctions::ReinitChannelCombo() {
    InitComboANALOGContent();
    m_nAnalogOut = CDspFuncSupport::getAnalogOutputIndex();
    m_nSelectChannel = ChannelComboSelection(m_nAnalogOut);
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(m_nSelectChannel);
}

BOOL CWndListDspFunctions::ApplyFrontPanel(BOOL wanted) {
    int on = 0;
    if (!m_bFrontPanel || !ReadFrontPanel(&on)) return FALSE;
    if ((on != 0) == (wanted != 0)) return FALSE;
    return CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(wanted ? 1 : 0);
}

BOOL CWndListDspFunctions::OnChangeChannel(int sel) {
    VtLogPrintf("CWndListDspFunctions::OnChangeChannel ENTER\n");
    if (sel == m_nSelectChannel) {
        VtLogPrintf("CWndListDspFunctions::OnChangeChannel , select not change m_nSelectChannel (%d)\n",
                    m_nSelectChannel);
        return FALSE;
    }
    if (COutputDspStatusList *list = GetStatusList()) list->ReadStatus(OutputTypeFromAnalogIndex(m_nAnalogOut));

    // An index that is no entry has no item data: nothing to write.
    const BOOL entry = m_cbChannel.GetSafeHwnd() && sel >= 0 && sel < m_cbChannel.GetCount();
    const int a = entry ? int(m_cbChannel.GetItemData(sel)) : -1;
    if (!entry || !CDspFuncSupport::setAnalogOutput(a)) {
        if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(m_nSelectChannel);
        VtLogPrintf("setChannelSupport(%d)  failed\n", a);
        return FALSE;
    }
    m_nSelectChannel = sel;
    m_nAnalogOut = a;
    if (m_nFirstFpEntry >= 0) ApplyFrontPanel(sel >= m_nFirstFpEntry);

    if (COutputDspStatusList *list = GetStatusList())
        if (list->WriteStatus(OutputTypeFromAnalogIndex(a))) RefreshRowsAndNotify();
    RebuildRows();
    PostDspRefresh(kDspRefreshOutput, 0);
    CDevEventInstance::GetInstance()->NotifyChangSpk();
    return TRUE;
}

// ---- Front-panel headphones ----------------------------------------------------------------------

void CWndListDspFunctions::SelectIn2822AfterJack() {
    int index = CDspFuncSupport::getAnalogOutputIndex();
    int sel = AudioMode2ChSelection(index);
    if (sel < 0) {
        CDspFuncSupport::setAnalogOutput(1);
        index = 1;
        sel = AudioMode2ChSelection(1);
    }
    if (m_cbAudioMode2Ch.GetSafeHwnd()) m_cbAudioMode2Ch.SetCurSel(sel);
    m_nAnalogOut = index;
    m_nSelectChannel = ChannelComboSelection(index);
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(m_nSelectChannel);
}

void CWndListDspFunctions::SwitchToFrontPanelHeadphones(int entry, const char *tag) {
    int on = 0;
    const BOOL read = CDriverInstance2::GetInstance()->VTSUP_W_GetFrontPanelEnable(&on);
    VtLogPrintf("[%s] _GetFrontPanelEnable, get (%d), return (%d) \n", tag, on, read);
    if (!read) return;
    BOOL changed = FALSE;
    if (!on) changed = CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(1);
    SaveOriginalChannelSetting(DWORD(entry));
    SetFrontPanelHpState(1);
    if (CDspFuncSupport::getAnalogOutputIndex() != 0 && CDspFuncSupport::setAnalogOutput(0)) changed = TRUE;
    if (changed) {
        VtLogPrintf("[%s] analog and fp changed, refresh state channel", tag);
        if (m_bHdmiSupported) {
            SelectIn2822AfterJack();
            return;
        }
    }
    RefreshStateChannel();
}

void CWndListDspFunctions::RestoreSavedChannel() {
    const DWORD saved = ReadChannelSetting();
    // A value that names no entry would have no item data to write.
    if (!m_cbChannel.GetSafeHwnd() || saved >= DWORD(m_cbChannel.GetCount())) {
        VtLogPrintf("[RestoreSavedChannel] no entry %d", int(saved));
        return;
    }
    m_cbChannel.SetCurSel(int(saved));
    OnChangeChannel(int(saved));
}

void CWndListDspFunctions::VerifyJackDetect() {
    int plugged = 0;
    const BOOL read = CDSPFuncSDK::GetJackDetectHPPlugin(&plugged);
    VtLogPrintf("[Verify] CDSPFuncSDK::GetJackDetectHPPlugin bPlugIn(%d), return(%d)\n", plugged, read);
    CMusicHandler *handler = CMusicHandler::GetInstance();
    m_nAnalogOut = CDspFuncSupport::getAnalogOutputIndex();
    m_nSelectChannel = ChannelComboSelection(m_nAnalogOut);
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(m_nSelectChannel);
    if (plugged == handler->GetHpPlugIn()) return;

    handler->SetHpPlugIn(plugged);
    handler->SaveHpPlugIn();
    if (read && plugged) {
        // The choice to return to is the entry in force, as the jack event and a manual choice store it.
        SwitchToFrontPanelHeadphones(m_nSelectChannel, "Verify");
        return;
    }
    if (IsFrontPanelAutoBoard(GetPCIDeviceType()) && ReadFPAutoDetect() != 0) RestoreSavedChannel();
}

void CWndListDspFunctions::OnChangeJackDetect(int, int) {
    VtLogPrintf("[Jack] CWndListDspFunctions::OnChangeJackDetect \n");
    int plugged = 0;
    const BOOL read = CDSPFuncSDK::GetJackDetectHPPlugin(&plugged);
    VtLogPrintf("[Jack] CDSPFuncSDK::GetJackDetectHPPlugin bPlugIn(%d), return(%d)\n", plugged, read);
    CMusicHandler *handler = CMusicHandler::GetInstance();
    const int before = handler->GetHpPlugIn();
    if (plugged == before) return;
    handler->SetHpPlugIn(plugged);
    handler->SaveHpPlugIn();

    const int board = GetPCIDeviceType();
    if ((board == kBoardM3 || board == kBoardM3R) && before && !plugged) {
        CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(0);
        SetFrontPanelHpState(0);
        CDspFuncSupport::setAnalogOutput(0);
        return;
    }
    if (read && plugged) {
        SwitchToFrontPanelHeadphones(m_cbChannel.GetSafeHwnd() ? m_cbChannel.GetCurSel() : -1, "Jack");
        return;
    }
    if (IsFrontPanelAutoBoard(board) && ReadFPAutoDetect() != 0) {
        VtLogPrintf("[OnChangeJackDetect] Un-Plug Original channel : %d", int(ReadChannelSetting()));
        RestoreSavedChannel();
    }
}

// ---- What the analog-output line shows -----------------------------------------------------------

BOOL CWndListDspFunctions::IsSupportSpeakerAdvance(int analogIndex) {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int value = 0;
    const BOOL centreBass = driver->GetSwapCenterBass(&value);
    const BOOL sideBack = driver->GetSwapSideBack(&value);
    const BOOL gain = driver->VT_GetImpedanceMode(&value);
    VtLogPrintf("CWndListDspFunctions::IsSupportSpeakerAdvance , bSupportHPGain (%d)\n", gain);
    int frontPanel = 0;
    if (!driver->VTSUP_W_GetFrontPanelEnable(&frontPanel)) frontPanel = 0;
    const int board = GetPCIDeviceType();
    const BOOL fpBoard = IsFrontPanelAutoBoard(board);

    BOOL offered = FALSE;
    BOOL advanceIsFrontPanel = m_bAdvanceIsFrontPanel;
    LPCSTR tip = NULL;
    LPCSTR image = NULL;
    switch (analogIndex) {
    case 0:
        offered = gain;
        if (offered) {
            advanceIsFrontPanel = FALSE;
            tip = "IDS_TIP_SPEAKER_HPGAIN";
            image = "Icon_custom.png";
        }
        break;
    case 1:
        offered = fpBoard && frontPanel;
        if (offered) {
            advanceIsFrontPanel = TRUE;
            tip = "IDS_TIP_FRONTPANEL_SETTING";
            image = "Icon_FPcustom.png";
        }
        break;
    case 3:
    case 4:
        offered = analogIndex == 3 ? centreBass : (centreBass || sideBack);
        if (offered) {
            advanceIsFrontPanel = FALSE;
            tip = "IDS_TIP_SPEAKER_SWAP";
            image = "Icon_custom.png";
        }
        break;
    default: break;
    }
    if (offered) {
        m_bAdvanceIsFrontPanel = advanceIsFrontPanel;
        if (m_btnSpeakerAdvance.GetSafeHwnd()) {
            m_btnSpeakerAdvance.SetTipText(theApp.GetResString(tip));
            if (fpBoard) {
                const CString file = ResolveSkinFile(theApp.m_strSkinRoot + "DSP\\List\\" + image);
                m_btnSpeakerAdvance.SetCheckedImage(file);
                m_btnSpeakerAdvance.SetIconImage(file);
            }
            m_btnSpeakerAdvance.Invalidate();
        }
    }
    return offered;
}

BOOL CWndListDspFunctions::IsFrontPanelButtonOffered(int analogIndex) {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int value = 0;
    switch (analogIndex) {
    case 0: return driver->VTSUP_W_GetFrontPanelEnable(&value) && value;
    case 3: return driver->GetSwapCenterBass(&value);
    case 4: return driver->GetSwapCenterBass(&value) || driver->GetSwapSideBack(&value);
    default: return FALSE;
    }
}

void CWndListDspFunctions::RefreshStateChannel() {
    VtLogPrintf("### RefreshStateChannel:: bFpHpUnplugDetected = %d\n", CMusicHandler::GetInstance()->GetHpPlugIn() == 0);
    int plugged = 0;
    const BOOL read = CDSPFuncSDK::GetJackDetectHPPlugin(&plugged);
    VtLogPrintf("##### RefreshStateChannel GetJackDetectHPPlugin bPlugIn(%d), return(%d)\n", plugged, read);
    VtLogPrintf("##### RefreshStateChannel #2");
    const int b = CDspFuncSupport::getAnalogOutputIndex();
    const int sel = ChannelComboSelection(b);
    VtLogPrintf("### RefreshStateChannel:: nAnalogOut = %d, nSelect = %d\n", b, sel);

    const BOOL encoding = CDSPFuncSDK::IsSpdifEncodeOn();
    const BOOL advance = IsSupportSpeakerAdvance(b) && !encoding;
    ShowControl(m_btnSpeakerAdvance, advance, advance);
    VtLogPrintf("### RefreshStateChannel:: Speaker Advance Visible = %d\n", advance);
    VtLogPrintf("### RefreshStateChannel:: With_FP_Select enter\n");

    if (IsFrontPanelAutoBoard(GetPCIDeviceType())) {
        int on = 0;
        m_bFrontPanel = ReadFrontPanel(&on);
        VtLogPrintf("[###]RefreshStateChannel() bFrontPanelEnable(%d)\n ", on);
        const BOOL button = IsFrontPanelButtonOffered(b) && !encoding && m_bFrontPanel && on;
        ShowControl(m_btnFrontPanel, button, button);
    }
    if (sel == m_nSelectChannel) {
        VtLogPrintf("CWndListDspFunctions::RefreshStateChannel , select not change m_nSelectChannel (%d)\n",
                    m_nSelectChannel);
        return;
    }
    m_nAnalogOut = b;
    m_nSelectChannel = sel;
    RebuildRows();
    PostDspRefresh(kDspRefreshOutput, 0);
    if (m_cbChannel.GetSafeHwnd()) m_cbChannel.SetCurSel(sel);
}

void CWndListDspFunctions::OnChangSpk() {
    VtLogPrintf("CWndListDspFunctions::OnChangSpk() \n");
    RefreshStateChannel();
}
