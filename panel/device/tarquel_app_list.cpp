#include "tarquel_app_list.h"

#include <windows.h>

#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "vt_log.h"

namespace {

const char kTarquelRoot[] = "Software\\Kelpra\\Tarquel\\";
const char kValuePrefix[] = "VOIPList";
const DWORD kNameChars = 16383;
const DWORD kDataBytes = 16383;
const REGSAM kListAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// The card's key opened for reading and writing; NULL when it does not exist (or the card is
// unknown).
HKEY OpenListKey() {
    CString path;
    if (!GetTarquelAppListKey(&path)) return NULL;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return NULL;
    RegCloseKey(key);
    key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, kListAccess, &key) != ERROR_SUCCESS) return NULL;
    return key;
}

CString ValueName(int position) {
    CString name;
    name.Format("%s%d", kValuePrefix, position);
    return name;
}

// The name of value `index`; FALSE when there is none at that index.
BOOL ValueNameAt(HKEY key, DWORD index, CString *name) {
    char *buffer = new char[kNameChars + 1];
    DWORD chars = kNameChars + 1;
    const LSTATUS status = RegEnumValueA(key, index, buffer, &chars, NULL, NULL, NULL, NULL);
    if (status == ERROR_SUCCESS) *name = CString(buffer, int(chars));
    delete[] buffer;
    return status == ERROR_SUCCESS;
}

BOOL IsListValue(const CString &name) { return name.Find(kValuePrefix) >= 0; }

void WriteValue(HKEY key, int position, const CString &path) {
    RegSetValueExA(key, ValueName(position), 0, REG_SZ, reinterpret_cast<const BYTE *>((LPCSTR)path),
                   DWORD(path.GetLength() + 1));
}

}  // namespace

BOOL GetTarquelAppListKey(CString *key) {
    CString id;
    if (!CDSPFuncSDK::GetHardwareId(&id)) return FALSE;
    *key = CString(kTarquelRoot) + id;
    return TRUE;
}

void GetTarquelAppList(CStringArray *list) {
    if (list == NULL) return;
    HKEY key = OpenListKey();
    if (key == NULL) return;
    DWORD count = 0;
    RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &count, NULL, NULL, NULL, NULL);
    VtLogPrintf("Registry Number of values: %d\n", int(count));
    BYTE *data = new BYTE[kDataBytes + 1];
    for (DWORD index = 0; index < count; ++index) {
        CString name;
        if (!ValueNameAt(key, index, &name) || !IsListValue(name)) continue;
        DWORD size = kDataBytes;
        DWORD type = 0;
        if (RegQueryValueExA(key, name, NULL, &type, data, &size) != ERROR_SUCCESS) continue;
        // A value stored without its terminating zero reads as its stored characters.
        data[size] = 0;
        list->Add(CString(reinterpret_cast<const char *>(data)));
    }
    delete[] data;
    RegCloseKey(key);
}

void AddTarquelApp(CString path, int position) {
    CString keyPath;
    if (!GetTarquelAppListKey(&keyPath)) return;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, kListAccess, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, NULL, 0, kListAccess, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteValue(key, position, path);
    RegCloseKey(key);
}

int GetFreeTarquelAppPosition() {
    CString keyPath;
    if (!GetTarquelAppListKey(&keyPath)) return 0;
    HKEY key = OpenListKey();
    if (key == NULL) return 1;
    int position = 1;
    while (RegQueryValueExA(key, ValueName(position), NULL, NULL, NULL, NULL) == ERROR_SUCCESS) ++position;
    RegCloseKey(key);
    return position;
}

void SaveTarquelAppList(CStringArray *list) {
    if (list == NULL) return;
    HKEY key = OpenListKey();
    if (key == NULL) return;
    // A deletion moves the following values up, so the same index is looked at again.
    CString name;
    for (DWORD index = 0; ValueNameAt(key, index, &name);) {
        if (IsListValue(name) && RegDeleteValueA(key, name) == ERROR_SUCCESS) continue;
        ++index;
    }
    for (INT_PTR i = 0; i < list->GetSize(); ++i) WriteValue(key, int(i + 1), list->GetAt(i));
    RegCloseKey(key);
}

void DeleteTarquelAppListKey() {
    if (!CDriverInstance2::GetInstance()->CheckConnection()) return;
    CString id;
    if (!CDSPFuncSDK::GetHardwareId(&id)) return;
    HKEY root = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTarquelRoot, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
    RegDeleteKeyA(root, id);
    RegCloseKey(root);
}

BOOL ParseShortName(CString path, CString *shortName) {
    VtLogPrintf("ParseShortName input(%s)\n", (LPCSTR)path);
    const int length = path.GetLength();
    if (length < 4 || path.Right(4).CompareNoCase(".exe") != 0) {
        VtLogPrintf("ParseShortName not end with (.exe) \n");
        return FALSE;
    }
    int separator = path.ReverseFind('/');
    if (separator <= 0) separator = path.ReverseFind('\\');
    if (separator <= 0) return FALSE;
    *shortName = path.Mid(separator + 1, length - 4 - (separator + 1));
    VtLogPrintf("ParseShortName output(%s)\n", (LPCSTR)*shortName);
    return TRUE;
}
