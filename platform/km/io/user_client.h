// What user mode does through the I/O manager: open a device interface path (with its reference
// string) in a process, send it device controls, close the handle (IRP_MJ_CLEANUP, then
// IRP_MJ_CLOSE with the last reference), and the user events a process hands to a driver.
// The calls act inside the given process and wait for requests a driver leaves pending.
//
// Used by tests and by the Win32 layer (CreateFile, DeviceIoControl, CloseHandle, CreateEvent).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/process.h"
#include "ntdef.h"

namespace km::io {

// path: "\\?\..." (or "\??\...") as SetupAPI lists it, followed by anything the driver should see
// in FILE_OBJECT::FileName. STATUS_OBJECT_NAME_NOT_FOUND when no enabled interface matches.
NTSTATUS UserOpen(machine::Process &process, std::u16string_view path, ACCESS_MASK access, HANDLE *handle);
// An open relative to another handle of the process (FILE_OBJECT::RelatedFileObject), on the
// same device; name may hold any bytes (kernel streaming passes structures in it).
NTSTATUS UserOpenRelative(machine::Process &process, HANDLE related, std::u16string_view name, ACCESS_MASK access,
                          HANDLE *handle);
// METHOD_BUFFERED copies the output back for the bytes the driver reported; METHOD_NEITHER hands
// the driver the caller's buffers. returned: IO_STATUS_BLOCK.Information.
NTSTATUS UserDeviceIoControl(machine::Process &process, HANDLE handle, ULONG code, const void *input,
                             ULONG input_length, void *output, ULONG output_length, ULONG_PTR *returned);
NTSTATUS UserClose(machine::Process &process, HANDLE handle);
// The device (its PDO, as the interface names it) a handle of the process has open; NULL for a
// handle that is no open device.
struct _DEVICE_OBJECT *UserHandleDevice(machine::Process &process, HANDLE handle);

// Events in a process's handle table, which drivers reference with ObReferenceObjectByHandle.
HANDLE CreateUserEvent(machine::Process &process, bool manual_reset, bool initial_state);
// The event object (a KEVENT), referenced; release with ObDereferenceObject. NULL for a handle that
// is not an event of the process.
struct _KEVENT *ReferenceUserEvent(machine::Process &process, HANDLE handle);
bool CloseUserHandle(machine::Process &process, HANDLE handle);

// For tests: an object's reference count, and IRPs not yet freed.
long ReferenceCountOf(PVOID object);
size_t LiveIrpCount();

}  // namespace km::io
