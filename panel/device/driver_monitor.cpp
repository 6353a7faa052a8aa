#include "driver_monitor.h"

#include <stdlib.h>

#include "vt_log.h"

namespace {

CDriverMonitor *g_pDriverMonitor = NULL;

void DeleteDriverMonitor() {
    delete g_pDriverMonitor;
    g_pDriverMonitor = NULL;
}

}  // namespace

CDriverMonitor *CDriverMonitor::GetInstance() {
    if (g_pDriverMonitor == NULL) {
        g_pDriverMonitor = new CDriverMonitor;
        atexit(DeleteDriverMonitor);
    }
    return g_pDriverMonitor;
}

BOOL CDriverMonitor::IsDriverRemoveComplete() {
    VtLogPrintf("IsDriverRemoveComplete(), return (%d) \n", m_bDriverRemoveComplete);
    return m_bDriverRemoveComplete;
}

void CDriverMonitor::SetDriverRemoveComplete() {
    VtLogPrintf("SetDriverRemoveComplete(), \n");
    m_bDriverRemoveComplete = TRUE;
}

void ResetDriverMonitorForNewProcess() { DeleteDriverMonitor(); }
