// The PCI bus's PDOs, driver loading, device interfaces, device properties and registry keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io_internal.h"
#include "km/io/pnp_loader.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/pci.h"
#include "machine/wide_text.h"

namespace km::io {

namespace {

// The class key of sound, video and game controllers, where media drivers' software keys live.
constexpr char16_t kMediaClassKey[] =
    u"Machine\\System\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";
constexpr char16_t kMediaClassGuid[] = u"{4d36e96c-e325-11ce-bfc1-08002be10318}";

std::u16string Utf16(const std::string &text) { return machine::Utf8ToUtf16(text); }

std::u16string DeviceId(machine::PciFunction &function) {
    auto ids = function.HardwareIds();
    return Utf16(ids.empty() ? std::string("PCI\\UNKNOWN") : ids.front());
}

// The instance part of the device's instance path ("4&2E5A1B3C&0&0020"); a function may give its
// whole instance path, device id first.
std::u16string InstanceOf(machine::PciFunction &function) {
    std::u16string instance = Utf16(function.InstanceId());
    const std::u16string prefix = DeviceId(function) + u"\\";
    if (instance.rfind(prefix, 0) == 0) instance.erase(0, prefix.size());
    return instance;
}

// "PCI\VEN_..&DEV_..&SUBSYS_..&REV_..\<instance>"
std::u16string InstancePath(machine::PciFunction &function) {
    return DeviceId(function) + u"\\" + InstanceOf(function);
}

// What the bus itself answers for the instance id: the slot's own field. The PnP manager puts the
// parent's prefix ("4&2E5A1B3C&0&") in front of it, since PCI ids are not unique machine-wide.
std::u16string BusInstanceId(machine::PciFunction &function) {
    const std::u16string instance = InstanceOf(function);
    const size_t last = instance.rfind(u'&');
    return last == std::u16string::npos ? instance : instance.substr(last + 1);
}

machine::PciFunction *PciOf(PDEVICE_OBJECT device) {
    PDEVICE_OBJECT pdo = BottomOf(device);
    return pdo ? RecordOf(pdo).pci : nullptr;
}

// An id list or single id in paged pool, as the bus hands it out (the caller frees it).
PWSTR PoolString(const std::u16string &text) {
    auto *buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (text.size() + 1) * sizeof(WCHAR), kNameTag));
    if (buffer) {
        std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
        buffer[text.size()] = 0;
    }
    return buffer;
}

std::u16string MultiSz(const std::vector<std::string> &items) {
    std::u16string out;
    for (const auto &item : items) out += Utf16(item) + std::u16string(1, u'\0');
    out += u'\0';
    return out;
}

// Config space accesses as the bus makes them: naturally aligned pieces of 4, 2 or 1 bytes.
ULONG ConfigTransfer(machine::PciFunction &function, bool write, UCHAR *buffer, ULONG offset, ULONG length) {
    if (offset >= 256) return 0;
    if (length > 256 - offset) length = 256 - offset;
    ULONG done = 0;
    while (done < length) {
        ULONG at = offset + done, left = length - done;
        int size = (at % 4 == 0 && left >= 4) ? 4 : (at % 2 == 0 && left >= 2) ? 2 : 1;
        if (write) {
            uint32_t value = 0;
            std::memcpy(&value, buffer + done, size);
            function.ConfigWrite(at, size, value);
        } else {
            uint32_t value = function.ConfigRead(at, size);
            std::memcpy(buffer + done, &value, size);
        }
        done += size;
    }
    return done;
}

NTSTATUS PciPdoPnp(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    machine::PciFunction &function = *RecordOf(device).pci;
    NTSTATUS status = irp->IoStatus.Status;
    switch (stack->MinorFunction) {
    case IRP_MN_QUERY_ID: {
        std::u16string text;
        bool answered = true;
        switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID: {
            auto ids = function.HardwareIds();
            text = ids.empty() ? u"" : Utf16(ids.front());
            break;
        }
        case BusQueryHardwareIDs: text = MultiSz(function.HardwareIds()); break;
        case BusQueryInstanceID: text = BusInstanceId(function); break;
        default: answered = false; break;
        }
        if (answered) {
            PWSTR buffer = PoolString(text);
            status = buffer ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
            irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(buffer);
        }
        break;
    }
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG: {
        auto &p = stack->Parameters.ReadWriteConfig;
        if (p.WhichSpace != PCI_WHICHSPACE_CONFIG) {
            status = STATUS_NOT_SUPPORTED;
            irp->IoStatus.Information = 0;
        } else {
            irp->IoStatus.Information = ConfigTransfer(function, stack->MinorFunction == IRP_MN_WRITE_CONFIG,
                                                       static_cast<UCHAR *>(p.Buffer), p.Offset, p.Length);
            status = STATUS_SUCCESS;
        }
        break;
    }
    case IRP_MN_START_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
        status = STATUS_SUCCESS;
        break;
    default:
        break;  // not the bus's business: the status stays as the sender set it
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PciPdoPower(PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

PDRIVER_OBJECT PciBusDriver() {
    static PDRIVER_OBJECT driver = [] {
        PDRIVER_OBJECT d = CreateDriverObject(u"PCI");
        d->MajorFunction[IRP_MJ_PNP] = PciPdoPnp;
        d->MajorFunction[IRP_MJ_POWER] = PciPdoPower;
        return d;
    }();
    return driver;
}

std::u16string GuidText(const GUID &guid) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return Utf16(buf);
}

// The software key name "{class}\NNNN" of a device instance, assigned once and kept in the hive.
std::u16string DriverKeyName(machine::PciFunction &function) {
    auto &hive = Hive();
    auto enum_key = hive.CreateKey(hive.Root(), u"Machine\\System\\CurrentControlSet\\Enum\\" + InstancePath(function));
    if (auto v = hive.QueryValue(enum_key, u"Driver"); v && v->type == REG_SZ && v->data.size() >= 2) {
        std::u16string name(v->data.size() / 2, u'\0');
        std::memcpy(name.data(), v->data.data(), name.size() * 2);
        while (!name.empty() && name.back() == u'\0') name.pop_back();
        return name;
    }
    auto class_key = hive.CreateKey(hive.Root(), kMediaClassKey);
    unsigned index = 0;
    char buf[8];
    do {
        std::snprintf(buf, sizeof buf, "%04u", index++);
    } while (hive.OpenKey(class_key, Utf16(buf)));
    hive.CreateKey(class_key, Utf16(buf));
    std::u16string name = std::u16string(kMediaClassGuid) + u"\\" + Utf16(buf);
    std::u16string stored = name + u'\0';
    hive.SetValue(enum_key, u"Driver", REG_SZ, stored.data(), stored.size() * sizeof(char16_t));
    return name;
}

void FillResources(PCM_RESOURCE_LIST list, machine::PciFunction &function) {
    list->Count = 1;
    list->List[0].InterfaceType = PCIBus;
    auto &partial = list->List[0].PartialResourceList;
    partial.Version = 1;
    partial.Revision = 1;
    partial.Count = 2;
    PCM_PARTIAL_RESOURCE_DESCRIPTOR descriptors = partial.PartialDescriptors;
    auto &port = descriptors[0];
    port.Type = CmResourceTypePort;
    port.ShareDisposition = CmResourceShareDeviceExclusive;
    port.Flags = CM_RESOURCE_PORT_IO;
    port.u.Port.Start.QuadPart = function.IoBase();
    port.u.Port.Length = function.IoLength();
    auto &interrupt = descriptors[1];
    interrupt.Type = CmResourceTypeInterrupt;
    interrupt.ShareDisposition = CmResourceShareShared;
    interrupt.Flags = CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
    interrupt.u.Interrupt.Level = function.InterruptVector();
    interrupt.u.Interrupt.Vector = function.InterruptVector();
    interrupt.u.Interrupt.Affinity = 1;
}

}  // namespace

PDEVICE_OBJECT CreatePciPdo(machine::PciFunction &function) {
    PDEVICE_OBJECT pdo = nullptr;
    if (!NT_SUCCESS(IoCreateDevice(PciBusDriver(), 0, nullptr, FILE_DEVICE_BUS_EXTENDER,
                                   FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &pdo))) {
        return nullptr;
    }
    RecordOf(pdo).pci = &function;
    pdo->Flags |= DO_BUS_ENUMERATED_DEVICE | DO_POWER_PAGABLE;
    pdo->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
    return pdo;
}

void DeletePciPdo(PDEVICE_OBJECT pdo) { IoDeleteDevice(pdo); }

NTSTATUS LoadDriver(PDRIVER_INITIALIZE driver_entry, std::u16string_view service, PDRIVER_OBJECT *driver) {
    PAGED_CODE();
    *driver = nullptr;
    std::u16string key_path = u"Machine\\System\\CurrentControlSet\\Services\\" + std::u16string(service);
    Hive().CreateKey(Hive().Root(), key_path);
    std::u16string registry_path = u"\\Registry\\" + key_path;
    UNICODE_STRING path;
    path.Buffer = reinterpret_cast<PWSTR>(registry_path.data());
    path.Length = path.MaximumLength = static_cast<USHORT>(registry_path.size() * sizeof(WCHAR));
    PDRIVER_OBJECT object = CreateDriverObject(service);
    object->DriverInit = driver_entry;
    NTSTATUS status = driver_entry(object, &path);
    if (!NT_SUCCESS(status)) {
        ObDereferenceObject(object);
        return status;
    }
    *driver = object;
    return STATUS_SUCCESS;
}

void UnloadDriver(PDRIVER_OBJECT driver) {
    PAGED_CODE();
    if (driver->DriverUnload) driver->DriverUnload(driver);
    for (PDEVICE_OBJECT d = driver->DeviceObject; d; d = d->NextDevice) {
        machine::FaultLog::Current().Record("driver " + machine::Utf16ToUtf8(View(&driver->DriverName)) +
                                            " unloaded with a device not deleted");
    }
    ObDereferenceObject(driver);
}

NTSTATUS SendPnpRequest(PDEVICE_OBJECT pdo, UCHAR minor, const std::function<void(PIO_STACK_LOCATION)> &set_up,
                        ULONG_PTR *information) {
    PAGED_CODE();
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {};
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, nullptr, 0, nullptr, &done, &iosb);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MinorFunction = minor;
    if (set_up) set_up(stack);
    NTSTATUS status = IoCallDriver(top, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = iosb.Status;
    }
    ObDereferenceObject(top);
    if (information) *information = iosb.Information;
    return status;
}

NTSTATUS AddAndStartDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo, const std::function<void(PIRP)> &before_start) {
    PAGED_CODE();
    if (!driver->DriverExtension->AddDevice) return STATUS_INVALID_DEVICE_REQUEST;
    NTSTATUS status = driver->DriverExtension->AddDevice(driver, pdo);
    if (!NT_SUCCESS(status)) return status;
    machine::PciFunction &function = *RecordOf(pdo).pci;
    // Two descriptors each: the list type holds one, the second follows it.
    alignas(8) UCHAR raw[sizeof(CM_RESOURCE_LIST) + sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR)] = {};
    alignas(8) UCHAR translated[sizeof raw] = {};
    FillResources(reinterpret_cast<PCM_RESOURCE_LIST>(raw), function);
    FillResources(reinterpret_cast<PCM_RESOURCE_LIST>(translated), function);
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {};
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, nullptr, 0, nullptr, &done, &iosb);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MinorFunction = IRP_MN_START_DEVICE;
    stack->Parameters.StartDevice.AllocatedResources = reinterpret_cast<PCM_RESOURCE_LIST>(raw);
    stack->Parameters.StartDevice.AllocatedResourcesTranslated = reinterpret_cast<PCM_RESOURCE_LIST>(translated);
    if (before_start) before_start(irp);
    status = IoCallDriver(top, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = iosb.Status;
    }
    ObDereferenceObject(top);
    return status;
}

NTSTATUS RemoveDevice(PDEVICE_OBJECT pdo) {
    PAGED_CODE();
    // Programs holding the device open hear of the removal before the driver does (to close their
    // handles) and again once it is done.
    machine::DeviceInterfaceList::Current().DeviceRemoval(pdo, false);
    NTSTATUS status = SendPnpRequest(pdo, IRP_MN_REMOVE_DEVICE, {});
    machine::DeviceInterfaceList::Current().DeviceRemoval(pdo, true);
    return status;
}

}  // namespace km::io

using namespace km::io;

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT PhysicalDeviceObject, const GUID *InterfaceClassGuid,
                                   PUNICODE_STRING ReferenceString, PUNICODE_STRING SymbolicLinkName) {
    PAGED_CODE();
    machine::PciFunction *function = RecordOf(PhysicalDeviceObject).pci;
    if (!function) return STATUS_INVALID_DEVICE_REQUEST;  // only a PDO has a device instance
    std::u16string base = u"\\??\\" + InstancePath(*function) + u"#" + GuidText(*InterfaceClassGuid);
    for (size_t i = 4; i < base.size(); ++i) {
        if (base[i] == u'\\') base[i] = u'#';
    }
    std::u16string reference(View(ReferenceString));
    if (!reference.empty() && reference[0] == u'\\') reference.erase(0, 1);
    machine::GuidBytes bytes;
    std::memcpy(bytes.data(), InterfaceClassGuid, sizeof(GUID));
    machine::DeviceInterfaceList::Current().Register(bytes, base, reference, PhysicalDeviceObject);
    return MakeUnicodeString(reference.empty() ? base : base + u"\\" + reference, SymbolicLinkName);
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING SymbolicLinkName, BOOLEAN Enable) {
    PAGED_CODE();
    return machine::DeviceInterfaceList::Current().SetEnabled(View(SymbolicLinkName), Enable != FALSE)
               ? STATUS_SUCCESS
               : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                             PVOID PropertyBuffer, PULONG ResultLength) {
    PAGED_CODE();
    *ResultLength = 0;
    machine::PciFunction *function = PciOf(DeviceObject);
    if (!function) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string text;
    switch (DeviceProperty) {
    case DevicePropertyHardwareID: text = MultiSz(function->HardwareIds()); break;
    case DevicePropertyDriverKeyName: text = DriverKeyName(*function) + u'\0'; break;
    default: return STATUS_INVALID_PARAMETER_2;
    }
    ULONG bytes = static_cast<ULONG>(text.size() * sizeof(WCHAR));
    *ResultLength = bytes;
    if (BufferLength < bytes) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(PropertyBuffer, text.data(), bytes);
    return STATUS_SUCCESS;
}

NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT DeviceObject, ULONG DevInstKeyType, ACCESS_MASK DesiredAccess,
                                 PHANDLE DevInstRegKey) {
    PAGED_CODE();
    *DevInstRegKey = nullptr;
    machine::PciFunction *function = PciOf(DeviceObject);
    if (!function) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string path;
    if (DevInstKeyType == PLUGPLAY_REGKEY_DRIVER) {
        path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" + DriverKeyName(*function);
    } else if (DevInstKeyType == PLUGPLAY_REGKEY_DEVICE) {
        path = u"Machine\\System\\CurrentControlSet\\Enum\\" + InstancePath(*function) + u"\\Device Parameters";
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    auto key = Hive().CreateKey(Hive().Root(), path);
    if (!key) return STATUS_OBJECT_NAME_INVALID;
    return InsertKeyHandle(key, DesiredAccess, true, DevInstRegKey);
}
