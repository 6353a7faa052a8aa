// The device-event broadcaster: the process-wide list of the views that follow driver and setting
// changes, and the listener base they derive from. A broadcast calls one handler of every
// listener, synchronously on the caller's thread, in registration order.
#pragma once
#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>
#include <windows.h>

// A view that shows driver state: registered with the broadcaster while it exists. The broadcaster
// keeps pointers to this base sub-object. Every handler does nothing unless overridden.
class CDevEventNotify {
public:
    CDevEventNotify();
    virtual ~CDevEventNotify();

    virtual void OnChangSpk() {}
    virtual void OnChangeInput() {}
    // The endpoint-mixer callback: the message code and the endpoint record's four words.
    virtual int OnCallbackVistaMixer(int, int, int, int, int) { return 0; }
    virtual void OnChangeSpdif(int) {}
    virtual void OnChangeDspFunction() {}
    // Reload every shown value; no broadcast sends it.
    virtual void OnRefresh(int) {}
    virtual void OnMixerChange() {}
    virtual void OnChangeHookEnable(int) {}
    virtual void OnChangeJackDetect(int, int) {}
    virtual void OnDspSettingChanged(int, CString) {}
    virtual void OnEqSettingChanged(int, CString) {}
    virtual void OnChangeRecordSource(int) {}
    virtual void OnDisableDspControls(int) {}
    virtual void OnAppEndSession() {}
    virtual void OnAppModeChanged() {}
    virtual void OnParamsRestored() {}
    virtual void OnDspLock() {}
};

class CDevEventInstance {
public:
    // The broadcaster, made empty when absent; each creation registers Release for process exit.
    static CDevEventInstance *GetInstance();
    // Deletes the broadcaster (its list, not the listeners); a later GetInstance makes a new,
    // empty one.
    static void Release();
    virtual ~CDevEventInstance() {}

    // Appends; the same listener may stand in the list more than once.
    void AddListener(CDevEventNotify *listener);
    // Removes the first entry equal to the listener; nothing when it is not there.
    void RemoveListener(CDevEventNotify *listener);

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

    CTypedPtrArray<CPtrArray, CDevEventNotify *> m_listeners;
};
