// Kernel file access on the machine root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "io_internal.h"
#include "machine/device_interfaces.h"
#include "machine/machine_root.h"
#include "machine/wide_text.h"

namespace km::io {

struct HostFile {
    int fd = -1;
    bool read = false;
    bool write = false;
    bool directory = false;
};

namespace {

NTSTATUS FromPathStatus(machine::MachineRoot::PathStatus status) {
    switch (status) {
    case machine::MachineRoot::PathStatus::kOk: return STATUS_SUCCESS;
    case machine::MachineRoot::PathStatus::kInvalid: return STATUS_OBJECT_NAME_INVALID;
    case machine::MachineRoot::PathStatus::kOutsideRoot: return STATUS_OBJECT_PATH_SYNTAX_BAD;
    case machine::MachineRoot::PathStatus::kUnknownDevice: return STATUS_OBJECT_PATH_NOT_FOUND;
    }
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS FromErrno(int error) {
    switch (error) {
    case ENOENT: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR: return STATUS_OBJECT_PATH_NOT_FOUND;
    case EEXIST: return STATUS_OBJECT_NAME_COLLISION;
    case EACCES:
    case EPERM: return STATUS_ACCESS_DENIED;
    case EISDIR: return STATUS_FILE_IS_A_DIRECTORY;
    case ENOSPC: return STATUS_DISK_FULL;
    default: return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS ReferenceHostFile(HANDLE handle, PFILE_OBJECT *file) {
    PVOID body;
    NTSTATUS status = ReferenceByHandle(handle, &g_file_type, KernelMode, &body);
    if (!NT_SUCCESS(status)) return status;
    *file = static_cast<PFILE_OBJECT>(body);
    if (!RecordOf(*file).host) {
        ObDereferenceObject(body);
        return STATUS_INVALID_DEVICE_REQUEST;  // a device opened by name: not a file of the disk
    }
    return STATUS_SUCCESS;
}

// The offset a read or write starts at: the one given, or the file's current position.
LONGLONG StartOffset(PFILE_OBJECT file, PLARGE_INTEGER byte_offset, bool append) {
    if (!byte_offset || (byte_offset->HighPart == -1 && byte_offset->LowPart == FILE_USE_FILE_POINTER_POSITION)) {
        return file->CurrentByteOffset.QuadPart;
    }
    if (append || (byte_offset->HighPart == -1 && byte_offset->LowPart == FILE_WRITE_TO_END_OF_FILE)) {
        struct stat st;
        fstat(RecordOf(file).host->fd, &st);
        return st.st_size;
    }
    return byte_offset->QuadPart;
}

}  // namespace

void CloseHostFile(HostFile *host) {
    if (host->fd >= 0) close(host->fd);
    delete host;
}

NTSTATUS OpenHostFile(std::u16string_view name, ACCESS_MASK access, ULONG disposition, ULONG options,
                      PFILE_OBJECT *out, ULONG_PTR *information) {
    *out = nullptr;
    *information = FILE_DOES_NOT_EXIST;
    machine::MachineRoot *root = machine::MachineRoot::Current();
    if (!root) {
        std::fprintf(stderr, "file opened with no machine root: make a machine::MachineRoot current first\n");
        std::abort();
    }
    machine::MachineRoot::PathStatus path_status;
    auto host_path = root->HostPath(name, &path_status);
    if (!host_path) return FromPathStatus(path_status);

    std::error_code ec;
    const bool exists = std::filesystem::exists(*host_path, ec);
    if (!std::filesystem::is_directory(host_path->parent_path(), ec)) return STATUS_OBJECT_PATH_NOT_FOUND;
    const bool is_directory = exists && std::filesystem::is_directory(*host_path, ec);
    if (is_directory && (options & FILE_NON_DIRECTORY_FILE)) return STATUS_FILE_IS_A_DIRECTORY;
    if (exists && !is_directory && (options & FILE_DIRECTORY_FILE)) return STATUS_NOT_A_DIRECTORY;

    auto host = new HostFile();
    host->read = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | MAXIMUM_ALLOWED)) != 0;
    host->write = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | MAXIMUM_ALLOWED)) != 0;
    ULONG_PTR result = FILE_OPENED;
    if (options & FILE_DIRECTORY_FILE) {
        if (!exists) {
            if (disposition != FILE_CREATE && disposition != FILE_OPEN_IF) {
                delete host;
                return STATUS_OBJECT_NAME_NOT_FOUND;
            }
            std::filesystem::create_directory(*host_path, ec);
            result = FILE_CREATED;
        } else if (disposition == FILE_CREATE) {
            delete host;
            return STATUS_OBJECT_NAME_COLLISION;
        }
        host->directory = true;
        host->read = host->write = false;
    } else if (is_directory) {
        if (disposition != FILE_OPEN && disposition != FILE_OPEN_IF) {
            delete host;
            return STATUS_FILE_IS_A_DIRECTORY;
        }
        host->directory = true;
        host->read = host->write = false;
    } else {
        int flags = host->read && host->write ? O_RDWR : host->write ? O_WRONLY : O_RDONLY;
        switch (disposition) {
        case FILE_OPEN:
            if (!exists) {
                delete host;
                return STATUS_OBJECT_NAME_NOT_FOUND;
            }
            break;
        case FILE_CREATE:
            if (exists) {
                delete host;
                return STATUS_OBJECT_NAME_COLLISION;
            }
            flags |= O_CREAT | O_EXCL;
            result = FILE_CREATED;
            break;
        case FILE_OPEN_IF:
            flags |= O_CREAT;
            result = exists ? FILE_OPENED : FILE_CREATED;
            break;
        case FILE_OVERWRITE:
            if (!exists) {
                delete host;
                return STATUS_OBJECT_NAME_NOT_FOUND;
            }
            flags |= O_TRUNC;
            result = FILE_OVERWRITTEN;
            break;
        case FILE_OVERWRITE_IF:
            flags |= O_CREAT | O_TRUNC;
            result = exists ? FILE_OVERWRITTEN : FILE_CREATED;
            break;
        case FILE_SUPERSEDE:
            flags |= O_CREAT | O_TRUNC;
            result = exists ? FILE_SUPERSEDED : FILE_CREATED;
            break;
        default:
            delete host;
            return STATUS_INVALID_PARAMETER;
        }
        // Truncation needs the file open for writing even when the caller asked only to read.
        if ((flags & O_TRUNC) && (flags & O_ACCMODE) == O_RDONLY) flags = (flags & ~O_ACCMODE) | O_RDWR;
        host->fd = open(host_path->c_str(), flags | O_CLOEXEC, 0644);
        if (host->fd < 0) {
            NTSTATUS status = FromErrno(errno);
            delete host;
            return status;
        }
    }
    machine::KernelObject *object = machine::KernelObject::Create(&g_file_type.type, sizeof(FileBody));
    auto *body = static_cast<FileBody *>(object->Body());
    new (&body->record) FileRecord();
    body->record.host = host;
    body->record.name.assign(name);
    PFILE_OBJECT file = &body->file;
    file->Type = IO_TYPE_FILE;
    file->Size = sizeof(FILE_OBJECT);
    file->FileName.Buffer = reinterpret_cast<PWSTR>(body->record.name.data());
    file->FileName.Length = static_cast<USHORT>(body->record.name.size() * sizeof(WCHAR));
    file->FileName.MaximumLength = file->FileName.Length;
    file->ReadAccess = host->read;
    file->WriteAccess = host->write;
    *out = file;
    *information = result;
    return STATUS_SUCCESS;
}

}  // namespace km::io

using namespace km::io;

NTSTATUS ZwCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                      PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER AllocationSize, ULONG FileAttributes,
                      ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                      ULONG EaLength) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(AllocationSize);
    UNREFERENCED_PARAMETER(FileAttributes);
    UNREFERENCED_PARAMETER(ShareAccess);
    UNREFERENCED_PARAMETER(EaBuffer);
    UNREFERENCED_PARAMETER(EaLength);
    *FileHandle = nullptr;
    if (!ObjectAttributes || !ObjectAttributes->ObjectName || ObjectAttributes->RootDirectory) {
        return STATUS_INVALID_PARAMETER;
    }
    std::u16string_view name = View(ObjectAttributes->ObjectName);
    const bool kernel_handle = (ObjectAttributes->Attributes & OBJ_KERNEL_HANDLE) != 0;
    PFILE_OBJECT file = nullptr;
    ULONG_PTR information = FILE_DOES_NOT_EXIST;
    NTSTATUS status;
    // Devices: a device interface's link, or a device's own name.
    std::u16string file_name;
    PDEVICE_OBJECT device =
        static_cast<PDEVICE_OBJECT>(machine::DeviceInterfaceList::Current().Resolve(name, &file_name));
    if (device) {
        ObReferenceObject(device);
    } else if (name.size() > 8 && machine::EqualsNoCase(name.substr(0, 8), u"\\Device\\")) {
        size_t end = name.find(u'\\', 8);
        device = ReferenceNamedDevice(name.substr(0, end));
        if (!device) return STATUS_OBJECT_NAME_NOT_FOUND;
        if (end != std::u16string_view::npos) file_name = std::u16string(name.substr(end));
    }
    if (device) {
        status = OpenDeviceFile(device, file_name, nullptr, DesiredAccess, KernelMode, &file);
        ObDereferenceObject(device);
        information = FILE_OPENED;
    } else {
        status = OpenHostFile(name, DesiredAccess, CreateDisposition, CreateOptions, &file, &information);
    }
    if (IoStatusBlock) {
        IoStatusBlock->Status = status;
        IoStatusBlock->Information = NT_SUCCESS(status) ? information : 0;
    }
    if (!NT_SUCCESS(status)) return status;
    *FileHandle = InsertHandle(file, kernel_handle);
    ObDereferenceObject(file);
    return STATUS_SUCCESS;
}

NTSTATUS ZwOpenFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                    PIO_STATUS_BLOCK IoStatusBlock, ULONG ShareAccess, ULONG OpenOptions) {
    return ZwCreateFile(FileHandle, DesiredAccess, ObjectAttributes, IoStatusBlock, nullptr, 0, ShareAccess,
                        FILE_OPEN, OpenOptions, nullptr, 0);
}

NTSTATUS ZwReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                    PULONG Key) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Event);
    UNREFERENCED_PARAMETER(ApcRoutine);
    UNREFERENCED_PARAMETER(ApcContext);
    UNREFERENCED_PARAMETER(Key);
    IoStatusBlock->Information = 0;
    PFILE_OBJECT file;
    NTSTATUS status = ReferenceHostFile(FileHandle, &file);
    if (NT_SUCCESS(status)) {
        HostFile *host = RecordOf(file).host;
        if (!host->read) {
            status = STATUS_ACCESS_DENIED;
        } else {
            LONGLONG offset = StartOffset(file, ByteOffset, false);
            ssize_t got = offset < 0 ? -1 : pread(host->fd, Buffer, Length, offset);
            if (got < 0) {
                status = offset < 0 ? STATUS_INVALID_PARAMETER : FromErrno(errno);
            } else if (got == 0 && Length > 0) {
                status = STATUS_END_OF_FILE;
            } else {
                IoStatusBlock->Information = static_cast<ULONG_PTR>(got);
                file->CurrentByteOffset.QuadPart = offset + got;
            }
        }
        ObDereferenceObject(file);
    }
    IoStatusBlock->Status = status;
    return status;
}

NTSTATUS ZwWriteFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                     PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                     PULONG Key) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Event);
    UNREFERENCED_PARAMETER(ApcRoutine);
    UNREFERENCED_PARAMETER(ApcContext);
    UNREFERENCED_PARAMETER(Key);
    IoStatusBlock->Information = 0;
    PFILE_OBJECT file;
    NTSTATUS status = ReferenceHostFile(FileHandle, &file);
    if (NT_SUCCESS(status)) {
        HostFile *host = RecordOf(file).host;
        if (!host->write) {
            status = STATUS_ACCESS_DENIED;
        } else {
            LONGLONG offset = StartOffset(file, ByteOffset, false);
            ssize_t put = offset < 0 ? -1 : pwrite(host->fd, Buffer, Length, offset);
            if (put < 0) {
                status = offset < 0 ? STATUS_INVALID_PARAMETER : FromErrno(errno);
            } else {
                IoStatusBlock->Information = static_cast<ULONG_PTR>(put);
                file->CurrentByteOffset.QuadPart = offset + put;
            }
        }
        ObDereferenceObject(file);
    }
    IoStatusBlock->Status = status;
    return status;
}

NTSTATUS ZwQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                ULONG Length, FILE_INFORMATION_CLASS FileInformationClass) {
    PAGED_CODE();
    IoStatusBlock->Information = 0;
    PFILE_OBJECT file;
    NTSTATUS status = ReferenceHostFile(FileHandle, &file);
    if (!NT_SUCCESS(status)) return IoStatusBlock->Status = status;
    HostFile *host = RecordOf(file).host;
    if (FileInformationClass == FileStandardInformation) {
        if (Length < sizeof(FILE_STANDARD_INFORMATION)) {
            status = STATUS_INFO_LENGTH_MISMATCH;
        } else {
            auto *info = static_cast<PFILE_STANDARD_INFORMATION>(FileInformation);
            std::memset(info, 0, sizeof *info);
            struct stat st = {};
            if (host->fd >= 0) fstat(host->fd, &st);
            info->EndOfFile.QuadPart = host->directory ? 0 : st.st_size;
            info->AllocationSize.QuadPart = (info->EndOfFile.QuadPart + 4095) / 4096 * 4096;
            info->NumberOfLinks = 1;
            info->Directory = host->directory;
            IoStatusBlock->Information = sizeof *info;
        }
    } else if (FileInformationClass == FilePositionInformation) {
        if (Length < sizeof(FILE_POSITION_INFORMATION)) {
            status = STATUS_INFO_LENGTH_MISMATCH;
        } else {
            static_cast<PFILE_POSITION_INFORMATION>(FileInformation)->CurrentByteOffset = file->CurrentByteOffset;
            IoStatusBlock->Information = sizeof(FILE_POSITION_INFORMATION);
        }
    } else {
        status = STATUS_INVALID_INFO_CLASS;
    }
    ObDereferenceObject(file);
    return IoStatusBlock->Status = status;
}

NTSTATUS ZwSetInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                              ULONG Length, FILE_INFORMATION_CLASS FileInformationClass) {
    PAGED_CODE();
    IoStatusBlock->Information = 0;
    PFILE_OBJECT file;
    NTSTATUS status = ReferenceHostFile(FileHandle, &file);
    if (!NT_SUCCESS(status)) return IoStatusBlock->Status = status;
    HostFile *host = RecordOf(file).host;
    if (FileInformationClass == FilePositionInformation && Length >= sizeof(FILE_POSITION_INFORMATION)) {
        LARGE_INTEGER position = static_cast<PFILE_POSITION_INFORMATION>(FileInformation)->CurrentByteOffset;
        if (position.QuadPart < 0) {
            status = STATUS_INVALID_PARAMETER;
        } else {
            file->CurrentByteOffset = position;
        }
    } else if (FileInformationClass == FileEndOfFileInformation && Length >= sizeof(FILE_END_OF_FILE_INFORMATION)) {
        LONGLONG end = static_cast<PFILE_END_OF_FILE_INFORMATION>(FileInformation)->EndOfFile.QuadPart;
        if (!host->write) {
            status = STATUS_ACCESS_DENIED;
        } else if (end < 0 || ftruncate(host->fd, end) != 0) {
            status = STATUS_INVALID_PARAMETER;
        }
    } else {
        status = Length ? STATUS_INVALID_INFO_CLASS : STATUS_INFO_LENGTH_MISMATCH;
    }
    ObDereferenceObject(file);
    return IoStatusBlock->Status = status;
}
