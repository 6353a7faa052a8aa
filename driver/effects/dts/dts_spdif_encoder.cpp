#include "dts_spdif_encoder.h"

#include <stdunk.h>
#include <wdm.h>

#include "dts_encoder.h"
#include "spdif_stage_base.h"

namespace {

constexpr ULONG kBlockFrames = dts::kFrameSamples;
constexpr ULONG kChannels = 6;
constexpr ULONG kRingFrames = 2048;
constexpr ULONG kOutputAreaBytes = 2 * dts::kBurstBytes;
// One pull hands out at most a ring's worth of output frames, 4 bytes each: the engine output
// stream's ring at 48 kHz is no larger, so whatever it hands out in one call is taken whole.
constexpr ULONG kPullFrames = kRingFrames;
constexpr ULONG kPullAreaBytes = kPullFrames * 4;
constexpr ULONG kStagingBytes = kBlockFrames * kChannels * 4;
// Pool tag of the encoder state: "DTSE".
constexpr ULONG kDtsEncoderPoolTag = 'D' | ('T' << 8) | ('S' << 16) | (static_cast<ULONG>('E') << 24);

class CDtsSpdifEncoder : public CSpdifStageBase {
public:
    CDtsSpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream);
    ~CDtsSpdifEncoder() override;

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
    void Emitted(ULONG Bytes) override { m_EmittedBytes += Bytes; }
    NTSTATUS TakeSpan(const UCHAR *data, ULONG bytes, PULONG taken);

    WAVEFORMATEX m_InputFormat;
    dts::CDtsEncoder *m_Encoder;
    UCHAR m_Staging[kStagingBytes];
    // Two bursts: one handed out while the next is gathered; the first frame goes to the second.
    UCHAR m_Output[kOutputAreaBytes];
    ULONG m_EncodeHalf;
    // What GetData hands out: the output area's bytes copied as they are emitted (kPullAreaBytes,
    // cyclic at m_PullPos), so that the spans stay valid whatever the encoder codes during the call.
    PUCHAR m_PullArea;
    ULONG m_PullPos;
    ULONG m_EmittedBytes;  // by the pump in the current call
};

CDtsSpdifEncoder::CDtsSpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CSpdifStageBase(UnknownOuter, Downstream, kBlockFrames, kOutputAreaBytes),
      m_InputFormat{},
      m_Encoder(nullptr),
      m_Staging{},
      m_Output{},
      m_EncodeHalf(1),
      m_PullArea(nullptr),
      m_PullPos(0),
      m_EmittedBytes(0) {
    PAGED_CODE();
}

CDtsSpdifEncoder::~CDtsSpdifEncoder() {
    UnlinkDownstream();
    ReleaseBuffers();
}

void CDtsSpdifEncoder::ReleaseBuffers() {
    if (m_Ring) {
        ExFreePoolWithTag(m_Ring, kDtsSpdifPoolTag);
        m_Ring = nullptr;
    }
    if (m_PullArea) {
        ExFreePoolWithTag(m_PullArea, kDtsSpdifPoolTag);
        m_PullArea = nullptr;
    }
    if (m_Encoder) {
        ExFreePoolWithTag(m_Encoder, kDtsEncoderPoolTag);
        m_Encoder = nullptr;
    }
}

STDMETHODIMP_(NTSTATUS) CDtsSpdifEncoder::Open(PWAVEFORMATEX Format) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    bool downstreamInitialised = false;

    m_WritePos = 0;
    m_Upstream = nullptr;

    m_Encoder = static_cast<dts::CDtsEncoder *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(dts::CDtsEncoder), kDtsEncoderPoolTag));
    if (!m_Encoder) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }

    m_ReadPos = 0;
    m_RingEmpty = 1;
    m_PadFrames = 0;
    m_OutReadOffset = 0;
    m_PullPos = 0;
    m_EncodeHalf = 1;
    RtlZeroMemory(m_Output, sizeof(m_Output));

    if (!Format) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }
    m_InputFormat = *Format;
    if (m_InputFormat.nChannels != kChannels || m_InputFormat.nSamplesPerSec != kCarrierRate ||
        (m_InputFormat.wBitsPerSample != 16 && m_InputFormat.wBitsPerSample != 32)) {
        ntStatus = STATUS_INVALID_PARAMETER;
        goto Done;
    }
    dts::CDtsEncoder::Init(m_Encoder, m_InputFormat.wBitsPerSample);

    m_InFrameBytes = kChannels * (m_InputFormat.wBitsPerSample / 8);
    m_RingSize = m_InFrameBytes * kRingFrames;
    m_Ring = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_RingSize, kDtsSpdifPoolTag));
    m_PullArea = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, kPullAreaBytes, kDtsSpdifPoolTag));
    if (!m_Ring || !m_PullArea) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Ring, m_RingSize);
    RtlZeroMemory(m_PullArea, kPullAreaBytes);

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

// DISPATCH_LEVEL. Takes one block of 512 frames (behind any silent padding) from the ring and
// codes it into the half of the output area not being read out.
NTSTATUS CDtsSpdifEncoder::CodeBlock() {
    TakeBlock(m_Staging);
    dts::CDtsEncoder::EncodeFrame(m_Encoder, m_Staging, m_Output + m_EncodeHalf * dts::kBurstBytes);
    m_EncodeHalf ^= 1;
    return STATUS_SUCCESS;
}

const UCHAR *CDtsSpdifEncoder::BurstArea() const {
    return m_Output;
}

// Push path, DISPATCH_LEVEL: the downstream renders from the stage into its cyclic buffer.
STDMETHODIMP_(NTSTATUS) CDtsSpdifEncoder::Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) {
    if (!m_Upstream || !m_Ring) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!Buffer || !BufferSize || !Position || *Position >= BufferSize) {
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG w0 = m_WritePos;
    const ULONG waitingBefore = WaitingBytes();
    NTSTATUS ntStatus;
    // Rendering pushes 16-bit frames only.
    if (m_InputFormat.wBitsPerSample != 16) {
        return STATUS_INVALID_PARAMETER;
    }
    ntStatus = m_Upstream->RenderSix(m_Ring, m_RingSize, &m_WritePos);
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

// DISPATCH_LEVEL. Takes one span of a pull into the ring and emits its
// output into the pull area; *taken counts the input bytes of this pull so far.
NTSTATUS CDtsSpdifEncoder::TakeSpan(const UCHAR *data, ULONG bytes, PULONG taken) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    const ULONG limit = kPullFrames * m_InFrameBytes;
    while (bytes && *taken < limit) {
        const ULONG waitingBefore = WaitingBytes();
        ULONG piece = m_RingSize - waitingBefore;
        if (piece > bytes) piece = bytes;
        if (piece > limit - *taken) piece = limit - *taken;
        if (piece == 0) break;
        CopyIntoRing(data, piece);
        m_RingEmpty = 0;
        const NTSTATUS pumpStatus = PumpBursts(waitingBefore, m_PullArea, kPullAreaBytes, &m_PullPos);
        if (!NT_SUCCESS(pumpStatus)) {
            ntStatus = pumpStatus;
        }
        data += piece;
        bytes -= piece;
        *taken += piece;
    }
    return ntStatus;
}

// Pull path, DISPATCH_LEVEL: the downstream takes the encoded output by pointer.
STDMETHODIMP_(NTSTATUS) CDtsSpdifEncoder::GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) {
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
    // The input goes through the ring a piece at a time, each piece coded and emitted before the
    // next comes in, so the ring never overwrites input not yet coded; a pull beyond what the pull
    // area holds loses its excess.
    const ULONG start = m_PullPos;
    ULONG taken = 0;
    m_EmittedBytes = 0;
    for (int i = 0; i < 2; ++i) {
        if (span[i] && length[i]) {
            const NTSTATUS spanStatus = TakeSpan(span[i], length[i], &taken);
            if (!NT_SUCCESS(spanStatus)) {
                ntStatus = spanStatus;
            }
        }
    }
    const ULONG total = m_EmittedBytes;
    HandOutSpans(m_PullArea, kPullAreaBytes, start, total, Data1, Length1, Data2, Length2);
    return ntStatus;
}

}  // namespace

NTSTATUS NewDtsSpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream) {
    return NewSpdifStage<CDtsSpdifEncoder>(Stage, Downstream, kDtsSpdifPoolTag);
}
