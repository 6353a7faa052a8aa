// Device discovery: from the identity an application used (a DirectSound device GUID, an endpoint
// id, a wave device number) to an opened driver-client device of the card that the driver lets the
// process have, or null. Lookups run on the application's threads, one at a time.
#pragma once
#include <windows.h>

#include "quor_client.h"

// The context of the DirectSound device enumeration.
struct DeviceSearchContext {
    ULONG dataFlow;  // 0 render, 1 capture
    GUID device;
    char endpointId[260];
    char resultPath[512];  // empty when nothing matched
};

extern DeviceSearchContext g_DeviceSearchContext;

// The policy reply's bits.
enum HookPolicyBits : ULONG {
    kPolicyMeasurementAllowed = 1u << 0,
    kPolicyFakeEax30 = 1u << 1,
    kPolicyTranslateEax30 = 1u << 2,
    kPolicyFakeEax40 = 1u << 3,
    kPolicyFakeEax50 = 1u << 4,
};
const ULONG kPolicyRefused = 0xFFFFFFFF;

// The wave-device interface name is read into a buffer of this many bytes.
const ULONG kWaveInterfaceBytes = 512;

// The device on the record's path, when the driver accepts the process; the caller owns it.
IQuorDevice *GetQuorDeviceFromSymbolicData(QuorDevicePathRecord *record);
IQuorDevice *GetQuorDeviceForWave(UINT deviceId, bool isWaveOut);
IQuorDevice *GetQuorDeviceForDirectSound(bool isRender, const GUID *device);
IQuorDevice *GetQuorDeviceForEndpoint(const WCHAR *endpointId);
// Fills g_DeviceSearchContext; its result path stays empty when nothing matched.
void EnumDirectSoundDevices(bool isRender, const GUID *device, const WCHAR *endpointId);
// The DLL's unload: frees what the lookups keep for the process's life.
void ReleaseDiscovery();
// Whether the render endpoint's form factor is S/PDIF.
bool IsDigitalOut(const GUID *endpoint);
