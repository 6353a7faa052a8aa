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
    : blocks_(Blocks), tag_(Tag), shape_(Shape), status_(STATUS_SUCCESS), pinCount_(0), nodeCount_(0),
      connectionCount_(0) {
    blocks_->tag = Tag;
}

NTSTATUS CFilterBuilder::Fail(NTSTATUS Status) {
    if (NT_SUCCESS(status_)) status_ = Status;
    return status_;
}

NTSTATUS CFilterBuilder::Begin(const PCAUTOMATION_TABLE *AutomationTable) {
    PAGED_CODE();
    if (Failed()) return status_;
    blocks_->descriptor = static_cast<PPCFILTER_DESCRIPTOR>(AllocateBlock(sizeof(PCFILTER_DESCRIPTOR), tag_));
    if (blocks_->descriptor == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    blocks_->descriptor->Version = 0;
    blocks_->descriptor->AutomationTable = AutomationTable;
    return status_;
}

NTSTATUS CFilterBuilder::BeginPins(const PKSDATARANGE *BridgeRanges) {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (!NT_SUCCESS(NewKindMap(&blocks_->pinKinds, tag_))) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    ULONG slots = shape_ == TopologyFilter ? kTopologyPinSlots : kWavePinSlots;
    blocks_->pins = static_cast<PPCPIN_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCPIN_DESCRIPTOR), tag_));
    if (blocks_->pins == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    if (shape_ == TopologyFilter) {
        for (ULONG i = 0; i < slots; ++i) {
            KSPIN_DESCRIPTOR &pin = blocks_->pins[i].KsPinDescriptor;
            pin.DataRangesCount = 1;
            pin.DataRanges = BridgeRanges;
            pin.DataFlow = KSPIN_DATAFLOW_IN;
            pin.Communication = KSPIN_COMMUNICATION_NONE;
        }
    }
    return status_;
}

NTSTATUS CFilterBuilder::AddPin(const PinSpec &Pin) {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (pinCount_ >= (shape_ == TopologyFilter ? kTopologyPinSlots : kWavePinSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus = AppendKindMapEntry(blocks_->pinKinds, pinCount_, Pin.kind);
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCPIN_DESCRIPTOR &slot = blocks_->pins[pinCount_++];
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
    return status_;
}

NTSTATUS CFilterBuilder::EndPins() {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    blocks_->descriptor->PinCount = pinCount_;
    blocks_->descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
    blocks_->descriptor->Pins = blocks_->pins;
    return status_;
}

NTSTATUS CFilterBuilder::BeginNodes(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex) {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    NTSTATUS ntStatus;
    if (shape_ == TopologyFilter) {
        ntStatus = CControlNodeList::Create(SettingsDevice, DeviceIndex, tag_, &blocks_->controlNodes);
    } else {
        ntStatus = NewKindMap(&blocks_->nodeKinds, tag_);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);
    ULONG slots = shape_ == TopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots;
    blocks_->nodes = static_cast<PPCNODE_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCNODE_DESCRIPTOR), tag_));
    if (blocks_->nodes == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return status_;
}

NTSTATUS CFilterBuilder::AddNode(const NodeSpec &Node, const NodeBinding *Binding) {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (nodeCount_ >= (shape_ == TopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus;
    if (shape_ == TopologyFilter) {
        ntStatus = blocks_->controlNodes->AddNode(LONG(nodeCount_), Node.key, Binding, Node.initialValue);
    } else {
        ntStatus = AppendKindMapEntry(blocks_->nodeKinds, nodeCount_, Node.key);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCNODE_DESCRIPTOR &slot = blocks_->nodes[nodeCount_++];
    slot.Flags = 0;
    slot.AutomationTable = Node.automationTable;
    slot.Type = Node.type;
    slot.Name = Node.name;
    return status_;
}

NTSTATUS CFilterBuilder::EndNodes() {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    blocks_->descriptor->NodeCount = nodeCount_;
    blocks_->descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
    blocks_->descriptor->Nodes = blocks_->nodes;
    return status_;
}

void CFilterBuilder::AddControlOnlyNode(ULONG ControlId, const NodeBinding *Binding, LONG InitialValue) {
    PAGED_CODE();
    if (Failed() || blocks_->controlNodes == NULL) return;
    blocks_->controlNodes->AddNode(-1, ControlId, Binding, InitialValue);
}

NTSTATUS CFilterBuilder::BeginConnections() {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    ULONG slots = shape_ == TopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots;
    blocks_->connections =
        static_cast<PPCCONNECTION_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCCONNECTION_DESCRIPTOR), tag_));
    if (blocks_->connections == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return status_;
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
    if (Failed()) return status_;
    if (blocks_->connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (connectionCount_ >= (shape_ == TopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    PCCONNECTION_DESCRIPTOR &slot = blocks_->connections[connectionCount_++];
    ResolveEnd(Connection.from, &slot.FromNode, &slot.FromNodePin);
    ResolveEnd(Connection.to, &slot.ToNode, &slot.ToNodePin);
    return status_;
}

NTSTATUS CFilterBuilder::EndConnections() {
    PAGED_CODE();
    if (Failed()) return status_;
    if (blocks_->connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    blocks_->descriptor->ConnectionCount = connectionCount_;
    blocks_->descriptor->Connections = blocks_->connections;
    return status_;
}

NTSTATUS CFilterBuilder::Finish() {
    PAGED_CODE();
    if (Failed()) FreeFilterBlocks(blocks_);
    return status_;
}

LONG CFilterBuilder::PinId(ULONG PinKind) const { return FindKindMapIndex(blocks_->pinKinds, PinKind); }

LONG CFilterBuilder::NodeId(ULONG Key) const {
    if (shape_ == WaveFilter) return FindKindMapIndex(blocks_->nodeKinds, Key);
    if (blocks_->controlNodes == NULL) return -1;
    CControlNode *node = NULL;
    if (!NT_SUCCESS(blocks_->controlNodes->FindNode(Key, &node))) return -1;
    return node->nodeIndex;
}
