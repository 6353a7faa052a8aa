#include "kill_process.h"

#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace {

// The access the caller needs of the process: to wait for it and to end it.
const DWORD kProcessAccess = SYNCHRONIZE | PROCESS_TERMINATE;
const DWORD kCloseTimeout = 5000;
const ULONG kFirstQuerySize = 32 * 1024;

CKillProcess *g_pKillProcess = NULL;

void DeleteKillProcess() {
    delete g_pKillProcess;
    g_pKillProcess = NULL;
}

template <typename Fn>
Fn Bind(HMODULE module, const char *name) {
    return module ? reinterpret_cast<Fn>(GetProcAddress(module, name)) : NULL;
}

// The file name of a path: the part after its last backslash.
LPCSTR FilePart(LPCSTR path) {
    LPCSTR slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

struct CloseTarget {
    DWORD processId;
};

BOOL CALLBACK PostCloseToWindowsOf(HWND hWnd, LPARAM lParam) {
    const CloseTarget *target = reinterpret_cast<const CloseTarget *>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == target->processId) PostMessageA(hWnd, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

CKillProcess *CKillProcess::GetInstance() {
    if (g_pKillProcess == NULL) {
        g_pKillProcess = new CKillProcess;
        atexit(DeleteKillProcess);
    }
    return g_pKillProcess;
}

CKillProcess::CKillProcess()
    : m_hKernel32(LoadLibraryA("Kernel32")),
      m_hNtdll(NULL),
      m_pCreateToolhelp32Snapshot(Bind<CreateToolhelp32SnapshotFn>(m_hKernel32, "CreateToolhelp32Snapshot")),
      m_pProcess32First(Bind<Process32Fn>(m_hKernel32, "Process32First")),
      m_pProcess32Next(Bind<Process32Fn>(m_hKernel32, "Process32Next")),
      m_pProcessIdToSessionId(Bind<ProcessIdToSessionIdFn>(m_hKernel32, "ProcessIdToSessionId")),
      m_pZwQuerySystemInformation(NULL),
      m_pGetProcessHeap(NULL),
      m_pHeapAlloc(NULL),
      m_pHeapFree(NULL) {
    // The snapshot names no session: without a way to ask for one it cannot tell the user's
    // processes from another user's, and the native process list, which carries sessions, serves.
    if (m_hKernel32 && (!m_pCreateToolhelp32Snapshot || !m_pProcess32First || !m_pProcess32Next ||
                        !m_pProcessIdToSessionId)) {
        m_hNtdll = LoadLibraryA("ntdll.dll");
        m_pZwQuerySystemInformation = Bind<ZwQuerySystemInformationFn>(m_hNtdll, "ZwQuerySystemInformation");
        m_pGetProcessHeap = Bind<GetProcessHeapFn>(m_hKernel32, "GetProcessHeap");
        m_pHeapAlloc = Bind<HeapAllocFn>(m_hKernel32, "HeapAlloc");
        m_pHeapFree = Bind<HeapFreeFn>(m_hKernel32, "HeapFree");
    }
}

CKillProcess::~CKillProcess() {
    if (m_hNtdll) FreeLibrary(m_hNtdll);
    if (m_hKernel32) FreeLibrary(m_hKernel32);
}

HANDLE CKillProcess::OpenProcessByName(LPCSTR pszExeName, int *pProcessId) {
    if (m_hKernel32 == NULL || pszExeName == NULL) return NULL;
    if (m_pCreateToolhelp32Snapshot && m_pProcess32First && m_pProcess32Next && m_pProcessIdToSessionId)
        return OpenBySnapshot(pszExeName, pProcessId);
    if (m_pZwQuerySystemInformation && m_pGetProcessHeap && m_pHeapAlloc && m_pHeapFree)
        return OpenBySystemQuery(pszExeName, pProcessId);
    return NULL;
}

HANDLE CKillProcess::OpenBySnapshot(LPCSTR pszExeName, int *pProcessId) {
    DWORD mySession = 0;
    if (!m_pProcessIdToSessionId(GetCurrentProcessId(), &mySession)) return NULL;
    HANDLE snapshot = m_pCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return NULL;
    HANDLE process = NULL;
    PROCESSENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL more = m_pProcess32First(snapshot, &entry); more; more = m_pProcess32Next(snapshot, &entry)) {
        if (lstrcmpiA(FilePart(entry.szExeFile), pszExeName) != 0) continue;
        DWORD session = 0;
        if (!m_pProcessIdToSessionId(entry.th32ProcessID, &session) || session != mySession) continue;
        process = OpenProcess(kProcessAccess, FALSE, entry.th32ProcessID);
        if (process && pProcessId) *pProcessId = int(entry.th32ProcessID);
        break;
    }
    CloseHandle(snapshot);
    return process;
}

HANDLE CKillProcess::OpenBySystemQuery(LPCSTR pszExeName, int *pProcessId) {
    HANDLE heap = m_pGetProcessHeap();
    BYTE *list = NULL;
    for (ULONG size = kFirstQuerySize;; size *= 2) {
        list = static_cast<BYTE *>(m_pHeapAlloc(heap, 0, size));
        if (list == NULL) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return NULL;
        }
        LONG status = m_pZwQuerySystemInformation(SystemProcessInformation, list, size, NULL);
        if (status >= 0) break;
        m_pHeapFree(heap, 0, list);
        list = NULL;
        if (status != LONG(STATUS_INFO_LENGTH_MISMATCH)) {
            SetLastError(DWORD(status));
            return NULL;
        }
        if (size > 0x40000000) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return NULL;
        }
    }

    // The caller's own entry tells its session.
    const DWORD self = GetCurrentProcessId();
    bool knowSession = false;
    ULONG mySession = 0;
    for (ULONG offset = 0;;) {
        const SYSTEM_PROCESS_INFORMATION *entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION *>(list + offset);
        if (DWORD(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId)) == self) {
            mySession = entry->SessionId;
            knowSession = true;
            break;
        }
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
    }

    HANDLE process = NULL;
    for (ULONG offset = 0; knowSession;) {
        const SYSTEM_PROCESS_INFORMATION *entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION *>(list + offset);
        char name[MAX_PATH] = "Idle";
        if (entry->ImageName.Buffer && entry->ImageName.Length) {
            int n = WideCharToMultiByte(CP_ACP, 0, entry->ImageName.Buffer, entry->ImageName.Length / 2, name,
                                        MAX_PATH - 1, NULL, NULL);
            name[n > 0 ? n : 0] = 0;
        }
        if (entry->SessionId == mySession && lstrcmpiA(name, pszExeName) == 0) {
            DWORD id = DWORD(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId));
            process = OpenProcess(kProcessAccess, FALSE, id);
            if (process && pProcessId) *pProcessId = int(id);
            break;
        }
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
    }
    m_pHeapFree(heap, 0, list);
    return process;
}

BOOL CKillProcess::KillProcessByName(LPCSTR pszExeName) {
    int processId = 0;
    HANDLE process = OpenProcessByName(pszExeName, &processId);
    if (process == NULL) return FALSE;
    CloseTarget target = {DWORD(processId)};
    EnumWindows(PostCloseToWindowsOf, reinterpret_cast<LPARAM>(&target));
    BOOL result = TRUE;
    if (WaitForSingleObject(process, kCloseTimeout) != WAIT_OBJECT_0) result = TerminateProcess(process, 0);
    CloseHandle(process);
    return result;
}

void ResetKillProcessForNewProcess() { DeleteKillProcess(); }
