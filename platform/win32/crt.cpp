// The C runtime's file calls on the machine root (crt/win32_crt.h): the name is mapped, the C
// library does the rest. Errors come back in errno as the C runtime sets them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "win32/internal.h"

namespace {

// The host file of a Windows name, or nullopt with errno set.
std::optional<std::filesystem::path> Map(const char *name) {
    if (!name || !*name) {
        errno = ENOENT;
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    auto host = win32::HostPathOf(name, &error);
    if (!host) errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_PATH_NOT_FOUND ? ENOENT : EINVAL;
    return host;
}

bool Writes(const char *mode) {
    for (const char *m = mode; *m; ++m)
        if (*m == 'w' || *m == 'a' || *m == '+') return true;
    return false;
}

// The C library takes the mode without the text flag ('t'), which is the default here too.
std::string HostMode(const char *mode) {
    std::string m;
    for (const char *p = mode; *p; ++p)
        if (*p != 't') m += *p;
    return m;
}

// A read-only file refuses writers, as on Windows (the machine may run as the superuser).
bool ReadOnly(const std::filesystem::path &host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// A folder is not a file to the C runtime: opening one fails with EACCES, as on Windows.
bool IsFolder(const std::filesystem::path &host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A stream opened while the disk is full: a write that would make the file longer fails with
// ENOSPC (seen at the flush that carries it), as WriteFile's does.
ssize_t FullDiskRead(void *cookie, char *buffer, size_t size) { return ::read(int(intptr_t(cookie)), buffer, size); }

ssize_t FullDiskWrite(void *cookie, const char *buffer, size_t size) {
    const int fd = int(intptr_t(cookie));
    struct stat st;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (win32::DiskFull() && ::fstat(fd, &st) == 0 && at >= 0 && off_t(at + size) > st.st_size) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, buffer, size);
}

int FullDiskSeek(void *cookie, off64_t *offset, int whence) {
    const off64_t at = ::lseek64(int(intptr_t(cookie)), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int FullDiskClose(void *cookie) { return ::close(int(intptr_t(cookie))); }

FILE *OpenOnFullDisk(const std::filesystem::path &host, const char *mode) {
    const std::string m = HostMode(mode);
    const bool plus = m.find('+') != std::string::npos;
    int flags = plus ? O_RDWR : O_WRONLY;
    if (m[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (m[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (m[0] == 'r') flags = plus ? O_RDWR : O_RDONLY;
    const int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t io = {FullDiskRead, FullDiskWrite, FullDiskSeek, FullDiskClose};
    FILE *stream = ::fopencookie(reinterpret_cast<void *>(intptr_t(fd)), m.c_str(), io);
    if (!stream) ::close(fd);
    return stream;
}

}  // namespace

extern "C" FILE *win32_fopen(const char *name, const char *mode) {
    auto host = Map(name);
    if (!host || !mode) return nullptr;
    if (IsFolder(*host)) {
        errno = EACCES;
        return nullptr;
    }
    if (Writes(mode) && ReadOnly(*host)) {
        errno = EACCES;
        return nullptr;
    }
    if (Writes(mode) && win32::DiskFull()) return OpenOnFullDisk(*host, mode);
    return std::fopen(host->c_str(), HostMode(mode).c_str());
}

extern "C" FILE *win32_freopen(const char *name, const char *mode, FILE *stream) {
    auto host = Map(name);
    if (!host || !mode || IsFolder(*host)) {
        if (stream) std::fclose(stream);
        if (host && mode) errno = EACCES;
        return nullptr;
    }
    if (Writes(mode) && ReadOnly(*host)) {
        if (stream) std::fclose(stream);
        errno = EACCES;
        return nullptr;
    }
    return std::freopen(host->c_str(), HostMode(mode).c_str(), stream);
}

extern "C" int win32_remove(const char *name) {
    auto host = Map(name);
    if (!host) return -1;
    if (ReadOnly(*host)) {
        errno = EACCES;
        return -1;
    }
    return std::remove(host->c_str());
}

extern "C" int win32_rename(const char *from, const char *to) {
    auto a = Map(from);
    if (!a) return -1;
    auto b = Map(to);
    if (!b) return -1;
    // Windows does not replace an existing file.
    std::error_code ec;
    if (std::filesystem::exists(*b, ec)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(a->c_str(), b->c_str());
}
