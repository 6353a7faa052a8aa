#include "dsp_func_sdk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "global_tables.h"
#include "language_texts.h"
#include "platform_probes.h"
#include "settings_file.h"
#include "vmix_func.h"
#include "vt_log.h"

DWORD g_dwAnalogout[5] = {1, 4, 3, 6, 7};

namespace {
int g_nPL2DimMax = 0;
int g_nNeoSavedDim = 7;
bool g_bNeoSavedDimValid = false;
const int kSpeakerChannels[4] = {2, 4, 6, 8};
const int kDefaultDimMax = 14;
int g_nDdlUpmixProLogicIIx = 1;
// Turkish puts the number before its own word for channels.
const int kTurkishLanguageIndex = 17;

const char kCustomerSection[] = "CUSTOMER";
const char kValSpdifKey[] = "VAL_SPDIF";
const char kDdlUpmixKey[] = "DDL_UPMIX_PROLIIx";

CDriverInstance2 *Driver() { return CDriverInstance2::GetInstance(); }

// A decimal key of [CUSTOMER]; false when the key is absent or the settings file not yet known.
bool ReadCustomerKey(const char *key, int *value) {
    CString file = GetSettingsFile();
    if (file.IsEmpty()) return false;
    char text[32] = {};
    GetPrivateProfileStringA(kCustomerSection, key, "", text, sizeof text, file);
    if (text[0] == '\0') return false;
    *value = int(strtol(text, NULL, 10));
    return true;
}

BOOL WriteCustomerKey(const char *key, int value) {
    CString file = GetSettingsFile();
    if (file.IsEmpty()) return FALSE;
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(kCustomerSection, key, text, file);
}

// The integer part, plus one from a fraction of 0.5 up.
int RoundPad(double v) {
    int whole = int(v);
    return v - whole >= 0.5 ? whole + 1 : whole;
}

BOOL Switch(BOOL bSet, int *value, BOOL (CDriverInstance2::*get)(int *), BOOL (CDriverInstance2::*set)(int)) {
    CDriverInstance2 *d = Driver();
    return bSet ? (d->*set)(*value) : (d->*get)(value);
}
}  // namespace

BOOL CDSPFuncSDK::SetShifterState(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetShifterEnable, &CDriverInstance2::VTSUP_W_SetShifterEnable);
}
BOOL CDSPFuncSDK::SetPrologicIIxState(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetPrologic2XState,
                  &CDriverInstance2::VTSUP_W_SetPrologic2XState);
}
BOOL CDSPFuncSDK::SetDTSNeoState(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetDTSNeoEnable, &CDriverInstance2::VTSUP_W_SetDTSNeoEnable);
}
BOOL CDSPFuncSDK::SetDolbyHeadphoneState(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetDolbyHeadphoneEnable,
                  &CDriverInstance2::VTSUP_W_SetDolbyHeadphoneEnable);
}
BOOL CDSPFuncSDK::SetDolbyVirtualSpeakerState(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetDolbyVirtualSpeakerEnable,
                  &CDriverInstance2::VTSUP_W_SetDolbyVirtualSpeakerEnable);
}
BOOL CDSPFuncSDK::SetSampleRate(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::GetSampleRate, &CDriverInstance2::SetSampleRate);
}
BOOL CDSPFuncSDK::SetSpdifStatus(BOOL bSet, int *value) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetSpdifStatus, &CDriverInstance2::VTSUP_W_SetSpdifStatus);
}
BOOL CDSPFuncSDK::SetPrologicIIxMode(int *value, BOOL bSet) {
    return Switch(bSet, value, &CDriverInstance2::VTSUP_W_GetPrologic2XMode,
                  &CDriverInstance2::VTSUP_W_SetPrologic2XMode);
}

BOOL CDSPFuncSDK::SetPrologicIIxPanorama(int *value, BOOL bSet) {
    int width = 0, dimension = 0, panorama = 0;
    BOOL read = Driver()->VTSUP_W_GetPrologic2XData(&width, &dimension, &panorama);
    if (!bSet) {
        *value = panorama;
        return read;
    }
    return Driver()->VTSUP_W_SetPrologic2XData(width, dimension, *value);
}

BOOL CDSPFuncSDK::SetDTSNeoMode(int *mode, BOOL bSet) {
    CDriverInstance2 *d = Driver();
    if (!bSet) return d->VTSUP_W_GetDTSNeoMode(mode);
    int current = 0;
    d->VTSUP_W_GetDTSNeoMode(&current);
    if (current == *mode) return TRUE;
    if (*mode == 1) {
        int dimension = 0;
        d->VTSUP_W_GetDTSNeoDimension(&dimension);
        g_nNeoSavedDim = dimension;
        g_bNeoSavedDimValid = true;
        d->VTSUP_W_SetDTSNeoDimension(7);
    }
    BOOL written = d->VTSUP_W_SetDTSNeoMode(*mode);
    if (*mode == 2 && g_bNeoSavedDimValid) d->VTSUP_W_SetDTSNeoDimension(g_nNeoSavedDim);
    return written;
}

BOOL CDSPFuncSDK::GetPrologicIIxState(int *out) {
    *out = 0;
    return SetPrologicIIxState(FALSE, out);
}
BOOL CDSPFuncSDK::GetDTSNeoState(int *out) {
    *out = 0;
    return SetDTSNeoState(FALSE, out);
}
BOOL CDSPFuncSDK::GetReservedUpmixState(int *out) {
    *out = 0;
    return FALSE;
}
BOOL CDSPFuncSDK::IsMusicMode(int mode) { return mode == 2; }
BOOL CDSPFuncSDK::IsMovieMode(int mode) { return mode == 1 || mode == 3; }
int CDSPFuncSDK::GetMusicModeValue() { return 2; }
int CDSPFuncSDK::GetMovieModeValue() { return 3; }

BOOL CDSPFuncSDK::SetXSpeakerPosition(BOOL bSet, int speaker, float *x, float *y, float *z) {
    if (speaker > 7) return FALSE;
    BOOL ok;
    if (bSet) {
        *y = 0.05f;
        ok = Driver()->VTSUP_W_SetVSpeakerPosition(speaker, *x, 0.05f, *z);
        if (!ok)
            VtLogPrintf("CDSPFuncSDK::SetXSpeakerPosition(...) set fail: spk-%d,x-%f,z-%f", speaker, double(*x),
                        double(*z));
    } else {
        ok = Driver()->VTSUP_W_GetVSpeakerPosition(speaker, x, y, z);
        *y = 0.05f;
        if (!ok)
            VtLogPrintf("CDSPFuncSDK::SetXSpeakerPosition(...) get fail: spk-%d,x-%f,z-%f", speaker, double(*x),
                        double(*z));
    }
    return ok;
}

BOOL CDSPFuncSDK::SetXHeadPosition(BOOL bSet, float *x, float *y, float *z) {
    if (bSet) {
        *y = 0;
        return Driver()->VTSUP_W_SetListenerPosition(*x, 0, *z);
    }
    BOOL ok = Driver()->VTSUP_W_GetListenerPosition(x, y, z);
    *y = 0;
    return ok;
}

// The level read is only divided when the read succeeded; a failed read leaves *level alone.
BOOL CDSPFuncSDK::GetXSpeakerVolume(BOOL bSet, int speaker, int *level) {
    if (bSet || speaker > 7) return FALSE;
    int raw = 0;
    if (!Driver()->VTSUP_W_GetVSpeakerVolume(speaker, &raw)) return FALSE;
    *level = raw / 65536;
    return TRUE;
}

BOOL CDSPFuncSDK::GetSupportedSampleRates(int *bits) { return Driver()->GetSupportedSampleRates(bits); }
BOOL CDSPFuncSDK::GetSpkData(int *code) { return Driver()->VTSUP_W_GetSpkData(code); }
BOOL CDSPFuncSDK::SetSpkData(int code) { return Driver()->VTSUP_W_SetSpkData(code); }
BOOL CDSPFuncSDK::IsSpkDataSupported(int code) { return Driver()->VTSUP_W_IsSpkDataSupported(code); }
BOOL CDSPFuncSDK::IsSpdifStatusSupported(int status) { return Driver()->VTSUP_W_IsSpdifStatusSupported(status); }

int CDSPFuncSDK::GetSpdifStatus() {
    int status = 0;
    return Driver()->VTSUP_W_GetSpdifStatus(&status) ? status : 0;
}

BOOL CDSPFuncSDK::IsSpdifEncodeOn() {
    int status = GetSpdifStatus();
    return status == 16 || status == 32;
}

BOOL CDSPFuncSDK::SetSpdifStatusAndNotify(int status) {
    BOOL ok = Driver()->VTSUP_W_SetSpdifStatus(status);
    if (ok) CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, CString(""));
    return ok;
}

void CDSPFuncSDK::NotifySpdifEncodeState(HWND window, const char *productTitle) {
    int status = 0;
    if (!Driver()->VTSUP_W_GetSpdifStatus(&status)) return;
    if (!window && productTitle) window = FindWindowA("#32770", productTitle);
    if (window) PostMessageA(window, WM_SPDIF_ENCODE_STATE, (status == 16 || status == 32) ? 1 : 0, 0);
}

BOOL CDSPFuncSDK::IsPCIePowerPlugged(int *out) {
    int state = 0;
    BOOL read = Driver()->GetPCIePowerState(&state);
    *out = read && state == 1;
    return read;
}

BOOL CDSPFuncSDK::IsPCIePowerSupported() {
    int state = 0;
    return Driver()->GetPCIePowerState(&state);
}

BOOL CDSPFuncSDK::IsTarquelSupported() {
    int on = 0;
    return Driver()->VTSUP_W_GetTarquelEnable(&on);
}

BOOL CDSPFuncSDK::GetJackDetectHPPlugin(int *out) {
    VT_JACK_CHANGE change = {};
    if (!Driver()->VT_JackCtrl_GetJackChange(&change, sizeof change)) return FALSE;
    VtLogPrintf("[Jack] change, DeviceId(%d),JackId(%d),PanelId(%d),Detected(0x%x),PlugIn(%d) \n", int(change.device),
                int(change.jack), int(change.panel), unsigned(change.detected), int(change.plugged));
    if (change.panel == 1 && change.detected == 32) {
        *out = int(change.plugged);
        return TRUE;
    }
    return FALSE;
}

// A maximum of 0 would divide the pad's position by zero: it is taken as a failed read.
int CDSPFuncSDK::GetPLIIXDimMaxValue() {
    if (g_nPL2DimMax) return g_nPL2DimMax;
    int value = 0;
    if (Driver()->GetDriverRegistryKey("PLIIXDimMaxValue", &value) && value != 0) {
        VtLogPrintf("read driver PLIIXDimMaxValue success, value(0x%4x) \n", value);
        g_nPL2DimMax = value;
        return value;
    }
    VtLogPrintf("read driver PLIIXDimMaxValue fail, use default (%d) \n", kDefaultDimMax);
    g_nPL2DimMax = kDefaultDimMax;
    return kDefaultDimMax;
}

BOOL CDSPFuncSDK::SetPrologicIIxPosition(float *dim, float *width, BOOL bSet) {
    int mode = 0;
    SetPrologicIIxMode(&mode, FALSE);
    if (!IsMusicMode(mode)) {
        *dim = 0.5f;
        *width = 0;
        return FALSE;
    }
    const int max = GetPLIIXDimMaxValue();
    int oldWidth = 0, oldDimension = 0, panorama = 0;
    if (bSet) {
        int dimension = RoundPad(double(max) * *dim);
        int w = RoundPad(7.0 * *width);
        Driver()->VTSUP_W_GetPrologic2XData(&oldWidth, &oldDimension, &panorama);
        return Driver()->VTSUP_W_SetPrologic2XData(w, dimension, panorama);
    }
    BOOL ok = Driver()->VTSUP_W_GetPrologic2XData(&oldWidth, &oldDimension, &panorama);
    *dim = float(double(unsigned(oldDimension)) / max);
    *width = float(double(unsigned(oldWidth)) / 7);
    return ok;
}

BOOL CDSPFuncSDK::SetDTSNeoPosition(float *dim, float *gain, BOOL bSet) {
    const int max = GetPLIIXDimMaxValue();
    CDriverInstance2 *d = Driver();
    if (bSet) {
        int dimension = RoundPad(double(max) * *dim);
        d->VTSUP_W_SetDTSNeoMusicCenterGain(*gain);
        d->VTSUP_W_SetDTSNeoDimension(dimension);
        float back = 0;
        d->VTSUP_W_GetDTSNeoMusicCenterGain(&back);
        VtLogPrintf("VTSUP_W_SetDTSNeoMusicCenterGain %f ", double(*gain));
        VtLogPrintf(", then VTSUP_W_GetDTSNeoMusicCenterGain %f \n", double(back));
        return TRUE;
    }
    float read = 0;
    int dimension = 0;
    d->VTSUP_W_GetDTSNeoMusicCenterGain(&read);
    d->VTSUP_W_GetDTSNeoDimension(&dimension);
    *dim = float(double(unsigned(dimension)) / max);
    if (read >= 0.49f && read < 0.52f) {
        read = 3.0f / 7.0f;
        d->VTSUP_W_SetDTSNeoMusicCenterGain(read);
    }
    *gain = read;
    return TRUE;
}

BOOL CDSPFuncSDK::SetUpmixPosition(float *dim, float *width, BOOL bSet) {
    int pl2 = 0, neo = 0;
    SetPrologicIIxState(FALSE, &pl2);
    SetDTSNeoState(FALSE, &neo);
    if (pl2)
        SetPrologicIIxPosition(dim, width, bSet);
    else if (neo)
        SetDTSNeoPosition(dim, width, bSet);
    else
        return FALSE;
    if (!bSet) {
        if (*dim < 0 || *dim > 1) {
            VtLogPrintf("change fPosDim from %f to 0 \n", double(*dim));
            *dim = 0;
        }
        if (*width < 0 || *width > 1) {
            VtLogPrintf("change fPosWidth from %f to 0 \n", double(*width));
            *width = 0;
        }
    }
    return TRUE;
}

int CDSPFuncSDK::GetSpeakerChannelTableSize() { return 4; }
int CDSPFuncSDK::GetSpeakerChannels(int index) { return index >= 0 && index < 4 ? kSpeakerChannels[index] : -1; }

namespace {
DWORD MainEndpoint() {
    DWORD handle = CVMixFunc::GetMainDeviceHandle();
    if (!handle) VtLogPrintf("get vista default device fail \n");
    return handle;
}
}  // namespace

BOOL CDSPFuncSDK::s_VistaSetSpeakerChannel(BOOL bSet, int *channels) {
    DWORD handle = MainEndpoint();
    if (!handle) return FALSE;
    unsigned count = unsigned(*channels);
    BOOL ok = CVMixFunc::s_VistaSetSpeakerChannel(handle, bSet, &count);
    if (!bSet && ok) *channels = int(count);
    VtLogPrintf("s_VistaSetSpeakerChannel(): bSet(%d) -- return %d.\t nChannel:%d", bSet, ok, *channels);
    return ok;
}

int CDSPFuncSDK::GetSpeakerChannelIndex() {
    int channels = 0;
    if (!s_VistaSetSpeakerChannel(FALSE, &channels)) return -1;
    for (int i = 0; i < 4; ++i)
        if (kSpeakerChannels[i] == channels) return i;
    return -1;
}

BOOL CDSPFuncSDK::SetSpeakerChannelIndex(int index) {
    if (index < 0 || index >= 4) return FALSE;
    int channels = kSpeakerChannels[index];
    return s_VistaSetSpeakerChannel(TRUE, &channels);
}

BOOL CDSPFuncSDK::SetVistaMasterVolume(BOOL bSet, int *value) {
    DWORD handle = MainEndpoint();
    if (!handle) return FALSE;
    if (bSet) {
        float level = float(*value) / 100.0f;
        if (level < 0) level = 0;
        if (level > 1) level = 1;
        return CVMixFunc::s_VistaSetMasterVolumeScalar(handle, TRUE, &level);
    }
    float level = 0;
    BOOL ok = CVMixFunc::s_VistaSetMasterVolumeScalar(handle, FALSE, &level);
    if (ok) *value = int(level * 100 + 0.5f);
    return ok;
}

BOOL CDSPFuncSDK::SetVistaMasterMute(BOOL bSet, int *value) {
    DWORD handle = MainEndpoint();
    if (!handle) return FALSE;
    return CVMixFunc::s_VistaSetMasterVolumeMute(handle, bSet, value);
}

BOOL CDSPFuncSDK::ReadValSpdif(int *out) { return ReadCustomerKey(kValSpdifKey, out); }

BOOL CDSPFuncSDK::WriteValSpdif(int value) { return WriteCustomerKey(kValSpdifKey, value); }

BOOL CDSPFuncSDK::ReadDdlUpmixProLogicIIx(int *out) {
    int value = 0;
    BOOL present = ReadCustomerKey(kDdlUpmixKey, &value);
    *out = present ? value : 0;
    return present;
}

BOOL CDSPFuncSDK::WriteDdlUpmixProLogicIIx(int value) { return WriteCustomerKey(kDdlUpmixKey, value); }

BOOL CDSPFuncSDK::SetDdlUpmixProLogicIIx(int value) {
    g_nDdlUpmixProLogicIIx = value;
    return WriteDdlUpmixProLogicIIx(value);
}

BOOL CDSPFuncSDK::GetDdlUpmixProLogicIIx(int *out) {
    *out = g_nDdlUpmixProLogicIIx;
    return TRUE;
}

BOOL CDSPFuncSDK::ParseHardwareId(const CString &id, CString *vendor, CString *device, CString *subsystem) {
    CString upper = id;
    upper.MakeUpper();
    bool haveVendor = false, haveDevice = false, haveSubsystem = false;
    int start = 0;
    while (start <= upper.GetLength() && !(haveVendor && haveDevice && haveSubsystem)) {
        int amp = upper.Find('&', start);
        CString part = amp < 0 ? upper.Mid(start) : upper.Mid(start, amp - start);
        if (amp < 0 && part.IsEmpty()) break;
        static const struct {
            const char *mark;
            int which;  // 0 vendor, 1 device, 2 subsystem
        } kMarks[] = {{"DEV_", 1}, {"PID_", 1}, {"VEN_", 0}, {"VID_", 0}, {"SUBSYS_", 2}};
        for (const auto &m : kMarks) {
            int at = part.Find(m.mark);
            if (at < 0) continue;
            CString value = part.Mid(at + int(strlen(m.mark)));
            if (m.which == 0) {
                *vendor = value;
                haveVendor = true;
            } else if (m.which == 1) {
                *device = value;
                haveDevice = true;
            } else {
                *subsystem = value;
                haveSubsystem = true;
            }
        }
        if (amp < 0) break;
        start = amp + 1;
    }
    return haveVendor || haveDevice || haveSubsystem;
}

BOOL CDSPFuncSDK::GetHardwareId(CString *out) {
    if (g_strHardwareId.IsEmpty()) {
        char instance[260] = {};
        if (!Driver()->GetHardwareInstanceId(instance)) return FALSE;
        CString vendor, device, subsystem;
        ParseHardwareId(instance, &vendor, &device, &subsystem);
        VtLogPrintf(" szInstanceId: %s \n", instance);
        VtLogPrintf(" Sub (VEN_): %s ,strPid(DEV_): %s \n", (LPCSTR)vendor, (LPCSTR)device);
        g_strHardwareId.Format("VEN_%s&DEV_%s&SUBSYS_%s", (LPCSTR)vendor, (LPCSTR)device, (LPCSTR)subsystem);
        g_strHardwareId.MakeUpper();
    }
    *out = g_strHardwareId;
    VtLogPrintf("CDSPFuncSDK::GetHardwareId --(%s).", (LPCSTR)g_strHardwareId);
    return !g_strHardwareId.IsEmpty();
}

// ---- Output rules ----

int CDspFuncSupport::getAnalogOutputIndex() {
    int code = 0;
    if (!CDSPFuncSDK::GetSpkData(&code)) return -1;
    VtLogPrintf("GetSpkData Return : %d \n", code);
    switch (code) {
    case 1: return 0;
    case 4:
    case 0x140004: g_dwAnalogout[1] = DWORD(code); return 1;
    case 3:
    case 5: g_dwAnalogout[2] = DWORD(code); return 2;
    case 6: return 3;
    case 7: return 4;
    default: return -1;
    }
}

BOOL CDspFuncSupport::setAnalogOutput(int index) {
    if (index < 0 || index > 4) return FALSE;
    BOOL ok = CDSPFuncSDK::SetSpkData(int(g_dwAnalogout[index]));
    VtLogPrintf("[setAnalogOutput] g_dwAnalogout[%d] = %d", index, int(g_dwAnalogout[index]));
    return ok;
}

BOOL CDspFuncSupport::getAnalogOutput(int *shifter, int *pl2, int *neo, int *dh, int *dvs) {
    *shifter = 1;
    *pl2 = 1;
    *neo = 1;
    *dh = 0;
    *dvs = 0;
    int channels = -1;
    if (IsVistaOrLater() && !CDSPFuncSDK::s_VistaSetSpeakerChannel(FALSE, &channels)) channels = 9;
    int index = getAnalogOutputIndex();
    VtLogPrintf("setSystemInput(false, dwInput):  %d\n", channels);
    VtLogPrintf("CDspFuncSupport::getAnalogOutput()  %d", index);
    if (CDSPFuncSDK::IsSpdifEncodeOn()) {
        index = 3;
        VtLogPrintf("because spdif DDL or DTS on, analog out suppose to 6ch\n");
    } else if (index < 0 || index > 4) {
        return TRUE;
    }
    if (index == 0) *dh = 1;
    if (index == 1) *dvs = 1;
    if (channels == 2) {
        if (index == 1) *pl2 = *neo = 0;
    } else if (channels == 4 || channels == 6 || channels == 8) {
        *neo = 0;
        *pl2 = index == 4 && channels != 8;
    }
    return TRUE;
}

BOOL CDspFuncSupport::CheckFunctionUsable(int id) {
    // The output is read for every id: the speaker code it finds is the one setAnalogOutput writes
    // back for that output later.
    int flags[5] = {};
    getAnalogOutput(&flags[0], &flags[1], &flags[2], &flags[3], &flags[4]);
    if (id == 1100 || id == 1101) return TRUE;
    if (id < 1001 || id > 1005) return FALSE;
    const int which = id - 1001;
    if (!flags[which]) {
        static BOOL (*const kSwitches[5])(BOOL, int *) = {
            &CDSPFuncSDK::SetShifterState, &CDSPFuncSDK::SetPrologicIIxState, &CDSPFuncSDK::SetDTSNeoState,
            &CDSPFuncSDK::SetDolbyHeadphoneState, &CDSPFuncSDK::SetDolbyVirtualSpeakerState};
        int off = 0;
        kSwitches[which](TRUE, &off);
    }
    return flags[which];
}

BOOL CDspFuncSupport::IsVirtualSurroundOn() {
    if (CDSPFuncSDK::IsSpdifEncodeOn()) return TRUE;
    int on = 0;
    switch (getAnalogOutputIndex()) {
    case 0: CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &on); return on;
    case 1: CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &on); return on;
    default: return TRUE;
    }
}

BOOL CDspFuncSupport::IsVirtualSurroundOrShifterOn() {
    if (CDSPFuncSDK::IsSpdifEncodeOn()) return TRUE;
    int on = 0, shifter = 0;
    switch (getAnalogOutputIndex()) {
    case 0: CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &on); return on;
    case 1:
        CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &on);
        CDSPFuncSDK::SetShifterState(FALSE, &shifter);
        return on || shifter;
    default: return TRUE;
    }
}

void CDspFuncSupport::GetChannelTitle(CString *out, int type) {
    switch (type) {
    case 2:
    case 4:
    case 6:
    case 8:
        if (GetLanguageIndex() == kTurkishLanguageIndex)
            out->Format("%d%s", type, (LPCSTR)GetLanguageText("IDS_DSP_FUNC_TITLE_CHANNELS"));
        else
            out->Format("%d Channels", type);
        break;
    case 9: *out = "SPDIF IN"; break;
    default: out->Empty(); break;
    }
}

void ResetDspFuncSdkForNewProcess() {
    static const DWORD kAnalogout[5] = {1, 4, 3, 6, 7};
    memcpy(g_dwAnalogout, kAnalogout, sizeof g_dwAnalogout);
    g_nPL2DimMax = 0;
    g_nNeoSavedDim = 7;
    g_bNeoSavedDimValid = false;
    g_nDdlUpmixProLogicIIx = 1;
}
