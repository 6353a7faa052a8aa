#include "filter_builder.h"

namespace {

PVOID AllocateBlock(SIZE_T Bytes, ULONG Tag) {
    PVOID block = ExAllocatePoolWithTag(PagedPool, Bytes, Tag);
    if (block != NULL) RtlZeroMemory(block, Bytes);
    return block;
}

}  // namespace

NTSTATUS HandOutDescriptor(const FilterBlocks &Wave, BOOLEAN WaveReady, BOOLEAN *WaveGiven,
                           const FilterBlocks &Topology, BOOLEAN TopologyReady, BOOLEAN *TopologyGiven,
                           PPCFILTER_DESCRIPTOR *Description) {
    if (Description == NULL) return STATUS_INVALID_PARAMETER;
    if (WaveReady && !*WaveGiven) {
        *WaveGiven = TRUE;
        *Description = Wave.Descriptor;
        return STATUS_SUCCESS;
    }
    if (TopologyReady && !*TopologyGiven) {
        *TopologyGiven = TRUE;
        *Description = Topology.Descriptor;
        return STATUS_SUCCESS;
    }
    return STATUS_DEVICE_CONFIGURATION_ERROR;
}

NTSTATUS DualPortFilters::OpenWave(PPORTWAVECYCLIC WavePort) {
    PAGED_CODE();
    Port = WavePort;
    Port->AddRef();
    NTSTATUS ntStatus = PcNewServiceGroup(&RenderServiceGroup, NULL);
    if (NT_SUCCESS(ntStatus)) ntStatus = PcNewServiceGroup(&CaptureServiceGroup, NULL);
    return ntStatus;
}

void DualPortFilters::CloseWave() {
    PAGED_CODE();
    FreeFilterBlocks(&Wave);
    if (RenderServiceGroup != NULL) RenderServiceGroup->Release();
    if (CaptureServiceGroup != NULL) CaptureServiceGroup->Release();
    RenderServiceGroup = NULL;
    CaptureServiceGroup = NULL;
    if (Port != NULL) Port->Release();
    Port = NULL;
}

void DualPortFilters::OpenTopology(PPORTTOPOLOGY FilterPort) {
    TopologyPort = FilterPort;
    TopologyPort->AddRef();
}

void DualPortFilters::CloseTopology() {
    PAGED_CODE();
    FreeFilterBlocks(&Topology);
    if (TopologyPort != NULL) TopologyPort->Release();
    TopologyPort = NULL;
}

NTSTATUS FindPinConnections(const FilterBlocks &Wave, const FilterBlocks &Topology, LONG *WaveRender, LONG *WaveCapture,
                            LONG *WaveSecondOutput, LONG *TopologyFromRender, LONG *TopologyToCapture,
                            LONG *TopologyFromSecondOutput) {
    if (Wave.PinKinds == NULL || Topology.PinKinds == NULL) return STATUS_UNSUCCESSFUL;
    if (WaveRender == NULL || WaveCapture == NULL || WaveSecondOutput == NULL || TopologyFromRender == NULL ||
        TopologyToCapture == NULL || TopologyFromSecondOutput == NULL) {
        return STATUS_INVALID_PARAMETER;
    }
    *WaveRender = FindKindMapIndex(Wave.PinKinds, 3);
    *WaveCapture = FindKindMapIndex(Wave.PinKinds, 1);
    *WaveSecondOutput = FindKindMapIndex(Wave.PinKinds, 5);
    *TopologyFromRender = FindKindMapIndex(Topology.PinKinds, kPinKindWaveOutBridge);
    *TopologyToCapture = FindKindMapIndex(Topology.PinKinds, kPinKindCaptureBridge);
    *TopologyFromSecondOutput = FindKindMapIndex(Topology.PinKinds, kPinKindSpdifRenderBridge);
    return STATUS_SUCCESS;
}

void DualPortFilters::Release() {
    PAGED_CODE();
    CloseWave();
    CloseTopology();
}

void FreeFilterBlocks(FilterBlocks *Blocks) {
    PAGED_CODE();
    if (Blocks->Descriptor != NULL) ExFreePoolWithTag(Blocks->Descriptor, Blocks->Tag);
    if (Blocks->Connections != NULL) ExFreePoolWithTag(Blocks->Connections, Blocks->Tag);
    if (Blocks->Nodes != NULL) ExFreePoolWithTag(Blocks->Nodes, Blocks->Tag);
    if (Blocks->Pins != NULL) ExFreePoolWithTag(Blocks->Pins, Blocks->Tag);
    if (Blocks->ControlNodes != NULL) Blocks->ControlNodes->Destroy();
    FreeKindMap(Blocks->PinKinds, Blocks->Tag);
    FreeKindMap(Blocks->NodeKinds, Blocks->Tag);
    ULONG tag = Blocks->Tag;
    RtlZeroMemory(Blocks, sizeof(*Blocks));
    Blocks->Tag = tag;
}

CFilterBuilder::CFilterBuilder(FilterBlocks *Blocks, ULONG Tag, FilterShape Shape)
    : m_Blocks(Blocks),
      m_Tag(Tag),
      m_Shape(Shape),
      m_Status(STATUS_SUCCESS),
      m_PinCount(0),
      m_NodeCount(0),
      m_ConnectionCount(0) {
    m_Blocks->Tag = Tag;
}

NTSTATUS CFilterBuilder::Fail(NTSTATUS Status) {
    if (NT_SUCCESS(m_Status)) m_Status = Status;
    return m_Status;
}

NTSTATUS CFilterBuilder::Begin(const PCAUTOMATION_TABLE *AutomationTable) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    m_Blocks->Descriptor = static_cast<PPCFILTER_DESCRIPTOR>(AllocateBlock(sizeof(PCFILTER_DESCRIPTOR), m_Tag));
    if (m_Blocks->Descriptor == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    m_Blocks->Descriptor->Version = 0;
    m_Blocks->Descriptor->AutomationTable = AutomationTable;
    return m_Status;
}

NTSTATUS CFilterBuilder::BeginPins(const PKSDATARANGE *BridgeRanges) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (!NT_SUCCESS(NewKindMap(&m_Blocks->PinKinds, m_Tag))) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    ULONG slots = m_Shape == kTopologyFilter ? kTopologyPinSlots : kWavePinSlots;
    m_Blocks->Pins = static_cast<PPCPIN_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCPIN_DESCRIPTOR), m_Tag));
    if (m_Blocks->Pins == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    if (m_Shape == kTopologyFilter) {
        for (ULONG i = 0; i < slots; ++i) {
            KSPIN_DESCRIPTOR &pin = m_Blocks->Pins[i].KsPinDescriptor;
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
    if (m_Blocks->Pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_PinCount >= (m_Shape == kTopologyFilter ? kTopologyPinSlots : kWavePinSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus = AppendKindMapEntry(m_Blocks->PinKinds, m_PinCount, Pin.Kind);
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCPIN_DESCRIPTOR &slot = m_Blocks->Pins[m_PinCount++];
    slot.MaxGlobalInstanceCount = Pin.MaxGlobalInstances;
    slot.MaxFilterInstanceCount = Pin.MaxFilterInstances;
    slot.MinFilterInstanceCount = Pin.MinFilterInstances;
    slot.AutomationTable = Pin.AutomationTable;
    KSPIN_DESCRIPTOR &ks = slot.KsPinDescriptor;
    ks.Category = Pin.Category;
    ks.Name = Pin.Name;
    ks.Communication = Pin.Communication;
    if (Pin.DataFlow != 0) ks.DataFlow = Pin.DataFlow;
    if (Pin.DataRanges != NULL) {
        ks.DataRangesCount = Pin.DataRangeCount;
        ks.DataRanges = Pin.DataRanges;
    }
    return m_Status;
}

NTSTATUS CFilterBuilder::EndPins() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Pins == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->Descriptor->PinCount = m_PinCount;
    m_Blocks->Descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
    m_Blocks->Descriptor->Pins = m_Blocks->Pins;
    return m_Status;
}

NTSTATUS CFilterBuilder::BeginNodes(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    NTSTATUS ntStatus;
    if (m_Shape == kTopologyFilter) {
        ntStatus = CControlNodeList::Create(SettingsDevice, DeviceIndex, m_Tag, &m_Blocks->ControlNodes);
    } else {
        ntStatus = NewKindMap(&m_Blocks->NodeKinds, m_Tag);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);
    ULONG slots = m_Shape == kTopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots;
    m_Blocks->Nodes = static_cast<PPCNODE_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCNODE_DESCRIPTOR), m_Tag));
    if (m_Blocks->Nodes == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return m_Status;
}

NTSTATUS CFilterBuilder::AddNode(const NodeSpec &Node, const NodeBinding *Binding) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_NodeCount >= (m_Shape == kTopologyFilter ? kTopologyNodeSlots : kWaveNodeSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    NTSTATUS ntStatus;
    if (m_Shape == kTopologyFilter) {
        ntStatus = m_Blocks->ControlNodes->AddNode(LONG(m_NodeCount), Node.Key, Binding, Node.InitialValue);
    } else {
        ntStatus = AppendKindMapEntry(m_Blocks->NodeKinds, m_NodeCount, Node.Key);
    }
    if (!NT_SUCCESS(ntStatus)) return Fail(ntStatus);

    PCNODE_DESCRIPTOR &slot = m_Blocks->Nodes[m_NodeCount++];
    slot.Flags = 0;
    slot.AutomationTable = Node.AutomationTable;
    slot.Type = Node.Type;
    slot.Name = Node.Name;
    return m_Status;
}

NTSTATUS CFilterBuilder::EndNodes() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Nodes == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->Descriptor->NodeCount = m_NodeCount;
    m_Blocks->Descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
    m_Blocks->Descriptor->Nodes = m_Blocks->Nodes;
    return m_Status;
}

void CFilterBuilder::AddControlOnlyNode(ULONG ControlId, const NodeBinding *Binding, LONG InitialValue) {
    PAGED_CODE();
    if (Failed() || m_Blocks->ControlNodes == NULL) return;
    m_Blocks->ControlNodes->AddNode(-1, ControlId, Binding, InitialValue);
}

NTSTATUS CFilterBuilder::BeginConnections() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Descriptor == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    ULONG slots = m_Shape == kTopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots;
    m_Blocks->Connections =
        static_cast<PPCCONNECTION_DESCRIPTOR>(AllocateBlock(slots * sizeof(PCCONNECTION_DESCRIPTOR), m_Tag));
    if (m_Blocks->Connections == NULL) return Fail(STATUS_INSUFFICIENT_RESOURCES);
    return m_Status;
}

void CFilterBuilder::ResolveEnd(const ConnectionEnd &End, ULONG *Node, ULONG *NodePin) const {
    if (End.Kind == kFilterPinEnd) {
        *Node = PCFILTER_NODE;
        *NodePin = ULONG(PinId(End.Key));
    } else {
        *Node = ULONG(NodeId(End.Key));
        *NodePin = End.NodePin;
    }
}

NTSTATUS CFilterBuilder::Connect(const ConnectionSpec &Connection) {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    if (m_ConnectionCount >= (m_Shape == kTopologyFilter ? kTopologyConnectionSlots : kWaveConnectionSlots))
        return Fail(STATUS_INVALID_PARAMETER);
    PCCONNECTION_DESCRIPTOR &slot = m_Blocks->Connections[m_ConnectionCount++];
    ResolveEnd(Connection.From, &slot.FromNode, &slot.FromNodePin);
    ResolveEnd(Connection.To, &slot.ToNode, &slot.ToNodePin);
    return m_Status;
}

NTSTATUS CFilterBuilder::EndConnections() {
    PAGED_CODE();
    if (Failed()) return m_Status;
    if (m_Blocks->Connections == NULL) return Fail(STATUS_INVALID_DEVICE_STATE);
    m_Blocks->Descriptor->ConnectionCount = m_ConnectionCount;
    m_Blocks->Descriptor->Connections = m_Blocks->Connections;
    return m_Status;
}

NTSTATUS CFilterBuilder::Finish() {
    PAGED_CODE();
    if (Failed()) FreeFilterBlocks(m_Blocks);
    return m_Status;
}

LONG CFilterBuilder::PinId(ULONG PinKind) const {
    return FindKindMapIndex(m_Blocks->PinKinds, PinKind);
}

LONG CFilterBuilder::NodeId(ULONG Key) const {
    if (m_Shape == kWaveFilter) return FindKindMapIndex(m_Blocks->NodeKinds, Key);
    if (m_Blocks->ControlNodes == NULL) return -1;
    CControlNode *node = NULL;
    if (!NT_SUCCESS(m_Blocks->ControlNodes->FindNode(Key, &node))) return -1;
    return node->NodeIndex;
}
