#include "hardware_id.h"

#include <portcls.h>

#include "pool_tags.h"

namespace {

const ULONG kHardwareIdBufferBytes = 2048;
const ULONG kHardwareIdTag = KlevraPoolTag("HwId");

// Position of Token in Text[From, Length), or Length when it is not there.
ULONG FindToken(PCWSTR Text, ULONG Length, ULONG From, PCWSTR Token, ULONG TokenLength) {
    for (ULONG i = From; i + TokenLength <= Length; ++i) {
        ULONG k = 0;
        while (k < TokenLength && Text[i + k] == Token[k]) ++k;
        if (k == TokenLength) return i;
    }
    return Length;
}

// Up to Digits hexadecimal characters from Text[At] (fewer where the text ends).
ULONG ReadHex(PCWSTR Text, ULONG Length, ULONG At, ULONG Digits) {
    UNICODE_STRING digits;
    ULONG count = (Length - At < Digits) ? Length - At : Digits;
    digits.Buffer = const_cast<PWSTR>(Text + At);
    digits.Length = USHORT(count * sizeof(WCHAR));
    digits.MaximumLength = digits.Length;
    ULONG value = 0;
    if (!NT_SUCCESS(RtlUnicodeStringToInteger(&digits, 16, &value))) value = 0;
    return value;
}

}  // namespace

void InitHardwareIdRecord(HardwareIdRecord *Record) {
    Record->Vendor = KLEVRA_DEFAULT_VENDOR_ID;
    Record->Device = KLEVRA_DEFAULT_DEVICE_ID;
    Record->SubsystemVendor = 0;
    Record->SubsystemDevice = 0;
}

void ParseHardwareId(PCWSTR Text, ULONG Length, HardwareIdRecord *Record) {
    ULONG at = FindToken(Text, Length, 0, L"VEN_", 4);
    if (at == Length) return;
    at += 4;
    Record->Vendor = USHORT(ReadHex(Text, Length, at, 4));

    at = FindToken(Text, Length, at, L"DEV_", 4);
    if (at == Length) return;
    at += 4;
    Record->Device = USHORT(ReadHex(Text, Length, at, 4));

    at = FindToken(Text, Length, at, L"SUBSYS_", 7);
    if (at == Length) return;
    at += 7;
    // The text names the subsystem device first and the subsystem vendor last.
    ULONG subsystem = ReadHex(Text, Length, at, 8);
    Record->SubsystemVendor = USHORT(subsystem & 0xFFFF);
    Record->SubsystemDevice = USHORT(subsystem >> 16);
}

NTSTATUS ReadHardwareId(PDEVICE_OBJECT DeviceObject, HardwareIdRecord *Record) {
    PAGED_CODE();
    PWSTR ids = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, kHardwareIdBufferBytes, kHardwareIdTag));
    if (ids == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(ids, kHardwareIdBufferBytes);

    ULONG resultLength = 0;
    NTSTATUS ntStatus =
        PcGetDeviceProperty(DeviceObject, DevicePropertyHardwareID, kHardwareIdBufferBytes, ids, &resultLength);
    if (NT_SUCCESS(ntStatus) && ids[0] != 0) {
        // Only the first string of the list; the buffer's last character stays a terminator.
        const ULONG maxChars = kHardwareIdBufferBytes / sizeof(WCHAR) - 1;
        ULONG length = 0;
        while (length < maxChars && ids[length] != 0) ++length;
        ParseHardwareId(ids, length, Record);
    }
    ExFreePoolWithTag(ids, kHardwareIdTag);
    return ntStatus;
}
