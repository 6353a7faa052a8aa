// The names and states that a device writes into the audio service's endpoints of its own wave
// filter (Windows Vista and later), so that the Sound control panel shows the driver's names. The
// work is done once per configuration: the device's change setting says what to write, its done
// setting records that it was written. The digital, converter and wave-in devices share this code
// and differ only by their EndpointDevice record. PASSIVE_LEVEL except where noted.
#pragma once
#include <wdm.h>

#include "periodic_timer.h"
#include "pool_tags.h"

// Bits of the update mask.
const ULONG kEndpointWritePortName = 0x1;
const ULONG kEndpointWriteDeviceState = 0x2;
const ULONG kEndpointWriteJackName = 0x8;

// Two seconds in interrupt-time units (100 ns): the audio service makes its endpoints after the
// device starts.
const ULONGLONG kEndpointWriteDelay = 20000000;

// What one device writes, and where.
struct EndpointDevice {
    BOOLEAN Capture;           // the store: "...\Capture" when set, "...\Render" otherwise
    PCWSTR SubdeviceName;      // the wave filter in lower case ("ab_wave")
    PCWSTR MaskSetting;        // "DigitalChangeMMDev"
    ULONG MaskDefaultOnVista;  // the mask's default on level 1; 0 on other levels
    PCWSTR DoneSetting;        // "DigitalChangeMMDevDone"
    PCWSTR PortNameSetting;    // REG_SZ, at most 512 bytes
    PCWSTR PortNameDefault;
    PCWSTR DeviceStateSetting;  // REG_DWORD
    PCWSTR JackNameSetting;     // REG_SZ, at most 128 bytes
    PCWSTR JackNameDefault;
    // The done setting is written (and the mask cleared) after a matching write only on systems
    // before Windows 7; elsewhere always.
    BOOLEAN DoneOnlyBeforeWindows7;
    ULONG PoolTag;     // of the write's buffers
    ULONG DeviceSlot;  // the device's slot in the device record, where the delayed write finds it
};

// The digital output device's record ("AB_Wave", render store, pool tag 'WAVE').
extern const EndpointDevice kDigitalEndpointDevice;

// The strings and values prepared at set-up; kept by the miniport.
struct EndpointNames {
    ULONG UpdateMask;  // 0: nothing to write
    ULONG DeviceState;
    WCHAR PortName[256];
    WCHAR JackName[64];
    WCHAR HardwareId[1024];  // first hardware id, lower case, backslashes turned into '#'
    WCHAR InstanceId[64];    // the bus instance id, lower case
};

// The mask as the settings give it: 0 when the done setting is non-zero, else the mask setting
// (default MaskDefaultOnVista on level 1, 0 elsewhere).
ULONG ReadEndpointUpdateMask(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device);

// Fills Names (except UpdateMask) from the device's ids and its settings: port name, device state
// (default 1) and jack name; an empty name setting keeps the default.
void LoadEndpointNames(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device, EndpointNames *Names);

// Writes what the mask asks into every endpoint of the store whose filter path names this device's
// wave filter. STATUS_UNSUCCESSFUL and nothing written unless the level is 1 and the mask is
// non-zero; without a hardware id the done setting is written so that the work is not retried.
// A pass that finds no endpoint of the filter leaves the mask set for the next trigger.
NTSTATUS WriteEndpointNames(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device, EndpointNames *Names);

// The write two seconds after the device started, through the device's periodic timer and a work
// item. The work item finds the device's miniport in the device record and asks its
// IProposedFormatNotify to write, so a miniport removed in the meantime is not touched.
struct EndpointDelayedWrite {
    PPERIODICTIMER Timer;  // referenced while registered
    ULONG Registration;    // timer slot, kEndpointDelayNone when none
    ULONGLONG RegisteredAt;
    PDEVICE_OBJECT DeviceObject;
    ULONG DeviceSlot;
};
const ULONG kEndpointDelayNone = ULONG(-1);

// Delay must be zeroed (or cancelled) before. STATUS_UNSUCCESSFUL when the device has no periodic
// timer or the timer is full; nothing is kept then.
NTSTATUS StartDelayedEndpointWrite(EndpointDelayedWrite *Delay, PDEVICE_OBJECT DeviceObject, ULONG DeviceSlot);
// Removes a still-registered tick and releases the timer; once it returns no tick runs. Called by
// the owner's destructor.
void CancelDelayedEndpointWrite(EndpointDelayedWrite *Delay);
