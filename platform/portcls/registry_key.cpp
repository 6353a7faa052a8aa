// IRegistryKey over a kernel registry handle: the driver's software key of the adapter, a key the
// caller names, or a sub key of either.
#include "adapter_device.h"

namespace pcimpl {
namespace {

class CRegistryKey final : public IRegistryKey, public Object {
public:
    explicit CRegistryKey(HANDLE key) : Object(kTagRegistryKey), key_(key) {}
    ~CRegistryKey() override {
        if (key_ != nullptr) ZwClose(key_);
    }

    PCIMPL_UNKNOWN

    NTSTATUS QueryKey(KEY_INFORMATION_CLASS c, PVOID info, ULONG length, PULONG result) override {
        PAGED_CODE();
        return ZwQueryKey(key_, c, info, length, result);
    }
    NTSTATUS EnumerateKey(ULONG index, KEY_INFORMATION_CLASS c, PVOID info, ULONG length, PULONG result) override {
        PAGED_CODE();
        return ZwEnumerateKey(key_, index, c, info, length, result);
    }
    NTSTATUS QueryValueKey(PUNICODE_STRING name, KEY_VALUE_INFORMATION_CLASS c, PVOID info, ULONG length,
                           PULONG result) override {
        PAGED_CODE();
        return ZwQueryValueKey(key_, name, c, info, length, result);
    }
    NTSTATUS EnumerateValueKey(ULONG index, KEY_VALUE_INFORMATION_CLASS c, PVOID info, ULONG length,
                               PULONG result) override {
        PAGED_CODE();
        return ZwEnumerateValueKey(key_, index, c, info, length, result);
    }
    NTSTATUS SetValueKey(PUNICODE_STRING name, ULONG type, PVOID data, ULONG size) override {
        PAGED_CODE();
        return ZwSetValueKey(key_, name, 0, type, data, size);
    }
    NTSTATUS QueryRegistryValues(PVOID, PVOID) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS NewSubKey(IRegistryKey **sub, PUNKNOWN, ACCESS_MASK access, PUNICODE_STRING name, ULONG options,
                       PULONG disposition) override {
        PAGED_CODE();
        if (sub == nullptr) return STATUS_INVALID_PARAMETER;
        *sub = nullptr;
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, key_, nullptr);
        HANDLE handle = nullptr;
        NTSTATUS status = ZwCreateKey(&handle, access, &attributes, 0, nullptr, options, disposition);
        if (!NT_SUCCESS(status)) return status;
        return Wrap(handle, sub);
    }
    NTSTATUS DeleteKey() override {
        PAGED_CODE();
        return ZwDeleteKey(key_);
    }

    static NTSTATUS Wrap(HANDLE handle, IRegistryKey **out) {
        auto *key = new (kTagRegistryKey) CRegistryKey(handle);
        if (key == nullptr) {
            ZwClose(handle);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        *out = key;
        return STATUS_SUCCESS;
    }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IRegistryKey) return Hand(static_cast<IRegistryKey *>(this), out);
        return STATUS_INVALID_PARAMETER;
    }

    HANDLE key_;
};

}  // namespace
}  // namespace pcimpl

NTSTATUS PcNewRegistryKey(PREGISTRYKEY *OutRegistryKey, PUNKNOWN, ULONG RegistryKeyType, ACCESS_MASK DesiredAccess,
                          PVOID DeviceObject, PVOID, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                          PULONG Disposition) {
    PAGED_CODE();
    if (OutRegistryKey == nullptr) return STATUS_INVALID_PARAMETER;
    *OutRegistryKey = nullptr;
    HANDLE handle = nullptr;
    NTSTATUS status;
    if (RegistryKeyType == GeneralRegistryKey) {
        if (ObjectAttributes == nullptr) return STATUS_INVALID_PARAMETER;
        status = ZwCreateKey(&handle, DesiredAccess, ObjectAttributes, 0, nullptr, CreateOptions, Disposition);
    } else if (RegistryKeyType == DriverRegistryKey) {
        pcimpl::AdapterDeviceHeader *h = pcimpl::HeaderOf(static_cast<PDEVICE_OBJECT>(DeviceObject));
        if (h == nullptr) return STATUS_INVALID_PARAMETER;
        status = IoOpenDeviceRegistryKey(h->physicalDevice, PLUGPLAY_REGKEY_DRIVER, DesiredAccess, &handle);
        if (NT_SUCCESS(status) && Disposition != nullptr) *Disposition = REG_OPENED_EXISTING_KEY;
    } else {
        return STATUS_NOT_SUPPORTED;
    }
    if (!NT_SUCCESS(status)) return status;
    return pcimpl::CRegistryKey::Wrap(handle, OutRegistryKey);
}
