// The device-event broadcaster: the process-wide list of the windows that follow driver and
// setting changes.
#pragma once
#include <windows.h>
#include <afxcoll.h>

class CDevEventNotify;

class CDevEventInstance {
public:
    // The broadcaster, made empty when absent; each creation registers Release for process exit.
    static CDevEventInstance *GetInstance();
    // Deletes the broadcaster; a later GetInstance makes a new, empty one.
    static void Release();
    virtual ~CDevEventInstance() {}

    // Appends a listener (the same one may be there twice); removes its first entry, nothing when
    // it is not there.
    void AddListener(CDevEventNotify *pListener);
    void RemoveListener(CDevEventNotify *pListener);
    INT_PTR GetListenerCount() const { return m_arrListeners.GetSize(); }

private:
    CDevEventInstance() {}

    // Listeners in registration order.
    CPtrArray m_arrListeners;
};
