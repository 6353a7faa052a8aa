#include "debug_trace.h"

#include <ntstrsafe.h>
#include <stdarg.h>

PCSTR g_DebugTraceModule = "";
ULONG g_DebugTraceLine = 0;

namespace {

const SIZE_T kLineBytes = 256;  // 255 characters and the terminator

ULONG FormatLine(char (&Text)[kLineBytes], PCSTR Format, va_list Args) {
    Text[0] = 0;
    RtlStringCbVPrintfA(Text, sizeof(Text), Format, Args);
    ULONG length = 0;
    while (length < sizeof(Text) && Text[length] != 0) ++length;
    return length;
}

}  // namespace

ULONG DebugPrint(PCSTR Format, ...) {
    char text[kLineBytes];
    va_list args;
    va_start(args, Format);
    const ULONG length = FormatLine(text, Format, args);
    va_end(args);
    DbgPrint("%s", text);
    return length;
}

ULONG DebugTrace(PCSTR Format, ...) {
    char text[kLineBytes];
    va_list args;
    va_start(args, Format);
    ULONG length = FormatLine(text, Format, args);
    va_end(args);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = 0;
    return DebugPrint("%s:%d$\t%s\r\n", g_DebugTraceModule, LONG(g_DebugTraceLine), text);
}
