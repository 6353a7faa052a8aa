// What the control panel asks of the system it runs on: the Windows version, the shared driver
// INI and the log switch it holds.
#pragma once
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

// The shared driver INI "vtlKesso.ini": on NT 6 and later its ".imi" form in the Windows folder
// when that exists, else the file in the Windows folder's "system" sub folder. 0 when the buffer
// (at least MAX_PATH characters) is null or the Windows folder cannot be read.
int GetDriverIniPath(char *buffer);
// [VT_LOG] OUTPUT_LOG of the shared driver INI, read on the first call only.
int IsLogEnabled();
