// Building a filter's PortCls descriptors at initialisation: pins, then nodes, then connections,
// each step only after the one before succeeded. Pin and node ids are slot positions; the kind maps
// (and a topology's control-node list) remember which slot each pin and node went to, and the
// connections are written by looking them up. The first failure ends the build: everything
// allocated so far is freed and the pointers cleared.
#pragma once
#include <portcls.h>

#include "control_node_list.h"
#include "kind_map.h"

// Slot counts, the upper limits of every builder.
const ULONG kTopologyPinSlots = 19;
const ULONG kTopologyNodeSlots = 75;
const ULONG kTopologyConnectionSlots = 128;
const ULONG kWavePinSlots = 6;
const ULONG kWaveNodeSlots = 9;
const ULONG kWaveConnectionSlots = 16;

enum FilterShape {
    kTopologyFilter,  // preset bridge pins, nodes in a control-node list
    kWaveFilter,      // zeroed pins, nodes in a node-kind map
};

// What a miniport keeps of one built filter and frees at destruction (FreeFilterBlocks).
struct FilterBlocks {
    PPCFILTER_DESCRIPTOR Descriptor;
    PPCPIN_DESCRIPTOR Pins;
    PPCNODE_DESCRIPTOR Nodes;
    PPCCONNECTION_DESCRIPTOR Connections;
    KindMapEntry **PinKinds;
    KindMapEntry **NodeKinds;        // wave filters
    CControlNodeList *ControlNodes;  // topology filters
    ULONG Tag;                       // the building miniport's tag for this filter
};

// Frees every block, map and list of the filter and clears the record; safe on a cleared record.
void FreeFilterBlocks(FilterBlocks *Blocks);

// GetDescription of a miniport that serves both a wave and a topology port: each port receives,
// once, the descriptor its own Init built (WaveReady/TopologyReady), the wave one first; with
// neither left, STATUS_DEVICE_CONFIGURATION_ERROR.
NTSTATUS HandOutDescriptor(const FilterBlocks &Wave, BOOLEAN WaveReady, BOOLEAN *WaveGiven,
                           const FilterBlocks &Topology, BOOLEAN TopologyReady, BOOLEAN *TopologyGiven,
                           PPCFILTER_DESCRIPTOR *Description);

// IMiniportInternal::GetPinConnections of a device's wave and topology filter: the wave filter's
// render (kind 3), capture (1) and second output (5) bridges and the topology's matching pins;
// unsuccessful before both filters exist, STATUS_INVALID_PARAMETER for a missing answer's place.
NTSTATUS FindPinConnections(const FilterBlocks &Wave, const FilterBlocks &Topology, LONG *WaveRender, LONG *WaveCapture,
                            LONG *WaveSecondOutput, LONG *TopologyFromRender, LONG *TopologyToCapture,
                            LONG *TopologyFromSecondOutput);

// The two filters of a device whose one miniport serves both a wave and a topology port (wave-in,
// converter): their blocks, the ports, the wave side's two service groups and what GetDescription
// has handed out. Zeroed with its miniport; the miniport's destructor calls Release.
struct DualPortFilters {
    FilterBlocks Wave;
    FilterBlocks Topology;
    PPORTWAVECYCLIC Port;
    PPORTTOPOLOGY TopologyPort;
    PSERVICEGROUP RenderServiceGroup;
    PSERVICEGROUP CaptureServiceGroup;
    BOOLEAN WaveReady;
    BOOLEAN WaveDescriptionGiven;
    BOOLEAN TopologyReady;
    BOOLEAN TopologyDescriptionGiven;

    // The wave Init's first step: keeps the port and makes the two service groups.
    NTSTATUS OpenWave(PPORTWAVECYCLIC WavePort);
    // A failed wave Init: the wave filter, the service groups and the port go; the topology stays.
    void CloseWave();
    // The topology Init's first step: keeps the port.
    void OpenTopology(PPORTTOPOLOGY FilterPort);
    // A failed topology Init: the topology filter and its port go.
    void CloseTopology();
    PSERVICEGROUP ServiceGroup(BOOLEAN Capture) const { return Capture ? CaptureServiceGroup : RenderServiceGroup; }
    NTSTATUS HandOut(PPCFILTER_DESCRIPTOR *Description) {
        return HandOutDescriptor(Wave, WaveReady, &WaveDescriptionGiven, Topology, TopologyReady,
                                 &TopologyDescriptionGiven, Description);
    }
    // IMiniportInternal::GetPinConnections of the two filters (FindPinConnections).
    NTSTATUS PinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput, LONG *TopologyFromRender,
                            LONG *TopologyToCapture, LONG *TopologyFromSecondOutput) const {
        return FindPinConnections(Wave, Topology, WaveRender, WaveCapture, WaveSecondOutput, TopologyFromRender,
                                  TopologyToCapture, TopologyFromSecondOutput);
    }
    // Everything above, at the miniport's destruction.
    void Release();
};

// A pin to place. On a topology slot a zero data flow and NULL ranges keep the preset (bridge
// range, flow in); every other field is taken as given.
struct PinSpec {
    ULONG Kind;
    const GUID *Category;
    const GUID *Name;
    KSPIN_DATAFLOW DataFlow;
    ULONG DataRangeCount;
    const PKSDATARANGE *DataRanges;
    KSPIN_COMMUNICATION Communication;
    ULONG MaxGlobalInstances;
    ULONG MaxFilterInstances;
    ULONG MinFilterInstances;
    const PCAUTOMATION_TABLE *AutomationTable;
};

// A pin with as many instances at most as it may have globally, none required, and no automation.
inline PinSpec Pin(ULONG Kind, const GUID *Category, const GUID *Name, KSPIN_DATAFLOW Flow, ULONG RangeCount,
                   const PKSDATARANGE *Ranges, KSPIN_COMMUNICATION Communication, ULONG Instances) {
    return {Kind, Category, Name, Flow, RangeCount, Ranges, Communication, Instances, Instances, 0, NULL};
}

// The range of every bridge pin: analog audio with no specifier.
inline const KSDATARANGE kBridgeRange = {
    sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG, KSDATAFORMAT_SPECIFIER_NONE};
inline const PKSDATARANGE kBridgeSet[] = {PKSDATARANGE(&kBridgeRange)};

// {209A9FAC-0A88-4EC9-AEF4-84C01BD5477F}: the name of the wave filters' sum nodes and of the wave-in
// topology's input; its display string comes with the installation.
inline const GUID kSumNodeName = {0x209A9FAC, 0x0A88, 0x4EC9, {0xAE, 0xF4, 0x84, 0xC0, 0x1B, 0xD5, 0x47, 0x7F}};

// A node to place: key is the control id on a topology filter, the node kind on a wave filter.
struct NodeSpec {
    ULONG Key;
    const GUID *Type;
    const GUID *Name;
    const PCAUTOMATION_TABLE *AutomationTable;
    LONG InitialValue;
};

// One end of a connection, found by kind or control id when the connection is written.
enum ConnectionEndKind : ULONG {
    kFilterPinEnd,  // a filter pin, by pin kind
    kNodeEnd,       // a node, by control id (topology) or node kind (wave)
};
struct ConnectionEnd {
    ConnectionEndKind Kind;
    ULONG Key;
    ULONG NodePin;
};
constexpr ConnectionEnd FilterPin(ULONG PinKind) {
    return {kFilterPinEnd, PinKind, 0};
}
// An ordinary node is left through its pin 0 and entered through pin 1; sums and multiplexers
// are entered through numbered inputs.
constexpr ConnectionEnd NodeOut(ULONG Key) {
    return {kNodeEnd, Key, 0};
}
constexpr ConnectionEnd NodeIn(ULONG Key, ULONG InputPin = 1) {
    return {kNodeEnd, Key, InputPin};
}

struct ConnectionSpec {
    ConnectionEnd From;
    ConnectionEnd To;
};

class CFilterBuilder {
public:
    // Blocks must be cleared; Tag is the pool tag of the descriptor blocks, the map heads and the
    // control-node list.
    CFilterBuilder(FilterBlocks *Blocks, ULONG Tag, FilterShape Shape);

    // 1. The descriptor.
    NTSTATUS Begin(const PCAUTOMATION_TABLE *AutomationTable);
    // 2. Pins: BridgeRanges (one range) presets every topology slot; unused on a wave filter.
    NTSTATUS BeginPins(const PKSDATARANGE *BridgeRanges);
    NTSTATUS AddPin(const PinSpec &Pin);
    NTSTATUS EndPins();
    // 3. Nodes: a topology creates its control-node list (SettingsDevice, DeviceIndex).
    NTSTATUS BeginNodes(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex);
    NTSTATUS AddNode(const NodeSpec &Node, const NodeBinding *Binding);
    NTSTATUS EndNodes();
    // A control that has no KS node (node index -1), added once the node block is complete; a
    // failure is ignored.
    void AddControlOnlyNode(ULONG ControlId, const NodeBinding *Binding, LONG InitialValue);
    // 4. Connections.
    NTSTATUS BeginConnections();
    NTSTATUS Connect(const ConnectionSpec &Connection);
    NTSTATUS EndConnections();
    // 5. The build's status; on failure everything is freed and the record cleared.
    NTSTATUS Finish();

    // Where a pin or node was placed, -1 when it was not.
    LONG PinId(ULONG PinKind) const;
    LONG NodeId(ULONG Key) const;

private:
    bool Failed() const { return !NT_SUCCESS(m_Status); }
    NTSTATUS Fail(NTSTATUS Status);
    void ResolveEnd(const ConnectionEnd &End, ULONG *Node, ULONG *NodePin) const;

    FilterBlocks *m_Blocks;
    ULONG m_Tag;
    FilterShape m_Shape;
    NTSTATUS m_Status;
    ULONG m_PinCount;
    ULONG m_NodeCount;
    ULONG m_ConnectionCount;
};
