// A topology miniport that builds its filter at Init, served by PortCls: KS node ids reach the
// control nodes the builder placed, and a client's volume change is heard and persisted.
#include "filter_builder.h"
#include "km/control.h"
#include "portcls/audio_stack.h"
#include "recording_listener.h"
#include "settings_machine.h"
#include "testing/plain_topology.h"

namespace miniportstest {
namespace {

const ULONG kTag = KlevraPoolTag("TOPO");

const KSDATARANGE kBridge = {sizeof(KSDATARANGE),        0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                             KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridge)};

class BuiltTopology;

// The node handler of a combined miniport, in its simplest form: channel 0 or 1 of the node's value.
NTSTATUS LevelHandler(PPCPROPERTY_REQUEST Request);

const PCPROPERTY_ITEM kLevelItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kLevelTable, kLevelItems);

const PinSpec kPins[] = {
    {kPinKindWaveOutBridge, &KSCATEGORY_AUDIO, nullptr, KSPIN_DATAFLOW(0), 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0,
     0, nullptr},
    {kPinKindLineOut, &KSNODETYPE_SPEAKER, nullptr, KSPIN_DATAFLOW_OUT, 0, nullptr, KSPIN_COMMUNICATION_NONE, 0, 0, 0,
     nullptr},
};
const NodeSpec kNodes[] = {
    {21, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE, &kLevelTable, 0},
    {20, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME, &kLevelTable, -0x60000},
};
// wave-out -> MasterVol -> MasterMute -> line out
const ConnectionSpec kConnections[] = {
    {FilterPin(kPinKindWaveOutBridge), NodeIn(20)},
    {NodeOut(20), NodeIn(21)},
    {NodeOut(21), FilterPin(kPinKindLineOut)},
};

class BuiltTopology final : public testing_support::PlainTopology {
public:
    BuiltTopology(PDEVICE_OBJECT device, IDspObject *listener) : device_(device), listener_(listener) {}
    ~BuiltTopology() override { FreeFilterBlocks(&blocks_); }

    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = blocks_.Descriptor;
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY) override {
        CFilterBuilder builder(&blocks_, kTag, kTopologyFilter);
        builder.Begin(nullptr);
        builder.BeginPins(kBridgeRanges);
        for (const PinSpec &pin : kPins) builder.AddPin(pin);
        builder.EndPins();
        builder.BeginNodes(device_, kControlNodeDeviceAnalog);
        NodeBinding binding = {listener_, 1};
        for (const NodeSpec &node : kNodes) builder.AddNode(node, node.Key == 20 ? &binding : nullptr);
        builder.EndNodes();
        builder.BeginConnections();
        for (const ConnectionSpec &c : kConnections) builder.Connect(c);
        builder.EndConnections();
        return builder.Finish();
    }

    CControlNodeList *Nodes() { return blocks_.ControlNodes; }

private:
    PDEVICE_OBJECT device_;
    IDspObject *listener_;
    FilterBlocks blocks_ = {};
};

NTSTATUS LevelHandler(PPCPROPERTY_REQUEST Request) {
    auto *miniport = static_cast<BuiltTopology *>(static_cast<IMiniportTopology *>(Request->MajorTarget));
    if (Request->InstanceSize < sizeof(LONG) || Request->ValueSize < sizeof(LONG)) return STATUS_INVALID_PARAMETER;
    CControlNode *node = nullptr;
    NTSTATUS status = miniport->Nodes()->FindNodeByKsNode(LONG(Request->Node), &node);
    if (!NT_SUCCESS(status)) return status;
    LONG channel = *static_cast<LONG *>(Request->Instance);
    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        *static_cast<LONG *>(Request->Value) = node->GetChannelValue(channel);
    } else {
        node->SetValue(*static_cast<LONG *>(Request->Value), channel);
    }
    Request->ValueSize = sizeof(LONG);
    return STATUS_SUCCESS;
}

class BuiltTopologyOnPortCls : public SettingsMachine {
protected:
    std::vector<SetValuesCall> log_;
    RecordingListener mixer_{"mixer", &log_};
};

TEST_F(BuiltTopologyOnPortCls, ClientSeesTheBuiltFilterAndItsNodesPersist) {
    Preset(u"MasterVolR", ULONG(-0x90000));
    BuiltTopology *miniport = new BuiltTopology(Fdo(), &mixer_);
    PPORT port = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
    ASSERT_EQ(port->Init(Fdo(), nullptr, static_cast<IMiniportTopology *>(miniport), nullptr, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(PcRegisterSubdevice(Fdo(), const_cast<PWSTR>(L"Topology"), port), STATUS_SUCCESS);
    miniport->Release();
    port->Release();

    std::unique_ptr<pcsim::KsFilter> filter;
    ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), u"Topology", &filter), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PinCount, 2u);
    EXPECT_EQ(d->NodeCount, 2u);
    EXPECT_EQ(d->Connections[0].ToNode, 1u) << "the volume went to KS node 1";

    LONG channel = 1, value = 0;
    ULONG size = sizeof value;
    ASSERT_EQ(filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 1, &channel,
                                   sizeof channel, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(value, -0x90000) << "loaded from MasterVolR";
    channel = 0;
    ASSERT_EQ(filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 1, &channel,
                                   sizeof channel, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(value, -0x60000) << "initial value where nothing is stored";

    log_.clear();
    value = -0x30000;
    ASSERT_EQ(filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_SET, 1, &channel,
                                   sizeof channel, &value, &size),
              STATUS_SUCCESS);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].hasLeft && log_[0].left == -0x30000 && log_[0].controlId == 20);
    EXPECT_EQ(Settings()[u"MasterVolL"], ULONG(-0x30000));

    value = 1;
    ASSERT_EQ(filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_SET, 0, &channel,
                                   sizeof channel, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(Settings()[u"MasterMuteL"], 1u);
    EXPECT_EQ(log_.size(), 1u) << "the mute has no listener";
    filter.reset();

    // Removal lets the miniport go, and with it the filter's blocks and the listener's reference.
    Remove();
    EXPECT_EQ(mixer_.refs, 1u);
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 0u);
}

}  // namespace
}  // namespace miniportstest
