// The property handlers through which the DirectSound 3-D, EAX 1.0 and 2.0, voice-manager and
// engine-information requests of a client stream reach its sound buffer. The listener handler
// answers the 3-D listener and speaker-configuration sets; the buffer handler, embedded in every
// sound buffer, answers those first and then its own sets. Unknown sets and ids answer E_NOTIMPL.
//
// PASSIVE_LEVEL under the analog miniport's mutex.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "engine_property_sets.h"
#include "sound_buffer_interfaces.h"
#include "voice_effect_interfaces.h"

class CSoundBuffer;
class IEngineOwner;
class IListenerHost;

// Support values of QuerySupport.
enum : ULONG {
    kPropertySupportNone = 0,
    kPropertySupportGet = 1,
    kPropertySupportSet = 2,
    kPropertySupportGetSet = 3,
};

// EAX 2.0 set ids: the low 16 bits; this bit marks a change that is stored, not applied.
constexpr ULONG kEaxDeferred = 0x80000000;

class CListenerPropertyHandler : public IBufferPropertySet {
public:
    // Owner: the interface's IUnknown (QueryInterface, AddRef and Release go there).
    CListenerPropertyHandler(PUNKNOWN Owner, IEngineOwner *Engine);
    virtual ~CListenerPropertyHandler() = default;
    CListenerPropertyHandler(const CListenerPropertyHandler &) = delete;
    CListenerPropertyHandler &operator=(const CListenerPropertyHandler &) = delete;

    STDMETHODIMP QueryInterface(REFIID Iid, void **Interface) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Get(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize, PVOID Data,
                     ULONG DataSize, PULONG Returned) override;
    STDMETHODIMP Set(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize, PVOID Data,
                     ULONG DataSize) override;
    STDMETHODIMP QuerySupport(REFGUID Set, ULONG Id, PULONG Support) override;

protected:
    IListenerHost *Host() const;

    PUNKNOWN m_Outer;  // not counted: the handler is part of it
    IEngineOwner *m_Engine;
};

class CBufferPropertyHandler : public CListenerPropertyHandler {
public:
    CBufferPropertyHandler(PUNKNOWN Owner, IEngineOwner *Engine);

    void BindBuffer(CSoundBuffer *Buffer) { m_Buffer = Buffer; }

    STDMETHODIMP Get(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize, PVOID Data,
                     ULONG DataSize, PULONG Returned) override;
    STDMETHODIMP Set(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize, PVOID Data,
                     ULONG DataSize) override;
    STDMETHODIMP QuerySupport(REFGUID Set, ULONG Id, PULONG Support) override;

private:
    HRESULT GetBuffer3D(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetBuffer3D(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize);
    HRESULT GetEax2Listener(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetEax2Listener(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize);
    // Id 1..15 of the EAX 2.0 listener set, with its value, to the vocal effect's listener.
    static void MirrorEax2Listener(IVocalEffect *Mirror, ULONG Id, PVOID Data);
    HRESULT GetEax1Listener(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetEax1Listener(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize);
    HRESULT GetEax2Buffer(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetEax2Buffer(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize);
    HRESULT GetEax1Buffer(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetEax1Buffer(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize);
    HRESULT GetVoiceManager(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetVoiceManager(ULONG Id, PVOID Data, ULONG DataSize);
    HRESULT GetEngineInfo(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned);
    HRESULT SetEngineInfo(ULONG Id, PVOID Data, ULONG DataSize);

    CSoundBuffer *m_Buffer;
};
