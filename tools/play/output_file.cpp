#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace klevra::play {

namespace {

// The signals after which no temporary file may stay.
const int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGABRT};

// The temporary files an interruption must not leave behind, in storage a signal handler may read.
constexpr int kTemporarySlots = 4;
char g_temporaryPaths[kTemporarySlots][PATH_MAX];
std::atomic<bool> g_temporaryUsed[kTemporarySlots];

int RememberTemporary(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        if (g_temporaryUsed[i].load()) continue;
        std::memcpy(g_temporaryPaths[i], path.c_str(), path.size() + 1);
        g_temporaryUsed[i].store(true);
        return i;
    }
    return -1;
}

void ForgetTemporary(const std::string &path) {
    for (int i = 0; i < kTemporarySlots; ++i) {
        if (g_temporaryUsed[i].load() && path == g_temporaryPaths[i]) g_temporaryUsed[i].store(false);
    }
}

void RemoveTemporariesAndStop(int signal) {
    for (int i = 0; i < kTemporarySlots; ++i) {
        if (g_temporaryUsed[i].load()) unlink(g_temporaryPaths[i]);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const char *KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISFIFO(mode)) return "named pipe";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

// Creates "<folder>.<name>.XXXXXX" anew with the permissions a new file gets (0666 less the
// umask). -1 with errno set when it cannot.
int CreateTemporary(const std::string &folder, const std::string &name, std::string *path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "." + name + ".";
        for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof(kLetters) - 1)];
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *path = candidate;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail(std::string *error, int code) {
    *error = "cannot write " + path_ + ": " + std::strerror(code);
    return false;
}

bool OutputFile::Open(const std::string &path, bool allowDevice, std::string *error) {
    Abandon();
    path_ = path;
    target_ = path;
    std::optional<mode_t> mode;  // an existing file's, which the new one keeps
    struct stat st = {};
    if (lstat(path.c_str(), &st) == 0) {
        const bool link = S_ISLNK(st.st_mode);
        if (link && stat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(error, errno);
            *error = "cannot write " + path + ": it is a symbolic link to a file that does not exist";
            return false;
        }
        if (S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
        if (!S_ISREG(st.st_mode)) return OpenInPlace(st, allowDevice, error);
        // A file the user may not write is not replaced either.
        if (access(path.c_str(), W_OK) != 0) return Fail(error, errno);
        if (link) {
            // The link stays; the file it names is the one replaced.
            char *real = realpath(path.c_str(), nullptr);
            if (real == nullptr) return Fail(error, errno);
            target_ = real;
            std::free(real);
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(error, errno);
    }
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // An interruption between making the file and noting it would leave it behind.
    sigset_t interruptions, before;
    sigemptyset(&interruptions);
    for (int signal : kCleanUpSignals) sigaddset(&interruptions, signal);
    sigprocmask(SIG_BLOCK, &interruptions, &before);
    std::string temp;
    fd_ = CreateTemporary(folder, name, &temp);
    const int code = errno;
    if (fd_ >= 0) {
        temp_ = temp;
        RememberTemporary(temp_);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) return Fail(error, code);
    if (mode && fchmod(fd_, *mode) != 0) {
        const int code = errno;
        Abandon();
        return Fail(error, code);
    }
    seekable_ = true;
    return true;
}

bool OutputFile::OpenInPlace(const struct stat &st, bool allowDevice, std::string *error) {
    if (!allowDevice) {
        *error = "refusing to write " + path_ + ": it is a " + KindOf(st.st_mode) +
                 ", not a regular file (--write-device writes to it)";
        return false;
    }
    // The program's messages go to its standard output: in a pipe or socket they would end up
    // in the data.
    struct stat out = {};
    if (!S_ISCHR(st.st_mode) && fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev &&
        out.st_ino == st.st_ino) {
        *error = "refusing to write " + path_ + ": it is the standard output, where klevra-play's messages go";
        return false;
    }
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail(error, errno);
    seekable_ = lseek(fd_, 0, SEEK_CUR) != -1;
    return true;
}

bool OutputFile::Write(const void *data, size_t bytes, std::string *error) {
    if (fd_ < 0) return Fail(error, EBADF);
    const char *p = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd_, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, errno);
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void *data, size_t bytes, std::string *error) {
    if (fd_ < 0 || !seekable_) return Fail(error, ESPIPE);
    const char *p = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = pwrite(fd_, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, errno);
        p += n;
        bytes -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool OutputFile::Truncate(std::string *error) {
    if (fd_ < 0 || !seekable_) return Fail(error, ESPIPE);
    // A device cannot be emptied; starting it anew from its beginning is all there is.
    if (!temp_.empty() && ftruncate(fd_, 0) != 0) return Fail(error, errno);
    if (lseek(fd_, 0, SEEK_SET) < 0) return Fail(error, errno);
    return true;
}

bool OutputFile::Commit(std::string *error) {
    if (fd_ < 0) return Fail(error, EBADF);
    if (temp_.empty()) {
        const int result = close(fd_);
        fd_ = -1;
        return result == 0 || Fail(error, errno);
    }
    // On disk before it takes the target's name, so that a crash leaves the old file or the new.
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        const int code = errno;
        fd_ = -1;
        Abandon();
        return Fail(error, code);
    }
    fd_ = -1;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        Abandon();
        return Fail(error, code);
    }
    ForgetTemporary(temp_);
    temp_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        ForgetTemporary(temp_);
        temp_.clear();
    }
}

void RemoveTemporaryOutputsOnSignals() {
    for (int signal : kCleanUpSignals) std::signal(signal, RemoveTemporariesAndStop);
}

}  // namespace klevra::play
