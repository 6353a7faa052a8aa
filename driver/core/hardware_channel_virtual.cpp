// CVirtualChannel: a shared or an exclusive stream on a bus-master channel's engine. The
// exclusive stream takes the engine while it is open; the shared stream then runs on the clock
// and gets the engine back, reprogrammed for its format, when the exclusive one closes.
#include <string.h>

#include "adapter_components.h"
#include "card_registers.h"
#include "device_extension.h"
#include "hardware_channel_objects.h"

namespace {

const ULONG kHandBackCaptureBytes = 0x4000;

// The shared playback buffer: 512 frames per 11025 Hz step of the rate.
ULONG SharedPlaybackBytes(const WAVEFORMATEX &Format) {
    const ULONG frame = Format.wBitsPerSample == 24 ? ULONG(Format.nChannels) * 4
                                                    : ULONG(Format.wBitsPerSample / 8) * Format.nChannels;
    const ULONG steps = Format.nSamplesPerSec < 11025 ? 1 : Format.nSamplesPerSec / 11025;
    return frame * steps * 512;
}

}  // namespace

CVirtualChannel::CVirtualChannel(PUNKNOWN UnknownOuter, CAdapterCommon *Adapter, CBusMasterChannel *Parent,
                                 UCHAR Exclusive)
    : CHardwareChannelBase(UnknownOuter, Adapter), parent(Parent), exclusive(Exclusive) {
    valid = 1;
    parent->AddRef();
    InterlockedIncrement(&parent->State()->references);
}

CVirtualChannel::~CVirtualChannel() {
    if (asioDma != NULL) asioDma->Release();
    asioDma = NULL;
    HardwareChannelState *shared = parent->State();
    parent->Release();
    if (InterlockedDecrement(&shared->references) == 0) ExFreePoolWithTag(shared, kChannelStateTag);
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Init() {
    PAGED_CODE();
    return CSoftDmaChannel::Init(AnalogWavePort());
}

LONG *CVirtualChannel::ExclusiveOwner() {
    HardwareChannelState *shared = parent->State();
    return capture ? &shared->exclusiveCaptureOwner : &shared->exclusivePlaybackOwner;
}

LONG *CVirtualChannel::SharedOwner() {
    HardwareChannelState *shared = parent->State();
    return capture ? &shared->sharedCaptureOwner : &shared->sharedPlaybackOwner;
}

// Whether this channel's stream is the one the engine plays or records.
bool CVirtualChannel::DrivesEngine() {
    if (exclusive) return *ExclusiveOwner() != 0;
    return *ExclusiveOwner() == 0 && *SharedOwner() != 0;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Open(PWAVEFORMATEX Format, UCHAR Capture, UCHAR Digital, PVOID Parameter) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (InterlockedCompareExchange(&open, 1, 0) != 0) return STATUS_UNSUCCESSFUL;
    AddRef();
    HardwareChannelState *shared = parent->State();
    capture = Capture;
    if (*ExclusiveOwner() == 0 && *SharedOwner() == 0) parent->Open(Format, Capture, Digital, Parameter);
    if (exclusive) {
        if (*SharedOwner() != 0) {
            parent->Stop();
            state = kChannelStopped;
        }
        InterlockedExchange(ExclusiveOwner(), 1);
        (capture ? shared->exclusiveCaptureFormat : shared->exclusivePlaybackFormat) = *Format;
    } else {
        InterlockedExchange(SharedOwner(), 1);
        if (*ExclusiveOwner() == 0) state = kChannelStopped;
        (capture ? shared->sharedCaptureFormat : shared->sharedPlaybackFormat) = *Format;
    }
    format = *Format;
    digital = Digital;
    if (IsAsioFormat(format) && g_HardwareChannelServices.CreateAsioDma != NULL) {
        asioDma = g_HardwareChannelServices.CreateAsioDma(this);
        if (asioDma != NULL) InterlockedExchange(capture ? &shared->asioCaptureActive : &shared->asioPlaybackActive, 1);
    }
    if (!digital && Parameter != NULL) {
        const HardwareChannelCallback *record = static_cast<const HardwareChannelCallback *>(Parameter);
        callback = record->callback;
        callbackContext = record->context;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::SetFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (state == kChannelRunning) return STATUS_UNSUCCESSFUL;
    HardwareChannelState *shared = parent->State();
    channelCode = capture ? adapter->recordChannelCode : adapter->playbackChannelCode;
    format = *Format;
    const bool asio = IsAsioFormat(format);
    if (!exclusive) {
        (capture ? shared->sharedCaptureFormat : shared->sharedPlaybackFormat) = format;
        bytesPerSecond = ULONG(ULONGLONG(format.wBitsPerSample) * format.nChannels * format.nSamplesPerSec / 8);
        if (*ExclusiveOwner() == 0) {
            parent->SetFormat(&format);
            parent->AllocateBuffer(BufferSize(), NULL);
        }
    } else {
        (capture ? shared->exclusiveCaptureFormat : shared->exclusivePlaybackFormat) = format;
        parent->AllocateBuffer(BufferSize() + (asio ? kAsioRecordBytes : 0), NULL);
        parent->SetFormat(&format);
    }
    if (asio) {
        asioFrameSize = USHORT(format.wBitsPerSample * format.nChannels / 8);
        asioPosition = parent->AsioRecord();
    }
    bufferSize = BufferSize();
    frameBytes = ULONG(format.wBitsPerSample) * format.nChannels / 8;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Start() {
    if (state == kChannelRunning) return STATUS_SUCCESS;
    if (state != kChannelStopped || valid == 0) return STATUS_UNSUCCESSFUL;
    counters[0] = counters[1] = 0;
    clockPosition = 0;
    startTime = KeQueryInterruptTime();
    parent->Start();
    state = kChannelRunning;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Stop() {
    if (state == kChannelStopped) return STATUS_SUCCESS;
    if (exclusive || *ExclusiveOwner() == 0) parent->Stop();
    state = kChannelStopped;
    if ((format.wFormatTag == 0x0092 || format.wFormatTag == 0x0008) &&
        parent->State()->multichannelCompressedActive == 0) {
        adapter->WriteRegisterByte(kRegSpdifNonAudio1, 0, 0x02);
        adapter->WriteRegisterByte(kRegSpdifNonAudio2, 0, 0x01);
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Close() {
    PAGED_CODE();
    if (open == 0) return STATUS_SUCCESS;
    HardwareChannelState *shared = parent->State();
    Stop();
    InterlockedExchange(&open, 0);
    InterlockedExchange(exclusive ? ExclusiveOwner() : SharedOwner(), 0);
    if (*ExclusiveOwner() == 0 && *SharedOwner() == 0) parent->Close();
    if (exclusive && *SharedOwner() != 0) {
        // The engine goes back to the shared stream, with its format and buffer.
        format = capture ? shared->sharedCaptureFormat : shared->sharedPlaybackFormat;
        frameBytes = ULONG(format.wBitsPerSample) * format.nChannels / 8;
        counters[0] = counters[1] = 0;
        parent->FreeBuffer();
        parent->AllocateBuffer(capture ? kHandBackCaptureBytes : SharedPlaybackBytes(format), NULL);
        parent->SetFormat(&format);
        parent->Start();
    }
    if (asioDma != NULL) {
        asioDma->Release();
        asioDma = NULL;
    }
    callback = NULL;
    callbackContext = NULL;
    // The reference Open took; the adapter's slot keeps the object alive.
    Release();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CVirtualChannel::Reserved5() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CVirtualChannel::Reserved6() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CVirtualChannel::Reserved7() { return STATUS_NOT_IMPLEMENTED; }
STDMETHODIMP_(NTSTATUS) CVirtualChannel::Reserved9() { return STATUS_NOT_IMPLEMENTED; }

// DISPATCH_LEVEL: stream position and timer ticks.
STDMETHODIMP_(ULONG) CVirtualChannel::GetPosition() {
    if (state != kChannelRunning) return 0;
    if (DrivesEngine()) {
        const ULONG position = parent->GetPosition();
        if (IsAsioFormat(format) && asioPosition != NULL) {
            const ULONG frame = asioFrameSize != 0 ? asioFrameSize : 1;
            asioPosition->position = position - position % frame;
            lastPosition = asioPosition->position;
        }
        return position;
    }
    // Without the engine the stream runs on the clock, so that it keeps moving.
    if (bufferSize == 0) return 0;
    const ULONGLONG elapsedMs = (KeQueryInterruptTime() - startTime) / 10000;
    clockPosition = (ULONGLONG(bytesPerSecond) * elapsedMs / 1000) % bufferSize;
    return ULONG(clockPosition);
}

STDMETHODIMP_(ULONG) CVirtualChannel::BufferSize() {
    const ULONG size = CSoftDmaChannel::BufferSize();
    if (!IsAsioFormat(format)) return size;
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
    parent->CopyToOffset(offset, Source, ByteCount);
}

// DISPATCH_LEVEL: the stream's copy; silence unless this stream drives the engine.
STDMETHODIMP_(void) CVirtualChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL) return;
    ULONG offset = 0;
    if (DrivesEngine() && OffsetOf(Source, ByteCount, &offset) && parent->CopyFromOffset(Destination, offset, ByteCount))
        return;
    memset(Destination, 0, ByteCount);
}
