// CRenderPump and CEngineOutputStream: from the effects filter's mix to the analog output node.
//
// The filter's output stream renders into the engine output stream's ring when the output node
// pulls (GetData); the ring holds frames of the filter's format, so GetData hands out pointers
// into it and nothing is copied or allocated on the render path.
#include "render_pump.h"

#include <stdunk.h>

#include "ac3_spdif_encoder.h"
#include "device_extension.h"
#include "driver_interfaces.h"
#include "effects_filter_interfaces.h"

namespace {

const USHORT kFormatTagAc3Spdif = 0x0092;
const USHORT kFormatTagDtsSpdif = 0x0008;

BOOLEAN IsStreamChannelCount(ULONG Channels) {
    return Channels == 2 || Channels == 4 || Channels == 6 || Channels == 8;
}

class CRenderPump;

class CEngineOutputStream : public IStreamNode,
                            public CBlockSinkBase,
                            public INodeControl,
                            public IStreamDataSource,
                            public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CEngineOutputStream(PANALOGRENDEROWNER Owner, CRenderPump *Pump, PSTREAMNODE Downstream);
    ~CEngineOutputStream() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Attach(REFIID Iid, IBlockSink *Node) override;
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }

    // IBlockSink: only Connect is served.
    STDMETHODIMP_(NTSTATUS) Connect(INodeControl *Control) override;

    // INodeControl: forwarded to the downstream's control.
    STDMETHODIMP_(NTSTATUS) Start() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;
    STDMETHODIMP_(NTSTATUS) Update() override;
    STDMETHODIMP_(NTSTATUS) SetFrequency(ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) SetVolume(PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) Realign(ULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) Attach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Detach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG Frames) override;

    // IStreamDataSource
    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) override;

private:
    NTSTATUS InsertEncoderStage(USHORT Tag);
    void FreeRing();

    PANALOGRENDEROWNER owner;
    CRenderPump *pump;
    PSTREAMNODE downstream;              // referenced
    PBLOCKSINK renderNode;              // the filter's output stream, not referenced
    PNODECONTROL downstreamControl;  // referenced
    PRENDERMONITOR renderMonitor;        // referenced, may be null
    PUCHAR ring;
    ULONG ringSize;
    ULONG position;
    ULONG inputFrameBytes;
    ULONG outputFrameBytes;
    WAVEFORMATEX inputFormat;
    WAVEFORMATEX outputFormat;
    BOOLEAN running;
    BOOLEAN opened;
};

class CRenderPump : public IRenderPump, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRenderPump(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
        owner = NULL;
        currentStream = NULL;
        KeInitializeSpinLock(&lock);
    }
    ~CRenderPump() override {
        if (owner != NULL) owner->ReleaseRenderOwner();
    }
    void SetOwner(PANALOGRENDEROWNER Owner) { owner = Owner; }
    // The stream tells the pump that it is gone.
    void ForgetStream(CEngineOutputStream *Stream) {
        if (currentStream == Stream) currentStream = NULL;
    }

    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG Kind, PVOID *Control, PUNKNOWN Source, PVOID Format,
                                               ULONG_PTR Context) override;
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override;
    STDMETHODIMP_(NTSTATUS) Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Reserved9() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Reserved10() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Reserved13() override { return STATUS_SUCCESS; }

private:
    PANALOGRENDEROWNER owner;             // not referenced
    CEngineOutputStream *currentStream;   // not referenced
    KSPIN_LOCK lock;
};

// ---- CRenderPump ------------------------------------------------------------------------------

STDMETHODIMP_(NTSTATUS) CRenderPump::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IRenderPump)) {
        *Interface = PVOID(static_cast<IRenderPump *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CRenderPump::CreateOutputStream(ULONG Kind, PVOID *Control, PUNKNOWN Source, PVOID Format,
                                                        ULONG_PTR) {
    PAGED_CODE();
    if (Kind != 1) return STATUS_NOT_IMPLEMENTED;
    if (Control == NULL || Source == NULL || Format == NULL) return STATUS_INVALID_PARAMETER;
    *Control = NULL;
    if (owner->IsOutputStreamOpen() || currentStream != NULL) return STATUS_UNSUCCESSFUL;

    WAVEFORMATEX format;
    RtlCopyMemory(&format, Format, sizeof(format));
    const ULONG rate = format.nSamplesPerSec;
    if (rate != 44100 && rate != 48000 && rate != 96000 && rate != 192000) return STATUS_UNSUCCESSFUL;
    if (!IsStreamChannelCount(format.nChannels)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE downstream = owner->GetStreamNode();
    if (downstream == NULL) return STATUS_UNSUCCESSFUL;

    CEngineOutputStream *stream =
        new (NonPagedPool, kEngineOutputStreamPoolTag) CEngineOutputStream(owner, this, downstream);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    stream->AddRef();
    NTSTATUS ntStatus = stream->Open(&format);
    if (NT_SUCCESS(ntStatus)) {
        currentStream = stream;
        PBLOCKSINK renderNode = NULL;
        ntStatus = Source->QueryInterface(IID_IBlockSink, reinterpret_cast<PVOID *>(&renderNode));
        if (NT_SUCCESS(ntStatus)) {
            ntStatus = stream->Attach(IID_IBlockSink, renderNode);
            renderNode->Release();
        }
    }
    if (NT_SUCCESS(ntStatus)) {
        // The filter's output stream keeps the stream from here on; the control handed out is
        // borrowed from it.
        *Control = PVOID(static_cast<INodeControl *>(stream));
    }
    stream->Release();
    return ntStatus;
}

// DISPATCH_LEVEL: the output node's timer tick, or a first stream's position request.
STDMETHODIMP_(NTSTATUS) CRenderPump::RenderPeriod() {
    KIRQL oldIrql;
    KeAcquireSpinLock(&lock, &oldIrql);
    LARGE_INTEGER noWait;
    noWait.QuadPart = 0;
    PKMUTEX mutex = owner->GetMutex();
    if (KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, &noWait) == STATUS_SUCCESS) {
        IEffectsFilter *filter = owner->GetEffectsFilter();
        if (owner->IsEngineStarted() && filter != NULL) filter->RenderPeriod();
        KeReleaseMutex(mutex, FALSE);
    }
    KeReleaseSpinLock(&lock, oldIrql);
    return STATUS_SUCCESS;
}

// ---- CEngineOutputStream ----------------------------------------------------------------------

CEngineOutputStream::CEngineOutputStream(PANALOGRENDEROWNER Owner, CRenderPump *Pump, PSTREAMNODE Downstream)
    : CUnknown(NULL) {
    owner = Owner;
    pump = Pump;
    downstream = Downstream;
    downstream->AddRef();
    renderNode = NULL;
    downstreamControl = NULL;
    renderMonitor = NULL;
    ring = NULL;
    ringSize = 0;
    position = 0;
    inputFrameBytes = 0;
    outputFrameBytes = 0;
    RtlZeroMemory(&inputFormat, sizeof(inputFormat));
    RtlZeroMemory(&outputFormat, sizeof(outputFormat));
    running = FALSE;
    opened = FALSE;
}

CEngineOutputStream::~CEngineOutputStream() {
    PAGED_CODE();
    if (renderMonitor != NULL) {
        WAVEFORMATEX gone = inputFormat;
        gone.wFormatTag = kFormatTagNoOutputStream;
        renderMonitor->SetFormat(&gone);
        renderMonitor->Release();
        renderMonitor = NULL;
    }
    pump->ForgetStream(this);
    if (downstream != NULL) {
        PSOURCELINK link = NULL;
        if (NT_SUCCESS(downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link)))) {
            link->SetSource(NULL);
            link->Release();
        }
        downstream->Attach(IID_IBlockSink, NULL);
        if (opened) downstream->Close();
        downstream->Release();
        downstream = NULL;
    }
    // The downstream's detach gives its control back; one kept after a failed detach goes here.
    if (downstreamControl != NULL) {
        downstreamControl->Release();
        downstreamControl = NULL;
    }
    FreeRing();
    if (opened) owner->SetOutputStreamOpen(FALSE);
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IStreamNode)) {
        *Interface = PVOID(static_cast<IStreamNode *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IBlockSink)) {
        *Interface = PVOID(static_cast<IBlockSink *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_INodeControl)) {
        *Interface = PVOID(static_cast<INodeControl *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IStreamDataSource)) {
        *Interface = PVOID(static_cast<IStreamDataSource *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

void CEngineOutputStream::FreeRing() {
    if (ring != NULL) ExFreePoolWithTag(ring, kEngineOutputRingPoolTag);
    ring = NULL;
    ringSize = 0;
}

// Puts an S/PDIF encoder stage in front of the current downstream; the stage takes the filter's
// format and presents the bitstream format behind itself.
NTSTATUS CEngineOutputStream::InsertEncoderStage(USHORT Tag) {
    if (Tag == kFormatTagDtsSpdif) {
        DbgPrint("klevra: DTS encoder stage not built in\n");
        return STATUS_NOT_IMPLEMENTED;
    }
    PSTREAMNODE below = NULL;
    NTSTATUS ntStatus = downstream->QueryInterface(IID_IStreamNode, reinterpret_cast<PVOID *>(&below));
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE stage = NULL;
    ntStatus = NewAc3SpdifEncoder(&stage, below);
    below->Release();
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE stageNode = NULL;
    ntStatus = stage->QueryInterface(IID_IStreamNode, reinterpret_cast<PVOID *>(&stageNode));
    stage->Release();
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    downstream->Release();
    downstream = stageNode;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    position = 0;
    renderNode = NULL;
    RtlZeroMemory(&outputFormat, sizeof(outputFormat));
    RtlCopyMemory(&inputFormat, Format, sizeof(inputFormat));
    if (!IsStreamChannelCount(inputFormat.nChannels)) return STATUS_INVALID_PARAMETER;

    inputFrameBytes = ULONG(inputFormat.wBitsPerSample / 8) * inputFormat.nChannels;
    const ULONG size = RenderRingBytes(inputFrameBytes, inputFormat.nSamplesPerSec);
    ring = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, size, kEngineOutputRingPoolTag));
    if (ring == NULL) return STATUS_INVALID_PARAMETER;
    RtlZeroMemory(ring, size);
    ringSize = size;

    NTSTATUS ntStatus = owner->GetMixFormat(&outputFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;

    {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(owner->GetDeviceObject());
        IMiniportInternal *waveIn = record != NULL ? record->miniportInternal[DeviceSlotWaveIn] : NULL;
        if (waveIn != NULL &&
            NT_SUCCESS(waveIn->QueryInterface(IID_IRenderMonitor, reinterpret_cast<PVOID *>(&renderMonitor)))) {
            renderMonitor->SetFormat(&inputFormat);
        }
    }

    if (outputFormat.wFormatTag == kFormatTagAc3Spdif || outputFormat.wFormatTag == kFormatTagDtsSpdif) {
        ntStatus = InsertEncoderStage(outputFormat.wFormatTag);
        if (!NT_SUCCESS(ntStatus)) goto Fail;
        const USHORT tag = outputFormat.wFormatTag;
        outputFormat = inputFormat;
        if (tag == kFormatTagDtsSpdif && outputFormat.wBitsPerSample == 24) {
            outputFormat.wBitsPerSample = 16;
            outputFormat.nBlockAlign = USHORT(2 * outputFormat.nChannels);
            outputFormat.nAvgBytesPerSec = outputFormat.nSamplesPerSec * outputFormat.nBlockAlign;
        }
    }

    ntStatus = downstream->Open(&outputFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    opened = TRUE;

    {
        PSOURCELINK link = NULL;
        ntStatus = downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link));
        if (NT_SUCCESS(ntStatus)) {
            ntStatus = link->SetSource(static_cast<IStreamDataSource *>(this));
            link->Release();
        }
        if (!NT_SUCCESS(ntStatus)) goto Fail;
    }

    if (outputFormat.nSamplesPerSec != inputFormat.nSamplesPerSec) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Fail;
    }
    outputFrameBytes = ULONG(outputFormat.wBitsPerSample / 8) * outputFormat.nChannels;
    owner->SetOutputStreamOpen(TRUE);
    return STATUS_SUCCESS;

Fail:
    if (opened) {
        PSOURCELINK link = NULL;
        if (NT_SUCCESS(downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link)))) {
            link->SetSource(NULL);
            link->Release();
        }
        downstream->Close();
        opened = FALSE;
    }
    if (renderMonitor != NULL) {
        renderMonitor->Release();
        renderMonitor = NULL;
    }
    FreeRing();
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Attach(REFIID Iid, IBlockSink *Node) {
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink)) return STATUS_UNSUCCESSFUL;
    renderNode = Node;
    if (Node == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = Node->Connect(static_cast<INodeControl *>(this));
    if (!NT_SUCCESS(ntStatus)) {
        renderNode = NULL;
        return ntStatus;
    }
    return downstream->Attach(IID_IBlockSink, static_cast<IBlockSink *>(this));
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Connect(INodeControl *Control) {
    if ((Control != NULL) == (downstreamControl != NULL)) return STATUS_UNSUCCESSFUL;
    if (Control != NULL) {
        Control->AddRef();
        downstreamControl = Control;
    } else {
        downstreamControl->Release();
        downstreamControl = NULL;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Start() {
    if (downstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = downstreamControl->Start();
    if (NT_SUCCESS(ntStatus)) running = TRUE;
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Stop() {
    if (downstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = downstreamControl->Stop();
    if (NT_SUCCESS(ntStatus)) running = FALSE;
    return ntStatus;
}

// DISPATCH_LEVEL
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Update() {
    return downstreamControl != NULL ? downstreamControl->Update() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::GetPosition(PULONG Frames) {
    if (downstreamControl == NULL) {
        if (Frames != NULL) *Frames = 0;
        return STATUS_UNSUCCESSFUL;
    }
    return downstreamControl->GetPosition(Frames);
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Realign(ULONG Frames) {
    if (downstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = downstreamControl->Realign(Frames);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PSTREAMBUFFERINFO info = NULL;
    if (NT_SUCCESS(downstream->QueryInterface(IID_IStreamBufferInfo, reinterpret_cast<PVOID *>(&info)))) {
        ULONG bytes = 0;
        if (NT_SUCCESS(info->GetPosition(&bytes)) && outputFrameBytes != 0 && ringSize != 0) {
            position = ULONG(ULONGLONG(bytes / outputFrameBytes) * inputFrameBytes % ringSize);
        }
        info->Release();
    }
    return ntStatus;
}

// DISPATCH_LEVEL
STDMETHODIMP_(BOOL) CEngineOutputStream::HasRoom(ULONG Frames) {
    return downstreamControl != NULL ? downstreamControl->HasRoom(Frames) : 0;
}

// DISPATCH_LEVEL, inside the render period.
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) {
    *Data1 = NULL;
    *Length1 = 0;
    *Data2 = NULL;
    *Length2 = 0;
    if (renderNode == NULL || ring == NULL) return STATUS_UNSUCCESSFUL;
    const ULONG old = position;
    ULONG next = position;
    const NTSTATUS ntStatus = renderNode->Render(ring, ringSize, &next);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    position = next;
    if (next >= old) {
        *Data1 = ring + old;
        *Length1 = next - old;
    } else {
        *Data1 = ring + old;
        *Length1 = ringSize - old;
        *Data2 = ring;
        *Length2 = next;
    }
    if (renderMonitor != NULL) {
        if (*Length1 != 0) renderMonitor->WriteData(*Data1, *Length1);
        if (*Length2 != 0) renderMonitor->WriteData(*Data2, *Length2);
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NewRenderPump(PRENDERPUMP *Pump, PANALOGRENDEROWNER Owner) {
    PAGED_CODE();
    if (Pump == NULL || Owner == NULL) return STATUS_INVALID_PARAMETER;
    *Pump = NULL;
    CRenderPump *pump = new (NonPagedPool, kRenderPumpPoolTag) CRenderPump(NULL);
    if (pump == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    pump->SetOwner(Owner);
    pump->AddRef();
    *Pump = static_cast<IRenderPump *>(pump);
    return STATUS_SUCCESS;
}
