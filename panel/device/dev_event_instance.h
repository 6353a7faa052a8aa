// The device-event broadcaster: the process-wide list of the windows that follow driver and
// setting changes.
#pragma once
#include <windows.h>

class CDevEventInstance {
public:
    // The broadcaster, made empty when absent; each creation registers Release for process exit.
    static CDevEventInstance *GetInstance();
    // Deletes the broadcaster; a later GetInstance makes a new, empty one.
    static void Release();
    virtual ~CDevEventInstance() {}

private:
    CDevEventInstance() {}
};
