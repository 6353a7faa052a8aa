// CRecordStream: the analog capture pin's stream. A consumer of the record mixer that converts the
// mixer's PCM to the pin's rate and width into its own buffer, which it presents as its DMA channel.
#include "record_stream.h"
#include "dsp_library_object.h"
#include "miniport_formats.h"
#include "miniport_interfaces.h"

#include "analog_miniport.h"
#include "record_mixer.h"
#include "soft_dma_channel.h"
#include "src.h"

namespace {

const ULONG kRecordNotificationIntervalMs = 10;
const ULONG kCaptureServiceGroup = 2;

class CRecordStream : public IMiniportWaveCyclicStream, public CSoftDmaChannel {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRecordStream(PUNKNOWN UnknownOuter) : CSoftDmaChannel(UnknownOuter) {}
    ~CRecordStream() override { ReleaseResources(); }

    NTSTATUS Init(CAnalogMiniport *Miniport, const WAVEFORMATEX *Format);

    // IMiniportWaveCyclicStream
    DECLARE_WAVE_CYCLIC_STREAM_METHODS();

    // IDmaChannel: the capture ring follows the buffer.
    STDMETHODIMP_(NTSTATUS) AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS Constraint) override;
    STDMETHODIMP_(void) FreeBuffer() override;

private:
    static void OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes);
    static NTSTATUS OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format);
    void OnData(PUCHAR Data, ULONG Bytes);
    NTSTATUS OnFormatChange(PWAVEFORMATEX Format);
    // A converter from the mixer's format (with Input's channels, rate and bits) into the ring.
    void UpdateBlockLimit() {
        m_BlockLimit = m_StreamFormat.nSamplesPerSec != 0
                           ? ULONG(ULONGLONG(m_CaptureBufferSize / 4) * m_MixerFormat.nSamplesPerSec /
                                   m_StreamFormat.nSamplesPerSec)
                           : 0;
    }
    void ReleaseResources();

    static const RecordConsumerRoutines s_Routines;

    RecordConsumer m_Consumer;
    CAnalogMiniport *m_Miniport;
    KSSTATE m_State;
    ULONG m_NotificationInterval;
    ULONGLONG m_LastNotification;
    PRECORDTAP m_Tap;
    BOOLEAN m_Registered;
    SrcOutputDescriptor m_CaptureRing;
    IDspObject *volatile m_Converter;
    ULONG m_CaptureBufferSize;
    ULONG m_BlockLimit;
    WAVEFORMATEX m_StreamFormat;
    WAVEFORMATEX m_MixerFormat;
};

const RecordConsumerRoutines CRecordStream::s_Routines = {OnDataEntry, OnFormatChangeEntry};

NTSTATUS CRecordStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryStreamFaces(this, InterfaceId, Interface);
}

NTSTATUS CRecordStream::Init(CAnalogMiniport *Miniport, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    IDspObject *converter = NULL;
    PRECORDMIXER mixer = NULL;
    m_State = KSSTATE_STOP;
    m_Miniport = Miniport;
    static_cast<IMiniportWaveCyclic *>(m_Miniport)->AddRef();
    m_NotificationInterval = kRecordNotificationIntervalMs;
    m_Consumer.Routines = &s_Routines;
    m_Consumer.Context = this;

    // 50 ms of stereo frames, whatever the pin's channel count.
    const ULONG sampleBytes = Format->wBitsPerSample / 8;
    m_CaptureBufferSize = Format->nSamplesPerSec * 2 * sampleBytes / 20;
    if (sampleBytes != 0) m_CaptureBufferSize = m_CaptureBufferSize / (2 * sampleBytes) * (2 * sampleBytes);
    m_StreamFormat = *Format;
    m_StreamFormat.cbSize = 0;
    CopyFormatHead(&m_CaptureRing.Format, &m_StreamFormat);

    ntStatus = CSoftDmaChannel::Init(NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = AllocateBuffer(m_CaptureBufferSize, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    mixer = static_cast<PRECORDMIXER>(m_Miniport->RecordMixer());
    if (mixer == NULL) {
        ntStatus = STATUS_UNSUCCESSFUL;
        goto Done;
    }
    m_MixerFormat = m_StreamFormat;
    ntStatus = mixer->RegisterConsumer(&m_Consumer, &m_MixerFormat);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Registered = TRUE;
    ntStatus = mixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&m_Tap));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    UpdateBlockLimit();

    ntStatus = NewMixerConverter(&m_MixerFormat, m_MixerFormat.wFormatTag, &m_CaptureRing, &converter);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Converter = converter;

Done:
    return ntStatus;
}

void CRecordStream::ReleaseResources() {
    if (m_Registered) {
        PRECORDMIXER mixer = static_cast<PRECORDMIXER>(m_Miniport->RecordMixer());
        if (mixer != NULL) mixer->UnregisterConsumer(&m_Consumer);
        m_Registered = FALSE;
    }
    if (m_Miniport != NULL) {
        m_Miniport->CloseCapturePin();
        static_cast<IMiniportWaveCyclic *>(m_Miniport)->Release();
        m_Miniport = NULL;
    }
    if (m_Tap != NULL) {
        m_Tap->Release();
        m_Tap = NULL;
    }
    IDspObject *converter =
        static_cast<IDspObject *>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&m_Converter), NULL));
    if (converter != NULL) static_cast<IDspObject *>(converter)->Release();
}

STDMETHODIMP_(NTSTATUS) CRecordStream::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS Constraint) {
    PAGED_CODE();
    NTSTATUS ntStatus = CSoftDmaChannel::AllocateBuffer(Size, Constraint);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_CaptureRing.RingBase = static_cast<PUCHAR>(SystemAddress());
    m_CaptureRing.RingSize = LONG(Size);
    m_CaptureRing.WriteOffset = 0;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(void) CRecordStream::FreeBuffer() {
    CSoftDmaChannel::FreeBuffer();
    m_CaptureRing.RingBase = NULL;
    m_CaptureRing.RingSize = 0;
}

NTSTATUS CRecordStream::SetFormat(PKSDATAFORMAT DataFormat) {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
    PWAVEFORMATEX format = NULL;
    if (!NT_SUCCESS(m_Miniport->ValidateFormat(TRUE, DataFormat, &format)) || format == NULL)
        return STATUS_UNSUCCESSFUL;
    if (format->nSamplesPerSec != m_StreamFormat.nSamplesPerSec || format->nChannels != m_StreamFormat.nChannels ||
        format->wBitsPerSample != m_StreamFormat.wBitsPerSample) {
        RtlCopyMemory(&m_StreamFormat, format, sizeof(WAVEFORMATEX));
    }
    return STATUS_SUCCESS;
}

ULONG CRecordStream::SetNotificationFreq(ULONG, PULONG FramingSize) {
    if (FramingSize != NULL) {
        *FramingSize = FramingBytes(m_StreamFormat, 10);
    }
    return m_NotificationInterval;
}

NTSTATUS CRecordStream::SetState(KSSTATE State) {
    PAGED_CODE();
    if (State == m_State) return STATUS_SUCCESS;
    if (State == KSSTATE_RUN) {
        m_LastNotification = KeQueryInterruptTime();
        if (m_Tap != NULL) m_Tap->StartConsumer(&m_Consumer);
    } else if (m_State == KSSTATE_RUN) {
        if (m_Tap != NULL) m_Tap->StopConsumer(&m_Consumer);
    }
    m_State = State;
    return STATUS_SUCCESS;
}

NTSTATUS CRecordStream::GetPosition(PULONG Position) {
    if (Position == NULL) return STATUS_INVALID_PARAMETER;
    if (m_State != KSSTATE_RUN) return STATUS_SUCCESS;
    if (m_Tap != NULL) m_Tap->Pump();
    *Position = ULONG(m_CaptureRing.WriteOffset);
    return STATUS_SUCCESS;
}

NTSTATUS CRecordStream::NormalizePhysicalPosition(PLONGLONG PhysicalPosition) {
    return BytePositionToTime(m_StreamFormat, PhysicalPosition);
}

void CRecordStream::Silence(PVOID Buffer, ULONG ByteCount) {
    const PUCHAR start = static_cast<PUCHAR>(SystemAddress());
    const PUCHAR p = static_cast<PUCHAR>(Buffer);
    const ULONG size = BufferSize();
    if (start == NULL || p < start || p >= start + size || ByteCount > size || ULONG(p - start) > size - ByteCount)
        return;
    RtlFillMemory(Buffer, ByteCount, SilenceByte(m_StreamFormat));
}

void CRecordStream::OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes) {
    static_cast<CRecordStream *>(Consumer->Context)->OnData(Data, Bytes);
}

NTSTATUS CRecordStream::OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    return static_cast<CRecordStream *>(Consumer->Context)->OnFormatChange(Format);
}

// DISPATCH_LEVEL, in the record mixer's tick.
void CRecordStream::OnData(PUCHAR Data, ULONG Bytes) {
    IDspObject *converter = m_Converter;
    if (converter == NULL || Bytes >= m_BlockLimit) return;
    const ULONG frameBytes = 2 * (m_MixerFormat.wBitsPerSample / 8);
    if (frameBytes == 0) return;
    converter->Process(Data, Bytes / frameBytes);
    const ULONGLONG now = KeQueryInterruptTime();
    if (now - m_LastNotification >= ULONGLONG(m_NotificationInterval) * 10000) {
        m_LastNotification = now;
        m_Miniport->NotifyCaptureStream();
    }
}

// PASSIVE_LEVEL, under the analog miniport's mutex (the record mixer's tick is not running).
NTSTATUS CRecordStream::OnFormatChange(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (Format->nSamplesPerSec == m_MixerFormat.nSamplesPerSec &&
        Format->wBitsPerSample == m_MixerFormat.wBitsPerSample)
        return STATUS_UNSUCCESSFUL;
    IDspObject *converter = NULL;
    NTSTATUS ntStatus = NewMixerConverter(Format, m_MixerFormat.wFormatTag, &m_CaptureRing, &converter);
    if (NT_SUCCESS(ntStatus)) {
        IDspObject *old = static_cast<IDspObject *>(
            InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&m_Converter), converter));
        if (old != NULL) old->Release();
        m_MixerFormat.nSamplesPerSec = Format->nSamplesPerSec;
        m_MixerFormat.wBitsPerSample = Format->wBitsPerSample;
        m_MixerFormat.nChannels = Format->nChannels;
        m_MixerFormat.nBlockAlign = USHORT(m_MixerFormat.nChannels * m_MixerFormat.wBitsPerSample / 8);
        m_MixerFormat.nAvgBytesPerSec = m_MixerFormat.nSamplesPerSec * m_MixerFormat.nBlockAlign;
    }
    UpdateBlockLimit();
    return ntStatus;
}

}  // namespace

NTSTATUS NewMixerConverter(const WAVEFORMATEX *Input, WORD Tag, SrcOutputDescriptor *Output, IDspObject **Converter) {
    PAGED_CODE();
    *Converter = NULL;
    IDspObject *converter = NULL;
    NTSTATUS ntStatus = CreateSampleRateConverter(&converter, NULL);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    SrcConfigRecord config;
    config.Output = Output;
    config.Input.wFormatTag = Tag;
    config.Input.nChannels = Input->nChannels;
    config.Input.nSamplesPerSec = Input->nSamplesPerSec;
    config.Input.nAvgBytesPerSec = Input->nAvgBytesPerSec;
    config.Input.nBlockAlign = Input->nBlockAlign;
    config.Input.wBitsPerSample = Input->wBitsPerSample;
    ntStatus = converter->Set(&config, sizeof(config), NULL);
    if (!NT_SUCCESS(ntStatus)) {
        converter->Release();
        return ntStatus;
    }
    *Converter = converter;
    return STATUS_SUCCESS;
}

NTSTATUS CreateAnalogCaptureStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream,
                                   PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    if (Miniport == NULL || Request == NULL || Request->Format == NULL || Stream == NULL || DmaChannel == NULL)
        return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    // The kernel-streaming operator new zero-fills the object.
    CRecordStream *stream = new (Request->PoolType, Request->Tag) CRecordStream(Request->OuterUnknown);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN unknown = static_cast<IMiniportWaveCyclicStream *>(stream);
    unknown->AddRef();
    NTSTATUS ntStatus = stream->Init(Miniport, Request->Format);
    if (NT_SUCCESS(ntStatus))
        ntStatus = unknown->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(DmaChannel));
    if (!NT_SUCCESS(ntStatus)) {
        unknown->Release();
        return ntStatus;
    }
    *Stream = unknown;
    return STATUS_SUCCESS;
}
