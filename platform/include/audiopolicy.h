// Audio sessions: the streams of one session on an endpoint share a volume and a mute.
#pragma once
#include <audioclient.h>

typedef enum {
    AudioSessionStateInactive = 0,
    AudioSessionStateActive = 1,
    AudioSessionStateExpired = 2
} AudioSessionState;

DEFINE_GUID(IID_IAudioSessionManager, 0x4B532301, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x53, 0x45, 0x53, 0x53, 0x4E);
DEFINE_GUID(IID_IAudioSessionControl, 0x4B532302, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x53, 0x45, 0x53, 0x53, 0x4E);

struct IAudioSessionEvents;

DECLARE_INTERFACE_(IAudioSessionControl, IUnknown) {
    STDMETHOD(GetState)(AudioSessionState * pRetVal) PURE;
    STDMETHOD(GetDisplayName)(LPWSTR * pRetVal) PURE;
    STDMETHOD(SetDisplayName)(LPCWSTR Value, LPCGUID EventContext) PURE;
    STDMETHOD(GetIconPath)(LPWSTR * pRetVal) PURE;
    STDMETHOD(SetIconPath)(LPCWSTR Value, LPCGUID EventContext) PURE;
    STDMETHOD(GetGroupingParam)(GUID * pRetVal) PURE;
    STDMETHOD(SetGroupingParam)(LPCGUID Override, LPCGUID EventContext) PURE;
    STDMETHOD(RegisterAudioSessionNotification)(IAudioSessionEvents * NewNotifications) PURE;
    STDMETHOD(UnregisterAudioSessionNotification)(IAudioSessionEvents * NewNotifications) PURE;
};

DECLARE_INTERFACE_(IAudioSessionManager, IUnknown) {
    STDMETHOD(GetAudioSessionControl)(LPCGUID AudioSessionGuid, DWORD StreamFlags,
                                      IAudioSessionControl * *SessionControl) PURE;
    STDMETHOD(GetSimpleAudioVolume)(LPCGUID AudioSessionGuid, DWORD StreamFlags, ISimpleAudioVolume * *AudioVolume) PURE;
};
