// advapi32 registry calls over the machine's hive. Strings are stored as UTF-16, as the kernel side
// reads them; the ANSI calls convert REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data both ways.
#include <cstring>
#include <map>

#include "machine/wide_text.h"
#include "win32/internal.h"

namespace win32 {
namespace {

using machine::RegistryHive;

std::mutex g_keys_lock;
std::map<uintptr_t, RegistryHive::KeyPtr> g_keys;
uintptr_t g_next_key = 0x1000;

RegistryHive &Hive() { return Root().Registry(); }

// The hive path of a predefined key.
std::u16string PredefinedPath(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return u"Machine";
    if (key == HKEY_CLASSES_ROOT) return u"Machine\\Software\\Classes";
    if (key == HKEY_USERS) return u"User";
    if (key == HKEY_CURRENT_USER) return u"User\\" + AnsiToWide(Root().UserName());
    return u"";
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The key behind a handle, with the hive path when it is a predefined one.
RegistryHive::KeyPtr KeyOf(HKEY key, LONG *error) {
    std::u16string predefined = PredefinedPath(key);
    if (!predefined.empty()) {
        auto k = Hive().CreateKey(Hive().Root(), predefined);
        if (!k) *error = ERROR_INVALID_HANDLE;
        return k;
    }
    std::lock_guard<std::mutex> g(g_keys_lock);
    auto it = g_keys.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_keys.end()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (Hive().IsDeleted(it->second)) {
        *error = ERROR_KEY_DELETED;
        return nullptr;
    }
    return it->second;
}

HKEY NewHandle(const RegistryHive::KeyPtr &key) {
    std::lock_guard<std::mutex> g(g_keys_lock);
    uintptr_t h = g_next_key;
    g_next_key += 4;
    g_keys[h] = key;
    return reinterpret_cast<HKEY>(h);
}

// The 32-bit view of a 64-bit machine keeps HKLM\Software under Software\Wow6432Node: the path
// from the hive's root to open instead, when the view moves it.
std::optional<std::u16string> ViewPath(const RegistryHive::KeyPtr &from, const std::u16string &path, REGSAM sam) {
    if (!(sam & KEY_WOW64_32KEY) || (sam & KEY_WOW64_64KEY) || !Config().is_64bit) return std::nullopt;
    std::u16string full = Hive().Path(from) + (path.empty() ? u"" : u"\\" + path);
    std::vector<std::u16string> parts;
    for (size_t start = 0; start <= full.size();) {
        size_t end = full.find(u'\\', start);
        if (end == std::u16string::npos) end = full.size();
        parts.push_back(full.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 2 || !machine::EqualsNoCase(parts[0], u"Machine") ||
        !machine::EqualsNoCase(parts[1], u"Software") ||
        (parts.size() > 2 && machine::EqualsNoCase(parts[2], u"Wow6432Node")))
        return std::nullopt;
    parts.insert(parts.begin() + 2, u"Wow6432Node");
    std::u16string moved;
    for (const auto &p : parts) moved += (moved.empty() ? u"" : u"\\") + p;
    return moved;
}

LONG Open(HKEY hKey, std::u16string sub, REGSAM sam, bool create, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = NULL;
    // One view at a time: Windows refuses a request for both.
    if ((sam & KEY_WOW64_32KEY) && (sam & KEY_WOW64_64KEY)) return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    auto from = KeyOf(hKey, &error);
    if (!from) return error;
    while (!sub.empty() && sub.back() == u'\\') sub.pop_back();
    if (!sub.empty() && sub.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (auto moved = ViewPath(from, sub, sam)) {
        from = Hive().Root();
        sub = *moved;
    }
    RegistryHive::Result r;
    bool created = false;
    auto key = create ? Hive().CreateKey(from, sub, &created, &r) : Hive().OpenKey(from, sub, &r);
    if (!key) return r == RegistryHive::Result::kInvalidName ? ERROR_BAD_PATHNAME : ERROR_FILE_NOT_FOUND;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(key);
    return ERROR_SUCCESS;
}

std::vector<uint8_t> AnsiDataToWide(DWORD type, const BYTE *data, DWORD size) {
    std::u16string wide = AnsiToWide(std::string_view(reinterpret_cast<const char *>(data), size));
    (void)type;
    std::vector<uint8_t> out(wide.size() * 2);
    std::memcpy(out.data(), wide.data(), out.size());
    return out;
}

std::vector<uint8_t> WideDataToAnsi(const std::vector<uint8_t> &data) {
    std::u16string wide(data.size() / 2, u'\0');
    std::memcpy(wide.data(), data.data(), wide.size() * 2);
    std::string ansi = WideToAnsi(wide);
    // An odd trailing byte has no character; it is dropped.
    return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

LONG Query(HKEY hKey, const std::u16string &name, bool ansi, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    auto value = Hive().QueryValue(key, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    std::vector<uint8_t> bytes = ansi && IsStringType(value->type) ? WideDataToAnsi(value->data) : value->data;
    if (type) *type = value->type;
    if (!size) return ERROR_SUCCESS;
    DWORD have = *size;
    *size = DWORD(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (have < bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG Set(HKEY hKey, const std::u16string &name, DWORD type, const BYTE *data, DWORD size, bool ansi) {
    if (!data && size) return ERROR_NOACCESS;
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    std::vector<uint8_t> bytes = ansi && IsStringType(type) ? AnsiDataToWide(type, data, size)
                                                            : std::vector<uint8_t>(data, data + size);
    auto r = Hive().SetValue(key, name, type, bytes.data(), bytes.size());
    return r == RegistryHive::Result::kOk ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

std::u16string Name(LPCSTR name) { return name ? AnsiToWide(name) : u""; }
std::u16string Name(LPCWSTR name) {
    return name ? std::u16string(reinterpret_cast<const char16_t *>(name)) : u"";
}

// Copies a name in characters: the count without the terminator, ERROR_MORE_DATA when it does not
// fit with it.
LONG CopyName(const std::string &name, LPSTR buffer, LPDWORD chars) {
    if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
    if (*chars < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *chars = DWORD(name.size());
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace win32

using namespace win32;

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Open(hKey, Name(lpSubKey), samDesired, false, phkResult, nullptr);
}
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Open(hKey, Name(lpSubKey), samDesired, false, phkResult, nullptr);
}
LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return Open(hKey, Name(lpSubKey), KEY_ALL_ACCESS, false, phkResult, nullptr);
}
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, const SECURITY_ATTRIBUTES *,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
    return Open(hKey, Name(lpSubKey), samDesired, true, phkResult, lpdwDisposition);
}
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES *, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return Open(hKey, Name(lpSubKey), samDesired, true, phkResult, lpdwDisposition);
}
LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return Open(hKey, Name(lpSubKey), KEY_ALL_ACCESS, true, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
    if (!PredefinedPath(hKey).empty()) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(g_keys_lock);
    return g_keys.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Query(hKey, Name(lpValueName), true, lpType, lpData, lpcbData);
}
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Query(hKey, Name(lpValueName), false, lpType, lpData, lpcbData);
}
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
    return Set(hKey, Name(lpValueName), dwType, lpData, cbData, true);
}
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
    return Set(hKey, Name(lpValueName), dwType, lpData, cbData, false);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    auto value = Hive().ValueAt(key, dwIndex);
    if (!value) return ERROR_NO_MORE_ITEMS;
    LONG r = CopyName(WideToAnsi(value->name), lpValueName, lpcchValueName);
    if (r != ERROR_SUCCESS) return r;
    if (lpType) *lpType = value->type;
    if (lpcbData) {
        std::vector<uint8_t> bytes = IsStringType(value->type) ? WideDataToAnsi(value->data) : value->data;
        DWORD have = *lpcbData;
        *lpcbData = DWORD(bytes.size());
        if (lpData) {
            if (have < bytes.size()) return ERROR_MORE_DATA;
            std::memcpy(lpData, bytes.data(), bytes.size());
        }
    }
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    auto name = Hive().SubKeyAt(key, dwIndex);
    if (!name) return ERROR_NO_MORE_ITEMS;
    LONG r = CopyName(WideToAnsi(*name), lpName, lpcchName);
    if (r != ERROR_SUCCESS) return r;
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) GetSystemTimeAsFileTime(lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
    if (lpcchClass) *lpcchClass = 0;
    size_t subkeys = Hive().SubKeyCount(key), values = Hive().ValueCount(key);
    // Lengths in characters without the terminator; data in bytes (as stored, UTF-16 for strings).
    size_t max_subkey = 0, max_name = 0, max_data = 0;
    for (size_t i = 0; i < subkeys; ++i)
        if (auto n = Hive().SubKeyAt(key, i)) max_subkey = std::max(max_subkey, n->size());
    for (size_t i = 0; i < values; ++i) {
        if (auto v = Hive().ValueAt(key, i)) {
            max_name = std::max(max_name, v->name.size());
            max_data = std::max(max_data, v->data.size());
        }
    }
    if (lpcSubKeys) *lpcSubKeys = DWORD(subkeys);
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_subkey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(values);
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = DWORD(max_data);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) GetSystemTimeAsFileTime(lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(hKey, &error);
    if (!key) return error;
    return Hive().DeleteValue(key, Name(lpValueName)) == RegistryHive::Result::kOk ? ERROR_SUCCESS
                                                                                   : ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD) {
    if (!lpSubKey || !*lpSubKey) return ERROR_BAD_PATHNAME;  // never the key itself
    HKEY sub;
    LONG r = Open(hKey, Name(lpSubKey), samDesired, false, &sub, nullptr);
    if (r != ERROR_SUCCESS) return r;
    LONG error = ERROR_SUCCESS;
    auto key = KeyOf(sub, &error);
    RegCloseKey(sub);
    if (!key) return error;
    switch (Hive().DeleteKey(key)) {
    case RegistryHive::Result::kOk: return ERROR_SUCCESS;
    case RegistryHive::Result::kHasSubKeys: return ERROR_ACCESS_DENIED;
    default: return ERROR_FILE_NOT_FOUND;
    }
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return RegDeleteKeyExA(hKey, lpSubKey, 0, 0); }

LSTATUS RegFlushKey(HKEY hKey) {
    LONG error = ERROR_SUCCESS;
    if (!KeyOf(hKey, &error)) return error;
    Hive().Flush();
    return ERROR_SUCCESS;
}

namespace win32 {
void ResetRegistryHandles() {
    std::lock_guard<std::mutex> g(g_keys_lock);
    g_keys.clear();
}
}  // namespace win32
