// Version resources from the machine's table by file, laid out as one block that VerQueryValue
// reads: the fixed information, the translations, then the string tables.
#include <winver.h>

#include <cstring>

#include "win32/internal.h"

namespace win32 {
namespace {

std::mutex g_versions_lock;
std::map<std::string, VersionResource> g_versions;  // by host path

constexpr char kMagic[4] = {'V', 'E', 'R', 'B'};

void Put(std::vector<uint8_t> &block, const void *data, size_t size) {
    const auto *p = static_cast<const uint8_t *>(data);
    block.insert(block.end(), p, p + size);
}

void PutText(std::vector<uint8_t> &block, const std::string &text) { Put(block, text.c_str(), text.size() + 1); }

std::vector<uint8_t> BlockOf(const VersionResource &r) {
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = VS_FFI_STRUCVERSION;
    info.dwFileVersionMS = DWORD(r.file_version[0]) << 16 | r.file_version[1];
    info.dwFileVersionLS = DWORD(r.file_version[2]) << 16 | r.file_version[3];
    info.dwProductVersionMS = DWORD(r.product_version[0]) << 16 | r.product_version[1];
    info.dwProductVersionLS = DWORD(r.product_version[2]) << 16 | r.product_version[3];
    info.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    info.dwFileFlags = r.file_flags;
    info.dwFileOS = r.file_os;
    info.dwFileType = r.file_type;
    info.dwFileSubtype = r.file_subtype;
    std::vector<uint8_t> block;
    Put(block, kMagic, sizeof kMagic);
    Put(block, &info, sizeof info);
    DWORD languages = DWORD(r.strings.size());
    Put(block, &languages, sizeof languages);
    for (const auto &[language, table] : r.strings) {
        // "040904B0": the language in the high half, the code page in the low one.
        DWORD value = DWORD(std::strtoul(language.c_str(), nullptr, 16));
        WORD pair[2] = {WORD(value >> 16), WORD(value)};
        Put(block, pair, sizeof pair);
    }
    for (const auto &[language, table] : r.strings) {
        for (const auto &[name, text] : table) {
            PutText(block, language);
            PutText(block, name);
            PutText(block, text);
        }
    }
    PutText(block, "");  // the end of the strings
    return block;
}

std::optional<std::vector<uint8_t>> BlockFor(LPCSTR file) {
    DWORD error = ERROR_SUCCESS;
    auto host = file ? HostPathOf(file, &error) : std::nullopt;
    if (!host) {
        SetError(file ? error : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*host, ec)) {
        SetError(std::filesystem::is_directory(host->parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::lock_guard<std::mutex> g(g_versions_lock);
    auto it = g_versions.find(host->lexically_normal().string());
    if (it == g_versions.end()) {
        SetError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    return BlockOf(it->second);
}

}  // namespace

void RegisterVersionResource(const std::string &windows_path, VersionResource resource) {
    auto host = HostPathOf(windows_path);
    if (!host) return;
    std::error_code ec;
    if (!std::filesystem::exists(*host, ec)) {
        std::filesystem::create_directories(host->parent_path(), ec);
        std::FILE *f = std::fopen(host->c_str(), "wb");
        if (f) std::fclose(f);
    }
    std::lock_guard<std::mutex> g(g_versions_lock);
    g_versions[host->lexically_normal().string()] = std::move(resource);
}

void ResetVersionResources() {
    std::lock_guard<std::mutex> g(g_versions_lock);
    g_versions.clear();
}

}  // namespace win32

using namespace win32;

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    auto block = BlockFor(lptstrFilename);
    return block ? DWORD(block->size()) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    auto block = BlockFor(lptstrFilename);
    if (!block) return FALSE;
    if (!lpData || dwLen < block->size()) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, block->data(), block->size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID *lplpBuffer, PUINT puLen) {
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer || std::memcmp(pBlock, kMagic, sizeof kMagic) != 0) return FALSE;
    auto *base = static_cast<const uint8_t *>(pBlock);
    const uint8_t *fixed = base + sizeof kMagic;
    const uint8_t *languages = fixed + sizeof(VS_FIXEDFILEINFO);
    DWORD count;
    std::memcpy(&count, languages, sizeof count);
    const uint8_t *translations = languages + sizeof count;
    const char *strings = reinterpret_cast<const char *>(translations + count * 4);

    std::string query = lpSubBlock;
    for (char &c : query) c = c == '/' ? '\\' : c;
    if (query.empty() || query == "\\") {
        *lplpBuffer = const_cast<uint8_t *>(fixed);
        if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (EqualNoCase(query, "\\VarFileInfo\\Translation")) {
        if (count == 0) return FALSE;
        *lplpBuffer = const_cast<uint8_t *>(translations);
        if (puLen) *puLen = count * 4;
        return TRUE;
    }
    const std::string prefix = "\\StringFileInfo\\";
    if (query.size() <= prefix.size() || !EqualNoCase(query.substr(0, prefix.size()), prefix)) return FALSE;
    std::string rest = query.substr(prefix.size());
    size_t slash = rest.find('\\');
    if (slash == std::string::npos) return FALSE;
    std::string language = rest.substr(0, slash), name = rest.substr(slash + 1);
    for (const char *p = strings; *p;) {
        const char *lang = p;
        const char *key = lang + std::strlen(lang) + 1;
        const char *text = key + std::strlen(key) + 1;
        if (EqualNoCase(lang, language) && EqualNoCase(key, name)) {
            *lplpBuffer = const_cast<char *>(text);
            if (puLen) *puLen = UINT(std::strlen(text) + 1);
            return TRUE;
        }
        p = text + std::strlen(text) + 1;
    }
    return FALSE;
}
