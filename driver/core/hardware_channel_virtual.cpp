// CVirtualChannel: a shared or an exclusive stream on a bus-master channel's engine. The
// exclusive stream takes the engine while it is open; the shared stream then runs on the clock
// and gets the engine back, reprogrammed for its format, when the exclusive one closes.
#include <string.h>

#include "adapter_common.h"
#include "card_registers.h"
#include "device_extension.h"
#include "hardware_channel_objects.h"

namespace {

const ULONG kHandBackCaptureBytes = 0x4000;

// The shared playback buffer: 512 frames per 11025 Hz step of the rate.
ULONG SharedPlaybackBytes(const WAVEFORMATEX &Format) {
    const ULONG frame =
        Format.wBitsPerSample == 24 ? ULONG(Format.nChannels) * 4 : ULONG(Format.wBitsPerSample / 8) * Format.nChannels;
    const ULONG steps = Format.nSamplesPerSec < 11025 ? 1 : Format.nSamplesPerSec / 11025;
    return frame * steps * 512;
}

}  // namespace

CVirtualChannel::CVirtualChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, CBusMasterChannel *Parent,
                                 UCHAR Exclusive)
    : CHardwareChannelBase(UnknownOuter, Adapter), m_Parent(Parent), m_Exclusive(Exclusive) {
    m_Valid = 1;
    m_Parent->AddRef();
    InterlockedIncrement(&m_Parent->State()->References);
}

CVirtualChannel::~CVirtualChannel() {
    if (m_AsioDma != NULL) {
        PUNKNOWN asioDma = m_AsioDma;
        m_AsioDma = NULL;
        asioDma->Release();
    }
    HardwareChannelState *shared = m_Parent->State();
    m_Parent->Release();
    if (InterlockedDecrement(&shared->References) == 0) ExFreePoolWithTag(shared, kChannelStateTag);
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Init() {
    PAGED_CODE();
    return CSoftDmaChannel::Init(AnalogWavePort());
}

LONG *CVirtualChannel::ExclusiveOwner() {
    HardwareChannelState *shared = m_Parent->State();
    return m_Capture ? &shared->ExclusiveCaptureOwner : &shared->ExclusivePlaybackOwner;
}

LONG *CVirtualChannel::SharedOwner() {
    HardwareChannelState *shared = m_Parent->State();
    return m_Capture ? &shared->SharedCaptureOwner : &shared->SharedPlaybackOwner;
}

// Whether this channel's stream is the one the engine plays or records.
bool CVirtualChannel::DrivesEngine() {
    if (m_Exclusive) return *ExclusiveOwner() != 0;
    return *ExclusiveOwner() == 0 && *SharedOwner() != 0;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (InterlockedCompareExchange(&m_Open, 1, 0) != 0) return STATUS_UNSUCCESSFUL;
    AddRef();
    HardwareChannelState *shared = m_Parent->State();
    m_Capture = Capture;
    if (*ExclusiveOwner() == 0 && *SharedOwner() == 0) m_Parent->Open(Format, Capture, Digital, Parameter);
    if (m_Exclusive) {
        if (*SharedOwner() != 0) {
            m_Parent->Stop();
            m_State = kChannelStopped;
        }
        InterlockedExchange(ExclusiveOwner(), 1);
        (m_Capture ? shared->ExclusiveCaptureFormat : shared->ExclusivePlaybackFormat) = *Format;
    } else {
        InterlockedExchange(SharedOwner(), 1);
        if (*ExclusiveOwner() == 0) m_State = kChannelStopped;
        (m_Capture ? shared->SharedCaptureFormat : shared->SharedPlaybackFormat) = *Format;
    }
    m_Format = *Format;
    m_Digital = Digital;
    if (IsAsioFormat(m_Format) && g_HardwareChannelServices.CreateAsioDma != NULL) {
        m_AsioDma = g_HardwareChannelServices.CreateAsioDma(this);
        if (m_AsioDma != NULL)
            InterlockedExchange(m_Capture ? &shared->AsioCaptureActive : &shared->AsioPlaybackActive, 1);
    }
    if (!m_Digital && Parameter != NULL) {
        const HardwareChannelCallback *record = static_cast<const HardwareChannelCallback *>(Parameter);
        m_Callback = record->Callback;
        m_CallbackContext = record->Context;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::SetFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (m_State == kChannelRunning) return STATUS_UNSUCCESSFUL;
    HardwareChannelState *shared = m_Parent->State();
    m_ChannelCode = m_Capture ? m_Adapter->RecordChannelCode() : m_Adapter->PlaybackChannelCode();
    m_Format = *Format;
    const bool asio = IsAsioFormat(m_Format);
    if (!m_Exclusive) {
        (m_Capture ? shared->SharedCaptureFormat : shared->SharedPlaybackFormat) = m_Format;
        m_BytesPerSecond = ULONG(ULONGLONG(m_Format.wBitsPerSample) * m_Format.nChannels * m_Format.nSamplesPerSec / 8);
        if (*ExclusiveOwner() == 0) {
            m_Parent->SetFormat(&m_Format);
            m_Parent->AllocateBuffer(BufferSize(), NULL);
        }
    } else {
        (m_Capture ? shared->ExclusiveCaptureFormat : shared->ExclusivePlaybackFormat) = m_Format;
        m_Parent->AllocateBuffer(BufferSize() + (asio ? kAsioRecordBytes : 0), NULL);
        m_Parent->SetFormat(&m_Format);
    }
    if (asio) {
        m_AsioFrameSize = USHORT(m_Format.wBitsPerSample * m_Format.nChannels / 8);
        m_AsioPosition = m_Parent->AsioRecord();
    }
    m_BufferSize = BufferSize();
    m_FrameBytes = ULONG(m_Format.wBitsPerSample) * m_Format.nChannels / 8;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Start() {
    if (m_State == kChannelRunning) return STATUS_SUCCESS;
    if (m_State != kChannelStopped || m_Valid == 0) return STATUS_UNSUCCESSFUL;
    m_Counters[0] = m_Counters[1] = 0;
    m_ClockPosition = 0;
    m_StartTime = KeQueryInterruptTime();
    m_Parent->Start();
    m_State = kChannelRunning;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Stop() {
    if (m_State == kChannelStopped) return STATUS_SUCCESS;
    if (m_Exclusive || *ExclusiveOwner() == 0) m_Parent->Stop();
    m_State = kChannelStopped;
    if ((m_Format.wFormatTag == 0x0092 || m_Format.wFormatTag == 0x0008) &&
        m_Parent->State()->MultichannelCompressedActive == 0) {
        m_Adapter->WriteRegisterByte(kRegSpdifNonAudio1, 0, 0x02);
        m_Adapter->WriteRegisterByte(kRegSpdifNonAudio2, 0, 0x01);
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Close() {
    PAGED_CODE();
    if (m_Open == 0) return STATUS_SUCCESS;
    HardwareChannelState *shared = m_Parent->State();
    Stop();
    InterlockedExchange(&m_Open, 0);
    InterlockedExchange(m_Exclusive ? ExclusiveOwner() : SharedOwner(), 0);
    if (*ExclusiveOwner() == 0 && *SharedOwner() == 0) m_Parent->Close();
    if (m_Exclusive && *SharedOwner() != 0) {
        // The engine goes back to the shared stream, with its format and buffer.
        m_Format = m_Capture ? shared->SharedCaptureFormat : shared->SharedPlaybackFormat;
        m_FrameBytes = ULONG(m_Format.wBitsPerSample) * m_Format.nChannels / 8;
        m_Counters[0] = m_Counters[1] = 0;
        m_Parent->FreeBuffer();
        m_Parent->AllocateBuffer(m_Capture ? kHandBackCaptureBytes : SharedPlaybackBytes(m_Format), NULL);
        m_Parent->SetFormat(&m_Format);
        m_Parent->Start();
    }
    if (m_AsioDma != NULL) {
        // Let go only after the object no longer counts as this channel's.
        PUNKNOWN asioDma = m_AsioDma;
        m_AsioDma = NULL;
        asioDma->Release();
    }
    m_Callback = NULL;
    m_CallbackContext = NULL;
    // The reference Open took; the adapter's slot keeps the object alive.
    Release();
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: stream position and timer ticks.
STDMETHODIMP_(ULONG) CVirtualChannel::GetPosition() {
    if (m_State != kChannelRunning) return 0;
    if (DrivesEngine()) {
        const ULONG position = m_Parent->GetPosition();
        if (IsAsioFormat(m_Format) && m_AsioPosition != NULL) {
            const ULONG frame = m_AsioFrameSize != 0 ? m_AsioFrameSize : 1;
            m_AsioPosition->Position = position - position % frame;
            m_LastPosition = m_AsioPosition->Position;
        }
        return position;
    }
    // Without the engine the stream runs on the clock, so that it keeps moving.
    if (m_BufferSize == 0) return 0;
    const ULONGLONG elapsedMs = (KeQueryInterruptTime() - m_StartTime) / 10000;
    m_ClockPosition = (ULONGLONG(m_BytesPerSecond) * elapsedMs / 1000) % m_BufferSize;
    return ULONG(m_ClockPosition);
}

STDMETHODIMP_(ULONG) CVirtualChannel::BufferSize() {
    const ULONG size = CSoftDmaChannel::BufferSize();
    if (!IsAsioFormat(m_Format)) return size;
    return size > kAsioRecordBytes ? size - kAsioRecordBytes : 0;
}

bool CVirtualChannel::OffsetOf(PVOID Pointer, ULONG ByteCount, ULONG *Offset) {
    PUCHAR base = static_cast<PUCHAR>(SystemAddress());
    PUCHAR p = static_cast<PUCHAR>(Pointer);
    const ULONG size = BufferSize();
    if (base == NULL || p < base || ULONG_PTR(p - base) > size || ByteCount > size - ULONG(p - base)) return false;
    *Offset = ULONG(p - base);
    return true;
}

// DISPATCH_LEVEL: the stream's copy; it reaches the engine only while this stream drives it.
STDMETHODIMP_(void) CVirtualChannel::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    ULONG offset = 0;
    if (Source == NULL || !DrivesEngine() || !OffsetOf(Destination, ByteCount, &offset)) return;
    m_Parent->CopyToOffset(offset, Source, ByteCount);
}

// DISPATCH_LEVEL: the stream's copy; silence unless this stream drives the engine.
STDMETHODIMP_(void) CVirtualChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL) return;
    ULONG offset = 0;
    if (DrivesEngine() && OffsetOf(Source, ByteCount, &offset) &&
        m_Parent->CopyFromOffset(Destination, offset, ByteCount))
        return;
    memset(Destination, 0, ByteCount);
}
