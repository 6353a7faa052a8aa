#include "ac3_spdif_encoder.h"

#include <stdunk.h>
#include <wdm.h>

#include "ac3_encoder.h"
#include "spdif_stage_base.h"

namespace {

constexpr ULONG kAc3BlockFrames = 256;
constexpr ULONG kMaxChannels = 6;
constexpr ULONG kRingBytesPerChannel = 4096;  // 2048 frames
constexpr ULONG kOutputRate = 48000;
constexpr ULONG kOutputChannels = 2;
constexpr ULONG kOutputBits = 16;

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
    NTSTATUS GatherBlock();
    NTSTATUS Pump(ULONG waitingBefore, PUCHAR out, ULONG outSize, PULONG outPos);

    WAVEFORMATEX m_InputFormat;
    WAVEFORMATEX m_OutputFormat;
    ac3::CAc3Encoder *m_Encoder;
    SHORT m_BlockBuffer[kAc3BlockFrames * kMaxChannels];
    ULONG m_OutReadOffset;
    // What GetData hands out: the output area's bytes copied as they are emitted, at the same
    // offsets, so that the spans stay valid whatever the encoder codes during the call.
    PUCHAR m_PullArea;
};

CAc3SpdifEncoder::CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CSpdifStageBase(UnknownOuter, Downstream, kAc3BlockFrames),
      m_InputFormat{},
      m_OutputFormat{},
      m_Encoder(nullptr),
      m_BlockBuffer{},
      m_OutReadOffset(0),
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
    PSOURCELINK link = nullptr;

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
        m_InputFormat.wBitsPerSample != 16 || m_InputFormat.nSamplesPerSec != kOutputRate) {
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

    m_OutputFormat.wFormatTag = 0x0092;
    m_OutputFormat.nChannels = kOutputChannels;
    m_OutputFormat.nSamplesPerSec = kOutputRate;
    m_OutputFormat.nAvgBytesPerSec = kOutputRate * kOutputChannels * kOutputBits / 8;
    m_OutputFormat.nBlockAlign = kOutputChannels * kOutputBits / 8;
    m_OutputFormat.wBitsPerSample = kOutputBits;
    m_OutputFormat.cbSize = 0;
    ntStatus = m_Downstream ? m_Downstream->Open(&m_OutputFormat) : STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(ntStatus)) {
        goto Done;
    }
    downstreamInitialised = true;
    m_OutFrameBytes = kOutputBits / 8 * kOutputChannels;

    ntStatus = m_Downstream->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link));
    if (NT_SUCCESS(ntStatus) && link) {
        ntStatus = link->SetSource(static_cast<PSTREAMDATASOURCE>(this));
        link->Release();
    } else {
        ntStatus = STATUS_UNSUCCESSFUL;
    }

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
NTSTATUS CAc3SpdifEncoder::GatherBlock() {
    PUCHAR block = reinterpret_cast<PUCHAR>(m_BlockBuffer);
    const ULONG padBytes = m_PadFrames * m_InFrameBytes;
    const ULONG bytes = kAc3BlockFrames * m_InFrameBytes - padBytes;
    RtlZeroMemory(block, padBytes);
    const ULONG first = bytes < m_RingSize - m_ReadPos ? bytes : m_RingSize - m_ReadPos;
    RtlCopyMemory(block + padBytes, m_Ring + m_ReadPos, first);
    RtlCopyMemory(block + padBytes + first, m_Ring, bytes - first);
    m_ReadPos = (m_ReadPos + bytes) % m_RingSize;
    if (m_ReadPos == m_WritePos) {
        m_RingEmpty = 1;
    }
    m_PadFrames = 0;
    return m_Encoder->EncodeBlock(m_BlockBuffer, m_InputFormat.nChannels);
}

// DISPATCH_LEVEL. The new PCM is in the ring; waitingBefore is what waited before it came. Emits
// one output frame per new input frame into the cyclic buffer out (outSize bytes, at *outPos),
// coding each block as soon as its last frame has been emitted. Output frame k then always finds
// the burst of its AC-3 frame complete and not yet reused, whatever the call sizes.
NTSTATUS CAc3SpdifEncoder::Pump(ULONG waitingBefore, PUCHAR out, ULONG outSize, PULONG outPos) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    const ULONG before = waitingBefore / m_InFrameBytes;
    ULONG remaining = WaitingBytes() / m_InFrameBytes - before;
    ULONG arrived = m_PadFrames + before;
    const UCHAR *area = m_Encoder->OutputArea();

    for (;;) {
        if (arrived >= kAc3BlockFrames) {
            const NTSTATUS blockStatus = GatherBlock();
            if (!NT_SUCCESS(blockStatus)) {
                ntStatus = blockStatus;
            }
            arrived -= kAc3BlockFrames;
            continue;
        }
        if (remaining == 0) {
            break;
        }
        const ULONG frames = remaining < kAc3BlockFrames - arrived ? remaining : kAc3BlockFrames - arrived;
        ULONG bytes = frames * m_OutFrameBytes;
        while (bytes) {
            ULONG piece = ac3::kOutputAreaBytes - m_OutReadOffset;
            if (piece > outSize - *outPos) {
                piece = outSize - *outPos;
            }
            if (piece > bytes) {
                piece = bytes;
            }
            RtlCopyMemory(out + *outPos, area + m_OutReadOffset, piece);
            m_OutReadOffset = (m_OutReadOffset + piece) % ac3::kOutputAreaBytes;
            *outPos = (*outPos + piece) % outSize;
            bytes -= piece;
        }
        arrived += frames;
        remaining -= frames;
    }
    return ntStatus;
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
    const NTSTATUS pumpStatus = Pump(waitingBefore, Buffer, BufferSize, Position);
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
    const NTSTATUS pumpStatus = Pump(waitingBefore, m_PullArea, ac3::kOutputAreaBytes, &pullPos);
    if (!NT_SUCCESS(pumpStatus)) {
        ntStatus = pumpStatus;
    }
    const ULONG total = (m_OutReadOffset + ac3::kOutputAreaBytes - start) % ac3::kOutputAreaBytes;
    if (total) {
        *Data1 = m_PullArea + start;
        if (start + total > ac3::kOutputAreaBytes) {
            *Length1 = ac3::kOutputAreaBytes - start;
            *Data2 = m_PullArea;
            *Length2 = total - *Length1;
        } else {
            *Length1 = total;
        }
    }
    return ntStatus;
}

}  // namespace

NTSTATUS NewAc3SpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream) {
    PAGED_CODE();
    if (!Stage) {
        return STATUS_INVALID_PARAMETER;
    }
    *Stage = nullptr;
    if (!Downstream) {
        return STATUS_INVALID_PARAMETER;
    }
    CAc3SpdifEncoder *stage = new (NonPagedPool, kAc3SpdifPoolTag) CAc3SpdifEncoder(nullptr, Downstream);
    if (!stage) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *Stage = static_cast<PSTREAMNODE>(stage);
    (*Stage)->AddRef();
    return STATUS_SUCCESS;
}
