#include "dev_event_instance.h"

#include <stdlib.h>

namespace {
CDevEventInstance *g_pDevEventInstance = NULL;
}  // namespace

CDevEventInstance *CDevEventInstance::GetInstance() {
    if (g_pDevEventInstance == NULL) {
        g_pDevEventInstance = new CDevEventInstance;
        atexit(&CDevEventInstance::Release);
    }
    return g_pDevEventInstance;
}

void CDevEventInstance::Release() {
    delete g_pDevEventInstance;
    g_pDevEventInstance = NULL;
}
