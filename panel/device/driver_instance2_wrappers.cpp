// The wrappers of CDriverInstance2 that go through the interfaces it keeps (audio, driver control,
// S/PDIF, server, device instance, master volume) and those of the device instance's own feature
// interfaces (power, jacks).
#include "driver_instance2.h"

#include <string.h>

#include "feature_call.h"
#include "vt_log.h"

namespace {

const DWORD kDevicePathRecordSize = 516;
const int kTextSize = 260;

// A kept interface's call: FALSE without a call when the pointer is null.
template <class I, class Call>
BOOL CallKept(I *pointer, Call call) {
    if (pointer == NULL) return FALSE;
    return SUCCEEDED(call(pointer)) ? TRUE : FALSE;
}

}  // namespace

// ---- Audio ----

BOOL CDriverInstance2::GetSampleRate(int *code) {
    return CallKept(m_pIVtAudio, [&](IVtAudio *a) { return a->GetSampleRate(code); });
}

BOOL CDriverInstance2::SetSampleRate(int code) {
    return CallKept(m_pIVtAudio, [&](IVtAudio *a) { return a->SetSampleRate(code); });
}

BOOL CDriverInstance2::GetSupportedSampleRates(int *codes) {
    return CallKept(m_pIVtAudio, [&](IVtAudio *a) { return a->GetSupportedSampleRates(codes); });
}

// ---- Driver control ----

BOOL CDriverInstance2::GetDriverRegistryKey(const char *name, int *value) {
    BOOL result = CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->GetDriverRegistryValue(name, value); });
    VtLogPrintf("GetDriverRegistryKey, get (%s), value(%4x), return (%d) \n", name, value ? *value : 0, result);
    return result;
}

BOOL CDriverInstance2::EnablePeakMeter(int on) {
    return CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->EnablePeakMeter(on); });
}

BOOL CDriverInstance2::GetPeakMeterLevels(int levels[10]) {
    return CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->GetPeakMeterLevels(levels); });
}

BOOL CDriverInstance2::VTSUP_W_GetDigitalLiveVersion(char *text) {
    BOOL result = CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->GetDigitalLiveVersion(text); });
    VtLogPrintf("VTSUP_W_GetDigitalLiveVersion, get:(%s), return(%d)\n", text, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetDTSInteractiveVersion(char *text) {
    BOOL result =
        CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->GetDtsInteractiveVersion(text); });
    VtLogPrintf("VTSUP_W_GetDTSInteractiveVersion, get:(%s), return(%d)\n", text, result);
    return result;
}

BOOL CDriverInstance2::GetInfDriverVersion(CString *version) {
    char text[kTextSize];
    memset(text, 0, sizeof(text));
    BOOL result = CallKept(m_pIVtDriverControl, [&](IVtDriverControl *c) { return c->GetInfDriverVersion(text); });
    if (result) *version = text;
    return result;
}

// ---- S/PDIF ----

BOOL CDriverInstance2::VTSUP_W_IsSpdifStatusSupported(int status) {
    return CallKept(m_pIVtSpdif, [&](IVtSpdif *s) { return s->IsSpdifStatusSupported(status); });
}

BOOL CDriverInstance2::VTSUP_W_GetSpdifStatus(int *status) {
    return CallKept(m_pIVtSpdif, [&](IVtSpdif *s) { return s->GetSpdifStatus(status); });
}

BOOL CDriverInstance2::VTSUP_W_SetSpdifStatus(int status) {
    BOOL result = CallKept(m_pIVtSpdif, [&](IVtSpdif *s) { return s->SetSpdifStatus(status); });
    VtLogPrintf("VTSUP_W_SetSpdifStatus(0x%4x), return(%d)\n", status, result);
    return result;
}

// ---- Server and device instance ----

BOOL CDriverInstance2::GetDirectXVersion(char *text) {
    return CallKept(m_pIVtDeviceServer, [&](IVtDeviceServer *s) { return s->GetDirectXVersion(text); });
}

BOOL CDriverInstance2::GetDriverVersion(char *text) {
    return CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetDriverVersion(text); });
}

BOOL CDriverInstance2::GetCodecName(char *text) {
    return CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetCodecName(text); });
}

BOOL CDriverInstance2::GetControllerName(char *text) {
    return CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetControllerName(text); });
}

BOOL CDriverInstance2::GetHardwareInstanceId(char *text) {
    return CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetHardwareInstanceId(text); });
}

BOOL CDriverInstance2::Get3DAudioEngineName(char *text) {
    return CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->Get3DAudioEngineName(text); });
}

BOOL CDriverInstance2::GetDevicePathRecord(VT_DEVICE_PATH_RECORD *record) {
    BOOL result = CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetDevicePathRecord(record); });
    // The driver-client library takes the record by this size.
    if (result) record->size = kDevicePathRecordSize;
    return result;
}

BOOL CDriverInstance2::GetDriverName(char *text) {
    BOOL result = CallKept(m_pIVtDeviceInstance, [&](IVtDeviceInstance *d) { return d->GetDriverName(text); });
    VtLogPrintf("GetDriverName (%s), return(%d) \n", text, result);
    return result;
}

// ---- Master volume ----

BOOL CDriverInstance2::OpenMasterVolume(HWND window, const char *mixerName) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->Open(window, mixerName); });
}

BOOL CDriverInstance2::CloseMasterVolume(HWND, const char *) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->Close(); });
}

BOOL CDriverInstance2::GetMasterVolume(int *volume, int *balance) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->GetVolume(volume, balance); });
}

BOOL CDriverInstance2::SetMasterVolume(int volume, int balance) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->SetVolume(volume, balance); });
}

BOOL CDriverInstance2::GetMasterMute(int *mute) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->GetMute(mute); });
}

BOOL CDriverInstance2::SetMasterMute(int mute) {
    return CallKept(m_pIVtMasterVolume, [&](IVtMasterVolume *v) { return v->SetMute(mute); });
}

BOOL CDriverInstance2::VTSUP_W_GetMixerDeviceName(char *name) {
    if (m_pIVtMasterVolume == NULL) return FALSE;
    BOOL result = SUCCEEDED(m_pIVtMasterVolume->GetMixerDeviceName(name)) ? TRUE : FALSE;
    VtLogPrintf("VTSUP_W_GetMixerDeviceName ---- bRet(%d), get(%s)\n", result, name);
    return result;
}

// ---- The device instance's features ----

BOOL CDriverInstance2::GetPCIePowerState(int *state) {
    return GetFeatureValue(m_pIVtDeviceInstance, IID_IVtPower, &IVtPower::GetPCIePowerState, state);
}

BOOL CDriverInstance2::VT_JackCtrl_RegisterJackEvent(int enable) {
    VtLogPrintf("[Jack] m_pIVtDeviceInstance(%d) \n", int(INT_PTR(m_pIVtDeviceInstance)));
    BOOL result = FALSE;
    if (m_pIVtDeviceInstance != NULL) {
        IVtJack *jack = NULL;
        if (FAILED(m_pIVtDeviceInstance->QueryInterface(IID_IVtJack, reinterpret_cast<void **>(&jack)))) jack = NULL;
        VtLogPrintf("[Jack] pIVtJack(%d) \n", int(INT_PTR(jack)));
        if (jack != NULL) {
            result = SUCCEEDED(jack->RegisterJackEvent(enable)) ? TRUE : FALSE;
            jack->Release();
        }
    }
    VtLogPrintf("VT_JackCtrl_RegisterJackEvent, bEnable(%d), return (%d) \n", enable, result);
    return result;
}

BOOL CDriverInstance2::VT_JackCtrl_GetJackChange(void *record, int size) {
    BOOL result =
        CallFeature<IVtJack>(m_pIVtDeviceInstance, IID_IVtJack, [&](IVtJack *j) { return j->GetJackChange(record, size); });
    VtLogPrintf("VT_JackCtrl_GetJackChange(%d), dwSize(%d), return (%d) \n", int(INT_PTR(record)), size, result);
    return result;
}
