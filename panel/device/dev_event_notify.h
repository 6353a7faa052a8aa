// The listener base of the device-event broadcaster: every window that shows driver state derives
// from it beside its window class. Constructing a listener registers it, destroying it
// unregisters it; the handlers are empty until a listener overrides them.
#pragma once
#include <afx.h>

class CDevEventNotify {
public:
    CDevEventNotify();
    virtual ~CDevEventNotify();

    virtual void OnChangSpk() {}
    virtual void OnChangeInput() {}
    virtual int OnCallbackVistaMixer(int, int, int, int, int) { return 0; }
    virtual void OnChangeSpdif(int) {}
    virtual void OnChangeDspFunction() {}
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
