// The one place where the framework's file classes reach the machine's files. The user-mode
// stand-in's file calls (CreateFile, ReadFile, FindFirstFile, ...) are not there yet, so this
// talks to the machine root directly; when they are, its body becomes those calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace mfc_seam {

struct OpenFile;

enum class Disposition { kOpenExisting, kOpenAlways, kCreateAlways };

// nullptr with the Win32 error in *error when the file cannot be opened; Close frees it.
OpenFile *Open(const std::string &windows_name, bool read, bool write, Disposition disposition,
                               DWORD *error);
void Close(OpenFile *file);
// Bytes moved; reads stop at the end of the file.
uint32_t Read(OpenFile &file, void *buffer, uint32_t count);
uint32_t Write(OpenFile &file, const void *buffer, uint32_t count);
void Flush(OpenFile &file);
// The new position, or UINT64_MAX when it would be negative.
uint64_t Seek(OpenFile &file, int64_t offset, int from);
uint64_t Position(OpenFile &file);
uint64_t Length(OpenFile &file);
bool Truncate(OpenFile &file, uint64_t length);

// The entries of a folder matching a Windows wildcard pattern ("C:\x\*.*"), "." and ".." first
// for folders other than the drive root, as the platform lists them.
bool Find(const std::string &windows_pattern, std::vector<WIN32_FIND_DATAA> *found);

bool Delete(const std::string &windows_name);
bool Rename(const std::string &old_name, const std::string &new_name);

}  // namespace mfc_seam
