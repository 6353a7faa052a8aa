// Installing a test driver on the machine as an installer does: the DLL in its folder, its COM
// class with the module, and the entry in the ASIO driver list.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "machine/machine_root.h"

namespace asiotest {

inline const std::string kFolder = "C:\\Program Files\\KlevraTest\\";

inline void SetString(HKEY root, const std::string &path, const char *value, const std::string &text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
    RegSetValueExA(key, *value ? value : NULL, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(key);
}

// The built DLL copied into the folder under `file`.
inline void Install(machine::MachineRoot &root, const char *built, const std::string &file) {
    const std::string name = kFolder + file;
    auto target = *root.HostPath(std::u16string(name.begin(), name.end()));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(built, target);
}

inline void Register(const std::string &name, const std::string &clsid, const std::string &file) {
    SetString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid, "", name);
    SetString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "", kFolder + file);
    SetString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\" + name, "CLSID", clsid);
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\" + name, "Description", name + " driver");
}

}  // namespace asiotest
