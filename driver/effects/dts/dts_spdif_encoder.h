// The DTS S/PDIF encoder stage of a pin stream's output chain (mix format tag 0x0008).
//
// Takes 6 channels of 16-bit or 32-bit 48000 Hz PCM from its upstream, codes every 512 frames
// as one DTS frame and hands its downstream stage a 48000 Hz 16-bit stereo stream whose sample
// words carry one IEC 61937 burst of 2048 bytes per DTS frame (Pc 0x000B). One input frame
// gives one output frame; the output lags the input by one burst (512 frames).
//
// The stage answers IStreamNode (also IUnknown), IBlockSink, INodeControl, IStreamBufferInfo,
// IStreamDataSource and ISourceLink.
#pragma once

#include "stream_node_interfaces.h"

// Pool tag of the stage and its ring: "PcNw".
constexpr ULONG kDtsSpdifPoolTag = 'P' | ('c' << 8) | ('N' << 16) | (static_cast<ULONG>('w') << 24);

// PASSIVE_LEVEL. Makes a stage in front of Downstream (which it references until it goes) and
// hands out its IStreamNode with one reference. The caller then calls Init with its PCM format
// and registers its IStreamDataSource with the stage's ISourceLink.
NTSTATUS NewDtsSpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream);
