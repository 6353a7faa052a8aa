#include "file_seam.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "win32/internal.h"

namespace mfc_seam {

struct OpenFile {
    FILE *stream = nullptr;
    bool can_read = false;
    bool can_write = false;
};

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows wildcards without case: '*' any run, '?' one character; "*.*" matches every name.
bool Matches(const char *pattern, const char *name) {
    if (strcmp(pattern, "*.*") == 0) return true;
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
    if (*name && (*pattern == '?' || Fold(*pattern) == Fold(*name))) return Matches(pattern + 1, name + 1);
    return false;
}

WIN32_FIND_DATAA Entry(const std::string &name, bool folder, uint64_t size, bool read_only) {
    WIN32_FIND_DATAA d{};
    d.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (read_only) d.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size);
    strncpy(d.cFileName, name.c_str(), MAX_PATH - 1);
    return d;
}

}  // namespace

OpenFile *Open(const std::string &windows_name, bool read, bool write, Disposition disposition,
                               DWORD *error) {
    *error = ERROR_SUCCESS;
    auto host = win32::HostPathOf(windows_name, error);
    if (!host) return nullptr;
    std::error_code ec;
    bool exists = std::filesystem::is_regular_file(*host, ec);
    if (std::filesystem::is_directory(*host, ec)) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (!exists && disposition == Disposition::kOpenExisting) {
        *error = std::filesystem::is_directory(host->parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (!std::filesystem::is_directory(host->parent_path(), ec)) {
        *error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (write && exists) {
        auto perms = std::filesystem::status(*host, ec).permissions();
        if ((perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
            *error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
    }
    const char *mode = "rb";
    if (disposition == Disposition::kCreateAlways) {
        mode = "w+b";
    } else if (!exists) {
        mode = "w+b";  // open-always of a missing file creates it
    } else if (write) {
        mode = "r+b";
    }
    FILE *f = fopen(host->c_str(), mode);
    if (!f) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return new OpenFile{f, read, write};
}

void Close(OpenFile *file) {
    if (file && file->stream) fclose(file->stream);
    delete file;
}

uint32_t Read(OpenFile &file, void *buffer, uint32_t count) {
    if (!file.can_read) return 0;
    fseek(file.stream, 0, SEEK_CUR);  // a read after a write needs a positioning call
    return static_cast<uint32_t>(fread(buffer, 1, count, file.stream));
}

uint32_t Write(OpenFile &file, const void *buffer, uint32_t count) {
    if (!file.can_write) return 0;
    fseek(file.stream, 0, SEEK_CUR);
    if (win32::DiskFull() && Position(file) + count > Length(file)) return 0;
    return static_cast<uint32_t>(fwrite(buffer, 1, count, file.stream));
}

void Flush(OpenFile &file) { fflush(file.stream); }

uint64_t Seek(OpenFile &file, int64_t offset, int from) {
    int whence = from == FILE_BEGIN ? SEEK_SET : from == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ftello(file.stream) : static_cast<int64_t>(Length(file));
    if (base + offset < 0) return UINT64_MAX;
    fseeko(file.stream, base + offset, SEEK_SET);
    return static_cast<uint64_t>(ftello(file.stream));
}

uint64_t Position(OpenFile &file) { return static_cast<uint64_t>(ftello(file.stream)); }

uint64_t Length(OpenFile &file) {
    fflush(file.stream);
    off_t at = ftello(file.stream);
    fseeko(file.stream, 0, SEEK_END);
    off_t end = ftello(file.stream);
    fseeko(file.stream, at, SEEK_SET);
    return static_cast<uint64_t>(end);
}

bool Truncate(OpenFile &file, uint64_t length) {
    if (!file.can_write) return false;
    fflush(file.stream);
    return ftruncate(fileno(file.stream), static_cast<off_t>(length)) == 0;
}

bool Find(const std::string &windows_pattern, std::vector<WIN32_FIND_DATAA> *found) {
    found->clear();
    size_t cut = windows_pattern.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? "." : windows_pattern.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? windows_pattern : windows_pattern.substr(cut + 1);
    auto host = win32::HostPathOf(folder);
    std::error_code ec;
    if (!host || !std::filesystem::is_directory(*host, ec)) return false;
    bool drive_root = win32::FullWindowsPath(folder).size() <= 3;  // "C:\\"
    if (!drive_root) {
        for (const char *dots : {".", ".."})
            if (Matches(mask.c_str(), dots)) found->push_back(Entry(dots, true, 0, false));
    }
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto &e : std::filesystem::directory_iterator(*host, ec)) entries.push_back(e);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return win32::Lower(a.path().filename().string()) < win32::Lower(b.path().filename().string());
    });
    for (const auto &e : entries) {
        std::string name = e.path().filename().string();
        if (!Matches(mask.c_str(), name.c_str())) continue;
        bool dir = e.is_directory(ec);
        uint64_t size = dir ? 0 : e.file_size(ec);
        auto perms = e.status(ec).permissions();
        found->push_back(Entry(name, dir, size, (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none));
    }
    return !found->empty();
}

bool Delete(const std::string &windows_name) {
    auto host = win32::HostPathOf(windows_name);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec) && std::filesystem::remove(*host, ec);
}

bool Rename(const std::string &old_name, const std::string &new_name) {
    auto from = win32::HostPathOf(old_name);
    auto to = win32::HostPathOf(new_name);
    std::error_code ec;
    if (!from || !to || !std::filesystem::exists(*from, ec) || std::filesystem::exists(*to, ec)) return false;
    std::filesystem::rename(*from, *to, ec);
    return !ec;
}

}  // namespace mfc_seam
