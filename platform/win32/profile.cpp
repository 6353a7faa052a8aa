// Private profile (INI) files with the platform's answers: the default text when the file, section
// or key is missing, lengths without the terminator, truncation to the buffer (size - 1 for a
// string, size - 2 for a double-NUL list), section and key names matched without case and kept
// with their first spelling, files, sections and keys created by writes.
#include <cstring>
#include <fstream>
#include <sstream>

#include "win32/internal.h"

namespace win32 {
namespace {

std::mutex g_profile_lock;  // one writer at a time, across the machine's processes

struct Entry {
    std::string key;  // empty for a line that is no key (kept as is in `line`)
    std::string value;
    std::string line;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
};
struct Profile {
    std::vector<std::string> preamble;  // lines before the first section
    std::vector<Section> sections;
};

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// A name without a folder lives in the Windows folder.
std::string ProfilePath(LPCSTR file) {
    std::string name = file ? file : "win.ini";
    if (name.find_first_of("\\/") == std::string::npos) return WideToAnsi(Root().WindowsDir()) + "\\" + name;
    return name;
}

bool Load(const std::string &windows_name, Profile *profile) {
    auto host = HostPathOf(ProfilePath(windows_name.c_str()));
    if (!host) return false;
    std::ifstream in(*host, std::ios::binary);
    if (!in) return false;
    std::string line;
    Section *current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            profile->sections.push_back({Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
            current = &profile->sections.back();
            continue;
        }
        if (!current) {
            profile->preamble.push_back(line);
            continue;
        }
        size_t eq = t.find('=');
        if (t.empty() || t[0] == ';' || eq == std::string::npos) {
            current->entries.push_back({"", "", line});
        } else {
            std::string value = Trim(t.substr(eq + 1));
            current->entries.push_back({Trim(t.substr(0, eq)), value, line});
        }
    }
    return true;
}

bool Save(const std::string &path, const Profile &profile, DWORD *error) {
    auto host = HostPathOf(path, error);
    if (!host) return false;
    std::ostringstream out;
    for (const auto &l : profile.preamble) out << l << "\r\n";
    for (const auto &s : profile.sections) {
        out << "[" << s.name << "]\r\n";
        for (const auto &e : s.entries) {
            if (e.key.empty() || !e.line.empty()) {
                out << e.line << "\r\n";  // untouched lines stay as written
            } else {
                out << e.key << "=" << e.value << "\r\n";
            }
        }
    }
    std::ofstream file(*host, std::ios::binary | std::ios::trunc);
    if (!file) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    file << out.str();
    return bool(file);
}

Section *FindSection(Profile &p, std::string_view name) {
    for (auto &s : p.sections)
        if (EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

Entry *FindKey(Section &s, std::string_view key) {
    for (auto &e : s.entries)
        if (!e.key.empty() && EqualNoCase(e.key, key)) return &e;
    return nullptr;
}

// A value in matching quotes loses them.
std::string Unquote(const std::string &v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

DWORD CopyString(const std::string &text, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// Items each ended by NUL, the list ended by one more; cut short, the list keeps its double NUL and
// the answer is size - 2.
DWORD CopyList(const std::vector<std::string> &items, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::string block;
    for (const auto &i : items) {
        block += i;
        block += '\0';
    }
    if (block.size() + 1 <= size) {
        std::memcpy(buffer, block.data(), block.size());
        buffer[block.size()] = '\0';
        return DWORD(block.size());
    }
    std::memcpy(buffer, block.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

}  // namespace
}  // namespace win32

using namespace win32;

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    std::lock_guard<std::mutex> g(g_profile_lock);
    Profile profile;
    bool found = Load(ProfilePath(lpFileName), &profile);
    if (!lpAppName) {
        std::vector<std::string> names;
        for (auto &s : profile.sections) names.push_back(s.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    Section *section = found ? FindSection(profile, lpAppName) : nullptr;
    if (!lpKeyName) {
        std::vector<std::string> keys;
        if (section)
            for (auto &e : section->entries)
                if (!e.key.empty()) keys.push_back(e.key);
        return CopyList(keys, lpReturnedString, nSize);
    }
    Entry *entry = section ? FindKey(*section, lpKeyName) : nullptr;
    if (!found) SetError(ERROR_FILE_NOT_FOUND);
    // The default loses trailing blanks.
    std::string text = entry ? Unquote(entry->value) : Trim(lpDefault ? lpDefault : "");
    return CopyString(text, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    char buffer[260];
    DWORD n = GetPrivateProfileStringA(lpAppName, lpKeyName, "", buffer, sizeof buffer, lpFileName);
    if (n == 0) return UINT(nDefault);
    // Leading digits with an optional sign, as atoi reads them; no digits read 0.
    const char *p = buffer;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0'), value = value > 0xFFFFFFFFll ? 0xFFFFFFFFll : value;
    return UINT(negative ? -value : value);
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    std::lock_guard<std::mutex> g(g_profile_lock);
    Profile profile;
    std::vector<std::string> lines;
    if (lpAppName && Load(ProfilePath(lpFileName), &profile)) {
        if (Section *s = FindSection(profile, lpAppName))
            for (auto &e : s->entries)
                if (!e.key.empty()) lines.push_back(e.key + "=" + e.value);
    }
    return CopyList(lines, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    return GetPrivateProfileStringA(NULL, NULL, NULL, lpszReturnBuffer, nSize, lpFileName);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(g_profile_lock);
    std::string path = ProfilePath(lpFileName);
    Profile profile;
    Load(path, &profile);
    Section *section = FindSection(profile, lpAppName);
    if (!lpKeyName) {
        // No key: the section goes.
        if (section) profile.sections.erase(profile.sections.begin() + (section - profile.sections.data()));
    } else if (!lpString) {
        if (section) {
            if (Entry *e = FindKey(*section, lpKeyName)) section->entries.erase(section->entries.begin() + (e - section->entries.data()));
        }
    } else {
        if (!section) {
            profile.sections.push_back({lpAppName, {}});
            section = &profile.sections.back();
        }
        if (Entry *e = FindKey(*section, lpKeyName)) {
            e->value = lpString;
            e->line.clear();
        } else {
            // After the section's last key, before the blank lines that separate it from the next.
            auto pos = section->entries.end();
            while (pos != section->entries.begin() && (pos - 1)->key.empty() && Trim((pos - 1)->line).empty()) --pos;
            section->entries.insert(pos, {Trim(lpKeyName), lpString, ""});
        }
    }
    DWORD error = ERROR_SUCCESS;
    if (!Save(path, profile, &error)) {
        SetError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(g_profile_lock);
    std::string path = ProfilePath(lpFileName);
    Profile profile;
    Load(path, &profile);
    Section *section = FindSection(profile, lpAppName);
    if (!lpString) {
        if (section) profile.sections.erase(profile.sections.begin() + (section - profile.sections.data()));
    } else {
        if (!section) {
            profile.sections.push_back({lpAppName, {}});
            section = &profile.sections.back();
        }
        section->entries.clear();
        for (const char *p = lpString; *p; p += std::strlen(p) + 1) {
            std::string line = p;
            size_t eq = line.find('=');
            if (eq == std::string::npos) {
                section->entries.push_back({"", "", line});
            } else {
                section->entries.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), ""});
            }
        }
    }
    DWORD error = ERROR_SUCCESS;
    if (!Save(path, profile, &error)) {
        SetError(error);
        return FALSE;
    }
    return TRUE;
}
