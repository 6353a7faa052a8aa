// The adapter's device: PcInitializeAdapterDriver installs PortCls's dispatch, PcAddAdapterDevice
// makes the functional device object, and PcDispatchIrp serves Plug and Play (start with the
// card's resources, removal), opens and closes of filters, and KS property requests on them.
#include "adapter_device.h"

#include "audio_stack.h"
#include "property_dispatch.h"
#include "wave_pin.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pcimpl {
namespace {

constexpr ULONG kSignature = Tag("PcAd");
constexpr ULONG kTagFilterHandle = kTagPort;
constexpr ULONG kTagPinHandle = kTagPin;

PVOID Marker(ULONG tag) { return reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(tag)); }

std::mutex &InterfaceLock() {
    static std::mutex lock;
    return lock;
}
std::map<PDEVICE_OBJECT, std::vector<std::u16string>> &Interfaces() {
    static std::map<PDEVICE_OBJECT, std::vector<std::u16string>> interfaces;
    return interfaces;
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends the request down the stack and waits for the lower drivers to finish with it.
NTSTATUS ForwardAndWait(AdapterDeviceHeader *h, PIRP irp) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(h->lowerDevice, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = irp->IoStatus.Status;
    }
    return status;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, AdapterDeviceHeader *h, PIRP irp) {
    NTSTATUS status = ForwardAndWait(h, irp);
    // A bus that does not handle the request leaves the preset status; the start goes on.
    if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED) return Complete(irp, status);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    PRESOURCELIST resources = nullptr;
    status = PcNewResourceList(&resources, nullptr, PagedPool, stack->Parameters.StartDevice.AllocatedResourcesTranslated,
                               stack->Parameters.StartDevice.AllocatedResources);
    if (NT_SUCCESS(status)) {
        status = h->startDevice(device, irp, resources);
        resources->Release();
    }
    if (NT_SUCCESS(status)) h->started = TRUE;
    return Complete(irp, status);
}

NTSTATUS RemoveDevice(PDEVICE_OBJECT device, AdapterDeviceHeader *h, PIRP irp) {
    DisableInterfaces(device);
    pcsim::ReleaseDevice(device);
    PDEVICE_OBJECT lower = h->lowerDevice;
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS status = IoCallDriver(lower, irp);
    IoDetachDevice(lower);
    IoDeleteDevice(device);
    return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, AdapterDeviceHeader *h, PIRP irp) {
    switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE: return StartDevice(device, h, irp);
    case IRP_MN_REMOVE_DEVICE: return RemoveDevice(device, h, irp);
    default:
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(h->lowerDevice, irp);
    }
}

// A device power change reaches the adapter's power management first and then every miniport
// that asks to hear of it; the request then goes down the stack.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, AdapterDeviceHeader *h, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == DevicePowerState)
        pcsim::SetDevicePowerState(device, stack->Parameters.Power.State.DeviceState);
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(h->lowerDevice, irp);
}

PortInternal *FilterOf(PFILE_OBJECT file) {
    if (file == nullptr || file->FsContext2 != Marker(kTagFilterHandle)) return nullptr;
    return static_cast<PortInternal *>(file->FsContext);
}

WavePin *PinOf(PFILE_OBJECT file) {
    if (file == nullptr || file->FsContext2 != Marker(kTagPinHandle)) return nullptr;
    return static_cast<WavePin *>(file->FsContext);
}

// A pin opened on a filter handle; the name carries the connection and its format.
NTSTATUS CreatePin(PFILE_OBJECT file, PortInternal *filter, PIRP irp) {
    static const WCHAR kPinName[] = KSSTRING_Pin;
    std::u16string pinPrefix(reinterpret_cast<const char16_t *>(kPinName));
    pinPrefix += u'\\';
    const auto *name = reinterpret_cast<const char16_t *>(file->FileName.Buffer);
    size_t units = file->FileName.Length / 2, at = 0;
    if (units > 0 && name[0] == u'\\') at = 1;
    size_t prefix = pinPrefix.size();
    if (units < at + prefix || std::u16string_view(name + at, prefix) != pinPrefix)
        return Complete(irp, STATUS_OBJECT_NAME_NOT_FOUND);
    const BYTE *data = reinterpret_cast<const BYTE *>(name + at + prefix);
    size_t bytes = file->FileName.Length - (at + prefix) * 2;
    if (bytes < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT)) return Complete(irp, STATUS_INVALID_PARAMETER);
    std::vector<BYTE> copy(data, data + bytes);  // aligned for the records
    const auto *connect = reinterpret_cast<const KSPIN_CONNECT *>(copy.data());
    const auto *format = reinterpret_cast<const KSDATAFORMAT *>(copy.data() + sizeof(KSPIN_CONNECT));
    if (format->FormatSize < sizeof(KSDATAFORMAT) || format->FormatSize > bytes - sizeof(KSPIN_CONNECT))
        return Complete(irp, STATUS_INVALID_PARAMETER);
    WaveCyclicInternal *wave = nullptr;
    if (!NT_SUCCESS(filter->PortUnknown()->QueryInterface(IID_IPortWaveCyclicInternal, reinterpret_cast<PVOID *>(&wave))))
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    WavePin *pin = nullptr;
    NTSTATUS status = wave->NewPin(connect->PinId, format, &pin);
    filter->PortUnknown()->Release();  // the query's reference
    if (!NT_SUCCESS(status)) return Complete(irp, status);
    file->FsContext = pin;
    file->FsContext2 = Marker(kTagPinHandle);
    return Complete(irp, STATUS_SUCCESS);
}

// A filter opened through its device interface: the file object keeps the port.
NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    if (file == nullptr || file->FileName.Length == 0) return Complete(irp, STATUS_OBJECT_NAME_NOT_FOUND);
    if (PortInternal *filter = FilterOf(file->RelatedFileObject)) return CreatePin(file, filter, irp);
    std::u16string name(reinterpret_cast<const char16_t *>(file->FileName.Buffer), file->FileName.Length / 2);
    if (!name.empty() && name[0] == u'\\') name.erase(0, 1);
    // Text after the subdevice name (an interface path with "\ASIO" appended, say) still opens the
    // filter; the name stays on the file object for the driver's own create and clean-up hooks.
    if (size_t cut = name.find(u'\\'); cut != std::u16string::npos) name.erase(cut);
    PortInternal *port = FindSubdevice(device, name);
    if (port == nullptr) return Complete(irp, STATUS_OBJECT_NAME_NOT_FOUND);
    file->FsContext = port;  // with the reference FindSubdevice took
    file->FsContext2 = Marker(kTagFilterHandle);
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchClose(PIRP irp) {
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    if (PortInternal *port = FilterOf(file)) {
        file->FsContext = nullptr;
        file->FsContext2 = nullptr;
        port->PortUnknown()->Release();
    } else if (WavePin *pin = PinOf(file)) {
        file->FsContext = nullptr;
        file->FsContext2 = nullptr;
        pin->Close();
        pin->Release();
    }
    return Complete(irp, STATUS_SUCCESS);
}

// IOCTL_KS_PROPERTY on a filter or pin handle: the request in Type3InputBuffer, the value in the
// caller's output buffer.
NTSTATUS DispatchDeviceControl(PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    WavePin *pin = PinOf(stack->FileObject);
    PortInternal *port = pin != nullptr ? pin->Port() : FilterOf(stack->FileObject);
    if (port == nullptr || stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_KS_PROPERTY)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    ULONG valueSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
    NTSTATUS status = DispatchProperty(port, pin, stack->Parameters.DeviceIoControl.Type3InputBuffer,
                                       stack->Parameters.DeviceIoControl.InputBufferLength, irp->UserBuffer,
                                       &valueSize, irp);
    bool reportsSize = NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW;
    return Complete(irp, status, reportsSize ? valueSize : 0);
}

}  // namespace

AdapterDeviceHeader *HeaderOf(PDEVICE_OBJECT device) {
    if (device == nullptr || device->DeviceExtension == nullptr) return nullptr;
    auto *h = static_cast<AdapterDeviceHeader *>(device->DeviceExtension);
    return h->signature == kSignature ? h : nullptr;
}

void RememberInterface(PDEVICE_OBJECT device, PUNICODE_STRING link) {
    std::lock_guard<std::mutex> g(InterfaceLock());
    Interfaces()[device].emplace_back(reinterpret_cast<const char16_t *>(link->Buffer), link->Length / 2);
}

void DisableInterfaces(PDEVICE_OBJECT device) {
    std::vector<std::u16string> links;
    {
        std::lock_guard<std::mutex> g(InterfaceLock());
        auto it = Interfaces().find(device);
        if (it == Interfaces().end()) return;
        links.swap(it->second);
        Interfaces().erase(it);
    }
    for (std::u16string &link : links) {
        UNICODE_STRING s;
        s.Buffer = reinterpret_cast<PWSTR>(link.data());
        s.Length = s.MaximumLength = static_cast<USHORT>(link.size() * 2);
        IoSetDeviceInterfaceState(&s, FALSE);
    }
}

}  // namespace pcimpl

namespace {
void PortClsUnload(PDRIVER_OBJECT) {}
}  // namespace

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT DriverObject, PUNICODE_STRING, PDRIVER_ADD_DEVICE AddDevice) {
    PAGED_CODE();
    if (DriverObject == nullptr || AddDevice == nullptr) return STATUS_INVALID_PARAMETER;
    DriverObject->DriverExtension->AddDevice = AddDevice;
    DriverObject->DriverUnload = PortClsUnload;
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_CLEANUP, IRP_MJ_DEVICE_CONTROL, IRP_MJ_PNP, IRP_MJ_POWER,
                        IRP_MJ_SYSTEM_CONTROL})
        DriverObject->MajorFunction[major] = PcDispatchIrp;
    return STATUS_SUCCESS;
}

NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject,
                            PCPFNSTARTDEVICE StartDevice, ULONG MaxObjects, ULONG DeviceExtensionSize) {
    PAGED_CODE();
    if (DriverObject == nullptr || PhysicalDeviceObject == nullptr || StartDevice == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (DeviceExtensionSize == 0) DeviceExtensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE;
    if (DeviceExtensionSize < PORT_CLASS_DEVICE_EXTENSION_SIZE) return STATUS_INVALID_PARAMETER;
    PDEVICE_OBJECT fdo = nullptr;
    NTSTATUS status = IoCreateDevice(DriverObject, DeviceExtensionSize, nullptr, FILE_DEVICE_KS,
                                     FILE_DEVICE_SECURE_OPEN, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    std::memset(fdo->DeviceExtension, 0, DeviceExtensionSize);
    PDEVICE_OBJECT lower = IoAttachDeviceToDeviceStack(fdo, PhysicalDeviceObject);
    if (lower == nullptr) {
        IoDeleteDevice(fdo);
        return STATUS_UNSUCCESSFUL;
    }
    auto *h = static_cast<pcimpl::AdapterDeviceHeader *>(fdo->DeviceExtension);
    h->signature = pcimpl::kSignature;
    h->maxObjects = MaxObjects;
    h->physicalDevice = PhysicalDeviceObject;
    h->lowerDevice = lower;
    h->startDevice = StartDevice;
    fdo->StackSize = static_cast<CCHAR>(lower->StackSize + 1);
    fdo->Flags |= DO_POWER_PAGABLE;
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

NTSTATUS PcDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    using namespace pcimpl;
    AdapterDeviceHeader *h = HeaderOf(DeviceObject);
    if (h == nullptr) return Complete(Irp, STATUS_INVALID_DEVICE_REQUEST);
    switch (IoGetCurrentIrpStackLocation(Irp)->MajorFunction) {
    case IRP_MJ_PNP: return DispatchPnp(DeviceObject, h, Irp);
    case IRP_MJ_CREATE: return DispatchCreate(DeviceObject, Irp);
    case IRP_MJ_CLOSE: return DispatchClose(Irp);
    case IRP_MJ_CLEANUP: return Complete(Irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL: return DispatchDeviceControl(Irp);
    case IRP_MJ_POWER: return DispatchPower(DeviceObject, h, Irp);
    case IRP_MJ_SYSTEM_CONTROL:
        IoSkipCurrentIrpStackLocation(Irp);
        return IoCallDriver(h->lowerDevice, Irp);
    default: return Complete(Irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS PcGetDeviceProperty(PVOID DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                             PVOID PropertyBuffer, PULONG ResultLength) {
    PAGED_CODE();
    pcimpl::AdapterDeviceHeader *h = pcimpl::HeaderOf(static_cast<PDEVICE_OBJECT>(DeviceObject));
    if (h == nullptr) return STATUS_INVALID_PARAMETER;
    return IoGetDeviceProperty(h->physicalDevice, DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
}
