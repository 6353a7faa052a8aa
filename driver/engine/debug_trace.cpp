#include "debug_trace.h"

#include <ntstrsafe.h>
#include <stdarg.h>

PCSTR g_DebugTraceModule = "klevra";
ULONG g_DebugTraceLine = 0;

ULONG DebugTrace(PCSTR Format, ...) {
    char text[256];
    va_list args;
    va_start(args, Format);
    RtlStringCbVPrintfA(text, sizeof(text), Format, args);
    va_end(args);
    ULONG length = 0;
    while (length < sizeof(text) && text[length] != 0) ++length;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = 0;
    return DbgPrint("%s:%d$\t%s\r\n", g_DebugTraceModule, LONG(g_DebugTraceLine), text);
}
