// Version resources of files, in the binary form of VS_VERSIONINFO: nodes of {length, value
// length, type, key} with their value and children, each on a 32-bit boundary. A file's block
// comes from, in this order: what the machine keeps for it (Windows' own files), the VERSIONINFO
// resource of a program of that file name, or the version section of a library file (read from
// the file, as Windows loads a library as data, without running it). The caller's copy is the
// block followed by as much room again, where VerQueryValueA puts the ANSI form of the texts.
#include <winver.h>

#include <elf.h>

#include <cstring>
#include <fstream>

#include "win32/internal.h"
#include "win32/resource_table.h"

namespace win32 {
namespace {

std::mutex g_versions_lock;
std::map<std::string, std::vector<uint8_t>> g_versions;  // by host path

constexpr char kVersionSection[] = ".klevra_version";  // the resource compiler's section
constexpr WORD kBinary = 0, kText = 1;

void Pad(std::vector<uint8_t> &block) {
    while (block.size() % 4) block.push_back(0);
}

std::vector<uint8_t> Node(const std::string &key, const void *value, size_t value_bytes, WORD value_length,
                          WORD type, const std::vector<std::vector<uint8_t>> &children = {}) {
    std::vector<uint8_t> node(6, 0);
    for (char16_t c : AnsiToWide(key) + u'\0') {
        node.push_back(uint8_t(c));
        node.push_back(uint8_t(c >> 8));
    }
    Pad(node);
    const auto *v = static_cast<const uint8_t *>(value);
    node.insert(node.end(), v, v + value_bytes);
    for (const auto &child : children) {
        Pad(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    const WORD header[3] = {WORD(node.size()), value_length, type};
    std::memcpy(node.data(), header, sizeof header);
    return node;
}

std::vector<uint8_t> TextNode(const std::string &key, const std::string &text) {
    std::u16string wide = AnsiToWide(text) + u'\0';
    return Node(key, wide.data(), wide.size() * 2, WORD(wide.size()), kText);
}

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
    std::vector<std::vector<uint8_t>> tables;
    std::vector<WORD> translations;
    for (const auto &[language, strings] : r.strings) {
        std::vector<std::vector<uint8_t>> texts;
        for (const auto &[name, text] : strings) texts.push_back(TextNode(name, text));
        tables.push_back(Node(language, nullptr, 0, 0, kText, texts));
        // "040904B0": the language in the high half, the code page in the low one.
        DWORD pair = DWORD(std::strtoul(language.c_str(), nullptr, 16));
        translations.push_back(WORD(pair >> 16));
        translations.push_back(WORD(pair));
    }
    std::vector<std::vector<uint8_t>> children;
    if (!tables.empty()) children.push_back(Node("StringFileInfo", nullptr, 0, 0, kText, tables));
    if (!translations.empty()) {
        const size_t bytes = translations.size() * sizeof(WORD);
        children.push_back(
            Node("VarFileInfo", nullptr, 0, 0, kText, {Node("Translation", translations.data(), bytes, WORD(bytes), kBinary)}));
    }
    return Node("VS_VERSION_INFO", &info, sizeof info, sizeof info, kBinary, children);
}

// One node of a block read back; false when the bytes do not hold one.
struct NodeView {
    WORD length = 0, value_length = 0, type = 0;
    std::string key;
    size_t value = 0;  // offsets from the block's start
    size_t value_bytes = 0;
    size_t children = 0;
    size_t end = 0;
};

size_t Aligned(size_t offset) { return (offset + 3) & ~size_t(3); }

bool ReadNode(const uint8_t *block, size_t at, size_t limit, NodeView *node) {
    if (at + 6 > limit) return false;
    WORD header[3];
    std::memcpy(header, block + at, sizeof header);
    node->length = header[0];
    node->value_length = header[1];
    node->type = header[2];
    node->end = at + node->length;
    if (node->length < 6 || node->end > limit) return false;
    std::u16string key;
    size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > node->end) return false;
        char16_t c = char16_t(block[p] | block[p + 1] << 8);
        if (c == 0) break;
        key.push_back(c);
    }
    node->key = WideToAnsi(key);
    node->value = Aligned(p + 2);
    node->value_bytes = node->type == kText ? size_t(node->value_length) * 2 : node->value_length;
    if (node->value + node->value_bytes > node->end) return false;
    node->children = Aligned(node->value + node->value_bytes);
    return true;
}

// A block begins with the VS_VERSION_INFO node and its fixed information.
bool IsVersionBlock(const uint8_t *block, size_t size) {
    NodeView root;
    return ReadNode(block, 0, size, &root) && root.key == "VS_VERSION_INFO" && root.value_bytes == sizeof(VS_FIXEDFILEINFO);
}

// The first RT_VERSION entry of a resource table.
std::optional<std::vector<uint8_t>> FromTable(const ResourceTable *table) {
    if (!table) return std::nullopt;
    for (uint32_t i = 0; i < table->count; ++i) {
        const ResourceEntry &e = table->entries[i];
        if (!e.type_name && e.type_id == uintptr_t(RT_VERSION)) return std::vector<uint8_t>(e.data, e.data + e.size);
    }
    return std::nullopt;
}

// The version section of a shared library file, read from its section headers.
std::optional<std::vector<uint8_t>> FromLibraryFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    in.seekg(std::streamoff(header.e_shoff));
    if (!in.read(reinterpret_cast<char *>(sections.data()), std::streamsize(sections.size() * sizeof(Elf64_Shdr))))
        return std::nullopt;
    const Elf64_Shdr &names = sections[header.e_shstrndx];
    std::string table(names.sh_size, '\0');
    in.seekg(std::streamoff(names.sh_offset));
    if (!in.read(table.data(), std::streamsize(table.size()))) return std::nullopt;
    for (const Elf64_Shdr &s : sections) {
        if (s.sh_name >= table.size() || std::strcmp(table.c_str() + s.sh_name, kVersionSection) != 0) continue;
        if (s.sh_type == SHT_NOBITS || s.sh_size > 0x10000) return std::nullopt;
        std::vector<uint8_t> block(s.sh_size);
        in.seekg(std::streamoff(s.sh_offset));
        if (!in.read(reinterpret_cast<char *>(block.data()), std::streamsize(block.size()))) return std::nullopt;
        return block;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ResourceFor(LPCSTR file) {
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
    std::optional<std::vector<uint8_t>> block;
    {
        std::lock_guard<std::mutex> g(g_versions_lock);
        auto it = g_versions.find(host->lexically_normal().string());
        if (it != g_versions.end()) block = it->second;
    }
    if (!block) block = FromTable(ProgramResources(FileNameOf(file)));
    if (!block) block = FromLibraryFile(*host);
    if (!block || !IsVersionBlock(block->data(), block->size())) {
        SetError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    return block;
}

// The block as the caller gets it: the resource, then room for the ANSI texts.
size_t CopySize(const std::vector<uint8_t> &resource) { return 2 * Aligned(resource.size()); }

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
    g_versions[host->lexically_normal().string()] = BlockOf(resource);
}

void ResetVersionResources() {
    std::lock_guard<std::mutex> g(g_versions_lock);
    g_versions.clear();
}

}  // namespace win32

using namespace win32;

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    auto block = ResourceFor(lptstrFilename);
    return block ? DWORD(CopySize(*block)) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    auto block = ResourceFor(lptstrFilename);
    if (!block) return FALSE;
    if (!lpData || dwLen < CopySize(*block)) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(lpData, 0, CopySize(*block));
    std::memcpy(lpData, block->data(), block->size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID *lplpBuffer, PUINT puLen) {
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
    auto *block = static_cast<const uint8_t *>(pBlock);
    WORD size;
    std::memcpy(&size, block, sizeof size);
    if (!IsVersionBlock(block, size)) return FALSE;
    NodeView node;
    ReadNode(block, 0, size, &node);
    // Walk the path's keys down from the root, each among the children of the one before.
    std::string path = lpSubBlock;
    for (char &c : path) c = c == '/' ? '\\' : c;
    size_t from = 0;
    while (from < path.size()) {
        while (from < path.size() && path[from] == '\\') ++from;
        if (from >= path.size()) break;
        size_t to = path.find('\\', from);
        std::string key = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        from = to == std::string::npos ? path.size() : to;
        bool found = false;
        for (size_t at = node.children; at < node.end;) {
            NodeView child;
            if (!ReadNode(block, at, node.end, &child)) break;
            if (EqualNoCase(child.key, key)) {
                node = child;
                found = true;
                break;
            }
            at = Aligned(child.end);
        }
        if (!found) return FALSE;
    }
    if (node.type == kText && node.value_length > 0) {
        // The text's ANSI form, at the same place in the room behind the block.
        auto *ansi = const_cast<char *>(reinterpret_cast<const char *>(block)) + Aligned(size) + node.value;
        std::u16string wide;
        for (size_t i = 0; i + 1 < node.value_length; ++i)
            wide.push_back(char16_t(block[node.value + 2 * i] | block[node.value + 2 * i + 1] << 8));
        std::string text = WideToAnsi(wide);
        std::memcpy(ansi, text.c_str(), text.size() + 1);
        *lplpBuffer = ansi;
        if (puLen) *puLen = UINT(text.size() + 1);
        return TRUE;
    }
    *lplpBuffer = const_cast<uint8_t *>(block + node.value);
    if (puLen) *puLen = node.value_length;
    return TRUE;
}
