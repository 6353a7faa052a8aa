// The hook's log: one file per process, a line written only when its five-character tag is among
// the LogAPITable setting and LogToFile is on.
#pragma once
#include <windows.h>

// "%s\HookLog_%s.txt" of the log-file prefix and the process name, into at most size bytes.
void HookLogFileName(char *name, size_t size);
// The format's first five characters are the line's tag ("[HKD]").
void HookLogPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A GUID's name for log lines: the well-known constant name, "NULL", or the braced upper-case form.
// The text lives in one process-wide buffer, overwritten by the next call.
const char *AudioGuidNameTable(const GUID *guid);
// The braced upper-case form of a GUID into at least 39 bytes.
void FormatGuidText(const GUID &guid, char *text, size_t size);
