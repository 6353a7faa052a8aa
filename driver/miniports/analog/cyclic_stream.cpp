// CCyclicStream: the PCM render stream and its DMA channel.
//
// The client writes through PortCls into the stream's buffer; the engine's voice reads it back in
// ReadFrames inside the render period (DISPATCH_LEVEL, no lock: the read offset is one 32-bit
// value that GetPosition reports). Configuration runs at PASSIVE_LEVEL.
#include "cyclic_stream.h"
#include "miniport_formats.h"
#include "miniport_interfaces.h"
#include "stream_dma_buffer.h"

#include <stdunk.h>

#include "settings_store.h"
#include "render_stream_gain.h"
#include "shared_buffer.h"
#include "sound_buffer_interfaces.h"

namespace {

const ULONG kStreamMaxChannels = 8;
const ULONG kScaleUnity = 0x10000;
const ULONG kInitialTransferCount = 0x4000;
const ULONG kMaximumBufferSize = 0x10000;
const ULONG kNotificationMs = 10;
const ULONG kStreamDefaultFrames = 1168;
const ULONG kStoredFormatBytes = 40;
const ULONG kAllRecordBytes = 64;  // the engine's id-0 record: size word and 15 values
const ULONG kAllValueBytes = 60;   // the request's id-0 record: the 15 values
const ULONG kGlobalReverbEnvironmentId = 6;
// The property type a basic-support description names.
const GUID kBasicSupportTypeSet = {0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const ULONG kBasicSupportTypeId = 11;

template <typename T>
void ReleaseAndClear(T *&Interface) {
    if (Interface != NULL) {
        Interface->Release();
        Interface = NULL;
    }
}

LONG MaxLong(LONG A, LONG B) {
    return A > B ? A : B;
}

class CCyclicStream : public IMiniportWaveCyclicStream,
                      public CStreamDmaBuffer,
                      public IStreamVolume,
                      public IStream3D,
                      public IEngineStreamSource,
                      public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CCyclicStream(PUNKNOWN OuterUnknown) : CUnknown(OuterUnknown) {}
    ~CCyclicStream() override;

    NTSTATUS Init(PRENDERSTREAMOWNER Owner, const CyclicStreamRequest *Request);
    // The creator raises the running count once the stream stands; it goes back at destruction.
    void MarkEngineCounted() { m_EngineCounted = TRUE; }

    // IMiniportWaveCyclicStream
    DECLARE_WAVE_CYCLIC_STREAM_METHODS();

    // IDmaChannel
    NTSTATUS AllocateBuffer(ULONG BufferSize, PPHYSICAL_ADDRESS Constraint) override;
    void FreeBuffer() override;
    ULONG TransferCount() override { return m_TransferCount; }
    ULONG MaximumBufferSize() override { return kMaximumBufferSize; }
    void CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override;
    void CopyFrom(PVOID, PVOID, ULONG) override {}

    // IStreamVolume
    NTSTATUS StreamLevel(ULONG Op, LONG Channel, PLONG Level, ULONG Scale) override;
    NTSTATUS MixLevel(ULONG Op, LONG Channel, PLONG Level) override;
    NTSTATUS Frequency(ULONG Op, PULONG Value) override;

    // IStream3D
    NTSTATUS VoiceFlags(ULONG Op, PULONG Value) override;
    NTSTATUS BufferRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) override;
    NTSTATUS ListenerRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) override;
    NTSTATUS OtherRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) override;
    NTSTATUS BasicSupport(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) override;

    // IEngineStreamSource
    STDMETHODIMP_(NTSTATUS) ReadFrames(PVOID Destination, ULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) ConnectEngineBuffer(PUNKNOWN Buffer) override;

private:
    const WAVEFORMATEX *Format() const { return reinterpret_cast<const WAVEFORMATEX *>(m_Format); }
    ULONG ChannelCount() const;
    BOOLEAN CountsAsPcm() const { return m_Kind == kRenderStreamPcm || m_Kind == kRenderStreamMultichannel; }
    BOOLEAN CountsAsOther() const { return m_Kind != kRenderStreamMonitor && m_Kind != kRenderStreamStereoInput; }
    BOOLEAN UsesSharedBuffer() const { return m_Kind == kRenderStreamHook || m_Kind == kRenderStreamMeasurement; }
    NTSTATUS SetFormatInternal(PWAVEFORMATEX Format);
    NTSTATUS ConnectVoice();
    void ApplyChannelGains();
    // Mirrors a front-pair set onto the other channels of 4-, 6- and 8-channel layouts.
    void MirrorLevels(LONG *Levels, BOOLEAN WithScales);
    // IStreamVolume's stream levels (with their Scale) or mix levels (Scale NULL).
    NTSTATUS AccessLevels(LONG *Levels, ULONG Op, LONG Channel, PLONG Level, const ULONG *Scale);
    NTSTATUS Request3D(const GUID &EngineSet, const KSPROPERTY *Request, const VOID *Instance, PVOID Value,
                       PULONG Length);
    PBUFFERPROPERTYSET QueryPropertySet();

    PRENDERSTREAMOWNER m_Owner;
    LONG m_PinKind;
    KSSTATE m_State;
    UCHAR m_Format[kStoredFormatBytes];
    PVOICECONTROL m_Voice;    // referenced
    PUNKNOWN m_AttachedNode;  // referenced
    BOOLEAN m_FirstStream;
    BOOLEAN m_EngineCounted;
    ULONG m_VoiceFlags;
    ULONG m_TransferCount;
    ULONG m_Frequency;
    ULONGLONG m_Scales[kStreamMaxChannels];
    ULONG m_MinimumGain;
    ULONG m_MaximumGain;
    LONG m_StreamLevels[kStreamMaxChannels];
    LONG m_MixLevels[kStreamMaxChannels];
    ULONG m_Kind;
    BOOLEAN m_OutputFormatHeld;
    volatile ULONG m_ReadOffset;
    PSHAREDBUFFER m_SharedBuffer;  // kinds 7 and 8: the ring a request-channel client maps
};

NTSTATUS CCyclicStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryStreamFaces(this, InterfaceId, Interface,
                            StreamFace{&IID_IStreamVolume, PVOID(static_cast<IStreamVolume *>(this))},
                            StreamFace{&IID_IStream3D, PVOID(static_cast<IStream3D *>(this))},
                            StreamFace{&IID_ISharedBuffer, PVOID(m_SharedBuffer)});
}

NTSTATUS CCyclicStream::Init(PRENDERSTREAMOWNER Owner, const CyclicStreamRequest *Request) {
    PAGED_CODE();
    m_Owner = Owner;
    m_PinKind = Request->PinKind;
    m_Kind = Request->Kind;
    m_Owner->CountStream(1, CountsAsPcm(), CountsAsOther());
    for (ULONG i = 0; i < kStreamMaxChannels; ++i) m_Scales[i] = kScaleUnity;

    NTSTATUS ntStatus = SetFormatInternal(Request->Format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    m_MinimumGain = 0;
    m_MaximumGain = 0xFFFF;
    AccessSettingsBinary(m_Owner->GetDeviceObject(), kSettingsRead, &m_MinimumGain, sizeof(m_MinimumGain),
                         L"MinSensGain");
    AccessSettingsBinary(m_Owner->GetDeviceObject(), kSettingsRead, &m_MaximumGain, sizeof(m_MaximumGain),
                         L"MaxSensGain");

    m_State = KSSTATE_STOP;
    m_ReadOffset = 0;
    m_BufferSizeOverride = 0;
    m_Frequency = 0;
    m_Voice = NULL;
    m_AttachedNode = NULL;
    m_VoiceFlags = 0;
    m_FirstStream = Request->FirstStream;
    m_TransferCount = kInitialTransferCount;
    return STATUS_SUCCESS;
}

CCyclicStream::~CCyclicStream() {
    PAGED_CODE();
    PKMUTEX mutex = m_Owner->GetMutex();
    KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, NULL);
    if (m_AttachedNode != NULL) {
        if (m_Voice != NULL) m_Voice->Stop();
        ReleaseAndClear(m_AttachedNode);
    }
    // The voice reference is ours too; the sound buffer goes with the last of them.
    ReleaseAndClear(m_Voice);
    m_Owner->CountStream(-1, CountsAsPcm(), CountsAsOther());
    // Only a stream the creator counted gives the running count back; one whose creation failed
    // never raised it.
    if (m_EngineCounted) m_Owner->CloseEngineStream();
    if (m_Kind == kRenderStreamMeasurement && m_OutputFormatHeld) {
        m_OutputFormatHeld = FALSE;
        m_Owner->TrackHookStream(FALSE, NULL);
    }
    FreeBuffer();
    KeReleaseMutex(mutex, FALSE);
    m_Owner->ReleaseStreamOwner();
}

ULONG CCyclicStream::ChannelCount() const {
    const ULONG channels = Format()->nChannels;
    if (channels < 2) return 2;
    return channels > kStreamMaxChannels ? kStreamMaxChannels : channels;
}

NTSTATUS CCyclicStream::SetFormatInternal(PWAVEFORMATEX NewFormat) {
    PAGED_CODE();
    if (NewFormat->nBlockAlign == 0) {
        NewFormat->nBlockAlign = USHORT(NewFormat->wBitsPerSample * NewFormat->nChannels / 8);
    }
    RtlZeroMemory(m_Format, sizeof(m_Format));
    const BOOLEAN extensible = NewFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE && NewFormat->cbSize == 22;
    RtlCopyMemory(m_Format, NewFormat, extensible ? kStoredFormatBytes : 18);
    // Their creator allocates the buffer with the size the client asked for.
    if (UsesSharedBuffer()) return STATUS_SUCCESS;

    const ULONG rate = NewFormat->nSamplesPerSec;
    const ULONG align = NewFormat->nBlockAlign;
    ULONG size = 0;
    if (rate > 48000 && align != 0) size = align * ((align * rate / 20) / align);
    if (size == 0) size = ULONG(NewFormat->wBitsPerSample / 8) * NewFormat->nChannels * kStreamDefaultFrames;
    return AllocateBuffer(size, NULL);
}

// ---- IMiniportWaveCyclicStream -------------------------------------------------------------------

NTSTATUS CCyclicStream::SetFormat(PKSDATAFORMAT DataFormat) {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
    PWAVEFORMATEX wave = NULL;
    if (!NT_SUCCESS(m_Owner->ValidateFormat(DataFormat, &wave)) || wave == NULL) return STATUS_UNSUCCESSFUL;
    const WAVEFORMATEX *now = Format();
    if (wave->nSamplesPerSec == now->nSamplesPerSec && wave->nChannels == now->nChannels &&
        wave->wBitsPerSample == now->wBitsPerSample) {
        return STATUS_SUCCESS;
    }
    if (m_Voice != NULL) {
        PBUFFERREBIND rebind = NULL;
        if (FAILED(m_Voice->QueryInterface(IID_IBufferRebind, reinterpret_cast<void **>(&rebind)))) {
            return STATUS_UNSUCCESSFUL;
        }
        const HRESULT hr = rebind->Rebind(wave);
        rebind->Release();
        if (hr != S_OK) return STATUS_UNSUCCESSFUL;
        if (m_Buffer != NULL) Silence(m_Buffer, m_AllocatedSize);
    }
    return SetFormatInternal(wave);
}

ULONG CCyclicStream::SetNotificationFreq(ULONG, PULONG FramingSize) {
    const WAVEFORMATEX *f = Format();
    if (FramingSize != NULL) {
        *FramingSize = FramingBytes(*f, kNotificationMs);
    }
    return kNotificationMs;
}

NTSTATUS CCyclicStream::SetState(KSSTATE NewState) {
    PAGED_CODE();
    if (NewState == KSSTATE_ACQUIRE) NewState = KSSTATE_PAUSE;
    if (NewState == m_State) return STATUS_SUCCESS;
    switch (NewState) {
        case KSSTATE_STOP:
            m_ReadOffset = 0;
            if (m_SharedBuffer != NULL) m_SharedBuffer->SetHeaderWord1(0);
            m_State = KSSTATE_STOP;
            return STATUS_SUCCESS;
        case KSSTATE_PAUSE:
            if (m_State == KSSTATE_RUN) {
                m_TransferCount = kInitialTransferCount;
                if (m_Voice != NULL) m_Voice->Stop();
            }
            m_State = KSSTATE_PAUSE;
            return STATUS_SUCCESS;
        case KSSTATE_RUN: {
            if (m_Kind == kRenderStreamMeasurement && !m_OutputFormatHeld) {
                m_OutputFormatHeld = TRUE;
                m_Owner->TrackHookStream(TRUE, reinterpret_cast<PWAVEFORMATEX>(m_Format));
            }
            m_TransferCount = BufferSize();
            if (m_Buffer == NULL) return STATUS_UNSUCCESSFUL;
            NTSTATUS ntStatus = ConnectVoice();
            if (!NT_SUCCESS(ntStatus)) return ntStatus;
            ntStatus = NTSTATUS(m_Voice->Start());
            // A start that failed leaves the stream where it was: PortCls and the next request see
            // the state the engine is really in.
            if (NT_SUCCESS(ntStatus)) m_State = KSSTATE_RUN;
            return ntStatus;
        }
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

// DISPATCH_LEVEL or below.
NTSTATUS CCyclicStream::GetPosition(PULONG Position) {
    if (Position == NULL) return STATUS_INVALID_PARAMETER;
    if (m_FirstStream && m_Owner->IsEngineStarted()) {
        PRENDERPUMP pump = m_Owner->GetRenderPump();
        if (pump != NULL) pump->RenderPeriod();
    }
    *Position = m_ReadOffset;
    return STATUS_SUCCESS;
}

NTSTATUS CCyclicStream::NormalizePhysicalPosition(PLONGLONG PhysicalPosition) {
    return BytePositionToTime(*Format(), PhysicalPosition);
}

void CCyclicStream::Silence(PVOID Buffer, ULONG ByteCount) {
    PUCHAR start = static_cast<PUCHAR>(Buffer);
    if (m_Buffer == NULL || start < m_Buffer || start >= m_Buffer + m_AllocatedSize ||
        ULONG_PTR(start - m_Buffer) + ByteCount > m_AllocatedSize) {
        return;
    }
    RtlFillMemory(start, ByteCount, SilenceByte(*Format()));
}

// ---- IDmaChannel ------------------------------------------------------------------------------------

NTSTATUS CCyclicStream::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS) {
    PAGED_CODE();
    m_ReadOffset = 0;
    if (Size == 0) return STATUS_INVALID_PARAMETER;
    if (UsesSharedBuffer()) {
        PSHAREDBUFFER shared = NULL;
        if (!NT_SUCCESS(CreateSharedBuffer(&shared, Size))) return STATUS_INSUFFICIENT_RESOURCES;
        RtlFillMemory(shared->DataAddress(), Size, SilenceByte(*Format()));
        shared->SetHeaderWord1(0);
        if (m_SharedBuffer != NULL) m_SharedBuffer->Release();
        m_SharedBuffer = shared;
        m_Buffer = static_cast<PUCHAR>(shared->DataAddress());
        m_AllocatedSize = Size;
        return STATUS_SUCCESS;
    }
    PUCHAR block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Size, kStreamBufferPoolTag));
    if (block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlFillMemory(block, Size, SilenceByte(*Format()));
    if (m_Buffer != NULL) ExFreePoolWithTag(m_Buffer, kStreamBufferPoolTag);
    m_Buffer = block;
    m_AllocatedSize = Size;
    return STATUS_SUCCESS;
}

void CCyclicStream::FreeBuffer() {
    PAGED_CODE();
    if (m_SharedBuffer != NULL) {
        m_SharedBuffer->Release();
        m_SharedBuffer = NULL;
    } else if (m_Buffer != NULL) {
        ExFreePoolWithTag(m_Buffer, kStreamBufferPoolTag);
    }
    m_Buffer = NULL;
    m_AllocatedSize = 0;
    m_ReadOffset = 0;
}

void CCyclicStream::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    PUCHAR destination = static_cast<PUCHAR>(Destination);
    if (m_Buffer == NULL || destination == NULL || Source == NULL || destination < m_Buffer ||
        ULONG_PTR(destination - m_Buffer) + ByteCount > m_AllocatedSize) {
        return;
    }
    RtlCopyMemory(destination, Source, ByteCount);
}

// ---- IEngineStreamSource ------------------------------------------------------------------------

// DISPATCH_LEVEL, inside the render period.
NTSTATUS CCyclicStream::ReadFrames(PVOID Destination, ULONG Frames) {
    PUCHAR out = static_cast<PUCHAR>(Destination);
    ULONG bytes = Frames * Format()->nBlockAlign;
    const ULONG size = m_AllocatedSize;
    if (m_Buffer == NULL || size == 0) {
        RtlFillMemory(out, bytes, Format()->wBitsPerSample == 8 ? 0x80 : 0);
        return STATUS_SUCCESS;
    }
    ULONG offset = m_ReadOffset % size;
    // Two copies at most for a request within the buffer; a longer one wraps again rather than
    // reading past the buffer's end.
    while (bytes != 0) {
        const ULONG room = size - offset;
        const ULONG piece = bytes < room ? bytes : room;
        RtlCopyMemory(out, m_Buffer + offset, piece);
        out += piece;
        bytes -= piece;
        offset += piece;
        if (offset == size) offset = 0;
    }
    m_ReadOffset = offset;
    // The client's position word counts frames.
    if (m_SharedBuffer != NULL && Format()->nBlockAlign != 0) {
        m_SharedBuffer->SetHeaderWord1(offset / Format()->nBlockAlign);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CCyclicStream::ConnectEngineBuffer(PUNKNOWN Node) {
    if (Node != NULL) {
        Node->AddRef();
        ReleaseAndClear(m_AttachedNode);
        m_AttachedNode = Node;
    } else {
        ReleaseAndClear(m_AttachedNode);
    }
    return STATUS_SUCCESS;
}

// ---- The voice --------------------------------------------------------------------------------------

NTSTATUS CCyclicStream::ConnectVoice() {
    PAGED_CODE();
    if (m_Voice != NULL) return STATUS_SUCCESS;
    IEffectsFilter *filter = m_Owner->GetEffectsFilter();
    if (filter == NULL) return STATUS_UNSUCCESSFUL;
    const WAVEFORMATEX *f = Format();
    PVOID created = NULL;
    HRESULT hr;
    IEngineStreamSource *source = static_cast<IEngineStreamSource *>(this);
    switch (m_Kind) {
        case kRenderStreamMultichannel:
            hr = filter->CreateMultichannelBuffer(&created, source, f, NULL);
            break;
        case kRenderStreamStereoInput:
            hr = filter->CreateStereoInput(&created, source, f);
            break;
        case kRenderStreamMeasurement:
            hr = filter->CreateOutputTap(&created, source, f);
            for (int attempt = 0; FAILED(hr) && attempt < 2; ++attempt) {
                hr = filter->CreateSoundBuffer(&created, source, f, m_VoiceFlags, 0, NULL);
            }
            break;
        default:
            hr = filter->CreateSoundBuffer(&created, source, f, m_VoiceFlags, 0, NULL);
            break;
    }
    if (FAILED(hr)) return NTSTATUS(hr);
    PUNKNOWN object = static_cast<PUNKNOWN>(created);
    hr = object->QueryInterface(IID_IVoiceControl, reinterpret_cast<void **>(&m_Voice));
    object->Release();
    if (FAILED(hr)) {
        m_Voice = NULL;
        return NTSTATUS(hr);
    }
    ApplyChannelGains();
    return STATUS_SUCCESS;
}

void CCyclicStream::ApplyChannelGains() {
    PAGED_CODE();
    const ULONG count = ChannelCount();
    for (ULONG i = 0; i < count; ++i) {
        ULONG gain = DbToLinearGain16(m_StreamLevels[i], m_MixLevels[i]);
        if (m_Scales[i] != kScaleUnity) gain = ULONG((ULONGLONG(gain) * m_Scales[i]) >> 16);
        if (gain > m_MaximumGain) {
            gain = m_MaximumGain;
        } else if (gain < m_MinimumGain) {
            gain = m_MinimumGain;
        }
        if (m_Voice != NULL) m_Voice->SetChannelVolume(LONG(i), gain);
    }
}

void CCyclicStream::MirrorLevels(LONG *Levels, BOOLEAN WithScales) {
    const ULONG count = Format()->nChannels;
    struct Copy {
        ULONG To;
        ULONG From;
    };
    static const Copy kFour[] = {{2, 0}, {3, 1}};
    static const Copy kSix[] = {{4, 0}, {5, 1}};
    static const Copy kEight[] = {{4, 0}, {5, 1}, {6, 0}, {7, 1}};
    const Copy *copies = count == 4 ? kFour : count == 6 ? kSix : count == 8 ? kEight : NULL;
    const ULONG copyCount = count == 4 ? 2 : count == 6 ? 2 : count == 8 ? 4 : 0;
    for (ULONG i = 0; i < copyCount; ++i) {
        Levels[copies[i].To] = Levels[copies[i].From];
        if (WithScales) m_Scales[copies[i].To] = m_Scales[copies[i].From];
    }
    if (count == 6 || count == 8) {
        // Centre and LFE follow the louder front channel.
        const LONG louder = MaxLong(Levels[0], Levels[1]);
        Levels[2] = louder;
        Levels[3] = louder;
        if (WithScales) {
            m_Scales[2] = m_Scales[0];
            m_Scales[3] = m_Scales[1];
        }
    }
}

// ---- IStreamVolume ------------------------------------------------------------------------------------

NTSTATUS CCyclicStream::AccessLevels(LONG *Levels, ULONG Op, LONG Channel, PLONG Level, const ULONG *Scale) {
    if ((Op != kStreamOpGet && Op != kStreamOpSet) || Level == NULL) return STATUS_INVALID_PARAMETER;
    const LONG count = LONG(ChannelCount());
    if (Op == kStreamOpGet) {
        if (Channel >= count) return STATUS_INVALID_PARAMETER;
        *Level = Levels[Channel < 0 ? 0 : Channel];
        return STATUS_SUCCESS;
    }
    if (Channel < 0) {
        for (ULONG i = 0; i < kStreamMaxChannels; ++i) {
            Levels[i] = *Level;
            if (Scale != NULL) m_Scales[i] = *Scale;
        }
    } else if (Channel < count) {
        Levels[Channel] = *Level;
        if (Scale != NULL) m_Scales[Channel] = *Scale;
        MirrorLevels(Levels, Scale != NULL);
    }
    ApplyChannelGains();
    return STATUS_SUCCESS;
}

NTSTATUS CCyclicStream::StreamLevel(ULONG Op, LONG Channel, PLONG Level, ULONG Scale) {
    PAGED_CODE();
    return AccessLevels(m_StreamLevels, Op, Channel, Level, &Scale);
}

NTSTATUS CCyclicStream::MixLevel(ULONG Op, LONG Channel, PLONG Level) {
    PAGED_CODE();
    return AccessLevels(m_MixLevels, Op, Channel, Level, NULL);
}

NTSTATUS CCyclicStream::Frequency(ULONG Op, PULONG Value) {
    PAGED_CODE();
    if ((Op != kStreamOpGet && Op != kStreamOpSet) || Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Op == kStreamOpGet) {
        if (m_Frequency == 0) m_Frequency = Format()->nSamplesPerSec;
        *Value = m_Frequency;
        return STATUS_SUCCESS;
    }
    ConnectVoice();
    if (m_Voice != NULL) {
        m_Frequency = *Value;
        m_Voice->SetFrequency(*Value);
    }
    return STATUS_SUCCESS;
}

// ---- IStream3D ------------------------------------------------------------------------------------------

NTSTATUS CCyclicStream::VoiceFlags(ULONG Op, PULONG Value) {
    PAGED_CODE();
    if (Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Op == kStreamOpGet) {
        *Value = m_VoiceFlags;
        return STATUS_SUCCESS;
    }
    if (Op != kStreamOpSet) return STATUS_INVALID_PARAMETER;
    m_VoiceFlags = *Value;
    if (m_VoiceFlags != 0) ConnectVoice();
    return STATUS_SUCCESS;
}

PBUFFERPROPERTYSET CCyclicStream::QueryPropertySet() {
    if (!NT_SUCCESS(ConnectVoice()) || m_Voice == NULL) return NULL;
    PBUFFERPROPERTYSET set = NULL;
    if (FAILED(m_Voice->QueryInterface(IID_IBufferPropertySet, reinterpret_cast<void **>(&set)))) return NULL;
    return set;
}

NTSTATUS CCyclicStream::Request3D(const GUID &EngineSet, const KSPROPERTY *Request, const VOID *Instance, PVOID Value,
                                  PULONG Length) {
    PAGED_CODE();
    if (Request == NULL || Length == NULL) return STATUS_INVALID_PARAMETER;
    m_VoiceFlags = 1;
    PBUFFERPROPERTYSET set = QueryPropertySet();
    if (set == NULL) return STATUS_UNSUCCESSFUL;

    EnginePropertyRequest engine;
    engine.Set = EngineSet;
    engine.Id = Request->Id;
    engine.Flags = Request->Flags;
    engine.Instance = Instance != NULL ? *static_cast<const ULONG *>(Instance) : 0;

    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    const BOOLEAN get = (Request->Flags & KSPROPERTY_TYPE_GET) != 0;
    const BOOLEAN put = (Request->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (get || put) {
        ULONG record[kAllRecordBytes / sizeof(ULONG)];
        if (Request->Id > 8 || Value == NULL) {
            ntStatus = STATUS_UNSUCCESSFUL;
        } else if (Request->Id == 0 && *Length < kAllValueBytes) {
            // The whole-record form needs room for its 15 values.
            ntStatus = STATUS_UNSUCCESSFUL;
        } else if (get && Request->Id == 0) {
            RtlZeroMemory(record, sizeof(record));
            record[0] = kAllRecordBytes;
            ULONG returned = 0;
            ntStatus = NTSTATUS(set->Get(&engine, NULL, 0, record, kAllRecordBytes, &returned));
            if (NT_SUCCESS(ntStatus)) {
                RtlCopyMemory(Value, &record[1], kAllValueBytes);
                *Length = kAllValueBytes;
            }
        } else if (get) {
            ULONG returned = 0;
            ntStatus = NTSTATUS(set->Get(&engine, NULL, 0, Value, *Length, &returned));
            if (NT_SUCCESS(ntStatus)) *Length = returned;
        } else if (Request->Id == 0) {
            record[0] = kAllRecordBytes;
            RtlCopyMemory(&record[1], Value, kAllValueBytes);
            ntStatus = NTSTATUS(set->Set(&engine, NULL, 0, record, kAllRecordBytes));
        } else {
            ntStatus = NTSTATUS(set->Set(&engine, NULL, 0, Value, *Length));
        }
    } else if (Request->Flags & KSPROPERTY_TYPE_BASICSUPPORT) {
        ntStatus = BasicSupport(Request, Instance, Value, Length);
    }
    set->Release();
    return ntStatus;
}

NTSTATUS CCyclicStream::BufferRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) {
    return Request3D(Engine3DBufferPropertySet, Request, Instance, Value, Length);
}

NTSTATUS CCyclicStream::ListenerRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) {
    return Request3D(Engine3DListenerPropertySet, Request, Instance, Value, Length);
}

NTSTATUS CCyclicStream::OtherRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) {
    PAGED_CODE();
    if (Request == NULL || Length == NULL) return STATUS_INVALID_PARAMETER;
    if (m_VoiceFlags == 0) return STATUS_UNSUCCESSFUL;
    if (IsEqualGUIDAligned(Request->Set, EngineInfoPropertySet) && Request->Id == kGlobalReverbEnvironmentId) {
        IGlobalReverb *reverb = m_Owner->GetGlobalReverb();
        if (!(Request->Flags & KSPROPERTY_TYPE_SET) || reverb == NULL || Value == NULL ||
            *Length < sizeof(I3dl2ListenerBlock) + sizeof(ULONG)) {
            return STATUS_UNSUCCESSFUL;
        }
        const ULONG word48 = static_cast<const ULONG *>(Value)[12];
        reverb->SetEnvironment(static_cast<const I3dl2ListenerBlock *>(Value), word48 != 0 ? 3 : 2);
        return STATUS_SUCCESS;
    }
    PBUFFERPROPERTYSET set = QueryPropertySet();
    if (set == NULL) return STATUS_UNSUCCESSFUL;
    EnginePropertyRequest engine;
    engine.Set = Request->Set;
    engine.Id = Request->Id;
    engine.Flags = Request->Flags;
    engine.Instance = Instance != NULL ? *static_cast<const ULONG *>(Instance) : 0;
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    if (Request->Flags & KSPROPERTY_TYPE_SET) {
        ntStatus = NTSTATUS(set->Set(&engine, NULL, 0, Value, *Length));
    } else if (Request->Flags & KSPROPERTY_TYPE_GET) {
        ULONG returned = 0;
        ntStatus = NTSTATUS(set->Get(&engine, NULL, 0, Value, *Length, &returned));
        if (NT_SUCCESS(ntStatus)) *Length = returned;
    }
    set->Release();
    return ntStatus;
}

NTSTATUS CCyclicStream::BasicSupport(const KSPROPERTY *Request, const VOID *, PVOID Value, PULONG Length) {
    PAGED_CODE();
    if (Request == NULL || Length == NULL) return STATUS_INVALID_PARAMETER;
    ULONG access = 0;
    if (m_VoiceFlags == 0) {
        access = 0;
    } else if (IsEqualGUIDAligned(Request->Set, EngineInfoPropertySet) && Request->Id == kGlobalReverbEnvironmentId) {
        access = KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_SET;
    } else {
        PBUFFERPROPERTYSET set = QueryPropertySet();
        if (set == NULL) return STATUS_UNSUCCESSFUL;
        ULONG support = 0;
        const HRESULT hr = set->QuerySupport(Request->Set, Request->Id, &support);
        set->Release();
        if (FAILED(hr)) return NTSTATUS(hr);
        access = KSPROPERTY_TYPE_BASICSUPPORT | (support & 1 ? KSPROPERTY_TYPE_GET : 0) |
                 (support & 2 ? KSPROPERTY_TYPE_SET : 0);
    }
    if (Value != NULL && *Length >= sizeof(KSPROPERTY_DESCRIPTION)) {
        PKSPROPERTY_DESCRIPTION description = static_cast<PKSPROPERTY_DESCRIPTION>(Value);
        description->AccessFlags = access;
        description->DescriptionSize = sizeof(KSPROPERTY_DESCRIPTION);
        description->PropTypeSet.Set = kBasicSupportTypeSet;
        description->PropTypeSet.Id = kBasicSupportTypeId;
        description->PropTypeSet.Flags = 0;
        description->MembersListCount = 0;
        description->Reserved = 0;
        *Length = sizeof(KSPROPERTY_DESCRIPTION);
        return STATUS_SUCCESS;
    }
    if (Value != NULL && *Length >= sizeof(ULONG)) {
        *static_cast<PULONG>(Value) = access;
        *Length = sizeof(ULONG);
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

}  // namespace

NTSTATUS NewCyclicStream(PUNKNOWN *Unknown, PDMACHANNEL *DmaChannel, PRENDERSTREAMOWNER Owner,
                         const CyclicStreamRequest *Request) {
    PAGED_CODE();
    if (Owner == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Unknown == NULL || DmaChannel == NULL || Request == NULL || Request->Format == NULL) {
        ntStatus = STATUS_INVALID_PARAMETER;
    } else if (Request->Kind != kRenderStreamHook && Request->Kind != kRenderStreamMeasurement &&
               Request->Kind != kRenderStreamPcm && Request->Kind != kRenderStreamMultichannel &&
               Request->Kind != kRenderStreamMonitor && Request->Kind != kRenderStreamStereoInput) {
        ntStatus = STATUS_INVALID_PARAMETER;
    }
    if (Unknown != NULL) *Unknown = NULL;
    if (DmaChannel != NULL) *DmaChannel = NULL;
    if (!NT_SUCCESS(ntStatus)) {
        Owner->ReleaseStreamOwner();
        return ntStatus;
    }

    // The kernel-streaming operator new zero-fills the object.
    CCyclicStream *stream = new (Request->PoolType, Request->Tag) CCyclicStream(Request->OuterUnknown);
    if (stream == NULL) {
        Owner->ReleaseStreamOwner();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    PUNKNOWN unknown = stream->GetNonDelegatingUnknown();
    unknown->AddRef();
    ntStatus = stream->Init(Owner, Request);
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = unknown->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(DmaChannel));
    }
    if (!NT_SUCCESS(ntStatus)) {
        unknown->Release();
        return ntStatus;
    }
    stream->MarkEngineCounted();
    *Unknown = unknown;
    return STATUS_SUCCESS;
}
