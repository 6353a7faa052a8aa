// Where the machine's registry keeps a device's "Settings" key: below the device's driver key in
// the class key, where the driver opens it.
#pragma once
#include <wdm.h>

#include <string>

namespace testnodes {

inline NTSTATUS DeviceSettingsPath(PDEVICE_OBJECT pdo, std::u16string *path) {
    WCHAR name[128] = {};
    ULONG length = 0;
    const NTSTATUS status = IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, sizeof(name), name, &length);
    if (!NT_SUCCESS(status)) return status;
    *path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
            std::u16string(reinterpret_cast<const char16_t *>(name)) + u"\\Settings";
    return STATUS_SUCCESS;
}

}  // namespace testnodes
