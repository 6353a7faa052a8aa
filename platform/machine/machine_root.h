// The machine root: the host directory that holds a machine's persistent state, the folders
// standing for drive C (Windows, system, program and per-user data folders) and the registry hive.
//
// Windows names ("\SystemRoot\...", "\DosDevices\C:\...", "\??\C:\...", "C:\...") map onto files
// there, matching each name without case as Windows does. A name never leads out of the root:
// ".." above the drive, absolute host paths and links are refused.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/registry_hive.h"

namespace machine {

class MachineRoot {
public:
    // Creates the folder tree under host_dir when missing and loads the hive kept there.
    explicit MachineRoot(std::filesystem::path host_dir, std::string user_name = "User");
    ~MachineRoot();  // writes the hive back
    MachineRoot(const MachineRoot &) = delete;
    MachineRoot &operator=(const MachineRoot &) = delete;

    // The root of the running machine, or nullptr (set with ScopedMachineRoot).
    static MachineRoot *Current();

    const std::filesystem::path &HostDir() const { return host_dir_; }
    RegistryHive &Registry() { return *hive_; }
    const std::string &UserName() const { return user_name_; }

    // Windows names of the standard folders.
    std::u16string WindowsDir() const { return u"C:\\Windows"; }
    std::u16string SystemDir() const { return u"C:\\Windows\\System32"; }
    std::u16string ProgramFilesDir() const { return u"C:\\Program Files"; }
    std::u16string UserDataDir() const;   // C:\Users\<user>\AppData\Roaming
    std::u16string LocalDataDir() const;  // C:\Users\<user>\AppData\Local

    enum class PathStatus { kOk, kInvalid, kOutsideRoot, kUnknownDevice };
    // The host file a Windows name stands for (which need not exist yet), or nullopt with the
    // reason. Existing components are matched without case; the rest keep the case given.
    std::optional<std::filesystem::path> HostPath(std::u16string_view windows_name,
                                                  PathStatus *status = nullptr) const;

private:
    std::filesystem::path host_dir_;
    std::filesystem::path drive_c_;
    std::string user_name_;
    std::unique_ptr<RegistryHive> hive_;
};

// Makes a root current for its lifetime.
class ScopedMachineRoot {
public:
    explicit ScopedMachineRoot(MachineRoot &root);
    ~ScopedMachineRoot();
    ScopedMachineRoot(const ScopedMachineRoot &) = delete;
    ScopedMachineRoot &operator=(const ScopedMachineRoot &) = delete;

private:
    MachineRoot *previous_;
};

// A fresh, empty host directory removed with everything in it on destruction (one per test).
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace machine
