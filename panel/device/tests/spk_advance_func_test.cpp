// The per-speaker level model on the started driver: the channel map of every speaker
// configuration, the configuration read from the driver, the level conversions at the ends of the
// page's range, a failing channel reported, and one speaker's level heard at the card's output.
#include <gtest/gtest.h>
#include <objbase.h>
#include <vtdevice.h>
#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_control.h"
#include "driver_instance2.h"
#include "klevra_control.h"
#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "spk_advance_func.h"
#include "tone_listener.h"

namespace {

using namespace ControlItem;
using paneltest::CardMachineTest;
using paneltest::DriverControl;

std::vector<int> Map(const CSpkAdvanceFunc &model) {
    return std::vector<int>(model.GetChannelMap(), model.GetChannelMap() + CSpkAdvanceFunc::kChannels);
}

TEST(SpkAdvanceFunc, ChannelMapOfEachConfiguration) {
    const struct {
        int config;
        std::vector<int> map;
    } cases[] = {
        {1, {0, 1, -1, -1, -1, -1, -1, -1}}, {2, {0, 1, -1, -1, -1, -1, -1, -1}}, {3, {0, 1, 3, -1, -1, -1, -1, -1}},
        {4, {0, 1, 4, 5, -1, -1, -1, -1}},   {5, {0, 1, 3, 4, 5, -1, -1, -1}},    {6, {0, 1, 2, 3, 4, 5, -1, -1}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    CSpkAdvanceFunc model;
    EXPECT_EQ(Map(model), std::vector<int>(8, -1)) << "nothing enabled before a configuration";
    EXPECT_EQ(model.GetActiveChannelCount(), 0);
    // One object through all of them: a narrower configuration after a wider one drops channels.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &c : cases) {
            model.SetChannelConfig(c.config);
            EXPECT_EQ(Map(model), c.map) << "configuration " << c.config;
            int used = 0;
            while (used < 8 && c.map[size_t(used)] >= 0) ++used;
            EXPECT_EQ(model.GetActiveChannelCount(), used) << "configuration " << c.config;
        }
        model.SetChannelConfig(8);
    }
}

TEST(SpkAdvanceFunc, ChannelNamesAndSpeakerCodes) {
    CSpkAdvanceFunc model;
    const char *names[] = {"LEFT", "RIGHT", "CENTER", "WOOFER", "LS", "RS", "LB", "RB"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(model.GetChannelName(i)), names[i]);
    EXPECT_EQ(std::string(model.GetChannelName(8)), "");
    EXPECT_EQ(std::string(model.GetChannelName(-1)), "");

    // The panel's own code for two speakers carries bits above the low byte; 20 is a whole code.
    const struct {
        int code, config;
    } codes[] = {{1, 1}, {3, 4}, {5, 4}, {4, 2}, {0x140004, 2}, {6, 6}, {7, 8}, {20, 3}, {0x10014, 0},
                 {0x106, 6}, {2, 0}, {0, 0}, {19, 0}, {8, 0}};
    for (const auto &c : codes) EXPECT_EQ(CSpkAdvanceFunc::ConfigOfSpeakerCode(c.code), c.config) << c.code;
}

class SpkAdvanceOnDriver : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        driver_ = std::make_unique<DriverControl>();
    }
    void TearDown() override {
        outside::ResetVtDevice();
        driver_.reset();
        CDriverInstance2::Release();
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    // The driver's eight speaker levels, 16.16 dB.
    std::vector<LONG> DriverLevels() {
        LONG levels[10] = {};
        EXPECT_TRUE(driver_->Get(ChannelVolumeProperty, levels, sizeof levels));
        return std::vector<LONG>(levels, levels + 8);
    }
    void SetDriverLevels(const std::vector<LONG> &eight) {
        LONG levels[10] = {};
        EXPECT_TRUE(driver_->Get(ChannelVolumeProperty, levels, sizeof levels));
        for (size_t i = 0; i < 8; ++i) levels[i] = eight[i];
        EXPECT_TRUE(driver_->Set(ChannelVolumeProperty, levels, sizeof levels));
    }
    void SetDriverSpeakers(int code) {
        SpeakerSettingsItem s = driver_->Get<SpeakerSettingsItem>(SpeakerSettingsProperty);
        s.SpeakerConfig = code;
        driver_->Set(SpeakerSettingsProperty, s);
    }
    std::unique_ptr<DriverControl> driver_;
};

TEST_F(SpkAdvanceOnDriver, RefreshTakesTheDriversSpeakerConfiguration) {
    const struct {
        int code;
        std::vector<int> map;  // empty: the one before stays
    } cases[] = {
        {1, {0, 1, -1, -1, -1, -1, -1, -1}}, {7, {0, 1, 2, 3, 4, 5, 6, 7}},    {4, {0, 1, -1, -1, -1, -1, -1, -1}},
        {6, {0, 1, 2, 3, 4, 5, -1, -1}},     {3, {0, 1, 4, 5, -1, -1, -1, -1}}, {20, {0, 1, 3, -1, -1, -1, -1, -1}},
        {5, {0, 1, 4, 5, -1, -1, -1, -1}},   {2, {}},                           {19, {}},
    };
    CSpkAdvanceFunc model;
    std::vector<int> before = Map(model);
    for (const auto &c : cases) {
        SetDriverSpeakers(c.code);
        model.RefreshFromDriver();
        const std::vector<int> expected = c.map.empty() ? before : c.map;
        EXPECT_EQ(Map(model), expected) << "driver code " << c.code;
        before = Map(model);
    }
}

TEST_F(SpkAdvanceOnDriver, LevelsAtTheEndsOfThePagesRange) {
    CSpkAdvanceFunc model;
    // Written: -40 and below silence the channel at -96; the top of the range goes as it is.
    ASSERT_TRUE(model.SetLevelDb(0, -40));
    ASSERT_TRUE(model.SetLevelDb(1, -55));
    ASSERT_TRUE(model.SetLevelDb(2, -39));
    ASSERT_TRUE(model.SetLevelDb(3, 12));
    ASSERT_TRUE(model.SetLevelDb(4, -12));
    EXPECT_EQ(DriverLevels(), (std::vector<LONG>{-96 * 65536, -96 * 65536, -39 * 65536, 12 * 65536, -12 * 65536, 0, 0,
                                                 0}));
    EXPECT_EQ(model.GetLevelDb(4), -12);
    EXPECT_EQ(model.GetLevelDb(3), 12);
    EXPECT_EQ(model.GetLevelDb(2), -39);
    EXPECT_EQ(model.GetLevelDb(0), -96) << "what was sent, until the next read";

    // Read: the driver's silence and anything below the range come back as -40.
    SetDriverLevels({-96 * 65536, LONG(0x80000000u), -41 * 65536, -40 * 65536, 12 * 65536, 5 * 65536, -1 * 65536, 0});
    model.RefreshFromDriver();
    const int expected[8] = {-40, -40, -40, -40, 12, 5, -1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(model.GetLevelDb(i), expected[i]) << "channel " << i;

    EXPECT_FALSE(model.SetLevelDb(8, 0));
    EXPECT_FALSE(model.SetLevelDb(-1, 0));
    EXPECT_EQ(model.GetLevelDb(8), 0);
}

// The driver takes nothing above +12 dB: one channel at +13 fails while the others are written,
// and the write as a whole reports the failure.
TEST_F(SpkAdvanceOnDriver, OneFailingChannelFailsTheWrite) {
    for (int bad : {0, 3, 7}) {
        SetDriverLevels(std::vector<LONG>(8, -20 * 65536));
        int levels[8];
        for (int i = 0; i < 8; ++i) levels[i] = (i == bad ? 13 : -i) * 65536;
        EXPECT_FALSE(CSpkAdvanceFunc::TransferLevels(TRUE, levels)) << "channel " << bad;
        const std::vector<LONG> held = DriverLevels();
        for (int i = 0; i < 8; ++i) {
            if (i == bad)
                EXPECT_EQ(held[size_t(i)], -20 * 65536) << "the refused channel keeps its level";
            else
                EXPECT_EQ(held[size_t(i)], -i * 65536) << "channel " << i << " written after channel " << bad;
        }
    }
    CSpkAdvanceFunc model;
    EXPECT_FALSE(model.SetLevelDb(2, 13));
    EXPECT_TRUE(model.SetLevelDb(2, 12));
}

TEST_F(SpkAdvanceOnDriver, ResetWritesNothingWhenTheReadFails) {
    const std::vector<LONG> set = {-3 * 65536, -6 * 65536, 0, 0, 2 * 65536, 0, 0, -9 * 65536};
    SetDriverLevels(set);
    CSpkAdvanceFunc model;
    outside::SetVtMethodFailure(IID_IVtSpeaker, 5, E_FAIL);  // the level getter
    model.ResetLevels();
    EXPECT_EQ(DriverLevels(), set);
    EXPECT_FALSE(CSpkAdvanceFunc::TransferLevels(FALSE, std::vector<int>(8, 1).data()));

    outside::SetVtMethodFailure(IID_IVtSpeaker, 5, S_OK);
    model.ResetLevels();
    EXPECT_EQ(DriverLevels(), std::vector<LONG>(8, 0));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(model.GetLevelDb(i), 0);
}

TEST_F(SpkAdvanceOnDriver, WithoutTheServerNothingMoves) {
    CDriverInstance2::Release();
    outside::SetVtInterfaceAbsent(IID_IVtSpeaker, true);
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    CSpkAdvanceFunc model;
    model.SetChannelConfig(6);
    EXPECT_FALSE(model.SetLevelDb(1, -6));
    model.RefreshFromDriver();
    EXPECT_EQ(Map(model), (std::vector<int>{0, 1, 2, 3, 4, 5, -1, -1})) << "a failed read keeps the map";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(model.GetLevelDb(i), 0) << "each failed read gives 0 dB";
    outside::SetVtInterfaceAbsent(IID_IVtSpeaker, false);
    EXPECT_EQ(DriverLevels(), std::vector<LONG>(8, 0));
}

// A level set through the model is heard on that speaker alone; the bottom of the page's range
// silences it.
TEST_F(SpkAdvanceOnDriver, OneSpeakersLevelChangesThatOutputAlone) {
    using paneltest::Heard;
    using paneltest::ToneListener;
    const struct {
        int channel, db;
        double ratio;  // of the channel's level after to before
    } cases[] = {{1, -12, paneltest::DbToRatio(-12)}, {0, 6, paneltest::DbToRatio(6)}, {0, -40, 0.0}};
    // On NT 6 the digital device comes first: the tone goes to the analog one by name.
    const UINT analog = ToneListener::AnalogDevice();
    auto listen = [&] {
        return ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); }, analog);
    };
    for (const auto &c : cases) {
        CSpkAdvanceFunc model;
        model.ResetLevels();
        const Heard before = listen();
        ASSERT_GE(before.channels, 2u) << "the tone reached the card";
        ASSERT_GT(before.Level(0), ToneListener::kToneLevel / 2);
        ASSERT_TRUE(model.SetLevelDb(c.channel, c.db));
        const Heard after = listen();
        const unsigned other = c.channel == 0 ? 1 : 0;
        const double ratio = after.Level(unsigned(c.channel)) / before.Level(unsigned(c.channel));
        if (c.ratio == 0.0)
            EXPECT_LT(after.Level(unsigned(c.channel)), 1e-4) << "silenced";
        else
            EXPECT_NEAR(ratio, c.ratio, c.ratio * 0.03) << "channel " << c.channel << " at " << c.db << " dB";
        EXPECT_NEAR(after.Level(other) / before.Level(other), 1.0, 0.03) << "the other speaker as it was";
    }
}

}  // namespace
