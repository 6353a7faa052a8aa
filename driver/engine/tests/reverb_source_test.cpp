// The reverb source: its level rules under each reverb model, its staged EAX 2.0 properties, and
// what reaches its reverb send.
#include "reverb_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include "environment_listener.h"
#include "km/control.h"
#include "reverb_send.h"

namespace {

class ReverbSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = new CEnvironmentListener(nullptr);
        source = new CReverbSource(listener);
    }
    void TearDown() override {
        delete source;
        EXPECT_EQ(listener->SourceCount(), 0u) << "the source unregisters";
        delete listener;
    }
    void Levels(LONG direct, LONG directHF, LONG room, LONG roomHF, const char *name) {
        source->ComputeLevels();
        EXPECT_EQ(source->Direct(), direct) << name;
        EXPECT_EQ(source->DirectHF(), directHF) << name;
        EXPECT_EQ(source->RoomLevel(), room) << name;
        EXPECT_EQ(source->RoomHFLevel(), roomHF) << name;
    }

    CEnvironmentListener *listener = nullptr;
    CReverbSource *source = nullptr;
};

TEST_F(ReverbSourceTest, Eax1MixGivesDirectAndRoom) {
    source->SetEax1Defaults();
    struct Case {
        const char *name;
        float mix, distance;
        LONG direct, room;
    };
    const Case cases[] = {
        {"automatic at 4 m", -1.0f, 4.0f, 0, -602}, {"automatic at 0.5 m", -1.0f, 0.5f, 0, 0},
        {"automatic at 1 m", -1.0f, 1.0f, 0, -194}, {"mix 0.75", 0.75f, 4.0f, -602, -250},
        {"mix 0.4", 0.4f, 4.0f, 0, -796},           {"mix 1: no direct", 1.0f, 4.0f, -10000, 0},
        {"mix 0: no room", 0.0f, 4.0f, 0, -10000},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(source->SetReverbMix(c.mix), S_OK) << c.name;
        ASSERT_TRUE(source->SetDistance(c.distance)) << c.name;
        source->ComputeLevels();
        EXPECT_EQ(source->Direct(), c.direct) << c.name;
        EXPECT_EQ(source->RoomLevel(), c.room) << c.name;
    }
    EXPECT_EQ(source->Model(), ULONG(REVERB_MODEL_EAX1));
    EXPECT_EQ(source->SetReverbMix(1.5f), E_INVALIDARG);
    EXPECT_EQ(source->SetReverbMix(NAN), E_INVALIDARG);
    EXPECT_EQ(source->ReverbMix(), 0.0f);
    EXPECT_FALSE(source->SetDistance(-1.0f));
    EXPECT_EQ(source->Distance(), 4.0f);
}

TEST_F(ReverbSourceTest, Eax2RulesAddObstructionOcclusionAndCone) {
    struct Case {
        const char *name;
        EaxSourceBlock block;
        float cone;
        LONG direct, directHF, room, roomHF;
    };
    EaxSourceBlock occluded = EaxSourceDefaults;
    occluded.Occlusion = -1000;
    EaxSourceBlock coned = EaxSourceDefaults;
    coned.OutsideVolumeHF = -1000;
    EaxSourceBlock coneOff = coned;
    coneOff.Flags = EAX_SOURCE_ROOM_AUTO;
    EaxSourceBlock obstructed = EaxSourceDefaults;
    obstructed.Obstruction = -2000;
    obstructed.ObstructionLFRatio = 0.5f;
    obstructed.Direct = -100;
    obstructed.Room = 300;
    const Case cases[] = {
        {"occlusion -1000 / 0.25 / 0.5", occluded, 0.0f, -250, -750, -375, -1125},
        {"cone half outside", coned, 0.5f, 0, -500, 0, -500},
        {"cone terms off", coneOff, 0.5f, 0, 0, 0, 0},
        {"obstruction", obstructed, 0.0f, -1100, -1000, 300, 0},
    };
    for (const Case &c : cases) {
        source->SetEax2Defaults();
        ASSERT_EQ(source->SetEax2Properties(&c.block), S_OK) << c.name;
        source->CommitEax2();
        source->SetConeFraction(c.cone);
        Levels(c.direct, c.directHF, c.room, c.roomHF, c.name);
    }
}

TEST_F(ReverbSourceTest, I3dl2RulesAndTheListenersHfReference) {
    I3dl2SourceBlock block = I3dl2SourceDefaults;
    block.Occlusion = -1000;
    block.Obstruction = -500;
    block.ObstructionLFRatio = 0.2f;
    block.RoomHF = -300;
    source->ResetToDefault();
    EXPECT_EQ(source->Model(), ULONG(REVERB_MODEL_DEFAULT));
    ASSERT_EQ(source->SetProperties(&block), S_OK);
    // direct: -250 - 100; direct HF: 0.8 x -500 + 0.75 x -1000; room: -250; room HF: -750 - 300.
    Levels(-350, -1150, -250, -1050, "I3DL2");

    I3dl2ListenerBlock room = I3dl2ListenerDefaults;
    room.HFReference = 3000.0f;
    listener->SetI3dl2Properties(&room, 0);
    listener->Commit();
    source->ComputeLevels();
    EXPECT_EQ(source->HFReference(), 3000.0f);

    block.Room = -100;
    block.RoomHF = 10;  // above 0
    EXPECT_EQ(source->SetProperties(&block), E_INVALIDARG);
    EXPECT_EQ(source->Current().Room, -100) << "fields before the bad one are stored";
    EXPECT_EQ(source->Current().RoomHF, -300) << "the bad one is not";
}

TEST_F(ReverbSourceTest, Eax2SettersStageUntilCommit) {
    source->SetEax2Defaults();
    EaxSourceBlock block = EaxSourceDefaults;
    block.Direct = -500;
    block.DirectHF = 100;  // out of range
    block.Room = -700;
    EXPECT_EQ(source->SetEax2Properties(&block), E_INVALIDARG);
    EXPECT_EQ(source->StagedPending(), 0x1u) << "only the direct level is staged";
    EXPECT_EQ(source->Current().Direct, 0) << "nothing current before the commit";
    source->CommitEax2();
    EXPECT_EQ(source->Current().Direct, -500);
    EXPECT_EQ(source->Current().Room, 0);

    struct Case {
        const char *name;
        HRESULT (CReverbSource::*set)(LONG);
        LONG good, bad;
        ULONG pending;
    };
    const Case cases[] = {
        {"direct", &CReverbSource::SetEax2Direct, 1000, 1001, 0x1},
        {"direct HF", &CReverbSource::SetEax2DirectHF, -10000, -10001, 0x2},
        {"room", &CReverbSource::SetEax2Room, 1000, 1001, 0x4},
        {"room HF", &CReverbSource::SetEax2RoomHF, 0, 1, 0x8},
        {"obstruction", &CReverbSource::SetEax2Obstruction, -10000, 1, 0x3},
        {"occlusion", &CReverbSource::SetEax2Occlusion, 0, -10001, 0xF},
        {"outside volume HF", &CReverbSource::SetEax2OutsideVolumeHF, -10000, 1, 0xA},
    };
    for (const Case &c : cases) {
        source->CommitEax2();
        EXPECT_EQ((source->*c.set)(c.bad), E_INVALIDARG) << c.name;
        EXPECT_EQ(source->StagedPending(), 0u) << c.name;
        EXPECT_EQ((source->*c.set)(c.good), S_OK) << c.name;
        EXPECT_EQ(source->StagedPending(), c.pending) << c.name;
    }
    EXPECT_EQ(source->SetEax2OcclusionRoomRatio(10.5f), E_INVALIDARG);
    EXPECT_EQ(source->SetEax2AirAbsorption(NAN), E_INVALIDARG);
}

TEST_F(ReverbSourceTest, DirectionIsNormalisedOnlyWhenLongerThanOne) {
    const float far[3] = {3, 0, 4};
    const float near[3] = {0.3f, 0, 0.4f};
    ASSERT_EQ(source->SetPosition(far), S_OK);
    EXPECT_FLOAT_EQ(source->Direction()[0], 0.6f);
    EXPECT_FLOAT_EQ(source->Direction()[2], 0.8f);
    ASSERT_EQ(source->SetPosition(near), S_OK);
    EXPECT_FLOAT_EQ(source->Direction()[0], 0.3f);
    EXPECT_FLOAT_EQ(source->Direction()[2], 0.4f);
    EXPECT_EQ(source->SetPosition(nullptr), E_INVALIDARG);
}

TEST_F(ReverbSourceTest, UpdateAndPushReachesTheSend) {
    CReverbSend *send = new CReverbSend();
    send->Reset();
    ASSERT_EQ(send->Init(22050, 64, 1), 1u);
    source->UpdateAndPush();  // no send: nothing to do
    source->SetEax2Defaults();
    EaxSourceBlock block = EaxSourceDefaults;
    block.Room = -600;
    block.DirectHF = -1200;
    source->SetEax2Properties(&block);
    source->CommitEax2();
    source->AttachSend(send);
    const float right[3] = {1, 0, 0};
    source->SetPosition(right);
    source->UpdateAndPush();
    EXPECT_EQ(source->LevelMask(), 0u);
    EXPECT_NEAR(send->RoomGain(), std::pow(10.0, -0.3), 1e-6);
    EXPECT_EQ(send->DirectFilter()->Kind, ULONG(SEND_FILTER_LOWPASS));
    EXPECT_EQ(send->RoomFilter()->Kind, ULONG(SEND_FILTER_COPY));
    send->StereoGains();
    EXPECT_NEAR(send->Gains()[1], 2.0 * std::pow(10.0, -0.3) * 0x7FFF / 65535.0, 1e-5) << "direction and levels";
    EXPECT_EQ(send->Gains()[0], 0.0f);

    block.Room = -10000;
    source->SetEax2Room(-10000);
    source->CommitEax2();
    source->UpdateAndPush();
    EXPECT_EQ(send->RoomGain(), 0.0f) << "room below -9999 mutes the send";
    EXPECT_EQ(send->Release(), 0u);
}

TEST(ReverbSourceAlone, WithoutAListenerUsesTheDefaultHfReference) {
    CEnvironmentListener listener(nullptr);
    km::pool::FailNthAllocation(2);  // the registration's list entry, after the source itself
    CReverbSource *source = new CReverbSource(&listener);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Listener(), nullptr);
    EXPECT_EQ(listener.SourceCount(), 0u);
    source->ResetToDefault();
    source->ComputeLevels();
    EXPECT_EQ(source->HFReference(), 5000.0f);
    delete source;
}

}  // namespace
