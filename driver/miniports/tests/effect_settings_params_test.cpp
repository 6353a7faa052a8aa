// The effect-settings parameter objects (Neo decoder, bass management, automatic volume): their
// "Settings" loaded into the engine, the items they answer, what a set persists, and a restart
// (new filter, new object) finding the values where the user left them.
#include <cstring>
#include <map>
#include <vector>

#include "effect_settings_params.h"
#include "effects_filter.h"
#include "fake_miniport.h"
#include "km/control.h"
#include "output_graph_fixture.h"
#include "settings_machine.h"

namespace paramtest {
namespace {

class EffectSettings : public miniportstest::SettingsMachine {
protected:
    void SetUp() override { NewFilter(); }
    void TearDown() override {
        DropObjects();
        EXPECT_EQ(km::pool::LiveBlocks(kNeoParamsPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kBassParamsPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kCalviraParamsPoolTag), 0u);
    }
    void NewFilter() {
        ASSERT_EQ(CreateEffectsFilter(&filter_, &host_, nullptr), S_OK);
        host_.filter = static_cast<CEffectsFilter *>(filter_);
        miniport_.filter = filter_;
    }
    void DropObjects() {
        miniport_.Clear();
        for (IDspObject *o : objects_) EXPECT_EQ(o->Release(), 0u);
        objects_.clear();
        if (filter_ != nullptr) {
            EXPECT_EQ(filter_->Release(), 0u);
        }
        filter_ = nullptr;
    }
    // The driver stops and starts again: the objects go with their filter, new ones load.
    void Restart() {
        DropObjects();
        NewFilter();
        MakeAll();
    }
    void MakeAll() {
        IDspObject *o = nullptr;
        ASSERT_EQ(CNeoParams::Create(&o, &miniport_, Fdo(), 0), STATUS_SUCCESS);
        objects_.push_back(o);
        ASSERT_EQ(CBassManagementParams::Create(&o, &miniport_, Fdo(), 0), STATUS_SUCCESS);
        objects_.push_back(o);
        ASSERT_EQ(CCalviraParams::Create(&o, &miniport_, Fdo(), 0), STATUS_SUCCESS);
        objects_.push_back(o);
    }
    CEngineParams *Engine() { return static_cast<CEffectsFilter *>(filter_)->EngineParams(); }
    NTSTATUS Set(ULONG id, const void *value, ULONG size) {
        std::vector<UCHAR> copy(static_cast<const UCHAR *>(value), static_cast<const UCHAR *>(value) + size);
        return miniport_.Route(KSPROPERTY_TYPE_SET, id, copy.data(), size);
    }
    NTSTATUS Get(ULONG id, void *value, ULONG size) { return miniport_.Route(KSPROPERTY_TYPE_GET, id, value, size); }
    // A bass value: select, then get.
    BassParamsRecord Bass(LONG item, ULONG group) {
        BassParamsRecord select = {LONG(0x80000000u | ULONG(item)), group, 0, 0};
        EXPECT_EQ(Set(kBassParamsPropertyItem, &select, sizeof(select)), STATUS_SUCCESS);
        BassParamsRecord out = {};
        EXPECT_EQ(Get(kBassParamsPropertyItem, &out, sizeof(out)), STATUS_SUCCESS);
        return out;
    }

    graphtest::GraphHost host_;
    PEFFECTSFILTER filter_ = nullptr;
    FakeMiniport miniport_;
    std::vector<IDspObject *> objects_;
};

TEST_F(EffectSettings, AFreshStartLoadsTheDefaultsIntoTheEngine) {
    MakeAll();
    NeoParam neo = {};
    ASSERT_EQ(Get(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_SUCCESS);
    EXPECT_EQ(neo.Switch, 0u);
    EXPECT_EQ(neo.Mode, 1u);
    EXPECT_FLOAT_EQ(neo.CentreGain, 0.5f);
    EXPECT_EQ(neo.Dimension, 7u);
    EXPECT_EQ(Engine()->Neo.Dimension, 7u);

    // Bass management starts off at 120 Hz, as the miniport's load of the settings starts it.
    EXPECT_EQ(Engine()->BassMode, 0u);
    EXPECT_EQ(Engine()->CrossoverFrequency, 120u);
    EXPECT_EQ(Engine()->SpeakerCompensation, 1u);
    EXPECT_EQ(Engine()->DelayCentre, 5u);
    EXPECT_EQ(Engine()->DelaySide, 15u);
    EXPECT_EQ(Engine()->DelayBack, 15u);
    const BassParamsRecord whole = Bass(8, 0);
    EXPECT_EQ(whole.Item, 8);
    EXPECT_EQ(whole.Value, 0u);
    EXPECT_EQ(whole.SecondValue, 120u);

    LONG calvira = -1;
    ASSERT_EQ(Get(kCalviraPropertyItem, &calvira, sizeof(calvira)), STATUS_SUCCESS);
    EXPECT_EQ(calvira, 0);
    EXPECT_TRUE(Settings().empty()) << "loading writes nothing";
}

TEST_F(EffectSettings, SetsPersistAndSurviveARestart) {
    MakeAll();
    const NeoParam neo = {1, 3, 0.25f, 11};
    ASSERT_EQ(Set(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_SUCCESS);
    EXPECT_EQ(Engine()->Neo.Mode, 3u);
    EXPECT_EQ(Settings().at(u"NeoParam"), 1u) << "the record's first word";
    EXPECT_EQ(Settings().count(u"NeoDecodeMode"), 0u) << "the mode value is never written";

    const BassParamsRecord sets[] = {
        {8, 0, 0, 80},  // bass management off, crossover 80 Hz
        {2, 0, 1, 0},   // centre large
        {7, 0, 1, 0},   // side right large
        {5, 1, 9, 0},   // side delay 9 ms
        {8, 1, 0, 0},   // compensation off
    };
    for (const BassParamsRecord &r : sets) ASSERT_EQ(Set(kBassParamsPropertyItem, &r, sizeof(r)), STATUS_SUCCESS);
    EXPECT_EQ(Engine()->SpeakerSize[4], 1u) << "speaker 2 is the engine's centre";
    EXPECT_EQ(Engine()->DelaySide, 9u);
    const std::map<std::u16string, ULONG> stored = Settings();
    EXPECT_EQ(stored.at(u"SpeakerSize"), 0x84u);
    EXPECT_EQ(stored.at(u"BassCornerFrequency"), 80u);
    EXPECT_EQ(stored.at(u"LsRsDelay"), 9u);
    EXPECT_EQ(stored.at(u"CenterDelay"), 5u) << "a delay set writes all three";
    EXPECT_EQ(stored.at(u"LbRbDelay"), 15u);

    ULONG on = 1;
    ASSERT_EQ(Set(kCalviraPropertyItem, &on, sizeof(on)), STATUS_SUCCESS);
    EXPECT_EQ(Engine()->CalviraParams, 1u);
    EXPECT_EQ(Set(kCalviraPropertyItem, &on, sizeof(on)), STATUS_UNSUCCESSFUL) << "a repeated value is refused";

    Restart();
    NeoParam loaded = {};
    ASSERT_EQ(Get(kNeoPropertyItem, &loaded, sizeof(loaded)), STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(&loaded, &neo, sizeof(neo)), 0);
    EXPECT_EQ(Engine()->Neo.Dimension, 11u);
    EXPECT_EQ(Bass(8, 0).SecondValue, 80u);
    EXPECT_EQ(Bass(8, 0).Value, 0u);
    EXPECT_EQ(Bass(2, 0).Value, 1u);
    EXPECT_EQ(Bass(1, 0).Value, 0u);
    EXPECT_EQ(Bass(4, 1).Value, 9u);
    EXPECT_EQ(Bass(8, 1).Value, 0u);
    EXPECT_EQ(Engine()->SpeakerSize[7], 1u);
    EXPECT_EQ(Engine()->CrossoverFrequency, 80u);
    EXPECT_EQ(Engine()->CalviraParams, 1u);
}

TEST_F(EffectSettings, AStoredRecordWinsOverTheOlderModeValue) {
    Preset(u"NeoDecodeMode", 4);
    MakeAll();
    NeoParam neo = {};
    ASSERT_EQ(Get(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_SUCCESS);
    EXPECT_EQ(neo.Mode, 4u) << "the mode value alone is read";

    const NeoParam record = {0, 2, 0.5f, 7};
    ASSERT_EQ(Set(kNeoPropertyItem, &record, sizeof(record)), STATUS_SUCCESS);
    Restart();
    ASSERT_EQ(Get(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_SUCCESS);
    EXPECT_EQ(neo.Mode, 2u);
}

TEST_F(EffectSettings, RefusedRequests) {
    MakeAll();
    struct Case {
        const char *name;
        ULONG id;
        bool get;
        BassParamsRecord record;
        ULONG size;
        NTSTATUS expected;
    } cases[] = {
        {"bass get without a selection", kBassParamsPropertyItem, true, {}, 16, STATUS_UNSUCCESSFUL},
        {"bass LFE size", kBassParamsPropertyItem, false, {3, 0, 1, 0}, 16, STATUS_INVALID_PARAMETER},
        {"bass delay of the front", kBassParamsPropertyItem, false, {0, 1, 4, 0}, 16, STATUS_INVALID_PARAMETER},
        {"bass group 2", kBassParamsPropertyItem, false, {8, 2, 0, 0}, 16, STATUS_INVALID_PARAMETER},
        {"bass short record", kBassParamsPropertyItem, false, {8, 0, 1, 90}, 12, STATUS_UNSUCCESSFUL},
        {"neo short record", kNeoPropertyItem, false, {1, 1, 0, 7}, 12, STATUS_UNSUCCESSFUL},
        {"calvira short value", kCalviraPropertyItem, false, {1, 0, 0, 0}, 2, STATUS_UNSUCCESSFUL},
    };
    for (const Case &c : cases) {
        BassParamsRecord value = c.record;
        const NTSTATUS s = c.get ? Get(c.id, &value, c.size) : Set(c.id, &value, c.size);
        EXPECT_EQ(s, c.expected) << c.name;
    }
    EXPECT_TRUE(Settings().empty()) << "nothing refused was written";
    EXPECT_EQ(Engine()->CrossoverFrequency, 120u);

    // Every GET needs its own selection; a selection for group 2 answers STATUS_UNSUCCESSFUL.
    Bass(6, 1);
    BassParamsRecord out = {};
    EXPECT_EQ(Get(kBassParamsPropertyItem, &out, sizeof(out)), STATUS_UNSUCCESSFUL);
    BassParamsRecord select = {LONG(0x80000008u), 2, 0, 0};
    ASSERT_EQ(Set(kBassParamsPropertyItem, &select, sizeof(select)), STATUS_SUCCESS);
    EXPECT_EQ(Get(kBassParamsPropertyItem, &out, sizeof(out)), STATUS_UNSUCCESSFUL);
}

// Without the filter the objects still answer their items, with zero values, and refuse what
// needs the engine.
TEST_F(EffectSettings, WithoutTheFilterTheObjectsAnswerZerosAndRefuseSets) {
    miniport_.filter = nullptr;
    MakeAll();
    NeoParam neo = {9, 9, 9, 9};
    ASSERT_EQ(Get(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_SUCCESS);
    EXPECT_EQ(neo.Mode, 0u);
    EXPECT_EQ(Set(kNeoPropertyItem, &neo, sizeof(neo)), STATUS_UNSUCCESSFUL);
    const BassParamsRecord r = {8, 0, 1, 90};
    EXPECT_EQ(Set(kBassParamsPropertyItem, &r, sizeof(r)), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Bass(8, 0).SecondValue, 0u);
    ULONG on = 1;
    EXPECT_EQ(Set(kCalviraPropertyItem, &on, sizeof(on)), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(Settings().empty());
}

}  // namespace
}  // namespace paramtest
