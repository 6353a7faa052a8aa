// CHookStream: a hooked recording. A consumer of the analog device's record mixer that writes what
// the card records into the client's ring, through a sample-rate converter when the mixer delivers
// another rate or width; the ring's position word is the frame the next write goes to.
#include "hook_streams.h"

#include <ksmedia.h>

#include "dsp_library_object.h"
#include "record_mixer.h"
#include "request_channel.h"
#include "shared_buffer.h"
#include "rate_converter.h"

namespace {

const ULONG kDefaultFrames = 2048;
const ULONG kDefaultFramesRate = 48000;
const ULONG kLargestRing = 0x7FFFF000;

class CHookStream : public CRequestDma {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHookStream(PUNKNOWN OuterUnknown) : CRequestDma(OuterUnknown) {}
    ~CHookStream() override;

    NTSTATUS Init(const DmaFormatRecord *Format, ULONG Frames, PMINIPORTINTERNAL Miniport, const HookInitRecord *Init);

    NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) override;
    NTSTATUS OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) override;
    NTSTATUS OnRun(ULONG Run) override;

private:
    static void OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes);
    static NTSTATUS OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format);
    void OnData(PUCHAR Data, ULONG Bytes);
    NTSTATUS OnFormatChange(PWAVEFORMATEX Format);
    // A converter from Source into the ring.
    NTSTATUS NewConverter(const WAVEFORMATEX *Source, IDspObject **Converter);
    void FillSilence();

    static const RecordConsumerRoutines s_Routines;

    RecordConsumer m_Consumer;
    PMINIPORTINTERNAL m_Miniport;  // referenced
    ULONG m_Frames;
    volatile ULONG m_Running;
    HookInitRecord m_InitRecord;
    PRECORDMIXER m_RecordMixer;  // referenced
    PRECORDTAP m_RecordTap;      // referenced
    BOOLEAN m_Registered;
    PSHAREDBUFFER m_Ring;  // referenced
    // What arrives from the mixer, and the ring it goes to in the client's format.
    WAVEFORMATEX m_SourceFormat;
    WAVEFORMATEX m_ClientFormat;
    SrcOutputDescriptor m_RingRecord;
    IDspObject *volatile m_Converter;
};

const RecordConsumerRoutines CHookStream::s_Routines = {OnDataEntry, OnFormatChangeEntry};

NTSTATUS CHookStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return CRequestDma::NonDelegatingQueryInterface(InterfaceId, Interface);
}

NTSTATUS CHookStream::Init(const DmaFormatRecord *Format, ULONG Frames, PMINIPORTINTERNAL Miniport,
                           const HookInitRecord *Init) {
    PAGED_CODE();
    if (Miniport == NULL || Init == NULL) return STATUS_INVALID_PARAMETER;
    m_Consumer.Routines = &s_Routines;
    m_Consumer.Context = this;
    m_Miniport = Miniport;
    m_Miniport->AddRef();
    m_InitRecord = *Init;
    if (!NT_SUCCESS(Miniport->QueryInterface(IID_IRecordMixer, reinterpret_cast<PVOID *>(&m_RecordMixer)))) {
        m_RecordMixer = NULL;
        return STATUS_INVALID_PARAMETER;
    }
    if (!NT_SUCCESS(m_RecordMixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&m_RecordTap)))) {
        m_RecordTap = NULL;
        return STATUS_INVALID_PARAMETER;
    }
    return CRequestDma::Init(Format, Frames);
}

CHookStream::~CHookStream() {
    PAGED_CODE();
    OnRun(0);
    if (m_Registered) m_RecordMixer->UnregisterConsumer(&m_Consumer);
    m_Registered = FALSE;
    ExchangeRateConverter(&m_Converter, NULL);
    if (m_Ring != NULL) m_Ring->Release();
    if (m_RecordTap != NULL) m_RecordTap->Release();
    if (m_RecordMixer != NULL) m_RecordMixer->Release();
    if (m_Miniport != NULL) m_Miniport->Release();
    m_Ring = NULL;
    m_RecordTap = NULL;
    m_RecordMixer = NULL;
    m_Miniport = NULL;
}

NTSTATUS CHookStream::NewConverter(const WAVEFORMATEX *Source, IDspObject **Converter) {
    PAGED_CODE();
    DspFormatHead input;
    CopyFormatHead(&input, Source);
    return NewRateConverter(&m_RingRecord, input, Converter);
}

NTSTATUS CHookStream::OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) {
    PAGED_CODE();
    if (Format == NULL || Frames == NULL || Buffer == NULL) return STATUS_INVALID_PARAMETER;
    KSDATAFORMAT_WAVEFORMATEX dataFormat;
    BuildHookDataFormat(Format, &dataFormat);
    PWAVEFORMATEX validated = NULL;
    NTSTATUS ntStatus = m_Miniport->ValidateFormat(TRUE, &dataFormat.DataFormat, &validated);
    if (!NT_SUCCESS(ntStatus) || validated == NULL) return NT_SUCCESS(ntStatus) ? STATUS_UNSUCCESSFUL : ntStatus;
    m_ClientFormat = *validated;
    m_ClientFormat.cbSize = 0;
    const ULONG align = m_ClientFormat.nBlockAlign;
    const ULONG rate = m_ClientFormat.nSamplesPerSec;
    if (align == 0) return STATUS_INVALID_PARAMETER;

    ULONG frames = *Frames;
    if (frames == 0)
        frames = rate < kDefaultFramesRate ? kDefaultFrames : ULONG(ULONG64(align) * rate / 20) / align * align;
    const ULONG64 bytes = ULONG64(align) * frames;
    if (bytes > kLargestRing) return STATUS_INVALID_PARAMETER;
    ntStatus = CreateSharedBuffer(&m_Ring, ULONG(bytes));
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_Ring->SetHeaderWord1(0);
    m_RingRecord.RingBase = static_cast<PUCHAR>(m_Ring->DataAddress());
    m_RingRecord.RingSize = LONG(bytes);
    m_RingRecord.WriteOffset = 0;
    CopyFormatHead(&m_RingRecord.Format, &m_ClientFormat);

    WAVEFORMATEX delivered = m_ClientFormat;
    if (m_InitRecord.Flags & kHookInitMeasurement) delivered.wFormatTag = kFormatTagMeasuringConsumer;
    ntStatus = m_RecordMixer->RegisterConsumer(&m_Consumer, &delivered);
    if (NT_SUCCESS(ntStatus)) {
        m_Registered = TRUE;
        m_SourceFormat = delivered;
        if (delivered.nSamplesPerSec != rate || delivered.wBitsPerSample != m_ClientFormat.wBitsPerSample) {
            IDspObject *converter = NULL;
            ntStatus = NewConverter(&delivered, &converter);
            m_Converter = converter;
        }
    }
    if (!NT_SUCCESS(ntStatus)) {
        if (m_Registered) m_RecordMixer->UnregisterConsumer(&m_Consumer);
        m_Registered = FALSE;
        m_Ring->Release();
        m_Ring = NULL;
        return ntStatus;
    }
    m_Frames = frames;
    *Frames = frames;
    m_Ring->AddRef();
    *Buffer = m_Ring;
    return STATUS_SUCCESS;
}

NTSTATUS CHookStream::OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) {
    *Frames = m_Frames;
    return STATUS_SUCCESS;
}

void CHookStream::FillSilence() {
    if (m_RingRecord.RingBase == NULL) return;
    RtlFillMemory(m_RingRecord.RingBase, ULONG(m_RingRecord.RingSize), m_ClientFormat.wBitsPerSample == 8 ? 0x80 : 0);
}

NTSTATUS CHookStream::OnRun(ULONG Run) {
    PAGED_CODE();
    if (Run == m_Running) return STATUS_SUCCESS;
    if (m_Ring == NULL) return STATUS_INVALID_PARAMETER;
    if (Run != 0) {
        m_Running = Run;
        m_RecordTap->StartConsumer(&m_Consumer);
        return STATUS_SUCCESS;
    }
    // Once StopConsumer returns, no block is being delivered.
    m_RecordTap->StopConsumer(&m_Consumer);
    m_Running = 0;
    m_RingRecord.WriteOffset = 0;
    m_Ring->SetHeaderWord1(0);
    FillSilence();
    return STATUS_SUCCESS;
}

void CHookStream::OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes) {
    static_cast<CHookStream *>(Consumer->Context)->OnData(Data, Bytes);
}

NTSTATUS CHookStream::OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    return static_cast<CHookStream *>(Consumer->Context)->OnFormatChange(Format);
}

// DISPATCH_LEVEL, in the record mixer's tick.
void CHookStream::OnData(PUCHAR Data, ULONG Bytes) {
    const ULONG size = ULONG(m_RingRecord.RingSize);
    PUCHAR ring = m_RingRecord.RingBase;
    if (!m_Running || Data == NULL || Bytes == 0 || ring == NULL || size == 0) return;
    IDspObject *converter = m_Converter;
    if (converter != NULL) {
        const ULONG align = m_SourceFormat.nBlockAlign;
        if (align != 0) converter->Process(Data, Bytes / align);
    } else {
        ULONG offset = ULONG(m_RingRecord.WriteOffset) % size;
        // Only the last ring's worth of a longer block can stay in the ring.
        const ULONG kept = Bytes > size ? size : Bytes;
        const PUCHAR source = Data + (Bytes - kept);
        const ULONG start = ULONG((ULONG64(offset) + (Bytes - kept)) % size);
        const ULONG first = kept < size - start ? kept : size - start;
        RtlCopyMemory(ring + start, source, first);
        RtlCopyMemory(ring, source + first, kept - first);
        offset = ULONG((ULONG64(offset) + Bytes) % size);
        m_RingRecord.WriteOffset = LONG(offset);
    }
    const ULONG clientAlign = m_ClientFormat.nBlockAlign;
    if (clientAlign != 0) m_Ring->SetHeaderWord1(ULONG(m_RingRecord.WriteOffset) / clientAlign);
}

// PASSIVE_LEVEL, while the mixer's tick is not running.
NTSTATUS CHookStream::OnFormatChange(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (Format->nSamplesPerSec == m_SourceFormat.nSamplesPerSec &&
        Format->wBitsPerSample == m_SourceFormat.wBitsPerSample) {
        return STATUS_SUCCESS;
    }
    IDspObject *converter = NULL;
    const NTSTATUS ntStatus = NewConverter(Format, &converter);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    IDspObject *old =
        static_cast<IDspObject *>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&m_Converter), NULL));
    m_SourceFormat = *Format;
    m_SourceFormat.cbSize = 0;
    m_Converter = converter;
    m_Ring->SetHeaderWord0(2);
    if (old != NULL) old->Release();
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateHookCaptureStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                 PMINIPORTINTERNAL Miniport, const HookInitRecord *Init) {
    PAGED_CODE();
    if (Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = NULL;
    CHookStream *stream = new (NonPagedPool, kHookCaptureStreamPoolTag) CHookStream(NULL);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    stream->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(stream, stream->Init(Format, Frames, Miniport, Init), IID_IRequestDma, Dma);
}
