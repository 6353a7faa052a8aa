#include "spdif_stage_base.h"

CSpdifStageBase::CSpdifStageBase(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream, ULONG BlockFrames, ULONG BurstAreaBytes,
                                 ULONG PullAreaBytes, ULONG PoolTag)
    : CUnknown(UnknownOuter),
      m_BlockFrames(BlockFrames),
      m_Downstream(Downstream),
      m_Upstream(nullptr),
      m_DownstreamControl(nullptr),
      m_DataSource(nullptr),
      m_Ring(nullptr),
      m_RingSize(0),
      m_WritePos(0),
      m_ReadPos(0),
      m_RingEmpty(1),
      m_InFrameBytes(0),
      m_OutFrameBytes(0),
      m_PadFrames(0),
      m_BurstAreaBytes(BurstAreaBytes),
      m_OutReadOffset(0),
      m_OutputFormat{},
      m_PullArea(nullptr),
      m_PullAreaBytes(PullAreaBytes),
      m_PoolTag(PoolTag) {
    PAGED_CODE();
    if (m_Downstream) {
        m_Downstream->AddRef();
    }
}

CSpdifStageBase::~CSpdifStageBase() {
    UnlinkDownstream();
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IStreamNode)) {
        *Interface = QICAST(PSTREAMNODE);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IBlockSink)) {
        *Interface = QICAST(PBLOCKSINK);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_INodeControl)) {
        *Interface = QICAST(PNODECONTROL);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IStreamBufferInfo)) {
        *Interface = QICAST(PSTREAMBUFFERINFO);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IStreamDataSource)) {
        *Interface = QICAST(PSTREAMDATASOURCE);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_ISourceLink)) {
        *Interface = QICAST(PSOURCELINK);
    } else {
        *Interface = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    NonDelegatingAddRef();
    return STATUS_SUCCESS;
}

void CSpdifStageBase::UnlinkDownstream() {
    if (m_Downstream) {
        PSOURCELINK link = nullptr;
        if (NT_SUCCESS(m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link))) && link) {
            link->SetSource(nullptr);
            link->Release();
        }
        m_Downstream->Attach(IID_IBlockSink, nullptr);
        m_Downstream->Close();
        m_Downstream->Release();
        m_Downstream = nullptr;
    }
    // A downstream that did not drop its node control on disconnect.
    if (m_DownstreamControl) {
        m_DownstreamControl->Release();
        m_DownstreamControl = nullptr;
    }
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::Close() {
    PAGED_CODE();
    return m_Downstream ? m_Downstream->Close() : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::Attach(REFIID Iid, PBLOCKSINK Node) {
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink) || !m_Downstream) {
        return STATUS_UNSUCCESSFUL;
    }
    if (Node) {
        if (m_Upstream) {
            return STATUS_UNSUCCESSFUL;
        }
        m_Upstream = Node;
        m_Upstream->Connect(static_cast<PNODECONTROL>(this));
        return m_Downstream->Attach(Iid, static_cast<PBLOCKSINK>(this));
    }
    if (!m_Upstream) {
        return STATUS_UNSUCCESSFUL;
    }
    m_Upstream->Connect(static_cast<PNODECONTROL>(nullptr));
    m_Upstream = nullptr;
    return m_Downstream->Attach(Iid, nullptr);
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::Connect(PNODECONTROL Node) {
    if (Node) {
        if (m_DownstreamControl) {
            return STATUS_UNSUCCESSFUL;
        }
        m_DownstreamControl = Node;
        m_DownstreamControl->AddRef();
        return STATUS_SUCCESS;
    }
    if (!m_DownstreamControl) {
        return STATUS_UNSUCCESSFUL;
    }
    m_DownstreamControl->Release();
    m_DownstreamControl = nullptr;
    return STATUS_SUCCESS;
}

// Bytes of PCM in the ring not yet gathered into a block; equal positions are empty or full as
// m_RingEmpty says.
ULONG CSpdifStageBase::WaitingBytes() const {
    if (m_WritePos == m_ReadPos) {
        return m_RingEmpty ? 0 : m_RingSize;
    }
    return (m_WritePos + m_RingSize - m_ReadPos) % m_RingSize;
}

void CSpdifStageBase::HandOutSpans(PUCHAR Area, ULONG AreaBytes, ULONG Start, ULONG Total, PUCHAR *Data1,
                                   PULONG Length1, PUCHAR *Data2, PULONG Length2) {
    if (!Total) return;
    *Data1 = Area + Start;
    if (Start + Total > AreaBytes) {
        *Length1 = AreaBytes - Start;
        *Data2 = Area;
        *Length2 = Total - *Length1;
    } else {
        *Length1 = Total;
    }
}

void CSpdifStageBase::CopyIntoRing(const UCHAR *data, ULONG bytes) {
    const ULONG first = bytes < m_RingSize - m_WritePos ? bytes : m_RingSize - m_WritePos;
    RtlCopyMemory(m_Ring + m_WritePos, data, first);
    RtlCopyMemory(m_Ring, data + first, bytes - first);
    m_WritePos = (m_WritePos + bytes) % m_RingSize;
}

STDMETHODIMP CSpdifStageBase::Start() {
    return m_DownstreamControl ? m_DownstreamControl->Start() : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP CSpdifStageBase::Stop() {
    return m_DownstreamControl ? m_DownstreamControl->Stop() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL.
STDMETHODIMP CSpdifStageBase::Update() {
    return m_DownstreamControl ? m_DownstreamControl->Update() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL. The input frames not yet gathered into a block.
NTSTATUS CSpdifStageBase::QueuedFrames(PULONG Values) {
    if (!Values) {
        return STATUS_INVALID_PARAMETER;
    }
    Values[0] = 0;
    if (!m_DownstreamControl) {
        return STATUS_UNSUCCESSFUL;
    }
    if (m_Ring) {
        Values[0] = WaitingBytes() / m_InFrameBytes;
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL. Restarts the ring at the downstream's position. The PCM that was waiting is
// dropped; the same number of silent frames take its place in the next block, so that the coded
// frames stay lined up with the bursts already being read out.
STDMETHODIMP CSpdifStageBase::Realign(ULONG Frames) {
    if (!m_DownstreamControl) {
        return STATUS_UNSUCCESSFUL;
    }
    const NTSTATUS ntStatus = m_DownstreamControl->Realign(Frames);
    if (!NT_SUCCESS(ntStatus) || !m_Ring || !m_Downstream) {
        return ntStatus;
    }
    PSTREAMBUFFERINFO position = nullptr;
    if (!NT_SUCCESS(m_Downstream->QueryInterface(IID_IStreamBufferInfo, reinterpret_cast<PVOID *>(&position))) ||
        !position) {
        return ntStatus;
    }
    ULONG p = 0;
    const NTSTATUS positionStatus = position->GetPosition(&p);
    position->Release();
    if (!NT_SUCCESS(positionStatus)) {
        return ntStatus;
    }
    m_PadFrames = (m_PadFrames + WaitingBytes() / m_InFrameBytes) % m_BlockFrames;
    // The downstream's buffer may be larger than the ring.
    m_WritePos = static_cast<ULONG>((static_cast<ULONGLONG>(p / m_OutFrameBytes) * m_InFrameBytes) % m_RingSize);
    m_ReadPos = m_WritePos;
    m_RingEmpty = 1;
    return ntStatus;
}

// DISPATCH_LEVEL.
STDMETHODIMP_(BOOL) CSpdifStageBase::HasRoom(ULONG Frames) {
    if (!m_DownstreamControl) {
        return FALSE;
    }
    // One call may bring less than the whole ring: a write that goes full circle would end where
    // it began and read as nothing.
    const ULONGLONG bytes = static_cast<ULONGLONG>(Frames) * m_InFrameBytes;
    const bool room = m_Ring && bytes < m_RingSize && m_RingSize - WaitingBytes() >= bytes;
    const BOOL downstreamRoom = m_DownstreamControl->HasRoom(Frames);
    return room && downstreamRoom;
}

NTSTATUS CSpdifStageBase::BufferPosition(PULONG Position) {
    if (!Position) {
        return STATUS_INVALID_PARAMETER;
    }
    *Position = m_WritePos;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::SetSource(PSTREAMDATASOURCE Source) {
    PAGED_CODE();
    if (Source) {
        if (m_DataSource) {
            return STATUS_UNSUCCESSFUL;
        }
        m_DataSource = Source;
        return STATUS_SUCCESS;
    }
    if (!m_DataSource) {
        return STATUS_UNSUCCESSFUL;
    }
    m_DataSource = nullptr;
    return STATUS_SUCCESS;
}

NTSTATUS CSpdifStageBase::OpenDownstream(bool *Opened) {
    PAGED_CODE();
    *Opened = false;
    m_OutputFormat.wFormatTag = 0x0092;
    m_OutputFormat.nChannels = kCarrierChannels;
    m_OutputFormat.nSamplesPerSec = kCarrierRate;
    m_OutputFormat.nAvgBytesPerSec = kCarrierRate * kCarrierChannels * kCarrierBits / 8;
    m_OutputFormat.nBlockAlign = kCarrierChannels * kCarrierBits / 8;
    m_OutputFormat.wBitsPerSample = kCarrierBits;
    m_OutputFormat.cbSize = 0;
    NTSTATUS ntStatus = m_Downstream ? m_Downstream->Open(&m_OutputFormat) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(ntStatus)) {
        return ntStatus;
    }
    *Opened = true;
    m_OutFrameBytes = kCarrierBits / 8 * kCarrierChannels;

    PSOURCELINK link = nullptr;
    ntStatus = m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link));
    if (NT_SUCCESS(ntStatus) && link) {
        ntStatus = link->SetSource(static_cast<PSTREAMDATASOURCE>(this));
        link->Release();
    } else {
        ntStatus = STATUS_UNSUCCESSFUL;
    }
    return ntStatus;
}

void CSpdifStageBase::TakeBlock(PUCHAR Block) {
    const ULONG padBytes = m_PadFrames * m_InFrameBytes;
    const ULONG bytes = m_BlockFrames * m_InFrameBytes - padBytes;
    RtlZeroMemory(Block, padBytes);
    const ULONG first = bytes < m_RingSize - m_ReadPos ? bytes : m_RingSize - m_ReadPos;
    RtlCopyMemory(Block + padBytes, m_Ring + m_ReadPos, first);
    RtlCopyMemory(Block + padBytes + first, m_Ring, bytes - first);
    m_ReadPos = (m_ReadPos + bytes) % m_RingSize;
    if (m_ReadPos == m_WritePos) {
        m_RingEmpty = 1;
    }
    m_PadFrames = 0;
}

NTSTATUS CSpdifStageBase::PumpBursts(ULONG WaitingBefore, PUCHAR Out, ULONG OutSize, PULONG OutPos) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    const ULONG before = WaitingBefore / m_InFrameBytes;
    ULONG remaining = WaitingBytes() / m_InFrameBytes - before;
    ULONG arrived = m_PadFrames + before;
    const UCHAR *area = BurstArea();

    for (;;) {
        if (arrived >= m_BlockFrames) {
            const NTSTATUS blockStatus = CodeBlock();
            if (!NT_SUCCESS(blockStatus)) {
                ntStatus = blockStatus;
            }
            arrived -= m_BlockFrames;
            continue;
        }
        if (remaining == 0) {
            break;
        }
        const ULONG frames = remaining < m_BlockFrames - arrived ? remaining : m_BlockFrames - arrived;
        ULONG bytes = frames * m_OutFrameBytes;
        while (bytes) {
            ULONG piece = m_BurstAreaBytes - m_OutReadOffset;
            if (piece > OutSize - *OutPos) {
                piece = OutSize - *OutPos;
            }
            if (piece > bytes) {
                piece = bytes;
            }
            RtlCopyMemory(Out + *OutPos, area + m_OutReadOffset, piece);
            m_OutReadOffset = (m_OutReadOffset + piece) % m_BurstAreaBytes;
            *OutPos = (*OutPos + piece) % OutSize;
            Emitted(piece);
            bytes -= piece;
        }
        arrived += frames;
        remaining -= frames;
    }
    return ntStatus;
}

void CSpdifStageBase::ReleaseBuffers() {
    if (m_Ring) {
        ExFreePoolWithTag(m_Ring, m_PoolTag);
        m_Ring = nullptr;
    }
    if (m_PullArea) {
        ExFreePoolWithTag(m_PullArea, m_PoolTag);
        m_PullArea = nullptr;
    }
    ReleaseCoder();
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    bool downstreamInitialised = false;
    m_WritePos = 0;
    m_Upstream = nullptr;

    NTSTATUS ntStatus = CreateCoder();
    if (NT_SUCCESS(ntStatus)) {
        m_ReadPos = 0;
        m_RingEmpty = 1;
        m_PadFrames = 0;
        m_OutReadOffset = 0;
        ntStatus = Format ? TakeFormat(*Format) : STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(ntStatus)) {
        m_Ring = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_RingSize, m_PoolTag));
        m_PullArea = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, m_PullAreaBytes, m_PoolTag));
        if (!m_Ring || !m_PullArea) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            RtlZeroMemory(m_Ring, m_RingSize);
            RtlZeroMemory(m_PullArea, m_PullAreaBytes);
            ntStatus = OpenDownstream(&downstreamInitialised);
        }
    }
    if (!NT_SUCCESS(ntStatus)) {
        if (downstreamInitialised) {
            m_Downstream->Close();
        }
        ReleaseBuffers();
    }
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) {
    if (!m_Upstream || !m_Ring) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Buffer || !BufferSize || !Position || *Position >= BufferSize) {
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG w0 = m_WritePos;
    const ULONG waitingBefore = WaitingBytes();
    const NTSTATUS ntStatus = RenderUpstream();
    if (!NT_SUCCESS(ntStatus)) {
        // What a failing upstream wrote has no output to go with it; keep input and output paired.
        m_WritePos = w0;
        return ntStatus;
    }
    m_WritePos %= m_RingSize;
    if (m_WritePos == w0) {
        // Nothing came: nothing to code, nothing to emit.
        return ntStatus;
    }
    m_RingEmpty = 0;
    const NTSTATUS pumpStatus = PumpBursts(waitingBefore, Buffer, BufferSize, Position);
    return NT_SUCCESS(pumpStatus) ? ntStatus : pumpStatus;
}

STDMETHODIMP_(NTSTATUS) CSpdifStageBase::GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) {
    if (Data1) *Data1 = nullptr;
    if (Length1) *Length1 = 0;
    if (Data2) *Data2 = nullptr;
    if (Length2) *Length2 = 0;
    if (!m_Upstream || !m_DataSource || !m_Ring) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Data1 || !Length1 || !Data2 || !Length2) {
        return STATUS_INVALID_PARAMETER;
    }

    PUCHAR span[2] = {nullptr, nullptr};
    ULONG length[2] = {0, 0};
    NTSTATUS ntStatus = m_DataSource->GetData(&span[0], &length[0], &span[1], &length[1]);
    if (!NT_SUCCESS(ntStatus)) {
        return ntStatus;
    }
    ULONG start = 0;
    ULONG total = 0;
    const NTSTATUS takeStatus = TakePull(span, length, &start, &total);
    if (!NT_SUCCESS(takeStatus)) {
        ntStatus = takeStatus;
    }
    HandOutSpans(m_PullArea, m_PullAreaBytes, start, total, Data1, Length1, Data2, Length2);
    return ntStatus;
}
