// Self-registration: the COM class and the ASIO driver-list entry of the variant that the INI file
// beside the DLL names, and the reset of that variant's per-user settings.
#include <combaseapi.h>
#include <windows.h>

#include <cstring>
#include <new>

#include "asio_drv.h"
#include "dll_export.h"

namespace {

const char kAsioListKey[] = "SOFTWARE\\ASIO";
const char kVendorKey[] = "SOFTWARE\\VANTREL";

void Lower(char *text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text - 'A' + 'a');
}

bool KeyExists(HKEY root, const char *path) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void SetString(HKEY key, const char *name, const char *text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(std::strlen(text) + 1));
}

// Class id as registry text; 0, -103 or -104.
int ClsidText(REFCLSID clsid, char *text, int size) {
    WCHAR wide[64];
    if (!StringFromGUID2(clsid, wide, 64)) return -103;
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, NULL, NULL)) return -104;
    return 0;
}

// The key and each of its subkeys, every key after all of its own subkeys.
struct KeyList {
    static const int kMax = 256;
    HKEY keys[kMax];
    HKEY parents[kMax];
    char names[kMax][MAX_PATH];
    int count = 0;
};

void CollectKeys(HKEY parent, const char *name, KeyList &list) {
    HKEY key;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char child[MAX_PATH];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof child;
        if (RegEnumKeyExA(key, index, child, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
        CollectKeys(key, child, list);
    }
    if (list.count == KeyList::kMax) {
        RegCloseKey(key);
        return;
    }
    list.keys[list.count] = key;
    list.parents[list.count] = parent;
    lstrcpynA(list.names[list.count], name, MAX_PATH);
    ++list.count;
}

}  // namespace

int DeleteRegKeyTree(HKEY root, const char *parentPath, const char *keyName) {
    HKEY parent;
    if (RegOpenKeyExA(root, parentPath, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) return -1;
    KeyList *list = new (std::nothrow) KeyList;
    bool deleted = false;
    if (list) {
        CollectKeys(parent, keyName, *list);
        // A key's parent is a later key of the list (or the parent opened here): still open.
        for (int i = 0; i < list->count; ++i) {
            RegCloseKey(list->keys[i]);
            const LONG status = RegDeleteKeyA(list->parents[i], list->names[i]);
            if (i == list->count - 1) deleted = status == ERROR_SUCCESS;
        }
        delete list;
    }
    RegCloseKey(parent);
    return deleted ? 0 : -1;
}

bool ReadRegisterIni(const char *modulePath, const char *type, char *listKey, char *description, char *outputName,
                     char *inputName) {
    char path[MAX_PATH];
    lstrcpynA(path, modulePath, MAX_PATH);
    Lower(path);
    char *dot = std::strrchr(path, '.');
    if (!dot || std::strncmp(dot, ".dll", 4) != 0) return false;
    std::strcpy(dot, ".ini");

    char iniType[MAX_PATH];
    GetPrivateProfileStringA("Register", "Type", "VAD", iniType, MAX_PATH, path);
    if (std::strcmp(iniType, type) != 0) return false;
    GetPrivateProfileStringA("Register", "Description", "Vantrel ASIO Driver", description, MAX_PATH, path);
    GetPrivateProfileStringA("Register", "OutputName", "", outputName, MAX_PATH, path);
    GetPrivateProfileStringA("Register", "InputName", "", inputName, MAX_PATH, path);

    const char *slash = std::strrchr(path, '\\');
    const char *base = slash ? slash + 1 : path;
    const size_t baseLength = size_t(std::strrchr(base, '.') - base);
    snprintf(listKey, MAX_PATH, "%.*s%s", int(baseLength), base, type);
    return true;
}

int RegisterAsioDriver(REFCLSID clsid, const char *modulePath, const char *type, const char *driverName,
                       const char *threadingModel, bool asioEntry) {
    if (!modulePath || !modulePath[0]) return -102;
    char path[MAX_PATH];
    lstrcpynA(path, modulePath, MAX_PATH);
    Lower(path);
    char clsidText[64];
    if (int code = ClsidText(clsid, clsidText, sizeof clsidText)) return code;

    char listKey[MAX_PATH], description[MAX_PATH], outputName[MAX_PATH], inputName[MAX_PATH];
    if (!ReadRegisterIni(path, type, listKey, description, outputName, inputName)) return 0;

    char classKey[2 * MAX_PATH];
    snprintf(classKey, sizeof classKey, "CLSID\\%s", clsidText);
    bool current = false;
    if (KeyExists(HKEY_CLASSES_ROOT, classKey)) {
        char server[MAX_PATH] = {};
        char serverKey[3 * MAX_PATH];
        snprintf(serverKey, sizeof serverKey, "%s\\InprocServer32", classKey);
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, serverKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD size = sizeof server - 1;
            if (RegQueryValueExA(key, NULL, NULL, NULL, reinterpret_cast<LPBYTE>(server), &size) != ERROR_SUCCESS)
                server[0] = '\0';
            RegCloseKey(key);
        }
        Lower(server);
        current = std::strcmp(server, path) == 0;
        if (!current) DeleteRegKeyTree(HKEY_CLASSES_ROOT, "CLSID", clsidText);
    }
    if (!current) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, classKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS) {
            SetString(key, NULL, driverName);
            HKEY server;
            if (RegCreateKeyExA(key, "InprocServer32", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &server, NULL) ==
                ERROR_SUCCESS) {
                SetString(server, NULL, path);
                SetString(server, "ThreadingModel", threadingModel);
                RegCloseKey(server);
            }
            RegCloseKey(key);
        }
    }
    if (!asioEntry) return 0;

    if (KeyExists(HKEY_LOCAL_MACHINE, kAsioListKey)) {
        DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kAsioListKey, listKey);
    } else {
        HKEY created;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAsioListKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &created, NULL) ==
            ERROR_SUCCESS)
            RegCloseKey(created);
    }
    char entryKey[2 * MAX_PATH];
    snprintf(entryKey, sizeof entryKey, "%s\\%s", kAsioListKey, listKey);
    HKEY entry;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, entryKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &entry, NULL) == ERROR_SUCCESS) {
        SetString(entry, "CLSID", clsidText);
        SetString(entry, "Description", description);
        RegCloseKey(entry);
    }

    // The user's settings start again from the defaults.
    char userKey[2 * MAX_PATH];
    snprintf(userKey, sizeof userKey, "%s\\%s", kVendorKey, clsidText);
    if (KeyExists(HKEY_CURRENT_USER, userKey)) DeleteRegKeyTree(HKEY_CURRENT_USER, kVendorKey, clsidText);
    char paramsKey[3 * MAX_PATH];
    snprintf(paramsKey, sizeof paramsKey, "%s\\Params", userKey);
    HKEY params;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, paramsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &params, NULL) == ERROR_SUCCESS) {
        if (outputName[0]) SetString(params, "OutputName", outputName);
        if (inputName[0]) SetString(params, "InputName", inputName);
        RegCloseKey(params);
    }
    return 0;
}

int UnregisterAsioDriver(REFCLSID clsid, const char *modulePath, const char *type, bool asioEntry) {
    char clsidText[64];
    if (int code = ClsidText(clsid, clsidText, sizeof clsidText)) return code;
    char listKey[MAX_PATH], description[MAX_PATH], outputName[MAX_PATH], inputName[MAX_PATH];
    if (!ReadRegisterIni(modulePath, type, listKey, description, outputName, inputName)) return 0;
    char classKey[2 * MAX_PATH];
    snprintf(classKey, sizeof classKey, "CLSID\\%s", clsidText);
    if (KeyExists(HKEY_CLASSES_ROOT, classKey)) DeleteRegKeyTree(HKEY_CLASSES_ROOT, "CLSID", clsidText);
    if (asioEntry && KeyExists(HKEY_LOCAL_MACHINE, kAsioListKey)) {
        char entryKey[2 * MAX_PATH];
        snprintf(entryKey, sizeof entryKey, "%s\\%s", kAsioListKey, listKey);
        if (KeyExists(HKEY_LOCAL_MACHINE, entryKey)) DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kAsioListKey, listKey);
    }
    return 0;
}

namespace {

typedef int (*RowAction)(const AsioDriverDescriptor &row, const char *path);

HRESULT ForEachRow(RowAction action, const char *failure) {
    char path[MAX_PATH];
    if (!GetModuleFileNameA(g_hInstance, path, MAX_PATH)) return E_FAIL;
    for (const AsioDriverDescriptor &row : g_AsioDrivers) {
        const int result = action(row, path);
        if (result != 0) {
            char text[128];
            snprintf(text, sizeof text, failure, result);
            MessageBoxA(NULL, text, row.name, MB_OK);
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterServer() {
    return ForEachRow(
        [](const AsioDriverDescriptor &row, const char *path) {
            return RegisterAsioDriver(*row.clsid, path, row.type, row.name, row.threadingModel,
                                      !(row.flags & kAsioComClassOnly));
        },
        "Register Server failed ! (%d)");
}

HRESULT UnregisterServer() {
    return ForEachRow(
        [](const AsioDriverDescriptor &row, const char *path) {
            return UnregisterAsioDriver(*row.clsid, path, row.type, !(row.flags & kAsioComClassOnly));
        },
        "Unregister Server failed ! (%d)");
}

PELVOX_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() { return RegisterServer(); }
PELVOX_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() { return UnregisterServer(); }
