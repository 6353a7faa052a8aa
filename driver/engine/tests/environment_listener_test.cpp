// The environment listener: each vocabulary's presets and changes end in the reverb parameter
// block that the reverb processor receives.
#include "environment_listener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The reverb processor's side: what each push handed over.
class ParamTarget : public IReverbParamTarget {
public:
    void SetParams(const ReverbParamBlock *Block, PULONG DirtyMask) override {
        last = *Block;
        masks.push_back(*DirtyMask);
        *DirtyMask = 0;
    }
    ReverbParamBlock last = {};
    std::vector<ULONG> masks;
};

class Owner : public IEnvironmentOwner {
public:
    void OnCurrentI3dl2(const I3dl2ListenerBlock *Block) override {
        current = *Block;
        ++calls;
    }
    I3dl2ListenerBlock current = {};
    int calls = 0;
};

// The parameters a test expects: the words that carry sound.
struct Expected {
    LONG room, roomHF;
    float decay, hfRatio;
    LONG reflections;
    float reflectionsDelay;
    LONG reverb;
    float reverbDelay, size, diffusion;
};

void ExpectParams(const ReverbParamBlock &p, const Expected &e, const char *name) {
    EXPECT_EQ(p.Room, e.room) << name;
    EXPECT_EQ(p.RoomHF, e.roomHF) << name;
    EXPECT_FLOAT_EQ(p.DecayTime, e.decay) << name;
    EXPECT_FLOAT_EQ(p.DecayHFRatio, e.hfRatio) << name;
    EXPECT_EQ(p.Reflections, e.reflections) << name;
    EXPECT_NEAR(p.ReflectionsDelay, e.reflectionsDelay, 1e-6) << name;
    EXPECT_EQ(p.Reverb, e.reverb) << name;
    EXPECT_NEAR(p.ReverbDelay, e.reverbDelay, 1e-6) << name;
    EXPECT_FLOAT_EQ(p.EnvironmentSize, e.size) << name;
    EXPECT_FLOAT_EQ(p.Diffusion, e.diffusion) << name;
}

class EnvironmentListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = new CEnvironmentListener(&owner);
        ASSERT_NE(listener, nullptr);
        listener->AttachReverbProcessor(&target);
    }
    void TearDown() override { delete listener; }

    ParamTarget target;
    Owner owner;
    CEnvironmentListener *listener = nullptr;
};

TEST_F(EnvironmentListenerTest, Eax2EnvironmentsLoadTheirPresets) {
    struct Case {
        ULONG environment;
        const char *name;
        Expected e;
        ULONG flags;
    };
    const Case cases[] = {
        {0, "generic", {-1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 7.5f, 1.0f}, 0x3F},
        {7, "concert hall", {-1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 19.6f, 1.0f}, 0x3F},
        {17, "mountains", {-1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 100.0f, 0.27f}, 0x1F},
        {25, "psychotic", {-1000, -151, 7.56f, 0.91f, -626, 0.02f, 1374, 0.03f, 1.0f, 0.5f}, 0x1F},
        {30, "beyond the table: psychotic", {-1000, -151, 7.56f, 0.91f, -626, 0.02f, 1374, 0.03f, 1.0f, 0.5f}, 0x1F},
    };
    listener->SetEax2Defaults();
    for (const Case &c : cases) {
        listener->SetEax2Environment(c.environment);
        listener->StageEax2Changes();
        ExpectParams(target.last, c.e, c.name);
        EXPECT_EQ(target.last.Flags, c.flags) << c.name;
        EXPECT_EQ(target.last.RoomRolloffFactor, 0.0f) << c.name;
        EXPECT_EQ(target.last.AirAbsorptionHF, -5.0f) << c.name;
        EXPECT_EQ(target.last.HFReference, 5000.0f) << c.name;
        EXPECT_EQ(listener->Eax2().Environment, c.environment > 25 ? 25u : c.environment) << c.name;
        // The EAX 1.0 view follows whatever the room became.
        EXPECT_NEAR(listener->Eax1().Volume, std::pow(10.0, -1000 / 2000.0), 1e-6) << c.name;
    }
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_EAX2));
}

TEST_F(EnvironmentListenerTest, Eax2SizeScalesFromTheEnvironmentsBasis) {
    listener->SetEax2Defaults();
    listener->StageEax2Changes();
    struct Case {
        const char *name;
        ULONG flags;
        float size;
        float decay, reflectionsDelay, reverbDelay;
        LONG reflections, reverb;
    };
    const Case cases[] = {
        {"15 m, all flags", 0x3F, 15.0f, 2.98f, 0.014f, 0.022f, -3204, -402},
        {"3.75 m, all flags", 0x3F, 3.75f, 0.745f, 0.0035f, 0.0055f, -2000, 802},
        {"100 m clamps delays and decay", 0x3F, 150.0f, 19.8667f, 0.09333f, 0.1f, -4852, -2050},
        {"not a number is the generic size", 0x3F, NAN, 1.49f, 0.007f, 0.011f, -2602, 200},
        {"no scaling flags", 0x20, 15.0f, 1.49f, 0.007f, 0.011f, -2602, 200},
        {"decay only", 0x01, 15.0f, 2.98f, 0.007f, 0.011f, -2602, 200},
    };
    for (const Case &c : cases) {
        listener->SetEax2Environment(0);
        listener->SetEax2Flags(c.flags);
        listener->SetEax2Size(c.size);
        listener->StageEax2Changes();
        EXPECT_NEAR(target.last.DecayTime, c.decay, 1e-3) << c.name;
        EXPECT_NEAR(target.last.ReflectionsDelay, c.reflectionsDelay, 1e-5) << c.name;
        EXPECT_NEAR(target.last.ReverbDelay, c.reverbDelay, 1e-5) << c.name;
        EXPECT_EQ(target.last.Reflections, c.reflections) << c.name;
        EXPECT_EQ(target.last.Reverb, c.reverb) << c.name;
    }
}

// A word set alone is kept as given and marks its own bit only; the words size scaling starts
// from are its basis at once: doubling the generic room (7.5 m) then doubles the times and lowers
// the levels by 602 from the new value.
TEST_F(EnvironmentListenerTest, Eax2WordSetAloneIsMarkedAndScaledFromItsNewValue) {
    struct Case {
        const char *name;
        std::function<void(CEnvironmentListener *)> set;
        std::function<double(const EaxListenerBlock &)> word;
        ULONG bit;
        double value, scaled;
    };
    const Case cases[] = {
        {"room", [](CEnvironmentListener *l) { l->SetEax2Room(-500); },
         [](const EaxListenerBlock &b) { return double(b.Room); }, EAX2_ROOM, -500, -500},
        {"room HF", [](CEnvironmentListener *l) { l->SetEax2RoomHF(-200); },
         [](const EaxListenerBlock &b) { return double(b.RoomHF); }, EAX2_ROOM_HF, -200, -200},
        {"room rolloff", [](CEnvironmentListener *l) { l->SetEax2RoomRolloff(2.0f); },
         [](const EaxListenerBlock &b) { return double(b.RoomRolloffFactor); }, EAX2_ROOM_ROLLOFF, 2.0, 2.0},
        {"decay time", [](CEnvironmentListener *l) { l->SetEax2DecayTime(3.0f); },
         [](const EaxListenerBlock &b) { return double(b.DecayTime); }, EAX2_DECAY_TIME, 3.0, 6.0},
        {"decay HF ratio", [](CEnvironmentListener *l) { l->SetEax2DecayHFRatio(1.5f); },
         [](const EaxListenerBlock &b) { return double(b.DecayHFRatio); }, EAX2_DECAY_HF_RATIO, 1.5, 1.5},
        {"reflections", [](CEnvironmentListener *l) { l->SetEax2Reflections(-1000); },
         [](const EaxListenerBlock &b) { return double(b.Reflections); }, EAX2_REFLECTIONS, -1000, -1602},
        {"reflections delay", [](CEnvironmentListener *l) { l->SetEax2ReflectionsDelay(0.05f); },
         [](const EaxListenerBlock &b) { return double(b.ReflectionsDelay); }, EAX2_REFLECTIONS_DELAY, 0.05, 0.1},
        {"reverb", [](CEnvironmentListener *l) { l->SetEax2Reverb(-500); },
         [](const EaxListenerBlock &b) { return double(b.Reverb); }, EAX2_REVERB, -500, -1102},
        {"reverb delay", [](CEnvironmentListener *l) { l->SetEax2ReverbDelay(0.02f); },
         [](const EaxListenerBlock &b) { return double(b.ReverbDelay); }, EAX2_REVERB_DELAY, 0.02, 0.04},
        {"diffusion", [](CEnvironmentListener *l) { l->SetEax2Diffusion(0.5f); },
         [](const EaxListenerBlock &b) { return double(b.EnvironmentDiffusion); }, EAX2_DIFFUSION, 0.5, 0.5},
        {"air absorption", [](CEnvironmentListener *l) { l->SetEax2AirAbsorption(-10.0f); },
         [](const EaxListenerBlock &b) { return double(b.AirAbsorptionHF); }, EAX2_AIR_ABSORPTION, -10, -10},
        {"flags", [](CEnvironmentListener *l) { l->SetEax2Flags(0x1F); },
         [](const EaxListenerBlock &b) { return double(b.Flags); }, EAX2_FLAGS, 0x1F, 0x1F},
    };
    for (const Case &c : cases) {
        listener->SetEax2Defaults();
        listener->SetEax2Flags(0x1F);
        listener->StageEax2Changes();
        ASSERT_EQ(listener->Eax2Pending(), 0u) << c.name;
        c.set(listener);
        EXPECT_EQ(listener->Eax2Pending(), c.bit) << c.name;
        EXPECT_NEAR(c.word(listener->Eax2()), c.value, 1e-6) << c.name;
        listener->SetEax2Size(15.0f);
        EXPECT_NEAR(c.word(listener->Eax2()), c.scaled, 1e-5) << c.name;
    }
}

TEST_F(EnvironmentListenerTest, Eax2RecordWithSizeZeroScalesFromAUsableBasis) {
    EaxListenerBlock block = EaxListenerDefaults;
    block.EnvironmentSize = 0.0f;
    listener->SetEax2Defaults();
    listener->SetEax2Properties(&block);
    listener->SetEax2Size(2.0f);
    listener->StageEax2Changes();
    // The basis size is taken as 1 m: 2 m doubles the decay and lowers the reverb by 602.
    EXPECT_NEAR(target.last.DecayTime, 2.98f, 1e-4);
    EXPECT_EQ(target.last.Reverb, 200 - 602);
    EXPECT_TRUE(std::isfinite(target.last.EnvironmentSize));
    EXPECT_EQ(target.last.EnvironmentSize, 2.0f);
}

TEST_F(EnvironmentListenerTest, Eax2ValuesAreClampedWhenApplied) {
    listener->SetEax2Defaults();
    listener->StageEax2Changes();
    listener->SetEax2RoomRolloff(12.0f);
    listener->SetEax2Room(500);
    listener->SetEax2DecayTime(30.0f);
    listener->SetEax2AirAbsorption(-200.0f);
    listener->SetEax2Diffusion(NAN);
    listener->StageEax2Changes();
    EXPECT_EQ(target.last.RoomRolloffFactor, 10.0f);
    EXPECT_EQ(target.last.Room, 0);
    EXPECT_EQ(target.last.DecayTime, 20.0f);
    EXPECT_EQ(target.last.AirAbsorptionHF, -100.0f);
    EXPECT_EQ(target.last.Diffusion, 0.0f);
    // Flag 0x20 limits the decay HF by the air absorption: 20 x 10^(-100 / 10).
    EXPECT_NEAR(target.last.DecayHFLimit, 20.0 * 1e-10, 1e-15);
    listener->SetEax2Flags(0x1F);
    listener->StageEax2Changes();
    EXPECT_EQ(target.last.DecayHFLimit, 20.0f);
    EXPECT_EQ(target.masks.back(), 0x10020u);
}

TEST_F(EnvironmentListenerTest, Eax1LevelsAndPresets) {
    listener->SetEax1Defaults();
    listener->CommitEax1();
    // Environment 0 of the EAX 1.0 table.
    ExpectParams(target.last, {-602, -290, 1.49f, 0.83f, -2000, 0.007f, -520, 0.011f, 7.5f, 1.0f}, "generic");
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_EAX1));
    EXPECT_EQ(target.last.Flags, 0u);

    struct Case {
        const char *name;
        float volume;
        LONG room;
    };
    const Case cases[] = {{"volume 0.5", 0.5f, -602},
                          {"volume 0", 0.0f, -10000},
                          {"volume 1", 1.0f, 0},
                          {"volume 2 is 1", 2.0f, 0},
                          {"volume 0.25", 0.25f, -1204}};
    for (const Case &c : cases) {
        listener->SetEax1Volume(c.volume);
        listener->CommitEax1();
        EXPECT_EQ(target.last.Room, c.room) << c.name;
    }

    listener->SetEax1Environment(19);
    EXPECT_FLOAT_EQ(listener->Eax1().Volume, 0.09f) << "the environment's default volume";
    listener->CommitEax1();
    ExpectParams(target.last, {-2026, -850, 1.49f, 0.83f, -310, 0.28f, -10000, 0.04f, 46.5f, 0.0f}, "plain");
    listener->SetEax1Environment(40);
    listener->SetEax1DecayTime(0.01f);
    listener->SetEax1Damping(3.0f);
    listener->CommitEax1();
    // Row 25, and the row's decay and damping replace the pending ones.
    ExpectParams(target.last, {-627, -150, 7.56f, 0.91f, -10000, 0.02f, -840, 0.03f, 1.0f, 0.5f}, "psychotic");
    listener->SetEax1DecayTime(0.01f);
    listener->SetEax1Damping(3.0f);
    listener->CommitEax1();
    EXPECT_EQ(target.last.DecayTime, 0.1f);
    EXPECT_EQ(target.last.DecayHFRatio, 2.0f);
}

TEST_F(EnvironmentListenerTest, I3dl2BlocksGiveTheirParameters) {
    struct Case {
        const char *name;
        I3dl2ListenerBlock block;
        Expected e;
        float rolloff;
    };
    const Case cases[] = {
        {"defaults: decay 1, density 100 gives size 1",
         I3dl2ListenerDefaults,
         {-10000, 0, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f, 1.0f, 1.0f},
         0.0f},
        {"decay 7, density 50 gives size 45",
         {-1000, -100, 0.0f, 7.0f, 0.83f, -2602, 0.007f, 200, 0.011f, 80.0f, 50.0f, 5000.0f},
         {-1000, -100, 7.0f, 0.83f, -2602, 0.007f, 200, 0.011f, 45.0f, 0.8f},
         0.0f},
        {"clamped: rolloff 12, density -5, decay 30",
         {500, 100, 12.0f, 30.0f, 3.0f, 2000, 1.0f, 3000, 1.0f, 150.0f, -5.0f, 30000.0f},
         {0, 0, 20.0f, 2.0f, 1000, 0.3f, 2000, 0.1f, 60.0f, 1.0f},
         10.0f},
    };
    for (const Case &c : cases) {
        for (int perProperty = 0; perProperty < 2; ++perProperty) {
            listener->ResetToI3dl2();
            if (perProperty) {
                listener->StageI3dl2Properties(&c.block);
            } else {
                listener->SetI3dl2Properties(&c.block, 0);
            }
            listener->Commit();
            ExpectParams(target.last, c.e, c.name);
            EXPECT_EQ(target.last.RoomRolloffFactor, c.rolloff) << c.name;
            EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_I3DL2));
        }
    }
    // Density -5 applies as 0: (2 - 0) x (decay 3 - 1) x 5 = 20.
    I3dl2ListenerBlock block = I3dl2ListenerDefaults;
    block.DecayTime = 3.0f;
    block.Density = -5.0f;
    listener->SetI3dl2Properties(&block, 0);
    listener->Commit();
    EXPECT_EQ(target.last.EnvironmentSize, 20.0f);
    EXPECT_EQ(owner.current.DecayTime, 3.0f) << "the filter sees the room as applied";
}

TEST_F(EnvironmentListenerTest, DeferredEnvironmentHoldsEax2ChangesBack) {
    listener->SetEax2Defaults();
    listener->StageEax2Changes();
    const I3dl2ListenerBlock global = {-2000, -500, 0.0f,  2.0f,   0.5f,   -1000,
                                       0.01f, -500, 0.02f, 100.0f, 100.0f, 5000.0f};
    listener->SetI3dl2Properties(&global, 1);
    listener->SetEax2Room(-300);
    listener->StageEax2Changes();
    // The whole block applies while deferred; the EAX 2.0 change waits.
    EXPECT_EQ(target.last.Room, -2000);
    EXPECT_EQ(listener->Eax2ToApply(), ULONG(EAX2_ROOM));
    // Clearing the flag takes the global block again; the next EAX 2.0 commit applies the change.
    listener->SetI3dl2Properties(&global, 0);
    listener->Commit();
    EXPECT_EQ(target.last.Room, -2000);
    listener->CommitEax2();
    EXPECT_EQ(target.last.Room, -300);
    EXPECT_EQ(listener->Eax2ToApply(), 0u);
}

TEST_F(EnvironmentListenerTest, PushesWaitForAProcessorAndResetMarksEverything) {
    CEnvironmentListener alone(nullptr);
    EXPECT_EQ(alone.Model(), ULONG(REVERB_MODEL_DEFAULT));
    EXPECT_EQ(alone.DirtyMask(), 0x31FFFFu);
    EXPECT_EQ(alone.Params().DecayHFLimit, 20.0f);
    EXPECT_EQ(alone.Params().HFReference, 5000.0f);
    alone.SetEax1Defaults();
    alone.CommitEax1();
    EXPECT_NE(alone.DirtyMask(), 0u) << "nothing took the marks";
    ParamTarget late;
    alone.AttachReverbProcessor(&late);
    alone.SetEax1Environment(3);
    alone.CommitEax1();
    ASSERT_EQ(late.masks.size(), 1u);
    EXPECT_EQ(late.masks[0], 0x31FFFFu);
    EXPECT_EQ(late.last.Room, -370);
    EXPECT_EQ(alone.DirtyMask(), 0u);
    alone.CommitEax1();
    EXPECT_EQ(late.masks.size(), 1u) << "nothing dirty, nothing pushed";
}

}  // namespace
