// The analog topology's node properties on the started driver, as a client sends them to
// "AA_Topology": volumes, mutes and switches reach their control nodes, "Settings" and the engine
// or chips behind them; the multiplexer moves the card's record path; bad requests change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "channel_volume_params.h"
#include "control_node_list.h"
#include "effects_filter.h"
#include "mixer_controls.h"
#include "topology_node_handlers.h"

namespace miniportstest {
namespace {

constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}
const LONG kAll = -1;
const ULONG GET = KSPROPERTY_TYPE_GET, SET = KSPROPERTY_TYPE_SET, BASIC = KSPROPERTY_TYPE_BASICSUPPORT;

class TopologyNodes : public BootedCard {
protected:
    void Start(const char *board = nullptr) {
        Plug(board);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        topology_ = OpenFilter(u"AA_Topology");
        ASSERT_NE(topology_, nullptr);
    }
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }
    NTSTATUS Node(ULONG item, ULONG verb, ULONG controlId, LONG channel, void *value, ULONG *size,
                  ULONG instanceSize = sizeof(LONG)) {
        LONG instance[2] = {channel, 0};
        return topology_->NodeProperty(KSPROPSETID_Audio, item, verb, KsNode(controlId),
                                       instanceSize ? instance : nullptr, instanceSize, value, size);
    }
    NTSTATUS SetLevel(ULONG item, ULONG controlId, LONG channel, LONG value) {
        ULONG size = sizeof(value);
        return Node(item, SET, controlId, channel, &value, &size);
    }
    LONG GetLevel(ULONG item, ULONG controlId, LONG channel, NTSTATUS *status = nullptr) {
        LONG value = 0x5A5A5A5A;
        ULONG size = sizeof(value);
        NTSTATUS s = Node(item, GET, controlId, channel, &value, &size);
        if (status != nullptr) {
            *status = s;
        } else {
            EXPECT_EQ(s, STATUS_SUCCESS) << "control " << controlId << " channel " << channel;
        }
        if (NT_SUCCESS(s)) {
            EXPECT_EQ(size, 4u);
        }
        return value;
    }
    NTSTATUS Mux(ULONG verb, ULONG *source) {
        ULONG size = sizeof(*source);
        return topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, verb, KsNode(23), nullptr, 0,
                                       source, &size);
    }
    std::optional<LONG> Stored(const std::u16string &name) {
        auto value = Setting(name);
        if (!value || value->data.size() != 4) return std::nullopt;
        LONG out;
        std::memcpy(&out, value->data.data(), 4);
        return out;
    }
    const LONG *EngineGains() {
        IEffectsFilter *filter = nullptr;
        EXPECT_EQ(Analog()->GetEffectsFilter(&filter), STATUS_SUCCESS);
        return static_cast<CEffectsFilter *>(filter)->EngineParams()->ChannelVolume;
    }
    uint16_t Ac97(int codec, uint8_t reg) { return card_->links().Ac97().Codec(codec).Reg(reg); }

    std::unique_ptr<pcsim::KsFilter> topology_;
};

TEST_F(TopologyNodes, MasterVolumeSetReachesTheNodeItsSettingsAndTheEngine) {
    Start();
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kAll, dB(-10)), STATUS_SUCCESS);
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kChannelRight, dB(-20)), STATUS_SUCCESS);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kChannelLeft), dB(-10));
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kChannelRight), dB(-20));
    EXPECT_EQ(Stored(u"MasterVolL"), dB(-10));
    EXPECT_EQ(Stored(u"MasterVolR"), dB(-20));
    // The channel-volume object listens to the master: left channels follow its left side.
    EXPECT_EQ(EngineGains()[0], dB(-10));
    EXPECT_EQ(EngineGains()[1], dB(-20));

    // The master mute silences every engine channel and answers 1 for any non-zero value.
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_MUTE, 21, kAll, 7), STATUS_SUCCESS);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_MUTE, 21, kChannelLeft), 1);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_MUTE, 21, kChannelRight), 1);
    EXPECT_EQ(Stored(u"MasterMuteL"), 1);
    for (int channel = 0; channel < 8; ++channel) EXPECT_EQ(EngineGains()[channel], kChannelVolumeSilence) << channel;
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_MUTE, 21, kAll, 0), STATUS_SUCCESS);
    EXPECT_EQ(EngineGains()[0], dB(-10));

    // The wave-out volume has no hardware behind it yet still keeps and persists its value.
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 0, kChannelLeft, dB(-3)), STATUS_SUCCESS);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 0, kChannelLeft), dB(-3));
    EXPECT_EQ(Stored(u"WaveOutVolL"), dB(-3));
}

TEST_F(TopologyNodes, MonitorSwitchTakesTheLeftChannelOnly) {
    Start();
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_AGC, 42, kChannelRight, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_AGC, 42, kChannelLeft), 0);
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_AGC, 42, kAll, 1), STATUS_SUCCESS);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_AGC, 42, kChannelLeft), 1);
    EXPECT_EQ(Stored(u"InputLineInMonitorL"), 1);
    NTSTATUS status;
    GetLevel(KSPROPERTY_AUDIO_AGC, 42, kChannelRight, &status);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER);
}

// Requests the node cannot take are refused and leave its value, its setting and the engine as
// they were.
TEST_F(TopologyNodes, BadRequestsAreRefusedAndChangeNothing) {
    Start();
    ASSERT_EQ(SetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kAll, dB(-6)), STATUS_SUCCESS);
    struct Case {
        const char *what;
        ULONG item, verb, control;
        LONG channel;
        ULONG valueSize, instanceSize;
        NTSTATUS expected;
    };
    const Case cases[] = {
        {"set channel 2", KSPROPERTY_AUDIO_VOLUMELEVEL, SET, 20, 2, 4, 4, STATUS_INVALID_PARAMETER},
        {"get channel -1", KSPROPERTY_AUDIO_VOLUMELEVEL, GET, 20, kAll, 4, 4, STATUS_INVALID_PARAMETER},
        {"set 8-byte value", KSPROPERTY_AUDIO_VOLUMELEVEL, SET, 20, kAll, 8, 4, STATUS_INVALID_PARAMETER},
        {"set 2-byte value", KSPROPERTY_AUDIO_VOLUMELEVEL, SET, 20, kAll, 2, 4, STATUS_INVALID_PARAMETER},
        {"get 2-byte value", KSPROPERTY_AUDIO_VOLUMELEVEL, GET, 20, 0, 2, 4, STATUS_INVALID_PARAMETER},
        {"set without channel", KSPROPERTY_AUDIO_VOLUMELEVEL, SET, 20, 0, 4, 0, STATUS_INVALID_PARAMETER},
        {"mute set channel 3", KSPROPERTY_AUDIO_MUTE, SET, 21, 3, 4, 4, STATUS_INVALID_PARAMETER},
        {"mute item on a volume", KSPROPERTY_AUDIO_MUTE, SET, 20, kAll, 4, 4, STATUS_NOT_FOUND},
        {"cpu resources in 2 bytes", KSPROPERTY_AUDIO_CPU_RESOURCES, GET, 20, 0, 2, 4, STATUS_BUFFER_TOO_SMALL},
        {"volume basic support in 2 bytes", KSPROPERTY_AUDIO_VOLUMELEVEL, BASIC, 20, 0, 2, 4,
         STATUS_INVALID_DEVICE_REQUEST},
        {"cpu resources set", KSPROPERTY_AUDIO_CPU_RESOURCES, SET, 20, 0, 4, 4, STATUS_INVALID_DEVICE_REQUEST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LONG value[2] = {dB(-40), dB(-40)};
        ULONG size = c.valueSize;
        EXPECT_EQ(Node(c.item, c.verb, c.control, c.channel, value, &size, c.instanceSize), c.expected);
        EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kChannelLeft), dB(-6));
        EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, kChannelRight), dB(-6));
        EXPECT_EQ(Stored(u"MasterVolL"), dB(-6));
        EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_MUTE, 21, kChannelLeft), 0);
    }
    // A node past the topology's nodes, and the sum node, which answers no property.
    LONG instance = 0, value = 0;
    ULONG size = 4;
    EXPECT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET,
                                      Miniport()->TopologyNodeCount(), &instance, 4, &value, &size),
              STATUS_INVALID_PARAMETER);
    size = 4;
    EXPECT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET, KsNode(19), &instance, 4,
                                      &value, &size),
              STATUS_PROPSET_NOT_FOUND);

    // Called without a node (a filter request), every handler refuses.
    PCPROPERTY_ITEM item = {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET | SET, VolumeHandler};
    PCPROPERTY_REQUEST r = {};
    r.MajorTarget = Analog();
    r.Node = ULONG(-1);
    r.PropertyItem = &item;
    r.Verb = GET;
    r.InstanceSize = 4;
    r.Instance = &instance;
    r.ValueSize = 4;
    r.Value = &value;
    EXPECT_EQ(VolumeHandler(&r), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(SwitchHandler(&r), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(CpuResourcesHandler(&r), STATUS_INVALID_DEVICE_REQUEST);
    item.Id = KSPROPERTY_AUDIO_MUX_SOURCE;
    EXPECT_EQ(MuxSourceHandler(&r), STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(TopologyNodes, BasicSupportAnswersBySize) {
    Start();
    struct Answer {
        KSPROPERTY_DESCRIPTION description;
        KSPROPERTY_MEMBERSHEADER members;
        KSPROPERTY_STEPPING_LONG range;
    };
    auto basic = [&](ULONG item, ULONG control, ULONG bytes, Answer *answer, ULONG *size) {
        std::memset(answer, 0xCC, sizeof(*answer));
        *size = bytes;
        return Node(item, BASIC, control, 0, answer, size);
    };
    Answer a;
    ULONG size;
    // Volumes: access flags alone, the description alone, the description with its range.
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, 4, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(a.description.AccessFlags, 0x203u);
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_VOLUMELEVEL, 20, 40, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(a.description.DescriptionSize, 72u);
    EXPECT_EQ(a.description.PropTypeSet.Set, KSPROPTYPESETID_General);
    EXPECT_EQ(a.description.PropTypeSet.Id, ULONG(VT_I4));
    EXPECT_EQ(a.description.MembersListCount, 1u);
    EXPECT_EQ(a.members.MembersFlags, 0xCCCCCCCCu) << "nothing past the 40 bytes asked for";

    // The master's range is what the adapter's mixer controls describe.
    MixerNodeDescription mixer = {};
    ASSERT_EQ(Miniport()->FindHandler(48)->Get(&mixer, sizeof(mixer), nullptr), STATUS_SUCCESS);
    struct Range {
        ULONG control;
        LONG minimum, maximum;
        ULONG step;
    };
    const Range ranges[] = {
        {20, mixer.minimum, mixer.maximum, ULONG(mixer.stepping)},
        {0, dB(-96), 0, ULONG(dB(1))},     // no description of its own
        {31, dB(-45), 0, ULONG(dB(1.5))},  // always its own range
    };
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.control);
        ASSERT_EQ(basic(KSPROPERTY_AUDIO_VOLUMELEVEL, r.control, 72, &a, &size), STATUS_SUCCESS);
        EXPECT_EQ(size, 72u);
        EXPECT_EQ(a.members.MembersFlags, ULONG(KSPROPERTY_MEMBER_STEPPEDRANGES));
        EXPECT_EQ(a.members.MembersSize, 16u);
        EXPECT_EQ(a.members.MembersCount, 1u);
        EXPECT_EQ(a.members.Flags, 0u);
        EXPECT_EQ(a.range.SteppingDelta, r.step);
        EXPECT_EQ(a.range.Reserved, 0u);
        EXPECT_EQ(a.range.Bounds.SignedMinimum, r.minimum);
        EXPECT_EQ(a.range.Bounds.SignedMaximum, r.maximum);
    }
    EXPECT_LT(mixer.minimum, 0);
    EXPECT_GT(mixer.stepping, 0);

    // Mutes: a boolean description.
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_MUTE, 21, 72, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(a.description.AccessFlags, 0x203u);
    EXPECT_EQ(a.description.DescriptionSize, 40u);
    EXPECT_EQ(a.description.PropTypeSet.Id, ULONG(VT_BOOL));
    EXPECT_EQ(a.description.MembersListCount, 0u);
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_MUTE, 21, 8, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(a.description.AccessFlags, 0x203u);

    // CPU resources: get and basic support only, never the host CPU.
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_CPU_RESOURCES, 20, 40, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(a.description.AccessFlags, 0x201u);
    EXPECT_EQ(a.description.DescriptionSize, 40u);
    EXPECT_EQ(a.description.PropTypeSet.Id, ULONG(VT_I4));
    ASSERT_EQ(basic(KSPROPERTY_AUDIO_CPU_RESOURCES, 23, 4, &a, &size), STATUS_SUCCESS);
    EXPECT_EQ(a.description.AccessFlags, 0x201u);
    EXPECT_EQ(GetLevel(KSPROPERTY_AUDIO_CPU_RESOURCES, 21, 0), LONG(KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU));
}

TEST_F(TopologyNodes, MuxSourceMovesTheCardsRecordPathAndWaitsOutARecordOverride) {
    Start("A");  // both AC'97 codecs
    ULONG source = 0;
    ASSERT_EQ(Mux(GET, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, 1u) << "line in without a stored choice";

    // Video is recorded through the front-panel codec's own record select.
    EXPECT_NE(Ac97(1, 0x1A) & 0x0707, 0x0404);
    source = 5;
    ASSERT_EQ(Mux(SET, &source), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(1, 0x1A) & 0x0707, 0x0404);
    source = 0;
    ASSERT_EQ(Mux(GET, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, 5u);
    EXPECT_EQ(Stored(u"RecordSelL"), 5);

    // While a hook holds the record path, a choice only replaces the source restored afterwards.
    IMiniportHookControl *hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook->SetRecordOverride(TRUE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Stored(u"RecordSelL"), 14);
    source = 3;
    ASSERT_EQ(Mux(SET, &source), STATUS_SUCCESS);
    source = 0;
    ASSERT_EQ(Mux(GET, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, 3u);
    EXPECT_EQ(Stored(u"RecordSelL"), 14);
    ASSERT_EQ(hook->SetRecordOverride(FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Stored(u"RecordSelL"), 3);
    source = 0;
    ASSERT_EQ(Mux(GET, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, 3u);
    hook->Release();

    // A source outside the multiplexer's inputs is refused, during an override too.
    for (ULONG outside : {0u, 12u, 14u, 0xFFFFFFFFu}) {
        source = outside;
        EXPECT_EQ(Mux(SET, &source), STATUS_INVALID_PARAMETER) << outside;
        EXPECT_EQ(Stored(u"RecordSelL"), 3) << outside;
    }
    hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
    ASSERT_EQ(hook->SetRecordOverride(TRUE, nullptr), STATUS_SUCCESS);
    source = 12;
    EXPECT_EQ(Mux(SET, &source), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(hook->SetRecordOverride(FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Stored(u"RecordSelL"), 3) << "the held choice was kept";
    hook->Release();

    // A short value is refused.
    ULONG small = 0;
    ULONG size = 2;
    EXPECT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, SET, KsNode(23), nullptr, 0,
                                      &small, &size),
              STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(Stored(u"RecordSelL"), 3);
}

// The channel rules of SetVolume and SetSwitch on nodes of either width (the started card's
// nodes are all two-channel, so these are built here).
TEST(TopologyNodeOperations, ChannelRulesFollowTheNodesWidth) {
    CControlNodeList *list = nullptr;
    ASSERT_EQ(CControlNodeList::Create(nullptr, 0, kTopologyPoolTag, &list), STATUS_SUCCESS);
    const NodeBinding mono = {nullptr, 0};
    struct Case {
        ULONG control;
        bool stereo;
        bool isSwitch;
        LONG channel;
        NTSTATUS expected;
        LONG left, right;  // afterwards (initial 5, 5; mono right -1)
    };
    const Case cases[] = {
        {20, true, false, kAll, STATUS_SUCCESS, 9, 9},
        {20, false, false, kChannelRight, STATUS_INVALID_PARAMETER, 5, -1},
        {20, false, false, kAll, STATUS_SUCCESS, 9, -1},
        {13, true, false, kChannelRight, STATUS_INVALID_PARAMETER, 5, 5},
        {13, true, false, kAll, STATUS_SUCCESS, 9, 5},
        {31, false, false, kAll, STATUS_SUCCESS, 9, -1},
        {31, true, false, kChannelRight, STATUS_SUCCESS, 5, 9},
        {21, true, false, 2, STATUS_INVALID_PARAMETER, 5, 5},  // a mute is no volume
        {21, true, true, kChannelRight, STATUS_SUCCESS, 5, 1},
        {9, false, true, kAll, STATUS_SUCCESS, 1, -1},
        {9, false, true, kChannelRight, STATUS_INVALID_PARAMETER, 5, -1},
        {10, true, true, kChannelRight, STATUS_INVALID_PARAMETER, 5, 5},
        {10, true, true, kAll, STATUS_SUCCESS, 1, 5},
        {22, true, true, kAll, STATUS_INVALID_PARAMETER, 5, 5},  // loudness: no rule takes it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " channel " << c.channel);
        ASSERT_EQ(list->AddNode(-1, c.control, c.stereo ? nullptr : &mono, 5), STATUS_SUCCESS);
        // The node just added is the list's last.
        CControlNode *node = nullptr;
        ASSERT_EQ(list->FindNode(c.control, &node), STATUS_SUCCESS);
        while (node->Next != nullptr) node = node->Next;
        ASSERT_EQ(node->ControlId, c.control);
        const NTSTATUS status =
            c.isSwitch ? SetSwitch(nullptr, node, 9, c.channel) : SetVolume(nullptr, node, 9, c.channel);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(node->GetChannelValue(kChannelLeft), c.left);
        EXPECT_EQ(node->GetChannelValue(kChannelRight), c.right);
    }
    list->Destroy();
}

}  // namespace
}  // namespace miniportstest
