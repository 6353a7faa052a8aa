// The control panel's debug log: one process-wide log whose lines carry the time since it was
// opened and since the previous line, written only while the shared driver INI's switch is on.
#pragma once
#include <stdarg.h>

class VtLog {
public:
    // The process's log, made on the first call; null for the rest of the process once it has
    // been deleted (at the application's exit).
    static VtLog *GetInstance();
    virtual ~VtLog() {}
    // Closes any open file and opens the path for appending; 0 (and no file) on failure.
    virtual int Open(const char *path) = 0;
    // A line, when the log switch is on (IsLogEnabled).
    virtual void Printf(const char *format, ...) = 0;
    // A line, formatted and written to the open file, if any.
    virtual void WriteV(const char *format, va_list args) = 0;
};

// Printf on the process's log when there is one: what every log call site does.
void VtLogPrintf(const char *format, ...);

// A test host runs several processes of the machine one after another in one process of its own:
// this closes the log and lets the next one make its own, as a new process would.
void ResetVtLogForNewProcess();
