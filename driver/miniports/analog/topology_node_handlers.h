// The analog topology's node properties (KSPROPSETID_Audio volume, mute, AGC, loudness, record
// multiplexer and CPU resources); the record-source change behind the multiplexer is the
// miniport's (analog_record_source.cpp). Each KS node is backed by a control node of the
// miniport's list: a request finds it by KS node id, and a change goes through
// CControlNode::SetValue, which tells the node's listeners (the adapter's mixer controls, the
// effect-parameter objects) and persists the value in "Settings".
#pragma once
#include <portcls.h>

class CAnalogMiniport;
struct CControlNode;

// The node automation tables the analog topology's builder attaches (volume, mute, switch and
// multiplexer nodes).
extern const PCAUTOMATION_TABLE kTopologyVolumeAutomationTable;
extern const PCAUTOMATION_TABLE kTopologyMuteAutomationTable;
extern const PCAUTOMATION_TABLE kTopologySwitchAutomationTable;
extern const PCAUTOMATION_TABLE kTopologyMuxAutomationTable;

// The handlers, PASSIVE_LEVEL. Instance (volume and switch items) starts with the channel: 0 left
// or mono, 1 right, -1 every channel (SET only).
NTSTATUS CpuResourcesHandler(PPCPROPERTY_REQUEST Request);
NTSTATUS VolumeHandler(PPCPROPERTY_REQUEST Request);
NTSTATUS SwitchHandler(PPCPROPERTY_REQUEST Request);
NTSTATUS MuxSourceHandler(PPCPROPERTY_REQUEST Request);

// The value changes the handlers make; a channel or control id the node does not take is refused
// with STATUS_INVALID_PARAMETER and nothing changes.
NTSTATUS SetVolume(CAnalogMiniport *Miniport, CControlNode *Node, LONG Value, LONG Channel);
NTSTATUS SetSwitch(CAnalogMiniport *Miniport, CControlNode *Node, LONG Value, LONG Channel);
