// Object references, handles and the kernel's view of processes.
#include <cstring>
#include <string>

#include "io_internal.h"
#include "km/io/user_client.h"

namespace km::io {

namespace {

void FileLastHandleClosed(void *body);
void FileDelete(void *body);
void KeyDelete(void *body) { static_cast<KeyBody *>(body)->key.~shared_ptr(); }

void FileLastHandleClosed(void *body) {
    auto *file = static_cast<PFILE_OBJECT>(body);
    if (RecordOf(file).created && !RecordOf(file).host) SendFileRequest(file, IRP_MJ_CLEANUP, 0, 0, 0, nullptr);
}

void FileDelete(void *body) {
    auto *file = static_cast<PFILE_OBJECT>(body);
    FileRecord &record = RecordOf(file);
    if (record.host) {
        CloseHostFile(record.host);
    } else if (record.created) {
        SendFileRequest(file, IRP_MJ_CLOSE, 0, 0, 0, nullptr);
    }
    if (record.stack_top) ObDereferenceObject(record.stack_top);
    if (file->DeviceObject) {
        InterlockedDecrement(&file->DeviceObject->ReferenceCount);
        ObDereferenceObject(file->DeviceObject);
    }
    if (file->RelatedFileObject) ObDereferenceObject(file->RelatedFileObject);
    record.~FileRecord();
}

}  // namespace

_OBJECT_TYPE g_event_type = {{"Event", nullptr, nullptr}};
_OBJECT_TYPE g_file_type = {{"File", FileLastHandleClosed, FileDelete}};
_OBJECT_TYPE g_device_type = {{"Device", nullptr, DeleteDeviceBody}};
_OBJECT_TYPE g_driver_type = {{"Driver", nullptr, DeleteDriverBody}};
_OBJECT_TYPE g_key_type = {{"Key", nullptr, KeyDelete}};

machine::HandleTable &TableFor(HANDLE handle) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    return machine::HandleTable::IsKernelHandle(value) ? machine::ProcessTable::Current().System().Handles()
                                                       : machine::CurrentProcess().Handles();
}

HANDLE InsertHandle(void *body, bool kernel_handle) {
    machine::Process &process =
        kernel_handle ? machine::ProcessTable::Current().System() : machine::CurrentProcess();
    return reinterpret_cast<HANDLE>(process.Handles().Insert(machine::KernelObject::FromBody(body)));
}

NTSTATUS ReferenceByHandle(HANDLE handle, const _OBJECT_TYPE *type, KPROCESSOR_MODE mode, void **body) {
    *body = nullptr;
    auto value = reinterpret_cast<uintptr_t>(handle);
    // User mode cannot name the kernel's handles.
    if (machine::HandleTable::IsKernelHandle(value) && mode == UserMode) return STATUS_INVALID_HANDLE;
    machine::KernelObject *object = TableFor(handle).Reference(value);
    if (!object) return STATUS_INVALID_HANDLE;
    if (type && object->Type() != &type->type) {
        object->Dereference();
        return STATUS_OBJECT_TYPE_MISMATCH;
    }
    *body = object->Body();
    return STATUS_SUCCESS;
}

std::u16string_view View(const UNICODE_STRING *s) {
    if (!s || !s->Buffer) return {};
    return std::u16string_view(reinterpret_cast<const char16_t *>(s->Buffer), s->Length / sizeof(WCHAR));
}

NTSTATUS MakeUnicodeString(std::u16string_view text, PUNICODE_STRING out) {
    size_t bytes = text.size() * sizeof(WCHAR);
    if (bytes + sizeof(WCHAR) > 0xFFFF) return STATUS_INVALID_PARAMETER;
    auto *buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), kNameTag));
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(buffer, text.data(), bytes);
    buffer[text.size()] = 0;
    out->Buffer = buffer;
    out->Length = static_cast<USHORT>(bytes);
    out->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
    return STATUS_SUCCESS;
}

HANDLE CreateUserEvent(machine::Process &process, bool manual_reset, bool initial_state) {
    machine::KernelObject *object = machine::KernelObject::Create(&g_event_type.type, sizeof(KEVENT));
    KeInitializeEvent(static_cast<PKEVENT>(object->Body()), manual_reset ? NotificationEvent : SynchronizationEvent,
                      initial_state ? TRUE : FALSE);
    HANDLE handle = reinterpret_cast<HANDLE>(process.Handles().Insert(object));
    object->Dereference();
    return handle;
}

PKEVENT ReferenceUserEvent(machine::Process &process, HANDLE handle) {
    machine::ProcessScope scope(process);
    PVOID body = nullptr;
    if (!NT_SUCCESS(ReferenceByHandle(handle, &g_event_type, UserMode, &body))) return nullptr;
    return static_cast<PKEVENT>(body);
}

bool CloseUserHandle(machine::Process &process, HANDLE handle) {
    machine::ProcessScope scope(process);
    return process.Handles().Close(reinterpret_cast<uintptr_t>(handle));
}

long ReferenceCountOf(PVOID object) {
    machine::KernelObject *header = machine::KernelObject::FromBody(object);
    return header ? header->ReferenceCount() : 0;
}

}  // namespace km::io

using namespace km::io;

namespace {
POBJECT_TYPE s_event_type = &g_event_type;
POBJECT_TYPE s_file_type = &g_file_type;
POBJECT_TYPE s_device_type = &g_device_type;
POBJECT_TYPE s_driver_type = &g_driver_type;
}  // namespace

POBJECT_TYPE *ExEventObjectType = &s_event_type;
POBJECT_TYPE *IoFileObjectType = &s_file_type;
POBJECT_TYPE *IoDeviceObjectType = &s_device_type;
POBJECT_TYPE *IoDriverObjectType = &s_driver_type;

NTSTATUS ObReferenceObjectByHandle(HANDLE Handle, ACCESS_MASK DesiredAccess, POBJECT_TYPE ObjectType,
                                   KPROCESSOR_MODE AccessMode, PVOID *Object,
                                   POBJECT_HANDLE_INFORMATION HandleInformation) {
    NTSTATUS status = ReferenceByHandle(Handle, ObjectType, AccessMode, Object);
    if (NT_SUCCESS(status) && HandleInformation) {
        HandleInformation->HandleAttributes = 0;
        HandleInformation->GrantedAccess = DesiredAccess;  // access is granted as asked
    }
    return status;
}

LONG_PTR ObfReferenceObject(PVOID Object) {
    machine::KernelObject *header = machine::KernelObject::FromBody(Object);
    return header ? header->Reference() : 0;
}

LONG_PTR ObfDereferenceObject(PVOID Object) {
    machine::KernelObject *header = machine::KernelObject::FromBody(Object);
    return header ? header->Dereference() : 0;
}

NTSTATUS ZwClose(HANDLE Handle) {
    PAGED_CODE();
    return TableFor(Handle).Close(reinterpret_cast<uintptr_t>(Handle)) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

HANDLE PsGetCurrentProcessId(void) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(machine::CurrentProcess().Id()));
}

PEPROCESS PsGetCurrentProcess(void) { return reinterpret_cast<PEPROCESS>(&machine::CurrentProcess()); }

void KeStackAttachProcess(PEPROCESS Process, PRKAPC_STATE ApcState) {
    ApcState->Reserved[0] = machine::ExchangeCurrentProcess(reinterpret_cast<machine::Process *>(Process));
}

void KeUnstackDetachProcess(PRKAPC_STATE ApcState) {
    machine::ExchangeCurrentProcess(static_cast<machine::Process *>(ApcState->Reserved[0]));
}
