// The C runtime's file calls on the machine root (crt/win32_crt.h): the name is mapped, the C
// library does the rest. Errors come back in errno as the C runtime sets them.
#include <sys/stat.h>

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
