#include "settings_store.h"

#include <portcls.h>

#include "pool_tags.h"

namespace {

const ULONG kHelperTag = KlevraPoolTag("help");
const ULONG kPartialHeaderBytes = 16;  // room for KEY_VALUE_PARTIAL_INFORMATION's fixed part

ULONG WideLength(PCWSTR Text) {
    ULONG n = 0;
    while (Text[n] != 0) ++n;
    return n;
}

// "Settings" (and SubKeyName under it) of the device's driver key, created when missing.
NTSTATUS OpenSettingsKey(PDEVICE_OBJECT DeviceObject, PCWSTR SubKeyName, PREGISTRYKEY *Driver, PREGISTRYKEY *Settings,
                         PREGISTRYKEY *Sub) {
    NTSTATUS ntStatus =
        PcNewRegistryKey(Driver, NULL, DriverRegistryKey, KEY_ALL_ACCESS, DeviceObject, NULL, NULL, 0, NULL);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, L"Settings");
    ntStatus = (*Driver)->NewSubKey(Settings, NULL, KEY_ALL_ACCESS, &name, REG_OPTION_NON_VOLATILE, NULL);
    if (!NT_SUCCESS(ntStatus) || SubKeyName == NULL) return ntStatus;

    RtlInitUnicodeString(&name, SubKeyName);
    return (*Settings)->NewSubKey(Sub, NULL, KEY_ALL_ACCESS, &name, REG_OPTION_NON_VOLATILE, NULL);
}

// Copies the stored data to Data when it fits in Size; the caller's buffer is otherwise untouched.
NTSTATUS QueryIntoCaller(PREGISTRYKEY Key, PCWSTR ValueName, PVOID Data, ULONG Size) {
    PKEY_VALUE_PARTIAL_INFORMATION info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(
        ExAllocatePoolWithTag(PagedPool, Size + kPartialHeaderBytes, kHelperTag));
    if (info == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, ValueName);
    ULONG resultLength = 0;
    NTSTATUS ntStatus =
        Key->QueryValueKey(&name, KeyValuePartialInformation, info, Size + kPartialHeaderBytes, &resultLength);
    if (NT_SUCCESS(ntStatus)) {
        if (info->DataLength > Size) {
            ntStatus = STATUS_UNSUCCESSFUL;
        } else {
            RtlCopyMemory(Data, info->Data, info->DataLength);
        }
    }
    ExFreePoolWithTag(info, kHelperTag);
    return ntStatus;
}

}  // namespace

NTSTATUS AccessSettingsValue(PDEVICE_OBJECT DeviceObject, ULONG Op, PCWSTR SubKeyName, PCWSTR ValueName, ULONG Type,
                             PVOID Data, ULONG Size) {
    PAGED_CODE();
    if (Type != REG_SZ && Type != REG_BINARY && Type != REG_DWORD) return STATUS_UNSUCCESSFUL;

    PREGISTRYKEY driverKey = NULL;
    PREGISTRYKEY settingsKey = NULL;
    PREGISTRYKEY subKey = NULL;
    NTSTATUS ntStatus = OpenSettingsKey(DeviceObject, SubKeyName, &driverKey, &settingsKey, &subKey);
    if (NT_SUCCESS(ntStatus)) {
        PREGISTRYKEY key = subKey != NULL ? subKey : settingsKey;
        if (Op == kSettingsRead) {
            ntStatus = QueryIntoCaller(key, ValueName, Data, Size);
        } else if (Op == kSettingsWrite) {
            UNICODE_STRING name;
            RtlInitUnicodeString(&name, ValueName);
            ntStatus = key->SetValueKey(&name, Type, Data, Size);
        }
    }
    if (subKey != NULL) subKey->Release();
    if (settingsKey != NULL) settingsKey->Release();
    if (driverKey != NULL) driverKey->Release();
    return ntStatus;
}

NTSTATUS AccessSettingsBinary(PDEVICE_OBJECT DeviceObject, ULONG Op, PVOID Data, ULONG Size, PCWSTR ValueName) {
    PAGED_CODE();
    return AccessSettingsValue(DeviceObject, Op, NULL, ValueName, REG_BINARY, Data, Size);
}

NTSTATUS ReadAbsoluteRegistryValue(PCWSTR KeyPath) {
    PAGED_CODE();
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, KeyPath);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE key = NULL;
    NTSTATUS ntStatus = ZwOpenKey(&key, KEY_READ, &attributes);
    if (NT_SUCCESS(ntStatus)) ZwClose(key);
    return ntStatus;
}

NTSTATUS AccessAbsoluteRegistryValue(PCWSTR KeyPath, ULONG Op, PCWSTR SubKey, PCWSTR ValueName, ULONG Type, PVOID Data,
                                     ULONG Size) {
    PAGED_CODE();
    if (KeyPath == NULL) return STATUS_UNSUCCESSFUL;
    if (Op != kSettingsRead && Op != kSettingsWrite) return STATUS_UNSUCCESSFUL;

    // "<key path>\<sub key>" when a sub key is given.
    PWSTR joined = NULL;
    UNICODE_STRING path;
    if (SubKey != NULL) {
        ULONG keyChars = WideLength(KeyPath);
        ULONG subChars = WideLength(SubKey);
        ULONG bytes = (keyChars + 1 + subChars + 1) * sizeof(WCHAR);
        if (bytes > 0xFFFE) return STATUS_UNSUCCESSFUL;
        joined = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes, kHelperTag));
        if (joined == NULL) return STATUS_UNSUCCESSFUL;
        RtlCopyMemory(joined, KeyPath, keyChars * sizeof(WCHAR));
        joined[keyChars] = L'\\';
        RtlCopyMemory(joined + keyChars + 1, SubKey, subChars * sizeof(WCHAR));
        joined[keyChars + 1 + subChars] = 0;
        RtlInitUnicodeString(&path, joined);
    } else {
        RtlInitUnicodeString(&path, KeyPath);
    }
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);

    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    HANDLE key = NULL;
    PKEY_VALUE_PARTIAL_INFORMATION info = NULL;
    UNICODE_STRING name;
    if (Op == kSettingsRead) {
        if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) goto Done;
        if (ValueName == NULL) {
            ntStatus = STATUS_SUCCESS;
            goto Done;
        }
        info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(
            ExAllocatePoolWithTag(PagedPool, Size + kPartialHeaderBytes, kHelperTag));
        if (info == NULL) goto Done;
        RtlInitUnicodeString(&name, ValueName);
        ULONG resultLength = 0;
        if (!NT_SUCCESS(ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, Size + kPartialHeaderBytes,
                                        &resultLength)))
            goto Done;
        if (Data != NULL && Size >= info->DataLength) RtlCopyMemory(Data, info->Data, info->DataLength);
        ntStatus = STATUS_SUCCESS;
    } else {
        if (!NT_SUCCESS(ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, NULL, REG_OPTION_NON_VOLATILE, NULL)))
            goto Done;
        RtlInitUnicodeString(&name, ValueName);
        if (NT_SUCCESS(ZwSetValueKey(key, &name, 0, Type, Data, Size))) ntStatus = STATUS_SUCCESS;
    }

Done:
    if (key != NULL) ZwClose(key);
    if (info != NULL) ExFreePoolWithTag(info, kHelperTag);
    if (joined != NULL) ExFreePoolWithTag(joined, kHelperTag);
    return ntStatus;
}

namespace {

// A synchronous PnP request to the top of the device's stack, prepared by SetUp.
template <typename SetUp>
NTSTATUS SendPnpToStack(PDEVICE_OBJECT DeviceObject, SetUp setUp, ULONG_PTR *Information) {
    *Information = 0;
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(DeviceObject);
    if (top == NULL) return STATUS_UNSUCCESSFUL;

    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK ioStatus;
    ioStatus.Status = STATUS_NOT_SUPPORTED;
    ioStatus.Information = 0;
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, NULL, 0, NULL, &event, &ioStatus);
    if (irp == NULL) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    setUp(IoGetNextIrpStackLocation(irp));

    NTSTATUS ntStatus = IoCallDriver(top, irp);
    if (ntStatus == STATUS_PENDING) {
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
        ntStatus = ioStatus.Status;
    }
    *Information = ioStatus.Information;
    ObDereferenceObject(top);
    return ntStatus;
}

}  // namespace

NTSTATUS QueryDeviceInstanceId(PDEVICE_OBJECT DeviceObject, PWSTR Out, ULONG *OutLength) {
    PAGED_CODE();
    if (DeviceObject == NULL || Out == NULL) return STATUS_UNSUCCESSFUL;

    ULONG_PTR information = 0;
    NTSTATUS ntStatus = SendPnpToStack(
        DeviceObject,
        [](PIO_STACK_LOCATION stack) {
            stack->MajorFunction = IRP_MJ_PNP;
            stack->MinorFunction = IRP_MN_QUERY_ID;
            stack->Parameters.QueryId.IdType = BusQueryInstanceID;
        },
        &information);
    PWSTR id = reinterpret_cast<PWSTR>(information);
    if (NT_SUCCESS(ntStatus)) {
        if (id == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            ULONG bytes = (WideLength(id) + 1) * sizeof(WCHAR);
            if (OutLength != NULL) *OutLength = bytes;
            if (bytes <= DEVICE_INSTANCE_ID_MAX_BYTES) {
                RtlCopyMemory(Out, id, bytes);
            } else {
                ntStatus = STATUS_BUFFER_TOO_SMALL;
            }
        }
    }
    if (id != NULL) ExFreePool(id);
    return ntStatus;
}

NTSTATUS WritePciLatencyTimer(PDEVICE_OBJECT DeviceObject, PUCHAR Value) {
    PAGED_CODE();
    if (DeviceObject == NULL || Value == NULL) return STATUS_UNSUCCESSFUL;
    ULONG_PTR information = 0;
    return SendPnpToStack(
        DeviceObject,
        [Value](PIO_STACK_LOCATION stack) {
            stack->MajorFunction = IRP_MJ_PNP;
            stack->MinorFunction = IRP_MN_WRITE_CONFIG;
            stack->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
            stack->Parameters.ReadWriteConfig.Buffer = Value;
            stack->Parameters.ReadWriteConfig.Offset = 0x0D;
            stack->Parameters.ReadWriteConfig.Length = 1;
        },
        &information);
}
