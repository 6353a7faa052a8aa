// The analog output node: the last node of the analog output chain. It owns the controller's
// playback channel and its DMA buffer, pulls rendered PCM from its source into that buffer, and
// drives the render path with its tick on the device's periodic timer: each tick runs one render
// period of the effects filter through the render pump, then lets the wave port service the
// analog streams.
#pragma once
#include "pool_tags.h"
#include "render_pump_interfaces.h"

class IAdapterCommon;

const ULONG kAnalogOutputNodePoolTag = KlevraPoolTag("WAVE");

// PASSIVE_LEVEL. The node of Owner (not referenced; its ReleaseRenderOwner is called when the node
// goes, a failed creation leaves it to the caller) on Adapter (referenced), taking the periodic
// timer from Owner's device record: its IStreamNode with one reference. The node also answers
// INodeControl, IStreamBufferInfo and ISourceLink.
NTSTATUS NewAnalogOutputNode(PSTREAMNODE *Node, PANALOGRENDEROWNER Owner, IAdapterCommon *Adapter);
