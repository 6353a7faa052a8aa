// CExclStreamSupport, CExclStreamSession and CExclStreamDma. Session commands run at
// PASSIVE_LEVEL in the client's thread; OnTick runs in the timer DPC. The tick and OnRun share the
// read offset, the mark and the buffers without a lock: OnRun removes the tick before it resets
// them. Every number of the client's format record comes from user mode, so sizes are worked out
// in 64 bits and refused before anything is allocated from them.
#include "excl_stream_support.h"

#include <stdunk.h>

#include "device_extension.h"
#include "hardware_channel.h"
#include "periodic_timer.h"
#include "request_channel.h"
#include "settings_store.h"
#include "shared_buffer.h"
#include "soft_dma_channel.h"

namespace {

const ULONG kTimerNone = ULONG(-1);
const ULONG kLatencyDefaultMs = 20;
const ULONG kPeriodFramesUpTo48k = 2048;
// The largest ring a client may ask for, in bytes.
const ULONG64 kRingBytesLimit = 0x7FFFF000;
const ULONG kFieldLimit = 0xFFFF;

BOOLEAN IsAcceptedTag(ULONG Tag) {
    const USHORT tag = USHORT(Tag & 0xFFFF);
    return tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_EXTENSIBLE;
}

class CExclStreamDma : public CRequestDma {
public:
    CExclStreamDma() : CRequestDma(NULL), m_TimerIndex(kTimerNone) {}
    ~CExclStreamDma() override;

    NTSTATUS Init(const DmaFormatRecord *Format, ULONG Frames, ULONG Kind, PADAPTERCOMMON Adapter);

    NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Ring) override;
    NTSTATUS OnGetBuffer(ULONG *Frames, ULONG *DataOffset, ULONG64 *UserAddress) override;
    NTSTATUS OnRun(ULONG Run) override;

private:
    void Cleanup();
    void Unregister();
    // DISPATCH_LEVEL from here on.
    static NTSTATUS OnTick(PVOID Context, PVOID Argument1, PVOID Argument2);
    ULONG TargetPosition();
    ULONG PullFromRing(PUCHAR Destination, ULONG Frames);
    NTSTATUS ConvertSampleWidth(PUCHAR Data, ULONG Frames);
    ULONG HardwareFrames();

    PADAPTERCOMMON m_Adapter;    // not referenced: the adapter outlives the request channels
    PHARDWARECHANNEL m_Channel;  // the adapter's slot: opened, not referenced
    PDMACHANNEL m_ChannelDma;    // referenced
    PSHAREDBUFFER m_Ring;        // referenced
    PUCHAR m_Conversion;
    ULONG m_ConversionSize;
    PPERIODICTIMER m_Timer;  // referenced
    ULONG m_TimerIndex;
    ULONG m_ReadOffset;  // frames
    ULONG m_Mark;        // frames: where the next data goes into the hardware buffer
    ULONG m_RingFrames;
    ULONG m_Period;  // frames
    ULONG m_Latency;  // ms
    ULONG m_LatencyFrames;
    WAVEFORMATEX m_ClientFormat;
    WAVEFORMATEX m_HardwareFormat;
    ULONG m_Running;
    ULONG m_IsPlayback;
};

class CExclStreamSession : public CRequestSession {
public:
    CExclStreamSession() : CRequestSession(NULL) {}

    NTSTATUS Init(PADAPTERCOMMON Adapter);

    NTSTATUS OnClose() override { return STATUS_SUCCESS; }
    NTSTATUS QueryCaps(PUCHAR Payload) override;
    NTSTATUS CreateDma(PUCHAR Payload, IRequestDma **Dma) override;
    NTSTATUS ReleaseDma() override { return STATUS_SUCCESS; }
    NTSTATUS OnMessage(PUCHAR, ULONG) override { return STATUS_INVALID_PARAMETER; }

private:
    PADAPTERCOMMON m_Adapter;
    ULONG m_RenderCaps[3];
    ULONG m_CaptureCaps[3];
    ULONG m_Initialised;
};

class CExclStreamSupport : public CRequestChannel {
public:
    CExclStreamSupport() : CRequestChannel(NULL) {}
    ~CExclStreamSupport() override { Cleanup(); }

    NTSTATUS Init(PREQUESTROUTER Router, PADAPTERCOMMON Adapter);

    NTSTATUS CreateSession(IRequestSession **Session) override;
    // Clients open sessions with command 18; the name is not used.
    NTSTATUS CreateNamedSession(IRequestSession **Session, const CHAR *Name) override;

private:
    PADAPTERCOMMON m_Adapter;
};

// ---- CExclStreamDma

NTSTATUS CExclStreamDma::Init(const DmaFormatRecord *Format, ULONG Frames, ULONG Kind, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    DeviceExtensionLayout *record = NULL;

    m_Adapter = Adapter;
    m_IsPlayback = Kind != 0 ? 1 : 0;
    record = Adapter != NULL ? GetDeviceExtensionLayout(Adapter->GetDeviceObject()) : NULL;
    if (record == NULL || record->Timer == NULL ||
        !NT_SUCCESS(record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer)))) {
        m_Timer = NULL;
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    m_Latency = kLatencyDefaultMs;
    AccessSettingsBinary(Adapter->GetDeviceObject(), kSettingsRead, &m_Latency, sizeof(m_Latency), L"Latency");
    ntStatus = CRequestDma::Init(Format, Frames);

Done:
    if (!NT_SUCCESS(ntStatus)) {
        Cleanup();
        if (m_Timer != NULL) m_Timer->Release();
        m_Timer = NULL;
    }
    return ntStatus;
}

CExclStreamDma::~CExclStreamDma() {
    PAGED_CODE();
    Cleanup();
    if (m_Timer != NULL) m_Timer->Release();
    m_Timer = NULL;
}

void CExclStreamDma::Cleanup() {
    PAGED_CODE();
    if (m_Running) OnRun(0);
    // A tick must never outlive what it copies.
    Unregister();
    if (m_ChannelDma != NULL) m_ChannelDma->Release();
    m_ChannelDma = NULL;
    if (m_Channel != NULL) m_Channel->Close();
    m_Channel = NULL;
    if (m_Ring != NULL) m_Ring->Release();
    m_Ring = NULL;
    if (m_Conversion != NULL) ExFreePoolWithTag(m_Conversion, kExclStreamDmaPoolTag);
    m_Conversion = NULL;
    m_ConversionSize = 0;
}

void CExclStreamDma::Unregister() {
    PAGED_CODE();
    if (m_Timer != NULL && m_TimerIndex != kTimerNone) m_Timer->UnregisterCallback(m_TimerIndex);
    m_TimerIndex = kTimerNone;
}

NTSTATUS CExclStreamDma::OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Ring) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    HardwareChannelRequest request;
    PVOID opened = NULL;
    PSHAREDBUFFER ring = NULL;
    ULONG64 conversionBytes = 0;
    ULONG64 ringBytes = 0;

    if (Format == NULL || Frames == NULL || Ring == NULL || Format->BlockAlign == 0 || m_Adapter == NULL) {
        return STATUS_INVALID_PARAMETER;
    }
    *Ring = NULL;
    DbgPrint("[CExclStreamDma::OnCreateDma] IsPlayback=%ld tag=0x%lX %ldHz %ldCH %ld-bit blk=%ld\n", LONG(m_IsPlayback),
             Format->FormatTag, LONG(Format->SamplesPerSecond), LONG(Format->Channels), LONG(Format->BitsPerSample),
             LONG(Format->BlockAlign));
    // The record's fields go into a WAVEFORMATEX: what does not fit there is no format.
    if (Format->Channels > kFieldLimit || Format->BlockAlign > kFieldLimit || Format->BitsPerSample > kFieldLimit) {
        return STATUS_INVALID_PARAMETER;
    }

    RtlZeroMemory(&m_ClientFormat, sizeof(m_ClientFormat));
    m_ClientFormat.wFormatTag = USHORT(Format->FormatTag & 0xFFFF);
    m_ClientFormat.nChannels = USHORT(Format->Channels);
    m_ClientFormat.nSamplesPerSec = Format->SamplesPerSecond;
    m_ClientFormat.nBlockAlign = USHORT(Format->BlockAlign);
    m_ClientFormat.nAvgBytesPerSec = ULONG(ULONG64(Format->SamplesPerSecond) * Format->BlockAlign);
    m_ClientFormat.wBitsPerSample = USHORT(Format->BitsPerSample);
    m_ClientFormat.cbSize = 0;
    m_HardwareFormat = m_ClientFormat;
    if (m_ClientFormat.wBitsPerSample == 24) {
        // The controller takes 24-bit samples in 32-bit containers.
        m_HardwareFormat.wBitsPerSample = 32;
        m_HardwareFormat.nBlockAlign = USHORT(m_ClientFormat.nChannels * 4);
        m_HardwareFormat.nAvgBytesPerSec = ULONG(ULONG64(m_HardwareFormat.nSamplesPerSec) * m_HardwareFormat.nBlockAlign);
    }
    if (m_HardwareFormat.nBlockAlign == 0) return STATUS_INVALID_PARAMETER;

    m_Period = m_ClientFormat.nSamplesPerSec <= 48000
                   ? kPeriodFramesUpTo48k
                   : ULONG(ULONG64(m_ClientFormat.nSamplesPerSec) * 16 / 375);
    m_LatencyFrames = ULONG(ULONG64(m_ClientFormat.nSamplesPerSec) * m_Latency / 1000);
    // A period the hardware buffer cannot hold is refused before anything is made for it.
    conversionBytes = ULONG64(m_HardwareFormat.nBlockAlign > m_ClientFormat.nBlockAlign ? m_HardwareFormat.nBlockAlign
                                                                                         : m_ClientFormat.nBlockAlign) *
                      m_Period;
    if (m_Period == 0 || ULONG64(m_HardwareFormat.nBlockAlign) * m_Period > kSoftDmaMaximumSize ||
        conversionBytes > kSoftDmaMaximumSize) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_RingFrames = *Frames != 0 ? *Frames : m_Period;
    ringBytes = ULONG64(m_ClientFormat.nBlockAlign) * m_RingFrames;
    if (ringBytes > kRingBytesLimit) return STATUS_INSUFFICIENT_RESOURCES;

    RtlZeroMemory(&request, sizeof(request));
    request.Kind = 0;
    request.Capture = UCHAR(m_IsPlayback ? 0 : 1);
    request.Digital = 0;
    request.Parameter = 0;
    request.Format = m_HardwareFormat;
    ntStatus = m_Adapter->OpenHardwareChannel(&request, &opened);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Channel = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));
    ntStatus = m_Channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&m_ChannelDma));
    if (!NT_SUCCESS(ntStatus)) {
        m_ChannelDma = NULL;
        goto Done;
    }

    m_ConversionSize = ULONG(conversionBytes);
    m_Conversion = static_cast<PUCHAR>(
        ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_ConversionSize, kExclStreamDmaPoolTag));
    if (m_Conversion == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Conversion, m_ConversionSize);

    ntStatus = m_ChannelDma->AllocateBuffer(ULONG(m_HardwareFormat.nBlockAlign) * m_Period, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = m_Channel->SetFormat(&m_HardwareFormat);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = CreateSharedBuffer(&ring, ULONG(ringBytes));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Ring = ring;
    m_Ring->AddRef();
    m_ReadOffset = 0;
    m_Mark = 0;
    *Frames = m_RingFrames;
    *Ring = ring;

Done:
    if (!NT_SUCCESS(ntStatus)) Cleanup();
    return ntStatus;
}

NTSTATUS CExclStreamDma::OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) {
    if (Frames == NULL) return STATUS_UNSUCCESSFUL;
    *Frames = m_RingFrames;
    return STATUS_SUCCESS;
}

NTSTATUS CExclStreamDma::OnRun(ULONG Run) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (m_Channel == NULL) return STATUS_UNSUCCESSFUL;
    if (Run != 0) {
        ntStatus = m_Channel->Start();
        m_Mark = TargetPosition();
        if (NT_SUCCESS(ntStatus) && m_Timer != NULL && m_TimerIndex == kTimerNone) {
            PeriodicTimerEntry entry;
            entry.Caller = 0;
            entry.Context = this;
            entry.Callback = OnTick;
            ULONG index = kTimerNone;
            ntStatus = m_Timer->RegisterCallback(&entry, &index);
            if (NT_SUCCESS(ntStatus)) {
                m_TimerIndex = index;
            } else {
                // Without a tick the ring would never reach the card: the start is refused.
                m_Channel->Stop();
            }
        }
    } else {
        Unregister();
        ntStatus = m_Channel->Stop();
        if (m_IsPlayback && m_ChannelDma != NULL && m_ChannelDma->SystemAddress() != NULL) {
            RtlFillMemory(m_ChannelDma->SystemAddress(), m_ChannelDma->BufferSize(),
                          m_HardwareFormat.wBitsPerSample == 8 ? 0x80 : 0);
        }
        if (m_Conversion != NULL) RtlZeroMemory(m_Conversion, m_ConversionSize);
        m_ReadOffset = 0;
        if (m_Ring != NULL) m_Ring->SetHeaderWord1(0);
    }
    if (NT_SUCCESS(ntStatus)) m_Running = Run != 0 ? 1 : 0;
    return ntStatus;
}

// ---- The tick (DISPATCH_LEVEL)

ULONG CExclStreamDma::HardwareFrames() {
    const ULONG align = m_HardwareFormat.nBlockAlign;
    if (m_ChannelDma == NULL || align == 0) return 0;
    return m_ChannelDma->BufferSize() / align;
}

// The play position moved ahead by the latency, in frames of the hardware buffer.
ULONG CExclStreamDma::TargetPosition() {
    const ULONG align = m_HardwareFormat.nBlockAlign;
    if (m_Channel == NULL || align == 0) return 0;
    const ULONG position = m_Channel->GetPosition() / align;
    const ULONG frames = HardwareFrames();
    if (m_LatencyFrames == 0 || frames == 0) return position;
    return ULONG((ULONG64(frames) + m_LatencyFrames + position) % frames);
}

NTSTATUS CExclStreamDma::OnTick(PVOID Context, PVOID, PVOID) {
    CExclStreamDma *dma = static_cast<CExclStreamDma *>(Context);
    const ULONG align = dma->m_HardwareFormat.nBlockAlign;
    if (!dma->m_Running || dma->m_Channel == NULL || align == 0) return STATUS_UNSUCCESSFUL;
    const ULONG frames = dma->HardwareFrames();
    PUCHAR hardware = static_cast<PUCHAR>(dma->m_ChannelDma->SystemAddress());
    if (frames == 0 || hardware == NULL) return STATUS_UNSUCCESSFUL;
    const ULONG target = dma->TargetPosition();
    const ULONG mark = dma->m_Mark % frames;
    if (target == mark) return STATUS_SUCCESS;
    const ULONG n = dma->PullFromRing(dma->m_Conversion, (target + frames - mark) % frames);
    const ULONG first = mark + n > frames ? frames - mark : n;
    if (first != 0) dma->m_ChannelDma->CopyTo(hardware + mark * align, dma->m_Conversion, first * align);
    if (n > first) dma->m_ChannelDma->CopyTo(hardware, dma->m_Conversion + first * align, (n - first) * align);
    dma->m_Mark = (mark + n) % frames;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL. Takes Frames frames from the ring at the read offset (at most one ring's worth)
// and widens them for the hardware; the client keeps ahead of the position word.
ULONG CExclStreamDma::PullFromRing(PUCHAR Destination, ULONG Frames) {
    const ULONG align = m_ClientFormat.nBlockAlign;
    PUCHAR data = m_Ring != NULL ? static_cast<PUCHAR>(m_Ring->DataAddress()) : NULL;
    if (data == NULL || Destination == NULL || m_RingFrames == 0 || align == 0) return 0;
    if (Frames > m_RingFrames) Frames = m_RingFrames;
    const ULONG offset = m_ReadOffset % m_RingFrames;
    const ULONG first = offset + Frames > m_RingFrames ? m_RingFrames - offset : Frames;
    RtlCopyMemory(Destination, data + ULONG64(offset) * align, ULONG64(first) * align);
    if (Frames > first) RtlCopyMemory(Destination + ULONG64(first) * align, data, ULONG64(Frames - first) * align);
    ConvertSampleWidth(Destination, Frames);
    m_ReadOffset = (offset + Frames) % m_RingFrames;
    m_Ring->SetHeaderWord1(m_ReadOffset);
    return Frames;
}

// DISPATCH_LEVEL. Packed 24-bit client samples into the hardware's width, in place.
NTSTATUS CExclStreamDma::ConvertSampleWidth(PUCHAR Data, ULONG Frames) {
    const USHORT clientBits = m_ClientFormat.wBitsPerSample;
    const USHORT hardwareBits = m_HardwareFormat.wBitsPerSample;
    if (clientBits == hardwareBits) return STATUS_SUCCESS;
    if (clientBits != 24 || (hardwareBits != 32 && hardwareBits != 16)) return STATUS_UNSUCCESSFUL;
    const ULONG samples = Frames * m_ClientFormat.nChannels;
    if (hardwareBits == 32) {
        // Backwards: each 4-byte container lies at or after the 3 bytes it is made from.
        for (ULONG i = samples; i-- > 0;) {
            const UCHAR b0 = Data[3 * i], b1 = Data[3 * i + 1], b2 = Data[3 * i + 2];
            Data[4 * i] = 0;
            Data[4 * i + 1] = b0;
            Data[4 * i + 2] = b1;
            Data[4 * i + 3] = b2;
        }
    } else {
        for (ULONG i = 0; i < samples; ++i) {
            Data[2 * i] = Data[3 * i + 1];
            Data[2 * i + 1] = Data[3 * i + 2];
        }
    }
    return STATUS_SUCCESS;
}

// ---- CExclStreamSession

NTSTATUS CExclStreamSession::Init(PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    if (Adapter == NULL || m_Initialised) return STATUS_INSUFFICIENT_RESOURCES;
    m_Adapter = Adapter;
    RtlCopyMemory(m_RenderCaps, kExclRenderCaps, sizeof(m_RenderCaps));
    RtlCopyMemory(m_CaptureCaps, kExclCaptureCaps, sizeof(m_CaptureCaps));
    m_Initialised = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CExclStreamSession::QueryCaps(PUCHAR Payload) {
    if (Payload == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG *caps = ReadPayloadWord(Payload, 0) != 0 ? m_RenderCaps : m_CaptureCaps;
    for (ULONG i = 0; i < 3; ++i) WritePayloadWord(Payload, 4 * (i + 1), caps[i]);
    return STATUS_SUCCESS;
}

NTSTATUS CExclStreamSession::CreateDma(PUCHAR Payload, IRequestDma **Dma) {
    PAGED_CODE();
    if (Payload == NULL || Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = NULL;
    DmaFormatRecord format;
    RtlCopyMemory(&format, Payload + 4, sizeof(format));
    if (!IsAcceptedTag(format.FormatTag)) return STATUS_INVALID_PARAMETER;
    CExclStreamDma *dma = new (NonPagedPool, kExclStreamDmaPoolTag) CExclStreamDma();
    if (dma == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    dma->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(dma, dma->Init(&format, ReadPayloadWord(Payload, 24), ReadPayloadWord(Payload, 0), m_Adapter),
                       IID_IRequestDma, Dma);
}

// ---- CExclStreamSupport

NTSTATUS CExclStreamSupport::Init(PREQUESTROUTER Router, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    if (Adapter == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS ntStatus = CRequestChannel::Init(Router, kExclStreamChannel);
    if (NT_SUCCESS(ntStatus)) m_Adapter = Adapter;
    return ntStatus;
}

NTSTATUS CExclStreamSupport::CreateSession(IRequestSession **Session) {
    PAGED_CODE();
    if (Session == NULL) return STATUS_INVALID_PARAMETER;
    *Session = NULL;
    CExclStreamSession *session = new (NonPagedPool, kExclStreamSessionPoolTag) CExclStreamSession();
    if (session == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    session->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(session, session->Init(m_Adapter), IID_IRequestSession, Session);
}

NTSTATUS CExclStreamSupport::CreateNamedSession(IRequestSession **Session, const CHAR *Name) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Name);
    return CreateSession(Session);
}

}  // namespace

NTSTATUS CreateExclStreamSupport(PREQUESTHANDLER *Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router,
                                 PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    if (Handler == NULL) return STATUS_INVALID_PARAMETER;
    *Handler = NULL;
    ULONG enabled = 1;
    if (DeviceObject != NULL) {
        AccessSettingsBinary(DeviceObject, kSettingsRead, &enabled, sizeof(enabled), L"ExclStreamSupport");
    }
    if (enabled == 0) return STATUS_INSUFFICIENT_RESOURCES;
    CExclStreamSupport *support = new (NonPagedPool, kExclStreamSupportPoolTag) CExclStreamSupport();
    if (support == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    support->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(support, support->Init(Router, Adapter), IID_IRequestHandler, Handler);
}
