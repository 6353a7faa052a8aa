// The device-event broadcaster: the process-wide list of the views that follow driver and setting
// changes (listeners derive from CDevEventNotify). A broadcast calls one handler of every
// listener, synchronously on the caller's thread, in registration order.
#pragma once
#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>
#include <windows.h>

class CDevEventNotify;

class CDevEventInstance {
public:
    // The broadcaster, made empty when absent; each creation registers Release for process exit.
    static CDevEventInstance *GetInstance();
    // Deletes the broadcaster (its list, not the listeners); a later GetInstance makes a new,
    // empty one.
    static void Release();
    virtual ~CDevEventInstance() {}

    // Appends; the same listener may stand in the list more than once.
    void AddListener(CDevEventNotify *pListener);
    // Removes the first entry equal to the listener; nothing when it is not there.
    void RemoveListener(CDevEventNotify *pListener);
    INT_PTR GetListenerCount() const { return m_arrListeners.GetSize(); }

    // Each calls one handler of every listener. The three that take a sender skip that listener
    // (a null sender skips nobody). A listener added by a handler is called in the same
    // broadcast; one removed by a handler shifts the list, so the listener after it is not.
    void NotifyChangSpk();
    void NotifyChangeInput();
    void NotifyCallbackVistaMixer(int message, int word1, int word2, int word3, int word4);
    void NotifyChangeSpdif(int status);
    void NotifyChangeDspFunction();
    void NotifyMixerChange();
    void NotifyChangeHookEnable(int value);
    void NotifyChangeJackDetect(int value1, int value2);
    void NotifyDspSettingChanged(CDevEventNotify *sender, int value, CString text);
    void NotifyEqSettingChanged(CDevEventNotify *sender, int value, CString text);
    void NotifyChangeRecordSource(CDevEventNotify *sender, int value);
    void NotifyDisableDspControls(int flag);
    void NotifyAppEndSession();
    void NotifyAppModeChanged();
    void NotifyParamsRestored();
    void NotifyDspLock();

private:
    CDevEventInstance() {}
    template <class Call>
    void Broadcast(CDevEventNotify *sender, Call call);

    // Listeners in registration order.
    CTypedPtrArray<CPtrArray, CDevEventNotify *> m_arrListeners;
};
