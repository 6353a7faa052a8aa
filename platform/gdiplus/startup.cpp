#include "startup.h"

#include <atomic>

#include "gdiplus.h"

namespace Gdiplus {

namespace {
std::atomic<int> g_starts{0};
std::atomic<ULONG_PTR> g_nextToken{1};
}  // namespace

bool IsStarted() { return g_starts.load() > 0; }

Status WINAPI GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input, GdiplusStartupOutput *output) {
    (void)output;
    if (token == nullptr || input == nullptr) return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
    *token = g_nextToken++;
    ++g_starts;
    return Ok;
}

VOID WINAPI GdiplusShutdown(ULONG_PTR token) {
    if (token != 0 && g_starts.load() > 0) --g_starts;
}

}  // namespace Gdiplus
