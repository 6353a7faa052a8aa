// CTimedCopyBuffer: the wave-in device's loopback buffer. The analog engine's output stream tells
// it the output format and hands it every rendered block; it keeps the first two channels of each
// frame and passes them to its consumers, which register through the record mixer's interfaces.
// While no output stream exists it feeds them 48 kHz 16-bit silence, timed by the periodic timer,
// so that a running capture keeps moving.
#include <stdunk.h>

#include "core_debug.h"
#include "miniport_interfaces.h"
#include "device_extension.h"
#include "periodic_timer.h"
#include "record_mixer.h"
#include "wave_in_stream.h"

namespace {

const ULONG kNoTimerSlot = ULONG(-1);
// 100-ns units of the interrupt time per millisecond.
const ULONGLONG kUnitsPerMs = 10000;

const WAVEFORMATEX kDefaultFormat = {kFormatTagNoOutputStream, 2, 48000, 192000, 4, 16, 0};

class CTimedCopyBuffer : public IRenderMonitor, public IRecordMixer, public IRecordTap, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CTimedCopyBuffer(PUNKNOWN UnknownOuter);
    ~CTimedCopyBuffer() override;

    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PKMUTEX Mutex);

    // IRenderMonitor
    NTSTATUS WriteData(PVOID Data, ULONG Bytes) override;
    NTSTATUS SetFormat(PWAVEFORMATEX Format) override;
    // IRecordMixer
    NTSTATUS Init() override { return STATUS_SUCCESS; }
    NTSTATUS RegisterConsumer(RecordConsumer *Consumer, PWAVEFORMATEX Format) override;
    NTSTATUS UnregisterConsumer(RecordConsumer *Consumer) override;
    NTSTATUS Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    // IRecordTap
    NTSTATUS StartConsumer(RecordConsumer *Consumer) override;
    NTSTATUS StopConsumer(RecordConsumer *Consumer) override;
    NTSTATUS Pump() override;
    NTSTATUS PowerChange(ULONG Event, PULONG State) override;

private:
    static NTSTATUS PumpEntry(PVOID Context, PVOID, PVOID);
    NTSTATUS StartSilence();
    NTSTATUS StopSilence();
    // deliveryFormat from sourceFormat: the same samples, two channels.
    void ComputeDeliveryFormat();
    void Deliver(PUCHAR Data, ULONG Bytes);
    void Lock() { KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, NULL); }
    void Unlock() { KeReleaseMutex(m_Mutex, FALSE); }

    RecordConsumer *m_Consumers[kTimedCopyConsumerSlots];
    KSPIN_LOCK m_SpinLock;
    PKMUTEX m_Mutex;
    PPERIODICTIMER m_Timer;
    ULONG m_TimerSlot;
    PUCHAR m_Staging;
    ULONG m_StagingSize;
    PUCHAR m_Silence;
    ULONG m_SilenceSize;
    ULONG m_SilencePosition;
    ULONGLONG m_SilenceStart;
    ULONG m_ActiveMask;
    BOOLEAN m_Paused;
    WAVEFORMATEX m_SourceFormat;
    WAVEFORMATEX m_DeliveryFormat;
};

CTimedCopyBuffer::CTimedCopyBuffer(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    m_TimerSlot = kNoTimerSlot;
    m_SourceFormat = kDefaultFormat;
    m_DeliveryFormat = kDefaultFormat;
}

CTimedCopyBuffer::~CTimedCopyBuffer() {
    PAGED_CODE();
    if (m_Mutex != NULL) {
        Lock();
        StopSilence();
        Unlock();
    }
    if (m_Timer != NULL) m_Timer->Release();
    if (m_Staging != NULL) ExFreePoolWithTag(m_Staging, kTimedCopyBufferPoolTag);
    if (m_Silence != NULL) ExFreePoolWithTag(m_Silence, kTimedCopyBufferPoolTag);
}

STDMETHODIMP_(NTSTATUS) CTimedCopyBuffer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRenderMonitor, PVOID(static_cast<IRenderMonitor *>(this))},
                            InterfaceFace{&IID_IRecordMixer, PVOID(static_cast<IRecordMixer *>(this))},
                            InterfaceFace{&IID_IRecordTap, PVOID(static_cast<IRecordTap *>(this))});
}

NTSTATUS CTimedCopyBuffer::Init(PDEVICE_OBJECT DeviceObject, PKMUTEX Mutex) {
    PAGED_CODE();
    if (DeviceObject == NULL || Mutex == NULL) return STATUS_INVALID_PARAMETER;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    m_Silence =
        static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kTimedCopySilenceBytes, kTimedCopyBufferPoolTag));
    m_Staging =
        static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kTimedCopyStagingBytes, kTimedCopyBufferPoolTag));
    if (m_Silence == NULL || m_Staging == NULL || record == NULL || record->Timer == NULL ||
        !NT_SUCCESS(record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer)))) {
        // The destructor frees what was made.
        return STATUS_INVALID_PARAMETER;
    }
    m_SilenceSize = kTimedCopySilenceBytes;
    m_StagingSize = kTimedCopyStagingBytes;
    RtlFillMemory(m_Silence, m_SilenceSize, kDefaultFormat.wBitsPerSample == 8 ? 0x80 : 0);
    RtlFillMemory(m_Staging, m_StagingSize, m_DeliveryFormat.wBitsPerSample == 8 ? 0x80 : 0);
    KeInitializeSpinLock(&m_SpinLock);
    m_Mutex = Mutex;
    return Init();
}

void CTimedCopyBuffer::ComputeDeliveryFormat() {
    m_DeliveryFormat = m_SourceFormat;
    m_DeliveryFormat.nChannels = 2;
    m_DeliveryFormat.nBlockAlign =
        m_SourceFormat.nChannels != 0 ? USHORT(m_SourceFormat.nBlockAlign / m_SourceFormat.nChannels * 2) : 0;
    m_DeliveryFormat.nAvgBytesPerSec = m_SourceFormat.nSamplesPerSec * m_DeliveryFormat.nBlockAlign;
    m_DeliveryFormat.cbSize = 0;
}

// PASSIVE_LEVEL: the engine output stream opens or goes away.
NTSTATUS CTimedCopyBuffer::SetFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    Lock();
    if (Format->wFormatTag == kFormatTagNoOutputStream) {
        RtlCopyMemory(&m_SourceFormat, Format, sizeof(WAVEFORMATEX));
        m_SourceFormat.cbSize = 0;
        for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
            if (m_Consumers[i] == NULL) continue;
            WAVEFORMATEX format = kDefaultFormat;
            m_Consumers[i]->Routines->OnFormatChange(m_Consumers[i], &format);
        }
        // Silence only runs for started consumers: a timer slot held for nobody would keep the
        // card's 2 ms timer running after the last playback.
        if (m_ActiveMask != 0) StartSilence();
    } else {
        StopSilence();
        RtlCopyMemory(&m_SourceFormat, Format, sizeof(WAVEFORMATEX));
        m_SourceFormat.cbSize = 0;
        ComputeDeliveryFormat();
        for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
            if (m_Consumers[i] == NULL) continue;
            WAVEFORMATEX format = m_DeliveryFormat;
            m_Consumers[i]->Routines->OnFormatChange(m_Consumers[i], &format);
        }
    }
    Unlock();
    return STATUS_SUCCESS;
}

void CTimedCopyBuffer::Deliver(PUCHAR Data, ULONG Bytes) {
    for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
        if (m_Consumers[i] != NULL) m_Consumers[i]->Routines->OnData(m_Consumers[i], Data, Bytes);
    }
}

// DISPATCH_LEVEL, in the engine's render path (which holds the analog miniport's mutex).
NTSTATUS CTimedCopyBuffer::WriteData(PVOID Data, ULONG Bytes) {
    if (Data == NULL || Bytes == 0) return STATUS_INVALID_PARAMETER;
    const ULONG channels = m_SourceFormat.nChannels;
    const ULONG blockAlign = m_SourceFormat.nBlockAlign;
    // Fewer than two channels would hand the consumers stale staging bytes.
    if (channels < 2 || blockAlign == 0 || blockAlign % channels != 0) return STATUS_INVALID_PARAMETER;
    const ULONG sampleBytes = blockAlign / channels;
    const ULONG pairBytes = 2 * sampleBytes;
    // A block larger than the staging buffer goes out in pieces that fit it.
    const ULONG piece = m_StagingSize / pairBytes;
    const UCHAR *source = static_cast<const UCHAR *>(Data);
    ULONG frames = Bytes / blockAlign;
    while (frames != 0) {
        const ULONG count = frames < piece ? frames : piece;
        PUCHAR out = m_Staging;
        for (ULONG i = 0; i < count; ++i) {
            RtlCopyMemory(out, source, pairBytes);
            out += pairBytes;
            source += blockAlign;
        }
        Deliver(m_Staging, count * pairBytes);
        frames -= count;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CTimedCopyBuffer::RegisterConsumer(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Consumer == NULL || Format == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    Lock();
    ULONG freeSlot = kTimedCopyConsumerSlots;
    bool known = false;
    for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
        if (m_Consumers[i] == Consumer) known = true;
        if (m_Consumers[i] == NULL && freeSlot == kTimedCopyConsumerSlots) freeSlot = i;
    }
    if (!known && freeSlot != kTimedCopyConsumerSlots) {
        m_Consumers[freeSlot] = Consumer;
        if (m_SourceFormat.wFormatTag == kFormatTagNoOutputStream) {
            *Format = kDefaultFormat;
        } else {
            ComputeDeliveryFormat();
            *Format = m_DeliveryFormat;
        }
        ntStatus = STATUS_SUCCESS;
    }
    Unlock();
    return ntStatus;
}

NTSTATUS CTimedCopyBuffer::UnregisterConsumer(RecordConsumer *Consumer) {
    PAGED_CODE();
    if (Consumer == NULL) return STATUS_INVALID_PARAMETER;
    Lock();
    for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
        if (m_Consumers[i] != Consumer) continue;
        Unlock();
        StopConsumer(Consumer);
        Lock();
        m_Consumers[i] = NULL;
    }
    Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CTimedCopyBuffer::StartConsumer(RecordConsumer *Consumer) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    Lock();
    for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
        if (Consumer != NULL && m_Consumers[i] == Consumer) m_ActiveMask |= 1u << i;
    }
    if (m_ActiveMask != 0) ntStatus = StartSilence();
    Unlock();
    return ntStatus;
}

NTSTATUS CTimedCopyBuffer::StopConsumer(RecordConsumer *Consumer) {
    PAGED_CODE();
    Lock();
    for (ULONG i = 0; i < kTimedCopyConsumerSlots; ++i) {
        if (Consumer != NULL && m_Consumers[i] == Consumer) m_ActiveMask &= ~(1u << i);
    }
    if (m_ActiveMask == 0) StopSilence();
    Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CTimedCopyBuffer::PowerChange(ULONG, PULONG State) {
    PAGED_CODE();
    if (State == NULL) return STATUS_INVALID_PARAMETER;
    Lock();
    if (*State == 1) {
        if (m_ActiveMask != 0 && m_Paused) m_Paused = FALSE;
    } else {
        StopSilence();
        if (m_ActiveMask != 0) m_Paused = TRUE;
    }
    Unlock();
    return STATUS_SUCCESS;
}

// Under the mutex.
NTSTATUS CTimedCopyBuffer::StartSilence() {
    if (m_SourceFormat.wFormatTag != kFormatTagNoOutputStream || m_TimerSlot != kNoTimerSlot) return STATUS_SUCCESS;
    if (m_Timer == NULL) return STATUS_UNSUCCESSFUL;
    m_SilencePosition = 0;
    m_SilenceStart = KeQueryInterruptTime();
    PeriodicTimerEntry entry = {ULONGLONG(-1), this, PumpEntry};
    NTSTATUS ntStatus = m_Timer->RegisterCallback(&entry, &m_TimerSlot);
    if (!NT_SUCCESS(ntStatus)) {
        m_TimerSlot = kNoTimerSlot;
        KLEVRA_TRACE("wave-in: no timer slot for the silence 0x%08X", ULONG(ntStatus));
    }
    return ntStatus;
}

// Under the mutex.
NTSTATUS CTimedCopyBuffer::StopSilence() {
    if (m_Timer == NULL || m_TimerSlot == kNoTimerSlot) return STATUS_UNSUCCESSFUL;
    m_Timer->UnregisterCallback(m_TimerSlot);
    m_TimerSlot = kNoTimerSlot;
    return STATUS_SUCCESS;
}

NTSTATUS CTimedCopyBuffer::PumpEntry(PVOID Context, PVOID, PVOID) {
    return static_cast<CTimedCopyBuffer *>(Context)->Pump();
}

// DISPATCH_LEVEL, the periodic timer's DPC: the silence due since the timer started.
NTSTATUS CTimedCopyBuffer::Pump() {
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_SpinLock, &oldIrql);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, &zero) != STATUS_SUCCESS) {
        KeReleaseSpinLock(&m_SpinLock, oldIrql);
        return STATUS_SUCCESS;
    }
    if (m_TimerSlot != kNoTimerSlot) {
        const ULONGLONG elapsed = KeQueryInterruptTime() - m_SilenceStart;
        const ULONG blockAlign = kDefaultFormat.nBlockAlign;
        const ULONG due = ULONG(ULONGLONG(kDefaultFormat.nSamplesPerSec) * (blockAlign * elapsed / 1000) / kUnitsPerMs %
                                m_SilenceSize);
        if (due != m_SilencePosition) {
            const ULONG n = blockAlign * ((m_SilenceSize + due - m_SilencePosition) % m_SilenceSize / blockAlign);
            Deliver(m_Silence, n);
            m_SilencePosition = (m_SilencePosition + n) % m_SilenceSize;
        }
    }
    KeReleaseMutex(m_Mutex, FALSE);
    KeReleaseSpinLock(&m_SpinLock, oldIrql);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateTimedCopyBuffer(PRENDERMONITOR *Monitor, PDEVICE_OBJECT DeviceObject, PKMUTEX Mutex) {
    PAGED_CODE();
    if (Monitor == NULL) return STATUS_INVALID_PARAMETER;
    *Monitor = NULL;
    CTimedCopyBuffer *buffer = new (NonPagedPool, kTimedCopyBufferPoolTag) CTimedCopyBuffer(NULL);
    if (buffer == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PRENDERMONITOR monitor = static_cast<IRenderMonitor *>(buffer);
    monitor->AddRef();
    const NTSTATUS ntStatus = buffer->Init(DeviceObject, Mutex);
    if (!NT_SUCCESS(ntStatus)) {
        monitor->Release();
        return ntStatus;
    }
    *Monitor = monitor;
    return STATUS_SUCCESS;
}
