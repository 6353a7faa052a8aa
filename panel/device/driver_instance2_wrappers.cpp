// The wrappers of CDriverInstance2: each calls one method of a device-server interface and turns
// its HRESULT into TRUE (0 or more) or FALSE; without the interface they call nothing.
#include "driver_instance2.h"

#include "vt_log.h"

BOOL CDriverInstance2::GetHardwareInstanceId(char *text) {
    if (m_pIVtDeviceInstance == NULL) return FALSE;
    return SUCCEEDED(m_pIVtDeviceInstance->GetHardwareInstanceId(text));
}

BOOL CDriverInstance2::VTSUP_W_GetMixerDeviceName(char *name) {
    if (m_pIVtMasterVolume == NULL) return FALSE;
    BOOL result = SUCCEEDED(m_pIVtMasterVolume->GetMixerDeviceName(name));
    VtLogPrintf("VTSUP_W_GetMixerDeviceName ---- bRet(%d), get(%s)\n", result, name);
    return result;
}

BOOL CDriverInstance2::GetPCIePowerState(int *state) {
    if (m_pIVtDeviceInstance == NULL) return FALSE;
    IVtPower *power = NULL;
    if (FAILED(m_pIVtDeviceInstance->QueryInterface(IID_IVtPower, reinterpret_cast<void **>(&power))) || power == NULL)
        return FALSE;
    BOOL result = SUCCEEDED(power->GetPCIePowerState(state));
    power->Release();
    return result;
}
