#include "ac3_spdif_encoder.h"

#include <stdunk.h>
#include <wdm.h>

#include "ac3_encoder.h"

namespace {

constexpr ULONG kBlockFrames = 256;
constexpr ULONG kMaxChannels = 6;
constexpr ULONG kRingBytesPerChannel = 4096;  // 2048 frames
constexpr ULONG kOutputRate = 48000;
constexpr ULONG kOutputChannels = 2;
constexpr ULONG kOutputBits = 16;

class CAc3SpdifEncoder : public IStreamNode,
                         public IBlockSink,
                         public CNodeControlSlots,
                         public CBufferInfoSlots,
                         public IStreamDataSource,
                         public ISourceLink,
                         public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream);
    ~CAc3SpdifEncoder() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Attach(REFIID Iid, PBLOCKSINK Node) override;
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }

    // IBlockSink
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) override;
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG,
                                   ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT,
                                     PFLOAT, PULONG, ULONG, ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }

    // INodeControl
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override;
    STDMETHODIMP SetFrequency(ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP SetVolume(PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS QueuedFrames(PULONG Values) override;
    STDMETHODIMP Realign(ULONG Frames) override;
    STDMETHODIMP Attach(PNODECONTROL) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP Detach(PNODECONTROL) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG Frames) override;

    // IStreamBufferInfo
    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID*, PULONG, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS BufferPosition(PULONG Position) override;

    // IStreamDataSource
    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR* Data1, PULONG Length1, PUCHAR* Data2, PULONG Length2) override;

    // ISourceLink
    STDMETHODIMP_(NTSTATUS) SetSource(PSTREAMDATASOURCE Source) override;

private:
    void ReleaseBuffers();
    ULONG WaitingBytes() const;
    void CopyIntoRing(const UCHAR* data, ULONG bytes);
    NTSTATUS GatherBlock();
    NTSTATUS Pump(ULONG waitingBefore, PUCHAR out, ULONG outSize, PULONG outPos);

    PSTREAMNODE downstream_;          // counted
    PBLOCKSINK upstream_;              // not counted
    PNODECONTROL downstreamControl_;   // counted
    PSTREAMDATASOURCE dataSource_;      // not counted
    PUCHAR ring_;
    ULONG ringSize_;
    ULONG writePos_;
    ULONG inFrameBytes_;
    ULONG outFrameBytes_;
    WAVEFORMATEX inputFormat_;
    WAVEFORMATEX outputFormat_;
    ac3::CAc3Encoder* encoder_;
    SHORT blockBuffer_[kBlockFrames * kMaxChannels];
    ULONG outReadOffset_;
    ULONG readPos_;
    UCHAR ringEmpty_;
    // Silent frames that open the next block: the PCM a realignment dropped from the ring, so
    // that block boundaries stay where the output already is.
    ULONG padFrames_;
    // What GetData hands out: the output area's bytes copied as they are emitted, at the same
    // offsets, so that the spans stay valid whatever the encoder codes during the call.
    PUCHAR pullArea_;
};

CAc3SpdifEncoder::CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CUnknown(UnknownOuter),
      downstream_(Downstream),
      upstream_(nullptr),
      downstreamControl_(nullptr),
      dataSource_(nullptr),
      ring_(nullptr),
      ringSize_(0),
      writePos_(0),
      inFrameBytes_(0),
      outFrameBytes_(0),
      inputFormat_{},
      outputFormat_{},
      encoder_(nullptr),
      blockBuffer_{},
      outReadOffset_(0),
      readPos_(0),
      ringEmpty_(1),
      padFrames_(0),
      pullArea_(nullptr)
{
    PAGED_CODE();
    if (downstream_) {
        downstream_->AddRef();
    }
}

CAc3SpdifEncoder::~CAc3SpdifEncoder()
{
    if (downstream_) {
        PSOURCELINK link = nullptr;
        if (NT_SUCCESS(downstream_->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID*>(&link))) && link) {
            link->SetSource(nullptr);
            link->Release();
        }
        downstream_->Attach(IID_IBlockSink, nullptr);
        downstream_->Close();
        downstream_->Release();
        downstream_ = nullptr;
    }
    // A downstream that did not drop its node control on disconnect.
    if (downstreamControl_) {
        downstreamControl_->Release();
        downstreamControl_ = nullptr;
    }
    ReleaseBuffers();
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID* Interface)
{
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

void CAc3SpdifEncoder::ReleaseBuffers()
{
    if (ring_) {
        ExFreePoolWithTag(ring_, kAc3SpdifPoolTag);
        ring_ = nullptr;
    }
    if (pullArea_) {
        ExFreePoolWithTag(pullArea_, kAc3SpdifPoolTag);
        pullArea_ = nullptr;
    }
    ac3::CAc3Encoder::Destroy(encoder_);
    encoder_ = nullptr;
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Open(PWAVEFORMATEX Format)
{
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    bool downstreamInitialised = false;
    PSOURCELINK link = nullptr;

    writePos_ = 0;
    upstream_ = nullptr;

    ntStatus = ac3::CAc3Encoder::Create(&encoder_);
    if (!NT_SUCCESS(ntStatus)) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }

    readPos_ = 0;
    ringEmpty_ = 1;
    padFrames_ = 0;
    outReadOffset_ = 0;

    if (!Format) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }
    inputFormat_ = *Format;
    if ((inputFormat_.nChannels != 2 && inputFormat_.nChannels != 4 && inputFormat_.nChannels != 6) ||
        inputFormat_.wBitsPerSample != 16 || inputFormat_.nSamplesPerSec != kOutputRate) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }

    inFrameBytes_ = inputFormat_.nChannels * 2;
    ringSize_ = inputFormat_.nChannels * kRingBytesPerChannel;
    ring_ = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, ringSize_, kAc3SpdifPoolTag));
    pullArea_ = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, ac3::kOutputAreaBytes, kAc3SpdifPoolTag));
    if (!ring_ || !pullArea_) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(ring_, ringSize_);
    RtlZeroMemory(pullArea_, ac3::kOutputAreaBytes);

    outputFormat_.wFormatTag = 0x0092;
    outputFormat_.nChannels = kOutputChannels;
    outputFormat_.nSamplesPerSec = kOutputRate;
    outputFormat_.nAvgBytesPerSec = kOutputRate * kOutputChannels * kOutputBits / 8;
    outputFormat_.nBlockAlign = kOutputChannels * kOutputBits / 8;
    outputFormat_.wBitsPerSample = kOutputBits;
    outputFormat_.cbSize = 0;
    ntStatus = downstream_ ? downstream_->Open(&outputFormat_) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(ntStatus)) {
        goto Done;
    }
    downstreamInitialised = true;
    outFrameBytes_ = kOutputBits / 8 * kOutputChannels;

    ntStatus = downstream_->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID*>(&link));
    if (NT_SUCCESS(ntStatus) && link) {
        ntStatus = link->SetSource(static_cast<PSTREAMDATASOURCE>(this));
        link->Release();
    } else {
        ntStatus = STATUS_UNSUCCESSFUL;
    }

Done:
    if (!NT_SUCCESS(ntStatus)) {
        if (downstreamInitialised) {
            downstream_->Close();
        }
        ReleaseBuffers();
    }
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Close()
{
    PAGED_CODE();
    return downstream_ ? downstream_->Close() : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Attach(REFIID Iid, PBLOCKSINK Node)
{
    PAGED_CODE();
    if (!IsEqualGUIDAligned(Iid, IID_IBlockSink) || !downstream_) {
        return STATUS_UNSUCCESSFUL;
    }
    if (Node) {
        if (upstream_) {
            return STATUS_UNSUCCESSFUL;
        }
        upstream_ = Node;
        upstream_->Connect(static_cast<PNODECONTROL>(this));
        return downstream_->Attach(Iid, static_cast<PBLOCKSINK>(this));
    }
    if (!upstream_) {
        return STATUS_UNSUCCESSFUL;
    }
    upstream_->Connect(static_cast<PNODECONTROL>(nullptr));
    upstream_ = nullptr;
    return downstream_->Attach(Iid, nullptr);
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Connect(PNODECONTROL Node)
{
    if (Node) {
        if (downstreamControl_) {
            return STATUS_UNSUCCESSFUL;
        }
        downstreamControl_ = Node;
        downstreamControl_->AddRef();
        return STATUS_SUCCESS;
    }
    if (!downstreamControl_) {
        return STATUS_UNSUCCESSFUL;
    }
    downstreamControl_->Release();
    downstreamControl_ = nullptr;
    return STATUS_SUCCESS;
}

// Bytes of PCM in the ring not yet gathered into a block; equal positions are empty or full as
// ringEmpty_ says.
ULONG CAc3SpdifEncoder::WaitingBytes() const
{
    if (writePos_ == readPos_) {
        return ringEmpty_ ? 0 : ringSize_;
    }
    return (writePos_ + ringSize_ - readPos_) % ringSize_;
}

void CAc3SpdifEncoder::CopyIntoRing(const UCHAR* data, ULONG bytes)
{
    const ULONG first = bytes < ringSize_ - writePos_ ? bytes : ringSize_ - writePos_;
    RtlCopyMemory(ring_ + writePos_, data, first);
    RtlCopyMemory(ring_, data + first, bytes - first);
    writePos_ = (writePos_ + bytes) % ringSize_;
}

// DISPATCH_LEVEL. Takes one block of 256 frames (behind any silent padding) from the ring and
// codes it.
NTSTATUS CAc3SpdifEncoder::GatherBlock()
{
    PUCHAR block = reinterpret_cast<PUCHAR>(blockBuffer_);
    const ULONG padBytes = padFrames_ * inFrameBytes_;
    const ULONG bytes = kBlockFrames * inFrameBytes_ - padBytes;
    RtlZeroMemory(block, padBytes);
    const ULONG first = bytes < ringSize_ - readPos_ ? bytes : ringSize_ - readPos_;
    RtlCopyMemory(block + padBytes, ring_ + readPos_, first);
    RtlCopyMemory(block + padBytes + first, ring_, bytes - first);
    readPos_ = (readPos_ + bytes) % ringSize_;
    if (readPos_ == writePos_) {
        ringEmpty_ = 1;
    }
    padFrames_ = 0;
    return encoder_->EncodeBlock(blockBuffer_, inputFormat_.nChannels);
}

// DISPATCH_LEVEL. The new PCM is in the ring; waitingBefore is what waited before it came. Emits
// one output frame per new input frame into the cyclic buffer out (outSize bytes, at *outPos),
// coding each block as soon as its last frame has been emitted. Output frame k then always finds
// the burst of its AC-3 frame complete and not yet reused, whatever the call sizes.
NTSTATUS CAc3SpdifEncoder::Pump(ULONG waitingBefore, PUCHAR out, ULONG outSize, PULONG outPos)
{
    NTSTATUS ntStatus = STATUS_SUCCESS;
    const ULONG before = waitingBefore / inFrameBytes_;
    ULONG remaining = WaitingBytes() / inFrameBytes_ - before;
    ULONG arrived = padFrames_ + before;
    const UCHAR* area = encoder_->OutputArea();

    for (;;) {
        if (arrived >= kBlockFrames) {
            const NTSTATUS blockStatus = GatherBlock();
            if (!NT_SUCCESS(blockStatus)) {
                ntStatus = blockStatus;
            }
            arrived -= kBlockFrames;
            continue;
        }
        if (remaining == 0) {
            break;
        }
        const ULONG frames = remaining < kBlockFrames - arrived ? remaining : kBlockFrames - arrived;
        ULONG bytes = frames * outFrameBytes_;
        while (bytes) {
            ULONG piece = ac3::kOutputAreaBytes - outReadOffset_;
            if (piece > outSize - *outPos) {
                piece = outSize - *outPos;
            }
            if (piece > bytes) {
                piece = bytes;
            }
            RtlCopyMemory(out + *outPos, area + outReadOffset_, piece);
            outReadOffset_ = (outReadOffset_ + piece) % ac3::kOutputAreaBytes;
            *outPos = (*outPos + piece) % outSize;
            bytes -= piece;
        }
        arrived += frames;
        remaining -= frames;
    }
    return ntStatus;
}

// Push path, DISPATCH_LEVEL: the downstream renders from the stage into its cyclic buffer.
STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position)
{
    if (!upstream_ || !ring_) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Buffer || !BufferSize || !Position || *Position >= BufferSize) {
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG w0 = writePos_;
    const ULONG waitingBefore = WaitingBytes();
    NTSTATUS ntStatus;
    switch (inputFormat_.nChannels) {
    case 2:
        ntStatus = upstream_->Render(ring_, ringSize_, &writePos_);
        break;
    case 4:
        ntStatus = upstream_->RenderQuad(ring_, ringSize_, &writePos_);
        break;
    case 6:
        ntStatus = upstream_->RenderSix(ring_, ringSize_, &writePos_);
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    if (!NT_SUCCESS(ntStatus)) {
        // What a failing upstream wrote has no output to go with it; keep input and output paired.
        writePos_ = w0;
        return ntStatus;
    }
    writePos_ %= ringSize_;
    if (writePos_ == w0) {
        // Nothing came: nothing to code, nothing to emit.
        return ntStatus;
    }
    ringEmpty_ = 0;
    const NTSTATUS pumpStatus = Pump(waitingBefore, Buffer, BufferSize, Position);
    return NT_SUCCESS(pumpStatus) ? ntStatus : pumpStatus;
}

// Pull path, DISPATCH_LEVEL: the downstream takes the encoded output by pointer.
STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::GetData(PUCHAR* Data1, PULONG Length1, PUCHAR* Data2, PULONG Length2)
{
    if (Data1) *Data1 = nullptr;
    if (Length1) *Length1 = 0;
    if (Data2) *Data2 = nullptr;
    if (Length2) *Length2 = 0;
    if (!upstream_ || !dataSource_ || !ring_) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Data1 || !Length1 || !Data2 || !Length2) {
        return STATUS_INVALID_PARAMETER;
    }

    PUCHAR span[2] = {nullptr, nullptr};
    ULONG length[2] = {0, 0};
    NTSTATUS ntStatus = dataSource_->GetData(&span[0], &length[0], &span[1], &length[1]);
    if (!NT_SUCCESS(ntStatus)) {
        return ntStatus;
    }
    const ULONG waitingBefore = WaitingBytes();
    // A source that hands out more than the ring holds loses the excess rather than the PCM
    // still waiting in the ring.
    ULONG room = ringSize_ - waitingBefore;
    for (int i = 0; i < 2; ++i) {
        const ULONG bytes = span[i] ? (length[i] < room ? length[i] : room) : 0;
        if (bytes) {
            CopyIntoRing(span[i], bytes);
            room -= bytes;
            ringEmpty_ = 0;
        }
    }

    const ULONG start = outReadOffset_;
    ULONG pullPos = outReadOffset_;
    const NTSTATUS pumpStatus = Pump(waitingBefore, pullArea_, ac3::kOutputAreaBytes, &pullPos);
    if (!NT_SUCCESS(pumpStatus)) {
        ntStatus = pumpStatus;
    }
    const ULONG total = (outReadOffset_ + ac3::kOutputAreaBytes - start) % ac3::kOutputAreaBytes;
    if (total) {
        *Data1 = pullArea_ + start;
        if (start + total > ac3::kOutputAreaBytes) {
            *Length1 = ac3::kOutputAreaBytes - start;
            *Data2 = pullArea_;
            *Length2 = total - *Length1;
        } else {
            *Length1 = total;
        }
    }
    return ntStatus;
}

STDMETHODIMP CAc3SpdifEncoder::Start()
{
    return downstreamControl_ ? downstreamControl_->Start() : STATUS_UNSUCCESSFUL;
}

STDMETHODIMP CAc3SpdifEncoder::Stop()
{
    return downstreamControl_ ? downstreamControl_->Stop() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL.
STDMETHODIMP CAc3SpdifEncoder::Update()
{
    return downstreamControl_ ? downstreamControl_->Update() : STATUS_UNSUCCESSFUL;
}

// DISPATCH_LEVEL. The input frames not yet gathered into a block.
NTSTATUS CAc3SpdifEncoder::QueuedFrames(PULONG Values)
{
    if (!Values) {
        return STATUS_INVALID_PARAMETER;
    }
    Values[0] = 0;
    if (!downstreamControl_) {
        return STATUS_UNSUCCESSFUL;
    }
    if (ring_) {
        Values[0] = WaitingBytes() / inFrameBytes_;
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL. Restarts the ring at the downstream's position. The PCM that was waiting is
// dropped; the same number of silent frames take its place in the next block, so that the AC-3
// frames stay lined up with the bursts already being read out.
STDMETHODIMP CAc3SpdifEncoder::Realign(ULONG Frames)
{
    if (!downstreamControl_) {
        return STATUS_UNSUCCESSFUL;
    }
    const NTSTATUS ntStatus = downstreamControl_->Realign(Frames);
    if (!NT_SUCCESS(ntStatus) || !ring_ || !downstream_) {
        return ntStatus;
    }
    PSTREAMBUFFERINFO position = nullptr;
    if (!NT_SUCCESS(downstream_->QueryInterface(IID_IStreamBufferInfo, reinterpret_cast<PVOID*>(&position))) ||
        !position) {
        return ntStatus;
    }
    ULONG p = 0;
    const NTSTATUS positionStatus = position->GetPosition(&p);
    position->Release();
    if (!NT_SUCCESS(positionStatus)) {
        return ntStatus;
    }
    padFrames_ = (padFrames_ + WaitingBytes() / inFrameBytes_) % kBlockFrames;
    // The downstream's buffer may be larger than the ring.
    writePos_ = static_cast<ULONG>((static_cast<ULONGLONG>(p / outFrameBytes_) * inFrameBytes_) % ringSize_);
    readPos_ = writePos_;
    ringEmpty_ = 1;
    return ntStatus;
}

// DISPATCH_LEVEL.
STDMETHODIMP_(BOOL) CAc3SpdifEncoder::HasRoom(ULONG Frames)
{
    if (!downstreamControl_) {
        return FALSE;
    }
    const bool room = ring_ && ringSize_ - WaitingBytes() >= static_cast<ULONGLONG>(Frames) * inFrameBytes_;
    const BOOL downstreamRoom = downstreamControl_->HasRoom(Frames);
    return room && downstreamRoom;
}

NTSTATUS CAc3SpdifEncoder::BufferPosition(PULONG Position)
{
    if (!Position) {
        return STATUS_INVALID_PARAMETER;
    }
    *Position = writePos_;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::SetSource(PSTREAMDATASOURCE Source)
{
    PAGED_CODE();
    if (Source) {
        if (dataSource_) {
            return STATUS_UNSUCCESSFUL;
        }
        dataSource_ = Source;
        return STATUS_SUCCESS;
    }
    if (!dataSource_) {
        return STATUS_UNSUCCESSFUL;
    }
    dataSource_ = nullptr;
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NewAc3SpdifEncoder(PSTREAMNODE* Stage, PSTREAMNODE Downstream)
{
    PAGED_CODE();
    if (!Stage) {
        return STATUS_INVALID_PARAMETER;
    }
    *Stage = nullptr;
    if (!Downstream) {
        return STATUS_INVALID_PARAMETER;
    }
    CAc3SpdifEncoder* stage = new (NonPagedPool, kAc3SpdifPoolTag) CAc3SpdifEncoder(nullptr, Downstream);
    if (!stage) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *Stage = static_cast<PSTREAMNODE>(stage);
    (*Stage)->AddRef();
    return STATUS_SUCCESS;
}
