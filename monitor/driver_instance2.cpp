#include "driver_instance2.h"

#include <string.h>

namespace {

CDriverInstance2 *g_pDriverInstance = NULL;

const size_t kMixerNameChars = 260;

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

void CDriverInstance2::DeleteInstance() {
    delete g_pDriverInstance;
    g_pDriverInstance = NULL;
}

CDriverInstance2::CDriverInstance2()
    : m_bComInitialized(FALSE),
      m_pIVtDeviceServer(NULL),
      m_pIVtDeviceEnum(NULL),
      m_pIVtDeviceInstance(NULL),
      m_pIVtAudio(NULL),
      m_pIVtMixer(NULL),
      m_pIVtMasterVolume(NULL) {}

CDriverInstance2::~CDriverInstance2() {
    ReleaseInterfaces();
    if (m_bComInitialized) CoUninitialize();
}

IVtAudio *CDriverInstance2::CheckConnection() {
    if (m_pIVtAudio) return m_pIVtAudio;
    // The monitor is a program of its own: nothing else has set COM up on its thread.
    if (!m_bComInitialized) m_bComInitialized = SUCCEEDED(CoInitialize(NULL));
    ReleaseInterfaces();
    if (FAILED(CoCreateInstance(CLSID_VtDevice, NULL, CLSCTX_INPROC_SERVER, IID_IVtDeviceServer,
                                reinterpret_cast<void **>(&m_pIVtDeviceServer))) ||
        m_pIVtDeviceServer == NULL ||
        FAILED(m_pIVtDeviceServer->QueryInterface(IID_IVtDeviceEnum, reinterpret_cast<void **>(&m_pIVtDeviceEnum))) ||
        m_pIVtDeviceEnum == NULL) {
        ReleaseInterfaces();
        return NULL;
    }
    int count = 0;
    if (FAILED(m_pIVtDeviceEnum->GetDeviceCount(&count)) || FAILED(m_pIVtDeviceEnum->GetDevice(0, &m_pIVtDeviceInstance)) ||
        m_pIVtDeviceInstance == NULL ||
        FAILED(m_pIVtDeviceInstance->QueryInterface(IID_IVtAudio, reinterpret_cast<void **>(&m_pIVtAudio))) ||
        m_pIVtAudio == NULL) {
        ReleaseInterfaces();
        return NULL;
    }
    // The mixer name comes through the master-volume interface on every Windows version.
    if (SUCCEEDED(m_pIVtAudio->QueryInterface(IID_IVtMixer, reinterpret_cast<void **>(&m_pIVtMixer))) && m_pIVtMixer)
        m_pIVtMixer->QueryInterface(IID_IVtMasterVolume, reinterpret_cast<void **>(&m_pIVtMasterVolume));
    return m_pIVtAudio;
}

BOOL CDriverInstance2::VTSUP_W_GetMixerDeviceName(char *name) {
    if (m_pIVtMasterVolume == NULL || name == NULL) return FALSE;
    char text[kMixerNameChars];
    memset(text, 0, sizeof text);
    if (FAILED(m_pIVtMasterVolume->GetMixerDeviceName(text))) return FALSE;
    text[kMixerNameChars - 1] = '\0';
    strcpy(name, text);
    return TRUE;
}

BOOL CDriverInstance2::SetMixerLineVolume(LineVolumeRecord record) {
    if (m_pIVtAudio == NULL) return FALSE;
    IVtLineVolume *line = NULL;
    if (FAILED(m_pIVtAudio->QueryInterface(IID_IVtLineVolume, reinterpret_cast<void **>(&line))) || line == NULL)
        return FALSE;
    VT_LINE_LEVELS levels;
    levels.line = DWORD(record.lineType);
    levels.left = DWORD(record.left);
    levels.right = DWORD(record.right);
    levels.mute = DWORD(record.mute);
    const HRESULT hr = line->SetWaveLineLevels(levels);
    line->Release();
    return hr >= 0;
}

void CDriverInstance2::ReleaseInterfaces() {
    ReleaseInterface(m_pIVtMasterVolume);
    ReleaseInterface(m_pIVtMixer);
    ReleaseInterface(m_pIVtAudio);
    ReleaseInterface(m_pIVtDeviceInstance);
    ReleaseInterface(m_pIVtDeviceEnum);
    ReleaseInterface(m_pIVtDeviceServer);
}
