// Files on the machine root: CreateFile and the handle calls, share modes, attributes, finding
// files, copying, moving and deleting, folders, the temporary folder and the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include <ntstatus.h>

#include "machine/wide_text.h"
#include "win32/internal.h"

namespace win32 {
namespace {

namespace fs = std::filesystem;

std::mutex g_files_lock;
// For threads that are no program's (the test driving the machine).
std::string g_outside_directory;
// Attribute bits that have no place on the host file: hidden, system, and archive once cleared.
std::map<std::string, DWORD> g_attributes;

constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

class FileObject;
std::multimap<std::string, FileObject *> g_open;  // by host path, under g_files_lock

DWORD WantsRead(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL | 0x0001); }
DWORD WantsWrite(DWORD access) { return access & (GENERIC_WRITE | GENERIC_ALL | 0x0002 | 0x0004); }
constexpr DWORD kDeleteAccess = 0x00010000;

class FileObject : public Object {
public:
    FileObject(int fd, std::string key, DWORD access, DWORD share, bool delete_on_close)
        : fd(fd), key(std::move(key)), access(access), share(share), delete_on_close(delete_on_close) {}
    ~FileObject() override {
        if (written) StampMachineTime();
        ::close(fd);
        std::lock_guard<std::mutex> g(g_files_lock);
        for (auto it = g_open.lower_bound(key); it != g_open.end() && it->first == key; ++it) {
            if (it->second == this) {
                g_open.erase(it);
                break;
            }
        }
        if (delete_on_close) {
            std::error_code ec;
            fs::remove(key, ec);
        }
    }
    const char *Kind() const override { return "File"; }

    // The file's times follow the machine's clock, not the host's.
    void StampMachineTime() {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        uint64_t t = (uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kUnixEpochFileTime;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(t / 10000000);
        times[0].tv_nsec = times[1].tv_nsec = long(t % 10000000) * 100;
        ::futimens(fd, times);
    }

    int fd;
    std::string key;  // the host path
    DWORD access;
    DWORD share;
    bool delete_on_close;
    std::mutex lock;
    int64_t position = 0;
    bool written = false;
};

class FindObject : public Object {
public:
    const char *Kind() const override { return "Find"; }
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

std::string Key(const fs::path &host) { return host.lexically_normal().string(); }

bool IsDeviceName(const std::string &name) {
    if (name.size() < 4 || name[0] != '\\' || name[1] != '\\' || (name[2] != '?' && name[2] != '.') ||
        name[3] != '\\') {
        return false;
    }
    // "\\?\C:\..." is a file name in its long form.
    return !(name.size() >= 6 && std::isalpha(static_cast<unsigned char>(name[4])) && name[5] == ':');
}

// The host file of a name, or nullopt with the error set.
std::optional<fs::path> Resolve(LPCSTR name) {
    if (!name || !*name) {
        SetError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    auto host = HostPathOf(name, &error);
    if (!host) SetError(error);
    return host;
}

// ERROR_FILE_NOT_FOUND when the folder exists and the name does not, ERROR_PATH_NOT_FOUND when
// the folder is missing too.
DWORD MissingError(const fs::path &host) {
    std::error_code ec;
    return fs::is_directory(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

bool ReadOnly(const fs::path &host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

DWORD AttributesOf(const fs::path &host, const struct stat &st) {
    if (S_ISDIR(st.st_mode)) {
        std::lock_guard<std::mutex> g(g_files_lock);
        auto it = g_attributes.find(Key(host));
        DWORD extra = it == g_attributes.end() ? 0 : it->second & ~FILE_ATTRIBUTE_ARCHIVE;
        return FILE_ATTRIBUTE_DIRECTORY | extra;
    }
    DWORD a = 0;
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        auto it = g_attributes.find(Key(host));
        a = it == g_attributes.end() ? FILE_ATTRIBUTE_ARCHIVE : it->second;
    }
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ToFileTime(const timespec &t) {
    uint64_t v = kUnixEpochFileTime + uint64_t(t.tv_sec) * 10000000 + uint64_t(t.tv_nsec) / 100;
    return FILETIME{DWORD(v), DWORD(v >> 32)};
}

void FillFindData(const fs::path &host, const std::string &name, const struct stat &st, WIN32_FIND_DATAA *data) {
    *data = {};
    data->dwFileAttributes = AttributesOf(host, st);
    data->ftCreationTime = data->ftLastWriteTime = ToFileTime(st.st_mtim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    if (!S_ISDIR(st.st_mode)) {
        data->nFileSizeLow = DWORD(uint64_t(st.st_size));
        data->nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    }
    std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
}

// Windows wildcard matching without case: '*' any run, '?' one character.
bool Matches(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    auto same = [](char a, char b) { return EqualNoCase(std::string_view(&a, 1), std::string_view(&b, 1)); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Whether an open of the file with this access and share mode agrees with the handles open on it.
bool ShareAllows(const std::string &key, DWORD access, DWORD share) {
    for (auto it = g_open.lower_bound(key); it != g_open.end() && it->first == key; ++it) {
        const FileObject &o = *it->second;
        if (WantsRead(access) && !(o.share & FILE_SHARE_READ)) return false;
        if (WantsWrite(access) && !(o.share & FILE_SHARE_WRITE)) return false;
        if ((access & kDeleteAccess) && !(o.share & FILE_SHARE_DELETE)) return false;
        if (WantsRead(o.access) && !(share & FILE_SHARE_READ)) return false;
        if (WantsWrite(o.access) && !(share & FILE_SHARE_WRITE)) return false;
        if ((o.access & kDeleteAccess) && !(share & FILE_SHARE_DELETE)) return false;
    }
    return true;
}

// Deleting or renaming needs every open handle to share delete access.
bool OpenWithoutDeleteShare(const std::string &key) {
    std::lock_guard<std::mutex> g(g_files_lock);
    return !ShareAllows(key, kDeleteAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

std::shared_ptr<FileObject> FileOf(HANDLE h) {
    auto file = Lookup<FileObject>(h);
    if (!file) SetError(ERROR_INVALID_HANDLE);
    return file;
}

std::string Normalise(const std::string &full) {
    // Drive or UNC-style prefix kept; "." dropped, ".." taken back (never past the drive).
    size_t root = full.size() >= 2 && full[1] == ':' ? 2 : 0;
    std::vector<std::string> parts;
    size_t start = root;
    while (start <= full.size()) {
        size_t end = full.find_first_of("\\/", start);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = full.substr(0, root);
    for (const auto &p : parts) {
        out += '\\';
        out += p;
    }
    if (parts.empty()) out += "\\";
    // A trailing separator on the name stays (Windows keeps it).
    if (!parts.empty() && (full.back() == '\\' || full.back() == '/')) out += "\\";
    return out;
}

}  // namespace

std::string CurrentDirectory() {
    auto p = CurrentProcessRecord();
    std::lock_guard<std::mutex> g(g_files_lock);
    if (p) return p->current_directory;
    return g_outside_directory.empty() ? WideToAnsi(Root().SystemDir()) : g_outside_directory;
}

namespace {
std::atomic<bool> g_disk_full{false};
}  // namespace

void SetDiskFull(bool full) { g_disk_full = full; }

bool DiskFull() { return g_disk_full; }

void ResetFiles() {
    g_disk_full = false;
    std::lock_guard<std::mutex> g(g_files_lock);
    g_outside_directory.clear();
    g_attributes.clear();
}

DWORD NtStatusToWin32(NTSTATUS status) {
    static const std::map<NTSTATUS, DWORD> kMap = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
        {STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION},
        {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_OBJECT_TYPE_MISMATCH, ERROR_INVALID_HANDLE},
        {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {STATUS_NO_SUCH_DEVICE, ERROR_FILE_NOT_FOUND},
        {STATUS_NO_SUCH_FILE, ERROR_FILE_NOT_FOUND},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {STATUS_OBJECT_NAME_INVALID, ERROR_INVALID_NAME},
        {STATUS_OBJECT_NAME_COLLISION, ERROR_ALREADY_EXISTS},
        {STATUS_END_OF_FILE, ERROR_HANDLE_EOF},
        {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
        {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
        {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
        {STATUS_DEVICE_NOT_READY, ERROR_NOT_READY},
        {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
        {STATUS_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
        {STATUS_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
        {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
        {STATUS_DEVICE_REMOVED, ERROR_DEV_NOT_EXIST},
        {STATUS_NOT_FOUND, ERROR_NOT_FOUND},
        {STATUS_PROPSET_NOT_FOUND, ERROR_SET_NOT_FOUND},
        {STATUS_INVALID_BUFFER_SIZE, ERROR_INVALID_USER_BUFFER},
        {STATUS_DEVICE_BUSY, ERROR_BUSY},
        {STATUS_INVALID_DEVICE_STATE, ERROR_BAD_COMMAND},
        {STATUS_DISK_FULL, ERROR_DISK_FULL},
    };
    auto it = kMap.find(status);
    return it == kMap.end() ? DWORD(ERROR_MR_MID_NOT_FOUND) : it->second;
}

}  // namespace win32

using namespace win32;

// ---- Opening ---------------------------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName && IsDeviceName(lpFileName)) return OpenDevice(lpFileName, dwDesiredAccess);
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !WantsWrite(dwDesiredAccess))) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto host = Resolve(lpFileName);
    if (!host) return INVALID_HANDLE_VALUE;
    std::error_code ec;
    bool exists = fs::exists(*host, ec);
    if (exists && fs::is_directory(*host, ec)) {
        SetError(ERROR_ACCESS_DENIED);  // folders open with backup semantics only, which nothing here uses
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)) {
        SetError(MissingError(*host));
        return INVALID_HANDLE_VALUE;
    }
    if (exists && dwCreationDisposition == CREATE_NEW) {
        SetError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && ReadOnly(*host) &&
        (WantsWrite(dwDesiredAccess) || dwCreationDisposition == CREATE_ALWAYS ||
         (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE))) {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && !fs::is_directory(host->parent_path(), ec)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string key = Key(*host);
    std::unique_lock<std::mutex> g(g_files_lock);
    DWORD access = dwDesiredAccess | ((dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ? kDeleteAccess : 0);
    if (!ShareAllows(key, access, dwShareMode)) {
        SetError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_RDWR | O_CLOEXEC;
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING))
        flags |= O_TRUNC;
    int fd = ::open(host->c_str(), flags, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(errno == ENOENT ? MissingError(*host) : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists || dwCreationDisposition == CREATE_ALWAYS) {
        DWORD bits = dwFlagsAndAttributes & (kStoredBits | FILE_ATTRIBUTE_READONLY);
        g_attributes[key] = (bits & kStoredBits) | FILE_ATTRIBUTE_ARCHIVE;
        if (bits & FILE_ATTRIBUTE_READONLY) ::fchmod(fd, 0444);
    }
    auto file = std::make_shared<FileObject>(fd, key, access, dwShareMode,
                                             (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    g_open.emplace(key, file.get());
    g.unlock();
    if (!exists) file->written = true;
    HANDLE h = InsertHandle(file);
    // Opening what exists with OPEN_ALWAYS or CREATE_ALWAYS succeeds and says so.
    SetError(exists && (dwCreationDisposition == OPEN_ALWAYS || dwCreationDisposition == CREATE_ALWAYS)
                 ? ERROR_ALREADY_EXISTS
                 : ERROR_SUCCESS);
    return h;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE hTemplateFile) {
    if (!lpFileName) {
        SetError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string name = WideToAnsi(reinterpret_cast<const char16_t *>(lpFileName));
    return CreateFileA(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}

// ---- Reading and writing -----------------------------------------------------------------------------

static void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD transferred) {
    if (!overlapped) return;
    overlapped->Internal = error;
    overlapped->InternalHigh = transferred;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!WantsRead(file->access)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(file->lock);
    int64_t at = lpOverlapped ? int64_t(uint64_t(lpOverlapped->OffsetHigh) << 32 | lpOverlapped->Offset) : file->position;
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        ssize_t n = ::pread(file->fd, static_cast<char *>(lpBuffer) + done, nNumberOfBytesToRead - done, at + done);
        if (n <= 0) break;
        done += DWORD(n);
    }
    file->position = at + done;
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    CompleteOverlapped(lpOverlapped, ERROR_SUCCESS, done);
    return TRUE;  // at the end of the file: TRUE with nothing read
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!WantsWrite(file->access)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(file->lock);
    int64_t at = lpOverlapped ? int64_t(uint64_t(lpOverlapped->OffsetHigh) << 32 | lpOverlapped->Offset) : file->position;
    struct stat st {};
    if (DiskFull() && nNumberOfBytesToWrite > 0 && ::fstat(file->fd, &st) == 0 &&
        at + int64_t(nNumberOfBytesToWrite) > int64_t(st.st_size)) {
        SetError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::pwrite(file->fd, static_cast<const char *>(lpBuffer) + done, nNumberOfBytesToWrite - done, at + done);
        if (n <= 0) {
            SetError(ERROR_DISK_FULL);
            return FALSE;
        }
        done += DWORD(n);
    }
    file->position = at + done;
    file->written = true;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    CompleteOverlapped(lpOverlapped, ERROR_SUCCESS, done);
    return TRUE;
}

static bool MovePointer(HANDLE hFile, int64_t distance, DWORD method, int64_t *result) {
    auto file = FileOf(hFile);
    if (!file) return false;
    std::lock_guard<std::mutex> g(file->lock);
    int64_t base;
    switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = file->position; break;
    case FILE_END: {
        struct stat st;
        base = ::fstat(file->fd, &st) == 0 ? int64_t(st.st_size) : 0;
        break;
    }
    default: SetError(ERROR_INVALID_PARAMETER); return false;
    }
    if (base + distance < 0) {
        SetError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    file->position = base + distance;
    *result = file->position;
    return true;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    int64_t distance = lpDistanceToMoveHigh ? int64_t(uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32 |
                                                      uint32_t(lDistanceToMove))
                                            : int64_t(lDistanceToMove);
    int64_t position;
    if (!MovePointer(hFile, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(position >> 32);
    // A position whose low part looks like the failure value is told apart by the error.
    SetError(ERROR_SUCCESS);
    return DWORD(position);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    int64_t position;
    if (!MovePointer(hFile, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!WantsWrite(file->access)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(file->lock);
    if (::ftruncate(file->fd, file->position) != 0) {
        SetError(ERROR_DISK_FULL);
        return FALSE;
    }
    file->written = true;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(size.QuadPart) >> 32);
    SetError(ERROR_SUCCESS);
    return DWORD(size.QuadPart);
}

BOOL FlushFileBuffers(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!WantsWrite(file->access)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (file->written) file->StampMachineTime();
    ::fsync(file->fd);
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL) {
    // Every request completes before its call returns.
    if (!lpOverlapped) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = DWORD(lpOverlapped->InternalHigh);
    if (lpOverlapped->Internal != ERROR_SUCCESS) {
        SetError(DWORD(lpOverlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

// ---- Finding files ---------------------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    std::string name = lpFileName ? lpFileName : "";
    size_t slash = name.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
    if (pattern.empty()) {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto host = Resolve(folder.c_str());
    if (!host) return INVALID_HANDLE_VALUE;
    std::error_code ec;
    if (!fs::is_directory(*host, ec)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern == "*.*") pattern.erase(1);
    auto find = std::make_shared<FindObject>();
    std::vector<std::pair<std::string, fs::path>> names;
    // Only the drive's root has no "." and "..".
    if (Key(*host) != Key(*HostPathOf("C:\\"))) {
        names.emplace_back(".", *host);
        names.emplace_back("..", host->parent_path());
    }
    std::vector<std::pair<std::string, fs::path>> listed;
    for (auto it = fs::directory_iterator(*host, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        listed.emplace_back(it->path().filename().string(), it->path());
    std::sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) { return Lower(a.first) < Lower(b.first); });
    names.insert(names.end(), listed.begin(), listed.end());
    for (const auto &[entry, path] : names) {
        if (!Matches(pattern, entry)) continue;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) continue;
        WIN32_FIND_DATAA data;
        FillFindData(path, entry, st, &data);
        find->entries.push_back(data);
    }
    if (find->entries.empty()) {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    find->next = 1;
    return InsertHandle(find);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto find = Lookup<FindObject>(hFindFile);
    if (!find) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (find->next >= find->entries.size()) {
        SetError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    if (!Lookup<FindObject>(hFindFile)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hFindFile);
}

// ---- Attributes --------------------------------------------------------------------------------------

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto host = Resolve(lpFileName);
    if (!host) return FALSE;
    struct stat st;
    if (::stat(host->c_str(), &st) != 0) {
        SetError(MissingError(*host));
        return FALSE;
    }
    WIN32_FIND_DATAA data;
    FillFindData(*host, "", st, &data);
    auto *out = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(lpFileInformation);
    out->dwFileAttributes = data.dwFileAttributes;
    out->ftCreationTime = data.ftCreationTime;
    out->ftLastAccessTime = data.ftLastAccessTime;
    out->ftLastWriteTime = data.ftLastWriteTime;
    out->nFileSizeHigh = data.nFileSizeHigh;
    out->nFileSizeLow = data.nFileSizeLow;
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(lpFileName, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
    return data.dwFileAttributes;
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    auto host = Resolve(lpFileName);
    if (!host) return FALSE;
    struct stat st;
    if (::stat(host->c_str(), &st) != 0) {
        SetError(MissingError(*host));
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        g_attributes[Key(*host)] = dwFileAttributes & kStoredBits;
    }
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~mode_t(0222))
                                                                   : (st.st_mode | S_IWUSR);
        ::chmod(host->c_str(), mode & 07777);
    }
    return TRUE;
}

// ---- Copying, moving, deleting -----------------------------------------------------------------------

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    auto from = Resolve(lpExistingFileName);
    if (!from) return FALSE;
    auto to = Resolve(lpNewFileName);
    if (!to) return FALSE;
    std::error_code ec;
    if (!fs::is_regular_file(*from, ec)) {
        SetError(fs::is_directory(*from, ec) ? ERROR_ACCESS_DENIED : MissingError(*from));
        return FALSE;
    }
    bool exists = fs::exists(*to, ec);
    if (exists && bFailIfExists) {
        SetError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    if (exists && (fs::is_directory(*to, ec) || ReadOnly(*to))) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!fs::is_directory(to->parent_path(), ec)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        if (!ShareAllows(Key(*from), GENERIC_READ, FILE_SHARE_READ) ||
            (exists && !ShareAllows(Key(*to), GENERIC_WRITE, 0))) {
            SetError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (!fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The copy keeps the attributes, read-only included.
    std::lock_guard<std::mutex> g(g_files_lock);
    auto it = g_attributes.find(Key(*from));
    g_attributes[Key(*to)] = (it == g_attributes.end() ? FILE_ATTRIBUTE_ARCHIVE : it->second) | FILE_ATTRIBUTE_ARCHIVE;
    return TRUE;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    auto from = Resolve(lpExistingFileName);
    if (!from) return FALSE;
    auto to = Resolve(lpNewFileName);
    if (!to) return FALSE;
    std::error_code ec;
    if (!fs::exists(*from, ec)) {
        SetError(MissingError(*from));
        return FALSE;
    }
    bool same = Key(*from) == Key(*to) || EqualNoCase(Key(*from), Key(*to));
    if (fs::exists(*to, ec) && !same) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
            SetError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (fs::is_directory(*to, ec) || ReadOnly(*to)) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (!fs::is_directory(to->parent_path(), ec)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (OpenWithoutDeleteShare(Key(*from))) {
        SetError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    fs::rename(*from, *to, ec);
    if (ec) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(g_files_lock);
    auto node = g_attributes.extract(Key(*from));
    if (!node.empty()) {
        node.key() = Key(*to);
        g_attributes.insert_or_assign(node.key(), node.mapped());
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, 0);
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    auto host = Resolve(lpFileName);
    if (!host) return FALSE;
    std::error_code ec;
    if (!fs::exists(*host, ec)) {
        SetError(MissingError(*host));
        return FALSE;
    }
    if (fs::is_directory(*host, ec) || ReadOnly(*host)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (OpenWithoutDeleteShare(Key(*host))) {
        SetError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    fs::remove(*host, ec);
    std::lock_guard<std::mutex> g(g_files_lock);
    g_attributes.erase(Key(*host));
    return TRUE;
}

// ---- Folders -----------------------------------------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    auto host = Resolve(lpPathName);
    if (!host) return FALSE;
    std::error_code ec;
    fs::path dir = host->lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();  // "C:\New\" names "C:\New"
    if (fs::exists(dir, ec)) {
        SetError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!fs::is_directory(dir.parent_path(), ec)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!fs::create_directory(dir, ec)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    auto host = Resolve(lpPathName);
    if (!host) return FALSE;
    std::error_code ec;
    if (!fs::exists(*host, ec)) {
        SetError(MissingError(*host));
        return FALSE;
    }
    if (!fs::is_directory(*host, ec)) {
        SetError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (!fs::is_empty(*host, ec)) {
        SetError(ERROR_DIR_NOT_EMPTY);
        return FALSE;
    }
    if (Key(*host) == Key(*HostPathOf("C:\\")) || Lower(Key(*host)) == Lower(Key(*HostPathOf(CurrentDirectory())))) {
        SetError(ERROR_ACCESS_DENIED);  // the drive, or a folder in use as the current directory
        return FALSE;
    }
    fs::remove(*host, ec);
    std::lock_guard<std::mutex> g(g_files_lock);
    g_attributes.erase(Key(*host));
    return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyOut(WideToAnsi(Root().WindowsDir()), lpBuffer, uSize); }
UINT GetSystemWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return GetWindowsDirectoryA(lpBuffer, uSize); }
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyOut(WideToAnsi(Root().SystemDir()), lpBuffer, uSize); }

UINT GetSystemWow64DirectoryA(LPSTR lpBuffer, UINT uSize) {
    if (!Config().is_64bit) {
        SetError(ERROR_CALL_NOT_IMPLEMENTED);  // a 32-bit system has no WOW64 folder
        return 0;
    }
    return CopyOut(WideToAnsi(Root().WindowsDir()) + "\\SysWOW64", lpBuffer, uSize);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TMP", value, sizeof value);
    if (n == 0 || n >= sizeof value) n = GetEnvironmentVariableA("TEMP", value, sizeof value);
    std::string path = n > 0 && n < sizeof value ? std::string(value, n) : WideToAnsi(Root().WindowsDir());
    path = Normalise(FullWindowsPath(path));
    if (path.back() != '\\') path += '\\';
    // The folder is there, as on an installed machine.
    if (auto host = HostPathOf(path)) {
        std::error_code ec;
        fs::create_directories(*host, ec);
    }
    return CopyOut(path, lpBuffer, nBufferLength);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto host = Resolve(lpPathName);
    if (!host) return 0;
    std::error_code ec;
    if (!fs::is_directory(*host, ec)) {
        SetError(ERROR_DIRECTORY);
        return 0;
    }
    std::string folder = lpPathName;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    std::string prefix = std::string(lpPrefixString ? lpPrefixString : "").substr(0, 3);
    auto name_for = [&](UINT number) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%X.TMP", number & 0xFFFF);
        return folder + prefix + tail;
    };
    if (uUnique != 0) {
        std::string name = name_for(uUnique);
        std::strncpy(lpTempFileName, name.c_str(), MAX_PATH - 1);
        lpTempFileName[MAX_PATH - 1] = '\0';
        return uUnique & 0xFFFF;
    }
    // Numbers follow the machine's clock and skip names already taken.
    UINT start = UINT(GetTickCount() & 0xFFFF);
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT number = (start + i) & 0xFFFF;
        if (number == 0) continue;
        std::string name = name_for(number);
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return 0;
        }
        CloseHandle(h);
        std::strncpy(lpTempFileName, name.c_str(), MAX_PATH - 1);
        lpTempFileName[MAX_PATH - 1] = '\0';
        SetError(ERROR_SUCCESS);
        return number;
    }
    SetError(ERROR_FILE_EXISTS);
    return 0;
}

// ---- Current directory and full names ----------------------------------------------------------------

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    return CopyOut(CurrentDirectory(), lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    auto host = Resolve(lpPathName);
    if (!host) return FALSE;
    std::error_code ec;
    if (!fs::exists(*host, ec)) {
        SetError(MissingError(*host));
        return FALSE;
    }
    if (!fs::is_directory(*host, ec)) {
        SetError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::string full = Normalise(FullWindowsPath(lpPathName));
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    auto p = CurrentProcessRecord();
    std::lock_guard<std::mutex> g(g_files_lock);
    (p ? p->current_directory : g_outside_directory) = full;
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart) {
    if (!lpFileName || !*lpFileName) {
        SetError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = Normalise(FullWindowsPath(lpFileName));
    DWORD n = CopyOut(full, lpBuffer, nBufferLength);
    if (lpFilePart) {
        *lpFilePart = nullptr;
        if (n < nBufferLength && full.back() != '\\') *lpFilePart = lpBuffer + full.find_last_of('\\') + 1;
    }
    return n;
}
