// CreateQUORDeviceWithFallback, OpenFirstQUORDevice and EnumQUORDevicePaths.
#include "quor_device_fallback.h"

#include <setupapi.h>
#include <string.h>

#include "hook_text.h"
#include "quor_device.h"

namespace {

typedef HDEVINFO(WINAPI *GetClassDevsFn)(const GUID *, PCSTR, HWND, DWORD);
typedef BOOL(WINAPI *EnumInterfacesFn)(HDEVINFO, PSP_DEVINFO_DATA, const GUID *, DWORD, PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI *GetInterfaceDetailFn)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A,
                                           DWORD, PDWORD, PSP_DEVINFO_DATA);
typedef BOOL(WINAPI *DestroyListFn)(HDEVINFO);

HRESULT CreateNamed(IQuorDevice **device, const char *name, const char *openPath) {
    GUID id = {};
    ULONG version = 0;
    return QuorDevice::Create(device, NULL, name, openPath, NULL, NULL, NULL, &id, &version);
}

template <class F>
F Bind(HMODULE library, const char *name) {
    return reinterpret_cast<F>(GetProcAddress(library, name));
}

}  // namespace

HRESULT CreateQUORDeviceWithFallback(IQuorDevice **device, const QuorDevicePathRecord *record) {
    if (device == NULL || record == NULL || record->size <= 4) return E_INVALIDARG;
    *device = NULL;
    // The field may lack its terminator: the name is at most 511 characters.
    char name[kQuorDevicePathChars];
    CopyBounded(name, sizeof(name), record->path);
    if (name[0] != 0 && SUCCEEDED(CreateNamed(device, name, NULL))) return S_OK;
    return SUCCEEDED(OpenFirstQUORDevice(device, name)) ? S_OK : E_FAIL;
}

HRESULT OpenFirstQUORDevice(IQuorDevice **device, const char *name) {
    if (device == NULL || name == NULL) return E_INVALIDARG;
    *device = NULL;
    char *paths[kQuorFallbackPaths] = {};
    ULONG capacity = 0;
    while (capacity < kQuorFallbackPaths) {
        paths[capacity] = static_cast<char *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kQuorFallbackPathBytes));
        if (paths[capacity] == NULL) break;
        ++capacity;
    }
    HRESULT hr = E_FAIL;
    ULONG count = 0;
    if (capacity != 0 && SUCCEEDED(EnumQUORDevicePaths(&count, capacity, paths))) {
        for (ULONG i = 0; i < count && i < capacity && FAILED(hr); ++i) {
            if (SUCCEEDED(CreateNamed(device, name, paths[i]))) hr = S_OK;
        }
    }
    for (ULONG i = 0; i < capacity; ++i) HeapFree(GetProcessHeap(), 0, paths[i]);
    return hr;
}

HRESULT EnumQUORDevicePaths(ULONG *count, ULONG capacity, char **paths) {
    if (count == NULL || capacity == 0 || paths == NULL) return E_INVALIDARG;
    *count = 0;
    HMODULE setupApi = LoadLibraryA("setupapi.dll");
    if (setupApi == NULL) return E_FAIL;
    GetClassDevsFn getClassDevs = Bind<GetClassDevsFn>(setupApi, "SetupDiGetClassDevsA");
    EnumInterfacesFn enumInterfaces = Bind<EnumInterfacesFn>(setupApi, "SetupDiEnumDeviceInterfaces");
    GetInterfaceDetailFn getDetail = Bind<GetInterfaceDetailFn>(setupApi, "SetupDiGetDeviceInterfaceDetailA");
    DestroyListFn destroyList = Bind<DestroyListFn>(setupApi, "SetupDiDestroyDeviceInfoList");
    HRESULT hr = E_FAIL;
    if (getClassDevs != NULL && enumInterfaces != NULL && getDetail != NULL && destroyList != NULL) {
        HDEVINFO set =
            getClassDevs(&GUID_QuorFallbackInterface, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set != INVALID_HANDLE_VALUE) {
            SP_DEVICE_INTERFACE_DATA data = {};
            data.cbSize = sizeof(data);
            for (DWORD index = 0; enumInterfaces(set, NULL, &GUID_QuorFallbackInterface, index, &data); ++index) {
                DWORD required = 0;
                getDetail(set, &data, NULL, 0, &required, NULL);
                if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
                PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail =
                    static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(HeapAlloc(GetProcessHeap(), 0, required));
                if (detail == NULL) continue;
                // The structure's own size: 5 in the 32-bit build.
                detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
                if (getDetail(set, &data, detail, required, NULL, NULL)) {
                    if (index < capacity) CopyBounded(paths[index], kQuorFallbackPathBytes, detail->DevicePath);
                    *count = index + 1;
                    hr = S_OK;
                }
                HeapFree(GetProcessHeap(), 0, detail);
            }
            destroyList(set);
        }
    }
    FreeLibrary(setupApi);
    return hr;
}
