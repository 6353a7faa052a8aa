#include "layout.h"

#include <stdlib.h>

namespace {
CLayout *g_pLayout = NULL;
}  // namespace

CLayout *CLayout::GetInstance() {
    if (g_pLayout == NULL) {
        g_pLayout = new CLayout;
        atexit(&CLayout::Release);
    }
    return g_pLayout;
}

void CLayout::Release() {
    delete g_pLayout;
    g_pLayout = NULL;
}
