// The software input monitor: while it runs, the recorded sound is converted to 16-bit stereo at
// the output rate and played through a render stream of the effects filter, so that the selected
// input is heard on the outputs.
#include "analog_miniport.h"
#include "control_node_list.h"
#include "dsp_library_object.h"
#include "record_mixer.h"
#include "record_stream.h"
#include "src.h"

namespace {

const ULONG kInputMonitorPoolTag = KlevraPoolTag("TOPO");
const ULONG kMonitorStagingPoolTag = KlevraPoolTag("CAP2");
const ULONG kMonitorRenderBytes = 8192;
const ULONG kMonitorLeadBytes = 1024;
// Render-stream kinds of the effects filter: its stereo input, and a sound buffer.
const ULONG kStreamKindStereoInput = 5;
const ULONG kStreamKindSoundBuffer = 3;

struct MonitorOutputRing {
    PUCHAR Buffer;
    ULONG Size;
    LONG Mark;  // -1 until the first block
    DspFormatHead Format;
};

struct CInputMonitorStream {
    RecordConsumer Consumer;  // first: what the record mixer calls
    PDMACHANNEL Dma;
    PMINIPORTWAVECYCLICSTREAM RenderStream;
    PSERVICEGROUP ServiceGroup;
    MonitorOutputRing Output;
    PRECORDTAP Tap;  // not referenced
    CAnalogMiniport *Miniport;
    SrcOutputDescriptor Staging;
    LONG StagingRead;
    IDspObject *volatile Converter;
    WAVEFORMATEX MonitorFormat;
    WAVEFORMATEX MixerFormat;
};

// DISPATCH_LEVEL: Bytes from the staging read offset into the render buffer at Offset.
void CopyFromStaging(CInputMonitorStream *Record, ULONG Offset, ULONG Bytes) {
    const ULONG size = ULONG(Record->Staging.RingSize);
    while (Bytes > 0 && size != 0) {
        ULONG chunk = size - ULONG(Record->StagingRead);
        if (chunk > Bytes) chunk = Bytes;
        Record->Dma->CopyTo(Record->Output.Buffer + Offset, Record->Staging.RingBase + Record->StagingRead, chunk);
        Record->StagingRead = LONG((ULONG(Record->StagingRead) + chunk) % size);
        Offset += chunk;
        Bytes -= chunk;
    }
}

// DISPATCH_LEVEL, in the record mixer's tick.
void OnData(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes) {
    CInputMonitorStream *record = static_cast<CInputMonitorStream *>(Consumer->Context);
    IDspObject *converter = record->Converter;
    if (converter == NULL || record->RenderStream == NULL || record->Output.Size == 0) return;
    ULONG position = 0;
    record->RenderStream->GetPosition(&position);
    const ULONG p = position % record->Output.Size;
    if (record->Output.Mark == -1) {
        // The first block only starts the timing.
        record->Output.Mark = LONG(p);
        return;
    }
    const ULONG frameBytes = 2 * (record->MixerFormat.wBitsPerSample / 8);
    if (frameBytes == 0) return;
    const LONG size = record->Staging.RingSize;
    const LONG w0 = record->Staging.WriteOffset;
    converter->Process(Data, Bytes / frameBytes);
    LONG w1 = record->Staging.WriteOffset;
    if (w1 <= w0 && Bytes >= frameBytes) w1 += size;

    const ULONG mark = ULONG(record->Output.Mark);
    ULONG first, second;
    if (p >= mark) {
        first = p - mark;
        second = 0;
    } else {
        first = record->Output.Size - mark;
        second = p;
    }
    const LONG r = record->StagingRead;
    if (r < w1 && r + LONG(first + second) > w1) {
        // Only what the staging ring holds is copied; the mark advances by that much.
        const ULONG excess = ULONG(r + LONG(first + second) - w1);
        if (excess <= second) {
            second -= excess;
        } else {
            first -= excess - second;
            second = 0;
        }
        record->Output.Mark = LONG((mark + first + second) % record->Output.Size);
    } else {
        record->Output.Mark = LONG(p);
    }
    CopyFromStaging(record, mark, first);
    CopyFromStaging(record, 0, second);
}

// PASSIVE_LEVEL, under the analog miniport's mutex.
NTSTATUS OnFormatChange(RecordConsumer *Consumer, PWAVEFORMATEX Format) {
    PAGED_CODE();
    CInputMonitorStream *record = static_cast<CInputMonitorStream *>(Consumer->Context);
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (Format->nSamplesPerSec == record->MixerFormat.nSamplesPerSec &&
        Format->wBitsPerSample == record->MixerFormat.wBitsPerSample)
        return STATUS_SUCCESS;
    IDspObject *converter = NULL;
    NTSTATUS ntStatus = NewMixerConverter(Format, record->MixerFormat.wFormatTag, &record->Staging, &converter);
    RtlZeroMemory(record->Staging.RingBase, record->Staging.RingSize);
    record->Staging.WriteOffset = 0;
    record->StagingRead = record->Staging.RingSize - LONG(kMonitorLeadBytes);
    if (NT_SUCCESS(ntStatus)) {
        record->Output.Mark = -1;
        IDspObject *old = static_cast<IDspObject *>(
            InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&record->Converter), converter));
        if (old != NULL) old->Release();
        record->MixerFormat.nSamplesPerSec = Format->nSamplesPerSec;
        record->MixerFormat.wBitsPerSample = Format->wBitsPerSample;
        record->MixerFormat.nChannels = Format->nChannels;
    }
    return ntStatus;
}

const RecordConsumerRoutines kMonitorRoutines = {OnData, OnFormatChange};

void Stop(CInputMonitorStream *Record) {
    PAGED_CODE();
    if (Record->Tap != NULL) Record->Tap->StopConsumer(&Record->Consumer);
    if (Record->RenderStream != NULL) {
        Record->RenderStream->SetState(KSSTATE_ACQUIRE);
        Record->RenderStream->SetState(KSSTATE_PAUSE);
        Record->RenderStream->SetState(KSSTATE_STOP);
    }
    PRECORDMIXER mixer = static_cast<PRECORDMIXER>(Record->Miniport->RecordMixer());
    if (mixer != NULL) mixer->UnregisterConsumer(&Record->Consumer);
    Record->Tap = NULL;
    if (Record->ServiceGroup != NULL) Record->ServiceGroup->Release();
    if (Record->Dma != NULL) Record->Dma->Release();
    if (Record->RenderStream != NULL) Record->RenderStream->Release();
    Record->ServiceGroup = NULL;
    Record->Dma = NULL;
    Record->RenderStream = NULL;
    if (Record->Staging.RingBase != NULL) ExFreePoolWithTag(Record->Staging.RingBase, kMonitorStagingPoolTag);
    Record->Staging.RingBase = NULL;
    Record->Staging.RingSize = 0;
    IDspObject *converter = static_cast<IDspObject *>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&Record->Converter), NULL));
    if (converter != NULL) converter->Release();
}

NTSTATUS Start(CInputMonitorStream *Record, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    PUNKNOWN stream = NULL;
    PRECORDMIXER mixer = NULL;
    IDspObject *converter = NULL;
    LONG source = 0;
    Record->Consumer.Routines = &kMonitorRoutines;
    Record->Consumer.Context = Record;
    Record->MonitorFormat = *Format;
    CopyFormatHead(&Record->Staging.Format, Format);

    ULONG staging = Format->nSamplesPerSec * 2 * (Format->wBitsPerSample / 8) / 40;
    staging = staging / 4 * 4;
    Record->Staging.RingBase =
        static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, staging, kMonitorStagingPoolTag));
    if (Record->Staging.RingBase == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(Record->Staging.RingBase, staging);
    Record->Staging.RingSize = LONG(staging);
    Record->Staging.WriteOffset = 0;
    Record->StagingRead = LONG(staging) - LONG(kMonitorLeadBytes);
    Record->Output.Format = Record->Staging.Format;

    source = Record->Miniport->RecordSource();
    if (source < 0) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    {
        WAVEFORMATEX format = *Format;
        const ULONG kind = source == 4 || source == 11 ? kStreamKindStereoInput : kStreamKindSoundBuffer;
        ntStatus = static_cast<IMiniportInternal *>(Record->Miniport)
                       ->NewInternalStream(&stream, &Record->Dma, &Record->ServiceGroup, &format, FALSE, kind, 0);
    }
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = stream->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID *>(&Record->RenderStream));
    stream->Release();
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = Record->Dma->AllocateBuffer(kMonitorRenderBytes, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    Record->Output.Size = Record->Dma->BufferSize();
    Record->Output.Buffer = static_cast<PUCHAR>(Record->Dma->SystemAddress());
    Record->Output.Mark = -1;

    Record->RenderStream->SetState(KSSTATE_PAUSE);
    Record->RenderStream->SetState(KSSTATE_ACQUIRE);
    Record->RenderStream->SetState(KSSTATE_RUN);

    mixer = static_cast<PRECORDMIXER>(Record->Miniport->RecordMixer());
    if (mixer == NULL) {
        ntStatus = STATUS_UNSUCCESSFUL;
        goto Done;
    }
    RtlZeroMemory(&Record->MixerFormat, sizeof(Record->MixerFormat));
    ntStatus = mixer->RegisterConsumer(&Record->Consumer, &Record->MixerFormat);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = mixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&Record->Tap));
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = NewMixerConverter(&Record->MixerFormat, Record->MixerFormat.wFormatTag, &Record->Staging, &converter);
    if (NT_SUCCESS(ntStatus)) {
        Record->Converter = converter;
        Record->Tap->StartConsumer(&Record->Consumer);
    }
    // The record keeps the bare pointer: the mixer outlives it.
    Record->Tap->Release();

Done:
    if (!NT_SUCCESS(ntStatus)) Stop(Record);
    return ntStatus;
}

CInputMonitorStream *&MonitorOf(CAnalogMiniport *Miniport) {
    return *reinterpret_cast<CInputMonitorStream **>(Miniport->InputMonitorSlot());
}

void FreeMonitor(CAnalogMiniport *Miniport) {
    CInputMonitorStream *&monitor = MonitorOf(Miniport);
    if (monitor == NULL) return;
    Stop(monitor);
    ExFreePoolWithTag(monitor, kInputMonitorPoolTag);
    monitor = NULL;
}

}  // namespace

NTSTATUS UpdateAnalogInputMonitor(CAnalogMiniport *Miniport) {
    PAGED_CODE();
    const LONG source = Miniport->RecordSource();
    if (source < 1 || source > 11) return STATUS_SUCCESS;
    const ULONG monitorId = Miniport->MonitorSwitchOf(source);
    CControlNode *monitorNode = monitorId != 0 ? Miniport->FindControlNode(monitorId) : NULL;
    if (monitorId != 0 && monitorNode == NULL) return STATUS_SUCCESS;
    const BOOLEAN switchedOn = monitorNode != NULL && monitorNode->GetChannelValue(kChannelLeft) != 0;
    const LONG mode = Miniport->MonitorMode();
    const BOOLEAN wanted = mode == 1 || (mode != 0 && switchedOn);
    if (!wanted) {
        FreeMonitor(Miniport);
        return STATUS_SUCCESS;
    }

    WAVEFORMATEX format = {};
    WAVEFORMATEXTENSIBLE mix = {};
    ULONG rate = 48000;
    if (NT_SUCCESS(Miniport->GetEngineMixFormat(&mix, NULL)) && mix.Format.nSamplesPerSec == 44100) rate = 44100;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 4 * rate;

    CInputMonitorStream *&monitor = MonitorOf(Miniport);
    if (monitor != NULL) {
        Stop(monitor);
    } else {
        monitor = static_cast<CInputMonitorStream *>(
            ExAllocatePoolWithTag(NonPagedPoolCacheAligned, sizeof(CInputMonitorStream), kInputMonitorPoolTag));
        if (monitor == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        RtlZeroMemory(monitor, sizeof(*monitor));
        monitor->Miniport = Miniport;
    }
    const NTSTATUS ntStatus = Start(monitor, &format);
    if (!NT_SUCCESS(ntStatus)) FreeMonitor(Miniport);
    return ntStatus;
}

void DestroyAnalogInputMonitor(CAnalogMiniport *Miniport) {
    PAGED_CODE();
    FreeMonitor(Miniport);
}
