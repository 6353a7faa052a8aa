// Filter descriptors built at run time: pins, then nodes, then connections, found by kind.
#include "filter_builder.h"

#include <algorithm>
#include <vector>

#include "km/control.h"
#include "recording_listener.h"
#include "settings_machine.h"

namespace miniportstest {
namespace {

const ULONG kTopoTag = KlevraPoolTag("TOPO");
const ULONG kWaveTag = KlevraPoolTag("WAVE");

KSDATARANGE g_bridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, {}, {}, {}};
const PKSDATARANGE g_bridgeRanges[] = {&g_bridgeRange};
KSDATARANGE g_pcmRange = {sizeof(KSDATARANGE), 0, 4, 0, {}, {}, {}};
const PKSDATARANGE g_pcmRanges[] = {&g_pcmRange, &g_pcmRange};
const PCAUTOMATION_TABLE g_filterTable = {};
const PCAUTOMATION_TABLE g_volumeTable = {};

// A small topology: wave-out bridge and line in through volumes and a mute to the speaker.
const PinSpec kTopologyPins[] = {
    {kPinKindWaveOutBridge, &KSCATEGORY_AUDIO, nullptr, KSPIN_DATAFLOW(0), 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0,
     0, nullptr},
    {kPinKindLineIn, &KSNODETYPE_LINE_CONNECTOR, nullptr, KSPIN_DATAFLOW(0), 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0,
     0, nullptr},
    {kPinKindLineOut, &KSNODETYPE_SPEAKER, nullptr, KSPIN_DATAFLOW_OUT, 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0, 0,
     nullptr},
};
const NodeSpec kTopologyNodes[] = {
    {20, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME, &g_volumeTable, 0},
    {2, &KSNODETYPE_VOLUME, nullptr, &g_volumeTable, 0},
    {19, &KSNODETYPE_SUM, nullptr, nullptr, 0},
    {21, &KSNODETYPE_MUTE, nullptr, nullptr, 0},
};
// wave-out -> MasterVol(20) -> sum(19) in 1; line in -> LineInVol(2) -> sum(19) in 2;
// sum -> MasterMute(21) -> line out. CD in and CDVol(6) were never placed.
const ConnectionSpec kTopologyConnections[] = {
    {FilterPin(kPinKindWaveOutBridge), NodeIn(20)},
    {NodeOut(20), NodeIn(19, 1)},
    {FilterPin(kPinKindLineIn), NodeIn(2)},
    {NodeOut(2), NodeIn(19, 2)},
    {NodeOut(19), NodeIn(21)},
    {NodeOut(21), FilterPin(kPinKindLineOut)},
    {FilterPin(kPinKindCdIn), NodeIn(6)},
};

class FilterBuild : public SettingsMachine {
protected:
    NTSTATUS BuildTopology(FilterBlocks *blocks, const NodeBinding *masterBinding) {
        CFilterBuilder builder(blocks, kTopoTag, kTopologyFilter);
        builder.Begin(&g_filterTable);
        builder.BeginPins(g_bridgeRanges);
        for (const PinSpec &pin : kTopologyPins) builder.AddPin(pin);
        builder.EndPins();
        builder.BeginNodes(Fdo(), kControlNodeDeviceDigital);
        for (const NodeSpec &node : kTopologyNodes) builder.AddNode(node, node.Key == 20 ? masterBinding : nullptr);
        builder.EndNodes();
        builder.AddControlOnlyNode(22, nullptr, 1);
        builder.BeginConnections();
        for (const ConnectionSpec &connection : kTopologyConnections) builder.Connect(connection);
        builder.EndConnections();
        return builder.Finish();
    }

    static bool Cleared(const FilterBlocks &b) {
        return b.Descriptor == nullptr && b.Pins == nullptr && b.Nodes == nullptr && b.Connections == nullptr &&
               b.PinKinds == nullptr && b.NodeKinds == nullptr && b.ControlNodes == nullptr;
    }

    std::vector<SetValuesCall> log_;
};

TEST_F(FilterBuild, TopologyDescriptorsArePlacedAndWiredByKind) {
    Preset(u"MasterVol1L", 0x1234);
    RecordingListener mixer("mixer", &log_);
    NodeBinding binding = {&mixer, 1};
    FilterBlocks blocks = {};
    ASSERT_EQ(BuildTopology(&blocks, &binding), STATUS_SUCCESS);

    const PCFILTER_DESCRIPTOR &d = *blocks.Descriptor;
    EXPECT_EQ(d.Version, 0u);
    EXPECT_EQ(d.AutomationTable, &g_filterTable);
    EXPECT_EQ(d.PinSize, 112u);
    EXPECT_EQ(d.PinCount, 3u);
    EXPECT_EQ(d.Pins, blocks.Pins);
    EXPECT_EQ(d.NodeSize, 32u);
    EXPECT_EQ(d.NodeCount, 4u);
    EXPECT_EQ(d.ConnectionCount, 7u);
    EXPECT_EQ(d.CategoryCount, 0u);
    EXPECT_EQ(d.Categories, nullptr);

    // Pins: slot order, the preset kept where the pin does not say otherwise, unused slots preset.
    EXPECT_EQ(d.Pins[0].KsPinDescriptor.Category, &KSCATEGORY_AUDIO);
    EXPECT_EQ(d.Pins[2].KsPinDescriptor.Category, &KSNODETYPE_SPEAKER);
    EXPECT_EQ(d.Pins[2].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
    for (ULONG slot : {0u, 1u, 18u}) {
        const KSPIN_DESCRIPTOR &ks = blocks.Pins[slot].KsPinDescriptor;
        EXPECT_EQ(ks.DataRangesCount, 1u) << slot;
        EXPECT_EQ(ks.DataRanges, g_bridgeRanges) << slot;
        EXPECT_EQ(ks.DataFlow, KSPIN_DATAFLOW_IN) << slot;
        EXPECT_EQ(ks.Communication, KSPIN_COMMUNICATION_NONE) << slot;
        EXPECT_EQ(blocks.Pins[slot].MaxGlobalInstanceCount, 0u) << slot;
    }
    EXPECT_EQ(FindKindMapIndex(blocks.PinKinds, kPinKindLineOut), 2);
    EXPECT_EQ(FindKindMapIndex(blocks.PinKinds, kPinKindCdIn), -1);

    // Nodes: slot = KS node id, each backed by a control node.
    EXPECT_EQ(d.Nodes[0].Type, &KSNODETYPE_VOLUME);
    EXPECT_EQ(d.Nodes[0].Name, &KSAUDFNAME_MASTER_VOLUME);
    EXPECT_EQ(d.Nodes[0].AutomationTable, &g_volumeTable);
    EXPECT_EQ(d.Nodes[3].Type, &KSNODETYPE_MUTE);
    EXPECT_EQ(d.Nodes[3].Flags, 0u);
    CControlNode *node = nullptr;
    ASSERT_EQ(blocks.ControlNodes->FindNodeByKsNode(3, &node), STATUS_SUCCESS);
    EXPECT_EQ(node->ControlId, 21u);
    ASSERT_EQ(blocks.ControlNodes->FindNode(22, &node), STATUS_SUCCESS);
    EXPECT_EQ(node->NodeIndex, -1) << "control only";
    EXPECT_EQ(node->GetChannelValue(0), 1);
    ASSERT_EQ(blocks.ControlNodes->FindNode(20, &node), STATUS_SUCCESS);
    EXPECT_EQ(node->GetChannelValue(0), 0x1234) << "loaded under the digital device's name";
    EXPECT_EQ(mixer.refs, 2u);

    // Connections: -1 for the pin and the node that were never placed.
    const ULONG F = PCFILTER_NODE, missing = ULONG(-1);
    const PCCONNECTION_DESCRIPTOR expected[] = {
        {F, 0, 0, 1}, {0, 0, 2, 1}, {F, 1, 1, 1}, {1, 0, 2, 2}, {2, 0, 3, 1}, {3, 0, F, 2}, {F, missing, missing, 1},
    };
    for (ULONG i = 0; i < 7; ++i) {
        const PCCONNECTION_DESCRIPTOR &c = d.Connections[i];
        EXPECT_EQ(c.FromNode, expected[i].FromNode) << i;
        EXPECT_EQ(c.FromNodePin, expected[i].FromNodePin) << i;
        EXPECT_EQ(c.ToNode, expected[i].ToNode) << i;
        EXPECT_EQ(c.ToNodePin, expected[i].ToNodePin) << i;
    }

    FreeFilterBlocks(&blocks);
    EXPECT_TRUE(Cleared(blocks));
    EXPECT_EQ(mixer.refs, 1u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopoTag), 0u);
}

TEST_F(FilterBuild, WaveFilterStartsZeroedAndFindsNodesByKind) {
    enum { kRenderPin = 0, kCapturePin = 1, kBridgeOut = 2, kDacNode = 5, kAdcNode = 6 };
    FilterBlocks blocks = {};
    CFilterBuilder builder(&blocks, kWaveTag, kWaveFilter);
    builder.Begin(nullptr);
    builder.BeginPins(nullptr);
    builder.AddPin({kRenderPin, &KSCATEGORY_AUDIO, nullptr, KSPIN_DATAFLOW_IN, 2, g_pcmRanges, KSPIN_COMMUNICATION_SINK,
                    4, 4, 0, nullptr});
    builder.AddPin({kBridgeOut, &KSCATEGORY_AUDIO, nullptr, KSPIN_DATAFLOW_OUT, 1, g_bridgeRanges,
                    KSPIN_COMMUNICATION_NONE, 0, 0, 0, nullptr});
    builder.EndPins();
    builder.BeginNodes(nullptr, 0);
    builder.AddNode({kDacNode, &KSNODETYPE_DAC, nullptr, nullptr, 0}, nullptr);
    builder.EndNodes();
    builder.BeginConnections();
    builder.Connect({FilterPin(kRenderPin), NodeIn(kDacNode)});
    builder.Connect({NodeOut(kDacNode), FilterPin(kBridgeOut)});
    builder.Connect({FilterPin(kCapturePin), NodeIn(kAdcNode)});
    builder.EndConnections();
    ASSERT_EQ(builder.Finish(), STATUS_SUCCESS);

    EXPECT_EQ(blocks.ControlNodes, nullptr);
    EXPECT_EQ(blocks.Descriptor->PinCount, 2u);
    const PCPIN_DESCRIPTOR &render = blocks.Pins[0];
    EXPECT_EQ(render.MaxGlobalInstanceCount, 4u);
    EXPECT_EQ(render.KsPinDescriptor.Communication, KSPIN_COMMUNICATION_SINK);
    EXPECT_EQ(render.KsPinDescriptor.DataRangesCount, 2u);
    const PCPIN_DESCRIPTOR &unused = blocks.Pins[5];
    EXPECT_EQ(unused.KsPinDescriptor.DataRangesCount, 0u);
    EXPECT_EQ(unused.KsPinDescriptor.DataRanges, nullptr);
    EXPECT_EQ(int(unused.KsPinDescriptor.DataFlow), 0);
    EXPECT_EQ(builder.NodeId(kDacNode), 0);
    EXPECT_EQ(builder.NodeId(kAdcNode), -1);
    EXPECT_EQ(blocks.Connections[1].FromNode, 0u);
    EXPECT_EQ(blocks.Connections[1].ToNode, PCFILTER_NODE);
    EXPECT_EQ(blocks.Connections[1].ToNodePin, 1u);
    EXPECT_EQ(blocks.Connections[2].FromNodePin, ULONG(-1));
    EXPECT_EQ(blocks.Connections[2].ToNode, ULONG(-1));
    EXPECT_EQ(blocks.Descriptor->ConnectionCount, 3u);
    FreeFilterBlocks(&blocks);
    EXPECT_EQ(km::pool::LiveBlocks(kWaveTag), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopoTag), 0u);
}

// GetPinConnections of a device's two filters: the bridges are found by kind, one not placed is -1;
// before both filters exist the answer is unsuccessful, and a missing place for any answer is
// refused before anything is written.
TEST_F(FilterBuild, PinConnectionsAreFoundByKindAndNeedEveryPlace) {
    DualPortFilters filters = {};
    LONG out[6];
    auto ask = [&](int missing) {
        LONG *p[6];
        for (int i = 0; i < 6; ++i) p[i] = i == missing ? nullptr : &out[i];
        return filters.PinConnections(p[0], p[1], p[2], p[3], p[4], p[5]);
    };
    EXPECT_EQ(ask(-1), STATUS_UNSUCCESSFUL);

    ASSERT_EQ(BuildTopology(&filters.Topology, nullptr), STATUS_SUCCESS);
    CFilterBuilder wave(&filters.Wave, kWaveTag, kWaveFilter);
    wave.Begin(nullptr);
    wave.BeginPins(nullptr);
    for (ULONG kind : {2u, 1u, 3u})  // render, capture bridge, render bridge; no second output
        wave.AddPin({kind, &KSCATEGORY_AUDIO, nullptr, KSPIN_DATAFLOW_OUT, 1, g_bridgeRanges, KSPIN_COMMUNICATION_NONE,
                     0, 0, 0, nullptr});
    wave.EndPins();
    ASSERT_EQ(wave.Finish(), STATUS_SUCCESS);

    for (int missing = 0; missing < 6; ++missing) {
        std::fill(std::begin(out), std::end(out), 77);
        EXPECT_EQ(ask(missing), STATUS_INVALID_PARAMETER) << missing;
        EXPECT_EQ(std::count(std::begin(out), std::end(out), 77), 6) << missing;
    }
    ASSERT_EQ(ask(-1), STATUS_SUCCESS);
    // Wave: render bridge, capture bridge, second output; topology: from render, to capture, from
    // the second output.
    EXPECT_EQ(std::vector<LONG>(std::begin(out), std::end(out)), (std::vector<LONG>{2, 1, -1, 0, -1, -1}));
    filters.Release();
    EXPECT_EQ(km::pool::LiveBlocks(kWaveTag), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopoTag), 0u);
}

TEST_F(FilterBuild, MoreThanTheSlotsFailsTheBuild) {
    FilterBlocks blocks = {};
    CFilterBuilder builder(&blocks, kWaveTag, kWaveFilter);
    builder.Begin(nullptr);
    builder.BeginPins(nullptr);
    for (ULONG kind = 0; kind < kWavePinSlots; ++kind)
        EXPECT_EQ(builder.AddPin({kind, nullptr, nullptr, KSPIN_DATAFLOW_IN, 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0,
                                  0, nullptr}),
                  STATUS_SUCCESS);
    EXPECT_EQ(builder.AddPin(
                  {9, nullptr, nullptr, KSPIN_DATAFLOW_IN, 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0, 0, nullptr}),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(builder.EndPins(), STATUS_INVALID_PARAMETER) << "later steps do not run";
    EXPECT_EQ(builder.Finish(), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Cleared(blocks));
    EXPECT_EQ(km::pool::LiveBlocks(kWaveTag), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopoTag), 0u);
}

// Every allocation of the build in turn fails: the build either fails with nothing left behind
// (blocks, maps, nodes, listener references) or, where only a setting or the control-only node
// was lost, succeeds.
TEST_F(FilterBuild, AnyAllocationFailureLeavesNothingBehind) {
    RecordingListener mixer("mixer", &log_);
    NodeBinding binding = {&mixer, 1};
    int failedBuilds = 0, survivedWithoutControlOnly = 0;
    for (uint64_t n = 1;; ++n) {
        uint64_t mark = km::pool::Mark();
        uint64_t injected = km::pool::InjectedFailures();
        km::pool::FailNthAllocation(n);
        FilterBlocks blocks = {};
        NTSTATUS status = BuildTopology(&blocks, &binding);
        km::pool::ClearFaults();
        bool hit = km::pool::InjectedFailures() != injected;
        if (status == STATUS_SUCCESS) {
            CControlNode *node = nullptr;
            if (blocks.ControlNodes->FindNode(22, &node) != STATUS_SUCCESS) survivedWithoutControlOnly++;
            FreeFilterBlocks(&blocks);
        } else {
            SCOPED_TRACE(n);
            EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
            EXPECT_TRUE(Cleared(blocks));
            failedBuilds++;
        }
        EXPECT_EQ(km::pool::LeakReport(mark), "") << "allocation " << n;
        EXPECT_EQ(mixer.refs, 1u) << "allocation " << n;
        if (!hit) break;
    }
    // Descriptor, pin map and block, three pin entries, list, node block, four nodes, connection
    // block; the listener entry, the control-only node and the settings store's own blocks do not
    // fail the build.
    EXPECT_EQ(failedBuilds, 13);
    EXPECT_EQ(survivedWithoutControlOnly, 1);
}

}  // namespace
}  // namespace miniportstest
