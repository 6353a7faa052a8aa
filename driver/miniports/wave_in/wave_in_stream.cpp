// CWaveInStream: the wave-in device's capture stream, a consumer of the loopback buffer. Each block
// gets the wave-in recording level and mute, is converted to the pin's rate and width and lands in
// the stream's own buffer, which it presents as its DMA channel. CWaveInNodeValue: the listeners
// that carry the topology's level and mute into the miniport's level record.
#include "wave_in_stream.h"
#include "dsp_library_object.h"
#include "miniport_formats.h"
#include "miniport_interfaces.h"
#include "own_buffer_stream.h"
#include "rate_converter.h"
#include "registered_handlers.h"
#include "control_nodes.h"

#include <stdunk.h>

#include "device_extension.h"
#include "record_mixer.h"
#include "render_stream_gain.h"
#include "src.h"

namespace {

const ULONG kNotificationIntervalMs = 2;

LONG Saturate(float Value, LONG Minimum, LONG Maximum) {
    if (Value >= float(Maximum)) return Maximum;
    if (Value <= float(Minimum)) return Minimum;
    return LONG(Value);
}

// Bytes per sample in the work buffer for a mixer sample of Width bytes.
ULONG WorkWidth(ULONG Width) {
    return Width == 3 ? 4 : Width;
}

LONG Read24(const UCHAR *P) {
    return LONG(ULONG(P[0]) << 8 | ULONG(P[1]) << 16 | ULONG(P[2]) << 24) >> 8;
}

class CWaveInStream : public IMiniportWaveCyclicStream, public COwnStreamBuffer, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CWaveInStream(PUNKNOWN UnknownOuter)
        : COwnStreamBuffer(kWaveInStreamBufferPoolTag), CUnknown(UnknownOuter) {}
    ~CWaveInStream() override { Cleanup(); }

    NTSTATUS Init(const WaveInStreamRequest *Request);

    // IMiniportWaveCyclicStream
    DECLARE_WAVE_CYCLIC_STREAM_METHODS();

private:
    // The converter's output ring is the buffer.
    void OnBufferChanged() override {
        m_Ring.RingBase = m_Buffer;
        m_Ring.RingSize = LONG(m_AllocatedSize);
        m_Ring.WriteOffset = 0;
    }
    static void OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes);
    static NTSTATUS OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format);
    NTSTATUS OnData(PUCHAR Data, ULONG Bytes);
    NTSTATUS OnFormatChange(PWAVEFORMATEX Format);
    // The level stage on Frames frames of the mixer's format into the work buffer.
    void ApplyWaveInLevel(const UCHAR *Data, ULONG Frames);
    void Cleanup();

    static const RecordConsumerRoutines s_Routines;

    RecordConsumer m_Consumer;
    IMiniportInternal *m_Miniport;
    PPORTWAVECYCLIC m_Port;
    PSERVICEGROUP m_ServiceGroup;
    PRENDERMONITOR m_Loopback;
    PRECORDMIXER m_RecordMixer;
    PRECORDTAP m_Tap;
    PKMUTEX m_Mutex;
    WaveInLevelRecord *m_Levels;
    PUCHAR m_CaptureTaken;
    ULONG m_NotificationInterval;
    WAVEFORMATEX m_StreamFormat;
    WAVEFORMATEX m_MixerFormat;
    BOOLEAN m_Capture;
    BOOLEAN m_Registered;
    PUCHAR m_Work;
    ULONG m_WorkSize;
    SrcOutputDescriptor m_Ring;
    IDspObject *volatile m_Converter;
};

const RecordConsumerRoutines CWaveInStream::s_Routines = {OnDataEntry, OnFormatChangeEntry};

STDMETHODIMP_(NTSTATUS) CWaveInStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryStreamFaces(this, InterfaceId, Interface);
}

NTSTATUS CWaveInStream::Init(const WaveInStreamRequest *Request) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    PWAVEFORMATEX format = NULL;
    m_Capture = Request->Capture;
    m_State = KSSTATE_STOP;
    m_NotificationInterval = kNotificationIntervalMs;
    m_Consumer.Routines = &s_Routines;
    m_Consumer.Context = this;
    if (Request->Miniport == NULL || Request->Port == NULL || Request->ServiceGroup == NULL ||
        Request->Loopback == NULL || Request->Mutex == NULL || Request->Levels == NULL ||
        Request->CaptureTaken == NULL || Request->DeviceObject == NULL || Request->DataFormat == NULL)
        return STATUS_UNSUCCESSFUL;
    m_Miniport = Request->Miniport;
    m_Miniport->AddRef();
    m_Port = Request->Port;
    m_Port->AddRef();
    m_ServiceGroup = Request->ServiceGroup;
    m_ServiceGroup->AddRef();
    m_Loopback = Request->Loopback;
    m_Loopback->AddRef();
    m_Mutex = Request->Mutex;
    m_Levels = Request->Levels;
    m_CaptureTaken = Request->CaptureTaken;

    ntStatus = m_Miniport->ValidateFormat(m_Capture, Request->DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = m_Loopback->QueryInterface(IID_IRecordMixer, reinterpret_cast<PVOID *>(&m_RecordMixer));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = m_RecordMixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&m_Tap));
    if (!NT_SUCCESS(ntStatus)) goto Done;

    RtlCopyMemory(&m_StreamFormat, format, sizeof(WAVEFORMATEX));
    m_StreamFormat.cbSize = 0;
    m_MixerFormat = m_StreamFormat;
    CopyFormatHead(&m_Ring.Format, &m_StreamFormat);

    m_MaximumSize = OwnBufferBytes(m_StreamFormat);
    m_WorkSize = m_MaximumSize / m_StreamFormat.nChannels * 8;
    m_Work = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, m_WorkSize, kWaveInStreamBufferPoolTag));
    if (m_Work == NULL) {
        m_WorkSize = 0;
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Work, m_WorkSize);
    ntStatus = AllocateBuffer(m_MaximumSize, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = m_RecordMixer->RegisterConsumer(&m_Consumer, &m_MixerFormat);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Registered = TRUE;
    {
        WAVEFORMATEX delivered = m_MixerFormat;
        ntStatus = OnFormatChange(&delivered);
    }
    if (!NT_SUCCESS(ntStatus)) goto Done;
    *m_CaptureTaken = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) Cleanup();
    return ntStatus;
}

void CWaveInStream::Cleanup() {
    m_State = KSSTATE_STOP;
    if (m_Tap != NULL) {
        m_Tap->Release();
        m_Tap = NULL;
    }
    if (m_RecordMixer != NULL) {
        if (m_Registered) m_RecordMixer->UnregisterConsumer(&m_Consumer);
        m_Registered = FALSE;
        m_RecordMixer->Release();
        m_RecordMixer = NULL;
    }
    if (m_Loopback != NULL) {
        m_Loopback->Release();
        m_Loopback = NULL;
    }
    ExchangeRateConverter(&m_Converter, NULL);
    if (m_ServiceGroup != NULL) {
        m_ServiceGroup->Release();
        m_ServiceGroup = NULL;
    }
    if (m_Port != NULL) {
        m_Port->Release();
        m_Port = NULL;
    }
    if (m_Mutex != NULL) {
        KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, NULL);
        if (m_Work != NULL) ExFreePoolWithTag(m_Work, kWaveInStreamBufferPoolTag);
        m_Work = NULL;
        m_WorkSize = 0;
        FreeBuffer();
        if (m_CaptureTaken != NULL) *m_CaptureTaken = FALSE;
        KeReleaseMutex(m_Mutex, FALSE);
        m_Mutex = NULL;
    }
    if (m_Miniport != NULL) {
        m_Miniport->Release();
        m_Miniport = NULL;
    }
}

NTSTATUS CWaveInStream::SetFormat(PKSDATAFORMAT DataFormat) {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
    PWAVEFORMATEX format = NULL;
    NTSTATUS ntStatus = m_Miniport->ValidateFormat(m_Capture, DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (format->nSamplesPerSec == m_StreamFormat.nSamplesPerSec && format->nChannels == m_StreamFormat.nChannels &&
        format->wBitsPerSample == m_StreamFormat.wBitsPerSample)
        return STATUS_SUCCESS;
    RtlCopyMemory(&m_StreamFormat, format, sizeof(WAVEFORMATEX));
    m_StreamFormat.cbSize = 0;
    m_MixerFormat = m_StreamFormat;
    return STATUS_SUCCESS;
}

ULONG CWaveInStream::SetNotificationFreq(ULONG, PULONG FramingSize) {
    if (FramingSize != NULL) {
        *FramingSize = FramingBytes(m_StreamFormat, 2);
    }
    return m_NotificationInterval;
}

NTSTATUS CWaveInStream::SetState(KSSTATE State) {
    PAGED_CODE();
    if (State == m_State) return STATUS_SUCCESS;
    if (State == KSSTATE_RUN) {
        if (m_Buffer == NULL) return STATUS_UNSUCCESSFUL;
        m_Tap->StartConsumer(&m_Consumer);
    } else {
        if (State == KSSTATE_STOP) {
            m_Ring.WriteOffset = 0;
        }
        if (m_State == KSSTATE_RUN) m_Tap->StopConsumer(&m_Consumer);
        if (m_Buffer != NULL) Silence(m_Buffer, m_AllocatedSize);
    }
    m_State = State;
    return STATUS_SUCCESS;
}

NTSTATUS CWaveInStream::GetPosition(PULONG Position) {
    if (Position == NULL) return STATUS_INVALID_PARAMETER;
    *Position = ULONG(m_Ring.WriteOffset);
    return STATUS_SUCCESS;
}

NTSTATUS CWaveInStream::NormalizePhysicalPosition(PLONGLONG PhysicalPosition) {
    return BytePositionToTime(m_StreamFormat, PhysicalPosition);
}

void CWaveInStream::Silence(PVOID Buffer, ULONG ByteCount) {
    FillSilence(Buffer, ByteCount, m_StreamFormat);
}

void CWaveInStream::OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes) {
    static_cast<CWaveInStream *>(Consumer->Context)->OnData(Data, Bytes);
}

NTSTATUS CWaveInStream::OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    return static_cast<CWaveInStream *>(Consumer->Context)->OnFormatChange(Format);
}

// PASSIVE_LEVEL, under the analog miniport's mutex: a converter from the delivered format.
NTSTATUS CWaveInStream::OnFormatChange(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL || Format->nChannels == 0) return STATUS_INVALID_PARAMETER;
    DspFormatHead input;
    input.wFormatTag = m_StreamFormat.wFormatTag;
    input.nChannels = m_StreamFormat.nChannels;
    input.nSamplesPerSec = Format->nSamplesPerSec;
    // The work buffer's width: the level stage widens 24-bit samples.
    const ULONG width = WorkWidth(Format->wBitsPerSample / 8);
    input.wBitsPerSample = USHORT(width * 8);
    input.nBlockAlign = USHORT(width * m_StreamFormat.nChannels);
    input.nAvgBytesPerSec = Format->nSamplesPerSec * input.nBlockAlign;
    IDspObject *converter = NULL;
    const NTSTATUS ntStatus = NewRateConverter(&m_Ring, input, &converter);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (m_Buffer != NULL) Silence(m_Buffer, m_AllocatedSize);
    m_Ring.WriteOffset = 0;
    m_MixerFormat.nSamplesPerSec = Format->nSamplesPerSec;
    m_MixerFormat.wBitsPerSample = Format->wBitsPerSample;
    m_MixerFormat.nChannels = Format->nChannels;
    m_MixerFormat.nBlockAlign = Format->nBlockAlign;
    m_MixerFormat.nAvgBytesPerSec = Format->nAvgBytesPerSec;
    ExchangeRateConverter(&m_Converter, converter);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: the first two samples of each frame, each with its channel's gain or muted,
// saturated to the sample width, as stereo frames into the work buffer. 24-bit samples go out
// left-justified in 32 bits, the widest input the rate converter takes.
void CWaveInStream::ApplyWaveInLevel(const UCHAR *Data, ULONG Frames) {
    const ULONG width = m_MixerFormat.wBitsPerSample / 8;
    const ULONG step = m_MixerFormat.nBlockAlign;
    const float gain[2] = {m_Levels->Mute[0] != 0 ? 0.0f : m_Levels->Gain[0],
                           m_Levels->Mute[1] != 0 ? 0.0f : m_Levels->Gain[1]};
    PUCHAR out = m_Work;
    for (ULONG frame = 0; frame < Frames; ++frame, Data += step) {
        for (ULONG c = 0; c < 2; ++c) {
            const UCHAR *in = Data + c * width;
            switch (width) {
                case 2:
                    *reinterpret_cast<SHORT *>(out) =
                        SHORT(Saturate(float(*reinterpret_cast<const SHORT *>(in)) * gain[c], -32768, 32767));
                    out += 2;
                    break;
                case 3:
                    *reinterpret_cast<LONG *>(out) =
                        LONG(ULONG(Saturate(float(Read24(in)) * gain[c], -0x800000, 0x7FFFFF)) << 8);
                    out += 4;
                    break;
                case 4: {
                    const double scaled = double(*reinterpret_cast<const LONG *>(in)) * gain[c];
                    LONG value;
                    if (scaled >= 2147483647.0)
                        value = LONG(0x7FFFFFFF);
                    else if (scaled <= -2147483648.0)
                        value = LONG(0x80000000);
                    else
                        value = LONG(scaled);
                    *reinterpret_cast<LONG *>(out) = value;
                    out += 4;
                    break;
                }
                default:
                    break;
            }
        }
    }
}

// DISPATCH_LEVEL, from the loopback buffer (render path or silence tick).
NTSTATUS CWaveInStream::OnData(PUCHAR Data, ULONG Bytes) {
    const ULONG blockAlign = m_MixerFormat.nBlockAlign;
    if (m_Ring.RingBase == NULL || Data == NULL || Bytes == 0 || m_State != KSSTATE_RUN || blockAlign == 0 ||
        m_Work == NULL)
        return STATUS_UNSUCCESSFUL;
    const ULONG width = m_MixerFormat.wBitsPerSample / 8;
    if (m_MixerFormat.nChannels < m_StreamFormat.nChannels || width < 2 || width > 4 || blockAlign < 2 * width)
        return STATUS_UNSUCCESSFUL;
    const ULONG pairBytes = 2 * WorkWidth(width);
    // A block larger than the work buffer is levelled and converted in pieces that fit it.
    const ULONG piece = m_WorkSize / pairBytes;
    ULONG frames = Bytes / blockAlign;
    IDspObject *converter = m_Converter;
    while (frames != 0) {
        const ULONG count = frames < piece ? frames : piece;
        RtlFillMemory(m_Work, m_WorkSize, 0);
        ApplyWaveInLevel(Data, count);
        if (converter != NULL) {
            converter->Process(m_Work, count);
        } else {
            ULONG left = count * pairBytes;
            const UCHAR *from = m_Work;
            while (left != 0) {
                const ULONG room = ULONG(m_Ring.RingSize - m_Ring.WriteOffset);
                const ULONG chunk = left < room ? left : room;
                RtlCopyMemory(m_Ring.RingBase + m_Ring.WriteOffset, from, chunk);
                m_Ring.WriteOffset = LONG((ULONG(m_Ring.WriteOffset) + chunk) % ULONG(m_Ring.RingSize));
                from += chunk;
                left -= chunk;
            }
        }
        Data += count * blockAlign;
        frames -= count;
    }
    if (m_Port != NULL && m_ServiceGroup != NULL) m_Port->Notify(m_ServiceGroup);
    return STATUS_SUCCESS;
}

// ---- CWaveInNodeValue

class CWaveInNodeValue : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CWaveInNodeValue(PUNKNOWN UnknownOuter, ULONG ControlId, PVOID Target)
        : CUnknown(UnknownOuter), m_ControlId(ControlId), m_Flags(kHandlerListensToNode), m_Target(Target) {}

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

private:
    ULONG m_ControlId;
    ULONG m_Flags;
    PVOID m_Target;
};

STDMETHODIMP_(NTSTATUS) CWaveInNodeValue::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IDspObject, PVOID(static_cast<IDspObject *>(this))});
}

NTSTATUS CWaveInNodeValue::Set(PVOID, ULONG Size, PPCPROPERTY_REQUEST) {
    return m_ControlId == kNodeInputWaveOutVol && Size >= 32 ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED;
}

NTSTATUS CWaveInNodeValue::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    if (ControlId == kNodeInputWaveOutVol) {
        float *gain = static_cast<float *>(m_Target);
        if (Left != NULL) gain[0] = DbToLinearFloat(*Left);
        if (Right != NULL) gain[1] = DbToLinearFloat(*Right);
        return STATUS_SUCCESS;
    }
    if (ControlId == kNodeWaveInMute) {
        ULONG *mute = static_cast<ULONG *>(m_Target);
        if (Left != NULL) mute[0] = ULONG(*Left);
        if (Right != NULL) mute[1] = ULONG(*Right);
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CWaveInNodeValue::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    if (Value == NULL) return STATUS_UNSUCCESSFUL;
    ULONG *words = static_cast<ULONG *>(Value);
    if (Size == 12 && words[0] == kHandlerIdentityQuery) {
        words[1] = m_ControlId;
        words[2] = m_Flags;
        return STATUS_SUCCESS;
    }
    if (m_ControlId == kNodeInputWaveOutVol && Size >= 32) {
        const ULONG range[8] = {kNodeInputWaveOutVol, 2, 1, 0, 0xFFD30000, 0x30000, 0, 0};
        RtlCopyMemory(words, range, sizeof(range));
        if (Request != NULL) Request->ValueSize = sizeof(range);
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

}  // namespace

NTSTATUS CreateWaveInStream(const WaveInStreamRequest *Request, PMINIPORTWAVECYCLICSTREAM *Stream,
                            PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    if (Request == NULL || Stream == NULL || DmaChannel == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    return HandOutOwnBufferStream(new (Request->PoolType, kWaveInStreamPoolTag) CWaveInStream(Request->OuterUnknown),
                                  Request, Stream, DmaChannel);
}

NTSTATUS CreateNodeValueObject(IDspObject **Object, ULONG ControlId, PVOID Target) {
    PAGED_CODE();
    if (Object == NULL) return STATUS_INVALID_PARAMETER;
    *Object = NULL;
    if (Target == NULL) return STATUS_INVALID_PARAMETER;
    CWaveInNodeValue *value = new (NonPagedPool, kWaveInNodeValuePoolTag) CWaveInNodeValue(NULL, ControlId, Target);
    if (value == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Object = static_cast<IDspObject *>(value);
    (*Object)->AddRef();
    return STATUS_SUCCESS;
}
