// What tests and the machine see of the user-mode stand-in: the configured system (Windows
// version, locale), the programs the machine can start, in-process modules and COM classes, what was started or shown, and the reset between tests.
//
// Programs run inside machine processes (machine::Process) on real threads. Their waits and
// sleeps run on the virtual clock: a program thread blocks until the clock passes its deadline,
// and the thread that drives the machine (a test) moves the clock when it waits or sleeps itself,
// once every program thread is waiting (Settle).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <objbase.h>
#include <windows.h>

#include "machine/os_config.h"
#include "machine/process.h"

namespace win32 {

// ---- The configured system ----------------------------------------------------------------------
// The Windows version is the machine's (machine/os_config.h: machine::ConfigureOs), shared with
// the kernel; the rest is user mode's own.
struct SystemConfig {
    bool is_64bit = true;  // the WOW64 registry view exists
    LCID lcid = 0x0409;    // English (United States)
    std::string computer_name = "KLEVRA-PC";
};
SystemConfig &Config();

// ---- Programs -----------------------------------------------------------------------------------
// The entry of a program: its WinMain, in its own process on its own thread. The return value is
// the exit code.
using ProgramEntry = std::function<int(HINSTANCE instance, LPSTR command_line, int show)>;

// Registers a program under its Windows path ("C:\Program Files\Vantrel\Delvaro.exe"); starts find
// it by that path or by its file name alone. The file is created on the machine when missing. A
// 32-bit program runs under WOW64 on the 64-bit system. A started program runs in the logon session
// of the process that starts it (the interactive user's, 1, when the machine itself starts it).
void RegisterProgram(const std::string &windows_path, ProgramEntry entry, bool is_32bit = false);

// Installs a program built as a loadable image (klevra_add_program): the image goes to the machine
// at its Windows path, and each start loads an instance of its own into the new process (its
// globals are that process's, as an executable's are) and calls its exported WinMain with the
// arguments after the program's name. False when the file could not be put in place.
bool InstallProgramImage(const std::string &windows_path, const std::filesystem::path &image, bool is_32bit = false);

struct StartRecord {
    std::string how;  // "CreateProcess", "WinExec", "ShellExecute:<verb>"
    std::string file;          // as given
    std::string command_line;  // as the program sees it
    DWORD process_id = 0;      // 0 when nothing was started (documents, URLs)
};
std::vector<StartRecord> Starts();

// What a process is besides its program: its logon session (another user's with fast user
// switching, 0 for services) and whether it is a 32-bit program.
struct ProcessTraits {
    DWORD session = 1;
    bool is_32bit = false;
};

// Runs the calling thread as a program of the machine: a new process with the given executable
// (its Windows path) entered for the lifetime of the object, ended with it.
class ProcessContext {
public:
    explicit ProcessContext(const std::string &windows_path, const std::string &command_line = "",
                            ProcessTraits traits = {});
    ~ProcessContext();
    ProcessContext(const ProcessContext &) = delete;
    ProcessContext &operator=(const ProcessContext &) = delete;
    DWORD Id() const;
    machine::Process &Process();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Blocks (in real time) until every program thread waits, sleeps or has ended. False when they
// did not within a generous real-time bound (a program spinning without waiting).
bool Settle();

// Live program processes (ids), for tests.
std::vector<DWORD> LiveProcesses();

// ---- Modules ------------------------------------------------------------------------------------
// A module living in the test program itself (a system DLL's entry points, an outside component):
// LoadLibrary finds it by file name, with or without ".dll", or by any path ending in that name.
void RegisterModule(const std::string &file_name, std::map<std::string, void *> exports);
void UnregisterModule(const std::string &file_name);
// Exports a layer above the user-mode stand-in adds to a system DLL ("winmm.dll", "dsound.dll");
// they stay for the life of the process.
void RegisterSystemExports(const std::string &dll, std::map<std::string, void *> exports);

// ---- Version resources --------------------------------------------------------------------------
struct VersionResource {
    uint16_t file_version[4] = {1, 0, 0, 0};     // a.b.c.d
    uint16_t product_version[4] = {1, 0, 0, 0};
    DWORD file_os = 0x00040004;  // VOS_NT_WINDOWS32
    DWORD file_type = 2;         // VFT_DLL
    DWORD file_subtype = 0;
    DWORD file_flags = 0;
    // String tables by language and code page ("040904B0"), name to text ("FileVersion").
    std::map<std::string, std::map<std::string, std::string>> strings;
};
// Gives the file at a Windows path a version resource (the file is created when missing).
void RegisterVersionResource(const std::string &windows_path, VersionResource resource);

// ---- COM ----------------------------------------------------------------------------------------
// A class CoCreateInstance finds without the registry: create(outer, iid, object).
using ClassCreator = std::function<HRESULT(IUnknown *outer, REFIID iid, void **object)>;
void RegisterComClass(REFCLSID clsid, ClassCreator create);
// A class of Windows itself: there on every machine, a reset does not forget it.
void RegisterSystemComClass(REFCLSID clsid, ClassCreator create);

// ---- Files --------------------------------------------------------------------------------------
// The machine's disk is full: a write that would make a file longer fails (ERROR_DISK_FULL; ENOSPC
// for a C runtime stream opened meanwhile) and
// writes nothing; writes within a file's length and new empty files still succeed. A reset empties
// the disk again.
void SetDiskFull(bool full);
// The machine has no room for another event object: CreateEvent fails (ERROR_NO_SYSTEM_RESOURCES)
// until it is cleared; a reset clears it.
void SetEventsExhausted(bool exhausted);

// ---- Shell --------------------------------------------------------------------------------------
struct NotifyIcon {
    HWND window;
    UINT id;
    UINT callback_message;
    HICON icon;
    std::string tip;
};
std::vector<NotifyIcon> NotifyIcons();

// Debug output of programs (OutputDebugString), since the last reset.
std::string DebugOutput();

// ---- Reset --------------------------------------------------------------------------------------
// Ends every program process (their threads stop at their next wait), forgets programs, modules,
// classes, start records, icons and environment changes, and restores the default
// configuration.
void ResetUserMode();

}  // namespace win32
