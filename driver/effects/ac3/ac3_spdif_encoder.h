// The AC-3 S/PDIF encoder stage of a pin stream's output chain (mix format tag 0x0092).
//
// Takes 2, 4 or 6 channels of 16-bit 48000 Hz PCM from its upstream, codes it block by block
// with the real-time AC-3 encoder and hands its downstream stage a 48000 Hz 16-bit stereo stream
// whose sample words carry one IEC 61937 burst of 6144 bytes per AC-3 frame: Pa 0xF872,
// Pb 0x4E1F, Pc 0x0001 (AC-3), Pd the frame length in bits, the frame, zero stuffing. One input
// frame gives one output frame; the output lags the input by one burst (1536 frames).
//
// The stage answers IStreamNode (also IUnknown), IBlockSink, INodeControl, IStreamBufferInfo,
// IStreamDataSource and ISourceLink.
#pragma once

#include "stream_node_interfaces.h"

// Pool tag of the stage, its ring and the encoder state: "PcNw".
constexpr ULONG kAc3SpdifPoolTag = 'P' | ('c' << 8) | ('N' << 16) | (static_cast<ULONG>('w') << 24);

// PASSIVE_LEVEL. Makes a stage in front of Downstream (which it references until it goes) and
// hands out its IStreamNode with one reference. The caller then calls Init with its PCM format
// and registers its IStreamDataSource with the stage's ISourceLink.
NTSTATUS NewAc3SpdifEncoder(PSTREAMNODE *Stage, PSTREAMNODE Downstream);
