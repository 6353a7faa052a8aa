// The property handlers through which the DirectSound 3-D, EAX 1.0 and 2.0, voice-manager and
// engine-information requests of a client stream reach its sound buffer. The listener handler
// answers the 3-D listener and speaker-configuration sets; the buffer handler, embedded in every
// sound buffer, answers those first and then its own sets. Unknown sets and ids answer E_NOTIMPL.
//
// PASSIVE_LEVEL under the analog miniport's mutex.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "sound_buffer_interfaces.h"
#include "voice_effect_interfaces.h"

class CSoundBuffer;
class IEngineOwner;
class IListenerHost;

// {6D047B40-7AF9-11D0-9294-444553540000}
DEFINE_GUID(Engine3DListenerPropertySet, 0x6D047B40, 0x7AF9, 0x11D0, 0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
// {6D047B41-7AF9-11D0-9294-444553540000}
DEFINE_GUID(Engine3DBufferPropertySet, 0x6D047B41, 0x7AF9, 0x11D0, 0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
// {6D047B42-7AF9-11D0-9294-444553540000}
DEFINE_GUID(EngineSpeakerConfigPropertySet, 0x6D047B42, 0x7AF9, 0x11D0, 0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
// {0306A6A8-B224-11D2-99E5-0000E8D8C722}
DEFINE_GUID(DSPROPSETID_EAX20_ListenerProperties, 0x0306A6A8, 0xB224, 0x11D2, 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7,
            0x22);
// {0306A6A7-B224-11D2-99E5-0000E8D8C722}
DEFINE_GUID(DSPROPSETID_EAX20_BufferProperties, 0x0306A6A7, 0xB224, 0x11D2, 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7,
            0x22);
// {4A4E6FC1-C341-11D1-B73A-444553540000}
DEFINE_GUID(DSPROPSETID_EAX_ReverbProperties, 0x4A4E6FC1, 0xC341, 0x11D1, 0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);
// {4A4E6FC0-C341-11D1-B73A-444553540000}
DEFINE_GUID(DSPROPSETID_EAXBUFFER_ReverbProperties, 0x4A4E6FC0, 0xC341, 0x11D1, 0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);
// {62A69BAE-DF9D-11D1-99A6-00C04FC99D46}
DEFINE_GUID(PROPSETID_VoiceManager, 0x62A69BAE, 0xDF9D, 0x11D1, 0x99, 0xA6, 0x00, 0xC0, 0x4F, 0xC9, 0x9D, 0x46);
// {24A4A6C0-900D-11D1-B9D1-D9D09BDE7E20}
DEFINE_GUID(EngineInfoPropertySet, 0x24A4A6C0, 0x900D, 0x11D1, 0xB9, 0xD1, 0xD9, 0xD0, 0x9B, 0xDE, 0x7E, 0x20);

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
