// DbgPrint captured in a buffer that tests read.
#include <cstdio>
#include <cstdlib>

#include "control.h"
#include "format.h"
#include "kernel_internal.h"

namespace km {
namespace {

constexpr size_t kLargestMessage = 511;  // the kernel sends at most 512 bytes per call

std::mutex g_debug_lock;
std::string g_output;

ULONG Emit(const char *format, va_list args) {
    std::string text = FormatNarrow(format, args);
    if (text.size() > kLargestMessage) text.resize(kLargestMessage);
    static const bool echo = getenv("KLEVRA_DBGPRINT") != nullptr;
    std::lock_guard<std::mutex> g(g_debug_lock);
    g_output += text;
    if (echo) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
    }
    return STATUS_SUCCESS;
}

}  // namespace

void ResetDebugOutput() { debug::Clear(); }

namespace debug {

std::string Output() {
    std::lock_guard<std::mutex> g(g_debug_lock);
    return g_output;
}

void Clear() {
    std::lock_guard<std::mutex> g(g_debug_lock);
    g_output.clear();
}

}  // namespace debug
}  // namespace km

ULONG DbgPrint(PCSTR Format, ...) {
    va_list args;
    va_start(args, Format);
    ULONG status = km::Emit(Format, args);
    va_end(args);
    return status;
}

ULONG DbgPrintEx(ULONG, ULONG, PCSTR Format, ...) {
    va_list args;
    va_start(args, Format);
    ULONG status = km::Emit(Format, args);
    va_end(args);
    return status;
}
