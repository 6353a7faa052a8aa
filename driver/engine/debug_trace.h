// Debug lines of the engine, through the kernel debug print. The trace's location (a name and a
// line number kept in globals) is never set by the driver: its lines start ":0$".
#pragma once
#include <wdm.h>

extern PCSTR g_DebugTraceModule;
extern ULONG g_DebugTraceLine;

// printf-style; the line is cut at 255 characters. Returns its length.
ULONG DebugPrint(PCSTR Format, ...);
// printf-style; the message is cut at 255 characters and loses its trailing newlines, then printed
// through DebugPrint as "location:line$<tab>message" with CR LF. Returns DebugPrint's answer.
ULONG DebugTrace(PCSTR Format, ...);
