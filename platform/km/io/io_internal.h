// What the I/O manager's files share: object types and the records kept beside the Windows
// structures in each object's body.
#pragma once
#include <string>
#include <string_view>

#include "machine/process.h"
#include "machine/registry_hive.h"
#include <wdm.h>

namespace machine {
class PciFunction;
}

struct _OBJECT_TYPE {
    machine::ObjectType type;
};

namespace km::io {

constexpr ULONG MakeTag(const char (&s)[5]) {
    return ULONG(UCHAR(s[0])) | ULONG(UCHAR(s[1])) << 8 | ULONG(UCHAR(s[2])) << 16 | ULONG(UCHAR(s[3])) << 24;
}
constexpr ULONG kNameTag = MakeTag("Strg");    // names handed to drivers: RtlFreeUnicodeString frees them
constexpr ULONG kBufferTag = MakeTag("IoBf");  // system buffers of buffered requests

extern _OBJECT_TYPE g_event_type, g_file_type, g_device_type, g_driver_type, g_key_type;

// The I/O manager's record of a device (DEVICE_OBJECT::DeviceObjectExtension).
struct DeviceRecord {
    PDEVICE_OBJECT lower = nullptr;       // the device this one is attached to
    machine::PciFunction *pci = nullptr;  // set on a PCI bus PDO
    bool deleted = false;
    std::u16string name;  // "\Device\..." or empty
};

struct DeviceBody {
    DEVICE_OBJECT device;
    DeviceRecord record;
    // the driver's extension follows, 16-byte aligned
};

struct HostFile;

struct FileRecord {
    bool created = false;          // IRP_MJ_CREATE succeeded: cleanup and close follow
    HostFile *host = nullptr;      // a file of the machine root rather than a device
    std::u16string name;           // storage of FILE_OBJECT::FileName
    // The top of the device stack when the file was opened, referenced: every later request of
    // the file goes there, also once the device has been removed, until the file is closed.
    PDEVICE_OBJECT stack_top = nullptr;
};

struct FileBody {
    FILE_OBJECT file;
    FileRecord record;
};

struct KeyBody {
    machine::RegistryHive::KeyPtr key;
    ACCESS_MASK access;  // as granted at open, generic rights mapped
};

struct DriverBody {
    DRIVER_OBJECT driver;
    DRIVER_EXTENSION extension;
    std::u16string name;     // "\Driver\<service>"
    std::u16string service;  // storage of ServiceKeyName
};

void DeleteDeviceBody(void *body);
void DeleteDriverBody(void *body);

// Completes with STATUS_INVALID_DEVICE_REQUEST: what a driver's unset MajorFunction entries do.
PDRIVER_DISPATCH DefaultDispatch();
// A driver object named "\Driver\<service>" with every dispatch entry defaulted.
PDRIVER_OBJECT CreateDriverObject(std::u16string_view service);
// The I/O manager finishes and frees the IRP when it completes.
void MarkIoManagerOwned(PIRP irp, ULONG output_length);
bool SetUpDeviceControl(PIRP irp, ULONG code, PVOID input, ULONG input_length, PVOID output, ULONG output_length);
// The device registered under "\Device\..." (referenced), or nullptr.
PDEVICE_OBJECT ReferenceNamedDevice(std::u16string_view name);
// The PDO at the bottom of a device's stack.
PDEVICE_OBJECT BottomOf(PDEVICE_OBJECT device);
// A handle for a hive key (kernel handles in System's table).
NTSTATUS InsertKeyHandle(const machine::RegistryHive::KeyPtr &key, ACCESS_MASK access, bool kernel_handle,
                         HANDLE *handle);
machine::RegistryHive &Hive();

inline DeviceRecord &RecordOf(PDEVICE_OBJECT device) {
    return *static_cast<DeviceRecord *>(device->DeviceObjectExtension);
}
inline FileRecord &RecordOf(PFILE_OBJECT file) { return reinterpret_cast<FileBody *>(file)->record; }

// The table a handle lives in: kernel handles in System's, others in the current process's.
machine::HandleTable &TableFor(HANDLE handle);
// A new handle for a referenced object (the handle takes its own reference).
HANDLE InsertHandle(void *body, bool kernel_handle);
// The body behind a handle, referenced, if it is of the given type.
NTSTATUS ReferenceByHandle(HANDLE handle, const _OBJECT_TYPE *type, KPROCESSOR_MODE mode, void **body);

std::u16string_view View(const UNICODE_STRING *s);
// Allocates the buffer from paged pool (freed with RtlFreeUnicodeString).
NTSTATUS MakeUnicodeString(std::u16string_view text, PUNICODE_STRING out);

// Sends a request the I/O manager makes itself (create, cleanup, close) and waits for it.
NTSTATUS SendFileRequest(PFILE_OBJECT file, UCHAR major, ACCESS_MASK access, ULONG options, ULONG share,
                         ULONG_PTR *information);
// Creates and opens a file object on a device (the name's device already resolved).
NTSTATUS OpenDeviceFile(PDEVICE_OBJECT device, std::u16string_view file_name, PFILE_OBJECT related,
                        ACCESS_MASK access, KPROCESSOR_MODE mode, PFILE_OBJECT *out);

NTSTATUS OpenHostFile(std::u16string_view name, ACCESS_MASK access, ULONG disposition, ULONG options,
                      PFILE_OBJECT *out, ULONG_PTR *information);
void CloseHostFile(HostFile *host);

}  // namespace km::io
