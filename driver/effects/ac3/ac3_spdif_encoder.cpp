#include "ac3_spdif_encoder.h"

#include <stdunk.h>
#include <wdm.h>

#include "ac3_encoder.h"
#include "spdif_stage_base.h"

namespace {

constexpr ULONG kAc3BlockFrames = 256;
constexpr ULONG kMaxChannels = 6;
constexpr ULONG kRingBytesPerChannel = 4096;  // 2048 frames

class CAc3SpdifEncoder : public CSpdifStageBase {
public:
    CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream);
    ~CAc3SpdifEncoder() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format) override;

    // IBlockSink: Connect and Render; the other operations are the base's refusals.
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) override;

    // IStreamDataSource
    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) override;

private:
    void ReleaseBuffers();
    NTSTATUS CodeBlock() override;
    const UCHAR *BurstArea() const override;

    WAVEFORMATEX m_InputFormat;
    ac3::CAc3Encoder *m_Encoder;
    SHORT m_BlockBuffer[kAc3BlockFrames * kMaxChannels];
    // What GetData hands out: the output area's bytes copied as they are emitted, at the same
    // offsets, so that the spans stay valid whatever the encoder codes during the call.
    PUCHAR m_PullArea;
};

CAc3SpdifEncoder::CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CSpdifStageBase(UnknownOuter, Downstream, kAc3BlockFrames, ac3::kOutputAreaBytes),
      m_InputFormat{},
      m_Encoder(nullptr),
      m_BlockBuffer{},
      m_PullArea(nullptr) {
    PAGED_CODE();
}

CAc3SpdifEncoder::~CAc3SpdifEncoder() {
    UnlinkDownstream();
    ReleaseBuffers();
}

void CAc3SpdifEncoder::ReleaseBuffers() {
    if (m_Ring) {
        ExFreePoolWithTag(m_Ring, kAc3SpdifPoolTag);
        m_Ring = nullptr;
    }
    if (m_PullArea) {
        ExFreePoolWithTag(m_PullArea, kAc3SpdifPoolTag);
        m_PullArea = nullptr;
    }
    ac3::CAc3Encoder::Destroy(m_Encoder);
    m_Encoder = nullptr;
}

STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    bool downstreamInitialised = false;

    m_WritePos = 0;
    m_Upstream = nullptr;

    ntStatus = ac3::CAc3Encoder::Create(&m_Encoder);
    if (!NT_SUCCESS(ntStatus)) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }

    m_ReadPos = 0;
    m_RingEmpty = 1;
    m_PadFrames = 0;
    m_OutReadOffset = 0;

    if (!Format) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }
    m_InputFormat = *Format;
    if ((m_InputFormat.nChannels != 2 && m_InputFormat.nChannels != 4 && m_InputFormat.nChannels != 6) ||
        m_InputFormat.wBitsPerSample != 16 || m_InputFormat.nSamplesPerSec != kCarrierRate) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }

    m_InFrameBytes = m_InputFormat.nChannels * 2;
    m_RingSize = m_InputFormat.nChannels * kRingBytesPerChannel;
    m_Ring = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_RingSize, kAc3SpdifPoolTag));
    m_PullArea = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, ac3::kOutputAreaBytes, kAc3SpdifPoolTag));
    if (!m_Ring || !m_PullArea) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Ring, m_RingSize);
    RtlZeroMemory(m_PullArea, ac3::kOutputAreaBytes);

    ntStatus = OpenDownstream(&downstreamInitialised);

Done:
    if (!NT_SUCCESS(ntStatus)) {
        if (downstreamInitialised) {
            m_Downstream->Close();
        }
        ReleaseBuffers();
    }
    return ntStatus;
}

// DISPATCH_LEVEL. Takes one block of 256 frames (behind any silent padding) from the ring and
// codes it.
NTSTATUS CAc3SpdifEncoder::CodeBlock() {
    TakeBlock(reinterpret_cast<PUCHAR>(m_BlockBuffer));
    return m_Encoder->EncodeBlock(m_BlockBuffer, m_InputFormat.nChannels);
}

const UCHAR *CAc3SpdifEncoder::BurstArea() const {
    return m_Encoder->OutputArea();
}

// Push path, DISPATCH_LEVEL: the downstream renders from the stage into its cyclic buffer.
STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) {
    if (!m_Upstream || !m_Ring) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Buffer || !BufferSize || !Position || *Position >= BufferSize) {
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG w0 = m_WritePos;
    const ULONG waitingBefore = WaitingBytes();
    NTSTATUS ntStatus;
    switch (m_InputFormat.nChannels) {
        case 2:
            ntStatus = m_Upstream->Render(m_Ring, m_RingSize, &m_WritePos);
            break;
        case 4:
            ntStatus = m_Upstream->RenderQuad(m_Ring, m_RingSize, &m_WritePos);
            break;
        case 6:
            ntStatus = m_Upstream->RenderSix(m_Ring, m_RingSize, &m_WritePos);
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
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

// Pull path, DISPATCH_LEVEL: the downstream takes the encoded output by pointer.
STDMETHODIMP_(NTSTATUS) CAc3SpdifEncoder::GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) {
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
    const ULONG waitingBefore = WaitingBytes();
    // A source that hands out more than the ring holds loses the excess rather than the PCM
    // still waiting in the ring.
    ULONG room = m_RingSize - waitingBefore;
    for (int i = 0; i < 2; ++i) {
        const ULONG bytes = span[i] ? (length[i] < room ? length[i] : room) : 0;
        if (bytes) {
            CopyIntoRing(span[i], bytes);
            room -= bytes;
            m_RingEmpty = 0;
        }
    }

    const ULONG start = m_OutReadOffset;
    ULONG pullPos = m_OutReadOffset;
    const NTSTATUS pumpStatus = PumpBursts(waitingBefore, m_PullArea, ac3::kOutputAreaBytes, &pullPos);
    if (!NT_SUCCESS(pumpStatus)) {
        ntStatus = pumpStatus;
    }
    const ULONG total = (m_OutReadOffset + ac3::kOutputAreaBytes - start) % ac3::kOutputAreaBytes;
    HandOutSpans(m_PullArea, ac3::kOutputAreaBytes, start, total, Data1, Length1, Data2, Length2);
    return ntStatus;
}

}  // namespace

NTSTATUS NewAc3SpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream) {
    return NewSpdifStage<CAc3SpdifEncoder>(Stage, Downstream, kAc3SpdifPoolTag);
}
