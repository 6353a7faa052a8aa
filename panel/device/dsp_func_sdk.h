// The DSP-function facade: free functions over the device-server wrappers.
#pragma once
#include <afx.h>

class CDSPFuncSDK {
public:
    // The card's auxiliary power: *out = 1 when it reads connected, 0 otherwise; whether it read.
    static BOOL IsPCIePowerPlugged(int *out);
    // Whether the auxiliary power state can be read at all.
    static BOOL IsPCIePowerSupported();
    // The vendor, device and subsystem parts of a device instance id; TRUE when any was found.
    static BOOL ParseHardwareId(const CString &id, CString *vendor, CString *device, CString *subsystem);
    // "VEN_%s&DEV_%s&SUBSYS_%s" of the card, built once; whether it is non-empty.
    static BOOL GetHardwareId(CString *out);
};
