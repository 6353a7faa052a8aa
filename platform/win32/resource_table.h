// The resource table of a module, as the resource compiler (rc/resource_compiler.py) emits it from
// the module's resource script: each entry is one resource in the binary form a program reads
// through FindResource/LoadResource/LockResource. A program's table registers itself under the
// program's file name; a DLL's is found through its exported KlevraModuleResources. Kept free of
// other headers: generated sources of DLLs include nothing else of the platform.
#pragma once
#include <cstdint>

namespace win32 {

struct ResourceEntry {
    const char *type_name;  // a named type ("WAVE"), or nullptr with type_id (RT_*)
    uint16_t type_id;
    const char *name;       // an upper-case name, or nullptr with id
    uint16_t id;
    uint16_t language;
    const unsigned char *data;
    uint32_t size;
};

struct ResourceTable {
    const char *module;  // file name of the module ("Tonvale.exe")
    const ResourceEntry *entries;
    uint32_t count;
};

// The table of a module's resources, looked up by module file name.
void RegisterResourceTable(const ResourceTable *table);
void UnregisterResourceTable(const ResourceTable *table);

struct ResourceRegistration {
    explicit ResourceRegistration(const ResourceTable *table) : table_(table) { RegisterResourceTable(table); }
    ~ResourceRegistration() { UnregisterResourceTable(table_); }
    ResourceRegistration(const ResourceRegistration &) = delete;
    ResourceRegistration &operator=(const ResourceRegistration &) = delete;

private:
    const ResourceTable *table_;
};

}  // namespace win32
