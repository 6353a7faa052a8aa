// Device discovery and the driver's say on it (policy and hook switch).
#include "device_discovery.h"

#include <dsound.h>
#include <mmsystem.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "hook_log.h"
#include "hook_text.h"
#include "process_policy.h"
#include "quor_device_fallback.h"
#include "request_packets.h"

DeviceSearchContext g_DeviceSearchContext;

namespace {

const ULONG kHookConnectionType = 1;
const char kFormFactorValue[] = "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0";
const DWORD kFormFactorSpdif = 8;

// The context and the path record are one per process and lookups come from any of the
// application's threads: one lookup at a time.
class LookupLock {
public:
    LookupLock() { EnterCriticalSection(Section()); }
    ~LookupLock() { LeaveCriticalSection(Section()); }
    LookupLock(const LookupLock &) = delete;
    LookupLock &operator=(const LookupLock &) = delete;

    // The DLL's end: the section's memory goes with it.
    static void Release() {
        if (made) DeleteCriticalSection(&section);
        made = false;
    }

private:
    static CRITICAL_SECTION *Section() {
        static const bool once = (InitializeCriticalSection(&section), made = true);
        (void)once;
        return &section;
    }
    static inline CRITICAL_SECTION section;
    static inline bool made = false;
};

struct HookWordMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    ULONG value;
};

// One 4-byte get on the connection; the driver's value in *value.
HRESULT AskDriver(IQuorConnection *connection, ULONG id, ULONG *value) {
    HookWordMessage message = {id, kHookOpRead, sizeof(ULONG), 0};
    const HRESULT hr = connection->SendRequest(&message, sizeof(message));
    *value = message.value;
    return hr;
}

void ResetPathRecord() {
    g_QuorDevicePath.size = kQuorDevicePathRecordSize;
    memset(g_QuorDevicePath.path, 0, sizeof(g_QuorDevicePath.path));
}

void ToAnsi(const WCHAR *text, char *out, int size) {
    out[0] = 0;
    if (text == NULL) return;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, size, NULL, NULL) == 0) out[0] = 0;
    out[size - 1] = 0;
}

bool IsDefaultDevice(const GUID &device) {
    return IsEqualGUID(device, DSDEVID_DefaultPlayback) || IsEqualGUID(device, DSDEVID_DefaultCapture) ||
           IsEqualGUID(device, DSDEVID_DefaultVoicePlayback) || IsEqualGUID(device, DSDEVID_DefaultVoiceCapture);
}

const GUID kNoDevice = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

BOOL CALLBACK DirectSoundDeviceMatch(PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA device, LPVOID data) {
    DeviceSearchContext *context = static_cast<DeviceSearchContext *>(data);
    if (device == NULL || context == NULL) return TRUE;
    if (device->Type != DIRECTSOUNDDEVICE_TYPE_WDM || ULONG(device->DataFlow) != context->dataFlow) return TRUE;
    const char *module = device->Module != NULL ? device->Module : "";
    const char *interfacePath = device->Interface != NULL ? device->Interface : "";
    HookLogPrint("[HKD] ***** Type=%d DataFlow=%d", int(device->Type), int(device->DataFlow));
    HookLogPrint("[HKD] DeviceID = %s", AudioGuidNameTable(&device->DeviceId));
    HookLogPrint("[HKD] Module = [%s]", module);
    HookLogPrint("[HKD] Description = [%s]", device->Description != NULL ? device->Description : "");
    HookLogPrint("[HKD] Interface = [%s]", interfacePath);
    const bool matches = IsEqualGUID(device->DeviceId, context->device) ||
                         (context->endpointId[0] != 0 && EqualNoCase(module, context->endpointId)) ||
                         (context->endpointId[0] == 0 && IsEqualGUID(context->device, kNoDevice));
    if (!matches) return TRUE;
    HookLogPrint("[HKD] !!! Device ID match !!!");
    const ProcessPolicy &policy = g_ProcessPolicy;
    if (!policy.isMeasurementProgram && !policy.isRightMark3D && IsDigitalOut(&device->DeviceId)) {
        snprintf(context->resultPath, sizeof(context->resultPath), "SPDIF%s", interfacePath);
    } else {
        CopyBounded(context->resultPath, sizeof(context->resultPath), interfacePath);
    }
    return FALSE;
}

void EnumDirectSoundDevicesLocked(bool isRender, const GUID *device, const WCHAR *endpointId) {
    DeviceSearchContext &context = g_DeviceSearchContext;
    HMODULE dsound = LoadLibraryA("dsound.dll");
    context.dataFlow = isRender ? 0 : 1;
    context.device = device != NULL ? *device : kNoDevice;
    ToAnsi(endpointId, context.endpointId, sizeof(context.endpointId));
    context.resultPath[0] = 0;
    if (IsDefaultDevice(context.device)) context.device = kNoDevice;
    if (dsound == NULL) {
        HookLogPrint("[HKD] Load library dsound.dll failed!");
        return;
    }
    LPFNGETCLASSOBJECT getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(dsound, "DllGetClassObject"));
    IClassFactory *factory = NULL;
    IKsPropertySet *properties = NULL;
    if (getClassObject != NULL &&
        SUCCEEDED(getClassObject(CLSID_DirectSoundPrivate, IID_IClassFactory, reinterpret_cast<void **>(&factory))) &&
        factory != NULL &&
        SUCCEEDED(factory->CreateInstance(NULL, IID_IKsPropertySet, reinterpret_cast<void **>(&properties))) &&
        properties != NULL) {
        HookLogPrint("[HKD] Enumerating... (%lu) %s [%s]", static_cast<unsigned long>(context.dataFlow),
                     AudioGuidNameTable(&context.device), context.endpointId);
        DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA request = {DirectSoundDeviceMatch, &context};
        ULONG returned = 0;
        properties->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A, NULL, 0, &request,
                        sizeof(request), &returned);
    }
    if (properties != NULL) properties->Release();
    if (factory != NULL) factory->Release();
    FreeLibrary(dsound);
}

IQuorDevice *FromSymbolicDataLocked(QuorDevicePathRecord *record) {
    if (record == NULL) return NULL;
    char path[kQuorDevicePathChars];
    CopyBounded(path, sizeof(path), record->path);
    HookLogPrint("[HKD] GetQuorDeviceFromSymbolicData([%s])", path);
    IQuorDevice *device = NULL;
    if (FAILED(CreateQUORDeviceWithFallback(&device, record)) || device == NULL) {
        HookLogPrint("[HKD] CreateQUORDevice() failed! (%lu [%s])", static_cast<unsigned long>(record->size), path);
        return NULL;
    }
    ProcessPolicy &policy = g_ProcessPolicy;
    if (!policy.isVoipApp) policy.isVoipApp = CheckExtraVoIPList();

    IQuorConnection *connection = NULL;
    if (FAILED(device->AcquireQuorConnection(&connection, kHookConnectionType)) || connection == NULL) {
        HookLogPrint("[HKD] Test acquire QUORConnection failed!");
        device->Release();
        return NULL;
    }
    bool accept = true;
    if (!policy.overwritePolicy) {
        ULONG value = 0;
        const HRESULT hr = AskDriver(connection, kHookAvailability, &value);
        HookLogPrint("[HKD] Policy=0x%lX (0x%lX)", static_cast<unsigned long>(value), static_cast<unsigned long>(hr));
        if (SUCCEEDED(hr)) {
            policy.fakeEax50 = (value & kPolicyFakeEax50) != 0;
            policy.fakeEax40 = (value & kPolicyFakeEax40) != 0;
            policy.fakeEax30 = (value & kPolicyFakeEax30) != 0;
            policy.translateEax30 = (value & kPolicyTranslateEax30) != 0;
            if ((value & kPolicyMeasurementAllowed) == 0 && policy.isMeasurementProgram) {
                policy.isMeasurementProgram = false;
                accept = false;
            }
            if (value == kPolicyRefused) accept = false;
        }
    }
    if (policy.isMeasurementProgram || policy.isRightMark3D) {
        HookLogPrint("[HKD] QuorDevice for RMAA created!");
    } else {
        HookLogPrint("[HKD] QuorDevice created!");
        if (policy.useHookSwitch) {
            ULONG value = 0;
            AskDriver(connection, kHookSwitch, &value);
            HookLogPrint("[HKD] HookSwitch=>%lu", static_cast<unsigned long>(value));
            accept = accept && value != 0;
        }
    }
    connection->Release();
    if (accept) return device;
    device->Release();
    return NULL;
}

IQuorDevice *FromSearchResultLocked() {
    ResetPathRecord();
    CopyBounded(g_QuorDevicePath.path, sizeof(g_QuorDevicePath.path), g_DeviceSearchContext.resultPath);
    return FromSymbolicDataLocked(&g_QuorDevicePath);
}

}  // namespace

IQuorDevice *GetQuorDeviceFromSymbolicData(QuorDevicePathRecord *record) {
    LookupLock lock;
    return FromSymbolicDataLocked(record);
}

IQuorDevice *GetQuorDeviceForWave(UINT deviceId, bool isWaveOut) {
    LookupLock lock;
    HookLogPrint("[HKD] GetQuorDeviceForWave(%u)...", deviceId);
    ULONG size = 0;
    if (isWaveOut) {
        waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(deviceId)), DRV_QUERYDEVICEINTERFACESIZE,
                       reinterpret_cast<DWORD_PTR>(&size), 0);
    } else {
        waveInMessage(reinterpret_cast<HWAVEIN>(UINT_PTR(deviceId)), DRV_QUERYDEVICEINTERFACESIZE,
                      reinterpret_cast<DWORD_PTR>(&size), 0);
    }
    HookLogPrint("[HKD] Got interface size %lu", static_cast<unsigned long>(size));
    ResetPathRecord();
    if (size != 0) {
        // The buffer's own size goes to the device, whatever size it reported.
        WCHAR name[kWaveInterfaceBytes / sizeof(WCHAR)] = {};
        MMRESULT result;
        if (isWaveOut) {
            result = waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(deviceId)), DRV_QUERYDEVICEINTERFACE,
                                    reinterpret_cast<DWORD_PTR>(name), sizeof(name));
        } else {
            result = waveInMessage(reinterpret_cast<HWAVEIN>(UINT_PTR(deviceId)), DRV_QUERYDEVICEINTERFACE,
                                   reinterpret_cast<DWORD_PTR>(name), sizeof(name));
        }
        if (result == MMSYSERR_NOERROR) {
            name[sizeof(name) / sizeof(name[0]) - 1] = 0;
            ToAnsi(name, g_QuorDevicePath.path, sizeof(g_QuorDevicePath.path));
            UpperCaseText(g_QuorDevicePath.path);
        }
    }
    HookLogPrint("[HKD] Getting Quor Device for Wave (%u) (IsWaveOut=%d)...\n[HKD] SymbolicLink=[%s]", deviceId,
                 isWaveOut ? 1 : 0, g_QuorDevicePath.path);
    return FromSymbolicDataLocked(&g_QuorDevicePath);
}

void EnumDirectSoundDevices(bool isRender, const GUID *device, const WCHAR *endpointId) {
    LookupLock lock;
    EnumDirectSoundDevicesLocked(isRender, device, endpointId);
}

IQuorDevice *GetQuorDeviceForDirectSound(bool isRender, const GUID *device) {
    LookupLock lock;
    EnumDirectSoundDevicesLocked(isRender, device, NULL);
    return FromSearchResultLocked();
}

void ReleaseDiscovery() { LookupLock::Release(); }

IQuorDevice *GetQuorDeviceForEndpoint(const WCHAR *endpointId) {
    LookupLock lock;
    EnumDirectSoundDevicesLocked(false, NULL, endpointId);
    return FromSearchResultLocked();
}

bool IsDigitalOut(const GUID *endpoint) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    HookLogPrint("[HKD] OS MajorVersion = %lu", static_cast<unsigned long>(version.dwMajorVersion));
    HookLogPrint("[HKD] OS MinorVersion = %lu", static_cast<unsigned long>(version.dwMinorVersion));
    if (endpoint == NULL) return false;
    char guid[64];
    FormatGuidText(*endpoint, guid, sizeof(guid));
    char keyName[200];
    snprintf(keyName, sizeof(keyName), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\%s\\Properties",
             guid);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        HookLogPrint("[HKD] IsDigitalOut() open reg key failed!");
        return false;
    }
    DWORD formFactor = 0;
    DWORD size = sizeof(formFactor);
    DWORD type = 0;
    const bool read =
        RegQueryValueExA(key, kFormFactorValue, NULL, &type, reinterpret_cast<BYTE *>(&formFactor), &size) ==
            ERROR_SUCCESS &&
        size == sizeof(formFactor);
    RegCloseKey(key);
    HookLogPrint("[HKD] Got FormFactor = %lu...", static_cast<unsigned long>(formFactor));
    const bool digital = read && formFactor == kFormFactorSpdif;
    HookLogPrint("[HKD] IsDigitalOut() returns %d", digital ? 1 : 0);
    return digital;
}
