// The endpoint writer (see the header).
#include "endpoint_writer.h"

#include <portcls.h>

#include "device_extension.h"
#include "driver_interfaces.h"
#include "endpoint_match.h"
#include "settings_store.h"

namespace {

const WCHAR kRenderStore[] =
    L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const WCHAR kCaptureStore[] =
    L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
const WCHAR kPropertiesKey[] = L"\\Properties";
const WCHAR kFilterPathValue[] = L"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const WCHAR kPortNameValue[] = L"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
const WCHAR kJackNameValue[] = L"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const WCHAR kDeviceStateValue[] = L"DeviceState";

// The key-information buffer, and the filter path as read (at most 520 bytes) with room for a
// terminator of our own.
const ULONG kKeyInfoBytes = 280;
const ULONG kFilterPathBytes = 520;
// An endpoint key name with "\Properties" behind it.
const ULONG kEndpointKeyChars = 160;

const ULONG kHardwareIdBytes = 2048;
const ULONG kWindows7 = 0x06010000;
const ULONG kContextPoolTag = KlevraPoolTag("EpWr");

ULONG WideLength(PCWSTR Text) {
    ULONG n = 0;
    while (Text[n] != 0) ++n;
    return n;
}

void LowerCase(PWSTR Text) {
    for (; *Text != 0; ++Text) {
        if (*Text >= L'A' && *Text <= L'Z') *Text = WCHAR(*Text - L'A' + L'a');
    }
}

void CopyText(PWSTR Destination, ULONG Capacity, PCWSTR Source) {
    ULONG i = 0;
    for (; i + 1 < Capacity && Source[i] != 0; ++i) Destination[i] = Source[i];
    Destination[i] = 0;
}

// A REG_SZ setting read over the default; an empty or missing one keeps the default.
void ReadName(PDEVICE_OBJECT DeviceObject, PCWSTR Setting, PCWSTR Default, PWSTR Name, ULONG Capacity) {
    CopyText(Name, Capacity, Default);
    AccessSettingsValue(DeviceObject, kSettingsRead, NULL, Setting, REG_SZ, Name, (Capacity - 1) * sizeof(WCHAR));
    Name[Capacity - 1] = 0;
    if (Name[0] == 0) CopyText(Name, Capacity, Default);
}

void WriteText(PCWSTR Store, PCWSTR SubKey, PCWSTR ValueName, PCWSTR Text) {
    if (Text[0] == 0) return;
    AccessAbsoluteRegistryValue(Store, kSettingsWrite, SubKey, ValueName, REG_SZ, const_cast<PWSTR>(Text),
                                (WideLength(Text) + 1) * sizeof(WCHAR));
}

void RecordDone(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device, EndpointNames *Names) {
    ULONG done = 1;
    AccessSettingsBinary(DeviceObject, kSettingsWrite, &done, sizeof(done), Device->DoneSetting);
    Names->UpdateMask = 0;
}

struct DelayedWriteContext {
    PIO_WORKITEM WorkItem;
    ULONG_PTR DeviceSlot;
};

// PASSIVE_LEVEL: the work item queued by the tick.
void EndpointWriteWorkItem(PDEVICE_OBJECT DeviceObject, PVOID Context) {
    PAGED_CODE();
    DelayedWriteContext *context = static_cast<DelayedWriteContext *>(Context);
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    IMiniportInternal *miniport = record != NULL ? record->MiniportInternal[context->DeviceSlot] : NULL;
    IProposedFormatNotify *notify = NULL;
    if (miniport != NULL &&
        NT_SUCCESS(miniport->QueryInterface(IID_IProposedFormatNotify, reinterpret_cast<PVOID *>(&notify)))) {
        notify->OnProposedFormat();
        notify->Release();
    }
    IoFreeWorkItem(context->WorkItem);
    ExFreePoolWithTag(context, kContextPoolTag);
}

// DISPATCH_LEVEL: the periodic timer. Waits out the delay, then hands the write to a work item and
// leaves the timer.
NTSTATUS EndpointDelayTick(PVOID Context, PVOID, PVOID) {
    EndpointDelayedWrite *delay = static_cast<EndpointDelayedWrite *>(Context);
    if (KeQueryInterruptTime() - delay->RegisteredAt < kEndpointWriteDelay) return STATUS_SUCCESS;
    const ULONG registration = delay->Registration;
    if (registration == kEndpointDelayNone) return STATUS_SUCCESS;
    delay->Registration = kEndpointDelayNone;

    DelayedWriteContext *context =
        static_cast<DelayedWriteContext *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(*context), kContextPoolTag));
    PIO_WORKITEM item = context != NULL ? IoAllocateWorkItem(delay->DeviceObject) : NULL;
    if (item != NULL) {
        context->WorkItem = item;
        context->DeviceSlot = delay->DeviceSlot;
        IoQueueWorkItem(item, EndpointWriteWorkItem, DelayedWorkQueue, context);
    } else if (context != NULL) {
        ExFreePoolWithTag(context, kContextPoolTag);
    }
    delay->Timer->UnregisterCallback(registration);
    return STATUS_SUCCESS;
}

}  // namespace

const EndpointDevice kDigitalEndpointDevice = {
    FALSE,                              // Capture
    L"ab_wave",                         // SubdeviceName
    L"DigitalChangeMMDev",              // MaskSetting
    kEndpointWriteJackName,             // MaskDefaultOnVista
    L"DigitalChangeMMDevDone",          // DoneSetting
    L"DigitalPortName",                 // PortNameSetting
    L"Vantrel Talvine Digital Output",  // PortNameDefault
    L"DigitalDeviceState",              // DeviceStateSetting
    L"DigitalJackName",                 // JackNameSetting
    L"S/PDIF Pass-through Device",      // JackNameDefault
    FALSE,                              // DoneOnlyBeforeWindows7
    KlevraPoolTag("WAVE"),              // PoolTag
    kDeviceSlotDigital,                 // DeviceSlot
};

ULONG ReadEndpointUpdateMask(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device) {
    PAGED_CODE();
    ULONG done = 0;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &done, sizeof(done), Device->DoneSetting);
    if (done != 0) return 0;
    ULONG mask = GetOsVersionLevel() == 1 ? Device->MaskDefaultOnVista : 0;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &mask, sizeof(mask), Device->MaskSetting);
    return mask;
}

void LoadEndpointNames(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device, EndpointNames *Names) {
    PAGED_CODE();
    ULONG length = 0;
    Names->HardwareId[0] = 0;
    if (NT_SUCCESS(PcGetDeviceProperty(DeviceObject, DevicePropertyHardwareID, kHardwareIdBytes, Names->HardwareId,
                                       &length))) {
        const ULONG chars = length / sizeof(WCHAR);
        for (ULONG i = 0; i < chars && i < ARRAYSIZE(Names->HardwareId); ++i) {
            if (Names->HardwareId[i] == L'\\') Names->HardwareId[i] = L'#';
        }
        Names->HardwareId[ARRAYSIZE(Names->HardwareId) - 1] = 0;
        // The first id of the list is the one interface paths are built from.
        LowerCase(Names->HardwareId);
    } else {
        Names->HardwareId[0] = 0;
    }

    Names->InstanceId[0] = 0;
    if (!NT_SUCCESS(QueryDeviceInstanceId(DeviceObject, Names->InstanceId, NULL))) Names->InstanceId[0] = 0;
    LowerCase(Names->InstanceId);

    ReadName(DeviceObject, Device->PortNameSetting, Device->PortNameDefault, Names->PortName,
             ARRAYSIZE(Names->PortName));
    Names->DeviceState = 1;
    AccessSettingsValue(DeviceObject, kSettingsRead, NULL, Device->DeviceStateSetting, REG_DWORD, &Names->DeviceState,
                        sizeof(Names->DeviceState));
    ReadName(DeviceObject, Device->JackNameSetting, Device->JackNameDefault, Names->JackName,
             ARRAYSIZE(Names->JackName));
}

NTSTATUS WriteEndpointNames(PDEVICE_OBJECT DeviceObject, const EndpointDevice *Device, EndpointNames *Names) {
    PAGED_CODE();
    const ULONG mask = Names->UpdateMask;
    if (GetOsVersionLevel() != 1 || mask == 0) return STATUS_UNSUCCESSFUL;
    if (Names->HardwareId[0] == 0 || Device->SubdeviceName == NULL || Device->SubdeviceName[0] == 0) {
        RecordDone(DeviceObject, Device, Names);
        return STATUS_UNSUCCESSFUL;
    }

    NTSTATUS ntStatus = STATUS_SUCCESS;
    PCWSTR store = Device->Capture ? kCaptureStore : kRenderStore;
    HANDLE storeKey = NULL;
    UNICODE_STRING storeName;
    OBJECT_ATTRIBUTES attributes;
    const BOOLEAN recordDone = !Device->DoneOnlyBeforeWindows7 || !RtlIsNtDdiVersionAvailable(kWindows7);
    PKEY_BASIC_INFORMATION info =
        static_cast<PKEY_BASIC_INFORMATION>(ExAllocatePoolWithTag(PagedPool, kKeyInfoBytes, Device->PoolTag));
    PWSTR filterPath =
        static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, kFilterPathBytes + sizeof(WCHAR), Device->PoolTag));
    if (info == NULL || filterPath == NULL) {
        ntStatus = STATUS_UNSUCCESSFUL;
        goto Done;
    }

    RtlInitUnicodeString(&storeName, store);
    InitializeObjectAttributes(&attributes, &storeName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    ntStatus = ZwOpenKey(&storeKey, KEY_READ, &attributes);
    if (!NT_SUCCESS(ntStatus)) {
        storeKey = NULL;
        goto Done;
    }

    for (ULONG index = 0;; ++index) {
        ULONG resultLength = 0;
        if (!NT_SUCCESS(ZwEnumerateKey(storeKey, index, KeyBasicInformation, info, kKeyInfoBytes, &resultLength)))
            break;
        const ULONG nameChars = info->NameLength / sizeof(WCHAR);
        WCHAR endpoint[kEndpointKeyChars];
        WCHAR properties[kEndpointKeyChars];
        if (nameChars + ARRAYSIZE(kPropertiesKey) > kEndpointKeyChars) continue;
        RtlCopyMemory(endpoint, info->Name, nameChars * sizeof(WCHAR));
        endpoint[nameChars] = 0;
        RtlCopyMemory(properties, endpoint, nameChars * sizeof(WCHAR));
        RtlCopyMemory(properties + nameChars, kPropertiesKey, sizeof(kPropertiesKey));

        RtlZeroMemory(filterPath, kFilterPathBytes + sizeof(WCHAR));
        if (!NT_SUCCESS(AccessAbsoluteRegistryValue(store, kSettingsRead, properties, kFilterPathValue, REG_SZ,
                                                    filterPath, kFilterPathBytes)) ||
            filterPath[0] == 0) {
            continue;
        }
        LowerCase(filterPath);
        if (!NT_SUCCESS(
                MatchEndpointFilterPath(filterPath, Names->HardwareId, Names->InstanceId, Device->SubdeviceName))) {
            continue;
        }

        if ((mask & kEndpointWriteDeviceState) != 0) {
            ULONG state = Names->DeviceState;
            AccessAbsoluteRegistryValue(store, kSettingsWrite, endpoint, kDeviceStateValue, REG_DWORD, &state,
                                        sizeof(state));
        }
        if ((mask & kEndpointWritePortName) != 0) WriteText(store, properties, kPortNameValue, Names->PortName);
        if ((mask & kEndpointWriteJackName) != 0) WriteText(store, properties, kJackNameValue, Names->JackName);
        if (recordDone) RecordDone(DeviceObject, Device, Names);
    }
    ntStatus = STATUS_SUCCESS;

Done:
    if (storeKey != NULL) ZwClose(storeKey);
    if (filterPath != NULL) ExFreePoolWithTag(filterPath, Device->PoolTag);
    if (info != NULL) ExFreePoolWithTag(info, Device->PoolTag);
    return ntStatus;
}

NTSTATUS StartDelayedEndpointWrite(EndpointDelayedWrite *Delay, PDEVICE_OBJECT DeviceObject, ULONG DeviceSlot) {
    PAGED_CODE();
    Delay->Registration = kEndpointDelayNone;
    Delay->Timer = NULL;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL || record->Timer == NULL ||
        !NT_SUCCESS(record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&Delay->Timer)))) {
        Delay->Timer = NULL;
        return STATUS_UNSUCCESSFUL;
    }
    Delay->DeviceObject = DeviceObject;
    Delay->DeviceSlot = DeviceSlot;
    Delay->RegisteredAt = KeQueryInterruptTime();
    PeriodicTimerEntry entry;
    entry.Caller = 0;
    entry.Context = Delay;
    entry.Callback = EndpointDelayTick;
    if (!NT_SUCCESS(Delay->Timer->RegisterCallback(&entry, &Delay->Registration)) ||
        Delay->Registration == kEndpointDelayNone) {
        Delay->Registration = kEndpointDelayNone;
        Delay->Timer->Release();
        Delay->Timer = NULL;
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

void CancelDelayedEndpointWrite(EndpointDelayedWrite *Delay) {
    PAGED_CODE();
    if (Delay->Timer == NULL) return;
    if (Delay->Registration != kEndpointDelayNone) Delay->Timer->UnregisterCallback(Delay->Registration);
    Delay->Registration = kEndpointDelayNone;
    Delay->Timer->Release();
    Delay->Timer = NULL;
}
