// The per-user "Params" key of a driver variant: read at construction, kept open for the object's
// life.
#include <combaseapi.h>

#include <cstring>

#include "asio_drv.h"

namespace {

const char kParamsFormat[] = "SOFTWARE\\VANTREL\\%s\\%s";

bool ReadParamString(HKEY key, const char *name, char *target, DWORD size) {
    char text[260] = {};
    DWORD bytes = sizeof text - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(text), &bytes) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    text[sizeof text - 1] = '\0';
    if (!text[0]) return false;
    lstrcpynA(target, text, int(size));
    return true;
}

}  // namespace

// The key path of a class id: "SOFTWARE\VANTREL\{class id}\Params".
bool AsioParamsKeyPath(REFCLSID clsid, char *path, DWORD size) {
    WCHAR wide[64];
    if (!StringFromGUID2(clsid, wide, 64)) return false;
    char text[64];
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, NULL, NULL)) return false;
    snprintf(path, size, kParamsFormat, text, "Params");
    return true;
}

void CAsioDrv::LoadSettings() {
    char path[MAX_PATH];
    if (!AsioParamsKeyPath(*m_pRow->clsid, path, sizeof path)) return;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &m_hParamsKey) != ERROR_SUCCESS) {
        m_hParamsKey = NULL;
        HKEY created = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &created, NULL) == ERROR_SUCCESS)
            RegCloseKey(created);
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &m_hParamsKey) != ERROR_SUCCESS)
            m_hParamsKey = NULL;
        return;
    }

    DWORD value;
    value = DWORD(m_SampleRate);
    if (ReadParamValue("SamplingRate", &value) == ERROR_SUCCESS) m_SampleRate = double(value);
    m_AsioTime.timeInfo.sampleRate = m_SampleRate;
    value = m_BitDepthSupport;
    if (ReadParamValue("BitDepthSupport", &value) == ERROR_SUCCESS) m_BitDepthSupport = value;
    value = DWORD(g_BitDepth);
    if (ReadParamValue("BitDepth", &value) == ERROR_SUCCESS) g_BitDepth = LONG(value);
    value = DWORD(m_MinBufferSize);
    if (ReadParamValue("KrnlBlockSamples", &value) == ERROR_SUCCESS)
        m_MinBufferSize = value == 0 || value > 2048 ? 4 : LONG(value);
    ReadLatencySel();
    value = m_DumpSwitch;
    if (ReadParamValue("DumpSwitch", &value) == ERROR_SUCCESS) m_DumpSwitch = value;
    ReadParamString(m_hParamsKey, "DumpFile", m_DumpFile, sizeof m_DumpFile);
    ReadParamString(m_hParamsKey, "OutputName", m_OutputName, sizeof m_OutputName);
    ReadParamString(m_hParamsKey, "InputName", m_InputName, sizeof m_InputName);
}

LONG CAsioDrv::ReadParamValue(const char *name, DWORD *value) {
    if (!m_hParamsKey) return ERROR_INVALID_HANDLE;
    DWORD read = 0, size = sizeof read, type = 0;
    LONG status = RegQueryValueExA(m_hParamsKey, name, NULL, &type, reinterpret_cast<LPBYTE>(&read), &size);
    if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof read)) status = ERROR_INVALID_DATA;
    if (status == ERROR_SUCCESS) *value = read;
    return status;
}

void CAsioDrv::WriteParamValue(const char *name, DWORD value) {
    if (!m_hParamsKey) return;
    RegSetValueExA(m_hParamsKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

void CAsioDrv::ReadLatencySel() {
    DWORD value = DWORD(g_LatencySel);
    if (ReadParamValue("LatencySel", &value) == ERROR_SUCCESS)
        g_LatencySel = value >= DWORD(kLatencyCount) ? kLatencyCount - 1 : LONG(value);
}
