// What the control panel asks of the system it runs on: the Windows version, WOW64, the shared
// driver INI and the log switch it holds, and the version of a file.
#pragma once
#include <afx.h>
#include <windows.h>

// The Windows version code of the application.
enum WindowsVersionCode {
    kWindows95 = 0,
    kWindows98 = 1,
    kWindows98SE = 2,
    kWindowsMe = 3,
    kWindowsNT4 = 4,  // NT 4 or older NT
    kWindows2000 = 5,
    kWindowsXP = 6,  // NT 5.1 and 5.2
    kWindowsNT6 = 7,
    kWindowsUnknown = 20,
};

// Computed once from GetVersionExA and cached (20 stands for "not yet computed" as well).
WindowsVersionCode GetWindowsVersionCode();
// Windows NT 6 or later.
BOOL IsVistaOrLater();
// Windows NT 6.1 or later.
BOOL IsWin7OrLater();
// Whether this (32-bit) program runs under WOW64; 0 where the system cannot tell.
BOOL IsWow64();

// The shared driver INI "vtlKesso.ini": on NT 6 and later its ".imi" form in the Windows folder
// when that exists, else the file in the Windows folder's "system" sub folder. 0 when the buffer
// (at least MAX_PATH characters) is null or the Windows folder cannot be read.
int GetDriverIniPath(char *buffer);
// [VT_LOG] OUTPUT_LOG of the shared driver INI, read on the first call only.
int IsLogEnabled();

// "a.b.c.d" of the file's fixed version information, the last number written with at least two
// digits ("1.2.3.04"); 0 when the file has no version resource.
int GetFileVersionString(LPCSTR pszFile, CString *pVersion);

// A test host runs several processes of the machine one after another in one process of its own:
// this forgets what the probes cached, as a new process starts without it.
void ResetPlatformProbesForNewProcess();
