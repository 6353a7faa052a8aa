// Finds whether an audio endpoint of the system's endpoint store belongs to one of this driver's
// wave filters. Shared by the digital, converter and wave-in devices.
#pragma once
#include <wdm.h>

// STATUS_SUCCESS when Value (the endpoint's lower-case filter path) names the wave filter
// SubdeviceName of the device with HardwareId and InstanceId (both lower case, backslashes of the
// hardware id already turned into '#'); STATUS_UNSUCCESSFUL otherwise or when any string is empty.
NTSTATUS MatchEndpointFilterPath(PCWSTR Value, PCWSTR HardwareId, PCWSTR InstanceId, PCWSTR SubdeviceName);
