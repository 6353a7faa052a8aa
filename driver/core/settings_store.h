// The driver's settings: values under the device's driver key, sub key "Settings" (optionally one
// level deeper), and three helpers that reach outside it. No cache: every call opens the keys,
// does one access and closes them. PASSIVE_LEVEL only.
#pragma once
#include <wdm.h>

enum SettingsOp : ULONG {
    kSettingsRead = 1,
    kSettingsWrite = 2,
};

// op 1 reads into Data (Size bytes; a shorter stored value replaces only the first bytes, a missing
// one or any failure leaves Data untouched), op 2 writes; Type is REG_SZ, REG_BINARY or REG_DWORD.
// Any other op only opens (creating) the keys.
NTSTATUS AccessSettingsValue(PDEVICE_OBJECT DeviceObject, ULONG Op, PCWSTR SubKeyName, PCWSTR ValueName, ULONG Type,
                             PVOID Data, ULONG Size);
// The same with no sub key and REG_BINARY: the form of nearly every numeric setting.
NTSTATUS AccessSettingsBinary(PDEVICE_OBJECT DeviceObject, ULONG Op, PVOID Data, ULONG Size, PCWSTR ValueName);

// Whether an absolute registry key ("\Registry\Machine\...") opens for reading.
NTSTATUS ReadAbsoluteRegistryValue(PCWSTR KeyPath);
// Reads (op 1) or writes (op 2) one value under an absolute key path (and SubKey when given).
NTSTATUS AccessAbsoluteRegistryValue(PCWSTR KeyPath, ULONG Op, PCWSTR SubKey, PCWSTR ValueName, ULONG Type, PVOID Data,
                                     ULONG Size);

// The device's instance id, at most 128 bytes with its terminator; OutLength (when given) gets the
// id's byte count even when it does not fit.
#define DEVICE_INSTANCE_ID_MAX_BYTES 128
NTSTATUS QueryDeviceInstanceId(PDEVICE_OBJECT DeviceObject, PWSTR Out, ULONG *OutLength);
// Writes *Value to the PCI latency-timer register (configuration offset 0x0D).
NTSTATUS WritePciLatencyTimer(PDEVICE_OBJECT DeviceObject, PUCHAR Value);
