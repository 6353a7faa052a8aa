// CAnalogOutputNode: the controller playback channel behind the engine output stream.
//
// The write offset is where the next rendered byte goes in the DMA buffer; the engine's play
// position comes from the hardware channel. The tick and the copies run at DISPATCH_LEVEL and
// allocate nothing.
#include "output_node.h"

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

    PANALOGRENDEROWNER owner;      // not referenced
    IAdapterCommon *adapter;       // referenced
    PBLOCKSINK renderNode;        // not referenced: it holds this node's control
    PSTREAMDATASOURCE source;      // not referenced
    ULONGLONG startTime;
    PHARDWARECHANNEL channel;      // the adapter's slot; no reference
    PDMACHANNEL dmaChannel;        // referenced
    ULONG bufferSize;
    ULONG frameSize;
    ULONG writeOffset;
    PPERIODICTIMER timer;          // referenced
    ULONG tickSlot;
    WAVEFORMATEX channelFormat;
    BOOLEAN running;
    BOOLEAN powerPaused;
};

CAnalogOutputNode::CAnalogOutputNode(PANALOGRENDEROWNER Owner, IAdapterCommon *Adapter) : CUnknown(NULL) {
    owner = Owner;
    adapter = Adapter;
    adapter->AddRef();
    renderNode = NULL;
    source = NULL;
    startTime = 0;
    channel = NULL;
    dmaChannel = NULL;
    bufferSize = 0;
    frameSize = 0;
    writeOffset = 0;
    timer = NULL;
    tickSlot = kPeriodicTimerSlots;
    RtlZeroMemory(&channelFormat, sizeof(channelFormat));
    running = FALSE;
    powerPaused = FALSE;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(Owner->GetDeviceObject());
    if (record != NULL && record->timer != NULL) {
        record->timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer));
    }
}

CAnalogOutputNode::~CAnalogOutputNode() {
    PAGED_CODE();
    if (channel != NULL) {
        Stop();
        Close();
    }
    if (timer != NULL) timer->Release();
    adapter->Release();
    owner->ReleaseRenderOwner();
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IStreamNode)) {
        *Interface = PVOID(static_cast<IStreamNode *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_INodeControl)) {
        *Interface = PVOID(static_cast<INodeControl *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IStreamBufferInfo)) {
        *Interface = PVOID(static_cast<IStreamBufferInfo *>(this));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_ISourceLink)) {
        *Interface = PVOID(static_cast<ISourceLink *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (channel != NULL) return STATUS_UNSUCCESSFUL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;

    HardwareChannelRequest request;
    RtlZeroMemory(&request, sizeof(request));
    request.kind = 0;
    request.capture = 0;
    request.digital = 0;
    RtlCopyMemory(&request.format, Format, sizeof(request.format));
    PVOID opened = NULL;
    NTSTATUS ntStatus = adapter->OpenHardwareChannel(&request, &opened);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PHARDWARECHANNEL hardware = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));
    PDMACHANNEL dma = NULL;

    RtlCopyMemory(&channelFormat, Format, sizeof(channelFormat));
    frameSize = channelFormat.wBitsPerSample == 24 ? ULONG(channelFormat.nChannels) * 4
                                                   : ULONG(channelFormat.wBitsPerSample / 8) * channelFormat.nChannels;
    bufferSize = RenderRingBytes(frameSize, channelFormat.nSamplesPerSec);
    writeOffset = 0;

    ntStatus = hardware->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma));
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    ntStatus = dma->AllocateBuffer(bufferSize, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Fail;
    ntStatus = hardware->SetFormat(&channelFormat);
    if (!NT_SUCCESS(ntStatus)) goto Fail;

    channel = hardware;
    dmaChannel = dma;
    {
        IPlaybackTap *tap = owner->GetPlaybackTap();
        if (tap != NULL) tap->Connect(static_cast<IStreamBufferInfo *>(this), TRUE, channel);
    }
    return STATUS_SUCCESS;

Fail:
    if (dma != NULL) dma->Release();
    hardware->Close();
    bufferSize = 0;
    frameSize = 0;
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Close() {
    PAGED_CODE();
    IPlaybackTap *tap = owner->GetPlaybackTap();
    if (tap != NULL && channel != NULL) tap->Connect(NULL, FALSE, NULL);
    if (dmaChannel != NULL) {
        dmaChannel->Release();
        dmaChannel = NULL;
    }
    if (channel != NULL) {
        channel->Close();
        channel = NULL;
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Attach(REFIID Iid, IBlockSink *Node) {
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink)) return STATUS_UNSUCCESSFUL;
    if (Node != NULL && renderNode == NULL) {
        const NTSTATUS ntStatus = Node->Connect(static_cast<INodeControl *>(this));
        if (NT_SUCCESS(ntStatus)) renderNode = Node;
        return ntStatus;
    }
    if (Node == NULL && renderNode != NULL) {
        renderNode->Connect(NULL);
        renderNode = NULL;
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CAnalogOutputNode::StartChannelAndTick() {
    if (channel == NULL || timer == NULL) return STATUS_UNSUCCESSFUL;
    NTSTATUS ntStatus = channel->Start();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PeriodicTimerEntry entry;
    entry.caller = 0;
    entry.context = this;
    entry.callback = Tick;
    ntStatus = timer->RegisterCallback(&entry, &tickSlot);
    if (!NT_SUCCESS(ntStatus)) {
        // Without a tick nothing would feed the running channel.
        channel->Stop();
        tickSlot = kPeriodicTimerSlots;
    }
    return ntStatus;
}

void CAnalogOutputNode::StopChannelAndTick() {
    if (channel == NULL) return;
    if (NT_SUCCESS(channel->Stop()) && tickSlot < kPeriodicTimerSlots) {
        timer->UnregisterCallback(tickSlot);
        tickSlot = kPeriodicTimerSlots;
    }
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Start() {
    if (running) return STATUS_SUCCESS;
    const NTSTATUS ntStatus = StartChannelAndTick();
    if (NT_SUCCESS(ntStatus)) {
        running = TRUE;
        startTime = KeQueryInterruptTime();
    }
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Stop() {
    if (channel != NULL && running) StopChannelAndTick();
    running = FALSE;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::PowerChange(ULONG Event, PULONG State) {
    PAGED_CODE();
    if (Event != kPowerEventDeviceState || State == NULL) return STATUS_SUCCESS;
    if (!running) return STATUS_SUCCESS;
    if (*State == kDeviceStateWorking) {
        if (powerPaused) {
            channel->SetFormat(&channelFormat);
            StartChannelAndTick();
            powerPaused = FALSE;
        }
    } else if (!powerPaused) {
        StopChannelAndTick();
        powerPaused = TRUE;
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL: the periodic timer.
NTSTATUS CAnalogOutputNode::Tick(PVOID Context, PVOID, PVOID) {
    CAnalogOutputNode *node = static_cast<CAnalogOutputNode *>(Context);
    PANALOGRENDEROWNER owner = node->owner;
    if (!owner->IsEngineStarted()) return STATUS_UNSUCCESSFUL;
    PRENDERPUMP pump = owner->GetRenderPump();
    if (pump != NULL && node->running) pump->RenderPeriod();
    owner->NotifyPort();
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
void CAnalogOutputNode::CopyIntoBuffer(PUCHAR Data, ULONG Bytes) {
    PUCHAR base = static_cast<PUCHAR>(dmaChannel->SystemAddress());
    while (Bytes != 0) {
        const ULONG room = bufferSize - writeOffset;
        const ULONG piece = Bytes < room ? Bytes : room;
        dmaChannel->CopyTo(base + writeOffset, Data, piece);
        writeOffset = (writeOffset + piece) % bufferSize;
        Data += piece;
        Bytes -= piece;
    }
}

// DISPATCH_LEVEL, inside the render period.
STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Update() {
    if (channel == NULL || source == NULL || bufferSize == 0) return STATUS_UNSUCCESSFUL;
    PUCHAR data1 = NULL;
    PUCHAR data2 = NULL;
    ULONG length1 = 0;
    ULONG length2 = 0;
    const NTSTATUS ntStatus = source->GetData(&data1, &length1, &data2, &length2);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (data1 != NULL && length1 != 0) CopyIntoBuffer(data1, length1);
    if (data2 != NULL && length2 != 0) CopyIntoBuffer(data2, length2);
    return STATUS_SUCCESS;
}

ULONG CAnalogOutputNode::PlayPosition() {
    const ULONG position = channel->GetPosition() % bufferSize;
    return position - position % frameSize;
}

// DISPATCH_LEVEL
NTSTATUS CAnalogOutputNode::QueuedFrames(PULONG Frames) {
    if (Frames == NULL) return STATUS_INVALID_PARAMETER;
    *Frames = 0;
    if (channel == NULL || frameSize == 0) return STATUS_UNSUCCESSFUL;
    *Frames = ((writeOffset - PlayPosition() + bufferSize) % bufferSize) / frameSize;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::Realign(ULONG Frames) {
    if (channel == NULL || frameSize == 0) return STATUS_UNSUCCESSFUL;
    writeOffset = ULONG((ULONGLONG(PlayPosition() / frameSize) + Frames) * frameSize % bufferSize);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
STDMETHODIMP_(BOOL) CAnalogOutputNode::HasRoom(ULONG Frames) {
    if (channel == NULL || frameSize == 0) return 0;
    const ULONG room = (PlayPosition() - writeOffset + bufferSize) % bufferSize;
    return ULONGLONG(room) >= ULONGLONG(Frames) * frameSize ? 1 : 0;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::GetBufferInfo(PVOID *Address, PULONG Size, PWAVEFORMATEX Format) {
    if (dmaChannel == NULL) return STATUS_UNSUCCESSFUL;
    if (Address != NULL) *Address = dmaChannel->SystemAddress();
    if (Size != NULL) *Size = bufferSize;
    if (Format != NULL) RtlCopyMemory(Format, &channelFormat, sizeof(channelFormat));
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
NTSTATUS CAnalogOutputNode::BufferPosition(PULONG Position) {
    if (channel == NULL || Position == NULL) return STATUS_UNSUCCESSFUL;
    *Position = writeOffset;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogOutputNode::SetSource(IStreamDataSource *Source) {
    if (Source != NULL && source == NULL) {
        source = Source;
        return STATUS_SUCCESS;
    }
    if (Source == NULL) {
        source = NULL;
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
