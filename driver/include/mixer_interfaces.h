// The mixing graph's interfaces as the engine sees them: INodeControl and IBlockSink (shared with
// the pin streams' output chains, declared beside them) and the mixer's own IMixerNode.
#pragma once
#include "stream_node_interfaces.h"

// {302EFA20-2112-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IMixerNode, 0x302EFA20, 0x2112, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);

// A mixer's IBlockSink and two reads of its own-rate chain for the output stream.
DECLARE_INTERFACE_(IMixerNode, IBlockSink) {
    // Frames of pairs 0, 1 and 2 (and 3); zeros for a pair without data or without a sub-mixer.
    STDMETHOD_(NTSTATUS, ReadSix)(THIS_ PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                  PFLOAT Right2, ULONG Frames) PURE;
    STDMETHOD_(NTSTATUS, ReadEight)(THIS_ PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                    PFLOAT Right2, PFLOAT Left3, PFLOAT Right3, ULONG Frames) PURE;
};
typedef IMixerNode *PMIXERNODE;
