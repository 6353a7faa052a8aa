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

void CDevEventInstance::AddListener(CDevEventNotify *pListener) { m_arrListeners.Add(pListener); }

void CDevEventInstance::RemoveListener(CDevEventNotify *pListener) {
    for (INT_PTR i = 0; i < m_arrListeners.GetSize(); ++i) {
        if (m_arrListeners[i] == pListener) {
            m_arrListeners.RemoveAt(i);
            return;
        }
    }
}
