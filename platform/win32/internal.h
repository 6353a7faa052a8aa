// Shared internals of the user-mode stand-in: handle objects, the wait dispatcher, processes and
// threads, text and path helpers.
#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <windows.h>

#include "machine/machine_root.h"
#include "machine/process.h"
#include "win32/user_mode.h"

namespace win32 {

// ---- Handle objects ------------------------------------------------------------------------------
// Every handle of the user-mode API is an entry in the machine process's handle table, whose
// kernel object body holds a shared pointer to one of these.
class Object {
public:
    virtual ~Object() = default;
    virtual const char *Kind() const = 0;
    // Waitable objects: signalled for thread `me`, and what a satisfied wait does to them.
    virtual bool Waitable() const { return false; }
    virtual bool Signalled(uint64_t) const { return false; }
    virtual void Satisfy(uint64_t) {}
    // Signalled and satisfied in one step (objects whose state other code changes too).
    virtual bool TryTake(uint64_t me) {
        if (!Signalled(me)) return false;
        Satisfy(me);
        return true;
    }
    // Whether a handle to it may be waited on (a process handle opened without SYNCHRONIZE may not).
    virtual bool MaySynchronize() const { return true; }
    std::string name;  // named objects only
};

HANDLE InsertHandle(std::shared_ptr<Object> object);
// The object behind a handle of the calling process (pseudo handles included), or nullptr.
std::shared_ptr<Object> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// ---- The dispatcher -----------------------------------------------------------------------------
// One lock for the state of every waitable object. Changes to it go through Signal, which wakes
// the waiters that can now proceed.
std::mutex &DispatcherLock();
void SignalLocked();  // with DispatcherLock held
// Kernel objects (events a driver sets) changed outside the dispatcher: waiters look again. Called
// after every call into the kernel, and whenever the machine settles.
void KernelStateChanged();
// The id of the calling thread as mutex owner.
uint64_t CurrentThreadKey();
// Waits as WaitForMultipleObjects; objects may be empty (a sleep).
DWORD WaitObjects(const std::vector<std::shared_ptr<Object>> &objects, bool all, DWORD milliseconds);

// Manual or automatic events; also the signal of processes and threads.
class EventObject : public Object {
public:
    EventObject(bool manual, bool initial) : manual_(manual), state_(initial) {}
    const char *Kind() const override { return "Event"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t) const override { return state_; }
    void Satisfy(uint64_t) override {
        if (!manual_) state_ = false;
    }
    void SetLocked(bool state) { state_ = state; }
    bool StateLocked() const { return state_; }

private:
    bool manual_;
    bool state_;
};

// ---- Processes and threads ----------------------------------------------------------------------
struct ThreadRecord;

struct ProcessRecord {
    machine::Process *process = nullptr;
    std::string image_path;  // Windows path of the executable
    std::string command_line;
    std::string current_directory;
    DWORD exit_code = STILL_ACTIVE;
    DWORD priority_class = NORMAL_PRIORITY_CLASS;
    DWORD parent_id = 0;
    bool ended = false;  // under DispatcherLock
    std::shared_ptr<EventObject> done = std::make_shared<EventObject>(true, false);
    std::vector<std::shared_ptr<ThreadRecord>> threads;  // under DispatcherLock
    bool owned_by_context = false;  // a ProcessContext's process: no thread of ours
    DWORD session_id = 1;           // the logon session (1: the interactive user's)
    bool is_32bit = false;          // a 32-bit program: under WOW64 on the 64-bit system
    std::string ImageName() const;
};

struct ThreadRecord {
    DWORD id = 0;
    std::shared_ptr<ProcessRecord> process;
    std::thread thread;
    DWORD exit_code = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    bool terminated = false;  // under DispatcherLock: unwind at the next wait
    bool suspended = false;
    std::condition_variable resume;
    std::shared_ptr<EventObject> done = std::make_shared<EventObject>(true, false);
};

// The record of the calling thread's process (nullptr for the System process).
std::shared_ptr<ProcessRecord> CurrentProcessRecord();
std::shared_ptr<ProcessRecord> FindProcessRecord(DWORD id);
// The calling program thread (nullptr on other threads).
ThreadRecord *CurrentThreadRecord();
std::vector<std::shared_ptr<ProcessRecord>> ProcessRecords();

// ---- Text and paths -----------------------------------------------------------------------------
std::u16string AnsiToWide(std::string_view text);  // CP_ACP: Latin-1
std::string WideToAnsi(std::u16string_view text);  // characters past 0xFF become '?'
bool EqualNoCase(std::string_view a, std::string_view b);
std::string Lower(std::string_view text);
// The file part of a Windows or host path.
std::string FileNameOf(std::string_view path);
// A Windows name made absolute against the process's current directory.
std::string FullWindowsPath(std::string_view name);
// The host file standing for a Windows name, with the Win32 error when there is none.
std::optional<std::filesystem::path> HostPathOf(std::string_view windows_name, DWORD *error = nullptr);
machine::MachineRoot &Root();

// Copies text (ANSI) into a caller's buffer the way the Get*Directory calls answer: the length
// without the terminator when it fits, else the size needed with the terminator.
DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size);

void SetError(DWORD error);
// Whether the machine's disk has no room for a file to grow (SetDiskFull).
bool DiskFull();

// ---- Modules and resources ----------------------------------------------------------------------
struct ResourceTable;
// What a module handle stands for: a loaded library (its dlopen handle) or an in-process module
// (its file name). False for a handle that is no module.
bool ModuleIdentity(HMODULE module, void **library, std::string *name);
// The library instance a process loaded from its own image file (a program image), or nullptr.
void *ProcessImageLibrary(DWORD process, const std::string &image_path);
// The resource table of a module (NULL: the calling process's program); NULL with the Win32 error
// when it has none.
const ResourceTable *ResourcesOf(HMODULE module, DWORD *error);
// The table a program registered under its file name ("Tonvale.exe"); NULL when none did.
const ResourceTable *ProgramResources(const std::string &file_name);
// A process ends: its library instances see the detach and go, its in-process module loads and
// detours are forgotten.
void UnloadProcessModules(DWORD process);
// Where address lies in a loaded library: its Windows path and the offset from the instance's base.
// False when module is no loaded library or address is not in it.
bool LibraryOffset(HMODULE module, const void *address, std::string *windows_path, uintptr_t *offset);
// The address at offset in a library instance (another process's instance of the same file).
void *LibraryAddress(HMODULE module, uintptr_t offset);
// Global hooks set by a process go when it ends.
void RemoveHooksOfProcess(DWORD process);
// So do the window classes it registered (a DLL's procedure would be gone with the process).
void RemoveClassesOfProcess(DWORD process);
// The exports of a system DLL by its file name ("setupapi.dll"); false for other names.
bool SystemModuleExports(const std::string &file_name, std::map<std::string, void *> *exports);

// ---- Files and devices ----------------------------------------------------------------------------
std::string CurrentDirectory();
// A device interface path opened through the I/O manager in the calling process.
HANDLE OpenDevice(const std::string &path, DWORD access);
DWORD NtStatusToWin32(NTSTATUS status);

// ---- Per-area resets, called by ResetUserMode ---------------------------------------------------
void ResetProcesses();
void ResetModules();
void ResetCom();
void ResetShell();
void ResetEnvironment();
void ResetNamedObjects();
void ResetMisc();
void ResetRegistryHandles();
void ResetFiles();
void ResetVersionResources();

}  // namespace win32

namespace win32 {
// Thrown inside a program thread that was terminated or exits, caught where the thread started.
struct ThreadExit {
    DWORD code;
};
}  // namespace win32

namespace win32 {
void SetCurrentThreadId(DWORD id);
DWORD NewThreadId();
// A program thread starts or stops counting as running (not waiting) for Settle.
void ThreadRunning(bool running);
}  // namespace win32
