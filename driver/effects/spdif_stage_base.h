// What the compressed S/PDIF stages (AC-3, DTS) share: the links to their upstream and downstream
// stages, the PCM ring that gathers input into coding blocks, and the node-control operations
// that only pass through to the downstream stage or look at that ring. Each stage codes and hands
// out its bursts itself.
#pragma once

#include <stdunk.h>
#include <wdm.h>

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
    // BlockFrames: the input frames one coded frame takes.
    CSpdifStageBase(PUNKNOWN UnknownOuter, PSTREAMNODE Downstream, ULONG BlockFrames);
    ~CSpdifStageBase() override;

    // IStreamNode
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Attach(REFIID Iid, PBLOCKSINK Node) override;
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }

    // IBlockSink
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;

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
    // destructor calls it before freeing its own buffers.
    void UnlinkDownstream();
    ULONG WaitingBytes() const;
    void CopyIntoRing(const UCHAR *data, ULONG bytes);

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
};
