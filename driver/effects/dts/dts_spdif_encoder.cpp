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

private:
    DECLARE_SPDIF_STAGE_CODER();
    void Emitted(ULONG Bytes) override { m_EmittedBytes += Bytes; }
    NTSTATUS TakeSpan(const UCHAR *data, ULONG bytes, PULONG taken);

    WAVEFORMATEX m_InputFormat;
    dts::CDtsEncoder *m_Encoder;
    UCHAR m_Staging[kStagingBytes];
    // Two bursts: one handed out while the next is gathered; the first frame goes to the second.
    UCHAR m_Output[kOutputAreaBytes];
    ULONG m_EncodeHalf;
    ULONG m_PullPos;       // the pull area is cyclic at this offset
    ULONG m_EmittedBytes;  // by the pump in the current call
};

CDtsSpdifEncoder::CDtsSpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CSpdifStageBase(UnknownOuter, Downstream, kBlockFrames, kOutputAreaBytes, kPullAreaBytes, kDtsSpdifPoolTag),
      m_InputFormat{},
      m_Encoder(nullptr),
      m_Staging{},
      m_Output{},
      m_EncodeHalf(1),
      m_PullPos(0),
      m_EmittedBytes(0) {
    PAGED_CODE();
}

CDtsSpdifEncoder::~CDtsSpdifEncoder() {
    UnlinkDownstream();
    ReleaseBuffers();
}

NTSTATUS CDtsSpdifEncoder::CreateCoder() {
    m_Encoder = static_cast<dts::CDtsEncoder *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(dts::CDtsEncoder), kDtsEncoderPoolTag));
    if (!m_Encoder) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_PullPos = 0;
    m_EncodeHalf = 1;
    RtlZeroMemory(m_Output, sizeof(m_Output));
    return STATUS_SUCCESS;
}

void CDtsSpdifEncoder::ReleaseCoder() {
    if (m_Encoder) {
        ExFreePoolWithTag(m_Encoder, kDtsEncoderPoolTag);
        m_Encoder = nullptr;
    }
}

NTSTATUS CDtsSpdifEncoder::TakeFormat(const WAVEFORMATEX &Format) {
    m_InputFormat = Format;
    if (m_InputFormat.nChannels != kChannels || m_InputFormat.nSamplesPerSec != kCarrierRate ||
        (m_InputFormat.wBitsPerSample != 16 && m_InputFormat.wBitsPerSample != 32)) {
        return STATUS_INVALID_PARAMETER;
    }
    dts::CDtsEncoder::Init(m_Encoder, m_InputFormat.wBitsPerSample);
    m_InFrameBytes = kChannels * (m_InputFormat.wBitsPerSample / 8);
    m_RingSize = m_InFrameBytes * kRingFrames;
    return STATUS_SUCCESS;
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

NTSTATUS CDtsSpdifEncoder::RenderUpstream() {
    // Rendering pushes 16-bit frames only.
    if (m_InputFormat.wBitsPerSample != 16) {
        return STATUS_INVALID_PARAMETER;
    }
    return m_Upstream->RenderSix(m_Ring, m_RingSize, &m_WritePos);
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
        const NTSTATUS pumpStatus = PumpBursts(waitingBefore, m_PullArea, m_PullAreaBytes, &m_PullPos);
        if (!NT_SUCCESS(pumpStatus)) {
            ntStatus = pumpStatus;
        }
        data += piece;
        bytes -= piece;
        *taken += piece;
    }
    return ntStatus;
}

// The input goes through the ring a piece at a time, each piece coded and emitted before the
// next comes in, so the ring never overwrites input not yet coded; a pull beyond what the pull
// area holds loses its excess.
NTSTATUS CDtsSpdifEncoder::TakePull(const PUCHAR Span[2], const ULONG Length[2], PULONG Start, PULONG Total) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    *Start = m_PullPos;
    ULONG taken = 0;
    m_EmittedBytes = 0;
    for (int i = 0; i < 2; ++i) {
        if (Span[i] && Length[i]) {
            const NTSTATUS spanStatus = TakeSpan(Span[i], Length[i], &taken);
            if (!NT_SUCCESS(spanStatus)) {
                ntStatus = spanStatus;
            }
        }
    }
    *Total = m_EmittedBytes;
    return ntStatus;
}

}  // namespace

NTSTATUS NewDtsSpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream) {
    return NewSpdifStage<CDtsSpdifEncoder>(Stage, Downstream, kDtsSpdifPoolTag);
}
