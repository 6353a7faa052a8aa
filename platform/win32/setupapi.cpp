// SetupAPI over the machine's device interfaces.
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "machine/device_interfaces.h"
#include "win32/internal.h"

namespace win32 {
namespace {

struct Interface {
    GUID interface_class;
    std::string path;      // "\\?\..."
    std::string instance;  // the device instance id, "PCI\VEN_...\<instance>"
};

class DeviceInfoSet : public Object {
public:
    const char *Kind() const override { return "DeviceInfoSet"; }
    std::vector<Interface> interfaces;
    std::vector<std::string> devices;  // instance ids in the order their first interface came
};

// "\\?\PCI#VEN_1102&DEV_0008#4&1A2B&0&00E0#{guid}\ref" -> "PCI\VEN_1102&DEV_0008\4&1A2B&0&00E0"
std::string InstanceOf(const std::string &path) {
    std::string s = path.substr(4, path.find("#{") == std::string::npos ? std::string::npos : path.find("#{") - 4);
    for (char &c : s) c = c == '#' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO set) {
    auto s = Lookup<DeviceInfoSet>(static_cast<HANDLE>(set));
    if (!s) SetError(ERROR_INVALID_HANDLE);
    return s;
}

// The class's interfaces, those of one device instance alone when `only` is given.
void ListClass(DeviceInfoSet &set, const GUID &interface_class, const char *only) {
    machine::GuidBytes bytes;
    std::memcpy(bytes.data(), &interface_class, sizeof bytes);
    for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(bytes)) {
        Interface i{interface_class, WideToAnsi(path), ""};
        i.instance = InstanceOf(i.path);
        if (only && !EqualNoCase(i.instance, only)) continue;
        if (std::find(set.devices.begin(), set.devices.end(), i.instance) == set.devices.end())
            set.devices.push_back(i.instance);
        set.interfaces.push_back(std::move(i));
    }
}

}  // namespace
}  // namespace win32

using namespace win32;

HDEVINFO SetupDiGetClassDevsA(const GUID *ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    // Device setup classes (without DIGCF_DEVICEINTERFACE) are not kept by the machine.
    if (!(Flags & DIGCF_DEVICEINTERFACE) || (!ClassGuid && !(Flags & DIGCF_ALLCLASSES))) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (Enumerator && *Enumerator) {
        bool known = false;
        for (const std::u16string &path : machine::DeviceInterfaceList::Current().EnumerateAll())
            known = known || EqualNoCase(InstanceOf(WideToAnsi(path)), Enumerator);
        if (!known) {
            SetError(DWORD(ERROR_NO_SUCH_DEVINST));
            return INVALID_HANDLE_VALUE;
        }
    } else {
        Enumerator = nullptr;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    if (ClassGuid && !(Flags & DIGCF_ALLCLASSES)) ListClass(*set, *ClassGuid, Enumerator);
    SetError(ERROR_SUCCESS);
    return InsertHandle(set);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (!SetOf(DeviceInfoSet)) return FALSE;
    return CloseHandle(static_cast<HANDLE>(DeviceInfoSet));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    auto set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (MemberIndex >= set->devices.size()) {
        SetError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInfoData->ClassGuid = GUID{};
    DeviceInfoData->DevInst = MemberIndex + 1;
    DeviceInfoData->Reserved = MemberIndex;
    return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    auto set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA) ||
        DeviceInfoData->Reserved >= set->devices.size()) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string &id = set->devices[DeviceInfoData->Reserved];
    if (RequiredSize) *RequiredSize = DWORD(id.size() + 1);
    if (!DeviceInstanceId || DeviceInstanceIdSize < id.size() + 1) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(DeviceInstanceId, id.c_str(), id.size() + 1);
    return TRUE;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID *InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    auto set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    if (!InterfaceClassGuid || !DeviceInterfaceData ||
        DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetError(!InterfaceClassGuid ? ERROR_INVALID_PARAMETER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const std::string *device = nullptr;
    if (DeviceInfoData) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA) || DeviceInfoData->Reserved >= set->devices.size()) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        device = &set->devices[DeviceInfoData->Reserved];
    }
    DWORD seen = 0;
    for (size_t i = 0; i < set->interfaces.size(); ++i) {
        const Interface &it = set->interfaces[i];
        if (!IsEqualGUID(it.interface_class, *InterfaceClassGuid)) continue;
        if (device && it.instance != *device) continue;
        if (seen++ != MemberIndex) continue;
        DeviceInterfaceData->InterfaceClassGuid = it.interface_class;
        DeviceInterfaceData->Flags = SPINT_ACTIVE;
        DeviceInterfaceData->Reserved = i;
        return TRUE;
    }
    SetError(ERROR_NO_MORE_ITEMS);
    return FALSE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
    auto set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        DeviceInterfaceData->Reserved >= set->interfaces.size()) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((DeviceInterfaceDetailData == nullptr) != (DeviceInterfaceDetailDataSize == 0)) {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const Interface &it = set->interfaces[DeviceInterfaceData->Reserved];
    const DWORD needed = DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + it.path.size() + 1);
    if (RequiredSize) *RequiredSize = needed;
    if (DeviceInfoData) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
            SetError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        size_t index = std::find(set->devices.begin(), set->devices.end(), it.instance) - set->devices.begin();
        DeviceInfoData->ClassGuid = GUID{};
        DeviceInfoData->DevInst = DWORD(index + 1);
        DeviceInfoData->Reserved = index;
    }
    if (!DeviceInterfaceDetailData) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (DeviceInterfaceDetailDataSize < needed) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The path runs past the one-character array the record declares.
    char *out = reinterpret_cast<char *>(DeviceInterfaceDetailData) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    std::memcpy(out, it.path.c_str(), it.path.size() + 1);
    return TRUE;
}
