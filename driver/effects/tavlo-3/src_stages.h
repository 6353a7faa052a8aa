// The fixed-ratio stages of the sample-rate converter. A stage filters planar float input (16-bit
// scale) of both channels into its output planes, which are the next stage's input or the
// converter's output. Each input plane is preceded by the stage's history: the last input frames
// of the previous run, so that blocks of any size give the same output.
#pragma once
#include <wdm.h>

enum SrcDirection : ULONG {
    kSrcDown = 0,
    kSrcUp = 1,
};

enum SrcStageKind : ULONG {
    kSrcStageX2,
    kSrcStageX4,
    kSrcStageX6,
    kSrcStage44k48k,
};

class CSrcStage {
public:
    virtual ~CSrcStage();

    // Runs the stage over Frames frames now in the input planes; returns the output frames written.
    // DISPATCH_LEVEL.
    ULONG Run(ULONG Frames);
    // History zeroed, positions back to the start.
    void Clear();

    PFLOAT Input(ULONG Channel) const { return m_In[Channel]; }
    ULONG InputCapacity() const { return m_InCapacity; }

protected:
    CSrcStage(ULONG Direction, ULONG History) : m_Direction(Direction), m_History(History) {}
    NTSTATUS AllocateBlocks(ULONG FloatsPerChannel);
    // Writes the outputs of input frames m_Pos.. while m_Pos < m_Count and the output has room.
    virtual ULONG Filter() = 0;

    PFLOAT m_Block[2] = {};
    PFLOAT m_In[2] = {};
    PFLOAT m_Out[2] = {};
    ULONG m_InCapacity = 0;
    ULONG m_OutCapacity = 0;
    LONG m_Pos = 0;
    LONG m_Count = 0;
    ULONG m_Direction;
    ULONG m_History;
    ULONG m_FloatsPerChannel = 0;
    ULONG m_Phase = 0;

    friend NTSTATUS NewSrcStage(CSrcStage **, SrcStageKind, ULONG, ULONG, PFLOAT, PFLOAT);
};

// A stage of the kind and direction writing at most OutputCapacity frames into OutLeft and
// OutRight. PASSIVE_LEVEL. STATUS_INSUFFICIENT_RESOURCES when an allocation fails (*Stage then
// holds what was made, or NULL).
NTSTATUS NewSrcStage(CSrcStage **Stage, SrcStageKind Kind, ULONG Direction, ULONG OutputCapacity, PFLOAT OutLeft,
                     PFLOAT OutRight);
