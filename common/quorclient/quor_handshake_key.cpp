// ReadQuorHandshakeKey: the device's driver key through its instance's "Driver" value.
#include "quor_handshake_key.h"

#include <stdio.h>
#include <string.h>

namespace {

// "\\?\PCI#VEN_..#..#{class}\ref" -> "PCI\VEN_..\..". False when the path has no such form.
bool InstanceIdOf(const char *path, char *instance, size_t size) {
    if (strncmp(path, "\\\\?\\", 4) != 0) return false;
    const char *start = path + 4;
    const char *end = strstr(start, "#{");
    if (end == NULL || size_t(end - start) >= size) return false;
    size_t n = 0;
    for (const char *c = start; c < end; ++c) instance[n++] = *c == '#' ? '\\' : *c;
    instance[n] = 0;
    return true;
}

void ReadHalf(HKEY settings, const char *name, ULONG *value) {
    BYTE data[sizeof(ULONG)] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegQueryValueExA(settings, name, NULL, &type, data, &size) == ERROR_SUCCESS && size == sizeof(data)) {
        memcpy(value, data, sizeof(data));
    }
}

}  // namespace

void ReadQuorHandshakeKey(const char *devicePath, ULONG *low, ULONG *high) {
    *low = kQuorFallbackKeyLow;
    *high = kQuorFallbackKeyHigh;
    char instance[MAX_PATH] = {};
    if (devicePath == NULL || !InstanceIdOf(devicePath, instance, sizeof(instance))) return;
    char keyName[MAX_PATH + 64] = {};
    snprintf(keyName, sizeof(keyName), "System\\CurrentControlSet\\Enum\\%s", instance);
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char driver[MAX_PATH] = {};
    DWORD size = sizeof(driver) - 1;
    const LONG read = RegQueryValueExA(key, "Driver", NULL, NULL, reinterpret_cast<LPBYTE>(driver), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return;
    snprintf(keyName, sizeof(keyName), "System\\CurrentControlSet\\Control\\Class\\%s\\Settings", driver);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    ReadHalf(key, "QuorKeyLow", low);
    ReadHalf(key, "QuorKeyHigh", high);
    RegCloseKey(key);
}
