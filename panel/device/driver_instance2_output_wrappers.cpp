// The wrappers of CDriverInstance2 for the outputs: speaker configuration, levels and swaps, the
// virtual speaker shifter, the Hi-Fi switch, the front panel, the headphone impedance and HDMI.
#include "driver_instance2.h"

#include "feature_call.h"
#include "vt_log.h"

namespace {

// Virtual speakers stand at this height whatever the caller asks.
const float kVirtualSpeakerHeight = 0.05f;

}  // namespace

// ---- Speakers ----

BOOL CDriverInstance2::VTSUP_W_GetSpkData(int *code) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::GetSpeakerConfig, code);
    VtLogPrintf("VTSUP_W_GetSpkData,  get (%d), return (%d)\n", *code, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetSpkData(int code) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::SetSpeakerConfig, code);
    VtLogPrintf("VTSUP_W_SetSpkData,  set (%d), return (%d)\n", code, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetSpkLoudness(int speaker, int *level) {
    int read = 0;
    BOOL result = CallFeature<IVtSpeaker>(m_pIVtAudio, IID_IVtSpeaker,
                                          [&](IVtSpeaker *s) { return s->GetSpeakerLoudness(speaker, &read); });
    if (result) *level = read;
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetSpkLoudness(int speaker, int level) {
    VtLogPrintf("VTSUP_W_SetSpkLoudness iSpeaker=%d, nLoudness=%d\n", speaker, level);
    return CallFeature<IVtSpeaker>(m_pIVtAudio, IID_IVtSpeaker,
                                   [&](IVtSpeaker *s) { return s->SetSpeakerLoudness(speaker, level); });
}

BOOL CDriverInstance2::VTSUP_W_IsSpkDataSupported(int code) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::IsSpeakerConfigSupported, code);
}

BOOL CDriverInstance2::GetSwapHeadphoneLeftRight(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::GetSwapHeadphoneLeftRight, on);
    VtLogPrintf("GetSwapHeadphoneLeftRight, get(%d), return(%d)\n", *on, result);
    return result;
}

BOOL CDriverInstance2::SetSwapHeadphoneLeftRight(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::SetSwapHeadphoneLeftRight, on);
    VtLogPrintf("SetSwapHeadphoneLeftRight, set(%d), return(%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::GetSwapCenterBass(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::GetSwapCenterBass, on);
    VtLogPrintf("GetSwapCenterBass, get(%d), return(%d)\n", *on, result);
    return result;
}

BOOL CDriverInstance2::SetSwapCenterBass(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::SetSwapCenterBass, on);
    VtLogPrintf("SetSwapCenterBass, set(%d), return(%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::GetSwapSideBack(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::GetSwapSideBack, on);
    VtLogPrintf("GetSwapSideBack, get(%d), return(%d)\n", *on, result);
    return result;
}

BOOL CDriverInstance2::SetSwapSideBack(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtSpeaker, &IVtSpeaker::SetSwapSideBack, on);
    VtLogPrintf("SetSwapSideBack, set(%d), return(%d)\n", on, result);
    return result;
}

// ---- Virtual speaker shifter ----

BOOL CDriverInstance2::VTSUP_W_GetShifterEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtShifter, &IVtShifter::GetShifterEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetShifterEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtShifter, &IVtShifter::SetShifterEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetVSpeakerPosition(int speaker, float *x, float *y, float *z) {
    float read[3] = {};
    BOOL result = CallFeature<IVtShifter>(m_pIVtAudio, IID_IVtShifter, [&](IVtShifter *s) {
        return s->GetSpeakerPosition(speaker, &read[0], &read[1], &read[2]);
    });
    if (result) {
        *x = read[0];
        *y = read[1];
        *z = read[2];
    }
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetVSpeakerPosition(int speaker, float x, float, float z) {
    BOOL result = CallFeature<IVtShifter>(m_pIVtAudio, IID_IVtShifter, [&](IVtShifter *s) {
        return s->SetSpeakerPosition(speaker, x, kVirtualSpeakerHeight, z);
    });
    if (result) VtLogPrintf("VTSUP_W_SetVSpeakerPosition --i:%d,x:%4f,z:%4f.\n", speaker, x, z);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetListenerPosition(float *x, float *y, float *z) {
    float read[3] = {};
    BOOL result = CallFeature<IVtShifter>(m_pIVtAudio, IID_IVtShifter, [&](IVtShifter *s) {
        return s->GetListenerPosition(&read[0], &read[1], &read[2]);
    });
    if (result) {
        *x = read[0];
        *y = read[1];
        *z = read[2];
    }
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetListenerPosition(float x, float y, float z) {
    return CallFeature<IVtShifter>(m_pIVtAudio, IID_IVtShifter,
                                   [&](IVtShifter *s) { return s->SetListenerPosition(x, y, z); });
}

BOOL CDriverInstance2::VTSUP_W_GetVSpeakerVolume(int speaker, int *level) {
    return CallFeature<IVtShifter>(m_pIVtAudio, IID_IVtShifter,
                                   [&](IVtShifter *s) { return s->GetSpeakerVolume(speaker, level); });
}

// ---- Hi-Fi, front panel, headphone impedance ----

BOOL CDriverInstance2::SetHifiModeEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtHifiMode, &IVtHifiMode::SetHifiModeEnable, on);
    VtLogPrintf("SetHifiModeEnable, set(%d), return(%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetFrontPanelEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtFrontPanel, &IVtFrontPanel::GetFrontPanelEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetFrontPanelEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtFrontPanel, &IVtFrontPanel::SetFrontPanelEnable, on);
    VtLogPrintf("VTSUP_W_SetFrontPanelEnable, set (%d), return (%d) \n", on, result);
    return result;
}

BOOL CDriverInstance2::VT_GetFrontPanelMode(VT_FRONT_PANEL_MODE *mode) {
    VtLogPrintf("### CDriverInstance2::VT_GetFrontPanelMode() ENTER\n ");
    BOOL result = FALSE;
    if (m_pIVtAudio != NULL) {
        IVtFrontPanelSelect *select = NULL;
        if (SUCCEEDED(m_pIVtAudio->QueryInterface(IID_IVtFrontPanelSelect, reinterpret_cast<void **>(&select))) &&
            select != NULL) {
            VtLogPrintf("### CDriverInstance2::VT_GetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n ");
            result = SUCCEEDED(select->GetFrontPanelMode(mode)) ? TRUE : FALSE;
            select->Release();
        } else {
            VtLogPrintf("### CDriverInstance2::VT_GetFrontPanelMode() QueryInterface pIVtFrontPanelSelect FAILED!\n ");
        }
    }
    VtLogPrintf("VT_GetFrontPanelMode,  get (%d), return (%d)\n", int(mode->type), result);
    return result;
}

BOOL CDriverInstance2::VT_SetFrontPanelMode(VT_FRONT_PANEL_MODE mode) {
    BOOL result = FALSE;
    if (m_pIVtAudio != NULL) {
        IVtFrontPanelSelect *select = NULL;
        if (SUCCEEDED(m_pIVtAudio->QueryInterface(IID_IVtFrontPanelSelect, reinterpret_cast<void **>(&select))) &&
            select != NULL) {
            VtLogPrintf("### CDriverInstance2::VT_SetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n ");
            result = SUCCEEDED(select->SetFrontPanelMode(mode)) ? TRUE : FALSE;
            select->Release();
        }
    }
    VtLogPrintf("VT_SetFrontPanelMode,  set (%d), return (%d)\n", int(mode.type & 0xFF), result);
    return result;
}

BOOL CDriverInstance2::VT_GetImpedanceMode(int *mode) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtImpedance, &IVtImpedance::GetImpedanceMode, mode);
    VtLogPrintf("VT_GetImpedanceMode,  get (%d), return (%d)\n", *mode, result);
    return result;
}

BOOL CDriverInstance2::VT_SetImpedanceMode(int mode) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtImpedance, &IVtImpedance::SetImpedanceMode, mode);
    VtLogPrintf("VT_SetImpedanceMode,  set (%d), return (%d)\n", mode, result);
    return result;
}

// ---- HDMI ----

BOOL CDriverInstance2::VTSUP_W_GetHDMICtrlEnable(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtHdmi, &IVtHdmi::GetHdmiEnable, on);
    VtLogPrintf("VTSUP_W_GetHDMICtrlEnable, get (%d), return (%d) \n", *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetHDMICtrlEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtHdmi, &IVtHdmi::SetHdmiEnable, on);
    VtLogPrintf("VTSUP_W_SetHDMICtrlEnable, set (%d), return (%d) \n", on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_IsHDMIAttached(int *attached) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtHdmi, &IVtHdmi::IsAttached, attached);
    VtLogPrintf("VTSUP_W_IsHDMIAttached, get (%d), return (%d) \n", *attached, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_IsHDMIStreaming(int *streaming) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtHdmi, &IVtHdmi::IsStreaming, streaming);
    VtLogPrintf("VTSUP_W_IsHDMIStreaming, get (%d), return (%d) \n", *streaming, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetMaxAnalogChannels(int *count) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtHdmi, &IVtHdmi::GetMaxAnalogChannels, count);
    VtLogPrintf("VTSUP_W_GetMaxAnalogChannels, get (%d), return (%d) \n", *count, result);
    return result;
}
