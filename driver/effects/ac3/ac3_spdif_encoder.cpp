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

private:
    DECLARE_SPDIF_STAGE_CODER();

    WAVEFORMATEX m_InputFormat;
    ac3::CAc3Encoder *m_Encoder;
    SHORT m_BlockBuffer[kAc3BlockFrames * kMaxChannels];
};

// The pull area mirrors the encoder's output area at the same offsets.
CAc3SpdifEncoder::CAc3SpdifEncoder(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream)
    : CSpdifStageBase(UnknownOuter, Downstream, kAc3BlockFrames, ac3::kOutputAreaBytes, ac3::kOutputAreaBytes,
                      kAc3SpdifPoolTag),
      m_InputFormat{},
      m_Encoder(nullptr),
      m_BlockBuffer{} {
    PAGED_CODE();
}

CAc3SpdifEncoder::~CAc3SpdifEncoder() {
    UnlinkDownstream();
    ReleaseBuffers();
}

NTSTATUS CAc3SpdifEncoder::CreateCoder() {
    return NT_SUCCESS(ac3::CAc3Encoder::Create(&m_Encoder)) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

void CAc3SpdifEncoder::ReleaseCoder() {
    ac3::CAc3Encoder::Destroy(m_Encoder);
    m_Encoder = nullptr;
}

NTSTATUS CAc3SpdifEncoder::TakeFormat(const WAVEFORMATEX &Format) {
    m_InputFormat = Format;
    if ((m_InputFormat.nChannels != 2 && m_InputFormat.nChannels != 4 && m_InputFormat.nChannels != 6) ||
        m_InputFormat.wBitsPerSample != 16 || m_InputFormat.nSamplesPerSec != kCarrierRate) {
        return STATUS_INVALID_PARAMETER;
    }
    m_InFrameBytes = m_InputFormat.nChannels * 2;
    m_RingSize = m_InputFormat.nChannels * kRingBytesPerChannel;
    return STATUS_SUCCESS;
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

NTSTATUS CAc3SpdifEncoder::RenderUpstream() {
    switch (m_InputFormat.nChannels) {
        case 2:
            return m_Upstream->Render(m_Ring, m_RingSize, &m_WritePos);
        case 4:
            return m_Upstream->RenderQuad(m_Ring, m_RingSize, &m_WritePos);
        case 6:
            return m_Upstream->RenderSix(m_Ring, m_RingSize, &m_WritePos);
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

NTSTATUS CAc3SpdifEncoder::TakePull(const PUCHAR Span[2], const ULONG Length[2], PULONG Start, PULONG Total) {
    const ULONG waitingBefore = WaitingBytes();
    // A source that hands out more than the ring holds loses the excess rather than the PCM
    // still waiting in the ring.
    ULONG room = m_RingSize - waitingBefore;
    for (int i = 0; i < 2; ++i) {
        const ULONG bytes = Span[i] ? (Length[i] < room ? Length[i] : room) : 0;
        if (bytes) {
            CopyIntoRing(Span[i], bytes);
            room -= bytes;
            m_RingEmpty = 0;
        }
    }

    *Start = m_OutReadOffset;
    ULONG pullPos = m_OutReadOffset;
    const NTSTATUS pumpStatus = PumpBursts(waitingBefore, m_PullArea, m_PullAreaBytes, &pullPos);
    *Total = (m_OutReadOffset + m_PullAreaBytes - *Start) % m_PullAreaBytes;
    return pumpStatus;
}

}  // namespace

NTSTATUS NewAc3SpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream) {
    return NewSpdifStage<CAc3SpdifEncoder>(Stage, Downstream, kAc3SpdifPoolTag);
}
