#include "vmix_func.h"

#include <string.h>

#include "dsp_func_sdk.h"
#include "platform_probes.h"
#include "vt_log.h"

HMODULE CVMixFunc::s_hModule = NULL;

namespace {

const char kDllName[] = "KessoVmix.dll";

// In the order the DLL's entries are bound.
enum Entry {
    eGetNumberAudioDevices, eGetAudioDeviceHandleByIndex, eQueryAudioDeviceInfo, eGetDefaultAudioDeviceHandle,
    eCloseAudioDeviceHandle, eSetAudioDeviceName, eSetDefaultAudioDevice, eIsConverterDevice, eSetSpeakerChannel,
    eSetMasterVolumeScalar, eSetMasterVolumeMute, eSetChannelVolumeScalar, eSetSpeakerVolumeLevelDB, eSetMicAGC,
    eSetAudioMonitor, eSetValidityCheck, eSetMicLoudness, eSetAudioSampleRate, eEnableDevices, eSetAudioCallback,
    eAddAudioCallback, eDeleteAudioCallback, eGetAAPathCount, eGetAAPathName, eSetAAPathVolumeScalar,
    eSetAAPathVolumeMute, eGetUnitCount, eGetUnitName, eSetUnitVolumeScalar, eSetUnitVolumeMute, eSetUnitEnable,
    eSetAudioCallbackMsg, kEntryCount
};
const char *const kEntryNames[kEntryCount] = {
    "VistaGetNumberAudioDevices", "VistaGetAudioDeviceHandleByIndex", "VistaQueryAudioDeviceInfo",
    "VistaGetDefaultAudioDeviceHandle", "VistaCloseAudioDeviceHandle", "VistaSetAudioDeviceName",
    "VistaSetDefaultAudioDevice", "VistaIsConverterDevice", "VistaSetSpeakerChannel", "VistaSetMasterVolumeScalar",
    "VistaSetMasterVolumeMute", "VistaSetChannelVolumeScalar", "VistaSetSpeakerVolumeLevelDB", "VistaSetMicAGC",
    "VistaSetAudioMonitor", "VistaSetValidityCheck", "VistaSetMicLoudness", "VistaSetAudioSampleRate",
    "VistaEnableDevices", "VistaSetAudioCallback", "VistaAddAudioCallback", "VistaDeleteAudioCallback",
    "VistaGetAAPathCount", "VistaGetAAPathName", "VistaSetAAPathVolumeScalar", "VistaSetAAPathVolumeMute",
    "VistaGetUnitCount", "VistaGetUnitName", "VistaSetUnitVolumeScalar", "VistaSetUnitVolumeMute",
    "VistaSetUnitEnable", "VistaSetAudioCallbackMsg"};

FARPROC g_entries[kEntryCount] = {};
bool g_bCreated = false;
DWORD g_hMainDevice = 0;

template <class F>
F EntryOf(Entry e) {
    return reinterpret_cast<F>(g_entries[e]);
}

// The DLL is taken from the program's own folder only, never from the search path, so that a
// planted copy elsewhere is not loaded.
HMODULE LoadFromProgramFolder() {
    char path[MAX_PATH + 32] = {};
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return NULL;
    char *slash = strrchr(path, '\\');
    if (!slash) return NULL;
    strcpy(slash + 1, kDllName);
    return LoadLibraryA(path);
}

}  // namespace

HMODULE CVMixFunc::GetLib() {
    if (!IsVistaOrLater()) return NULL;
    if (s_hModule) return s_hModule;
    VtLogPrintf("CVMixFunc::GetLib() m_hLib null\t\n");
    if (g_bCreated) {
        VtLogPrintf("CVMixFunc::m_bCreated true, maybe VMix released, not create again\t\n");
        return NULL;
    }
    return InitFuncs();
}

HMODULE CVMixFunc::InitFuncs() {
    VtLogPrintf("CVMixFunc::InitFuncs() begin, LoadLibrary(%s) \n", kDllName);
    s_hModule = LoadFromProgramFolder();
    if (s_hModule) {
        g_bCreated = true;
        for (int i = 0; i < kEntryCount; ++i) g_entries[i] = GetProcAddress(s_hModule, kEntryNames[i]);
    }
    VtLogPrintf("CVMixFunc::InitFuncs() end \n");
    return s_hModule;
}

void CVMixFunc::Release() {
    VtLogPrintf("CVMixFunc::Release()\tbegin  \n");
    if (g_hMainDevice) {
        s_VistaCloseAudioDeviceHandle(&g_hMainDevice);
        g_hMainDevice = 0;
    }
    VtLogPrintf("CVMixFunc::Release()\t-- FreeLibrary   \n");
    if (s_hModule) FreeLibrary(s_hModule);
    s_hModule = NULL;
    for (FARPROC &e : g_entries) e = NULL;
    VtLogPrintf("CVMixFunc::Release()\tend  \n");
}

CString CVMixFunc::FormatGuid(const DWORD words[4]) {
    GUID g;
    memcpy(&g, words, sizeof g);
    CString text;
    text.Format("{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

DWORD CVMixFunc::InitHandleDve5161Main() {
    if (g_hMainDevice) return g_hMainDevice;
    VtLogPrintf("CVMixFunc::InitHandleDve5161Main begin  \n");
    CString id;
    CDSPFuncSDK::GetHardwareId(&id);
    int count = 0;
    int r = s_VistaGetNumberAudioDevices(1, &count, id);
    VtLogPrintf("call CVMixFunc::s_VistaGetNumberAudioDevices(%d, %d, %s), return (%d)\n", 1, count, (LPCSTR)id, r);
    if (r) {
        for (int i = 0; i < count; ++i) {
            DWORD handle = 0;
            if (!s_VistaGetAudioDeviceHandleByIndex(&handle, 1, i, id) || !handle) continue;
            DWORD form = 0;
            s_VistaQueryAudioDeviceInfo(handle, 1, &form);
            if (form != 1 || s_VistaIsConverterDevice(handle)) continue;
            g_hMainDevice = handle;
            DWORD guid[4] = {};
            s_VistaQueryAudioDeviceInfo(handle, 32, guid);
            VtLogPrintf("found main speaker, guid(%s) \n", (LPCSTR)FormatGuid(guid));
            break;
        }
    }
    VtLogPrintf("CVMixFunc::InitHandleDve5161Main end \n");
    return g_hMainDevice;
}

DWORD CVMixFunc::GetMainDeviceHandle() { return InitHandleDve5161Main(); }

#define VMIX_PREAMBLE(name)                                        \
    VtLogPrintf("CVMixFunc::" #name " begin \n");                  \
    if (!GetLib()) {                                               \
        VtLogPrintf("CVMixFunc::" #name "\thUserDll NULL \n");     \
        return 0;                                                  \
    }

int CVMixFunc::s_VistaGetNumberAudioDevices(int kind, int *count, const char *hardwareId) {
    VMIX_PREAMBLE(s_VistaGetNumberAudioDevices)
    auto f = EntryOf<int (*)(int, int *, const char *)>(eGetNumberAudioDevices);
    int r = f ? f(kind, count, hardwareId) : 0;
    VtLogPrintf("CVMixFunc::s_VistaGetNumberAudioDevices kind(%d), count(%d), return (%d) \n", kind, *count, r);
    return r;
}

int CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(DWORD *handle, int kind, int index, const char *hardwareId) {
    VMIX_PREAMBLE(s_VistaGetAudioDeviceHandleByIndex)
    auto f = EntryOf<int (*)(DWORD *, int, int, const char *)>(eGetAudioDeviceHandleByIndex);
    int r = f ? f(handle, kind, index, hardwareId) : 0;
    VtLogPrintf("CVMixFunc::s_VistaGetAudioDeviceHandleByIndex kind(%d), index(%d), handle(0x%x), return (%d) \n", kind,
                index, unsigned(*handle), r);
    return r;
}

int CVMixFunc::s_VistaQueryAudioDeviceInfo(DWORD handle, int item, void *out) {
    VtLogPrintf("CVMixFunc::s_VistaQueryAudioDeviceInfo begin, DeviceFlag(0x%4x) \n", item);
    if (!GetLib()) {
        VtLogPrintf("CVMixFunc::s_VistaQueryAudioDeviceInfo\thUserDll NULL \n");
        return 0;
    }
    auto f = EntryOf<int (*)(DWORD, int, void *)>(eQueryAudioDeviceInfo);
    if (!f) {
        VtLogPrintf("CVMixFunc::s_VistaQueryAudioDeviceInfo   pfnVistaQueryAudioDeviceInfo\tNULL \n");
        return 0;
    }
    VtLogPrintf("CVMixFunc::s_VistaQueryAudioDeviceInfo   call pfnVistaQueryAudioDeviceInfo \n");
    int r = f(handle, item, out);
    VtLogPrintf("CVMixFunc::s_VistaQueryAudioDeviceInfo handle(0x%x), return (%d) \n", unsigned(handle), r);
    return r;
}

int CVMixFunc::s_VistaGetDefaultAudioDeviceHandle(DWORD *handle, int playback) {
    VMIX_PREAMBLE(s_VistaGetDefaultAudioDeviceHandle)
    auto f = EntryOf<int (*)(DWORD *, int)>(eGetDefaultAudioDeviceHandle);
    int r = f ? f(handle, playback) : 0;
    VtLogPrintf("CVMixFunc::s_VistaGetDefaultAudioDeviceHandle playback(%d), return (%d) \n", playback, r);
    return r;
}

int CVMixFunc::s_VistaCloseAudioDeviceHandle(DWORD *handle) {
    VMIX_PREAMBLE(s_VistaCloseAudioDeviceHandle)
    auto f = EntryOf<int (*)(DWORD *)>(eCloseAudioDeviceHandle);
    int r = f ? f(handle) : 0;
    VtLogPrintf("CVMixFunc::s_VistaCloseAudioDeviceHandle return (%d) \n", r);
    return r;
}

int CVMixFunc::s_VistaSetDefaultAudioDevice(DWORD handle) {
    VMIX_PREAMBLE(s_VistaSetDefaultAudioDevice)
    auto f = EntryOf<int (*)(DWORD)>(eSetDefaultAudioDevice);
    int r = f ? f(handle) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetDefaultAudioDevice handle(0x%x), return (%d) \n", unsigned(handle), r);
    return r;
}

int CVMixFunc::s_VistaIsConverterDevice(DWORD handle) {
    VMIX_PREAMBLE(s_VistaIsConverterDevice)
    auto f = EntryOf<int (*)(DWORD)>(eIsConverterDevice);
    int r = f ? f(handle) : 0;
    VtLogPrintf("CVMixFunc::s_VistaIsConverterDevice handle(0x%x), return (%d) \n", unsigned(handle), r);
    return r;
}

int CVMixFunc::s_VistaSetSpeakerChannel(DWORD handle, BOOL bSet, unsigned *channels) {
    VtLogPrintf("CVMixFunc::s_VistaSetSpeakerChannel begin, bSet(%d) \n", bSet);
    if (!GetLib()) {
        VtLogPrintf("CVMixFunc::s_VistaSetSpeakerChannel\thUserDll NULL \n");
        return 0;
    }
    auto f = EntryOf<int (*)(DWORD, int, unsigned *)>(eSetSpeakerChannel);
    int r = f ? f(handle, bSet, channels) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetSpeakerChannel bSet(%d), nChannel(%u), return (%d) \n", bSet, *channels, r);
    return r;
}

int CVMixFunc::s_VistaSetMasterVolumeScalar(DWORD handle, BOOL bSet, float *level) {
    VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeScalar begin, bSet(%d) \n", bSet);
    if (!GetLib()) {
        VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeScalar\thUserDll NULL \n");
        return 0;
    }
    auto f = EntryOf<int (*)(DWORD, int, float *)>(eSetMasterVolumeScalar);
    int r = f ? f(handle, bSet, level) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeScalar bSet(%d), fLevel(%f), return (%d) \n", bSet, double(*level),
                r);
    return r;
}

int CVMixFunc::s_VistaSetMasterVolumeMute(DWORD handle, BOOL bSet, int *mute) {
    VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeMute begin, bSet(%d) \n", bSet);
    if (!GetLib()) {
        VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeMute\thUserDll NULL \n");
        return 0;
    }
    auto f = EntryOf<int (*)(DWORD, int, int *)>(eSetMasterVolumeMute);
    int r = f ? f(handle, bSet, mute) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetMasterVolumeMute bSet(%d), bMute(%d), return (%d) \n", bSet, *mute, r);
    return r;
}

int CVMixFunc::s_VistaSetAudioMonitor(DWORD handle, BOOL bSet, int *enable) {
    VtLogPrintf("CVMixFunc::s_VistaSetAudioMonitor begin, bSet(%d) \n", bSet);
    if (!GetLib()) {
        VtLogPrintf("CVMixFunc::s_VistaSetAudioMonitor\thUserDll NULL \n");
        return 0;
    }
    auto f = EntryOf<int (*)(DWORD, int, int *)>(eSetAudioMonitor);
    int r = f ? f(handle, bSet, enable) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetAudioMonitor bSet(%d), bEnable(%d), return (%d) \n", bSet, *enable, r);
    return r;
}

int CVMixFunc::s_VistaSetAudioCallback(void *callback) {
    VMIX_PREAMBLE(s_VistaSetAudioCallback)
    auto f = EntryOf<int (*)(void *)>(eSetAudioCallback);
    int r = f ? f(callback) : 0;
    VtLogPrintf("CVMixFunc::s_VistaSetAudioCallback return (%d) \n", r);
    return r;
}

int CVMixFunc::s_VistaAddAudioCallback(DWORD handle) {
    VMIX_PREAMBLE(s_VistaAddAudioCallback)
    auto f = EntryOf<int (*)(DWORD)>(eAddAudioCallback);
    int r = f ? f(handle) : 0;
    VtLogPrintf("CVMixFunc::s_VistaAddAudioCallback handle(0x%x), return (%d) \n", unsigned(handle), r);
    return r;
}

int CVMixFunc::s_VistaDeleteAudioCallback(DWORD handle) {
    VMIX_PREAMBLE(s_VistaDeleteAudioCallback)
    auto f = EntryOf<int (*)(DWORD)>(eDeleteAudioCallback);
    int r = f ? f(handle) : 0;
    VtLogPrintf("CVMixFunc::s_VistaDeleteAudioCallback handle(0x%x), return (%d) \n", unsigned(handle), r);
    return r;
}

int CVMixFunc::s_VistaGetUnitCount(DWORD handle, int one, int *count) {
    if (!GetLib()) return 0;
    auto f = EntryOf<int (*)(DWORD, int, int *)>(eGetUnitCount);
    return f ? f(handle, one, count) : 0;
}

int CVMixFunc::s_VistaGetUnitName(DWORD handle, int one, int unit, char *name, int *word) {
    if (!GetLib()) return 0;
    auto f = EntryOf<int (*)(DWORD, int, int, char *, int *)>(eGetUnitName);
    return f ? f(handle, one, unit, name, word) : 0;
}

int CVMixFunc::s_VistaSetUnitEnable(DWORD handle, int one, BOOL bSet, int unit, int *enable) {
    if (!GetLib()) return 0;
    auto f = EntryOf<int (*)(DWORD, int, int, int, int *)>(eSetUnitEnable);
    return f ? f(handle, one, bSet, unit, enable) : 0;
}

int CVMixFunc::s_VistaSetAudioCallbackMsg(HWND window) {
    if (!GetLib()) return 0;
    auto f = EntryOf<int (*)(HWND)>(eSetAudioCallbackMsg);
    return f ? f(window) : 0;
}

void ResetVMixFuncForNewProcess() {
    CVMixFunc::Release();
    g_bCreated = false;
    for (FARPROC &entry : g_entries) entry = NULL;
    g_hMainDevice = 0;
}
