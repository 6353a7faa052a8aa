// The voice and echo-cancel parameter objects on a real effects filter: the vocal effect's client
// tables and the modes they give it, the microphone effect's switches and mode deciding whether it
// runs, the echo canceller following its record and the record source, what each persists, and
// the capture blocks they process in place.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control_node_list.h"
#include "control_nodes.h"
#include "echo_cancel_params.h"
#include "effects_filter.h"
#include "fake_miniport.h"
#include "km/control.h"
#include "output_graph_fixture.h"
#include "settings_machine.h"
#include "vocal_effect.h"
#include "voice_params.h"

namespace paramtest {
namespace {

constexpr LONG kSelect = LONG(0x80000000u);
constexpr ULONG kTopologyTag = 'TpTs';

class VoiceParams : public miniportstest::SettingsMachine {
protected:
    void SetUp() override {
        NewFilter();
        ASSERT_EQ(CControlNodeList::Create(Fdo(), kControlNodeDeviceAnalog, kTopologyTag, &miniport_.nodes),
                  STATUS_SUCCESS);
        NodeBinding mono = {nullptr, 0};
        ASSERT_EQ(miniport_.nodes->AddNode(1, kNodeMicMute, &mono, 0), STATUS_SUCCESS);
        ASSERT_EQ(miniport_.nodes->AddNode(2, kNodeMicSel, &mono, 0), STATUS_SUCCESS);
        ASSERT_EQ(miniport_.nodes->AddNode(3, kNodeRecordSel, &mono, 1), STATUS_SUCCESS);
    }
    void TearDown() override {
        Drop();
        EXPECT_EQ(km::pool::LiveBlocks(kZindelParamsPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kMelbrinParamsPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kEchoCancelParamsPoolTag), 0u);
    }
    void NewFilter() {
        ASSERT_EQ(CreateEffectsFilter(&filter_, &host_, nullptr), S_OK);
        host_.filter = static_cast<CEffectsFilter *>(filter_);
        miniport_.filter = filter_;
    }
    // The miniport lets the object go (handler entry, node listeners), then its own reference.
    void Drop() {
        miniport_.Clear();
        if (object_ != nullptr) {
            EXPECT_EQ(object_->Release(), 0u);
        }
        object_ = nullptr;
        if (filter_ != nullptr) {
            EXPECT_EQ(filter_->Release(), 0u);
        }
        filter_ = nullptr;
    }
    // The driver stops and starts again: a new filter, a new object loading "Settings".
    template <class Params>
    void Restart() {
        Drop();
        SetUp();
        ASSERT_EQ(Make<Params>(), STATUS_SUCCESS);
    }
    template <class Params>
    NTSTATUS Make() {
        return Params::Create(&object_, &miniport_, Fdo(), 0);
    }
    NTSTATUS Set(ULONG id, const void *value, ULONG size) {
        std::vector<UCHAR> copy(static_cast<const UCHAR *>(value), static_cast<const UCHAR *>(value) + size);
        return miniport_.Route(KSPROPERTY_TYPE_SET, id, copy.data(), size);
    }
    NTSTATUS Get(ULONG id, void *value, ULONG size) { return miniport_.Route(KSPROPERTY_TYPE_GET, id, value, size); }
    NTSTATUS SetMelbrin(LONG item, ULONG a = 0, ULONG b = 0, ULONG c = 0) {
        MelbrinItemRecord r = {item, {a, b, c}};
        return Set(ControlItem::MelbrinProperty, &r, sizeof(r));
    }
    NTSTATUS SetMic(LONG item, ULONG value) {
        MicEffectRecord r = {item, value};
        return Set(ControlItem::MicEffectProperty, &r, sizeof(r));
    }
    void SelectSource(LONG source) {
        CControlNode *node = nullptr;
        ASSERT_EQ(miniport_.nodes->FindNode(kNodeRecordSel, &node), STATUS_SUCCESS);
        node->SetValue(source, kChannelLeft);
    }
    CVocalEffect *Vocal() {
        PUNKNOWN eax = static_cast<CEffectsFilter *>(filter_)->VocalEffect();
        return eax != nullptr ? static_cast<CVocalEffect *>(reinterpret_cast<IVocalEffect *>(eax)) : nullptr;
    }
    // One block of constant frames through the object; what came out.
    std::vector<SHORT> ProcessBlock(SHORT left, SHORT right, ULONG frames = 128) {
        std::vector<SHORT> block(2 * frames);
        for (ULONG i = 0; i < frames; ++i) block[2 * i] = left, block[2 * i + 1] = right;
        EXPECT_EQ(object_->Process(block.data(), frames), STATUS_SUCCESS);
        return block;
    }

    graphtest::GraphHost host_;
    PEFFECTSFILTER filter_ = nullptr;
    FakeMiniport miniport_;
    IDspObject *object_ = nullptr;
};

// ---- Vocal effects (item 112)


// One client operation and what the vocal effect and the miniport's voice monitoring show after it.
struct ClientStep {
    ULONG operation;
    ULONGLONG key;
    ULONG mode;      // the vocal effect's
    LONG lastState;  // the last vocal-client state sent; -1: none sent yet
};
struct ClientCase {
    const char *name;
    ULONG monitorWord;  // word 1, set before the clients come
    std::vector<ClientStep> steps;
};

class MelbrinClients : public VoiceParams, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(MelbrinClients, ModesAndMonitorStatesFollowTheClientTables) {
    const ClientCase &c = GetParam();
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    ASSERT_NE(Vocal(), nullptr);
    EXPECT_EQ(Vocal()->Mode(), ULONG(kVocalModeEcho)) << "no client yet";
    if (c.monitorWord != 0) {
        ASSERT_EQ(SetMelbrin(kMelbrinMonitorMode, c.monitorWord), STATUS_SUCCESS);
    }
    miniport_.hook.states.clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const ClientStep &s = c.steps[i];
        ASSERT_EQ(SetMelbrin(kMelbrinClient, s.operation, ULONG(s.key), ULONG(s.key >> 32)), STATUS_SUCCESS);
        EXPECT_EQ(Vocal()->Mode(), s.mode) << "step " << i;
        EXPECT_EQ(miniport_.hook.states.empty() ? -1 : miniport_.hook.states.back(), s.lastState) << "step " << i;
    }
    EXPECT_EQ(miniport_.hook.refs, 0u) << "every query was released";
}

constexpr ULONG kEnv = kMelbrinOpenEnvironmentClient, kVc = kMelbrinOpenVoiceChangerClient, kClose = kMelbrinCloseClient;
constexpr ULONGLONG kKeyA = 0x100000007ull, kKeyB = 0x2Aull;

INSTANTIATE_TEST_SUITE_P(
    Sequences, MelbrinClients,
    ::testing::Values(
        ClientCase{"EnvironmentThenVoiceChangerThenCloseEnvironment",
                   0,
                   {{kEnv, kKeyA, kVocalModeEnvironment, 0},
                    {kVc, kKeyB, kVocalModeEnvironment, 2},
                    {kClose, kKeyA, kVocalModeVoiceChanger, 2},
                    {kClose, kKeyB, kVocalModeEcho, 2}}},
        ClientCase{"EnvironmentWithMonitoringOn",
                   1,
                   {{kEnv, kKeyA, kVocalModeEnvironment, 1}, {kClose, kKeyA, kVocalModeEcho, 2}}},
        ClientCase{"VoiceChangerThenEnvironmentThenCloseVoiceChanger",
                   1,
                   {{kVc, kKeyB, kVocalModeVoiceChanger, 2},
                    {kEnv, kKeyA, kVocalModeEnvironment, 1},
                    {kClose, kKeyB, kVocalModeEnvironment, 1}}},
        ClientCase{"UnknownKeysAndOperationsChangeNothing",
                   0,
                   {{kVc, kKeyB, kVocalModeVoiceChanger, 2},
                    {kClose, 0x99, kVocalModeVoiceChanger, 2},
                    {2, kKeyA, kVocalModeVoiceChanger, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Item 2 sends the state by the environment clients and the word: 1 monitors, 0 does not, 2 leaves
// it to the monitor switch. Without the hook interface items 2 and 6 are refused.
TEST_F(VoiceParams, MonitorModeItemSendsTheStateForTheEnvironmentClients) {
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    const struct {
        ULONG word;
        bool environmentClient;
        LONG state;
    } rows[] = {{1, false, 2}, {0, false, 2}, {1, true, 1}, {0, true, 0}, {2, true, 0}};
    bool open = false;
    for (const auto &r : rows) {
        if (r.environmentClient && !open) {
            ASSERT_EQ(SetMelbrin(kMelbrinClient, kEnv, 5, 0), STATUS_SUCCESS);
            open = true;
        }
        ASSERT_EQ(SetMelbrin(kMelbrinMonitorMode, r.word), STATUS_SUCCESS);
        EXPECT_EQ(miniport_.hook.states.back(), r.state) << "word " << r.word << " client " << r.environmentClient;
    }
    miniport_.hasHookControl = false;
    EXPECT_EQ(SetMelbrin(kMelbrinMonitorMode, 1), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(SetMelbrin(kMelbrinClient, kVc, 9, 0), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Vocal()->Mode(), ULONG(kVocalModeEnvironment)) << "the refused client changed nothing";
}

// A full table ignores the eleventh client.
TEST_F(VoiceParams, AFullClientTableIgnoresTheNextClient) {
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    for (ULONG key = 1; key <= CMelbrinParams::kClientSlots; ++key)
        ASSERT_EQ(SetMelbrin(kMelbrinClient, kVc, key, 0), STATUS_SUCCESS);
    const size_t sent = miniport_.hook.states.size();
    ASSERT_EQ(SetMelbrin(kMelbrinClient, kVc, 77, 0), STATUS_SUCCESS);
    EXPECT_EQ(miniport_.hook.states.size(), sent);
    ASSERT_EQ(SetMelbrin(kMelbrinClient, kClose, 77, 0), STATUS_SUCCESS);
    EXPECT_EQ(Vocal()->Mode(), ULONG(kVocalModeVoiceChanger)) << "77 was never taken in";
}

// The settings load into the vocal effect, every item writes "MelbrinParam" whole, a GET answers
// for the item in its own buffer or for the selected one, and a restart finds the values.
TEST_F(VoiceParams, MelbrinValuesLoadPersistAndAnswer) {
    const ULONG stored[8] = {0, 0, 1, 2, 1, 2, 1, ULONG(-6 * 65536)};
    PresetBytes(u"MelbrinParam", stored, sizeof(stored));
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    // Mode 3 with the echo on: the echo level's send reaches the voice reverb.
    EXPECT_TRUE(Vocal()->IsReverbActive());
    const ULONG minus6 = ULONG(std::lround(262144.0 * std::pow(10.0, -6.0 / 20.0))) >> 8;
    EXPECT_EQ(Vocal()->EchoSendLevel(), minus6 * 16);

    ASSERT_EQ(SetMelbrin(kMelbrinKeyShift, 1, 4), STATUS_SUCCESS);
    ASSERT_EQ(SetMelbrin(kMelbrinEnvironment, 1), STATUS_SUCCESS);
    const std::vector<UCHAR> bytes = SettingBytes(u"MelbrinParam");
    ASSERT_EQ(bytes.size(), 32u);
    ULONG words[8];
    std::memcpy(words, bytes.data(), sizeof(words));
    const ULONG expected[8] = {1, 0, 1, 2, 1, 4, 1, ULONG(-6 * 65536)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;

    MelbrinItemRecord out = {kMelbrinKeyShift, {0, 0, 0}};
    ASSERT_EQ(Get(ControlItem::MelbrinProperty, &out, sizeof(out)), STATUS_SUCCESS) << "no selector needed";
    EXPECT_EQ(out.Values[0], 1u);
    EXPECT_EQ(out.Values[1], 4u);
    ASSERT_EQ(SetMelbrin(kSelect | kMelbrinEcho), STATUS_SUCCESS);
    out = {kMelbrinEnvironment, {0, 0, 0}};
    ASSERT_EQ(Get(ControlItem::MelbrinProperty, &out, sizeof(out)), STATUS_SUCCESS);
    EXPECT_EQ(out.Item, kMelbrinEcho) << "the selector wins over the buffer's item";
    EXPECT_EQ(LONG(out.Values[1]), -6 * 65536);
    out = {kMelbrinClient, {0, 0, 0}};
    EXPECT_EQ(Get(ControlItem::MelbrinProperty, &out, sizeof(out)), STATUS_INVALID_PARAMETER);

    Restart<CMelbrinParams>();
    out = {kMelbrinKeyShift, {0, 0, 0}};
    ASSERT_EQ(Get(ControlItem::MelbrinProperty, &out, sizeof(out)), STATUS_SUCCESS);
    EXPECT_EQ(out.Values[1], 4u);
}

// Sizes: a 4-byte SET is taken and changes nothing; shorter than the record is refused; an
// unknown item is invalid.
TEST_F(VoiceParams, MelbrinSizeAndItemRules) {
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    const ULONG four = 1;
    EXPECT_EQ(Set(ControlItem::MelbrinProperty, &four, 4), STATUS_SUCCESS);
    EXPECT_TRUE(SettingBytes(u"MelbrinParam").empty());
    MelbrinItemRecord r = {kMelbrinEnvironment, {1, 0, 0}};
    EXPECT_EQ(Set(ControlItem::MelbrinProperty, &r, 15), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Get(ControlItem::MelbrinProperty, &r, 15), STATUS_UNSUCCESSFUL);
    r.Item = 7;
    EXPECT_EQ(Set(ControlItem::MelbrinProperty, &r, sizeof(r)), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(SettingBytes(u"MelbrinParam").empty());
}

// The vocal object hands the recorded block to its effect: with the echo on, in place and one
// chunk late (the first chunk is silence).
TEST_F(VoiceParams, MelbrinProcessesCaptureBlocksInPlace) {
    ASSERT_EQ(Make<CMelbrinParams>(), STATUS_SUCCESS);
    EXPECT_EQ(ProcessBlock(1000, 1000)[0], 1000) << "nothing is on: untouched";
    ASSERT_EQ(SetMelbrin(kMelbrinEcho, 1, ULONG(-96 * 65536)), STATUS_SUCCESS);
    const std::vector<SHORT> first = ProcessBlock(1000, -1000);
    for (SHORT s : first) ASSERT_EQ(s, 0);
    const std::vector<SHORT> second = ProcessBlock(0, 0);
    EXPECT_EQ(second[0], (1000 * 7) >> 3);
    EXPECT_EQ(second[1], (-1000 * 7) >> 3);
}

// ---- Microphone effect (item 24)


// Whether the effect runs after a sequence of settings: a running one hands back silence for the
// first chunk, a stopped one leaves the block as it is. The mode alone does not decide again.
struct MicStep {
    LONG item;
    ULONG value;
};
struct MicCase {
    const char *name;
    std::vector<MicStep> steps;
    bool runs;
};

class MicEffectModes : public VoiceParams, public ::testing::WithParamInterface<MicCase> {};

TEST_P(MicEffectModes, SwitchesAndModeDecideWhetherTheEffectRuns) {
    ASSERT_EQ(Make<CZindelParams>(), STATUS_SUCCESS);
    for (const MicStep &s : GetParam().steps) ASSERT_EQ(SetMic(s.item, s.value), STATUS_SUCCESS);
    const std::vector<SHORT> out = ProcessBlock(1000, 1000);
    EXPECT_EQ(out[0], GetParam().runs ? 0 : 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MicEffectModes,
    ::testing::Values(
        MicCase{"NothingOn", {}, false},
        MicCase{"EchoModeNeedsEcho", {{kMicEffectEnable, 1}, {kMicEffectVoiceEnable, 1}}, false},
        MicCase{"EchoModeWithEcho", {{kMicEffectEnable, 1}, {kMicEffectEchoEnable, 1}}, true},
        MicCase{"ModeChangeKeepsItRunning",
                {{kMicEffectEchoEnable, 1}, {kMicEffectEnable, 1}, {kMicEffectMode, 1}},
                true},
        MicCase{"NextSwitchReevaluatesForTheNewMode",
                {{kMicEffectEchoEnable, 1}, {kMicEffectEnable, 1}, {kMicEffectMode, 1}, {kMicEffectVoiceEnable, 0}},
                false},
        MicCase{"VoiceChangerWithVoice", {{kMicEffectMode, 1}, {kMicEffectVoiceEnable, 1}, {kMicEffectEnable, 1}}, true},
        MicCase{"SwitchedOffAgain",
                {{kMicEffectEchoEnable, 1}, {kMicEffectEnable, 1}, {kMicEffectEnable, 0x100}},
                false}),
    [](const auto &info) { return std::string(info.param.name); });

// Values persist in their widths (switches as one byte) and load again; a GET answers a switch in
// byte 4 only, leaving the rest of the buffer.
TEST_F(VoiceParams, MicEffectValuesPersistAndAnswer) {
    ASSERT_EQ(Make<CZindelParams>(), STATUS_SUCCESS);
    ASSERT_EQ(SetMic(kMicEffectEnable, 1), STATUS_SUCCESS);
    ASSERT_EQ(SetMic(kMicEffectMode, 1), STATUS_SUCCESS);
    ASSERT_EQ(SetMic(kMicEffectEchoGain, ULONG(-3 * 65536)), STATUS_SUCCESS);
    ASSERT_EQ(SetMic(kMicEffectVoice, 4), STATUS_SUCCESS);
    ASSERT_EQ(SetMic(kMicEffectVoiceEnable, 1), STATUS_SUCCESS);
    EXPECT_EQ(SettingBytes(u"EnableMicEffect"), std::vector<UCHAR>{1});
    EXPECT_EQ(SettingBytes(u"EnableZindel"), std::vector<UCHAR>{1});
    EXPECT_EQ(SettingBytes(u"MicEffectMode").size(), 4u);
    EXPECT_EQ(Settings().at(u"ZindelMode"), 4u);
    EXPECT_EQ(LONG(Settings().at(u"MicEchoGain")), -3 * 65536);
    EXPECT_EQ(SetMic(6, 0), STATUS_INVALID_PARAMETER);
    const ULONG four = 1;
    EXPECT_EQ(Set(ControlItem::MicEffectProperty, &four, 4), STATUS_SUCCESS);
    const MicEffectRecord seven = {kMicEffectEnable, 0};
    EXPECT_EQ(Set(ControlItem::MicEffectProperty, &seven, 7), STATUS_UNSUCCESSFUL);

    Restart<CZindelParams>();
    const std::vector<SHORT> out = ProcessBlock(1000, 1000);
    EXPECT_EQ(out[0], 0) << "loaded running: voice changer with its switch on";
    UCHAR buffer[8];
    std::memset(buffer, 0x5A, sizeof(buffer));
    const LONG item = kMicEffectEnable;
    std::memcpy(buffer, &item, 4);
    ASSERT_EQ(Get(ControlItem::MicEffectProperty, buffer, sizeof(buffer)), STATUS_SUCCESS);
    EXPECT_EQ(buffer[4], 1);
    EXPECT_EQ(buffer[5], 0x5A);
    EXPECT_EQ(buffer[7], 0x5A);
    MicEffectRecord select = {kSelect | kMicEffectVoice, 0};
    ASSERT_EQ(Set(ControlItem::MicEffectProperty, &select, sizeof(select)), STATUS_SUCCESS);
    MicEffectRecord out2 = {kMicEffectMode, 0};
    ASSERT_EQ(Get(ControlItem::MicEffectProperty, &out2, sizeof(out2)), STATUS_SUCCESS);
    EXPECT_EQ(out2.Item, kMicEffectVoice);
    EXPECT_EQ(out2.Value, 4u);
}

TEST_F(VoiceParams, MicEffectSupportZeroMakesNoObject) {
    Preset(u"ZindelSupport", 0);
    EXPECT_EQ(Make<CZindelParams>(), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(object_, nullptr);
    EXPECT_TRUE(miniport_.registrations.empty());
}

// ---- Echo canceller (item 100)

AecRecord Enabled(ULONG on) {
    AecRecord r = kAecRecordDefaults;
    r.Enabled = on;
    return r;
}

// The canceller runs only with its record enabled and a microphone source; enabling re-applies
// the source, whose delivery decides.
struct EchoStep {
    int enable;      // -1: no SET
    LONG source;     // -1: no selection
    bool active;
    int reapplies;   // so far
};
struct EchoCase {
    const char *name;
    LONG initialSource;
    std::vector<EchoStep> steps;
};

class EchoCancelTransitions : public VoiceParams, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoCancelTransitions, ActiveOnlyWithARecordEnabledAndAMicrophoneSource) {
    const EchoCase &c = GetParam();
    SelectSource(c.initialSource);
    ASSERT_EQ(Make<CEchoCancelParams>(), STATUS_SUCCESS);
    CEchoCancelParams *params = static_cast<CEchoCancelParams *>(object_);
    EXPECT_FALSE(params->IsActive());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const EchoStep &s = c.steps[i];
        if (s.enable >= 0) {
            const AecRecord r = Enabled(ULONG(s.enable));
            ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &r, sizeof(r)), STATUS_SUCCESS);
        }
        if (s.source >= 0) SelectSource(s.source);
        EXPECT_EQ(params->IsActive(), s.active) << "step " << i;
        EXPECT_EQ(miniport_.reapplies, s.reapplies) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, EchoCancelTransitions,
                         ::testing::Values(EchoCase{"EnabledWithLineSourceStaysOff", 3, {{1, -1, false, 1}}},
                                           EchoCase{"EnabledWithMicrophone", 4, {{1, -1, true, 1}}},
                                           EchoCase{"EnabledWithSecondMicrophone", 11, {{1, -1, true, 1}}},
                                           EchoCase{"SourceChangesFollow",
                                                    4,
                                                    {{1, -1, true, 1},
                                                     {-1, 3, false, 1},
                                                     {-1, 11, true, 1},
                                                     {1, -1, true, 1},
                                                     {0, -1, false, 2},
                                                     {-1, 4, false, 2}}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Not running and not keeping channels, the microphone (channel 1) is copied over the reference.
// The channel switches come from the record the canceller was last configured with: a record that
// does not start it leaves them as they were.
TEST_F(VoiceParams, EchoCancelBlocksInPlaceWhileNotRunning) {
    SelectSource(3);
    ASSERT_EQ(Make<CEchoCancelParams>(), STATUS_SUCCESS);
    const auto expectBlock = [this](SHORT left, SHORT right, const char *what) {
        const std::vector<SHORT> out = ProcessBlock(1000, -2000, 64);
        for (ULONG i = 0; i < 64; ++i) {
            ASSERT_EQ(out[2 * i], left) << what;
            ASSERT_EQ(out[2 * i + 1], right) << what;
        }
    };
    expectBlock(-2000, -2000, "fresh");
    AecRecord keep = Enabled(0);
    keep.KeepChannels = 1;
    ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &keep, sizeof(keep)), STATUS_SUCCESS);
    expectBlock(-2000, -2000, "a disabled record is not applied");
    keep.Enabled = 1;
    ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &keep, sizeof(keep)), STATUS_SUCCESS);
    EXPECT_FALSE(static_cast<CEchoCancelParams *>(object_)->IsActive()) << "source 3 is no microphone";
    expectBlock(1000, -2000, "configured with keepChannels");
    // Bypass, applied the same way, leaves even a running canceller out.
    const AecRecord off = Enabled(0);
    ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &off, sizeof(off)), STATUS_SUCCESS);
    AecRecord bypass = Enabled(1);
    bypass.Bypass = 1;
    SelectSource(4);
    ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &bypass, sizeof(bypass)), STATUS_SUCCESS);
    EXPECT_TRUE(static_cast<CEchoCancelParams *>(object_)->IsActive());
    expectBlock(1000, -2000, "bypassed");
}

// The record persists as "AEC" and loads again; GET gives the record as last set; sizes other
// than 40 are refused.
TEST_F(VoiceParams, EchoCancelRecordPersists) {
    ASSERT_EQ(Make<CEchoCancelParams>(), STATUS_SUCCESS);
    AecRecord r = Enabled(1);
    r.EchoTail = 48.0f;
    r.ReferenceDelay = 7;
    ASSERT_EQ(Set(ControlItem::EchoCancelProperty, &r, sizeof(r)), STATUS_SUCCESS);
    const std::vector<UCHAR> stored = SettingBytes(u"AEC");
    ASSERT_EQ(stored.size(), sizeof(AecRecord));
    EXPECT_EQ(std::memcmp(stored.data(), &r, sizeof(r)), 0);
    EXPECT_EQ(Set(ControlItem::EchoCancelProperty, &r, 39), STATUS_UNSUCCESSFUL);
    AecRecord out = {};
    EXPECT_EQ(Get(ControlItem::EchoCancelProperty, &out, 41), STATUS_UNSUCCESSFUL);

    Restart<CEchoCancelParams>();
    ASSERT_EQ(Get(ControlItem::EchoCancelProperty, &out, sizeof(out)), STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(&out, &r, sizeof(r)), 0);
}

}  // namespace
}  // namespace paramtest
