// Programs of the machine: processes with their own machine process context, threads on real
// threads, starting programs by name, the process list (tool help, native query), version and
// locale.
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "machine/fault_log.h"
#include "machine/wide_text.h"
#include "win32/internal.h"

namespace win32 {
namespace {

std::mutex g_programs_lock;
struct Program {
    std::string path;
    ProgramEntry entry;
    bool is_32bit;
};
std::vector<Program> g_programs;
std::vector<StartRecord> g_starts;

std::mutex g_processes_lock;
std::map<DWORD, std::shared_ptr<ProcessRecord>> g_processes;

thread_local ThreadRecord *t_thread = nullptr;

class ProcessObject : public Object {
public:
    ProcessObject(std::shared_ptr<ProcessRecord> r, DWORD granted) : record(std::move(r)), access(granted) {}
    const char *Kind() const override { return "Process"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t me) const override { return record->done->Signalled(me); }
    bool MaySynchronize() const override { return (access & SYNCHRONIZE) != 0; }
    bool Grants(DWORD rights) const { return (access & rights) != 0; }
    std::shared_ptr<ProcessRecord> record;
    DWORD access;  // the rights the handle was opened with
};

class ThreadObject : public Object {
public:
    explicit ThreadObject(std::shared_ptr<ThreadRecord> r) : record(std::move(r)) {}
    const char *Kind() const override { return "Thread"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t me) const override { return record->done->Signalled(me); }
    std::shared_ptr<ThreadRecord> record;
};

class SnapshotObject : public Object {
public:
    const char *Kind() const override { return "Snapshot"; }
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

const Program *FindProgram(const std::string &name) {
    for (const auto &p : g_programs)
        if (EqualNoCase(p.path, name)) return &p;
    std::string file = FileNameOf(name);
    for (const auto &p : g_programs)
        if (EqualNoCase(FileNameOf(p.path), file)) return &p;
    return nullptr;
}

// With the dispatcher lock held: the process's last thread ended.
void EndProcessLocked(ProcessRecord &p) {
    if (p.ended) return;
    p.ended = true;
    p.done->SetLocked(true);
    SignalLocked();
}

void FinishProcess(const std::shared_ptr<ProcessRecord> &p) {
    bool ended;
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        ended = p->ended;
    }
    if (!ended) {
        // Its DLLs see the detach inside it, before its handles close.
        machine::ProcessScope scope(*p->process);
        UnloadProcessModules(p->process->Id());
        RemoveHooksOfProcess(p->process->Id());
        RemoveClassesOfProcess(p->process->Id());
    }
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        EndProcessLocked(*p);
    }
    machine::ProcessTable::Current().End(*p->process);
}

void ThreadMain(std::shared_ptr<ThreadRecord> self, std::function<DWORD()> body) {
    t_thread = self.get();
    SetCurrentThreadId(self->id);
    machine::ProcessScope scope(*self->process->process);
    {
        std::unique_lock<std::mutex> l(DispatcherLock());
        if (self->suspended) self->resume.wait(l, [&] { return !self->suspended || self->terminated; });
    }
    DWORD code;
    try {
        code = self->terminated ? self->exit_code : body();
    } catch (const ThreadExit &e) {
        code = e.code;
    }
    bool last = false;
    std::shared_ptr<ProcessRecord> process = self->process;
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        if (!self->terminated) self->exit_code = code;
        self->done->SetLocked(true);
        last = true;
        for (auto &t : process->threads)
            if (!t->done->StateLocked()) last = false;
        SignalLocked();
    }
    // A ProcessContext's process runs on its creator's thread and ends with the context.
    if (last && !process->owned_by_context) FinishProcess(process);
    ThreadRunning(false);
}

std::shared_ptr<ThreadRecord> StartThread(const std::shared_ptr<ProcessRecord> &process, std::function<DWORD()> body,
                                          bool suspended) {
    auto t = std::make_shared<ThreadRecord>();
    t->id = NewThreadId();
    t->process = process;
    t->suspended = suspended;
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        process->threads.push_back(t);
    }
    if (!suspended) ThreadRunning(true);
    t->thread = std::thread(ThreadMain, t, std::move(body));
    return t;
}

std::shared_ptr<ProcessRecord> NewProcess(const std::string &image_path, const std::string &command_line) {
    auto p = std::make_shared<ProcessRecord>();
    p->process = &machine::ProcessTable::Current().Create(FileNameOf(image_path));
    p->image_path = image_path;
    p->command_line = command_line;
    std::string folder = image_path.substr(0, image_path.find_last_of('\\'));
    p->current_directory = folder;
    auto parent = CurrentProcessRecord();
    p->parent_id = parent ? parent->process->Id() : machine::CurrentProcess().Id();
    // A program runs in the session of the process that starts it.
    if (parent) p->session_id = parent->session_id;
    std::lock_guard<std::mutex> g(g_processes_lock);
    g_processes[p->process->Id()] = p;
    return p;
}

// The executable a command line names: a quoted first token, else the longest prefix of
// space-separated words that names a program or a file on the machine.
bool ResolveCommand(const std::string &application, const std::string &command_line, std::string *image,
                    const Program **program) {
    std::vector<std::string> candidates;
    if (!application.empty()) {
        candidates.push_back(application);
    } else if (!command_line.empty() && command_line[0] == '"') {
        candidates.push_back(command_line.substr(1, command_line.find('"', 1) - 1));
    } else {
        for (size_t pos = command_line.find(' '); ; pos = command_line.find(' ', pos + 1)) {
            candidates.push_back(command_line.substr(0, pos));
            if (pos == std::string::npos) break;
        }
    }
    for (std::string name : candidates) {
        if (FileNameOf(name).find('.') == std::string::npos) name += ".exe";
        std::lock_guard<std::mutex> g(g_programs_lock);
        if (const Program *p = FindProgram(name)) {
            *program = p;
            *image = name.find('\\') != std::string::npos ? FullWindowsPath(name) : p->path;
            return true;
        }
        std::vector<std::string> tries;
        if (name.find('\\') != std::string::npos) {
            tries.push_back(FullWindowsPath(name));
        } else {
            auto parent = CurrentProcessRecord();
            if (parent) tries.push_back(parent->current_directory + "\\" + name);
            tries.push_back(WideToAnsi(Root().SystemDir()) + "\\" + name);
            tries.push_back(WideToAnsi(Root().WindowsDir()) + "\\" + name);
        }
        for (const auto &t : tries) {
            auto host = HostPathOf(t);
            std::error_code ec;
            if (host && std::filesystem::is_regular_file(*host, ec)) {
                *program = nullptr;
                *image = t;
                return true;
            }
        }
    }
    return false;
}

// Starts what a command names; the error is a Win32 code.
std::shared_ptr<ProcessRecord> Start(const char *how, const std::string &application, const std::string &command_line,
                                     int show, bool suspended, DWORD *error) {
    std::string image;
    const Program *program = nullptr;
    if (!ResolveCommand(application, command_line, &image, &program)) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::string line = command_line.empty() ? "\"" + image + "\"" : command_line;
    auto p = NewProcess(image, line);
    p->is_32bit = program && program->is_32bit;
    {
        std::lock_guard<std::mutex> g(g_programs_lock);
        g_starts.push_back({how, application.empty() ? command_line : application, line, p->process->Id()});
    }
    if (program) {
        ProgramEntry entry = program->entry;
        StartThread(p, [entry, p, show]() -> DWORD {
            std::vector<char> args(p->command_line.begin(), p->command_line.end());
            args.push_back('\0');
            return DWORD(entry(reinterpret_cast<HINSTANCE>(p.get()), args.data(), show));
        }, suspended);
    }
    *error = ERROR_SUCCESS;
    return p;
}

}  // namespace

std::string ProcessRecord::ImageName() const { return FileNameOf(image_path); }

std::shared_ptr<Object> ProcessObjectOf(const std::shared_ptr<ProcessRecord> &record, DWORD access) {
    return std::make_shared<ProcessObject>(record, access);
}

std::shared_ptr<Object> ThreadObjectOf(ThreadRecord *record) {
    if (!record) return nullptr;
    std::lock_guard<std::mutex> g(DispatcherLock());
    for (auto &t : record->process->threads)
        if (t.get() == record) return std::make_shared<ThreadObject>(t);
    return nullptr;
}

std::shared_ptr<ProcessRecord> FindProcessRecord(DWORD id) {
    std::lock_guard<std::mutex> g(g_processes_lock);
    auto it = g_processes.find(id);
    return it == g_processes.end() ? nullptr : it->second;
}

std::shared_ptr<ProcessRecord> CurrentProcessRecord() { return FindProcessRecord(machine::CurrentProcess().Id()); }

ThreadRecord *CurrentThreadRecord() { return t_thread; }

std::vector<std::shared_ptr<ProcessRecord>> ProcessRecords() {
    std::vector<std::shared_ptr<ProcessRecord>> list;
    std::lock_guard<std::mutex> g(g_processes_lock);
    for (auto &[id, p] : g_processes) list.push_back(p);
    return list;
}

void RegisterProgram(const std::string &windows_path, ProgramEntry entry, bool is_32bit) {
    if (auto host = HostPathOf(windows_path)) {
        std::error_code ec;
        std::filesystem::create_directories(host->parent_path(), ec);
        if (!std::filesystem::exists(*host, ec)) std::ofstream(*host).put('\0');
    }
    std::lock_guard<std::mutex> g(g_programs_lock);
    // A program registered again at its path replaces the earlier one, as a file copied over it.
    g_programs.erase(std::remove_if(g_programs.begin(), g_programs.end(),
                                    [&](const Program &p) { return EqualNoCase(p.path, windows_path); }),
                     g_programs.end());
    g_programs.push_back({windows_path, std::move(entry), is_32bit});
}

std::vector<StartRecord> Starts() {
    std::lock_guard<std::mutex> g(g_programs_lock);
    return g_starts;
}

std::vector<DWORD> LiveProcesses() {
    std::vector<DWORD> ids;
    std::lock_guard<std::mutex> g(DispatcherLock());
    for (auto &p : ProcessRecords())
        if (!p->ended) ids.push_back(p->process->Id());
    return ids;
}

// Starting from the shell: the same as CreateProcess, recorded as given.
DWORD StartFromShell(const std::string &how, const std::string &file, const std::string &parameters, int show) {
    std::string line = "\"" + file + "\"" + (parameters.empty() ? "" : " " + parameters);
    DWORD error;
    auto p = Start(how.c_str(), file, line, show, false, &error);
    return p ? p->process->Id() : 0;
}

void RecordStart(const std::string &how, const std::string &file, const std::string &line) {
    std::lock_guard<std::mutex> g(g_programs_lock);
    g_starts.push_back({how, file, line, 0});
}

struct ProcessContext::State {
    std::shared_ptr<ProcessRecord> record;
    std::unique_ptr<machine::ProcessScope> scope;
};

ProcessContext::ProcessContext(const std::string &windows_path, const std::string &command_line, ProcessTraits traits)
    : state_(std::make_unique<State>()) {
    state_->record = NewProcess(windows_path, command_line.empty() ? "\"" + windows_path + "\"" : command_line);
    state_->record->owned_by_context = true;
    state_->record->session_id = traits.session;
    state_->record->is_32bit = traits.is_32bit;
    state_->scope = std::make_unique<machine::ProcessScope>(*state_->record->process);
}

ProcessContext::~ProcessContext() {
    state_->scope.reset();
    FinishProcess(state_->record);
}

DWORD ProcessContext::Id() const { return state_->record->process->Id(); }
machine::Process &ProcessContext::Process() { return *state_->record->process; }

void ResetProcesses() {
    auto records = ProcessRecords();
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        for (auto &p : records)
            for (auto &t : p->threads) {
                t->terminated = true;
                t->suspended = false;
                t->resume.notify_all();
            }
        SignalLocked();
    }
    for (auto &p : records) {
        std::vector<std::shared_ptr<ThreadRecord>> threads;
        {
            std::lock_guard<std::mutex> g(DispatcherLock());
            threads = p->threads;
        }
        for (auto &t : threads)
            if (t->thread.joinable()) t->thread.join();
        if (!p->owned_by_context) FinishProcess(p);
        std::lock_guard<std::mutex> g(DispatcherLock());
        p->threads.clear();  // each thread holds its process
    }
    std::lock_guard<std::mutex> g(g_processes_lock);
    g_processes.clear();
    std::lock_guard<std::mutex> g2(g_programs_lock);
    g_programs.clear();
    g_starts.clear();
}

}  // namespace win32

using win32::SetError;

// ---- Processes ---------------------------------------------------------------------------------------

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD dwCreationFlags, LPVOID, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int show = lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) ? lpStartupInfo->wShowWindow : 10;
    DWORD error;
    auto p = win32::Start("CreateProcess", lpApplicationName ? lpApplicationName : "",
                          lpCommandLine ? lpCommandLine : "", show, (dwCreationFlags & CREATE_SUSPENDED) != 0, &error);
    if (!p) {
        SetError(error);
        return FALSE;
    }
    if (lpCurrentDirectory) p->current_directory = win32::FullWindowsPath(lpCurrentDirectory);
    lpProcessInformation->hProcess = win32::InsertHandle(win32::ProcessObjectOf(p, PROCESS_ALL_ACCESS));
    lpProcessInformation->dwProcessId = p->process->Id();
    lpProcessInformation->hThread = NULL;
    lpProcessInformation->dwThreadId = 0;
    std::shared_ptr<win32::ThreadRecord> main;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        if (!p->threads.empty()) main = p->threads.front();
    }
    if (main) {
        lpProcessInformation->hThread = win32::InsertHandle(std::make_shared<win32::ThreadObject>(main));
        lpProcessInformation->dwThreadId = main->id;
    }
    return TRUE;
}

UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
    DWORD error;
    auto p = win32::Start("WinExec", "", lpCmdLine ? lpCmdLine : "", int(uCmdShow), false, &error);
    if (!p) {
        SetError(error);
        return error;
    }
    return 33;
}

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    auto p = win32::FindProcessRecord(dwProcessId);
    if (!p) {
        SetError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return win32::InsertHandle(win32::ProcessObjectOf(p, dwDesiredAccess));
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto object = win32::Lookup<win32::ProcessObject>(hProcess);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Grants(PROCESS_TERMINATE)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto &p = object->record;
    bool idle;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        if (p->ended) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        p->exit_code = uExitCode;
        idle = true;
        for (auto &t : p->threads) {
            if (t->done->StateLocked()) continue;
            idle = false;
            t->terminated = true;
            t->exit_code = uExitCode;
            t->suspended = false;
            t->resume.notify_all();
        }
        win32::SignalLocked();
    }
    // Threads stop at their next wait; a process without any ends now.
    if (idle && !p->owned_by_context) win32::FinishProcess(p);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto object = win32::Lookup<win32::ProcessObject>(hProcess);
    if (!object || !lpExitCode) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Grants(PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    auto &p = object->record;
    if (!p->ended) {
        *lpExitCode = STILL_ACTIVE;
    } else if (p->exit_code != STILL_ACTIVE) {
        *lpExitCode = p->exit_code;
    } else {
        // Ended by its threads returning: the exit code of the last one.
        *lpExitCode = p->threads.empty() ? 0 : p->threads.front()->exit_code;
    }
    return TRUE;
}

BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, PDWORD lpdwSize) {
    auto object = win32::Lookup<win32::ProcessObject>(hProcess);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dwFlags != 0 || !lpExeName || !lpdwSize) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->Grants(PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string &path = object->record->image_path;
    if (path.size() + 1 > *lpdwSize) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(lpExeName, path.c_str(), path.size() + 1);
    *lpdwSize = DWORD(path.size());
    return TRUE;
}

void ExitProcess(UINT uExitCode) {
    auto p = win32::CurrentProcessRecord();
    win32::ThreadRecord *self = win32::CurrentThreadRecord();
    if (!p || !self) {
        machine::FaultLog::Current().Record("ExitProcess outside a program thread");
        std::abort();
    }
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        p->exit_code = uExitCode;
        for (auto &t : p->threads) {
            t->terminated = true;
            t->exit_code = uExitCode;
        }
        win32::SignalLocked();
    }
    throw win32::ThreadExit{uExitCode};
}

HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
DWORD GetCurrentProcessId(void) { return machine::CurrentProcess().Id(); }

DWORD GetProcessId(HANDLE Process) {
    auto object = win32::Lookup<win32::ProcessObject>(Process);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->record->process->Id();
}

DWORD GetPriorityClass(HANDLE hProcess) {
    auto object = win32::Lookup<win32::ProcessObject>(hProcess);
    return object ? object->record->priority_class : 0;
}

BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass) {
    auto object = win32::Lookup<win32::ProcessObject>(hProcess);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->record->priority_class = dwPriorityClass;
    return TRUE;
}

// A 32-bit program runs under WOW64 on the 64-bit system; on a 32-bit system nothing does.
BOOL IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
    std::shared_ptr<win32::ProcessRecord> record;
    if (hProcess == GetCurrentProcess()) {
        record = win32::CurrentProcessRecord();
    } else if (auto object = win32::Lookup<win32::ProcessObject>(hProcess)) {
        record = object->record;
    }
    if (!Wow64Process || (hProcess != GetCurrentProcess() && !record)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *Wow64Process = record && record->is_32bit && win32::Config().is_64bit;
    return TRUE;
}

BOOL ProcessIdToSessionId(DWORD dwProcessId, DWORD *pSessionId) {
    if (!pSessionId) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The idle and System processes live in session 0.
    if (dwProcessId == 0 || dwProcessId == 4) {
        *pSessionId = 0;
        return TRUE;
    }
    auto p = win32::FindProcessRecord(dwProcessId);
    if (!p || p->ended) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pSessionId = p->session_id;
    return TRUE;
}

LPSTR GetCommandLineA(void) {
    static thread_local std::string line;
    auto p = win32::CurrentProcessRecord();
    line = p ? p->command_line : "";
    return line.data();
}

// ---- Threads -----------------------------------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
    auto p = win32::CurrentProcessRecord();
    if (!p || !lpStartAddress) {
        // Threads belong to a program process.
        SetError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto t = win32::StartThread(p, [lpStartAddress, lpParameter] { return lpStartAddress(lpParameter); },
                                (dwCreationFlags & CREATE_SUSPENDED) != 0);
    if (lpThreadId) *lpThreadId = t->id;
    return win32::InsertHandle(std::make_shared<win32::ThreadObject>(t));
}

DWORD ResumeThread(HANDLE hThread) {
    auto object = win32::Lookup<win32::ThreadObject>(hThread);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    bool was;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        was = object->record->suspended;
        object->record->suspended = false;
    }
    if (was) {
        win32::ThreadRunning(true);
        object->record->resume.notify_all();
    }
    return was ? 1 : 0;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    auto object = win32::Lookup<win32::ThreadObject>(hThread);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    auto &t = object->record;
    if (!t->done->StateLocked()) {
        t->terminated = true;
        t->exit_code = dwExitCode;
        bool was = t->suspended;
        t->suspended = false;
        t->resume.notify_all();
        if (was) {
            win32::DispatcherLock().unlock();
            win32::ThreadRunning(true);
            win32::DispatcherLock().lock();
        }
        win32::SignalLocked();
    }
    return TRUE;
}

void ExitThread(DWORD dwExitCode) {
    if (!win32::CurrentThreadRecord()) {
        machine::FaultLog::Current().Record("ExitThread outside a program thread");
        std::abort();
    }
    throw win32::ThreadExit{dwExitCode};
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto object = win32::Lookup<win32::ThreadObject>(hThread);
    if (!object || !lpExitCode) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    *lpExitCode = object->record->done->StateLocked() ? object->record->exit_code : STILL_ACTIVE;
    return TRUE;
}

HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(intptr_t(-2)); }
DWORD GetCurrentThreadId(void) { return DWORD(win32::CurrentThreadKey()); }

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    auto object = win32::Lookup<win32::ThreadObject>(hThread);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->record->priority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    auto object = win32::Lookup<win32::ThreadObject>(hThread);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return object->record->priority;
}

// ---- The process list -------------------------------------------------------------------------------

namespace {
struct ListedProcess {
    DWORD id;
    DWORD parent;
    DWORD threads;
    std::string name;
    DWORD session;
};

std::vector<ListedProcess> ListProcesses() {
    std::vector<ListedProcess> list{{0, 0, 1, "[System Process]", 0}, {4, 0, 1, "System", 0}};
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    for (auto &p : win32::ProcessRecords()) {
        if (p->ended) continue;
        DWORD threads = p->owned_by_context ? 1 : 0;
        for (auto &t : p->threads)
            if (!t->done->StateLocked()) ++threads;
        list.push_back({p->process->Id(), p->parent_id, threads, p->ImageName(), p->session_id});
    }
    return list;
}
}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<win32::SnapshotObject>();
    for (const auto &p : ListProcesses()) {
        PROCESSENTRY32 e{};
        e.dwSize = sizeof e;
        e.th32ProcessID = p.id;
        e.th32ParentProcessID = p.parent;
        e.cntThreads = p.threads;
        e.pcPriClassBase = 8;
        std::strncpy(e.szExeFile, p.name.c_str(), MAX_PATH - 1);
        snapshot->entries.push_back(e);
    }
    return win32::InsertHandle(snapshot);
}

static BOOL NextProcessEntry(HANDLE hSnapshot, LPPROCESSENTRY32 lppe, bool first) {
    auto snapshot = win32::Lookup<win32::SnapshotObject>(hSnapshot);
    if (!snapshot) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lppe || lppe->dwSize != sizeof(PROCESSENTRY32)) {
        SetError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->entries.size()) {
        SetError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lppe = snapshot->entries[snapshot->next++];
    return TRUE;
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return NextProcessEntry(hSnapshot, lppe, true); }
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return NextProcessEntry(hSnapshot, lppe, false); }

NTSTATUS NTAPI NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS SystemInformationClass, PVOID SystemInformation,
                                        ULONG SystemInformationLength, PULONG ReturnLength) {
    if (SystemInformationClass != SystemProcessInformation) return STATUS_INVALID_INFO_CLASS;
    auto list = ListProcesses();
    // Entries of the fixed part followed by the name, 8-byte aligned.
    std::vector<size_t> sizes;
    size_t total = 0;
    for (const auto &p : list) {
        size_t size = sizeof(SYSTEM_PROCESS_INFORMATION) + (p.name.size() + 1) * 2;
        size = (size + 7) & ~size_t(7);
        sizes.push_back(size);
        total += size;
    }
    if (ReturnLength) *ReturnLength = ULONG(total);
    if (SystemInformationLength < total || !SystemInformation) return STATUS_INFO_LENGTH_MISMATCH;
    auto *out = static_cast<uint8_t *>(SystemInformation);
    std::memset(out, 0, total);
    size_t offset = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        auto *e = reinterpret_cast<SYSTEM_PROCESS_INFORMATION *>(out + offset);
        e->NextEntryOffset = i + 1 < list.size() ? ULONG(sizes[i]) : 0;
        e->NumberOfThreads = list[i].threads;
        e->UniqueProcessId = reinterpret_cast<HANDLE>(uintptr_t(list[i].id));
        e->InheritedFromUniqueProcessId = reinterpret_cast<HANDLE>(uintptr_t(list[i].parent));
        e->BasePriority = 8;
        e->SessionId = list[i].session;
        auto *name = reinterpret_cast<WCHAR *>(e + 1);
        for (size_t c = 0; c < list[i].name.size(); ++c) name[c] = WCHAR(uint8_t(list[i].name[c]));
        // The idle process has no name.
        if (list[i].id != 0) {
            e->ImageName.Buffer = name;
            e->ImageName.Length = USHORT(list[i].name.size() * 2);
            e->ImageName.MaximumLength = USHORT(e->ImageName.Length + 2);
        }
        offset += sizes[i];
    }
    return STATUS_SUCCESS;
}

NTSTATUS NTAPI ZwQuerySystemInformation(SYSTEM_INFORMATION_CLASS SystemInformationClass, PVOID SystemInformation,
                                        ULONG SystemInformationLength, PULONG ReturnLength) {
    return NtQuerySystemInformation(SystemInformationClass, SystemInformation, SystemInformationLength, ReturnLength);
}

// ---- Version and locale -----------------------------------------------------------------------------

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const machine::OsRelease &v = machine::CurrentOs();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "Service Pack %u", unsigned(v.service_pack));
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto *ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        ex->wServicePackMajor = v.service_pack;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x100;  // single user
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

DWORD GetVersion(void) {
    const machine::OsRelease &v = machine::CurrentOs();
    return v.major | (v.minor << 8) | (v.build << 16);
}

LCID GetSystemDefaultLCID(void) { return win32::Config().lcid; }
LCID GetUserDefaultLCID(void) { return win32::Config().lcid; }
LANGID GetSystemDefaultLangID(void) { return LANGIDFROMLCID(win32::Config().lcid); }
LANGID GetUserDefaultLangID(void) { return LANGIDFROMLCID(win32::Config().lcid); }
LANGID GetUserDefaultUILanguage(void) { return LANGIDFROMLCID(win32::Config().lcid); }

void GetSystemInfo(LPSYSTEM_INFO info) {
    *info = {};
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
    info->dwActiveProcessorMask = 1;
    info->dwNumberOfProcessors = 1;
    info->dwProcessorType = 8664;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) { GetSystemInfo(info); }

static BOOL CopyName(const std::string &name, LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!buffer || *size < name.size() + 1) {
        *size = DWORD(name.size() + 1);
        SetError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = DWORD(name.size());
    return TRUE;
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) { return CopyName(win32::Config().computer_name, lpBuffer, nSize); }

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    // The user name counts its terminator.
    BOOL ok = CopyName(win32::Root().UserName(), lpBuffer, pcbBuffer);
    if (ok) ++*pcbBuffer;
    return ok;
}
