#include "dev_event_instance.h"

#include "dev_event_notify.h"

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

// The length is read again before every call: handlers may add or remove listeners, and a copy
// of the list taken beforehand would call a listener that was removed (and perhaps deleted).
template <class Call>
void CDevEventInstance::Broadcast(CDevEventNotify *sender, Call call) {
    for (INT_PTR i = 0; i < m_arrListeners.GetSize(); ++i) {
        CDevEventNotify *listener = m_arrListeners[i];
        if (sender != NULL && listener == sender) continue;
        call(listener);
    }
}

void CDevEventInstance::NotifyChangSpk() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnChangSpk(); });
}

void CDevEventInstance::NotifyChangeInput() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnChangeInput(); });
}

void CDevEventInstance::NotifyCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) {
    Broadcast(NULL, [&](CDevEventNotify *l) { l->OnCallbackVistaMixer(message, word1, word2, word3, word4); });
}

void CDevEventInstance::NotifyChangeSpdif(int status) {
    Broadcast(NULL, [&](CDevEventNotify *l) { l->OnChangeSpdif(status); });
}

void CDevEventInstance::NotifyChangeDspFunction() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnChangeDspFunction(); });
}

void CDevEventInstance::NotifyMixerChange() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnMixerChange(); });
}

void CDevEventInstance::NotifyChangeHookEnable(int value) {
    Broadcast(NULL, [&](CDevEventNotify *l) { l->OnChangeHookEnable(value); });
}

void CDevEventInstance::NotifyChangeJackDetect(int value1, int value2) {
    Broadcast(NULL, [&](CDevEventNotify *l) { l->OnChangeJackDetect(value1, value2); });
}

// Each listener receives its own copy of the text.
void CDevEventInstance::NotifyDspSettingChanged(CDevEventNotify *sender, int value, CString text) {
    Broadcast(sender, [&](CDevEventNotify *l) { l->OnDspSettingChanged(value, text); });
}

void CDevEventInstance::NotifyEqSettingChanged(CDevEventNotify *sender, int value, CString text) {
    Broadcast(sender, [&](CDevEventNotify *l) { l->OnEqSettingChanged(value, text); });
}

void CDevEventInstance::NotifyChangeRecordSource(CDevEventNotify *sender, int value) {
    Broadcast(sender, [&](CDevEventNotify *l) { l->OnChangeRecordSource(value); });
}

void CDevEventInstance::NotifyDisableDspControls(int flag) {
    Broadcast(NULL, [&](CDevEventNotify *l) { l->OnDisableDspControls(flag); });
}

void CDevEventInstance::NotifyAppEndSession() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnAppEndSession(); });
}

void CDevEventInstance::NotifyAppModeChanged() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnAppModeChanged(); });
}

void CDevEventInstance::NotifyParamsRestored() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnParamsRestored(); });
}

void CDevEventInstance::NotifyDspLock() {
    Broadcast(NULL, [](CDevEventNotify *l) { l->OnDspLock(); });
}
