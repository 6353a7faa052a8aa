#include "asio/driver_list.h"

#include <combaseapi.h>
#include <windows.h>

#include <cstdio>

namespace asio {
namespace {

const char kAsioKey[] = "SOFTWARE\\ASIO";

std::string StringValue(HKEY key, const char *name) {
    char text[260] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    return text;
}

}  // namespace

std::vector<DriverEntry> InstalledDrivers() {
    std::vector<DriverEntry> drivers;
    // A 32-bit program lists the 32-bit drivers: its view of the key is the 32-bit one.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    HKEY list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAsioKey, 0, KEY_READ | (wow64 ? KEY_WOW64_32KEY : 0), &list) != ERROR_SUCCESS)
        return drivers;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(list, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
        DriverEntry entry;
        entry.name = name;
        HKEY key;
        if (RegOpenKeyExA(list, name, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            entry.clsid_text = StringValue(key, "CLSID");
            entry.description = StringValue(key, "Description");
            RegCloseKey(key);
        }
        std::u16string wide(entry.clsid_text.begin(), entry.clsid_text.end());
        entry.clsid_valid =
            CLSIDFromString(reinterpret_cast<LPCOLESTR>(wide.c_str()), &entry.clsid) == S_OK;
        drivers.push_back(entry);
    }
    RegCloseKey(list);
    return drivers;
}

HRESULT CreateDriver(const DriverEntry &entry, IASIO **driver) {
    *driver = nullptr;
    if (!entry.clsid_valid) return CO_E_CLASSSTRING;
    return CoCreateInstance(entry.clsid, NULL, CLSCTX_INPROC_SERVER, entry.clsid, reinterpret_cast<void **>(driver));
}

std::string DescribeResult(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
    // A Win32 error carried in a result reads as that error.
    DWORD message = (unsigned(result) >> 16) == 0x8007 ? DWORD(result) & 0xFFFF : DWORD(result);
    char text[256] = {};
    std::string description = code;
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, message, 0, text, sizeof text, NULL)) {
        std::string t = text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        description += " " + t;
    }
    return description;
}

}  // namespace asio
