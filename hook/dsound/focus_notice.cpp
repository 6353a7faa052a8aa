// The focus and voice-chat notices and the process's voice-chat counters.
#include "focus_notice.h"

#include "device_discovery.h"
#include "direct_sound.h"
#include "direct_sound_buffer.h"
#include "hook_log.h"
#include "process_policy.h"
#include "request_packets.h"

namespace {

const ULONG kHookConnectionType = 1;
const ULONG kNoticeKind = 6;
const ULONG kVoiceToken[2] = {0xFFFFFFFF, 0xFFFFFFFF};

#pragma pack(push, 1)
struct NoticeMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    ULONG kind;
    ULONG state;
    ULONG token[2];
};
#pragma pack(pop)
static_assert(sizeof(NoticeMessage) == 28, "wire format");

// The voice-chat device and its counters: changed on the program's threads.
IQuorDevice *g_VoipDevice;
ULONG g_VoipDeviceRefs;
ULONG g_ActiveCaptures;

bool ForegroundIsThisProcess() {
    HWND front = GetForegroundWindow();
    DWORD owner = 0;
    if (front != NULL) GetWindowThreadProcessId(front, &owner);
    return front != NULL && owner == GetCurrentProcessId();
}

bool NotifyDeviceFocus(myDirectSound *device, void *context) {
    const ULONG state = *static_cast<const ULONG *>(context);
    myDirectSoundBuffer *primary = device->PrimaryBuffer();
    if (primary != NULL && primary->Control().Connection() != NULL) {
        NotifyMelbrin(state, device->Token(), primary->Control().Connection());
    }
    return true;
}

}  // namespace

HRESULT NotifyMelbrin(ULONG state, const ULONG *token, IQuorConnection *connection) {
    if (connection == NULL) {
        HookLogPrint("[FOC] NotifyMelbrin() called with pQuor == NULL!");
        return E_INVALIDARG;
    }
    NoticeMessage message = {kHookVocalEffect, kHookOpWrite, 16, kNoticeKind, state, {0, 0}};
    if (token != NULL) {
        message.token[0] = token[0];
        message.token[1] = token[1];
    }
    const HRESULT hr = connection->SendRequest(&message, sizeof(message));
    HookLogPrint("[FOC] NotifyMelbrin(%d) using Quor returned 0x%X", int(state), unsigned(hr));
    return hr;
}

HRESULT NotifyVoiceState(ULONG state) {
    if (g_VoipDevice == NULL) return E_POINTER;
    IQuorConnection *connection = NULL;
    HRESULT hr = g_VoipDevice->AcquireQuorConnection(&connection, kHookConnectionType);
    if (FAILED(hr)) connection = NULL;
    hr = NotifyMelbrin(state, kVoiceToken, connection);
    if (connection != NULL) connection->Release();
    return hr;
}

VOID CALLBACK FocusTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    const bool focus = ForegroundIsThisProcess();
    if (focus == g_ProcessPolicy.hasFocus) return;
    HookLogPrint("[FOC] Focus changed... (%d)", int(focus));
    g_ProcessPolicy.hasFocus = focus;
    ULONG state = focus ? kMelbrinForeground : kMelbrinBackground;
    ForEachDirectSound(NotifyDeviceFocus, &state);
}

void TakeVoipDevice(IQuorDevice *(*lookup)(const void *key), const void *key) {
    if (g_VoipDevice != NULL) {
        g_VoipDevice->AddRef();
    } else if (lookup != NULL) {
        g_VoipDevice = lookup(key);
    }
    if (g_VoipDevice != NULL) ++g_VoipDeviceRefs;
}

void GiveVoipDevice() {
    if (g_VoipDevice == NULL) return;
    if (g_VoipDeviceRefs > 0) --g_VoipDeviceRefs;
    IQuorDevice *device = g_VoipDevice;
    if (g_VoipDeviceRefs == 0) g_VoipDevice = NULL;
    device->Release();
}

void StartVoipCapture() {
    if (g_VoipDevice == NULL) return;
    if (g_ActiveCaptures++ == 0) NotifyVoiceState(kMelbrinVoiceActive);
}

void EndVoipCapture() {
    if (g_VoipDevice == NULL) return;
    if (g_ActiveCaptures > 0) {
        if (--g_ActiveCaptures == 0) NotifyVoiceState(kMelbrinBackground);
    } else {
        NotifyVoiceState(kMelbrinBackground);
    }
}

IQuorDevice *LookUpCaptureDevice(const void *guid) {
    return GetQuorDeviceForDirectSound(false, static_cast<const GUID *>(guid));
}

ULONG VoipDeviceRefs() { return g_VoipDeviceRefs; }
ULONG ActiveVoipCaptures() { return g_ActiveCaptures; }
