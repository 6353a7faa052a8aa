// Ends a program of the user's session by its executable name: its windows are asked to close,
// and it is terminated when it has not ended within five seconds. Used for the video agent.
#pragma once
#include <windows.h>

class CKillProcess {
public:
    // The singleton, made on first use; its deletion, which frees the libraries it bound, runs at
    // process exit.
    static CKillProcess *GetInstance();
    virtual ~CKillProcess();

    // A handle (synchronise and terminate rights only) to the first process of the caller's session
    // whose executable file name equals the name without regard to case, and its id; null when
    // none matches or no way of listing the processes is available.
    HANDLE OpenProcessByName(LPCSTR pszExeName, int *pProcessId);
    // Posts WM_CLOSE to the process's top-level windows and waits up to 5000 ms for it to end, then
    // terminates it (exit code 0). 0 when no process matched or the termination failed.
    BOOL KillProcessByName(LPCSTR pszExeName);

private:
    CKillProcess();
    HANDLE OpenBySnapshot(LPCSTR pszExeName, int *pProcessId);
    HANDLE OpenBySystemQuery(LPCSTR pszExeName, int *pProcessId);

    typedef HANDLE(WINAPI *CreateToolhelp32SnapshotFn)(DWORD, DWORD);
    typedef BOOL(WINAPI *Process32Fn)(HANDLE, void *);
    typedef BOOL(WINAPI *ProcessIdToSessionIdFn)(DWORD, DWORD *);
    typedef LONG(WINAPI *ZwQuerySystemInformationFn)(int, PVOID, ULONG, PULONG);
    typedef HANDLE(WINAPI *GetProcessHeapFn)(void);
    typedef LPVOID(WINAPI *HeapAllocFn)(HANDLE, DWORD, SIZE_T);
    typedef BOOL(WINAPI *HeapFreeFn)(HANDLE, DWORD, LPVOID);

    HMODULE m_hKernel32;
    HMODULE m_hNtdll;
    CreateToolhelp32SnapshotFn m_pCreateToolhelp32Snapshot;
    Process32Fn m_pProcess32First;
    Process32Fn m_pProcess32Next;
    ProcessIdToSessionIdFn m_pProcessIdToSessionId;
    ZwQuerySystemInformationFn m_pZwQuerySystemInformation;
    GetProcessHeapFn m_pGetProcessHeap;
    HeapAllocFn m_pHeapAlloc;
    HeapFreeFn m_pHeapFree;
};

// A test host runs several processes of the machine one after another in one process of its own:
// this deletes the singleton, as the end of a process does.
void ResetKillProcessForNewProcess();
