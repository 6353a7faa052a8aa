#include "buffer_property_handler.h"

#include "engine_owner.h"
#include "environment_listener.h"
#include "listener_3d.h"
#include "listener_host.h"
#include "reverb_source.h"
#include "sound_buffer.h"

namespace {

constexpr ULONG kCreateListenerId = 8;
constexpr ULONG kListenerIds = 9;
constexpr ULONG kBufferIds = 9;
constexpr LONG kLowestConeOutsideVolume = -10000;
constexpr ULONG kVersionRecordBytes = 84;

// Bytes of each id's value in the DS3D listener and buffer records.
const ULONG kListenerValueBytes[kListenerIds] = {64, 12, 12, 24, 4, 4, 4, 4, 4};
const ULONG kBufferValueBytes[kBufferIds] = {64, 12, 12, 8, 12, 4, 4, 4, 4};
// Offsets of the same values in the records.
const ULONG kListenerOffsets[kListenerIds] = {0, 4, 16, 28, 52, 56, 60, 0, 0};
const ULONG kBufferOffsets[kBufferIds] = {0, 4, 16, 28, 36, 48, 52, 56, 60};

HRESULT Copy(PVOID Data, ULONG DataSize, const void *Value, ULONG Bytes, PULONG Returned) {
    if (Data == NULL || DataSize < Bytes) return E_INVALIDARG;
    RtlCopyMemory(Data, Value, Bytes);
    *Returned = Bytes;
    return S_OK;
}

ULONG ReadUlong(PVOID Data) {
    ULONG value;
    RtlCopyMemory(&value, Data, sizeof(value));
    return value;
}

float ReadFloat(PVOID Data) {
    float value;
    RtlCopyMemory(&value, Data, sizeof(value));
    return value;
}

// The setter of one 4-byte word of an EAX 2.0 record, by the word's type. A row without one is an
// id that addresses no single word.
template <class Target, class Result>
struct WordSetter {
    Result (Target::*Level)(LONG) = nullptr;
    Result (Target::*Value)(float) = nullptr;
    Result (Target::*Word)(ULONG) = nullptr;
};

template <class Target, class Result, ULONG Ids>
void SetWord(Target *On, const WordSetter<Target, Result> (&Setters)[Ids], ULONG Id, PVOID Data) {
    if (Id >= Ids) return;
    const WordSetter<Target, Result> &setter = Setters[Id];
    if (setter.Level != nullptr) (On->*setter.Level)(LONG(ReadUlong(Data)));
    if (setter.Value != nullptr) (On->*setter.Value)(ReadFloat(Data));
    if (setter.Word != nullptr) (On->*setter.Word)(ReadUlong(Data));
}

// Ids 2 to 15 of the EAX 2.0 listener set, the fields of EaxListenerBlock in order: on the
// environment listener, and on the vocal effect's listener that follows it.
const WordSetter<CEnvironmentListener, void> kEax2ListenerSetters[16] = {
    {},
    {},
    {.Level = &CEnvironmentListener::SetEax2Room},
    {.Level = &CEnvironmentListener::SetEax2RoomHF},
    {.Value = &CEnvironmentListener::SetEax2RoomRolloff},
    {.Value = &CEnvironmentListener::SetEax2DecayTime},
    {.Value = &CEnvironmentListener::SetEax2DecayHFRatio},
    {.Level = &CEnvironmentListener::SetEax2Reflections},
    {.Value = &CEnvironmentListener::SetEax2ReflectionsDelay},
    {.Level = &CEnvironmentListener::SetEax2Reverb},
    {.Value = &CEnvironmentListener::SetEax2ReverbDelay},
    {.Word = &CEnvironmentListener::SetEax2Environment},
    {.Value = &CEnvironmentListener::SetEax2Size},
    {.Value = &CEnvironmentListener::SetEax2Diffusion},
    {.Value = &CEnvironmentListener::SetEax2AirAbsorption},
    {.Word = &CEnvironmentListener::SetEax2Flags},
};

const WordSetter<IVocalEffect, HRESULT> kEax2MirrorSetters[16] = {
    {},
    {},
    {.Level = &IVocalEffect::SetRoom},
    {.Level = &IVocalEffect::SetRoomHF},
    {.Value = &IVocalEffect::SetRoomRolloffFactor},
    {.Value = &IVocalEffect::SetDecayTime},
    {.Value = &IVocalEffect::SetDecayHFRatio},
    {.Level = &IVocalEffect::SetReflections},
    {.Value = &IVocalEffect::SetReflectionsDelay},
    {.Level = &IVocalEffect::SetReverb},
    {.Value = &IVocalEffect::SetReverbDelay},
    {.Word = &IVocalEffect::SetEnvironment},
    {.Value = &IVocalEffect::SetEnvironmentSize},
    {.Value = &IVocalEffect::SetEnvironmentDiffusion},
    {.Value = &IVocalEffect::SetAirAbsorptionHF},
    {.Word = &IVocalEffect::SetFlags},
};

// Ids 2 to 14 of the EAX 2.0 buffer set, the fields of EaxSourceBlock in order.
const WordSetter<CReverbSource, HRESULT> kEax2SourceSetters[15] = {
    {},
    {},
    {.Level = &CReverbSource::SetEax2Direct},
    {.Level = &CReverbSource::SetEax2DirectHF},
    {.Level = &CReverbSource::SetEax2Room},
    {.Level = &CReverbSource::SetEax2RoomHF},
    {.Value = &CReverbSource::SetEax2RoomRolloff},
    {.Level = &CReverbSource::SetEax2Obstruction},
    {.Value = &CReverbSource::SetEax2ObstructionLFRatio},
    {.Level = &CReverbSource::SetEax2Occlusion},
    {.Value = &CReverbSource::SetEax2OcclusionLFRatio},
    {.Value = &CReverbSource::SetEax2OcclusionRoomRatio},
    {.Level = &CReverbSource::SetEax2OutsideVolumeHF},
    {.Value = &CReverbSource::SetEax2AirAbsorption},
    {.Word = &CReverbSource::SetEax2Flags},
};

BOOLEAN IsEaxSet(REFGUID Set) {
    return IsEqualGUID(Set, DSPROPSETID_EAX20_ListenerProperties) ||
           IsEqualGUID(Set, DSPROPSETID_EAX20_BufferProperties) || IsEqualGUID(Set, DSPROPSETID_EAX_ReverbProperties) ||
           IsEqualGUID(Set, DSPROPSETID_EAXBUFFER_ReverbProperties);
}

}  // namespace

// ---- Listener handler ---------------------------------------------------------------------------------

CListenerPropertyHandler::CListenerPropertyHandler(PUNKNOWN Owner, IEngineOwner *Engine)
    : m_Outer(Owner), m_Engine(Engine) {}

STDMETHODIMP CListenerPropertyHandler::QueryInterface(REFIID Iid, void **Interface) {
    return m_Outer->QueryInterface(Iid, Interface);
}

STDMETHODIMP_(ULONG) CListenerPropertyHandler::AddRef() {
    return m_Outer->AddRef();
}

STDMETHODIMP_(ULONG) CListenerPropertyHandler::Release() {
    return m_Outer->Release();
}

IListenerHost *CListenerPropertyHandler::Host() const {
    return m_Engine->ListenerHost();
}

STDMETHODIMP CListenerPropertyHandler::Get(const EnginePropertyRequest *Request, PVOID, ULONG, PVOID Data,
                                           ULONG DataSize, PULONG Returned) {
    PAGED_CODE();
    *Returned = 0;
    IListenerHost *host = Host();
    if (host == NULL) return E_NOTIMPL;
    const ULONG id = Request->Id;
    if (IsEqualGUID(Request->Set, Engine3DListenerPropertySet)) {
        if (id >= kCreateListenerId) return E_NOTIMPL;
        C3DListener *listener = host->FindListener(LONG(Request->Instance));
        if (listener == NULL) return E_FAIL;
        if (id == 7) {
            const ULONG batch = listener->Batch();
            return Copy(Data, DataSize, &batch, 4, Returned);
        }
        const PUCHAR record = reinterpret_cast<PUCHAR>(&listener->Current());
        return Copy(Data, DataSize, record + kListenerOffsets[id], kListenerValueBytes[id], Returned);
    }
    if (IsEqualGUID(Request->Set, EngineSpeakerConfigPropertySet)) {
        if (id != 0) return E_NOTIMPL;
        const ULONG config = m_Engine->ActiveSpeakerConfig();
        return Copy(Data, DataSize, &config, 4, Returned);
    }
    return E_NOTIMPL;
}

STDMETHODIMP CListenerPropertyHandler::Set(const EnginePropertyRequest *Request, PVOID, ULONG, PVOID Data,
                                           ULONG DataSize) {
    PAGED_CODE();
    IListenerHost *host = Host();
    if (host == NULL) return E_NOTIMPL;
    const ULONG id = Request->Id;
    const LONG key = LONG(Request->Instance);
    if (IsEqualGUID(Request->Set, Engine3DListenerPropertySet)) {
        if (id >= kListenerIds) return E_NOTIMPL;
        if (Data == NULL || DataSize < kListenerValueBytes[id]) return E_INVALIDARG;
        if (id == kCreateListenerId) {
            const ULONG done = ReadUlong(Data) != 0 ? host->CreateListener(key) : host->DestroyListener(key);
            return done == 1 ? S_OK : E_FAIL;
        }
        C3DListener *listener = host->FindListener(key);
        if (listener == NULL) return E_FAIL;
        if (id == 7) {
            listener->SetBatch(ReadUlong(Data));
            return S_OK;
        }
        const PUCHAR record = reinterpret_cast<PUCHAR>(&listener->Current());
        RtlCopyMemory(record + kListenerOffsets[id], Data, kListenerValueBytes[id]);
        listener->Flush();
        return S_OK;
    }
    if (IsEqualGUID(Request->Set, EngineSpeakerConfigPropertySet)) {
        if (id != 0) return E_NOTIMPL;
        if (Data == NULL || DataSize < 4) return E_INVALIDARG;
        return host->ApplySpeakerConfig(ReadUlong(Data));
    }
    return E_NOTIMPL;
}

STDMETHODIMP CListenerPropertyHandler::QuerySupport(REFGUID Set, ULONG Id, PULONG Support) {
    *Support = kPropertySupportNone;
    if (IsEqualGUID(Set, Engine3DListenerPropertySet)) {
        if (Id < kCreateListenerId) *Support = kPropertySupportGetSet;
        if (Id == kCreateListenerId) *Support = kPropertySupportSet;
    } else if (IsEqualGUID(Set, EngineSpeakerConfigPropertySet) && Id == 0) {
        *Support = kPropertySupportGetSet;
    }
    return S_OK;
}

// ---- Buffer handler -----------------------------------------------------------------------------------

CBufferPropertyHandler::CBufferPropertyHandler(PUNKNOWN Owner, IEngineOwner *Engine)
    : CListenerPropertyHandler(Owner, Engine), m_Buffer(NULL) {}

STDMETHODIMP CBufferPropertyHandler::Get(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize,
                                         PVOID Data, ULONG DataSize, PULONG Returned) {
    PAGED_CODE();
    if (CListenerPropertyHandler::Get(Request, Parameters, ParametersSize, Data, DataSize, Returned) == S_OK)
        return S_OK;
    *Returned = 0;
    IListenerHost *host = Host();
    if (host == NULL || m_Buffer == NULL) return E_NOTIMPL;
    const GUID &set = Request->Set;
    const ULONG id = Request->Id;
    if (IsEqualGUID(set, Engine3DBufferPropertySet)) return GetBuffer3D(id, Data, DataSize, Returned);
    if (IsEqualGUID(set, PROPSETID_VoiceManager)) return GetVoiceManager(id, Data, DataSize, Returned);
    if (IsEqualGUID(set, EngineInfoPropertySet)) return GetEngineInfo(id, Data, DataSize, Returned);
    if (IsEqualGUID(set, DSPROPSETID_EAX20_ListenerProperties)) {
        if (FAILED(host->SelectEax2Reverb())) return E_NOTIMPL;
        return GetEax2Listener(id, Data, DataSize, Returned);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAX_ReverbProperties)) {
        if (FAILED(host->SelectEax1Reverb())) return E_NOTIMPL;
        return GetEax1Listener(id, Data, DataSize, Returned);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAX20_BufferProperties)) {
        if (FAILED(host->SelectEax2Reverb())) return E_NOTIMPL;
        return GetEax2Buffer(id, Data, DataSize, Returned);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAXBUFFER_ReverbProperties)) {
        if (FAILED(host->SelectEax1Reverb())) return E_NOTIMPL;
        return GetEax1Buffer(id, Data, DataSize, Returned);
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBufferPropertyHandler::Set(const EnginePropertyRequest *Request, PVOID Parameters, ULONG ParametersSize,
                                         PVOID Data, ULONG DataSize) {
    PAGED_CODE();
    if (CListenerPropertyHandler::Set(Request, Parameters, ParametersSize, Data, DataSize) == S_OK) return S_OK;
    IListenerHost *host = Host();
    if (host == NULL || m_Buffer == NULL) return E_NOTIMPL;
    const GUID &set = Request->Set;
    if (IsEqualGUID(set, Engine3DBufferPropertySet)) return SetBuffer3D(Request, Data, DataSize);
    if (IsEqualGUID(set, PROPSETID_VoiceManager)) return SetVoiceManager(Request->Id, Data, DataSize);
    if (IsEqualGUID(set, EngineInfoPropertySet)) return SetEngineInfo(Request->Id, Data, DataSize);
    if (IsEqualGUID(set, DSPROPSETID_EAX20_ListenerProperties)) {
        if (FAILED(host->SelectEax2Reverb())) return E_NOTIMPL;
        return SetEax2Listener(Request, Data, DataSize);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAX_ReverbProperties)) {
        if (FAILED(host->SelectEax1Reverb())) return E_NOTIMPL;
        return SetEax1Listener(Request, Data, DataSize);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAX20_BufferProperties)) {
        if (FAILED(host->SelectEax2Reverb())) return E_NOTIMPL;
        return SetEax2Buffer(Request, Data, DataSize);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAXBUFFER_ReverbProperties)) {
        if (FAILED(host->SelectEax1Reverb())) return E_NOTIMPL;
        return SetEax1Buffer(Request, Data, DataSize);
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBufferPropertyHandler::QuerySupport(REFGUID Set, ULONG Id, PULONG Support) {
    CListenerPropertyHandler::QuerySupport(Set, Id, Support);
    if (*Support != kPropertySupportNone) return S_OK;
    if (IsEqualGUID(Set, Engine3DBufferPropertySet)) {
        if (Id < kBufferIds) *Support = kPropertySupportGetSet;
    } else if (IsEqualGUID(Set, PROPSETID_VoiceManager)) {
        if (Id <= 1) *Support = kPropertySupportGetSet;
        if (Id == 2) *Support = kPropertySupportGet;
    } else if (IsEqualGUID(Set, EngineInfoPropertySet)) {
        static const ULONG kInfoSupport[10] = {3, 3, 2, 1, 0, 3, 0, 0, 0, 3};
        if (Id < 10) *Support = kInfoSupport[Id];
    } else if (IsEaxSet(Set) && m_Engine->MainMixer() != NULL) {
        ULONG ids = 0;
        if (IsEqualGUID(Set, DSPROPSETID_EAX20_ListenerProperties)) ids = 16;
        if (IsEqualGUID(Set, DSPROPSETID_EAX20_BufferProperties)) ids = 15;
        if (IsEqualGUID(Set, DSPROPSETID_EAX_ReverbProperties)) ids = 5;
        if (IsEqualGUID(Set, DSPROPSETID_EAXBUFFER_ReverbProperties)) ids = 2;
        if (Id < ids) *Support = kPropertySupportGetSet;
    }
    return S_OK;
}

HRESULT CBufferPropertyHandler::GetBuffer3D(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    if (Id >= kBufferIds) return E_NOTIMPL;
    const PUCHAR record = reinterpret_cast<PUCHAR>(&m_Buffer->Calculator().Requested());
    return Copy(Data, DataSize, record + kBufferOffsets[Id], kBufferValueBytes[Id], Returned);
}

HRESULT CBufferPropertyHandler::SetBuffer3D(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize) {
    const ULONG id = Request->Id;
    if (id >= kBufferIds) return E_NOTIMPL;
    if (Data == NULL || DataSize < kBufferValueBytes[id]) return E_INVALIDARG;
    Ds3dBufferRecord &requested = m_Buffer->Calculator().Requested();
    if (id == 5 && LONG(ReadUlong(Data)) < kLowestConeOutsideVolume) return E_INVALIDARG;
    RtlCopyMemory(reinterpret_cast<PUCHAR>(&requested) + kBufferOffsets[id], Data, kBufferValueBytes[id]);
    m_Buffer->UpdateFromListener(LONG(Request->Instance));
    return S_OK;
}

HRESULT CBufferPropertyHandler::GetEax2Listener(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    CEnvironmentListener *listener = Host()->EnvironmentListener();
    if (listener == NULL || listener->Model() != REVERB_MODEL_EAX2) return E_NOTIMPL;
    if (Id > 15) return E_NOTIMPL;
    if (Id == 0) return S_OK;
    const EaxListenerBlock &block = listener->Eax2();
    if (Id == 1) return Copy(Data, DataSize, &block, sizeof(block), Returned);
    // Ids 2 to 15 are the block's fields in order, 4 bytes each.
    return Copy(Data, DataSize, reinterpret_cast<const UCHAR *>(&block) + (Id - 2) * 4, 4, Returned);
}

HRESULT CBufferPropertyHandler::SetEax2Listener(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize) {
    CEnvironmentListener *listener = Host()->EnvironmentListener();
    if (listener == NULL || listener->Model() != REVERB_MODEL_EAX2) return E_NOTIMPL;
    const ULONG id = Request->Id & 0xFFFF;
    const BOOLEAN deferred = (Request->Id & kEaxDeferred) != 0;
    if (id > 15) return E_NOTIMPL;
    if (id != 0) {
        const ULONG bytes = id == 1 ? sizeof(EaxListenerBlock) : 4;
        if (Data == NULL || DataSize != bytes) return E_INVALIDARG;
    }
    if (id == 1) {
        EaxListenerBlock block;
        RtlCopyMemory(&block, Data, sizeof(block));
        listener->SetEax2Properties(&block);
    } else {
        SetWord(listener, kEax2ListenerSetters, id, Data);
    }
    IVocalEffect *mirror = Host()->ListenerMirror();
    if (mirror != NULL) MirrorEax2Listener(mirror, id, Data);
    if (!deferred) {
        listener->StageEax2Changes();
        Host()->UpdateBuffersForListener(LONG(Request->Instance));
        listener->CommitEax2();
        if (mirror != NULL) {
            mirror->StageChanges();
            mirror->Commit();
        }
    }
    return S_OK;
}

// The vocal effect keeps an EAX 2.0 listener of its own that follows the application's.
void CBufferPropertyHandler::MirrorEax2Listener(IVocalEffect *Mirror, ULONG Id, PVOID Data) {
    if (Id == 1) {
        EaxListenerBlock block;
        RtlCopyMemory(&block, Data, sizeof(block));
        Mirror->SetAllProperties(&block);
    } else {
        SetWord(Mirror, kEax2MirrorSetters, Id, Data);
    }
}

HRESULT CBufferPropertyHandler::GetEax1Listener(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    CEnvironmentListener *listener = Host()->EnvironmentListener();
    if (listener == NULL || listener->Model() != REVERB_MODEL_EAX1) return E_NOTIMPL;
    if (Id > 4) return E_NOTIMPL;
    const Eax1ListenerRecord &record = listener->Eax1();
    if (Id == 0) return Copy(Data, DataSize, &record, sizeof(record), Returned);
    return Copy(Data, DataSize, reinterpret_cast<const UCHAR *>(&record) + (Id - 1) * 4, 4, Returned);
}

HRESULT CBufferPropertyHandler::SetEax1Listener(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize) {
    CEnvironmentListener *listener = Host()->EnvironmentListener();
    if (listener == NULL || listener->Model() != REVERB_MODEL_EAX1) return E_NOTIMPL;
    const ULONG id = Request->Id;
    if (id > 4) return E_NOTIMPL;
    const ULONG bytes = id == 0 ? sizeof(Eax1ListenerRecord) : 4;
    if (Data == NULL || DataSize != bytes) return E_INVALIDARG;
    switch (id) {
        case 0: {
            Eax1ListenerRecord record;
            RtlCopyMemory(&record, Data, sizeof(record));
            listener->SetEax1Properties(&record);
            break;
        }
        case 1:
            listener->SetEax1Environment(ReadUlong(Data));
            break;
        case 2:
            listener->SetEax1Volume(ReadFloat(Data));
            break;
        case 3:
            listener->SetEax1DecayTime(ReadFloat(Data));
            break;
        default:
            listener->SetEax1Damping(ReadFloat(Data));
            break;
    }
    listener->CommitEax1();
    Host()->UpdateBuffersForListener(LONG(Request->Instance));
    return S_OK;
}

// A buffer without an EAX 2.0 source (a 2-D buffer, or a model held by a deferred global
// environment) has nothing these requests could address.
HRESULT CBufferPropertyHandler::GetEax2Buffer(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    CReverbSource *source = m_Buffer->ReverbSource();
    if (source == NULL || source->Model() != REVERB_MODEL_EAX2) return E_NOTIMPL;
    if (Id > 14) return E_NOTIMPL;
    if (Id == 0) return S_OK;
    const EaxSourceBlock &block = source->Staged();
    if (Id == 1) {
        EaxSourceBlock record = block;
        record.Flags = source->Current().Flags;  // the staged record keeps no flags
        return Copy(Data, DataSize, &record, sizeof(record), Returned);
    }
    if (Id == 14) {
        const ULONG flags = source->Current().Flags;
        return Copy(Data, DataSize, &flags, 4, Returned);
    }
    // Ids 2 to 13 are the record's fields in order, 4 bytes each.
    return Copy(Data, DataSize, reinterpret_cast<const UCHAR *>(&block) + (Id - 2) * 4, 4, Returned);
}

HRESULT CBufferPropertyHandler::SetEax2Buffer(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize) {
    CReverbSource *source = m_Buffer->ReverbSource();
    if (source == NULL || source->Model() != REVERB_MODEL_EAX2) return E_NOTIMPL;
    const ULONG id = Request->Id & 0xFFFF;
    const BOOLEAN deferred = (Request->Id & kEaxDeferred) != 0;
    if (id > 14) return E_NOTIMPL;
    if (id != 0) {
        const ULONG bytes = id == 1 ? sizeof(EaxSourceBlock) : 4;
        if (Data == NULL || DataSize != bytes) return E_INVALIDARG;
    }
    // A value out of its range is not stored; the request still succeeds.
    if (id == 1) {
        EaxSourceBlock block;
        RtlCopyMemory(&block, Data, sizeof(block));
        source->SetEax2Properties(&block);
    } else {
        SetWord(source, kEax2SourceSetters, id, Data);
    }
    if (!deferred) source->CommitEax2();
    m_Buffer->UpdateFromListener(LONG(Request->Instance));
    return S_OK;
}

HRESULT CBufferPropertyHandler::GetEax1Buffer(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    CReverbSource *source = m_Buffer->ReverbSource();
    if (source == NULL || source->Model() == REVERB_MODEL_NONE) return E_NOTIMPL;
    if (Id > 1) return E_NOTIMPL;
    const float mix = source->ReverbMix();
    return Copy(Data, DataSize, &mix, 4, Returned);
}

HRESULT CBufferPropertyHandler::SetEax1Buffer(const EnginePropertyRequest *Request, PVOID Data, ULONG DataSize) {
    CReverbSource *source = m_Buffer->ReverbSource();
    if (source == NULL || source->Model() == REVERB_MODEL_NONE) return E_NOTIMPL;
    if (Request->Id > 1) return E_NOTIMPL;
    if (Data == NULL || DataSize != 4) return E_INVALIDARG;
    // Out of -1 .. 1 the mix is not stored; the request still succeeds.
    source->SetReverbMix(ReadFloat(Data));
    m_Buffer->UpdateFromListener(LONG(Request->Instance));
    return S_OK;
}

HRESULT CBufferPropertyHandler::GetVoiceManager(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    switch (Id) {
        case 0: {
            const ULONG mode = m_Engine->VoiceManagementMode();
            if (Data != NULL && DataSize == 1) {
                *static_cast<PUCHAR>(Data) = UCHAR(mode);
                *Returned = 1;
                return S_OK;
            }
            return Copy(Data, DataSize, &mode, 4, Returned);
        }
        case 1: {
            const ULONG priority = m_Buffer->Priority();
            return Copy(Data, DataSize, &priority, 4, Returned);
        }
        case 2: {
            const ULONG state = m_Buffer->StopReason();
            return Copy(Data, DataSize, &state, 4, Returned);
        }
        default:
            return E_NOTIMPL;
    }
}

HRESULT CBufferPropertyHandler::SetVoiceManager(ULONG Id, PVOID Data, ULONG DataSize) {
    if (Id == 0) {
        if (Data == NULL || DataSize == 0) return E_INVALIDARG;
        const ULONG mode = DataSize == 4 ? ReadUlong(Data) : *static_cast<PUCHAR>(Data);
        if (mode > 3) return E_INVALIDARG;
        Host()->SetVoiceManagementMode(mode);
        return S_OK;
    }
    if (Id == 1) {
        if (Data == NULL || DataSize != 4) return E_INVALIDARG;
        m_Buffer->SetPriority(ReadUlong(Data));
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT CBufferPropertyHandler::GetEngineInfo(ULONG Id, PVOID Data, ULONG DataSize, PULONG Returned) {
    if (Id == 0) {
        if (Data == NULL || DataSize < kVersionRecordBytes) return E_INVALIDARG;
        Host()->GetVersionInfo(Data);
        *Returned = kVersionRecordBytes;
        return S_OK;
    }
    if (Id == 1) {
        const ULONG value = Host()->EngineInfoValue();
        return Copy(Data, DataSize, &value, 4, Returned);
    }
    if (Id == 9) {
        const ULONG config = m_Engine->ActiveSpeakerConfig();
        return Copy(Data, DataSize, &config, 4, Returned);
    }
    return E_NOTIMPL;
}

HRESULT CBufferPropertyHandler::SetEngineInfo(ULONG Id, PVOID Data, ULONG DataSize) {
    if (Id == 0) {
        if (Data == NULL || DataSize != kVersionRecordBytes) return E_INVALIDARG;
        Host()->SetVersionUnlock(Data);
        return S_OK;
    }
    if (Id == 1) {
        if (Data == NULL || DataSize != 4) return E_INVALIDARG;
        Host()->SetEngineInfoValue(ReadUlong(Data));
        return S_OK;
    }
    if (Id == 9) {
        if (Data == NULL || DataSize < 4) return E_INVALIDARG;
        return Host()->ApplySpeakerConfig(ReadUlong(Data));
    }
    return E_NOTIMPL;
}
