// CRenderPump and CEngineOutputStream: from the effects filter's mix to the analog output node.
//
// The filter's output stream renders into the engine output stream's ring when the output node
// pulls (GetData); the ring holds frames of the filter's format, so GetData hands out pointers
// into it and nothing is copied or allocated on the render path.
#include "render_pump.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "ac3_spdif_encoder.h"
#include "dts_spdif_encoder.h"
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

    PANALOGRENDEROWNER m_Owner;
    CRenderPump *m_Pump;
    PSTREAMNODE m_Downstream;          // referenced
    PBLOCKSINK m_RenderNode;           // the filter's output stream, not referenced
    PNODECONTROL m_DownstreamControl;  // referenced
    PRENDERMONITOR m_RenderMonitor;    // referenced, may be null
    PUCHAR m_Ring;
    ULONG m_RingSize;
    ULONG m_Position;
    ULONG m_InputFrameBytes;
    ULONG m_OutputFrameBytes;
    WAVEFORMATEX m_InputFormat;
    WAVEFORMATEX m_OutputFormat;
    BOOLEAN m_Running;
    BOOLEAN m_Opened;
};

class CRenderPump : public IRenderPump, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRenderPump(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
        m_Owner = NULL;
        m_CurrentStream = NULL;
        KeInitializeSpinLock(&m_Lock);
    }
    ~CRenderPump() override {
        if (m_Owner != NULL) m_Owner->ReleaseRenderOwner();
    }
    void SetOwner(PANALOGRENDEROWNER Owner) { m_Owner = Owner; }
    // The stream tells the pump that it is gone.
    void ForgetStream(CEngineOutputStream *Stream) {
        if (m_CurrentStream == Stream) m_CurrentStream = NULL;
    }

    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG Kind, PVOID *Control, PUNKNOWN Source, PVOID Format,
                                               ULONG_PTR Context) override;
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override;
    DECLARE_RENDER_PUMP_RESERVED_SLOTS()

private:
    PANALOGRENDEROWNER m_Owner;            // not referenced
    CEngineOutputStream *m_CurrentStream;  // not referenced
    KSPIN_LOCK m_Lock;
};

// ---- CRenderPump ------------------------------------------------------------------------------

STDMETHODIMP_(NTSTATUS) CRenderPump::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRenderPump, PVOID(static_cast<IRenderPump *>(this))});
}

STDMETHODIMP_(NTSTATUS) CRenderPump::CreateOutputStream(ULONG Kind, PVOID *Control, PUNKNOWN Source, PVOID Format,
                                                        ULONG_PTR) {
    PAGED_CODE();
    if (Kind != 1) return STATUS_NOT_IMPLEMENTED;
    if (Control == NULL || Source == NULL || Format == NULL) return STATUS_INVALID_PARAMETER;
    *Control = NULL;
    if (m_Owner->IsOutputStreamOpen() || m_CurrentStream != NULL) return STATUS_UNSUCCESSFUL;

    WAVEFORMATEX format;
    RtlCopyMemory(&format, Format, sizeof(format));
    const ULONG rate = format.nSamplesPerSec;
    if (rate != 44100 && rate != 48000 && rate != 96000 && rate != 192000) return STATUS_UNSUCCESSFUL;
    if (!IsStreamChannelCount(format.nChannels)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE downstream = m_Owner->GetStreamNode();
    if (downstream == NULL) return STATUS_UNSUCCESSFUL;

    CEngineOutputStream *stream =
        new (NonPagedPool, kEngineOutputStreamPoolTag) CEngineOutputStream(m_Owner, this, downstream);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    stream->AddRef();
    NTSTATUS ntStatus = stream->Open(&format);
    if (NT_SUCCESS(ntStatus)) {
        m_CurrentStream = stream;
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
    KeAcquireSpinLock(&m_Lock, &oldIrql);
    LARGE_INTEGER noWait;
    noWait.QuadPart = 0;
    PKMUTEX mutex = m_Owner->GetMutex();
    if (KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, &noWait) == STATUS_SUCCESS) {
        IEffectsFilter *filter = m_Owner->GetEffectsFilter();
        if (m_Owner->IsEngineStarted() && filter != NULL) filter->RenderPeriod();
        KeReleaseMutex(mutex, FALSE);
    }
    KeReleaseSpinLock(&m_Lock, oldIrql);
    return STATUS_SUCCESS;
}

// ---- CEngineOutputStream ----------------------------------------------------------------------

CEngineOutputStream::CEngineOutputStream(PANALOGRENDEROWNER Owner, CRenderPump *Pump, PSTREAMNODE Downstream)
    : CUnknown(NULL) {
    m_Owner = Owner;
    m_Pump = Pump;
    m_Downstream = Downstream;
    m_Downstream->AddRef();
    m_RenderNode = NULL;
    m_DownstreamControl = NULL;
    m_RenderMonitor = NULL;
    m_Ring = NULL;
    m_RingSize = 0;
    m_Position = 0;
    m_InputFrameBytes = 0;
    m_OutputFrameBytes = 0;
    RtlZeroMemory(&m_InputFormat, sizeof(m_InputFormat));
    RtlZeroMemory(&m_OutputFormat, sizeof(m_OutputFormat));
    m_Running = FALSE;
    m_Opened = FALSE;
}

CEngineOutputStream::~CEngineOutputStream() {
    PAGED_CODE();
    if (m_RenderMonitor != NULL) {
        WAVEFORMATEX gone = m_InputFormat;
        gone.wFormatTag = kFormatTagNoOutputStream;
        m_RenderMonitor->SetFormat(&gone);
        m_RenderMonitor->Release();
        m_RenderMonitor = NULL;
    }
    m_Pump->ForgetStream(this);
    if (m_Downstream != NULL) {
        PSOURCELINK link = NULL;
        if (NT_SUCCESS(m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link)))) {
            link->SetSource(NULL);
            link->Release();
        }
        m_Downstream->Attach(IID_IBlockSink, NULL);
        if (m_Opened) m_Downstream->Close();
        m_Downstream->Release();
        m_Downstream = NULL;
    }
    // The downstream's detach gives its control back; one kept after a failed detach goes here.
    if (m_DownstreamControl != NULL) {
        m_DownstreamControl->Release();
        m_DownstreamControl = NULL;
    }
    FreeRing();
    if (m_Opened) m_Owner->SetOutputStreamOpen(FALSE);
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IStreamNode, PVOID(static_cast<IStreamNode *>(this))},
                            InterfaceFace{&IID_IBlockSink, PVOID(static_cast<IBlockSink *>(this))},
                            InterfaceFace{&IID_INodeControl, PVOID(static_cast<INodeControl *>(this))},
                            InterfaceFace{&IID_IStreamDataSource, PVOID(static_cast<IStreamDataSource *>(this))});
}

void CEngineOutputStream::FreeRing() {
    if (m_Ring != NULL) ExFreePoolWithTag(m_Ring, kEngineOutputRingPoolTag);
    m_Ring = NULL;
    m_RingSize = 0;
}

// Puts an S/PDIF encoder stage in front of the current downstream; the stage takes the filter's
// format and presents the bitstream format behind itself.
NTSTATUS CEngineOutputStream::InsertEncoderStage(USHORT Tag) {
    PSTREAMNODE below = NULL;
    NTSTATUS ntStatus = m_Downstream->QueryInterface(IID_IStreamNode, reinterpret_cast<PVOID *>(&below));
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE stage = NULL;
    ntStatus = Tag == kFormatTagDtsSpdif ? NewDtsSpdifEncoder(&stage, below) : NewAc3SpdifEncoder(&stage, below);
    below->Release();
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    PSTREAMNODE stageNode = NULL;
    ntStatus = stage->QueryInterface(IID_IStreamNode, reinterpret_cast<PVOID *>(&stageNode));
    stage->Release();
    if (!NT_SUCCESS(ntStatus)) return STATUS_UNSUCCESSFUL;
    m_Downstream->Release();
    m_Downstream = stageNode;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    m_Position = 0;
    m_RenderNode = NULL;
    RtlZeroMemory(&m_OutputFormat, sizeof(m_OutputFormat));
    RtlCopyMemory(&m_InputFormat, Format, sizeof(m_InputFormat));
    if (!IsStreamChannelCount(m_InputFormat.nChannels)) return STATUS_INVALID_PARAMETER;

    m_InputFrameBytes = ULONG(m_InputFormat.wBitsPerSample / 8) * m_InputFormat.nChannels;
    const ULONG size = RenderRingBytes(m_InputFrameBytes, m_InputFormat.nSamplesPerSec);
    m_Ring = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, size, kEngineOutputRingPoolTag));
    if (m_Ring == NULL) return STATUS_INVALID_PARAMETER;
    RtlZeroMemory(m_Ring, size);
    m_RingSize = size;

    NTSTATUS ntStatus = m_Owner->GetMixFormat(&m_OutputFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;

    {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_Owner->GetDeviceObject());
        IMiniportInternal *waveIn = record != NULL ? record->MiniportInternal[kDeviceSlotWaveIn] : NULL;
        if (waveIn != NULL &&
            NT_SUCCESS(waveIn->QueryInterface(IID_IRenderMonitor, reinterpret_cast<PVOID *>(&m_RenderMonitor)))) {
            m_RenderMonitor->SetFormat(&m_InputFormat);
        }
    }

    if (m_OutputFormat.wFormatTag == kFormatTagAc3Spdif || m_OutputFormat.wFormatTag == kFormatTagDtsSpdif) {
        ntStatus = InsertEncoderStage(m_OutputFormat.wFormatTag);
        if (!NT_SUCCESS(ntStatus)) goto Fail;
        const USHORT tag = m_OutputFormat.wFormatTag;
        m_OutputFormat = m_InputFormat;
        if (tag == kFormatTagDtsSpdif && m_OutputFormat.wBitsPerSample == 24) {
            m_OutputFormat.wBitsPerSample = 16;
            m_OutputFormat.nBlockAlign = USHORT(2 * m_OutputFormat.nChannels);
            m_OutputFormat.nAvgBytesPerSec = m_OutputFormat.nSamplesPerSec * m_OutputFormat.nBlockAlign;
        }
    }

    ntStatus = m_Downstream->Open(&m_OutputFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    m_Opened = TRUE;

    {
        PSOURCELINK link = NULL;
        ntStatus = m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link));
        if (NT_SUCCESS(ntStatus)) {
            ntStatus = link->SetSource(static_cast<IStreamDataSource *>(this));
            link->Release();
        }
        if (!NT_SUCCESS(ntStatus)) goto Fail;
    }

    if (m_OutputFormat.nSamplesPerSec != m_InputFormat.nSamplesPerSec) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Fail;
    }
    m_OutputFrameBytes = ULONG(m_OutputFormat.wBitsPerSample / 8) * m_OutputFormat.nChannels;
    m_Owner->SetOutputStreamOpen(TRUE);
    return STATUS_SUCCESS;

Fail:
    if (m_Opened) {
        PSOURCELINK link = NULL;
        if (NT_SUCCESS(m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link)))) {
            link->SetSource(NULL);
            link->Release();
        }
        m_Downstream->Close();
        m_Opened = FALSE;
    }
    if (m_RenderMonitor != NULL) {
        m_RenderMonitor->Release();
        m_RenderMonitor = NULL;
    }
    FreeRing();
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Attach(REFIID Iid, IBlockSink *Node) {
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink)) return STATUS_UNSUCCESSFUL;
    m_RenderNode = Node;
    if (Node == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = Node->Connect(static_cast<INodeControl *>(this));
    if (!NT_SUCCESS(ntStatus)) {
        m_RenderNode = NULL;
        return ntStatus;
    }
    return m_Downstream->Attach(IID_IBlockSink, static_cast<IBlockSink *>(this));
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Connect(INodeControl *Control) {
    if ((Control != NULL) == (m_DownstreamControl != NULL)) return STATUS_UNSUCCESSFUL;
    if (Control != NULL) {
        Control->AddRef();
        m_DownstreamControl = Control;
    } else {
        m_DownstreamControl->Release();
        m_DownstreamControl = NULL;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Start() {
    if (m_DownstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = m_DownstreamControl->Start();
    if (NT_SUCCESS(ntStatus)) m_Running = TRUE;
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Stop() {
    if (m_DownstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    const NTSTATUS ntStatus = m_DownstreamControl->Stop();
    if (NT_SUCCESS(ntStatus)) m_Running = FALSE;
    return ntStatus;
}

// DISPATCH_LEVEL
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Update() {
    return m_DownstreamControl != NULL ? m_DownstreamControl->Update() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::GetPosition(PULONG Frames) {
    if (m_DownstreamControl == NULL) {
        if (Frames != NULL) *Frames = 0;
        return STATUS_UNSUCCESSFUL;
    }
    return m_DownstreamControl->GetPosition(Frames);
}

STDMETHODIMP_(NTSTATUS) CEngineOutputStream::Realign(ULONG Frames) {
    if (m_DownstreamControl == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = m_DownstreamControl->Realign(Frames);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PSTREAMBUFFERINFO info = NULL;
    if (NT_SUCCESS(m_Downstream->QueryInterface(IID_IStreamBufferInfo, reinterpret_cast<PVOID *>(&info)))) {
        ULONG bytes = 0;
        if (NT_SUCCESS(info->GetPosition(&bytes)) && m_OutputFrameBytes != 0 && m_RingSize != 0) {
            m_Position = ULONG(ULONGLONG(bytes / m_OutputFrameBytes) * m_InputFrameBytes % m_RingSize);
        }
        info->Release();
    }
    return ntStatus;
}

// DISPATCH_LEVEL
STDMETHODIMP_(BOOL) CEngineOutputStream::HasRoom(ULONG Frames) {
    return m_DownstreamControl != NULL ? m_DownstreamControl->HasRoom(Frames) : 0;
}

// DISPATCH_LEVEL, inside the render period.
STDMETHODIMP_(NTSTATUS) CEngineOutputStream::GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) {
    *Data1 = NULL;
    *Length1 = 0;
    *Data2 = NULL;
    *Length2 = 0;
    if (m_RenderNode == NULL || m_Ring == NULL) return STATUS_UNSUCCESSFUL;
    const ULONG old = m_Position;
    ULONG next = m_Position;
    const NTSTATUS ntStatus = m_RenderNode->Render(m_Ring, m_RingSize, &next);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_Position = next;
    if (next >= old) {
        *Data1 = m_Ring + old;
        *Length1 = next - old;
    } else {
        *Data1 = m_Ring + old;
        *Length1 = m_RingSize - old;
        *Data2 = m_Ring;
        *Length2 = next;
    }
    if (m_RenderMonitor != NULL) {
        if (*Length1 != 0) m_RenderMonitor->WriteData(*Data1, *Length1);
        if (*Length2 != 0) m_RenderMonitor->WriteData(*Data2, *Length2);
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
