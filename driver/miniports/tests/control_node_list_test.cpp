// Control nodes: values, persistence under their "Settings" names and listeners.
#include <cstring>
#include <map>

#include "control_node_list.h"
#include "km/control.h"
#include "recording_listener.h"
#include "settings_machine.h"

namespace miniportstest {
namespace {

std::u16string Text(PCWSTR name) {
    return std::u16string(reinterpret_cast<const char16_t *>(name));
}

TEST(ControlNodeNames, StoredNamesKeepTheirSpellingsAndFitTheValueNameBuffer) {
    const ULONG structural[] = {19, 51, 52, 53, 54, 55, 56, 57, 59, 60, 61, 63, 65, 68, 69, 73, 74, 75, 76, 77};
    for (ULONG id = 0; id < kControlNodeCount; ++id) {
        bool isStructural = std::find(std::begin(structural), std::end(structural), id) != std::end(structural);
        EXPECT_EQ(ControlNodeNames[id] == nullptr, isStructural) << id;
        // Name, a one-digit device index and a suffix must leave room for the terminator in 32.
        if (ControlNodeNames[id] != nullptr) {
            EXPECT_LE(Text(ControlNodeNames[id]).size() + 2, 31u) << id;
        }
    }
    const std::map<ULONG, std::u16string> spot = {
        {0, u"WaveOutVol"},     {11, u"FrontMicBoost"},        {23, u"RecordSel"},  {34, u"InputFrontMicxVol"},
        {37, u"CentreLfeVol"},  {40, u"CentrelfeMute"},        {64, u"SpdifVaild"}, {67, u"SpdifInSel2"},
        {70, u"InputPhoneVol"}, {71, u"InputWaveVol"},         {72, u"MonoOutVol"}, {78, u"Ac3Mute"},
        {29, u"InputPhoneVol"}, {49, u"InputStereoMixMonitor"}};
    for (const auto &[id, name] : spot) EXPECT_EQ(Text(ControlNodeNames[id]), name) << id;
    EXPECT_EQ(ControlNodeName(kControlNodeCount), nullptr);
}

class ControlNodes : public SettingsMachine {
protected:
    void TearDown() override {
        if (list_ != nullptr) list_->Destroy();
        EXPECT_EQ(km::pool::LiveBlocks(kTopologyPoolTag), 0u);
    }
    CControlNodeList *NewList(ULONG deviceIndex, bool withDevice = true) {
        EXPECT_EQ(CControlNodeList::Create(withDevice ? Fdo() : nullptr, deviceIndex, kTopologyPoolTag, &list_),
                  STATUS_SUCCESS);
        return list_;
    }
    CControlNode *Node(ULONG controlId) {
        CControlNode *node = nullptr;
        EXPECT_EQ(list_->FindNode(controlId, &node), STATUS_SUCCESS);
        return node;
    }

    std::vector<SetValuesCall> log_;
    // Listeners outlive the list, which TearDown destroys.
    RecordingListener first_{"first", &log_}, second_{"second", &log_};
    CControlNodeList *list_ = nullptr;
};

// How a node is created and where its values live.
TEST_F(ControlNodes, CreationAndNamingTable) {
    enum Binding { None, NullMono, NullStereo };
    struct Case {
        const char *what;
        ULONG deviceIndex;
        bool withDevice;
        ULONG controlId;
        Binding binding;
        LONG initial;
        std::map<std::u16string, ULONG> preset;
        LONG loaded0, loaded1;                      // after creation
        std::map<std::u16string, ULONG> afterSets;  // the key after setting 0x100 left, 0x200 right
        LONG set1;                                  // channel 1 after the sets
    } cases[] = {
        {"analog master volume loads both channels",
         0,
         true,
         20,
         None,
         0,
         {{u"MasterVolL", 5}, {u"MasterVolR", 6}},
         5,
         6,
         {{u"MasterVolL", 0x100}, {u"MasterVolR", 0x200}},
         0x200},
        {"digital index goes before the suffix",
         1,
         true,
         20,
         None,
         -7,
         {},
         -7,
         -7,
         {{u"MasterVol1L", 0x100}, {u"MasterVol1R", 0x200}},
         0x200},
        {"two-digit index",
         10,
         true,
         20,
         None,
         0,
         {},
         0,
         0,
         {{u"MasterVol10L", 0x100}, {u"MasterVol10R", 0x200}},
         0x200},
        {"wave-in record source",
         3,
         true,
         23,
         None,
         1,
         {{u"RecordSel3R", 4}},
         1,
         4,
         {{u"RecordSel3L", 0x100}, {u"RecordSel3R", 0x200}},
         0x200},
        {"mono node: bare name, right channel ignored",
         0,
         true,
         10,
         NullMono,
         0,
         {{u"MicBoost", 1}, {u"MicBoostR", 9}},
         1,
         -1,
         {{u"MicBoost", 0x100}, {u"MicBoostR", 9}},
         -1},
        {"binding without object keeps the stereo preset",
         0,
         true,
         4,
         NullStereo,
         3,
         {},
         3,
         3,
         {{u"AuxVolL", 0x100}, {u"AuxVolR", 0x200}},
         0x200},
        {"odd spelling is the stored name",
         0,
         true,
         40,
         None,
         0,
         {},
         0,
         0,
         {{u"CentrelfeMuteL", 0x100}, {u"CentrelfeMuteR", 0x200}},
         0x200},
        {"S/PDIF-out mute shares id 29's name",
         1,
         true,
         70,
         None,
         0,
         {},
         0,
         0,
         {{u"InputPhoneVol1L", 0x100}, {u"InputPhoneVol1R", 0x200}},
         0x200},
        {"structural id persists nothing", 0, true, 19, None, 2, {}, 2, 2, {}, 0x200},
        {"no settings device persists nothing",
         0,
         false,
         20,
         None,
         2,
         {{u"MasterVolL", 5}},
         2,
         2,
         {{u"MasterVolL", 5}},
         0x200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[name, value] : c.preset) Preset(name, value);
        NewList(c.deviceIndex, c.withDevice);
        NodeBinding binding = {nullptr, c.binding == NullMono ? 0u : 1u};
        ASSERT_EQ(list_->AddNode(7, c.controlId, c.binding == None ? nullptr : &binding, c.initial), STATUS_SUCCESS);
        CControlNode *node = Node(c.controlId);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetChannelValue(0), c.loaded0);
        EXPECT_EQ(node->GetChannelValue(1), c.loaded1);
        EXPECT_EQ(node->GetChannelValue(2), -1);
        EXPECT_EQ(node->GetChannelValue(-1), -1);
        EXPECT_EQ(Settings(), c.preset) << "loading writes nothing";

        node->SetValue(0x100, 0);
        node->SetValue(0x200, 1);
        node->SetValue(0x300, 2);
        EXPECT_EQ(node->GetChannelValue(0), 0x100);
        EXPECT_EQ(node->GetChannelValue(1), c.set1);
        EXPECT_EQ(Settings(), c.afterSets);

        list_->Destroy();
        list_ = nullptr;
        ClearSettings();
    }
}

TEST_F(ControlNodes, ListenersHearEveryChangeAndRefusalsDoNotStopIt) {
    Preset(u"MasterVolL", 0x11);
    Preset(u"MasterVolR", 0x22);
    NewList(0);
    RecordingListener &bound = first_, &late = second_;
    NodeBinding binding = {&bound, 1};
    ASSERT_EQ(list_->AddNode(3, 20, &binding, 0), STATUS_SUCCESS);
    EXPECT_EQ(bound.refs, 2u);
    // The bound object hears the loaded values, one channel at a time.
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_TRUE(log_[0].hasLeft && !log_[0].hasRight && log_[0].left == 0x11 && log_[0].controlId == 20);
    EXPECT_TRUE(!log_[1].hasLeft && log_[1].hasRight && log_[1].right == 0x22);
    log_.clear();

    CControlNode *node = Node(20);
    // A new listener is told both current values at once.
    ASSERT_EQ(node->AddListener(&late), STATUS_SUCCESS);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].hasLeft && log_[0].hasRight && log_[0].left == 0x11 && log_[0].right == 0x22);
    EXPECT_EQ(log_[0].who, "second");
    log_.clear();

    bound.answer = STATUS_INVALID_PARAMETER;  // refused, yet stored and persisted
    node->SetValue(-0x30000, 0);
    node->SetValue(-1, 1);  // -1 is a value like any other on a stereo node
    node->SetValue(5, 2);
    ASSERT_EQ(log_.size(), 4u);
    EXPECT_EQ(log_[0].who, "first");
    EXPECT_EQ(log_[1].who, "second");
    EXPECT_TRUE(log_[1].hasLeft && !log_[1].hasRight && log_[1].left == -0x30000);
    EXPECT_TRUE(!log_[3].hasLeft && log_[3].hasRight && log_[3].right == -1);
    EXPECT_EQ(node->GetChannelValue(1), -1);
    EXPECT_EQ(Settings(),
              (std::map<std::u16string, ULONG>{{u"MasterVolL", ULONG(-0x30000)}, {u"MasterVolR", ULONG(-1)}}));
    log_.clear();
    node->SetValue(7, 1);  // still stereo
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(Settings()[u"MasterVolR"], 7u);

    EXPECT_EQ(node->AddListener(nullptr), STATUS_UNSUCCESSFUL);
    list_->Destroy();
    list_ = nullptr;
    EXPECT_EQ(bound.refs, 1u);
    EXPECT_EQ(late.refs, 1u);
}

TEST_F(ControlNodes, MonoNodeIgnoresItsSecondChannel) {
    NewList(0);
    RecordingListener &mic = first_;
    NodeBinding binding = {&mic, 0};
    ASSERT_EQ(list_->AddNode(0, 9, &binding, 1), STATUS_SUCCESS);
    ASSERT_EQ(log_.size(), 1u) << "only channel 0 is told at creation";
    CControlNode *node = Node(9);
    log_.clear();
    node->SetValue(0, 1);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(Settings().empty());
    EXPECT_EQ(node->GetChannelValue(1), -1);
    node->SetValue(0, 0);
    EXPECT_EQ(Settings(), (std::map<std::u16string, ULONG>{{u"MicMute", 0}}));
}

TEST_F(ControlNodes, InfoComesFromTheFirstListener) {
    NewList(0);
    RecordingListener &first = first_, &second = second_;
    NodeBinding mono = {&first, 0};
    ASSERT_EQ(list_->AddNode(0, 10, &mono, 0), STATUS_SUCCESS);
    ASSERT_EQ(list_->AddNode(1, 20, nullptr, 0), STATUS_SUCCESS);

    ULONG info[8];
    std::memset(info, 0xEE, sizeof(info));
    EXPECT_EQ(Node(10)->GetInfo(info), STATUS_SUCCESS);
    EXPECT_EQ(info[0], 10u);
    EXPECT_EQ(info[2], 0u) << "mono";
    EXPECT_EQ(info[1], 0x1111u);
    EXPECT_EQ(first.getSize, kControlNodeInfoSize);

    std::memset(info, 0xEE, sizeof(info));
    EXPECT_EQ(Node(20)->GetInfo(info), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(info[0], 20u);
    EXPECT_EQ(info[2], 0xEEEEEEEEu) << "a stereo node leaves the flag to the listener";
    // A listener added later is not the one that describes the node.
    ASSERT_EQ(Node(20)->AddListener(&second), STATUS_SUCCESS);
    EXPECT_EQ(Node(20)->GetInfo(info), STATUS_SUCCESS);
    EXPECT_EQ(second.getSize, kControlNodeInfoSize);
}

TEST_F(ControlNodes, LookupsByControlIdAndKsNode) {
    NewList(0);
    ASSERT_EQ(list_->AddNode(0, 20, nullptr, 1), STATUS_SUCCESS);
    ASSERT_EQ(list_->AddNode(1, 21, nullptr, 2), STATUS_SUCCESS);
    ASSERT_EQ(list_->AddNode(2, 20, nullptr, 3), STATUS_SUCCESS);   // the same control again
    ASSERT_EQ(list_->AddNode(-1, 22, nullptr, 4), STATUS_SUCCESS);  // control only

    CControlNode *node = reinterpret_cast<CControlNode *>(0x1);
    EXPECT_EQ(list_->FindNode(23, &node), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node, nullptr);
    struct Case {
        LONG ksNode;
        NTSTATUS status;
        LONG value;
    } cases[] = {
        {0, STATUS_SUCCESS, 1},           {1, STATUS_SUCCESS, 2},
        {2, STATUS_SUCCESS, 1},  // KS node 2 reaches the first node of its control id
        {3, STATUS_INVALID_PARAMETER, 0}, {-1, STATUS_INVALID_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        node = reinterpret_cast<CControlNode *>(0x1);
        EXPECT_EQ(list_->FindNodeByKsNode(c.ksNode, &node), c.status) << c.ksNode;
        if (c.status == STATUS_SUCCESS) {
            EXPECT_EQ(node->GetChannelValue(0), c.value) << c.ksNode;
        } else {
            EXPECT_EQ(node, nullptr);
        }
    }
    EXPECT_EQ(Node(22)->NodeIndex, -1);
}

TEST_F(ControlNodes, AllocationFailuresLeaveNothingBehind) {
    NewList(0);
    RecordingListener &object = first_;
    NodeBinding binding = {&object, 1};

    km::pool::FailTag(kTopologyPoolTag);
    EXPECT_EQ(list_->AddNode(0, 20, &binding, 0), STATUS_INSUFFICIENT_RESOURCES);
    CControlNode *node = nullptr;
    EXPECT_EQ(list_->FindNode(20, &node), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(object.refs, 1u);
    km::pool::ClearFaults();

    // The node's allocation succeeds and its listener's fails: a node without listener.
    ASSERT_EQ(list_->AddNode(0, 20, nullptr, 0), STATUS_SUCCESS);
    km::pool::FailNthAllocation(2);
    ASSERT_EQ(list_->AddNode(1, 21, &binding, 0), STATUS_SUCCESS);
    km::pool::ClearFaults();
    EXPECT_EQ(object.refs, 1u);
    EXPECT_TRUE(log_.empty());
    ULONG info[8] = {};
    EXPECT_EQ(Node(21)->GetInfo(info), STATUS_UNSUCCESSFUL);

    km::pool::FailTag(kTopologyPoolTag);
    EXPECT_EQ(Node(20)->AddListener(&object), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(object.refs, 1u);

    km::pool::FailTag(kTopologyPoolTag);
    CControlNodeList *other = reinterpret_cast<CControlNodeList *>(0x1);
    EXPECT_EQ(CControlNodeList::Create(Fdo(), 0, kTopologyPoolTag, &other), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(other, nullptr);
    km::pool::ClearFaults();
}

}  // namespace
}  // namespace miniportstest
