// Opening devices through the I/O manager: file objects, IRP_MJ_CREATE/CLEANUP/CLOSE, and the
// user-mode calls that reach drivers.
#include <cstdio>
#include <new>

#include "io_internal.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"

namespace km::io {

// A synchronous caller's view of a request it sent: the status the driver returned, or the final
// one once a pending request completes.
NTSTATUS WaitForRequest(NTSTATUS returned, PKEVENT done, PIO_STATUS_BLOCK iosb) {
    if (returned == STATUS_PENDING) {
        KeWaitForSingleObject(done, Executive, KernelMode, FALSE, nullptr);
        return iosb->Status;
    }
    if (!KeReadStateEvent(done)) {
        char what[96];
        std::snprintf(what, sizeof what, "driver returned 0x%08X without completing the request or marking it pending",
                      static_cast<unsigned>(returned));
        machine::FaultLog::Current().Record(what);
    }
    return returned;
}

NTSTATUS SendFileRequest(PFILE_OBJECT file, UCHAR major, ACCESS_MASK access, ULONG options, ULONG share,
                         ULONG_PTR *information) {
    PDEVICE_OBJECT target = RecordOf(file).stack_top;
    PIRP irp = IoAllocateIrp(target->StackSize, FALSE);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {};
    IO_SECURITY_CONTEXT security = {};
    security.DesiredAccess = access;
    irp->UserIosb = &iosb;
    irp->UserEvent = &done;
    irp->RequestorMode = static_cast<KPROCESSOR_MODE>(machine::CurrentProcess().Id() == 4 ? KernelMode : UserMode);
    irp->Tail.Overlay.Thread = PsGetCurrentThread();
    irp->Tail.Overlay.OriginalFileObject = file;
    irp->Flags = major == IRP_MJ_CREATE ? IRP_CREATE_OPERATION : major == IRP_MJ_CLOSE ? IRP_CLOSE_OPERATION : 0;
    MarkIoManagerOwned(irp, 0);
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = major;
    stack->FileObject = file;
    if (major == IRP_MJ_CREATE) {
        stack->Parameters.Create.SecurityContext = &security;
        stack->Parameters.Create.Options = options;
        stack->Parameters.Create.ShareAccess = static_cast<USHORT>(share);
    }
    NTSTATUS status = WaitForRequest(IoCallDriver(target, irp), &done, &iosb);
    if (information) *information = iosb.Information;
    return status;
}

NTSTATUS OpenDeviceFile(PDEVICE_OBJECT device, std::u16string_view file_name, PFILE_OBJECT related,
                        ACCESS_MASK access, KPROCESSOR_MODE mode, PFILE_OBJECT *out) {
    UNREFERENCED_PARAMETER(mode);
    *out = nullptr;
    machine::KernelObject *object = machine::KernelObject::Create(&g_file_type.type, sizeof(FileBody));
    auto *body = static_cast<FileBody *>(object->Body());
    new (&body->record) FileRecord();
    PFILE_OBJECT file = &body->file;
    file->Type = IO_TYPE_FILE;
    file->Size = sizeof(FILE_OBJECT);
    file->DeviceObject = device;
    ObReferenceObject(device);
    InterlockedIncrement(&device->ReferenceCount);
    if (related) {
        file->RelatedFileObject = related;
        ObReferenceObject(related);
    }
    body->record.name.assign(file_name);
    file->FileName.Buffer = reinterpret_cast<PWSTR>(body->record.name.data());
    file->FileName.Length = static_cast<USHORT>(body->record.name.size() * sizeof(WCHAR));
    file->FileName.MaximumLength = file->FileName.Length;
    file->ReadAccess = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    file->WriteAccess = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    body->record.stack_top = IoGetAttachedDeviceReference(device);
    NTSTATUS status = SendFileRequest(file, IRP_MJ_CREATE, access, FILE_OPEN << 24, 0, nullptr);
    if (!NT_SUCCESS(status)) {
        object->Dereference();  // a refused open gets neither cleanup nor close
        return status;
    }
    body->record.created = true;
    *out = file;
    return STATUS_SUCCESS;
}

namespace {

NTSTATUS InsertFileHandle(machine::Process &process, PFILE_OBJECT file, HANDLE *handle) {
    *handle = reinterpret_cast<HANDLE>(process.Handles().Insert(machine::KernelObject::FromBody(file)));
    ObDereferenceObject(file);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS UserOpen(machine::Process &process, std::u16string_view path, ACCESS_MASK access, HANDLE *handle) {
    *handle = nullptr;
    machine::ProcessScope scope(process);
    std::u16string file_name;
    auto *device = static_cast<PDEVICE_OBJECT>(machine::DeviceInterfaceList::Current().Resolve(path, &file_name));
    if (!device) return STATUS_OBJECT_NAME_NOT_FOUND;
    PFILE_OBJECT file;
    NTSTATUS status = OpenDeviceFile(device, file_name, nullptr, access, UserMode, &file);
    if (!NT_SUCCESS(status)) return status;
    return InsertFileHandle(process, file, handle);
}

NTSTATUS UserOpenRelative(machine::Process &process, HANDLE related, std::u16string_view name, ACCESS_MASK access,
                          HANDLE *handle) {
    *handle = nullptr;
    machine::ProcessScope scope(process);
    PVOID body;
    NTSTATUS status = ReferenceByHandle(related, &g_file_type, UserMode, &body);
    if (!NT_SUCCESS(status)) return status;
    auto *parent = static_cast<PFILE_OBJECT>(body);
    PFILE_OBJECT file = nullptr;
    if (!parent->DeviceObject || RecordOf(parent).host) {
        status = STATUS_INVALID_DEVICE_REQUEST;
    } else {
        status = OpenDeviceFile(parent->DeviceObject, name, parent, access, UserMode, &file);
    }
    ObDereferenceObject(parent);
    if (!NT_SUCCESS(status)) return status;
    return InsertFileHandle(process, file, handle);
}

NTSTATUS UserDeviceIoControl(machine::Process &process, HANDLE handle, ULONG code, const void *input,
                             ULONG input_length, void *output, ULONG output_length, ULONG_PTR *returned) {
    if (returned) *returned = 0;
    machine::ProcessScope scope(process);
    PVOID body;
    NTSTATUS status = ReferenceByHandle(handle, &g_file_type, UserMode, &body);
    if (!NT_SUCCESS(status)) return status;
    auto *file = static_cast<PFILE_OBJECT>(body);
    if (!file->DeviceObject || RecordOf(file).host) {
        ObDereferenceObject(file);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    PDEVICE_OBJECT target = RecordOf(file).stack_top;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {};
    PIRP irp = IoAllocateIrp(target->StackSize, FALSE);
    if (!irp) {
        ObDereferenceObject(file);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->RequestorMode = UserMode;
    irp->UserIosb = &iosb;
    irp->UserEvent = &done;
    irp->Tail.Overlay.Thread = PsGetCurrentThread();
    irp->Tail.Overlay.OriginalFileObject = file;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    stack->FileObject = file;
    if (!SetUpDeviceControl(irp, code, const_cast<void *>(input), input_length, output, output_length)) {
        if ((irp->Flags & IRP_DEALLOCATE_BUFFER) && irp->AssociatedIrp.SystemBuffer) {
            ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
        }
        if (irp->MdlAddress) IoFreeMdl(irp->MdlAddress);
        IoFreeIrp(irp);
        ObDereferenceObject(file);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = WaitForRequest(IoCallDriver(target, irp), &done, &iosb);
    ObDereferenceObject(file);
    if (returned) *returned = iosb.Information;
    return status;
}

PDEVICE_OBJECT UserHandleDevice(machine::Process &process, HANDLE handle) {
    machine::ProcessScope scope(process);
    PVOID body;
    if (!NT_SUCCESS(ReferenceByHandle(handle, &g_file_type, UserMode, &body))) return nullptr;
    auto *file = static_cast<PFILE_OBJECT>(body);
    PDEVICE_OBJECT device = RecordOf(file).host ? nullptr : file->DeviceObject;
    ObDereferenceObject(file);
    return device;
}

NTSTATUS UserClose(machine::Process &process, HANDLE handle) {
    machine::ProcessScope scope(process);
    return process.Handles().Close(reinterpret_cast<uintptr_t>(handle)) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

}  // namespace km::io
