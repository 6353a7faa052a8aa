// The wrappers of CDriverInstance2 for the recorded voice: echo cancellation, the microphone
// array and the voice effects.
#include "driver_instance2.h"

#include "feature_call.h"
#include "vt_log.h"

namespace {

// Each voice-effect wrapper logs its name and value in one of these two forms.
#define TARQUEL_GET_LOG ", get (%d), return (%d) \n"
#define TARQUEL_SET_LOG ", set (%d), return (%d) \n"

BOOL GetTarquel(IUnknown *audio, HRESULT (IVtTarquel::*method)(int *), int *value) {
    return GetFeatureValue(audio, IID_IVtTarquel, method, value);
}

BOOL SetTarquel(IUnknown *audio, HRESULT (IVtTarquel::*method)(int), int value) {
    return SetFeatureValue(audio, IID_IVtTarquel, method, value);
}

}  // namespace

BOOL CDriverInstance2::GetAECEnable(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtAec, &IVtAec::GetAECEnable, on);
    VtLogPrintf("GetAECEnable, get(%d), return(%d)\n", *on, result);
    return result;
}

BOOL CDriverInstance2::SetAECEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtAec, &IVtAec::SetAECEnable, on);
    VtLogPrintf("SetAECEnable, set(%d), return(%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::GetMicrophoneArrayEnable(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtMicArray, &IVtMicArray::GetMicArrayEnable, on);
    VtLogPrintf("GetMicrophoneArrayEnable, get(%d), return(%d)\n", *on, result);
    return result;
}

BOOL CDriverInstance2::SetMicrophoneArrayEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtMicArray, &IVtMicArray::SetMicArrayEnable, on);
    VtLogPrintf("SetMicrophoneArrayEnable, set(%d), return(%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetTarquelEnable(int *on) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetTarquelEnable, on);
    VtLogPrintf("VTSUP_W_GetTarquelEnable" TARQUEL_GET_LOG, *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetTarquelEnable(int on) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetTarquelEnable, on);
    VtLogPrintf("VTSUP_W_SetTarquelEnable" TARQUEL_SET_LOG, on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetPoldaneEnable(int *on) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetPoldaneEnable, on);
    VtLogPrintf("VTSUP_W_GetPoldaneEnable" TARQUEL_GET_LOG, *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetPoldaneEnable(int on) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetPoldaneEnable, on);
    VtLogPrintf("VTSUP_W_SetPoldaneEnable" TARQUEL_SET_LOG, on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetPoldaneMode(int *mode) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetPoldaneMode, mode);
    VtLogPrintf("VTSUP_W_GetPoldaneMode" TARQUEL_GET_LOG, *mode, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetPoldaneMode(int mode) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetPoldaneMode, mode);
    VtLogPrintf("VTSUP_W_SetPoldaneMode" TARQUEL_SET_LOG, mode, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetMicEchoEnable(int *on) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetMicEchoEnable, on);
    VtLogPrintf("VTSUP_W_GetMicEchoEnable" TARQUEL_GET_LOG, *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetMicEchoEnable(int on) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetMicEchoEnable, on);
    VtLogPrintf("VTSUP_W_SetMicEchoEnable" TARQUEL_SET_LOG, on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetMicEchoGain(int *gain) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetMicEchoGain, gain);
    // This getter's line says "set".
    VtLogPrintf("VTSUP_W_GetMicEchoGain" TARQUEL_SET_LOG, *gain, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetMicEchoGain(int gain) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetMicEchoGain, gain);
    VtLogPrintf("VTSUP_W_SetMicEchoGain" TARQUEL_SET_LOG, gain, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetMicZindelEnable(int *on) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetZindelEnable, on);
    VtLogPrintf("VTSUP_W_GetMicZindelEnable" TARQUEL_GET_LOG, *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetZindelEnable(int on) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetZindelEnable, on);
    VtLogPrintf("VTSUP_W_SetZindelEnable" TARQUEL_SET_LOG, on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetMicZindelMode(int *voice) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetZindelMode, voice);
    VtLogPrintf("VTSUP_W_GetMicZindelMode" TARQUEL_GET_LOG, *voice, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetMicZindelMode(int voice) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetZindelMode, voice);
    VtLogPrintf("VTSUP_W_SetMicZindelMode" TARQUEL_SET_LOG, voice, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetLocalTarquelEnable(int *on) {
    BOOL result = GetTarquel(m_pIVtAudio, &IVtTarquel::GetLocalTarquelEnable, on);
    VtLogPrintf("VTSUP_W_GetLocalTarquelEnable" TARQUEL_GET_LOG, *on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetLocalTarquelEnable(int on) {
    BOOL result = SetTarquel(m_pIVtAudio, &IVtTarquel::SetLocalTarquelEnable, on);
    VtLogPrintf("VTSUP_W_SetLocalTarquelEnable" TARQUEL_SET_LOG, on, result);
    return result;
}
