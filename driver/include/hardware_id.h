// The card's PCI identity as the driver reads it from its hardware id.
#pragma once
#include <wdm.h>

// The controller maker's vendor id, for a hardware id without a "VEN_" token (a build setting).
#ifndef KLEVRA_DEFAULT_VENDOR_ID
#define KLEVRA_DEFAULT_VENDOR_ID 0x6A4B
#endif
#define KLEVRA_DEFAULT_DEVICE_ID 0x4980

struct HardwareIdRecord {
    USHORT Vendor;
    USHORT Device;
    USHORT SubsystemVendor;
    USHORT SubsystemDevice;
};

// Vendor and device as built in, both subsystem fields 0.
void InitHardwareIdRecord(HardwareIdRecord *Record);
// Scans one hardware id ("PCI\VEN_vvvv&DEV_dddd&SUBSYS_DDDDVVVV&REV_rr") of Length characters; a
// missing token leaves its field and the following ones as they were.
void ParseHardwareId(PCWSTR Text, ULONG Length, HardwareIdRecord *Record);
// The first string of the device's hardware ids, parsed into Record. Returns the property query's
// status (a missing token is no failure).
NTSTATUS ReadHardwareId(PDEVICE_OBJECT DeviceObject, HardwareIdRecord *Record);
