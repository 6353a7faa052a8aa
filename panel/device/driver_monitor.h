// Whether the card's driver has gone for good: once set (at the driver's removal or at exit), the
// program ignores driver notifications, endpoint callbacks and mixer changes.
#pragma once
#include <windows.h>

class CDriverMonitor {
public:
    static CDriverMonitor *GetInstance();
    virtual ~CDriverMonitor() {}
    BOOL IsDriverRemoveComplete();
    void SetDriverRemoveComplete();

private:
    CDriverMonitor() {}
    BOOL m_bDriverRemoveComplete = FALSE;
};

// A test host runs several processes of the machine one after another in one process of its own:
// this deletes the flag's object, as the end of a process does.
void ResetDriverMonitorForNewProcess();
