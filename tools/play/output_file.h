// A file the job writes, made so that a run that fails loses nothing: the data goes to a temporary
// file beside the target, which replaces the target only when the run has succeeded. Until then,
// and whatever happens to the run, what was at the path stays as it was. A device, a pipe or
// another file that is not a regular one is refused unless the user asked for it; then it is
// written in place and never removed.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace klevra::play {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an uncommitted temporary file is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens for writing. A path that names a symbolic link is followed: the file it points to is
    // the one replaced. allowDevice: a path that is not a regular file may be written in place.
    // False with the reason; nothing is changed at the path then.
    bool Open(const std::string &path, bool allowDevice, std::string *error);

    bool Write(const void *data, size_t bytes, std::string *error);
    // Writes at an offset from the start (only where Seekable()).
    bool WriteAt(uint64_t offset, const void *data, size_t bytes, std::string *error);
    // Empties what was written so far (only where Seekable()).
    bool Truncate(std::string *error);
    // A regular file, or a device that can seek; a pipe cannot.
    bool Seekable() const { return seekable_; }

    // Makes the data the target's: flushes, and renames the temporary file over the target.
    bool Commit(std::string *error);
    // Gives the run up: the temporary file is removed, the target left as it was.
    void Abandon();

    const std::string &Path() const { return path_; }

private:
    // A device, pipe or other file that is not a regular one: written where it is, if allowed.
    bool OpenInPlace(const struct stat &st, bool allowDevice, std::string *error);
    bool Fail(std::string *error, int code);

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file that is replaced (the link's target for a link)
    std::string temp_;    // empty when writing in place
    int fd_ = -1;
    bool seekable_ = false;
};

// Removes the temporary files of the open outputs when the program is interrupted or aborts
// (SIGINT, SIGTERM, SIGHUP, SIGABRT), then ends it as the signal would have.
void RemoveTemporaryOutputsOnSignals();

}  // namespace klevra::play
