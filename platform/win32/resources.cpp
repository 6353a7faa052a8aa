// Resources: the tables modules carry (resource_table.h), found by type, name and language the
// way FindResource answers, with the Win32 errors of a failed search.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "win32/internal.h"
#include "win32/resource_table.h"

namespace win32 {
namespace {

std::mutex g_tables_lock;
std::vector<const ResourceTable *> &Tables() {
    static std::vector<const ResourceTable *> tables;
    return tables;
}

const ResourceTable *TableNamed(const std::string &file) {
    std::lock_guard<std::mutex> g(g_tables_lock);
    for (const ResourceTable *t : Tables())
        if (EqualNoCase(t->module, file)) return t;
    return nullptr;
}

// A resource name or type as the caller gave it: an id (MAKEINTRESOURCE, or "#123") or a name.
struct Key {
    bool numeric = false;
    uint16_t id = 0;
    std::string name;
};

Key KeyOf(LPCSTR text) {
    Key k;
    if (IS_INTRESOURCE(text)) {
        k.numeric = true;
        k.id = uint16_t(uintptr_t(text));
    } else if (text[0] == '#') {
        k.numeric = true;
        k.id = uint16_t(std::strtoul(text + 1, nullptr, 10));
    } else {
        for (const char *c = text; *c; ++c) k.name += char(std::toupper(static_cast<unsigned char>(*c)));
    }
    return k;
}

bool Matches(const Key &k, const char *name, uint16_t id) {
    return k.numeric ? (!name && id == k.id) : (name && k.name == name);
}

}  // namespace

void RegisterResourceTable(const ResourceTable *table) {
    std::lock_guard<std::mutex> g(g_tables_lock);
    Tables().push_back(table);
}

void UnregisterResourceTable(const ResourceTable *table) {
    std::lock_guard<std::mutex> g(g_tables_lock);
    auto &t = Tables();
    t.erase(std::remove(t.begin(), t.end(), table), t.end());
}

const ResourceTable *ProgramResources(const std::string &file_name) { return TableNamed(file_name); }

// The table of a module handle: the program's own (by its file name) for NULL or the process's
// handle, a loaded library's exported table, or a registered in-process module's table by name.
const ResourceTable *ResourcesOf(HMODULE module, DWORD *error) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    auto p = CurrentProcessRecord();
    if (!module || (p && module == reinterpret_cast<HMODULE>(p.get()))) {
        if (!p) return nullptr;
        // A program image carries its table as a library does; the process reads its own instance.
        if (void *image = ProcessImageLibrary(p->process->Id(), p->image_path)) {
            using Getter = const ResourceTable *(*)();
            auto get = reinterpret_cast<Getter>(dlsym(image, "KlevraModuleResources"));
            if (const ResourceTable *table = get ? get() : nullptr) return table;
        }
        return TableNamed(p->ImageName());
    }
    void *library = nullptr;
    std::string name;
    if (!ModuleIdentity(module, &library, &name)) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (library) {
        using Getter = const ResourceTable *(*)();
        auto get = reinterpret_cast<Getter>(dlsym(library, "KlevraModuleResources"));
        return get ? get() : nullptr;
    }
    return TableNamed(name);
}

}  // namespace win32

using namespace win32;

HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    if (!lpType || !lpName) {
        SetError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    DWORD error = 0;
    const ResourceTable *table = ResourcesOf(hModule, &error);
    if (!table) {
        SetError(error);
        return NULL;
    }
    Key type = KeyOf(lpType), name = KeyOf(lpName);
    bool type_found = false, name_found = false;
    const ResourceEntry *neutral = nullptr;
    for (uint32_t i = 0; i < table->count; ++i) {
        const ResourceEntry &e = table->entries[i];
        if (!Matches(type, e.type_name, e.type_id)) continue;
        type_found = true;
        if (!Matches(name, e.name, e.id)) continue;
        name_found = true;
        // Language 0 (neutral) takes any entry, the first of the script.
        if (wLanguage == 0 || e.language == wLanguage) return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(&e));
        if (!neutral && (e.language & 0x3FF) == (wLanguage & 0x3FF)) neutral = &e;
    }
    if (neutral) return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(neutral));
    SetError(!type_found ? ERROR_RESOURCE_TYPE_NOT_FOUND
                         : !name_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
    return NULL;
}

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) { return FindResourceExA(hModule, lpType, lpName, 0); }

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return const_cast<unsigned char *>(reinterpret_cast<const ResourceEntry *>(hResInfo)->data);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const ResourceEntry *>(hResInfo)->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
