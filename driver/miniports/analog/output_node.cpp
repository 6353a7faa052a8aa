// CAnalogOutputNode: the controller playback channel behind the engine output stream.
//
// The write offset is where the next rendered byte goes in the DMA buffer; the engine's play
// position comes from the hardware channel. The tick and the copies run at DISPATCH_LEVEL and
// allocate nothing.
#include "output_node.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "adapter_interfaces.h"
#include "device_extension.h"
#include "driver_interfaces.h"
#include "hardware_channel.h"
#include "periodic_timer.h"
#include "playback_tap.h"
#include "render_pump.h"

namespace {

const ULONG kPowerEventDeviceState = 1;
const ULONG kDeviceStateWorking = 1;

class CAnalogOutputNode : public IStreamNode,
                          public CNodeControlSlots,
                          public CBufferInfoSlots,
                          public ISourceLink,
                          public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CAnalogOutputNode(PANALOGRENDEROWNER Owner, IAdapterCommon *Adapter);
    ~CAnalogOutputNode() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Attach(REFIID Iid, IBlockSink *Node) override;
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG Event, PULONG State) override;

    // INodeControl
    STDMETHODIMP_(NTSTATUS) Start() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;
    STDMETHODIMP_(NTSTATUS) Update() override;
    STDMETHODIMP_(NTSTATUS) SetFrequency(ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) SetVolume(PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS QueuedFrames(PULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) Realign(ULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) Attach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Detach(INodeControl *) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG Frames) override;

    // IStreamBufferInfo
    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID *Address, PULONG Size, PWAVEFORMATEX Format) override;
    NTSTATUS BufferPosition(PULONG Position) override;

    // ISourceLink
    STDMETHODIMP_(NTSTATUS) SetSource(IStreamDataSource *Source) override;

private:
    static NTSTATUS Tick(PVOID Context, PVOID Argument1, PVOID Argument2);
    NTSTATUS StartChannelAndTick();
    void StopChannelAndTick();
    // The play position rounded down to a whole frame.
    ULONG PlayPosition();
    void CopyIntoBuffer(PUCHAR Data, ULONG Bytes);

    PANALOGRENDEROWNER m_Owner;  // not referenced
    IAdapterCommon *m_Adapter;   // referenced
    PBLOCKSINK m_RenderNode;     // not referenced: it holds this node's control
    PSTREAMDATASOURCE m_Source;  // not referenced
    ULONGLONG m_StartTime;
    PHARDWARECHANNEL m_Channel;  // the adapter's slot; no reference
    PDMACHANNEL m_DmaChannel;    // referenced
    ULONG m_BufferSize;
    ULONG m_FrameSize;
    ULONG m_WriteOffset;
    PPERIODICTIMER m_Timer;  // referenced
    ULONG m_TickSlot;
    WAVEFORMATEX m_ChannelFormat;
    BOOLEAN m_Running;
    BOOLEAN m_PowerPaused;
};

CAnalogOutputNode::CAnalogOutputNode(PANALOGRENDEROWNER Owner, IAdapterCommon *Adapter) : CUnknown(NULL) {
    m_Owner = Owner;
    m_Adapter = Adapter;
    m_Adapter->AddRef();
    m_RenderNode = NULL;
    m_Source = NULL;
    m_StartTime = 0;
    m_Channel = NULL;
    m_DmaChannel = NULL;
    m_BufferSize = 0;
    m_FrameSize = 0;
    m_WriteOffset = 0;
    m_Timer = NULL;
    m_TickSlot = kPeriodicTimerSlots;
    RtlZeroMemory(&m_ChannelFormat, sizeof(m_ChannelFormat));
    m_Running = FALSE;
    m_PowerPaused = FALSE;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(Owner->GetDeviceObject());
    if (record != NULL && record->Timer != NULL) {
        record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer));
    }
}

CAnalogOutputNode::~CAnalogOutputNode() {
    PAGED_CODE();
    if (m_Channel != NULL) {
        Stop();
        Close();
    }
    if (m_Timer != NULL) m_Timer->Release();
    m_Adapter->Release();
    m_Owner->ReleaseRenderOwner();
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IStreamNode, PVOID(static_cast<IStreamNode *>(this))},
                            InterfaceFace{&IID_INodeControl, PVOID(static_cast<INodeControl *>(this))},
                            InterfaceFace{&IID_IStreamBufferInfo, PVOID(static_cast<IStreamBufferInfo *>(this))},
                            InterfaceFace{&IID_ISourceLink, PVOID(static_cast<ISourceLink *>(this))});
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (m_Channel != NULL) return STATUS_UNSUCCESSFUL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;

    HardwareChannelRequest request;
    RtlZeroMemory(&request, sizeof(request));
    request.Kind = 0;
    request.Capture = 0;
    request.Digital = 0;
    RtlCopyMemory(&request.Format, Format, sizeof(request.Format));
    PVOID opened = NULL;
    NTSTATUS ntStatus = m_Adapter->OpenHardwareChannel(&request, &opened);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PHARDWARECHANNEL hardware = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));
    PDMACHANNEL dma = NULL;

    RtlCopyMemory(&m_ChannelFormat, Format, sizeof(m_ChannelFormat));
    m_FrameSize = m_ChannelFormat.wBitsPerSample == 24
                      ? ULONG(m_ChannelFormat.nChannels) * 4
                      : ULONG(m_ChannelFormat.wBitsPerSample / 8) * m_ChannelFormat.nChannels;
    m_BufferSize = RenderRingBytes(m_FrameSize, m_ChannelFormat.nSamplesPerSec);
    m_WriteOffset = 0;

    ntStatus = hardware->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma));
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    ntStatus = dma->AllocateBuffer(m_BufferSize, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    ntStatus = hardware->SetFormat(&m_ChannelFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;

    m_Channel = hardware;
    m_DmaChannel = dma;
    {
        IPlaybackTap *tap = m_Owner->GetPlaybackTap();
        if (tap != NULL) tap->Connect(static_cast<IStreamBufferInfo *>(this), TRUE, m_Channel);
    }
    return STATUS_SUCCESS;

Fail:
    if (dma != NULL) dma->Release();
    hardware->Close();
    m_BufferSize = 0;
    m_FrameSize = 0;
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Close() {
    PAGED_CODE();
    IPlaybackTap *tap = m_Owner->GetPlaybackTap();
    if (tap != NULL && m_Channel != NULL) tap->Connect(NULL, FALSE, NULL);
    if (m_DmaChannel != NULL) {
        m_DmaChannel->Release();
        m_DmaChannel = NULL;
    }
    if (m_Channel != NULL) {
        m_Channel->Close();
        m_Channel = NULL;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Attach(REFIID Iid, IBlockSink *Node) {
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink)) return STATUS_UNSUCCESSFUL;
    if (Node != NULL && m_RenderNode == NULL) {
        const NTSTATUS ntStatus = Node->Connect(static_cast<INodeControl *>(this));
        if (NT_SUCCESS(ntStatus)) m_RenderNode = Node;
        return ntStatus;
    }
    if (Node == NULL && m_RenderNode != NULL) {
        m_RenderNode->Connect(NULL);
        m_RenderNode = NULL;
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CAnalogOutputNode::StartChannelAndTick() {
    if (m_Channel == NULL || m_Timer == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = m_Channel->Start();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PeriodicTimerEntry entry;
    entry.Caller = 0;
    entry.Context = this;
    entry.Callback = Tick;
    ntStatus = m_Timer->RegisterCallback(&entry, &m_TickSlot);
    if (!NT_SUCCESS(ntStatus)) {
        // Without a tick nothing would feed the running channel.
        m_Channel->Stop();
        m_TickSlot = kPeriodicTimerSlots;
    }
    return ntStatus;
}

void CAnalogOutputNode::StopChannelAndTick() {
    if (m_Channel == NULL) return;
    if (NT_SUCCESS(m_Channel->Stop()) && m_TickSlot < kPeriodicTimerSlots) {
        m_Timer->UnregisterCallback(m_TickSlot);
        m_TickSlot = kPeriodicTimerSlots;
    }
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Start() {
    if (m_Running) return STATUS_SUCCESS;
    const NTSTATUS ntStatus = StartChannelAndTick();
    if (NT_SUCCESS(ntStatus)) {
        m_Running = TRUE;
        m_StartTime = KeQueryInterruptTime();
    }
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Stop() {
    if (m_Channel != NULL && m_Running) StopChannelAndTick();
    m_Running = FALSE;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::PowerChange(ULONG Event, PULONG State) {
    PAGED_CODE();
    if (Event != kPowerEventDeviceState || State == NULL) return STATUS_SUCCESS;
    if (!m_Running) return STATUS_SUCCESS;
    if (*State == kDeviceStateWorking) {
        if (m_PowerPaused) {
            m_Channel->SetFormat(&m_ChannelFormat);
            StartChannelAndTick();
            m_PowerPaused = FALSE;
        }
    } else if (!m_PowerPaused) {
        StopChannelAndTick();
        m_PowerPaused = TRUE;
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: the periodic timer.
NTSTATUS CAnalogOutputNode::Tick(PVOID Context, PVOID, PVOID) {
    CAnalogOutputNode *node = static_cast<CAnalogOutputNode *>(Context);
    PANALOGRENDEROWNER owner = node->m_Owner;
    if (!owner->IsEngineStarted()) return STATUS_UNSUCCESSFUL;
    PRENDERPUMP pump = owner->GetRenderPump();
    if (pump != NULL && node->m_Running) pump->RenderPeriod();
    owner->NotifyPort();
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
void CAnalogOutputNode::CopyIntoBuffer(PUCHAR Data, ULONG Bytes) {
    PUCHAR base = static_cast<PUCHAR>(m_DmaChannel->SystemAddress());
    while (Bytes != 0) {
        const ULONG room = m_BufferSize - m_WriteOffset;
        const ULONG piece = Bytes < room ? Bytes : room;
        m_DmaChannel->CopyTo(base + m_WriteOffset, Data, piece);
        m_WriteOffset = (m_WriteOffset + piece) % m_BufferSize;
        Data += piece;
        Bytes -= piece;
    }
}

// DISPATCH_LEVEL, inside the render period.
STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Update() {
    if (m_Channel == NULL || m_Source == NULL || m_BufferSize == 0) return STATUS_UNSUCCESSFUL;
    PUCHAR data1 = NULL;
    PUCHAR data2 = NULL;
    ULONG length1 = 0;
    ULONG length2 = 0;
    const NTSTATUS ntStatus = m_Source->GetData(&data1, &length1, &data2, &length2);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (data1 != NULL && length1 != 0) CopyIntoBuffer(data1, length1);
    if (data2 != NULL && length2 != 0) CopyIntoBuffer(data2, length2);
    return STATUS_SUCCESS;
}

ULONG CAnalogOutputNode::PlayPosition() {
    const ULONG position = m_Channel->GetPosition() % m_BufferSize;
    return position - position % m_FrameSize;
}

// DISPATCH_LEVEL
NTSTATUS CAnalogOutputNode::QueuedFrames(PULONG Frames) {
    if (Frames == NULL) return STATUS_INVALID_PARAMETER;
    *Frames = 0;
    if (m_Channel == NULL || m_FrameSize == 0) return STATUS_UNSUCCESSFUL;
    *Frames = ((m_WriteOffset - PlayPosition() + m_BufferSize) % m_BufferSize) / m_FrameSize;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Realign(ULONG Frames) {
    if (m_Channel == NULL || m_FrameSize == 0) return STATUS_UNSUCCESSFUL;
    m_WriteOffset = ULONG((ULONGLONG(PlayPosition() / m_FrameSize) + Frames) * m_FrameSize % m_BufferSize);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
STDMETHODIMP_(BOOL) CAnalogOutputNode::HasRoom(ULONG Frames) {
    if (m_Channel == NULL || m_FrameSize == 0) return 0;
    const ULONG room = (PlayPosition() - m_WriteOffset + m_BufferSize) % m_BufferSize;
    return ULONGLONG(room) >= ULONGLONG(Frames) * m_FrameSize ? 1 : 0;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::GetBufferInfo(PVOID *Address, PULONG Size, PWAVEFORMATEX Format) {
    if (m_DmaChannel == NULL) return STATUS_UNSUCCESSFUL;
    if (Address != NULL) *Address = m_DmaChannel->SystemAddress();
    if (Size != NULL) *Size = m_BufferSize;
    if (Format != NULL) RtlCopyMemory(Format, &m_ChannelFormat, sizeof(m_ChannelFormat));
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
NTSTATUS CAnalogOutputNode::BufferPosition(PULONG Position) {
    if (m_Channel == NULL || Position == NULL) return STATUS_UNSUCCESSFUL;
    *Position = m_WriteOffset;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::SetSource(IStreamDataSource *Source) {
    if (Source != NULL && m_Source == NULL) {
        m_Source = Source;
        return STATUS_SUCCESS;
    }
    if (Source == NULL) {
        m_Source = NULL;
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

}  // namespace

NTSTATUS NewAnalogOutputNode(PSTREAMNODE *Node, PANALOGRENDEROWNER Owner, IAdapterCommon *Adapter) {
    PAGED_CODE();
    if (Node == NULL || Owner == NULL || Adapter == NULL) return STATUS_INVALID_PARAMETER;
    *Node = NULL;
    CAnalogOutputNode *node = new (NonPagedPool, kAnalogOutputNodePoolTag) CAnalogOutputNode(Owner, Adapter);
    if (node == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    node->AddRef();
    *Node = static_cast<IStreamNode *>(node);
    return STATUS_SUCCESS;
}
