// The channel-volume parameter object: levels persisted in "Settings", loaded at start, pushed into
// the engine, answering its property item and following the master volume and mute controls.
#include <cstring>
#include <map>

#include "channel_volume_params.h"
#include "control_nodes.h"
#include "effects_filter.h"
#include "fake_miniport.h"
#include "gain_conversions.h"
#include "km/control.h"
#include "output_graph_fixture.h"
#include "settings_machine.h"

namespace paramtest {
namespace {

constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}
constexpr LONG kSilence = kChannelVolumeSilence;
constexpr ULONG kAllChannels = 0xFF;

// Record order: FL FR C LFE RL RR BL BR.
struct Levels {
    LONG v[8];
};
// The engine's order (FL FR RL RR C LFE BL BR) of record-order levels.
Levels EngineOrder(const Levels &r) {
    return {{r.v[0], r.v[1], r.v[4], r.v[5], r.v[2], r.v[3], r.v[6], r.v[7]}};
}

const char16_t *const kNames[8] = {u"WaveOutVolL", u"WaveOutVolR", u"CentreVol", u"LfeVol",
                                   u"RearVolL",    u"RearVolR",    u"SideVolL",  u"SideVolR"};

class ChannelVolume : public miniportstest::SettingsMachine {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateEffectsFilter(&filter_, &host_, nullptr), S_OK);
        host_.filter = static_cast<CEffectsFilter *>(filter_);
        miniport_.filter = filter_;
        ASSERT_EQ(CControlNodeList::Create(Fdo(), kControlNodeDeviceAnalog, kTopologyPoolTag, &miniport_.nodes),
                  STATUS_SUCCESS);
        NodeBinding stereo = {nullptr, 1};
        ASSERT_EQ(miniport_.nodes->AddNode(5, kNodeMasterVol, &stereo, 0), STATUS_SUCCESS);
        ASSERT_EQ(miniport_.nodes->AddNode(6, kNodeMasterMute, &stereo, 0), STATUS_SUCCESS);
    }
    void TearDown() override {
        DropObject();
        if (filter_ != nullptr) {
            EXPECT_EQ(filter_->Release(), 0u);
        }
        EXPECT_EQ(km::pool::LiveBlocks(kChannelVolumePoolTag), 0u);
    }
    void DropObject() {
        miniport_.Clear();
        if (object_ != nullptr) {
            EXPECT_EQ(object_->Release(), 0u);
        }
        object_ = nullptr;
    }
    void Make(ULONG mask) {
        ASSERT_EQ(CChannelVolumeParams::Create(&object_, &miniport_, Fdo(), mask), STATUS_SUCCESS);
    }

    CEngineParams *Engine() { return static_cast<CEffectsFilter *>(filter_)->EngineParams(); }
    Levels Pushed() {
        Levels l;
        std::memcpy(l.v, Engine()->ChannelVolume, sizeof(l.v));
        return l;
    }
    NTSTATUS SetRecord(const Levels &levels, ULONG size = sizeof(ChannelVolumeRecord)) {
        ChannelVolumeRecord record = {};
        std::memcpy(&record, levels.v, sizeof(levels.v));
        return miniport_.Route(KSPROPERTY_TYPE_SET, kChannelVolumePropertyItem, &record, size);
    }
    Levels GetRecord() {
        UCHAR bytes[sizeof(ChannelVolumeRecord)];
        std::memset(bytes, 0x5A, sizeof(bytes));
        EXPECT_EQ(miniport_.Route(KSPROPERTY_TYPE_GET, kChannelVolumePropertyItem, bytes, sizeof(bytes)),
                  STATUS_SUCCESS);
        for (size_t i = 32; i < sizeof(bytes); ++i) EXPECT_EQ(bytes[i], 0x5A) << "reserved byte " << i << " written";
        Levels l;
        std::memcpy(l.v, bytes, sizeof(l.v));
        return l;
    }
    void SetControl(ULONG id, LONG left, LONG right) {
        CControlNode *node = nullptr;
        ASSERT_EQ(miniport_.nodes->FindNode(id, &node), STATUS_SUCCESS);
        node->SetValue(left, kChannelLeft);
        node->SetValue(right, kChannelRight);
    }

    graphtest::GraphHost host_;
    PEFFECTSFILTER filter_ = nullptr;
    FakeMiniport miniport_;
    IDspObject *object_ = nullptr;
};

#define EXPECT_LEVELS(expected, actual) \
    for (int i = 0; i < 8; ++i) EXPECT_EQ((expected).v[i], (actual).v[i]) << "channel " << i

TEST_F(ChannelVolume, PersistedLevelsLoadAtStartAndReachTheEngine) {
    const Levels stored = {{dB(-3), dB(-4), dB(-5), dB(-6), dB(-7), dB(-8), dB(-9), dB(-10)}};
    for (int i = 0; i < 8; ++i) Preset(kNames[i], ULONG(stored.v[i]));
    Engine()->ChannelVolumeDirty = 0;

    Make(0);
    EXPECT_LEVELS(EngineOrder(stored), Pushed());
    EXPECT_EQ(Engine()->ChannelVolumeDirty, -1) << "every reader sees the new volumes";
    EXPECT_LEVELS(stored, GetRecord());
    // Registered as handler of item 3, then as listener of master mute and master volume.
    const std::vector<FakeMiniport::Registration> order = {{3, 1}, {21, 0}, {20, 0}};
    EXPECT_EQ(miniport_.registrations, order);
}

TEST_F(ChannelVolume, SetStoresPersistsAndSurvivesARestart) {
    Preset(u"CentreVol", ULONG(dB(-2)));
    Make(0);
    ClearSettings();

    const Levels wanted = {{dB(-1), 0, dB(-2), dB(-6), dB(-12), dB(-12), 0, kSilence}};
    ASSERT_EQ(SetRecord(wanted), STATUS_SUCCESS);
    EXPECT_LEVELS(EngineOrder(wanted), Pushed());
    EXPECT_LEVELS(wanted, GetRecord());
    // Only the changed levels are written: front right, centre and back left were already there.
    const std::map<std::u16string, ULONG> written = {{u"WaveOutVolL", ULONG(dB(-1))},
                                                     {u"LfeVol", ULONG(dB(-6))},
                                                     {u"RearVolL", ULONG(dB(-12))},
                                                     {u"RearVolR", ULONG(dB(-12))},
                                                     {u"SideVolR", ULONG(kSilence)}};
    EXPECT_EQ(Settings(), written);

    // A set that repeats the levels writes nothing but pushes them again.
    ClearSettings();
    std::memset(Engine()->ChannelVolume, 0, sizeof(Engine()->ChannelVolume));
    ASSERT_EQ(SetRecord(wanted), STATUS_SUCCESS);
    EXPECT_TRUE(Settings().empty());
    EXPECT_LEVELS(EngineOrder(wanted), Pushed());

    // The next start (new filter, new object) finds every level where the user left it.
    for (int i = 0; i < 8; ++i) Preset(kNames[i], ULONG(wanted.v[i]));
    DropObject();
    EXPECT_EQ(filter_->Release(), 0u);
    ASSERT_EQ(CreateEffectsFilter(&filter_, &host_, nullptr), S_OK);
    host_.filter = static_cast<CEffectsFilter *>(filter_);
    miniport_.filter = filter_;
    ASSERT_EQ(CControlNodeList::Create(Fdo(), kControlNodeDeviceAnalog, kTopologyPoolTag, &miniport_.nodes),
              STATUS_SUCCESS);
    Make(0);
    EXPECT_LEVELS(EngineOrder(wanted), Pushed());
    EXPECT_LEVELS(wanted, GetRecord());
}

TEST_F(ChannelVolume, ShortRecordsAreRefusedAndTheOldLevelsKept) {
    Make(0);
    const Levels before = {{dB(-1), dB(-2), dB(-3), dB(-4), dB(-5), dB(-6), dB(-7), dB(-8)}};
    ASSERT_EQ(SetRecord(before), STATUS_SUCCESS);
    ClearSettings();
    Engine()->ChannelVolumeDirty = 0;

    const Levels other = {{0, 0, 0, 0, 0, 0, 0, 0}};
    for (ULONG size : {0u, 4u, 32u, 39u}) {
        EXPECT_EQ(SetRecord(other, size), STATUS_UNSUCCESSFUL) << size;
        UCHAR out[40] = {};
        EXPECT_EQ(miniport_.Route(KSPROPERTY_TYPE_GET, kChannelVolumePropertyItem, out, size), STATUS_UNSUCCESSFUL)
            << size;
    }
    EXPECT_EQ(object_->Set(nullptr, 40, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(Settings().empty());
    EXPECT_EQ(Engine()->ChannelVolumeDirty, 0) << "nothing pushed";
    EXPECT_LEVELS(EngineOrder(before), Pushed());
    EXPECT_LEVELS(before, GetRecord());
    // Other verbs and items are not the object's.
    UCHAR out[40] = {};
    EXPECT_EQ(miniport_.Route(KSPROPERTY_TYPE_BASICSUPPORT, kChannelVolumePropertyItem, out, 40),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(miniport_.Route(KSPROPERTY_TYPE_GET, 4, out, 40), STATUS_INVALID_PARAMETER);
}

TEST_F(ChannelVolume, MasterControlsLowerTheMaskedLevels) {
    const Levels stored = {{0, dB(-3), dB(-6), dB(20), kSilence, kSilence + 1, dB(-1), dB(12.5)}};
    struct Case {
        const char *name;
        LONG volume[2], mute[2];
        Levels pushed;  // record order
        LONG master;
    };
    const Case cases[] = {
        {"masters above 0 dB raise nothing",
         {dB(6), dB(3)},
         {0, 0},
         {{0, dB(-3), dB(-6), dB(12), kSilence, kSilence + 1, dB(-1), dB(12)}},
         0},
        {"masters cut their own side; centre and LFE follow the louder",
         {dB(-10), dB(-4)},
         {0, 0},
         {{dB(-10), dB(-7), dB(-10), dB(8), kSilence, kSilence, dB(-11), dB(8)}},
         dB(-4)},
        {"left muted: the left side is silent, centre and LFE follow the right",
         {dB(-2), dB(-5)},
         {1, 0},
         {{kSilence, dB(-8), dB(-11), dB(7), kSilence, kSilence, kSilence, dB(7)}},
         dB(-5)},
        {"both muted",
         {0, 0},
         {1, 1},
         {{kSilence, kSilence, kSilence, kSilence, kSilence, kSilence, kSilence, kSilence}},
         kSilence},
    };
    Make(kAllChannels);
    ASSERT_EQ(SetRecord(stored), STATUS_SUCCESS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetControl(kNodeMasterVol, c.volume[0], c.volume[1]);
        SetControl(kNodeMasterMute, c.mute[0], c.mute[1]);
        EXPECT_LEVELS(EngineOrder(c.pushed), Pushed());
        EXPECT_EQ(Engine()->MasterLevel, c.master);
        EXPECT_LEVELS(stored, GetRecord());
    }
    EXPECT_EQ(Settings()[u"LfeVol"], ULONG(dB(20))) << "the stored level stays +20 dB";
}

TEST_F(ChannelVolume, WithoutAMaskTheMastersReachOnlyTheMasterLevel) {
    // The miniport creates the object with mask 0; the controls' present values arrive at once.
    SetControl(kNodeMasterVol, dB(-9), dB(-15));
    Make(0);
    const Levels unity = {{0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_LEVELS(unity, Pushed());
    EXPECT_EQ(Engine()->MasterLevel, dB(-9));

    SetControl(kNodeMasterMute, 0, 1);
    EXPECT_EQ(Engine()->MasterLevel, dB(-9));
    SetControl(kNodeMasterMute, 1, 0);
    EXPECT_EQ(Engine()->MasterLevel, dB(-15));
    EXPECT_LEVELS(unity, Pushed());

    // Only the two master nodes are the object's; a change that names no channel is refused.
    LONG value = dB(-1);
    EXPECT_EQ(object_->SetValues(&value, &value, 0), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(object_->SetValues(nullptr, nullptr, kNodeMasterVol), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Engine()->MasterLevel, dB(-15));
}

TEST_F(ChannelVolume, WithoutAFilterLevelsAreKeptAndPersistedButNotPushed) {
    Preset(u"WaveOutVolL", ULONG(dB(-10)));
    miniport_.filter = nullptr;
    Make(kAllChannels);
    EXPECT_EQ(miniport_.handlers.size(), 1u) << "still answers its item";
    Levels got = GetRecord();
    EXPECT_EQ(got.v[0], dB(-10)) << "the persisted level, not a default";

    // Back to 0 dB: the change must reach "Settings", or the next start would bring -10 dB back.
    const Levels unity = {{0, 0, 0, 0, 0, 0, 0, 0}};
    std::memset(Engine()->ChannelVolume, 0x11, sizeof(Engine()->ChannelVolume));
    EXPECT_EQ(SetRecord(unity), STATUS_SUCCESS);
    EXPECT_EQ(Settings()[u"WaveOutVolL"], 0u);
    EXPECT_EQ(Engine()->ChannelVolume[0], 0x11111111) << "nothing pushed";
}

TEST_F(ChannelVolume, IdentityAndUnsupportedSlots) {
    Make(0);
    IUnknown *unknown = nullptr;
    ASSERT_EQ(object_->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), STATUS_SUCCESS);
    EXPECT_EQ(static_cast<void *>(unknown), static_cast<void *>(object_));
    unknown->Release();
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ(object_->QueryInterface(IID_IEffectsFilter, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    UCHAR block[16] = {};
    EXPECT_EQ(object_->Process(block, 4), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(object_->Reset(), STATUS_NOT_IMPLEMENTED);
}

TEST_F(ChannelVolume, AllocationFailureRegistersNothing) {
    km::pool::FailTag(kChannelVolumePoolTag);
    IDspObject *object = reinterpret_cast<IDspObject *>(1);
    EXPECT_EQ(CChannelVolumeParams::Create(&object, &miniport_, Fdo(), 0), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(miniport_.registrations.empty());
}

// A strict object exists only when its load succeeds.
class StrictParams : public CEffectParams {
public:
    static NTSTATUS Create(IDspObject **out, PMINIPORTINTERNAL miniport, NTSTATUS loadResult, int *destroyed) {
        StrictParams *object = new (NonPagedPool, kChannelVolumePoolTag) StrictParams(loadResult, destroyed);
        const ULONG nodes[] = {kNodeMasterMute};
        return CreateStrict(object, out, miniport, 100, nodes, 1);
    }
    NTSTATUS SetValues(LONG *, LONG *, ULONG) override { return STATUS_SUCCESS; }

private:
    StrictParams(NTSTATUS loadResult, int *destroyed)
        : CEffectParams(nullptr), loadResult_(loadResult), destroyed_(destroyed) {}
    ~StrictParams() override { ++*destroyed_; }
    NTSTATUS Load(PMINIPORTINTERNAL) override { return loadResult_; }
    NTSTATUS loadResult_;
    int *destroyed_;
};

TEST_F(ChannelVolume, StrictCreationKeepsNothingWhenTheLoadFails) {
    int destroyed = 0;
    IDspObject *object = nullptr;
    EXPECT_EQ(StrictParams::Create(&object, &miniport_, STATUS_INSUFFICIENT_RESOURCES, &destroyed),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(miniport_.registrations.empty());

    ASSERT_EQ(StrictParams::Create(&object, &miniport_, STATUS_SUCCESS, &destroyed), STATUS_SUCCESS);
    const std::vector<FakeMiniport::Registration> order = {{100, 1}, {21, 0}};
    EXPECT_EQ(miniport_.registrations, order);
    miniport_.Clear();
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(destroyed, 2);
}

// The levels as the output stream applies them at its next block.
class ChannelVolumeOnTheGraph : public ChannelVolume {
protected:
    void SetUp() override {
        outtest::Log() = outtest::StageLog();
        savedStages_ = g_stageMakers;
        g_stageMakers = outtest::AllFakeStages();
        ChannelVolume::SetUp();
    }
    void TearDown() override {
        ChannelVolume::TearDown();
        g_stageMakers = savedStages_;
    }
    StageMakers savedStages_ = {};
};

TEST_F(ChannelVolumeOnTheGraph, NewLevelsReachTheOutputStreamAtTheNextBlock) {
    ASSERT_EQ(filter_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
    ASSERT_EQ(filter_->Initialize(48000, kSpeakerMode51, 0), S_OK);
    Make(0);

    const Levels levels = {{dB(-6), 0, dB(-12), dB(3), dB(-20), kSilence, 0, 0}};
    ASSERT_EQ(SetRecord(levels), STATUS_SUCCESS);
    {
        graphtest::AtDispatch dispatch;
        EXPECT_EQ(filter_->RenderPeriod(), S_OK);
    }
    const Levels engine = EngineOrder(levels);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(outtest::Log().autoGains[i], float(DecibelToGain(engine.v[i])) / 1024.0f) << i;
    }
    EXPECT_EQ(outtest::Log().autoGains[3], 0.0f) << "silence";
}

}  // namespace
}  // namespace paramtest
