// One line of the engine's debug trace, printed through the kernel debug print with the module
// name and line number the trace keeps.
#pragma once
#include <wdm.h>

extern PCSTR g_DebugTraceModule;
extern ULONG g_DebugTraceLine;

// printf-style; the text is cut at 255 characters and loses its trailing newlines. Returns the
// debug print's answer.
ULONG DebugTrace(PCSTR Format, ...);
