// The analog miniport as its output chain and render streams see it, and the makers the miniport
// calls for them: the render pump, the analog output node and its power changes, the playback
// tap's switch, and the PCM render stream.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "analog_miniport_components.h"
#include "effects_filter_interfaces.h"

class CAnalogMiniport;

NTSTATUS CreateAnalogRenderPump(CAnalogMiniport *Miniport, PRENDERPUMP *RenderPump);
NTSTATUS CreateAnalogOutputNode(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *StreamNode);
void AnalogOutputNodePowerChange(PUNKNOWN StreamNode, ULONG *State);
// The record mixer's playback tap (its IPlaybackTap) follows record source 9.
void SetAnalogPlaybackTapActive(PUNKNOWN PlaybackTap, BOOLEAN Active);
NTSTATUS CreateAnalogRenderStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream,
                                  PDMACHANNEL *DmaChannel);
