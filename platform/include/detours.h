// Function interception inside the calling process: entry points of the system's DLLs are
// replaced by detours in transactions. A transaction belongs to the thread that began it; its
// attaches and detaches take effect together at commit, and the first error of any of them makes
// the commit abort the whole transaction and answer that error.
#pragma once
#include <windows.h>

// Nothing to restore: no process of the machine is started with a payload.
BOOL WINAPI DetourRestoreAfterWith(VOID);

LONG WINAPI DetourTransactionBegin(VOID);
LONG WINAPI DetourTransactionAbort(VOID);
LONG WINAPI DetourTransactionCommit(VOID);
LONG WINAPI DetourUpdateThread(HANDLE hThread);

// *ppPointer names the entry point; after the commit it holds the trampoline that calls the
// original.
LONG WINAPI DetourAttach(PVOID *ppPointer, PVOID pDetour);
// *ppPointer holds the trampoline of an attached detour; after the commit, the entry point again.
LONG WINAPI DetourDetach(PVOID *ppPointer, PVOID pDetour);
