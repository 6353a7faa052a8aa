// What the 3-D sound buffers and their property handlers reach of the effects filter that keeps
// the 3-D listeners, the environment listener and the engine-wide values the property requests
// read and write. PASSIVE_LEVEL under the miniport's mutex.
#pragma once
#include <ntdef.h>
#include <winerror.h>

#include "voice_effect_interfaces.h"

class C3DListener;
class CEnvironmentListener;

class IListenerHost {
public:
    // The first listener with Key in the list, or null.
    virtual C3DListener *FindListener(LONG Key) = 0;
    // The listener of head-relative buffers.
    virtual C3DListener *DefaultListener() = 0;
    // 1 when made (or removed), else 0.
    virtual ULONG CreateListener(LONG Key) = 0;
    virtual ULONG DestroyListener(LONG Key) = 0;
    // Every 3-D buffer bound to Key recalculates.
    virtual void UpdateBuffersForListener(LONG Key) = 0;

    virtual HRESULT ApplySpeakerConfig(ULONG SpeakerConfig) = 0;
    virtual void SetVoiceManagementMode(ULONG Mode) = 0;
    virtual void SetVersionUnlock(const void *Request) = 0;
    virtual void GetVersionInfo(void *Record) = 0;
    virtual ULONG EngineInfoValue() const = 0;
    virtual void SetEngineInfoValue(ULONG Value) = 0;

    // The environment reverb: the model switches the EAX sets need, and the listener they address.
    virtual HRESULT SelectEax1Reverb() = 0;
    virtual HRESULT SelectEax2Reverb() = 0;
    virtual CEnvironmentListener *EnvironmentListener() const = 0;
    // The vocal effect's EAX 2.0 listener, which mirrors every EAX 2.0 listener change; null
    // until the vocal effect is made.
    virtual IVocalEffect *ListenerMirror() const = 0;

protected:
    ~IListenerHost() = default;
};
