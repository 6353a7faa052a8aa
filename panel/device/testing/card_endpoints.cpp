#include "card_endpoints.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "mmaudio/audio_service.h"

namespace paneltest {

std::u16string ProgramFolder() {
    char path[MAX_PATH] = {};
    EXPECT_GT(GetModuleFileNameA(NULL, path, MAX_PATH), 0u);
    std::string folder(path);
    folder = folder.substr(0, folder.rfind('\\'));
    return std::u16string(folder.begin(), folder.end());
}

void AddCardEndpoint(const std::string &hardwareId, const CardEndpoint &e) {
    std::string device = hardwareId;
    for (char &c : device) c = c == '\\' ? '#' : char(std::tolower(static_cast<unsigned char>(c)));
    const std::string filter =
        "{1}.\\\\?\\" + device + "#4&1&0&00e0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\" + e.filter;
    const std::string key =
        std::string(e.kind == 1 ? mmaudio::kRenderEndpoints : mmaudio::kCaptureEndpoints) + "\\" + e.guid;
    HKEY endpoint, properties;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &endpoint, NULL),
              ERROR_SUCCESS);
    const DWORD active = 1;
    RegSetValueExA(endpoint, "DeviceState", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&active), sizeof active);
    ASSERT_EQ(RegCreateKeyExA(endpoint, "Properties", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &properties, NULL),
              ERROR_SUCCESS);
    auto text = [&](const char *name, const char *value) {
        if (value)
            RegSetValueExA(properties, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                           DWORD(std::strlen(value) + 1));
    };
    text(mmaudio::kFilterPathProperty, filter.c_str());
    text(mmaudio::kJackNameProperty, e.jackName);
    text(mmaudio::kPortNameProperty, e.portName);
    RegSetValueExA(properties, mmaudio::kFormFactorProperty, 0, REG_DWORD,
                   reinterpret_cast<const BYTE *>(&e.formFactor), sizeof e.formFactor);
    RegCloseKey(properties);
    RegCloseKey(endpoint);
}

}  // namespace paneltest
