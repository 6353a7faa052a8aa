#include "filter_builder.h"

namespace {

PVOID AllocateBlock(SIZE_T Bytes, ULONG Tag) {
    PVOID block = ExAllocatePoolWithTag(PagedPool, Bytes, Tag);
    if (block != NULL) RtlZeroMemory(block, Bytes);
    return block;
}

}  // namespace

void FreeFilterBlocks(FilterBlocks *Blocks) {
    PAGED_CODE();
    if (Blocks->descriptor != NULL) ExFreePoolWithTag(Blocks->descriptor, Blocks->tag);
    if (Blocks->connections != NULL) ExFreePoolWithTag(Blocks->connections, Blocks->tag);
    if (Blocks->nodes != NULL) ExFreePoolWithTag(Blocks->nodes, Blocks->tag);
    if (Blocks->pins != NULL) ExFreePoolWithTag(Blocks->pins, Blocks->tag);
    if (Blocks->controlNodes != NULL) Blocks->controlNodes->Destroy();
    FreeKindMap(Blocks->pinKinds, Blocks->tag);
    FreeKindMap(Blocks->nodeKinds, Blocks->tag);
    ULONG tag = Blocks->tag;
    RtlZeroMemory(Blocks, sizeof(*Blocks));
    Blocks->tag = tag;
}

CFilterBuilder::CFilterBuilder(FilterBlocks *Blocks, ULONG Tag, FilterShape Shape)
    : m_Blocks(Blocks),
      m_Tag(Tag),
      m_Shape(Shape),
      m_Status(STATUS_SUCCESS),
      m_PinCount(0),
      m_NodeCount(0),
      m_ConnectionCount(0) {
    m_Blocks->tag = Tag;
}

NTSTATUS CFilterBuilder::Fail(NTSTATUS Status) {
    if (NT_SUCCESS(m_Status)) m_Status = Status;
    return m_Status;
}

NTSTATUS CFilterBuilder::Begin(const PCAUTOMATION_TABLE *AutomationTable) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    m_Blocks->descriptor = static_cast<PPCFILTER_DESCRIPTOR>(AllocateBlock(sizeof(PCFILTER_DESCRIPTOR), m_Tag));
    if (m_Blocks->descriptor == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    m_Blocks->descriptor->Version = 0;
    m_Blocks->descriptor->AutomationTable = AutomationTable;
    return m_Status;
}

NTSTATUS CFilterBuilder::BeginPins(const PKSDATARANGE *BridgeRanges) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (!NT_SUCCESS(NewKindMap(&m_Blocks->pinKinds, m_Tag))) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    ULONG slots = m_Shape == TopologyFilter ? kTopologyPinSlots : kWavePinSlots;
    m_Blocks->pins = static_cast<PPCPIN_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCPIN_DESCRIPTOR), m_Tag));
    if (m_Blocks->pins == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    if (m_Shape == TopologyFilter) {
        for (ULONG i = 0; i < slots; ++i) {
            KSPIN_DESCRIPTOR &pin = m_Blocks->pins[i].KsPinDescriptor;
            pin.DataRangesCount = 1;
            pin.DataRanges = BridgeRanges;
            pin.DataFlow = KSPIN_DATAFLOW_IN;
            pin.Communication = KSPIN_COMMUNICATION_NONE;
        }
    }
    return m_Status;
}

NTSTATUS CFilterBuilder::AddPin(const PinSpec &Pin) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_PinCount >= (m_Shape == TopologyFilter ? kTopologyPinSlots : kWavePinSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus = AppendKindMapEntry(m_Blocks->pinKinds, m_PinCount, Pin.kind);
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCPIN_DESCRIPTOR &slot = m_Blocks->pins[m_PinCount++];
    slot.MaxGlobalInstanceCount = Pin.maxGlobalInstances;
    slot.MaxFilterInstanceCount = Pin.maxFilterInstances;
    slot.MinFilterInstanceCount = Pin.minFilterInstances;
    slot.AutomationTable = Pin.automationTable;
    KSPIN_DESCRIPTOR &ks = slot.KsPinDescriptor;
    ks.Category = Pin.category;
    ks.Name = Pin.name;
    ks.Communication = Pin.communication;
    if (Pin.dataFlow != 0) ks.DataFlow = Pin.dataFlow;
    if (Pin.dataRanges != NULL) {
        ks.DataRangesCount = Pin.dataRangeCount;
        ks.DataRanges = Pin.dataRanges;
    }
    return m_Status;
}

NTSTATUS CFilterBuilder::EndPins() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->descriptor->PinCount = m_PinCount;
    m_Blocks->descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
    m_Blocks->descriptor->Pins = m_Blocks->pins;
    return m_Status;
}

NTSTATUS CFilterBuilder::BeginNodes(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    NTSTATUS ntStatus;
    if (m_Shape == TopologyFilter) {
        ntStatus = CControlNodeList::Create(SettingsDevice, DeviceIndex, m_Tag, &m_Blocks->controlNodes);
    } else {
        ntStatus = NewKindMap(&m_Blocks->nodeKinds, m_Tag);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);
    ULONG slots = m_Shape == TopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots;
    m_Blocks->nodes = static_cast<PPCNODE_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCNODE_DESCRIPTOR), m_Tag));
    if (m_Blocks->nodes == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return m_Status;
}

NTSTATUS CFilterBuilder::AddNode(const NodeSpec &Node, const NodeBinding *Binding) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_NodeCount >= (m_Shape == TopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus;
    if (m_Shape == TopologyFilter) {
        ntStatus = m_Blocks->controlNodes->AddNode(LONG(m_NodeCount), Node.key, Binding, Node.initialValue);
    } else {
        ntStatus = AppendKindMapEntry(m_Blocks->nodeKinds, m_NodeCount, Node.key);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCNODE_DESCRIPTOR &slot = m_Blocks->nodes[m_NodeCount++];
    slot.Flags = 0;
    slot.AutomationTable = Node.automationTable;
    slot.Type = Node.type;
    slot.Name = Node.name;
    return m_Status;
}

NTSTATUS CFilterBuilder::EndNodes() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->descriptor->NodeCount = m_NodeCount;
    m_Blocks->descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
    m_Blocks->descriptor->Nodes = m_Blocks->nodes;
    return m_Status;
}

void CFilterBuilder::AddControlOnlyNode(ULONG ControlId, const NodeBinding *Binding, LONG InitialValue) {
    PAGED_CODE();
    if (Failed() || m_Blocks->controlNodes == NULL) return;
    m_Blocks->controlNodes->AddNode(-1, ControlId, Binding, InitialValue);
}

NTSTATUS CFilterBuilder::BeginConnections() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    ULONG slots = m_Shape == TopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots;
    m_Blocks->connections =
        static_cast<PPCCONNECTION_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCCONNECTION_DESCRIPTOR), m_Tag));
    if (m_Blocks->connections == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return m_Status;
}

void CFilterBuilder::ResolveEnd(const ConnectionEnd &End, ULONG *Node, ULONG *NodePin) const {
    if (End.kind == FilterPinEnd) {
        *Node = PCFILTER_NODE;
        *NodePin = ULONG(PinId(End.key));
    } else {
        *Node = ULONG(NodeId(End.key));
        *NodePin = End.nodePin;
    }
}

NTSTATUS CFilterBuilder::Connect(const ConnectionSpec &Connection) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_ConnectionCount >= (m_Shape == TopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    PCCONNECTION_DESCRIPTOR &slot = m_Blocks->connections[m_ConnectionCount++];
    ResolveEnd(Connection.from, &slot.FromNode, &slot.FromNodePin);
    ResolveEnd(Connection.to, &slot.ToNode, &slot.ToNodePin);
    return m_Status;
}

NTSTATUS CFilterBuilder::EndConnections() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->descriptor->ConnectionCount = m_ConnectionCount;
    m_Blocks->descriptor->Connections = m_Blocks->connections;
    return m_Status;
}

NTSTATUS CFilterBuilder::Finish() {
    PAGED_CODE();
    if (Failed()) FreeFilterBlocks(m_Blocks);
    return m_Status;
}

LONG CFilterBuilder::PinId(ULONG PinKind) const {
    return FindKindMapIndex(m_Blocks->pinKinds, PinKind);
}

LONG CFilterBuilder::NodeId(ULONG Key) const {
    if (m_Shape == WaveFilter) return FindKindMapIndex(m_Blocks->nodeKinds, Key);
    if (m_Blocks->controlNodes == NULL) return -1;
    CControlNode *node = NULL;
    if (!NT_SUCCESS(m_Blocks->controlNodes->FindNode(Key, &node))) return -1;
    return node->nodeIndex;
}
