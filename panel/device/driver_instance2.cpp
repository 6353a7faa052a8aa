#include "driver_instance2.h"

#include "platform_probes.h"
#include "vt_log.h"

namespace {

CDriverInstance2 *g_pDriverInstance = NULL;

template <class I>
void ReleaseInterface(I *&pointer) {
    if (pointer) pointer->Release();
    pointer = NULL;
}

}  // namespace

CDriverInstance2 *CDriverInstance2::GetInstance() {
    if (g_pDriverInstance == NULL) g_pDriverInstance = new CDriverInstance2;
    return g_pDriverInstance;
}

void CDriverInstance2::Release() {
    delete g_pDriverInstance;
    g_pDriverInstance = NULL;
}

CDriverInstance2::~CDriverInstance2() { ReleaseInterfaces(); }

IVtAudio *CDriverInstance2::Connect() {
    if (m_pIVtAudio) return m_pIVtAudio;
    // What an earlier failed attempt kept is let go before the new one, not overwritten.
    ReleaseInterfaces();
    if (FAILED(CoCreateInstance(CLSID_VtDevice, NULL, CLSCTX_INPROC_SERVER, IID_IVtDeviceServer,
                                reinterpret_cast<void **>(&m_pIVtDeviceServer))) ||
        m_pIVtDeviceServer == NULL)
        return NULL;
    if (FAILED(m_pIVtDeviceServer->QueryInterface(IID_IVtDeviceEnum, reinterpret_cast<void **>(&m_pIVtDeviceEnum))) ||
        m_pIVtDeviceEnum == NULL)
        return NULL;
    int count = 0;
    if (FAILED(m_pIVtDeviceEnum->GetDeviceCount(&count))) return NULL;
    if (FAILED(m_pIVtDeviceEnum->GetDevice(0, &m_pIVtDeviceInstance)) || m_pIVtDeviceInstance == NULL) {
        VtLogPrintf("Failed to get m_pIVtDeviceInstance interface!\n");
        return NULL;
    }
    if (FAILED(m_pIVtDeviceInstance->QueryInterface(IID_IVtAudio, reinterpret_cast<void **>(&m_pIVtAudio))) ||
        m_pIVtAudio == NULL) {
        VtLogPrintf("Failed to get IID_VtAudio interface!\n");
        return NULL;
    }
    VtLogPrintf("Success to get IID_VtAudio interface!\n");
    m_pIVtAudio->QueryInterface(IID_IVtDriverControl, reinterpret_cast<void **>(&m_pIVtDriverControl));
    m_pIVtAudio->QueryInterface(IID_IVtSpdif, reinterpret_cast<void **>(&m_pIVtSpdif));
    m_pIVtAudio->QueryInterface(IID_IVtMixer, reinterpret_cast<void **>(&m_pIVtMixer));
    VtLogPrintf("%s to get IID_VtMixer interface!\n", m_pIVtMixer ? "Success" : "Fail");
    // The winmm master volume exists before NT 6 only; later systems use the endpoint functions.
    if (m_pIVtMixer && !IsVistaOrLater())
        m_pIVtMixer->QueryInterface(IID_IVtMasterVolume, reinterpret_cast<void **>(&m_pIVtMasterVolume));
    return m_pIVtAudio;
}

IVtAudio *CDriverInstance2::CheckConnection() {
    IVtAudio *audio = Connect();
    if (audio == NULL) ReleaseInterfaces();
    return audio;
}

int CDriverInstance2::RegisterNotifyWindow(HWND window) {
    if (m_pIVtDeviceServer == NULL) return 0;
    IVtDeviceEnum *devices = NULL;
    if (FAILED(m_pIVtDeviceServer->QueryInterface(IID_IVtDeviceEnum, reinterpret_cast<void **>(&devices))) ||
        devices == NULL)
        return 0;
    int count = 0;
    IVtDeviceInstance *device = NULL;
    if (SUCCEEDED(devices->GetDeviceCount(&count)) && count > 0 && SUCCEEDED(devices->GetDevice(0, &device)) &&
        device != NULL) {
        device->SetNotifyWindow(window);
        device->Release();
        devices->Release();
        return 1;
    }
    if (device) device->Release();
    devices->Release();
    return 0;
}

void CDriverInstance2::ReleaseInterfaces() {
    ReleaseInterface(m_pIVtMasterVolume);
    ReleaseInterface(m_pIVtMixer);
    ReleaseInterface(m_pIVtDriverControl);
    ReleaseInterface(m_pIVtSpdif);
    ReleaseInterface(m_pIVtAudio);
    ReleaseInterface(m_pIVtDeviceInstance);
    ReleaseInterface(m_pIVtDeviceEnum);
    ReleaseInterface(m_pIVtDeviceServer);
}
