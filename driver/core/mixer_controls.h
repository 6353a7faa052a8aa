// The mixer-control objects: listeners of the analog topology's control nodes that turn volume,
// mute, boost and selector values into register writes. CMixerControls follows the card's own
// converters, the record-source selection and the S/PDIF switches; CAc97MixerControls (only with
// both AC'97 codecs) follows the front-panel codec. Both are IDspObjects and also answer control
// property id 48. The adapter's handlers of property ids 42, 43 and 44 (the channel interrupt
// table) live here too.
#pragma once
#include "adapter_interfaces.h"
#include "dsp_object.h"
#include "pool_tags.h"

class CAdapterCommon;
class IMiniportInternal;

const ULONG kPropertyHandlerPoolTag = KlevraPoolTag("TOPO");

// What Get fills: levels in 16.16 fixed-point dB.
struct MixerNodeDescription {
    ULONG nodeId;
    ULONG reserved1;
    ULONG stereo;
    LONG maximum;
    LONG minimum;
    LONG stepping;
    ULONG reserved2[2];
};
static_assert(sizeof(MixerNodeDescription) == 32, "node description record");

// PoolTag '516w' makes a CMixerControls, 'Ac97' a CAc97MixerControls; anything else NULL. One
// reference on the object's IDspObject (as a PUNKNOWN), or NULL when it cannot be allocated.
// MasterMuted and LastSource start the master-muted flag and the last applied record source.
PUNKNOWN CreateMixerControls(CAdapterCommon *Adapter, ULONG PoolTag, ULONG MasterMuted, ULONG LastSource);
// Makes Codec (not referenced: the adapter owns both) the target of a node; NULL detaches it.
void BindControlNode(PUNKNOWN MixerControls, ULONG NodeId, ICodecChip *Codec);
// The stereo flag of the object's node description.
NTSTATUS GetMixerNode(PUNKNOWN MixerControls, ULONG *Stereo);
// The stored left value of a node; 0 for a node the object does not have.
LONG GetControlNodeValue(PUNKNOWN MixerControls, ULONG NodeId);
// Creates the handlers of property ids 43, 42 and 44 not yet created (the adapter's property
// handler slots 2, 0 and 1) and registers them, then the mixer controls as id 48's handler, with
// the miniport.
NTSTATUS RegisterNodeHandlers(CAdapterCommon *Adapter, IMiniportInternal *Miniport);

// The property ids that read the adapter's channel interrupt table.
const ULONG kPropertyIdChannelFlags = 42;
const ULONG kPropertyIdChannelStatus = 43;
const ULONG kPropertyIdChannelSelect = 44;
