// CRecordMixer and its record-level listener.
#include "record_mixer.h"
#include "miniport_interfaces.h"
#include "control_nodes.h"

#include <stdunk.h>

#include "analog_miniport.h"
#include "core_debug.h"
#include "dc_cancel.h"
#include "device_extension.h"
#include "hardware_channel.h"
#include "periodic_timer.h"
#include "playback_tap.h"
#include "volume.h"

namespace {

const LONG kRecordSources = 11;
const LONG kRecordSourceOverride = 14;
const ULONG kEchoCancelRecordSize = 40;
const ULONG kEchoCancelEnableOffset = 8;
const USHORT kFormatTagEchoCapture = 0x8888;
const ULONG kRecordNoTimerSlot = kPeriodicTimerSlots;
// How far the played sound may trail the recording in the staging ring before the recording is
// delivered without it: the output node writes in bursts, so the tap briefly holds less than the
// capture channel recorded; a tap that stays behind (nothing is played) no longer holds it back.
const ULONG kMaxTapLagBytes = kRecordMixerRingBytes / 4;

// Keeps the record volume of every source and gives the volume control the levels of the
// current one.
class CRecordLevelListener : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRecordLevelListener(IDspObject *Volume) : CUnknown(NULL), m_Volume(Volume), m_Source(1) {
        m_Volume->AddRef();
    }
    ~CRecordLevelListener() override { m_Volume->Release(); }

    NTSTATUS Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

private:
    IDspObject *m_Volume;
    LONG m_Source;  // 1 to 11
    LONG m_Left[kRecordSources];
    LONG m_Right[kRecordSources];
};

NTSTATUS CRecordLevelListener::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IDspObject, PVOID(static_cast<IDspObject *>(this))});
}

NTSTATUS CRecordLevelListener::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    if (ControlId == kNodeRecordSel) {
        if (Left == NULL) return STATUS_UNSUCCESSFUL;
        const LONG source = *Left == kRecordSourceOverride ? 1 : *Left;
        if (source < 1 || source > kRecordSources) return STATUS_UNSUCCESSFUL;
        m_Source = source;
    } else if (ControlId >= kNodeInputLineInVol && ControlId <= kNodeInputFrontMicVol) {
        const ULONG index = ControlId - kNodeInputLineInVol;
        if (Left != NULL) m_Left[index] = *Left;
        if (Right != NULL) m_Right[index] = *Right;
    } else {
        return STATUS_UNSUCCESSFUL;
    }
    return m_Volume->SetValues(&m_Left[m_Source - 1], &m_Right[m_Source - 1], 0);
}

class CRecordMixer : public IRecordMixer, public IRecordTap, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CRecordMixer(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter);
    ~CRecordMixer() override;

    // IRecordMixer
    NTSTATUS Init() override;
    NTSTATUS RegisterConsumer(RecordConsumer *Consumer, PWAVEFORMATEX Format) override;
    NTSTATUS UnregisterConsumer(RecordConsumer *Consumer) override;
    NTSTATUS Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    // IRecordTap
    NTSTATUS StartConsumer(RecordConsumer *Consumer) override;
    NTSTATUS StopConsumer(RecordConsumer *Consumer) override;
    NTSTATUS Pump() override;
    NTSTATUS PowerChange(ULONG Event, PULONG State) override;

    BOOLEAN GetPeak(SHORT Peak[2]) {
        if (!m_Running || m_Volume == NULL) return FALSE;
        return NT_SUCCESS(m_Volume->Get(Peak, 2 * sizeof(SHORT), NULL));
    }

private:
    static void OnTapChangeEntry(PVOID Context, const WAVEFORMATEX *Format);
    static NTSTATUS OnCaptureFormatEntry(PVOID Context, PWAVEFORMATEX Format);
    static NTSTATUS TickEntry(PVOID Context, PVOID, PVOID);
    void OnTapChange(const WAVEFORMATEX *Format);
    NTSTATUS OnCaptureFormat(PWAVEFORMATEX Format);

    IPlaybackTap *Tap() const { return static_cast<IPlaybackTap *>(m_Miniport->PlaybackTap()); }
    // The channel carries the record (not only the played sound) in this state.
    BOOLEAN WantsChannel() const {
        return !m_TapMode || m_Miniport->IsDumpForSource9() || m_Miniport->IsEchoCancelledInput();
    }
    BOOLEAN EchoCancelEnabled();
    void LockMutex() { KeWaitForSingleObject(m_Miniport->GetMutex(), Executive, KernelMode, FALSE, NULL); }
    void UnlockMutex() { KeReleaseMutex(m_Miniport->GetMutex(), FALSE); }
    BOOLEAN HasConsumers() const;
    void TellConsumers(PWAVEFORMATEX Format);
    void SetCaptureFormat(ULONG Rate, USHORT Bits, USHORT Channels);
    void TellVolumeWidth() {
        if (m_Volume != NULL) m_Volume->SetValues(NULL, NULL, m_CaptureFormat.wBitsPerSample);
    }
    NTSTATUS OpenCaptureChannel();
    void CloseCaptureChannel();
    void StartChannel();
    void StopChannel();

    // The tick's parts. DISPATCH_LEVEL.
    void CopyCapture();
    void CopyTap(ULONG Mode);
    void MixTap(IPlaybackTap *Tap);
    void FillSilenceByTime();
    void MonitorCapture(ULONG Start, ULONG End);
    void Deliver(ULONG Start, ULONG End, BOOLEAN Mixed, BOOLEAN EffectDone);
    void DeliverPart(PUCHAR Data, ULONG Bytes, BOOLEAN Mixed, BOOLEAN EffectDone);

    CAnalogMiniport *m_Miniport;  // not referenced: it owns the mixer
    PADAPTERCOMMON m_Adapter;
    KSPIN_LOCK m_Lock;
    PPERIODICTIMER m_Timer;
    ULONG m_TimerSlot;

    RecordConsumer *m_Consumers[kRecordMixerSlots];
    RecordConsumer *m_Exclusive;

    IDspObject *m_Listener;
    IDspObject *m_Volume;
    IDspObject *m_DcCanceller;

    PUCHAR m_Ring;
    ULONG m_RingSize;
    ULONG m_WritePosition;
    // Where the tap's next frames are mixed in, and the start of what has not been delivered;
    // both equal the write position except while the played sound trails the recording.
    ULONG m_TapPosition;
    ULONG m_DeliverPosition;

    PHARDWARECHANNEL m_Channel;
    PDMACHANNEL m_Dma;
    PUCHAR m_DmaBuffer;
    ULONG m_DmaSize;
    ULONG m_ReadOffset;
    HardwareChannelCallback m_FormatCallback;

    ULONG m_BlockAlign;
    WAVEFORMATEX m_CaptureFormat;
    WAVEFORMATEX m_TapFormat;
    WAVEFORMATEX m_RequestedFormat;

    ULONG m_ActiveMask;
    BOOLEAN m_Running;
    BOOLEAN m_TapMode;
    BOOLEAN m_PowerPaused;
    ULONGLONG m_LastSilenceTime;
    // Set while a tick runs: a consumer's notification may bring its stream's position request,
    // which pumps, straight back into the tick.
    volatile LONG m_Pumping;
};

CRecordMixer::CRecordMixer(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter)
    : CUnknown(NULL), m_Miniport(Miniport), m_Adapter(Adapter) {
    // The kernel-streaming operator new zero-fills the object.
    m_Adapter->AddRef();
    KeInitializeSpinLock(&m_Lock);
    m_TimerSlot = kRecordNoTimerSlot;
    m_FormatCallback.Callback = OnCaptureFormatEntry;
    m_FormatCallback.Context = this;
}

CRecordMixer::~CRecordMixer() {
    PAGED_CODE();
    if (m_Running && m_Timer != NULL && m_TimerSlot != kRecordNoTimerSlot) m_Timer->UnregisterCallback(m_TimerSlot);
    if (m_Timer != NULL) m_Timer->Release();
    LockMutex();
    IPlaybackTap *tap = Tap();
    if (tap != NULL) {
        tap->SetReader(NULL, NULL);
        tap->Release();
        m_Miniport->KeepPlaybackTap(NULL);
    }
    if (m_Ring != NULL) ExFreePoolWithTag(m_Ring, kRecordStagingPoolTag);
    if (m_Listener != NULL) m_Listener->Release();
    if (m_Volume != NULL) m_Volume->Release();
    if (m_DcCanceller != NULL) m_DcCanceller->Release();
    CloseCaptureChannel();
    UnlockMutex();
    m_Adapter->Release();
}

NTSTATUS CRecordMixer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRecordMixer, PVOID(static_cast<IRecordMixer *>(this))},
                            InterfaceFace{&IID_IRecordTap, PVOID(static_cast<IRecordTap *>(this))});
}

NTSTATUS CRecordMixer::Init() {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_Miniport->DeviceObject());
    if (record != NULL && record->Timer != NULL)
        record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer));

    m_Ring = static_cast<PUCHAR>(
        ExAllocatePoolWithTag(NonPagedPoolCacheAligned, kRecordMixerRingBytes, kRecordStagingPoolTag));
    if (m_Ring == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(m_Ring, kRecordMixerRingBytes);
    m_RingSize = kRecordMixerRingBytes;

    if (m_Miniport->PlaybackTap() == NULL) {
        PPLAYBACKTAP tap = NULL;
        if (NT_SUCCESS(NewPlaybackTap(&tap, m_Miniport->DeviceObject()))) m_Miniport->KeepPlaybackTap(tap);
    }

    if (NT_SUCCESS(CreateVolumeControl(&m_Volume, 32, NULL))) {
        CRecordLevelListener *listener = new (NonPagedPool, kRecordStagingPoolTag) CRecordLevelListener(m_Volume);
        if (listener != NULL) {
            listener->AddRef();
            if (NT_SUCCESS(listener->QueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(&m_Listener)))) {
                IMiniportInternal *internal = static_cast<IMiniportInternal *>(m_Miniport);
                internal->RegisterHandler(kNodeRecordSel, m_Listener, 0);
                for (ULONG id = kNodeInputLineInVol; id <= kNodeInputFrontMicVol + 1; ++id)
                    internal->RegisterHandler(id, m_Listener, 0);
            }
            listener->Release();
        }
    } else {
        m_Volume = NULL;
    }
    if (!NT_SUCCESS(CreateDcCanceller(&m_DcCanceller, NULL))) m_DcCanceller = NULL;
    return STATUS_SUCCESS;
}

BOOLEAN CRecordMixer::EchoCancelEnabled() {
    IDspObject *canceller = m_Miniport->ParameterObject(kParamEchoCancel);
    if (canceller == NULL) return FALSE;
    canceller->Get(m_Miniport->EchoCancelRecord(), kEchoCancelRecordSize, NULL);
    ULONG enabled = 0;
    RtlCopyMemory(&enabled, m_Miniport->EchoCancelRecord() + kEchoCancelEnableOffset, sizeof(enabled));
    return enabled != 0;
}

BOOLEAN CRecordMixer::HasConsumers() const {
    for (RecordConsumer *consumer : m_Consumers)
        if (consumer != NULL) return TRUE;
    return FALSE;
}

void CRecordMixer::TellConsumers(PWAVEFORMATEX Format) {
    for (RecordConsumer *consumer : m_Consumers)
        if (consumer != NULL) consumer->Routines->OnFormatChange(consumer, Format);
}

void CRecordMixer::SetCaptureFormat(ULONG Rate, USHORT Bits, USHORT Channels) {
    m_CaptureFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_CaptureFormat.nChannels = Channels;
    m_CaptureFormat.nSamplesPerSec = Rate;
    m_CaptureFormat.wBitsPerSample = Bits;
    m_CaptureFormat.nBlockAlign = USHORT(Channels * Bits / 8);
    m_CaptureFormat.nAvgBytesPerSec = Rate * m_CaptureFormat.nBlockAlign;
    m_CaptureFormat.cbSize = 0;
    m_BlockAlign = m_CaptureFormat.nBlockAlign;
}

NTSTATUS CRecordMixer::RegisterConsumer(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Consumer == NULL || Format == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    LockMutex();
    const BOOLEAN exclusive = Format->wFormatTag == kFormatTagExclusiveConsumer;
    if (exclusive || Format->wFormatTag == kFormatTagMeasuringConsumer) Format->wFormatTag = WAVE_FORMAT_PCM;

    ULONG slot = kRecordMixerSlots;
    static const UCHAR kZero[sizeof(WAVEFORMATEX)] = {};
    if (RtlCompareMemory(Format, kZero, sizeof(WAVEFORMATEX)) == sizeof(WAVEFORMATEX) && m_Consumers[0] == NULL) {
        slot = 0;
    } else {
        for (ULONG i = 1; i < kRecordMixerSlots && slot == kRecordMixerSlots; ++i)
            if (m_Consumers[i] == NULL) slot = i;
    }
    if (slot == kRecordMixerSlots || (exclusive && m_Exclusive != NULL)) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }

    if (!HasConsumers()) {
        m_RequestedFormat = *Format;
        IPlaybackTap *tap = Tap();
        if (tap != NULL) {
            PlaybackTapReader reader = {OnTapChangeEntry, this};
            tap->SetReader(&reader, &m_TapFormat);
            SetCaptureFormat(m_TapFormat.nSamplesPerSec, m_TapFormat.wBitsPerSample, 2);
            m_TapMode = tap->IsActive();
        }
        EchoCancelEnabled();
        if (!m_TapMode || m_Miniport->IsDumpForSource9() || m_Miniport->IsEchoCancelledInput()) {
            ntStatus = OpenCaptureChannel();
            if (!NT_SUCCESS(ntStatus)) goto Done;
        }
        TellVolumeWidth();
    }
    m_Consumers[slot] = Consumer;
    if (exclusive) m_Exclusive = Consumer;
    *Format = m_CaptureFormat;

Done:
    UnlockMutex();
    return ntStatus;
}

NTSTATUS CRecordMixer::UnregisterConsumer(RecordConsumer *Consumer) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    LockMutex();
    for (ULONG i = 0; i < kRecordMixerSlots; ++i) {
        if (m_Consumers[i] != Consumer || Consumer == NULL) continue;
        StopConsumer(Consumer);
        m_Consumers[i] = NULL;
        if (m_Exclusive == Consumer) m_Exclusive = NULL;
        ntStatus = STATUS_SUCCESS;
    }
    if (NT_SUCCESS(ntStatus) && !HasConsumers()) {
        IPlaybackTap *tap = Tap();
        if (tap != NULL) tap->SetReader(NULL, NULL);
        if (WantsChannel()) CloseCaptureChannel();
    }
    UnlockMutex();
    return ntStatus;
}

NTSTATUS CRecordMixer::OpenCaptureChannel() {
    PAGED_CODE();
    if (m_Channel != NULL) return STATUS_SUCCESS;
    HardwareChannelRequest request;
    RtlZeroMemory(&request, sizeof(request));
    request.Kind = 0;
    request.Capture = 1;
    request.Digital = 0;
    request.Parameter = ULONGLONG(ULONG_PTR(&m_FormatCallback));
    request.Format.wFormatTag = WAVE_FORMAT_PCM;
    request.Format.nChannels = 2;
    request.Format.nSamplesPerSec = m_RequestedFormat.nSamplesPerSec;
    request.Format.wBitsPerSample = m_RequestedFormat.wBitsPerSample;

    const LONG source = m_Miniport->RecordSource();
    if (EchoCancelEnabled() && (source == 4 || source == 11)) {
        request.Format.nSamplesPerSec = 48000;
        request.Format.wBitsPerSample = 16;
        request.Format.wFormatTag = kFormatTagEchoCapture;
    }
    request.Format.nBlockAlign = USHORT(request.Format.nChannels * request.Format.wBitsPerSample / 8);
    request.Format.nAvgBytesPerSec = request.Format.nSamplesPerSec * request.Format.nBlockAlign;

    PVOID opened = NULL;
    NTSTATUS ntStatus = m_Adapter->OpenHardwareChannel(&request, &opened);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PHARDWARECHANNEL channel = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));
    PDMACHANNEL dma = NULL;

    if (!m_Miniport->IsDumpForSource9())
        SetCaptureFormat(request.Format.nSamplesPerSec, request.Format.wBitsPerSample, request.Format.nChannels);

    ntStatus = channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma));
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    ntStatus = dma->AllocateBuffer(kRecordMixerRingBytes, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    {
        WAVEFORMATEX format = m_CaptureFormat;
        ntStatus = channel->SetFormat(&format);
        if (!NT_SUCCESS(ntStatus)) goto Fail;
    }
    m_Channel = channel;
    m_Dma = dma;
    m_DmaBuffer = static_cast<PUCHAR>(dma->SystemAddress());
    m_DmaSize = kRecordMixerRingBytes;
    m_ReadOffset = 0;
    return STATUS_SUCCESS;

Fail:
    if (dma != NULL) dma->Release();
    channel->Close();
    return ntStatus;
}

void CRecordMixer::CloseCaptureChannel() {
    if (m_Channel == NULL) return;
    m_Channel->Stop();
    if (m_Dma != NULL) m_Dma->Release();
    m_Dma = NULL;
    m_DmaBuffer = NULL;
    m_Channel->Close();
    m_Channel = NULL;
}

void CRecordMixer::StartChannel() {
    if (m_Channel == NULL || !NT_SUCCESS(m_Channel->Start())) return;
    const ULONG position = m_Channel->GetPosition() % m_DmaSize;
    m_ReadOffset = m_BlockAlign != 0 ? position / m_BlockAlign * m_BlockAlign : 0;
    m_WritePosition = m_ReadOffset % m_RingSize;
    m_TapPosition = m_WritePosition;
    m_DeliverPosition = m_WritePosition;
}

void CRecordMixer::StopChannel() {
    if (m_Channel != NULL) m_Channel->Stop();
}

NTSTATUS CRecordMixer::StartConsumer(RecordConsumer *Consumer) {
    for (ULONG i = 0; i < kRecordMixerSlots; ++i)
        if (m_Consumers[i] == Consumer && Consumer != NULL) m_ActiveMask |= 1u << i;
    if (m_Running || m_ActiveMask == 0) return STATUS_SUCCESS;
    if (m_Exclusive != NULL || WantsChannel()) StartChannel();
    m_LastSilenceTime = KeQueryInterruptTime();
    if (m_Timer != NULL) {
        PeriodicTimerEntry entry;
        entry.Caller = 0;
        entry.Context = this;
        entry.Callback = TickEntry;
        if (!NT_SUCCESS(m_Timer->RegisterCallback(&entry, &m_TimerSlot))) m_TimerSlot = kRecordNoTimerSlot;
    }
    m_Running = TRUE;
    return STATUS_SUCCESS;
}

NTSTATUS CRecordMixer::StopConsumer(RecordConsumer *Consumer) {
    for (ULONG i = 0; i < kRecordMixerSlots; ++i)
        if (m_Consumers[i] == Consumer && Consumer != NULL) m_ActiveMask &= ~(1u << i);
    if (!m_Running || m_ActiveMask != 0) return STATUS_SUCCESS;
    if (m_Exclusive != NULL || WantsChannel()) StopChannel();
    if (m_Timer != NULL && m_TimerSlot != kRecordNoTimerSlot) m_Timer->UnregisterCallback(m_TimerSlot);
    m_TimerSlot = kRecordNoTimerSlot;
    if (m_Volume != NULL) m_Volume->Reset();
    if (m_DcCanceller != NULL) m_DcCanceller->Reset();
    m_Running = FALSE;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL, in the periodic timer's DPC.
NTSTATUS CRecordMixer::TickEntry(PVOID Context, PVOID, PVOID) {
    return static_cast<CRecordMixer *>(Context)->Pump();
}

// DISPATCH_LEVEL: the channel's new bytes, from the read offset up to its position.
void CRecordMixer::CopyCapture() {
    if (m_Channel == NULL || m_BlockAlign == 0 || m_DmaBuffer == NULL) return;
    const ULONG position = m_Channel->GetPosition() % m_DmaSize / m_BlockAlign * m_BlockAlign;
    ULONG available = (position + m_DmaSize - m_ReadOffset) % m_DmaSize;
    while (available > 0) {
        ULONG chunk = available;
        if (chunk > m_DmaSize - m_ReadOffset) chunk = m_DmaSize - m_ReadOffset;
        if (chunk > m_RingSize - m_WritePosition) chunk = m_RingSize - m_WritePosition;
        m_Dma->CopyFrom(m_Ring + m_WritePosition, m_DmaBuffer + m_ReadOffset, chunk);
        m_ReadOffset = (m_ReadOffset + chunk) % m_DmaSize;
        m_WritePosition = (m_WritePosition + chunk) % m_RingSize;
        available -= chunk;
    }
}

// DISPATCH_LEVEL: the played sound read into the ring (copied) or into what it holds (mixed,
// delayed), over the region the channel just filled or, when copying, as far as the ring allows.
void CRecordMixer::CopyTap(ULONG Mode) {
    IPlaybackTap *tap = Tap();
    if (tap == NULL) return;
    if (Mode == kPlaybackTapCopy) {
        ULONG room = m_RingSize - m_BlockAlign;
        while (room > 0) {
            ULONG chunk = m_RingSize - m_WritePosition;
            if (chunk > room) chunk = room;
            ULONG bytes = chunk;
            tap->Read(m_Ring + m_WritePosition, &bytes, Mode);
            if (bytes == 0) break;
            m_WritePosition = (m_WritePosition + bytes) % m_RingSize;
            room -= bytes;
            if (bytes < chunk) break;
        }
    }
}

// DISPATCH_LEVEL: the played sound added into what the channel recorded, from where the last
// tick's frames of it ended up to the recording's write position. A tap that cannot be read (not
// connected or just primed) or trails too far lets the recording go on without it.
void CRecordMixer::MixTap(IPlaybackTap *Tap) {
    while (m_TapPosition != m_WritePosition) {
        const ULONG end = m_WritePosition > m_TapPosition ? m_WritePosition : m_RingSize;
        ULONG bytes = end - m_TapPosition;
        const ULONG wanted = bytes;
        if (!NT_SUCCESS(Tap->Read(m_Ring + m_TapPosition, &bytes, kPlaybackTapMix))) {
            m_TapPosition = m_WritePosition;
            return;
        }
        m_TapPosition = (m_TapPosition + bytes) % m_RingSize;
        if (bytes < wanted) break;
    }
    if ((m_WritePosition + m_RingSize - m_TapPosition) % m_RingSize > kMaxTapLagBytes) m_TapPosition = m_WritePosition;
}

// DISPATCH_LEVEL: zeros for the time since the last call, when the tap gave nothing.
void CRecordMixer::FillSilenceByTime() {
    const ULONGLONG now = KeQueryInterruptTime();
    const ULONGLONG elapsed = now - m_LastSilenceTime;
    m_LastSilenceTime = now;
    const ULONGLONG bytes = ULONGLONG(m_CaptureFormat.nSamplesPerSec) * elapsed / 10000000 * m_BlockAlign;
    if (bytes == 0 || bytes > m_RingSize) return;
    for (ULONG left = ULONG(bytes); left > 0;) {
        ULONG chunk = m_RingSize - m_WritePosition;
        if (chunk > left) chunk = left;
        RtlZeroMemory(m_Ring + m_WritePosition, chunk);
        m_WritePosition = (m_WritePosition + chunk) % m_RingSize;
        left -= chunk;
    }
}

// DISPATCH_LEVEL. The stereo-mix monitor (slot 0) hears the new capture data, both parts of a
// region that wrapped round the ring, with the microphone effect and before the played sound is
// mixed in.
void CRecordMixer::MonitorCapture(ULONG Start, ULONG End) {
    IDspObject *effect = m_Miniport->ParameterObject(kParamMicEffect);
    const ULONG parts[2][2] = {{Start, End >= Start ? End : m_RingSize}, {0, End >= Start ? 0 : End}};
    for (const auto &part : parts) {
        const ULONG bytes = part[1] - part[0];
        if (bytes == 0) continue;
        if (effect != NULL) effect->Process(m_Ring + part[0], bytes / m_BlockAlign);
        m_Consumers[0]->Routines->OnData(m_Consumers[0], m_Ring + part[0], bytes);
    }
}

// DISPATCH_LEVEL. EffectDone: the microphone effect already ran on this sound (for the monitor);
// a second pass would shift the voice twice and feed the effect's state two streams.
void CRecordMixer::DeliverPart(PUCHAR Data, ULONG Bytes, BOOLEAN Mixed, BOOLEAN EffectDone) {
    if (Bytes == 0 || m_BlockAlign == 0) return;
    IDspObject *canceller = m_Miniport->ParameterObject(kParamEchoCancel);
    if (canceller != NULL && m_Miniport->IsEchoCancelledInput() && m_Exclusive == NULL)
        canceller->Process(Data, Bytes / m_BlockAlign);
    const ULONG sampleBytes = m_CaptureFormat.wBitsPerSample / 8;
    if (m_Volume != NULL && sampleBytes != 0) m_Volume->Process(Data, Bytes / (sampleBytes * 2));

    if (m_Exclusive != NULL) {
        for (ULONG i = 0; i < kRecordMixerSlots; ++i)
            if (m_Consumers[i] == m_Exclusive && (m_ActiveMask & (1u << i)))
                m_Exclusive->Routines->OnData(m_Exclusive, Data, Bytes);
        RtlZeroMemory(Data, Bytes);
        for (ULONG i = 0; i < kRecordMixerSlots; ++i) {
            RecordConsumer *consumer = m_Consumers[i];
            if (consumer != NULL && consumer != m_Exclusive && (m_ActiveMask & (1u << i)))
                consumer->Routines->OnData(consumer, Data, Bytes);
        }
        return;
    }
    IDspObject *effect = EffectDone ? NULL : m_Miniport->ParameterObject(Mixed ? kParamMicEffect : kParamVocalEffect);
    if (effect != NULL) effect->Process(Data, Bytes / m_BlockAlign);
    for (ULONG i = Mixed ? 1 : 0; i < kRecordMixerSlots; ++i) {
        RecordConsumer *consumer = m_Consumers[i];
        if (consumer != NULL && (m_ActiveMask & (1u << i))) consumer->Routines->OnData(consumer, Data, Bytes);
    }
}

void CRecordMixer::Deliver(ULONG Start, ULONG End, BOOLEAN Mixed, BOOLEAN EffectDone) {
    if (End >= Start) {
        DeliverPart(m_Ring + Start, End - Start, Mixed, EffectDone);
    } else {
        DeliverPart(m_Ring + Start, m_RingSize - Start, Mixed, EffectDone);
        DeliverPart(m_Ring, End, Mixed, EffectDone);
    }
}

// DISPATCH_LEVEL, in the periodic timer's DPC, or at a capture stream's position request.
NTSTATUS CRecordMixer::Pump() {
    if (InterlockedCompareExchange(&m_Pumping, 1, 0) != 0) return STATUS_SUCCESS;
    KIRQL irql;
    KeAcquireSpinLock(&m_Lock, &irql);
    LARGE_INTEGER noWait;
    noWait.QuadPart = 0;
    PKMUTEX mutex = m_Miniport->GetMutex();
    // Configuration holds the mutex; the next tick catches up from the stored positions.
    if (KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, &noWait) != STATUS_SUCCESS) {
        KeReleaseSpinLock(&m_Lock, irql);
        InterlockedExchange(&m_Pumping, 0);
        return STATUS_SUCCESS;
    }
    if (m_Running && m_Ring != NULL) {
        const ULONG start = m_WritePosition;
        BOOLEAN mixed = FALSE;
        BOOLEAN monitored = FALSE;
        IPlaybackTap *tap = Tap();
        if (m_TapMode) {
            if (m_Channel != NULL) {
                CopyCapture();
                if (m_Miniport->IsDumpForSource9() && tap != NULL) {
                    if (m_Miniport->IsStereoMixMonitorEnabled() && m_Consumers[0] != NULL && (m_ActiveMask & 1u)) {
                        MonitorCapture(start, m_WritePosition);
                        monitored = TRUE;
                    }
                    MixTap(tap);
                    mixed = TRUE;
                }
            } else {
                CopyTap(kPlaybackTapCopy);
                if (m_WritePosition == start)
                    FillSilenceByTime();
                else
                    m_LastSilenceTime = KeQueryInterruptTime();
            }
        } else if (m_Channel != NULL) {
            CopyCapture();
            if (m_Miniport->IsEchoCancelledInput() && tap != NULL) {
                const ULONG end = m_WritePosition;
                ULONG parts[2][2] = {{start, end >= start ? end : m_RingSize}, {0, end >= start ? 0 : end}};
                for (auto &part : parts) {
                    ULONG bytes = part[1] - part[0];
                    if (bytes != 0) tap->Read(m_Ring + part[0], &bytes, kPlaybackTapDelayed);
                }
                mixed = m_Miniport->ParameterObject(kParamEchoCancel) != NULL;
            }
        }
        if (mixed && m_TapMode) {
            Deliver(m_DeliverPosition, m_TapPosition, TRUE, monitored);
            m_DeliverPosition = m_TapPosition;
        } else {
            Deliver(start, m_WritePosition, FALSE, FALSE);
            m_TapPosition = m_WritePosition;
            m_DeliverPosition = m_WritePosition;
        }
    }
    KeReleaseMutex(mutex, FALSE);
    KeReleaseSpinLock(&m_Lock, irql);
    InterlockedExchange(&m_Pumping, 0);
    return STATUS_SUCCESS;
}

void CRecordMixer::OnTapChangeEntry(PVOID Context, const WAVEFORMATEX *Format) {
    static_cast<CRecordMixer *>(Context)->OnTapChange(Format);
}

NTSTATUS CRecordMixer::OnCaptureFormatEntry(PVOID Context, PWAVEFORMATEX Format) {
    return static_cast<CRecordMixer *>(Context)->OnCaptureFormat(Format);
}

// PASSIVE_LEVEL. The consumers are told the new format under the miniport's mutex, so no tick is
// delivering to them while they replace their converters.
void CRecordMixer::OnTapChange(const WAVEFORMATEX *Format) {
    PAGED_CODE();
    IPlaybackTap *tap = Tap();
    const BOOLEAN active = tap != NULL && tap->IsActive();
    const BOOLEAN keepChannel = m_Miniport->IsDumpForSource9() || EchoCancelEnabled();
    LockMutex();
    if (active) {
        if (!m_TapMode || keepChannel) {
            if (m_Running) StopChannel();
            CloseCaptureChannel();
            m_TapMode = TRUE;
        }
        m_TapFormat = *Format;
        SetCaptureFormat(Format->nSamplesPerSec, Format->wBitsPerSample, 2);
        TellVolumeWidth();
        TellConsumers(&m_CaptureFormat);
        if (keepChannel && HasConsumers() && NT_SUCCESS(OpenCaptureChannel()) && m_Running) StartChannel();
    } else if (m_TapMode || keepChannel) {
        m_TapMode = FALSE;
        if (HasConsumers() && m_Channel == NULL && NT_SUCCESS(OpenCaptureChannel())) {
            TellVolumeWidth();
            TellConsumers(&m_CaptureFormat);
            if (m_Running) StartChannel();
        }
    }
    UnlockMutex();
}

// PASSIVE_LEVEL: the hardware capture format changed (a new record source).
NTSTATUS CRecordMixer::OnCaptureFormat(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    LockMutex();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (m_Channel != NULL) {
        m_Channel->Stop();
        WAVEFORMATEX format = *Format;
        format.nChannels = 2;
        format.nBlockAlign = USHORT(format.nChannels * format.wBitsPerSample / 8);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        ntStatus = m_Channel->SetFormat(&format);
        if (NT_SUCCESS(ntStatus)) {
            m_DmaBuffer = static_cast<PUCHAR>(m_Dma->SystemAddress());
            m_ReadOffset = 0;
            SetCaptureFormat(format.nSamplesPerSec, format.wBitsPerSample, format.nChannels);
            TellConsumers(&m_CaptureFormat);
            TellVolumeWidth();
        }
        if (m_Running && (m_Exclusive != NULL || WantsChannel())) StartChannel();
    }
    UnlockMutex();
    return ntStatus;
}

NTSTATUS CRecordMixer::PowerChange(ULONG Event, PULONG State) {
    if (State == NULL || !m_Running || m_Channel == NULL) return STATUS_SUCCESS;
    if (Event == 1 && *State == 1) {
        if (m_PowerPaused) {
            WAVEFORMATEX format = m_CaptureFormat;
            m_Channel->SetFormat(&format);
            StartChannel();
            m_PowerPaused = FALSE;
        }
    } else {
        m_Channel->Stop();
        m_PowerPaused = TRUE;
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateAnalogRecordMixer(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *RecordMixer) {
    PAGED_CODE();
    if (Miniport == NULL || Adapter == NULL || RecordMixer == NULL) return STATUS_INVALID_PARAMETER;
    *RecordMixer = NULL;
    CRecordMixer *mixer = new (NonPagedPool, kWavePoolTag) CRecordMixer(Miniport, Adapter);
    if (mixer == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    mixer->AddRef();
    NTSTATUS ntStatus = mixer->Init();
    if (!NT_SUCCESS(ntStatus)) {
        mixer->Release();
        return ntStatus;
    }
    *RecordMixer = static_cast<IRecordMixer *>(mixer);
    return STATUS_SUCCESS;
}

void AnalogRecordMixerPowerChange(PUNKNOWN RecordMixer, ULONG State) {
    if (RecordMixer == NULL) return;
    IRecordTap *tap = NULL;
    if (NT_SUCCESS(RecordMixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&tap)))) {
        tap->PowerChange(1, &State);
        tap->Release();
    }
}

BOOLEAN GetRecordMixerPeak(PUNKNOWN RecordMixer, SHORT Peak[2]) {
    if (RecordMixer == NULL) return FALSE;
    return static_cast<CRecordMixer *>(static_cast<IRecordMixer *>(RecordMixer))->GetPeak(Peak);
}
