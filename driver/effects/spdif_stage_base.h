// What the compressed S/PDIF stages (AC-3, DTS) share: the links to their upstream and downstream
// stages, the PCM ring that gathers input into coding blocks, and the node-control operations
// that only pass through to the downstream stage or look at that ring; opening the downstream with
// the IEC 61937 carrier, and the pump that emits one carrier frame per input frame from the stage's
// burst area; the open with its buffers, the push path (Render) and the pull path (GetData). Each
// stage checks its input format, makes its coder and codes its blocks into that area itself.
#pragma once

#include <stdunk.h>
#include <wdm.h>

#include <mmreg.h>

#include "stream_node_interfaces.h"

class CSpdifStageBase : public IStreamNode,
                        public CBlockSinkBase,
                        public CNodeControlSlots,
                        public CBufferInfoSlots,
                        public IStreamDataSource,
                        public ISourceLink,
                        public CUnknown {
public:
    // Every stage answers the same interfaces.
    DECLARE_STD_UNKNOWN();
    // BlockFrames: the input frames one coded frame takes; BurstAreaBytes: the size of the cyclic
    // area the stage codes its bursts into; PullAreaBytes: the size of the cyclic area GetData
    // hands out from; PoolTag: the tag of the ring and that area.
    CSpdifStageBase(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream, ULONG BlockFrames, ULONG BurstAreaBytes,
                    ULONG PullAreaBytes, ULONG PoolTag);
    ~CSpdifStageBase() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Attach(REFIID Iid, PBLOCKSINK Node) override;
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }

    // IBlockSink: Connect and Render; the other operations are the refusals of CBlockSinkBase.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    // Push path, DISPATCH_LEVEL: the downstream renders from the stage into its cyclic buffer.
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR Buffer, ULONG BufferSize, PULONG Position) override;

    // IStreamDataSource. Pull path, DISPATCH_LEVEL: the downstream takes the encoded output by
    // pointer, as spans of the pull area.
    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) override;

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
    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID *, PULONG, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS BufferPosition(PULONG Position) override;

    // ISourceLink
    STDMETHODIMP_(NTSTATUS) SetSource(PSTREAMDATASOURCE Source) override;

protected:
    // Detaches from and closes the downstream stage and drops its node control; the stage's
    // destructor calls it before ReleaseBuffers.
    void UnlinkDownstream();
    // Frees the ring and the pull area, then the stage's coder (ReleaseCoder).
    void ReleaseBuffers();
    ULONG WaitingBytes() const;
    void CopyIntoRing(const UCHAR *data, ULONG bytes);
    // PASSIVE_LEVEL. Opens the downstream stage with the carrier format (16-bit stereo at 48 kHz,
    // IEC 61937) and makes this stage its data source. *Opened says whether the downstream was
    // opened, for the caller's clean-up.
    NTSTATUS OpenDownstream(bool *Opened);
    // DISPATCH_LEVEL. Moves the next block's PCM out of the ring into Block, behind the pad
    // frames, which come out silent.
    void TakeBlock(PUCHAR Block);
    // DISPATCH_LEVEL. The new PCM is in the ring; WaitingBefore is what waited before it came.
    // Emits one output frame per new input frame into the cyclic buffer Out (OutSize bytes, at
    // *OutPos), coding each block as soon as its last frame has been emitted. Output frame k then
    // always finds the burst of its coded frame complete and not yet reused, whatever the call sizes.
    NTSTATUS PumpBursts(ULONG WaitingBefore, PUCHAR Out, ULONG OutSize, PULONG OutPos);
    // The Total bytes just written into the cyclic Area (AreaBytes) from Start, as the one or two
    // spans GetData hands out; nothing is written for none.
    static void HandOutSpans(PUCHAR Area, ULONG AreaBytes, ULONG Start, ULONG Total, PUCHAR *Data1, PULONG Length1,
                             PUCHAR *Data2, PULONG Length2);
    // PASSIVE_LEVEL, the first step of Open: makes (or resets) the stage's coder.
    virtual NTSTATUS CreateCoder() = 0;
    virtual void ReleaseCoder() = 0;
    // PASSIVE_LEVEL. Takes the input format for the coder, or refuses it; sets m_InFrameBytes and
    // m_RingSize.
    virtual NTSTATUS TakeFormat(const WAVEFORMATEX &Format) = 0;
    // DISPATCH_LEVEL. Has the upstream render its frames into the ring at m_WritePos.
    virtual NTSTATUS RenderUpstream() = 0;
    // DISPATCH_LEVEL. Takes the two spans of a pull into the ring and emits their output into the
    // pull area; *Start and *Total: where in that area the emitted output begins and its bytes.
    virtual NTSTATUS TakePull(const PUCHAR Span[2], const ULONG Length[2], PULONG Start, PULONG Total) = 0;
    // DISPATCH_LEVEL. Codes the block the ring holds complete into the burst area.
    virtual NTSTATUS CodeBlock() = 0;
    virtual const UCHAR *BurstArea() const = 0;
    // DISPATCH_LEVEL. Bytes the pump has just emitted, for a stage that counts them.
    virtual void Emitted(ULONG) {}

    static const ULONG kCarrierRate = 48000;
    static const ULONG kCarrierChannels = 2;
    static const ULONG kCarrierBits = 16;

    const ULONG m_BlockFrames;
    PSTREAMNODE m_Downstream;          // counted
    PBLOCKSINK m_Upstream;             // not counted
    PNODECONTROL m_DownstreamControl;  // counted
    PSTREAMDATASOURCE m_DataSource;    // not counted
    PUCHAR m_Ring;
    ULONG m_RingSize;
    ULONG m_WritePos;
    ULONG m_ReadPos;
    UCHAR m_RingEmpty;
    ULONG m_InFrameBytes;
    ULONG m_OutFrameBytes;
    // Silent frames that open the next block: the PCM a realignment dropped from the ring, so
    // that block boundaries stay where the output already is.
    ULONG m_PadFrames;
    const ULONG m_BurstAreaBytes;
    ULONG m_OutReadOffset;  // in the burst area: the next byte to emit
    WAVEFORMATEX m_OutputFormat;
    // What GetData hands out: the burst area's bytes copied as they are emitted, so that the spans
    // stay valid whatever the coder codes during the call.
    PUCHAR m_PullArea;
    const ULONG m_PullAreaBytes;
    const ULONG m_PoolTag;
};

// The coder's part of a stage, in the stage's class.
#define DECLARE_SPDIF_STAGE_CODER()                                                                      \
    NTSTATUS CreateCoder() override;                                                                     \
    void ReleaseCoder() override;                                                                        \
    NTSTATUS TakeFormat(const WAVEFORMATEX &Format) override;                                            \
    NTSTATUS RenderUpstream() override;                                                                  \
    NTSTATUS TakePull(const PUCHAR Span[2], const ULONG Length[2], PULONG Start, PULONG Total) override; \
    NTSTATUS CodeBlock() override;                                                                       \
    const UCHAR *BurstArea() const override

// A new stage of kind Stage in front of Downstream, one reference on it.
template <class Stage>
NTSTATUS NewSpdifStage(PSTREAMNODE *Out, PSTREAMNODE Downstream, ULONG PoolTag) {
    PAGED_CODE();
    if (!Out) return STATUS_INVALID_PARAMETER;
    *Out = nullptr;
    if (!Downstream) return STATUS_INVALID_PARAMETER;
    Stage *stage = new (NonPagedPool, PoolTag) Stage(nullptr, Downstream);
    if (!stage) return STATUS_INSUFFICIENT_RESOURCES;
    *Out = static_cast<PSTREAMNODE>(stage);
    (*Out)->AddRef();
    return STATUS_SUCCESS;
}
