// The audible settings through the wrappers, one case per kind: a tone a program plays through the
// Windows wave API is heard at the card's outputs before and after the wrapper's call, and the
// change is the one the setting makes.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_instance2.h"
#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "tone_listener.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

using paneltest::Heard;
using paneltest::Ratio;
using paneltest::ToneListener;

constexpr double kToneLevel = ToneListener::kToneLevel;

struct AudibleCase {
    const char *name;
    void (*before)(CDriverInstance2 *);  // the state heard first; may be null
    BOOL (*change)(CDriverInstance2 *);
    void (*expect)(const Heard &before, const Heard &after);
};

double Db(double dB) { return paneltest::DbToRatio(dB); }

const AudibleCase kAudible[] = {
    {"SpeakerLevel", nullptr, [](CDriverInstance2 *c) { return c->VTSUP_W_SetSpkLoudness(0, -12); },
     [](const Heard &before, const Heard &after) {
         EXPECT_NEAR(Ratio(after, before, 0), Db(-12), 0.02) << "the left speaker 12 dB down";
         EXPECT_NEAR(Ratio(after, before, 1), 1.0, 0.05) << "the right one as it was";
     }},
    {"MasterVolume", [](CDriverInstance2 *c) { EXPECT_TRUE(c->OpenMasterVolume(NULL, NULL)); },
     [](CDriverInstance2 *c) { return c->SetMasterVolume(0xC000, 0); },
     [](const Heard &before, const Heard &after) {
         // A quarter down the mixer's 96 dB range.
         for (unsigned channel : {0u, 1u}) EXPECT_NEAR(Ratio(after, before, channel), Db(-24), 0.01) << channel;
     }},
    {"MasterMute", [](CDriverInstance2 *c) { EXPECT_TRUE(c->OpenMasterVolume(NULL, NULL)); },
     [](CDriverInstance2 *c) { return c->SetMasterMute(1); },
     [](const Heard &before, const Heard &after) {
         EXPECT_GT(before.Loudest(0), kToneLevel / 2);
         EXPECT_LT(after.Loudest(0), 1e-4) << "silence";
     }},
    {"Equaliser",
     [](CDriverInstance2 *c) {
         const int flat[10] = {};
         EXPECT_TRUE(c->VTSUP_W_SetEqBandData(flat));
         EXPECT_TRUE(c->VTSUP_W_SetEqEnable(1));
     },
     [](CDriverInstance2 *c) {
         const int boost[10] = {0, 0, 0, 0, 0, 12 * 65536, 0, 0, 0, 0};  // +12 dB at 1 kHz
         return c->VTSUP_W_SetEqBandData(boost);
     },
     [](const Heard &before, const Heard &after) {
         // The band's filter lifts its centre by less than the nominal gain.
         for (unsigned channel : {0u, 1u}) {
             EXPECT_GT(Ratio(after, before, channel), Db(6)) << channel;
             EXPECT_LT(Ratio(after, before, channel), Db(12)) << channel;
         }
     }},
    {"SpeakerConfiguration", [](CDriverInstance2 *c) { EXPECT_TRUE(c->VTSUP_W_SetSpkData(4)); },
     [](CDriverInstance2 *c) { return c->VTSUP_W_SetSpkData(6); },
     [](const Heard &before, const Heard &after) {
         EXPECT_EQ(before.channels, 2u);
         EXPECT_EQ(after.channels, 6u) << "5.1 at the card";
         EXPECT_GT(after.Level(0), kToneLevel / 2) << "the front still plays";
     }},
    {"Upmix",
     [](CDriverInstance2 *c) {
         EXPECT_TRUE(c->VTSUP_W_SetSpkData(6));
         EXPECT_TRUE(c->VTSUP_W_SetPrologic2XState(0));
     },
     [](CDriverInstance2 *c) { return c->VTSUP_W_SetPrologic2XState(1); },
     [](const Heard &before, const Heard &after) {
         ASSERT_EQ(after.channels, 6u);
         EXPECT_LT(before.Loudest(2), kToneLevel / 20) << "stereo stays in the front";
         EXPECT_GT(after.Loudest(2), kToneLevel / 10) << "the upmix feeds the other speakers";
     }},
};

class AudibleWrapper : public CardMachineTest, public ::testing::WithParamInterface<AudibleCase> {
protected:
    // Before NT 6, where the master volume is reached through the server.
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = machine::OsVersion::kXp;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    }
    void TearDown() override {
        CDriverInstance2::Release();
        CoUninitialize();
        CardMachineTest::TearDown();
    }

    // Plays the tone (stereo, 16-bit) through the wave mapper and measures the card's outputs.
    Heard Listen() {
        return ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); });
    }
};

TEST_P(AudibleWrapper, TheCardsOutputChangesAsTheSettingSays) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    if (GetParam().before) GetParam().before(client);
    const Heard before = Listen();
    ASSERT_GE(before.channels, 2u) << "the tone reached the card";
    EXPECT_NEAR(before.Level(0), kToneLevel / std::sqrt(2.0), kToneLevel * 0.1) << "the tone as played";
    ASSERT_TRUE(GetParam().change(client));
    const Heard after = Listen();
    GetParam().expect(before, after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AudibleWrapper, ::testing::ValuesIn(kAudible),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
