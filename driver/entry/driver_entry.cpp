// The driver's entry, its Plug and Play callbacks and the removal hook.
#include <dmusicks.h>
#include <portcls.h>

#include "core_debug.h"
#include "device_extension.h"
#include "adapter_interfaces.h"
#include "driver_interfaces.h"
#include "dsp_memory.h"
#include "ini_seed.h"
#include "io_dispatch.h"
#include "notify_event_list.h"
#include "periodic_timer.h"
#include "settings_store.h"
#include "subdevice_install.h"

namespace {

const ULONG kMaxSubdevices = 10;
const ULONG kUartPortKind = 2;
const ULONG kUartPortLength = 2;

void DeleteEventList(DeviceExtensionLayout *Record) {
    if (Record->EventList == NULL) return;
    DestroyNotifyEventList(Record->EventList);
    ExFreePool(Record->EventList);
    Record->EventList = NULL;
}

void ReleaseTimer(DeviceExtensionLayout *Record) {
    if (Record->Timer == NULL) return;
    Record->Timer->Release();
    Record->Timer = NULL;
}

// Sets every I/O port descriptor of List to the UART's two ports.
void PointPortsAtUart(PCM_RESOURCE_LIST List, ULONG PortAddress) {
    if (List == NULL) return;
    for (ULONG f = 0; f < List->Count; ++f) {
        PCM_PARTIAL_RESOURCE_LIST partial = &List->List[f].PartialResourceList;
        for (ULONG d = 0; d < partial->Count; ++d) {
            PCM_PARTIAL_RESOURCE_DESCRIPTOR descriptor = &partial->PartialDescriptors[d];
            if (descriptor->Type != CmResourceTypePort) continue;
            descriptor->u.Port.Start.QuadPart = PortAddress;
            descriptor->u.Port.Length = kUartPortLength;
        }
    }
}

// The UART's resources: the start's first I/O-port and first interrupt entries, the ports moved
// to the UART's address.
NTSTATUS BuildUartResourceList(ULONG PortAddress, PRESOURCELIST Parent, PRESOURCELIST *UartList) {
    PAGED_CODE();
    *UartList = NULL;
    PRESOURCELIST list = NULL;
    NTSTATUS ntStatus = PcNewResourceSublist(&list, NULL, PagedPool, Parent, 2);
    if (NT_SUCCESS(ntStatus)) ntStatus = list->AddEntryFromParent(Parent, CmResourceTypePort, 0);
    if (NT_SUCCESS(ntStatus)) ntStatus = list->AddEntryFromParent(Parent, CmResourceTypeInterrupt, 0);
    if (!NT_SUCCESS(ntStatus)) {
        if (list != NULL) list->Release();
        return ntStatus;
    }
    PointPortsAtUart(list->TranslatedList(), PortAddress);
    PointPortsAtUart(list->UntranslatedList(), PortAddress);
    *UartList = list;
    return STATUS_SUCCESS;
}

// The MIDI UART on the MPU-401 port. Returns a failure to find the port or to build its
// resources, and a UART that memory was too short to install (the card would start without its
// MIDI port); any other result of the UART's installation is only logged.
NTSTATUS InstallMidiUart(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter, PRESOURCELIST ResourceList) {
    PAGED_CODE();
    PADAPTERMIDIPORT midi = NULL;
    PRESOURCELIST uartList = NULL;
    ULONG portAddress = 0;
    NTSTATUS ntStatus = Adapter->QueryInterface(IID_IAdapterMidiPort, reinterpret_cast<PVOID *>(&midi));
    if (NT_SUCCESS(ntStatus)) ntStatus = midi->GetPortAddress(kUartPortKind, &portAddress);
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildUartResourceList(portAddress, ResourceList, &uartList);
    if (NT_SUCCESS(ntStatus)) {
        NTSTATUS uartStatus =
            IoIsWdmVersionAvailable(1, 0x10)
                ? InstallUartSubdevice(DeviceObject, Irp, CLSID_PortDMus, CLSID_MiniportDriverDMusUART, uartList)
                : InstallUartSubdevice(DeviceObject, Irp, CLSID_PortMidi, CLSID_MiniportDriverUart, uartList);
        if (!NT_SUCCESS(uartStatus)) KLEVRA_TRACE("StartDevice: UART not installed, 0x%08X", ULONG(uartStatus));
        if (uartStatus == STATUS_INSUFFICIENT_RESOURCES) ntStatus = uartStatus;
    }
    if (uartList != NULL) uartList->Release();
    if (midi != NULL) midi->Release();
    return ntStatus;
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    PAGED_CODE();
    // Each load probes the system it runs on.
    ResetOsVersionLevel();
    InstallDspMemoryCallbacks();
    NTSTATUS ntStatus = PcInitializeAdapterDriver(DriverObject, RegistryPath, AddDevice);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    // Our hooks first; each hands what it does not complete to PortCls.
    DriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    DriverObject->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchDeviceControl;
    DriverObject->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    DriverObject->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    DriverObject->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    DriverObject->MajorFunction[IRP_MJ_CLEANUP] = DispatchCreateClose;
    return ntStatus;
}

NTSTATUS AddDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject) {
    PAGED_CODE();
    PDEVICE_OBJECT lowerDevice = IoGetAttachedDeviceReference(PhysicalDeviceObject);
    NTSTATUS ntStatus = PcAddAdapterDevice(DriverObject, PhysicalDeviceObject, StartDevice, kMaxSubdevices,
                                           KLEVRA_DEVICE_EXTENSION_SIZE);
    if (!NT_SUCCESS(ntStatus)) {
        if (lowerDevice != NULL) ObDereferenceObject(lowerDevice);
        return ntStatus;
    }
    // The new top of the stack is this driver's device.
    PDEVICE_OBJECT self = IoGetAttachedDeviceReference(PhysicalDeviceObject);
    ObDereferenceObject(self);
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(self);
    record->Adapter = NULL;
    record->PhysicalDevice = PhysicalDeviceObject;
    record->LowerDevice = lowerDevice;
    for (ULONG slot = 0; slot < kDeviceSlotCount; ++slot) record->MiniportInternal[slot] = NULL;
    return ntStatus;
}

NTSTATUS StartDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PRESOURCELIST ResourceList) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    HardwareIdRecord hardwareId;
    InitHardwareIdRecord(&hardwareId);
    // A card without a readable id starts as the default board; one whose id could not be read
    // for want of memory would start as the wrong board.
    if (ReadHardwareId(DeviceObject, &hardwareId) == STATUS_INSUFFICIENT_RESOURCES) {
        KLEVRA_TRACE("StartDevice: no memory to read the hardware id");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ImportIniSeed(DeviceObject, &hardwareId);
    LONG osLevel = GetOsVersionLevel();
    KLEVRA_TRACE("StartDevice: card %04X:%04X subsystem %04X:%04X, OS level %d", hardwareId.Vendor, hardwareId.Device,
                 hardwareId.SubsystemVendor, hardwareId.SubsystemDevice, osLevel);

    PUNKNOWN adapterUnknown = NULL;
    PADAPTERCOMMON adapter = NULL;
    PADAPTERBOARD board = NULL;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    NTSTATUS midiStatus = STATUS_SUCCESS;
    ULONG convFirst, waveInFirst, digitalFirst;
    ULONG enableMpu = 1, enableUart = 0;
    LONG digitalMode = 1;
    bool digital;

    record->EventList = NULL;
    record->Timer = NULL;
    ntStatus = CreatePeriodicTimer(&record->Timer);
    if (NT_SUCCESS(ntStatus) && record->Timer == NULL) ntStatus = STATUS_INSUFFICIENT_RESOURCES;
    if (!NT_SUCCESS(ntStatus)) goto Done;
    // Without an event list the start goes on; no client can register events then.
    record->EventList = CreateNotifyEventList();

    ntStatus = CreateAdapterCommon(&adapterUnknown);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = adapterUnknown->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID *>(&adapter));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = adapter->Init(ResourceList, DeviceObject, &hardwareId);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    // Windows Vista and later want the converter, wave-in and digital devices ahead of the analog one.
    convFirst = waveInFirst = digitalFirst = (osLevel == 1) ? 1 : 0;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &convFirst, sizeof(convFirst), L"ConvPortFirst");
    AccessSettingsBinary(DeviceObject, kSettingsRead, &waveInFirst, sizeof(waveInFirst), L"WaveInPortFirst");
    AccessSettingsBinary(DeviceObject, kSettingsRead, &digitalFirst, sizeof(digitalFirst), L"DigitalPortFirst");

    if (convFirst != 0) {
        ntStatus = InstallConverterDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }
    if (waveInFirst != 0) {
        ntStatus = InstallWaveInDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }

    ntStatus = adapter->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(&board));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    board->GetDigitalDeviceMode(&digitalMode);
    digital = digitalMode == 2;

    if (digitalFirst != 0 && digital) {
        ntStatus = InstallDigitalDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }
    ntStatus = InstallAnalogDevice(DeviceObject, Irp, adapter);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    if (digitalFirst == 0 && digital) {
        ntStatus = InstallDigitalDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }
    if (convFirst == 0) {
        ntStatus = InstallConverterDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }
    if (waveInFirst == 0) {
        ntStatus = InstallWaveInDevice(DeviceObject, Irp, adapter);
        if (!NT_SUCCESS(ntStatus)) goto Done;
    }

    PcRegisterAdapterPowerManagement(adapter, DeviceObject);

    AccessSettingsBinary(DeviceObject, kSettingsRead, &enableMpu, sizeof(enableMpu), L"EnableMpuPort");
    AccessSettingsBinary(DeviceObject, kSettingsRead, &enableUart, sizeof(enableUart), L"EnableUartPort");
    if (enableMpu != 0 && enableUart == 0) midiStatus = InstallMidiUart(DeviceObject, Irp, adapter, ResourceList);

    ntStatus = midiStatus;
    // A post-start step that memory was too short for leaves its device without what it makes
    // there: the start fails with it. Other results are the steps' own business.
    for (ULONG slot = 0; slot < kDeviceSlotCount; ++slot) {
        if (record->MiniportInternal[slot] == NULL) continue;
        if (record->MiniportInternal[slot]->PostStart() == STATUS_INSUFFICIENT_RESOURCES && NT_SUCCESS(ntStatus))
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
    }

Done:
    if (NT_SUCCESS(ntStatus)) {
        record->Adapter = adapter;
        adapter->AddRef();
    } else {
        KLEVRA_TRACE("StartDevice failed 0x%08X", ULONG(ntStatus));
        // Ports and miniports already installed stay in the record until removal.
        DeleteEventList(record);
        ReleaseTimer(record);
    }
    if (board != NULL) board->Release();
    if (adapter != NULL) adapter->Release();
    if (adapterUnknown != NULL) adapterUnknown->Release();
    return ntStatus;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    PAGED_CODE();
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (stack->MinorFunction != IRP_MN_REMOVE_DEVICE || record == NULL) return PcDispatchIrp(DeviceObject, Irp);

    PREQUESTHANDLER router = record->ControlRouter;
    if (router != NULL) {
        router->AddRef();
        router->Close();
        router->Release();
    }
    for (ULONG slot = 0; slot < kDeviceSlotCount; ++slot) {
        if (record->WavePort[slot] != NULL) {
            record->WavePort[slot]->Release();
            record->WavePort[slot] = NULL;
        }
        if (record->MiniportInternal[slot] != NULL) {
            record->MiniportInternal[slot]->Release();
            record->MiniportInternal[slot] = NULL;
        }
    }
    if (record->Adapter != NULL) {
        record->Adapter->Release();
        record->Adapter = NULL;
    }
    DeleteEventList(record);
    ReleaseTimer(record);

    // PortCls deletes the device with the request; the record goes with it.
    PDEVICE_OBJECT lowerDevice = record->LowerDevice;
    NTSTATUS ntStatus = PcDispatchIrp(DeviceObject, Irp);
    if (NT_SUCCESS(ntStatus) && lowerDevice != NULL) ObDereferenceObject(lowerDevice);
    return ntStatus;
}
