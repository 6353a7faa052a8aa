// CVirtualSpeakerFilter. Open, Close, Run and Stop run at PASSIVE_LEVEL under the analog miniport's
// mutex; the timer callback runs at DISPATCH_LEVEL, holds the unit lock and enters only when it can
// take that mutex without waiting, so it never sees the filter half changed. All buffers are made
// by Init and Open; the timer path copies and processes only.
#include "virtual_speaker_filter.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "adapter_interfaces.h"
#include "converter_interfaces.h"
#include "hardware_channel.h"
#include "settings_store.h"
#include "rate_converter.h"
#include "stream_node_interfaces.h"

namespace {

const ULONG kFilterStagingBytes = 0x50000;
const ULONG kDmaBufferFrames = 2048;
const ULONG kPhysPosDeltaDefault = 30;
const ULONG kTimerNone = ULONG(-1);
const ULONG kStateStopped = 0;
const ULONG kStateRunning = 2;
// Positions are taken in whole steps of this many frames (times the speed).
const ULONG kPositionStepFrames = 8;

// The chain answers 0 or, refusing, non-zero.
NTSTATUS Answer(ULONG Refused) {
    return Refused != 0 ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS;
}

class CVirtualSpeakerFilter : public IConverterUnit,
                              public IConverterSettings,
                              public IConverterSourceLink,
                              public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CVirtualSpeakerFilter(PUNKNOWN OuterUnknown);
    ~CVirtualSpeakerFilter() override;

    NTSTATUS Init(PADAPTERCOMMON AdapterCommon, PKSPIN_LOCK UnitLock, PKMUTEX MainMutex, PPERIODICTIMER Timer,
                  ULONG ChannelKind);

    // IConverterUnit
    STDMETHODIMP_(NTSTATUS) Open(ULONG Speed, const WAVEFORMATEX *Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Run() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;

    // IConverterSettings
    STDMETHODIMP_(NTSTATUS) HeadphoneParam(ULONG Verb, DolbyHeadphone *Record) override;
    STDMETHODIMP_(NTSTATUS) VirtualSpeakerParam(ULONG Verb, DolbyVirtualSpeaker *Record) override;
    STDMETHODIMP_(NTSTATUS) MatrixDecoderParam(ULONG Verb, Pl2xParam *Record) override;
    STDMETHODIMP_(NTSTATUS) CalviraParam(ULONG Verb, PULONG Value) override;
    STDMETHODIMP_(NTSTATUS) ChannelLevelParam(ULONG Verb, ChannelLevelRecord *Record) override;

    // IConverterSourceLink
    STDMETHODIMP_(NTSTATUS) SetSource(PCONVERTERDATASOURCE Source) override;

private:
    void Cleanup();
    // Gives back what a successful Open acquired (also what a failed one got before it failed).
    void ReleaseChannel();
    void UpdateRateConverter();
    void EnableEffects(ULONG Frames);
    void DisableEffects();

    // DISPATCH_LEVEL from here on.
    static NTSTATUS TimerCallback(PVOID Context, PVOID Argument1, PVOID Argument2);
    NTSTATUS Pump();
    ULONG ChannelPosition();
    ULONG Produce(ULONG Frames);

    PKSPIN_LOCK m_UnitLock;
    PKMUTEX m_MainMutex;
    WAVEFORMATEX m_ClientFormat;
    WAVEFORMATEX m_ChannelFormat;
    ULONG m_Initialised;
    ULONG m_Opened;
    ULONG m_Speed;
    ULONG m_RunState;
    PCONVERTERDATASOURCE m_Source;  // referenced
    PUCHAR m_Staging;
    ULONG m_StagingSize;
    SrcOutputDescriptor m_Ring;
    IDspObject *volatile m_RateConverter;  // referenced; exchanged atomically
    ULONG m_EffectsEnabled;
    ULONG m_Boost3dB;
    CConvEffects *m_Effects;
    ULONG m_ChannelKind;
    PADAPTERCOMMON m_AdapterCommon;  // not referenced
    PHARDWARECHANNEL m_Channel;      // the adapter's channel: opened, not referenced
    PDMACHANNEL m_DmaChannel;        // referenced
    PPERIODICTIMER m_Timer;          // not referenced: the converter device outlives its units
    ULONG m_TimerId;
    ULONG m_WritePosition;
    ULONG m_PhysPosDelta;
    ULONG m_PositionOffset;
};

void FillChannelFormat(WAVEFORMATEX *Format, USHORT Tag, USHORT Channels, ULONG Rate) {
    RtlZeroMemory(Format, sizeof(*Format));
    Format->wFormatTag = Tag;
    Format->nChannels = Channels;
    Format->nSamplesPerSec = Rate;
    Format->wBitsPerSample = 16;
    Format->nBlockAlign = USHORT(Channels * 2);
    Format->nAvgBytesPerSec = Rate * Format->nBlockAlign;
}

// The channel plays the 44.1 kHz family at 44100 Hz, everything else at 48000 Hz.
ULONG ChannelRateFor(ULONG ClientRate) {
    switch (ClientRate) {
        case 11025:
        case 22050:
        case 44100:
        case 88200:
            return 44100;
        default:
            return 48000;
    }
}

CVirtualSpeakerFilter::CVirtualSpeakerFilter(PUNKNOWN OuterUnknown) : CUnknown(OuterUnknown) {
    FillChannelFormat(&m_ChannelFormat, WAVE_FORMAT_PCM, 2, 48000);
    m_ClientFormat = m_ChannelFormat;
    m_Speed = 2;
    m_RunState = kStateStopped;
    m_TimerId = kTimerNone;
}

CVirtualSpeakerFilter::~CVirtualSpeakerFilter() {
    PAGED_CODE();
    // Never leave the timer calling a freed filter.
    Stop();
    Cleanup();
}

NTSTATUS CVirtualSpeakerFilter::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    // The sample-source id is answered with the unit too: the converter units ask for it by that id.
    const PVOID unit = PVOID(static_cast<IConverterUnit *>(this));
    return QueryObjectFaces(InterfaceId, Interface, InterfaceFace{&IID_IConverterUnit, unit},
                            InterfaceFace{&IID_ISampleSource, unit},
                            InterfaceFace{&IID_IConverterSettings, PVOID(static_cast<IConverterSettings *>(this))},
                            InterfaceFace{&IID_ISourceLink, PVOID(static_cast<IConverterSourceLink *>(this))});
}

NTSTATUS CVirtualSpeakerFilter::Init(PADAPTERCOMMON AdapterCommon, PKSPIN_LOCK UnitLock, PKMUTEX MainMutex,
                                     PPERIODICTIMER Timer, ULONG ChannelKind) {
    PAGED_CODE();
    if (m_Initialised || AdapterCommon == NULL || UnitLock == NULL || MainMutex == NULL || Timer == NULL) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_AdapterCommon = AdapterCommon;
    m_UnitLock = UnitLock;
    m_MainMutex = MainMutex;
    m_Timer = Timer;
    m_ChannelKind = ChannelKind;

    PDEVICE_OBJECT device = AdapterCommon->GetDeviceObject();
    ULONG boost = 1;
    AccessSettingsBinary(device, kSettingsRead, &boost, sizeof(boost), L"DolbyBoost3dB");
    m_Boost3dB = boost != 0 ? 1 : 0;
    m_PhysPosDelta = kPhysPosDeltaDefault;
    AccessSettingsValue(device, kSettingsRead, L"Conv", L"PhysPosDelta", REG_BINARY, &m_PhysPosDelta,
                        sizeof(m_PhysPosDelta));

    m_Staging = static_cast<PUCHAR>(
        ExAllocatePoolWithTag(NonPagedPoolCacheAligned, kFilterStagingBytes, kVirtualSpeakerFilterPoolTag));
    if (m_Staging == NULL) goto Failed;
    RtlZeroMemory(m_Staging, kFilterStagingBytes);
    m_StagingSize = kFilterStagingBytes;
    m_Effects = new (NonPagedPoolCacheAligned, kConvEffectsPoolTag) CConvEffects();
    if (m_Effects == NULL) goto Failed;
    m_Initialised = 1;
    return STATUS_SUCCESS;

Failed:
    Cleanup();
    return STATUS_INSUFFICIENT_RESOURCES;
}

void CVirtualSpeakerFilter::Cleanup() {
    PAGED_CODE();
    SetSource(NULL);
    ReleaseChannel();
    if (m_Staging != NULL) ExFreePoolWithTag(m_Staging, kVirtualSpeakerFilterPoolTag);
    m_Staging = NULL;
    m_StagingSize = 0;
    if (m_Effects != NULL) delete m_Effects;
    m_Effects = NULL;
    m_Initialised = 0;
}

void CVirtualSpeakerFilter::ReleaseChannel() {
    PAGED_CODE();
    if (m_DmaChannel != NULL) m_DmaChannel->Release();
    m_DmaChannel = NULL;
    if (m_Channel != NULL) m_Channel->Close();
    m_Channel = NULL;
    ExchangeRateConverter(&m_RateConverter, NULL);
    DisableEffects();
    if (m_Ring.RingBase != NULL) ExFreePoolWithTag(m_Ring.RingBase, kVirtualSpeakerFilterPoolTag);
    RtlZeroMemory(&m_Ring, sizeof(m_Ring));
}

// ---- IConverterUnit

NTSTATUS CVirtualSpeakerFilter::Open(ULONG Speed, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    HardwareChannelRequest request;
    PVOID opened = NULL;
    ULONG ringBytes = 0;

    if (m_Opened || Speed == 0 || Format == NULL || m_AdapterCommon == NULL || !m_Initialised) {
        return STATUS_UNSUCCESSFUL;
    }
    m_Speed = Speed;
    RtlCopyMemory(&m_ClientFormat, Format, sizeof(m_ClientFormat));
    FillChannelFormat(&m_ChannelFormat, Format->wFormatTag, Format->nChannels, ChannelRateFor(Format->nSamplesPerSec));

    RtlZeroMemory(&request, sizeof(request));
    request.Kind = m_ChannelKind;
    request.Capture = 0;
    request.Digital = 0;
    request.Parameter = 0;
    request.Format = m_ChannelFormat;
    request.Format.nSamplesPerSec = m_ChannelFormat.nSamplesPerSec * Speed;
    request.Format.nAvgBytesPerSec = request.Format.nSamplesPerSec * m_ChannelFormat.nBlockAlign;
    request.Format.cbSize = 0;
    ntStatus = m_AdapterCommon->OpenHardwareChannel(&request, &opened);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Channel = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));
    ntStatus = m_Channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&m_DmaChannel));
    if (!NT_SUCCESS(ntStatus)) {
        m_DmaChannel = NULL;
        goto Done;
    }

    ringBytes = ULONG(m_ChannelFormat.nBlockAlign) * kDmaBufferFrames;
    ntStatus = m_DmaChannel->AllocateBuffer(ringBytes, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_PositionOffset = ULONG(ULONGLONG(m_PhysPosDelta) * m_ChannelFormat.nSamplesPerSec * Speed / 1000);
    ntStatus = m_Channel->SetFormat(&request.Format);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    m_Ring.WriteOffset = 0;
    m_Ring.RingSize = LONG(m_DmaChannel->BufferSize());
    m_Ring.RingBase = static_cast<PUCHAR>(
        ExAllocatePoolWithTag(NonPagedPool, ULONG(m_Ring.RingSize), kVirtualSpeakerFilterPoolTag));
    if (m_Ring.RingBase == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Ring.RingBase, ULONG(m_Ring.RingSize));

    UpdateRateConverter();
    EnableEffects(m_DmaChannel->BufferSize() / m_ChannelFormat.nBlockAlign);
    m_WritePosition = 0;
    m_Opened = 1;

Done:
    // A failed open gives back what it got, so that the unit can be opened again.
    if (!NT_SUCCESS(ntStatus)) ReleaseChannel();
    return ntStatus;
}

NTSTATUS CVirtualSpeakerFilter::Close() {
    PAGED_CODE();
    if (!m_Opened) return STATUS_SUCCESS;
    m_Opened = 0;
    Stop();
    ReleaseChannel();
    return STATUS_SUCCESS;
}

NTSTATUS CVirtualSpeakerFilter::Run() {
    PAGED_CODE();
    if (m_RunState == kStateRunning) return STATUS_SUCCESS;
    if (m_RunState != kStateStopped || m_Channel == NULL || m_Timer == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = m_Channel->Start();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_WritePosition = ChannelPosition();
    PeriodicTimerEntry entry;
    entry.Caller = ULONGLONG(-1);
    entry.Context = this;
    entry.Callback = TimerCallback;
    ULONG index = kTimerNone;
    ntStatus = m_Timer->RegisterCallback(&entry, &index);
    if (!NT_SUCCESS(ntStatus)) {
        // Nothing would feed the channel: refuse the start rather than play stale buffer contents.
        m_Channel->Stop();
        return ntStatus;
    }
    m_TimerId = index;
    m_RunState = kStateRunning;
    return STATUS_SUCCESS;
}

NTSTATUS CVirtualSpeakerFilter::Stop() {
    PAGED_CODE();
    if (m_RunState != kStateRunning) return STATUS_SUCCESS;
    m_RunState = kStateStopped;
    if (m_TimerId != kTimerNone && m_Timer != NULL) m_Timer->UnregisterCallback(m_TimerId);
    m_TimerId = kTimerNone;
    if (m_Channel != NULL) m_Channel->Stop();
    if (m_Staging != NULL) RtlZeroMemory(m_Staging, m_StagingSize);
    return STATUS_SUCCESS;
}

// ---- Rate converter and effects

void CVirtualSpeakerFilter::UpdateRateConverter() {
    PAGED_CODE();
    if (m_ChannelFormat.nSamplesPerSec == m_ClientFormat.nSamplesPerSec &&
        m_ChannelFormat.wBitsPerSample == m_ClientFormat.wBitsPerSample &&
        m_ChannelFormat.nChannels == m_ClientFormat.nChannels) {
        return;
    }
    CopyFormatHead(&m_Ring.Format, &m_ChannelFormat);
    DspFormatHead input;
    CopyFormatHead(&input, &m_ClientFormat);
    // The timer packs 24-bit samples to 16 before they reach the converter.
    if (input.wBitsPerSample == 24) {
        input.wBitsPerSample = 16;
        input.nBlockAlign = USHORT(input.nChannels * 2);
    }
    IDspObject *created = NULL;
    if (!NT_SUCCESS(NewRateConverter(&m_Ring, input, &created))) return;
    if (m_Ring.RingBase != NULL) {
        RtlFillMemory(m_Ring.RingBase, ULONG(m_Ring.RingSize), m_ChannelFormat.wBitsPerSample == 8 ? 0x80 : 0);
    }
    m_Ring.WriteOffset = 0;
    ExchangeRateConverter(&m_RateConverter, created);
}

void CVirtualSpeakerFilter::EnableEffects(ULONG Frames) {
    PAGED_CODE();
    if (m_Effects == NULL || m_EffectsEnabled) return;
    if (m_Effects->SetFormats(&m_ChannelFormat, &m_ChannelFormat, Frames, m_Boost3dB) == 0) m_EffectsEnabled = 1;
}

void CVirtualSpeakerFilter::DisableEffects() {
    PAGED_CODE();
    m_EffectsEnabled = 0;
    if (m_Effects != NULL) m_Effects->ReleaseBuffers();
}

// ---- IConverterSettings

NTSTATUS CVirtualSpeakerFilter::HeadphoneParam(ULONG Verb, DolbyHeadphone *Record) {
    if (m_Effects == NULL || (Verb != kConverterGet && Verb != kConverterSet)) return STATUS_INVALID_PARAMETER;
    return Answer(m_Effects->HeadphoneParam(Record, Verb == kConverterGet));
}

NTSTATUS CVirtualSpeakerFilter::VirtualSpeakerParam(ULONG Verb, DolbyVirtualSpeaker *Record) {
    if (m_Effects == NULL || (Verb != kConverterGet && Verb != kConverterSet)) return STATUS_INVALID_PARAMETER;
    return Answer(m_Effects->VirtualSpeakerParam(Record, Verb == kConverterGet));
}

NTSTATUS CVirtualSpeakerFilter::MatrixDecoderParam(ULONG Verb, Pl2xParam *Record) {
    if (m_Effects == NULL || (Verb != kConverterGet && Verb != kConverterSet)) return STATUS_INVALID_PARAMETER;
    return Answer(m_Effects->MatrixDecoderParam(Record, Verb == kConverterGet));
}

NTSTATUS CVirtualSpeakerFilter::CalviraParam(ULONG Verb, PULONG Value) {
    if (m_Effects == NULL || (Verb != kConverterGet && Verb != kConverterSet)) return STATUS_INVALID_PARAMETER;
    return Answer(m_Effects->CalviraParam(Value, Verb == kConverterGet));
}

NTSTATUS CVirtualSpeakerFilter::ChannelLevelParam(ULONG Verb, ChannelLevelRecord *Record) {
    if (m_Effects == NULL || (Verb != kConverterGet && Verb != kConverterSet)) return STATUS_INVALID_PARAMETER;
    return Answer(m_Effects->ChannelLevelParam(Record, Verb == kConverterGet));
}

// ---- IConverterSourceLink

NTSTATUS CVirtualSpeakerFilter::SetSource(PCONVERTERDATASOURCE Source) {
    if (Source != NULL) Source->AddRef();
    PCONVERTERDATASOURCE old = m_Source;
    m_Source = Source;
    if (old != NULL) old->Release();
    return STATUS_NOT_IMPLEMENTED;
}

// ---- The timer path (DISPATCH_LEVEL)

NTSTATUS CVirtualSpeakerFilter::TimerCallback(PVOID Context, PVOID, PVOID) {
    CVirtualSpeakerFilter *filter = static_cast<CVirtualSpeakerFilter *>(Context);
    KeAcquireSpinLockAtDpcLevel(filter->m_UnitLock);
    LARGE_INTEGER noWait;
    noWait.QuadPart = 0;
    // A stream or the device is changing the filter: skip; the next period catches up.
    if (KeWaitForSingleObject(filter->m_MainMutex, Executive, KernelMode, FALSE, &noWait) != STATUS_SUCCESS) {
        KeReleaseSpinLockFromDpcLevel(filter->m_UnitLock);
        return STATUS_UNSUCCESSFUL;
    }
    const NTSTATUS ntStatus = filter->Pump();
    KeReleaseMutex(filter->m_MainMutex, FALSE);
    KeReleaseSpinLockFromDpcLevel(filter->m_UnitLock);
    return ntStatus;
}

// DISPATCH_LEVEL. Fills the DMA buffer from the write position up to the (offset) play position.
NTSTATUS CVirtualSpeakerFilter::Pump() {
    const ULONG align = m_ChannelFormat.nBlockAlign;
    if (m_RunState != kStateRunning || m_Channel == NULL || m_DmaChannel == NULL || align == 0) {
        return STATUS_UNSUCCESSFUL;
    }
    PUCHAR buffer = static_cast<PUCHAR>(m_DmaChannel->SystemAddress());
    const ULONG size = m_DmaChannel->BufferSize() / align;
    if (buffer == NULL || size == 0) return STATUS_UNSUCCESSFUL;
    const ULONG now = ChannelPosition();
    const ULONG wanted = (now + size - m_WritePosition % size) % size;
    ULONG frames = Produce(wanted);
    if (frames > size) frames = size;
    const ULONG first = frames < size - m_WritePosition ? frames : size - m_WritePosition;
    if (first != 0) m_DmaChannel->CopyTo(buffer + m_WritePosition * align, m_Staging, first * align);
    if (frames > first) m_DmaChannel->CopyTo(buffer, m_Staging + first * align, (frames - first) * align);
    m_WritePosition = (m_WritePosition + frames) % size;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL. The channel's position in frames, in whole steps, moved ahead by the offset.
ULONG CVirtualSpeakerFilter::ChannelPosition() {
    const ULONG align = m_ChannelFormat.nBlockAlign;
    if (m_Channel == NULL || align == 0) return 0;
    ULONG position = m_Channel->GetPosition() / align;
    const ULONG step = kPositionStepFrames * m_Speed;
    position -= position % step;
    if (m_PositionOffset != 0 && m_DmaChannel != NULL) {
        const ULONG frames = m_DmaChannel->BufferSize() / align;
        if (frames != 0) position = ULONG((ULONGLONG(position) + m_PositionOffset) % frames);
    }
    return position;
}

// DISPATCH_LEVEL. Up to Frames frames of the stream, in the channel's format, at the start of the
// staging buffer; returns how many are there.
ULONG CVirtualSpeakerFilter::Produce(ULONG Frames) {
    const ULONG clientAlign = m_ClientFormat.nBlockAlign;
    const ULONG channelAlign = m_ChannelFormat.nBlockAlign;
    if (m_RunState != kStateRunning || m_Source == NULL || m_Staging == NULL || Frames == 0 || clientAlign == 0 ||
        channelAlign == 0) {
        return 0;
    }
    // The staging buffer bounds one read, whatever the stream's format claims.
    const ULONG packed = ULONG(m_ClientFormat.nChannels) * ((m_ClientFormat.wBitsPerSample + 7) / 8);
    ULONG widest = clientAlign > channelAlign ? clientAlign : channelAlign;
    if (packed > widest) widest = packed;
    if (Frames > m_StagingSize / widest) Frames = m_StagingSize / widest;
    ULONG bytes = Frames * clientAlign;
    m_Source->Read(m_Staging, &bytes);

    if (m_ClientFormat.wBitsPerSample == 24) {
        // Keep the two upper bytes of each little-endian sample.
        const ULONG samples = Frames * m_ClientFormat.nChannels;
        for (ULONG i = 0; i < samples; ++i) {
            m_Staging[2 * i] = m_Staging[3 * i + 1];
            m_Staging[2 * i + 1] = m_Staging[3 * i + 2];
        }
    }

    IDspObject *converter = m_RateConverter;
    if (converter != NULL && m_Ring.RingBase != NULL && m_Ring.RingSize > 0) {
        const ULONG ringSize = ULONG(m_Ring.RingSize);
        const ULONG before = ULONG(m_Ring.WriteOffset) % ringSize;
        converter->Process(m_Staging, Frames);
        const ULONG after = ULONG(m_Ring.WriteOffset) % ringSize;
        const ULONG written = (after + ringSize - before) % ringSize;
        const ULONG first = written < ringSize - before ? written : ringSize - before;
        RtlCopyMemory(m_Staging, m_Ring.RingBase + before, first);
        if (written > first) RtlCopyMemory(m_Staging + first, m_Ring.RingBase, written - first);
        Frames = written / channelAlign;
    }
    if (m_EffectsEnabled) m_Effects->Process(m_Staging, m_Staging, Frames * channelAlign);
    return Frames;
}

}  // namespace

NTSTATUS CreateVirtualSpeakerFilter(PADAPTERCOMMON AdapterCommon, PKSPIN_LOCK UnitLock, PKMUTEX MainMutex,
                                    PPERIODICTIMER Timer, ULONG ChannelKind, PCONVERTERUNIT *Unit) {
    PAGED_CODE();
    if (Unit == NULL) return STATUS_INVALID_PARAMETER;
    *Unit = NULL;
    CVirtualSpeakerFilter *filter = new (NonPagedPool, kVirtualSpeakerFilterPoolTag) CVirtualSpeakerFilter(NULL);
    if (filter == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN unknown = filter->GetNonDelegatingUnknown();
    unknown->AddRef();
    NTSTATUS ntStatus = filter->Init(AdapterCommon, UnitLock, MainMutex, Timer, ChannelKind);
    if (NT_SUCCESS(ntStatus)) ntStatus = unknown->QueryInterface(IID_IConverterUnit, reinterpret_cast<PVOID *>(Unit));
    unknown->Release();
    return ntStatus;
}
