#include "mixer_names.h"

#include <string>

namespace paneltest {

void RegisterCardMediaNames() {
    static const struct {
        const char *guid;
        const char *name;
    } kNames[] = {
        {"{3EC8502B-5D89-4D2D-A78A-FF45CA18A3B7}", "Stereo Mix"},
        {"{F35C2296-20FF-46E8-BDAF-56B5DDFC9CFB}", "ALT In"},
        {"{AF24C5CC-A32D-479F-9FFB-BFD00E135BA9}", "Aux"},
        {"{E9E1310D-3D9E-4B83-AA92-B6A2EC208B8C}", "Front Mic"},
        {"{3A8FE731-DA60-4BD7-AD6F-7E16E40C8A84}", "Video"},
        {"{32E06BEE-BD20-48B8-9552-E5240EAF05BC}", "TV Tuner"},
        {"{E23E291E-1B5B-4657-B046-0190383ABCA1}", "Monitoring"},
    };
    for (const auto &n : kNames) {
        const std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\") + n.guid;
        HKEY k = NULL;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL) != ERROR_SUCCESS)
            continue;
        RegSetValueExA(k, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(n.name), DWORD(strlen(n.name) + 1));
        RegCloseKey(k);
    }
}

}  // namespace paneltest
