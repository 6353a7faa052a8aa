// The application modes chosen with the main window's mode buttons: the user's settings saved
// once, the preset of the mode and speaker configuration applied (the card's output changes), and
// restored exactly when the mode is chosen again.
#include <gtest/gtest.h>

#include <algorithm>

#include "outside.h"
#include "panels_fixture.h"

namespace paneltest {
namespace {

// Records the two application-mode events, and whether the user's file existed at the first.
class ModeEvents : public CDevEventNotify {
public:
    explicit ModeEvents(std::string userFile) : userFile_(std::move(userFile)) {}
    void OnAppModeChanged() override {
        events.push_back("AppModeChanged");
        userFileAtChange = ::GetFileAttributesA(userFile_.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void OnParamsRestored() override { events.push_back("ParamsRestored"); }
    std::vector<std::string> events;
    bool userFileAtChange = true;

private:
    std::string userFile_;
};

class AppModePresetsTest : public PanelsTest {
protected:
    // The status panel lifted, so that the main window's mode buttons are in reach.
    void SetUp() override {
        PanelsTest::SetUp();
        if (HasFatalFailure()) return;
        WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n");
    }
    CDriverInstance2 *Driver() const { return CDriverInstance2::GetInstance(); }
    std::vector<int> Bands() const {
        int bands[10] = {};
        EXPECT_TRUE(Driver()->VTSUP_W_GetEqBandData(bands));
        return std::vector<int>(bands, bands + 10);
    }
    int Value(BOOL (CDriverInstance2::*get)(int *)) const {
        int value = -1;
        EXPECT_TRUE((Driver()->*get)(&value));
        return value;
    }
    std::string UserFileBytes() const { return ReadFile(kUserParams); }
    static std::vector<int> Db(std::initializer_list<int> db) {
        std::vector<int> out;
        for (int d : db) out.push_back(d * 65536);
        return out;
    }
    // The user's own settings: flat and plain, so the presets tell apart.
    void SetUserSettings() {
        const int flat[10] = {};
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(1));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(flat));
        Driver()->VTSUP_W_SetEnvironmentEnable(0);
        Driver()->VTSUP_W_SetDolbyHeadphoneEnable(0);
        Driver()->VTSUP_W_SetDolbyVirtualSpeakerEnable(0);
    }
};

TEST_F(AppModePresetsTest, AModeSavesTheUserOnceAppliesItsPresetAndChosenAgainRestoresTheUser) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    SetUserSettings();
    BuildAndRestore();
    ModeEvents events(kUserParams);
    const std::vector<int> userBands = Bands();
    const Heard user = PlayTone();
    ASSERT_GT(user.Level(0), ToneListener::kToneLevel / 4) << "the tone is heard";

    // Game on two speakers: the user's file first, then "Game2CH.dat" (+6 dB at 1 kHz).
    ClickControl(hwnd_, IDC_MAIN_MODE_GAME);
    EXPECT_EQ(events.events, std::vector<std::string>{"AppModeChanged"});
    EXPECT_FALSE(events.userFileAtChange) << "the event goes out before the user's file is written";
    EXPECT_TRUE(FileExists(kUserParams));
    EXPECT_EQ(Bands(), Db({2, 3, 0, -2, 2, 6, 5, 3, 1, 0}));
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "2");
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeGame);
    const Heard game = PlayTone();
    for (unsigned channel : {0u, 1u}) EXPECT_GT(Ratio(game, user, channel), DbToRatio(0.8)) << channel;

    // Music while Game is selected: its preset, and the user's file is not written again.
    const std::string saved = UserFileBytes();
    ClickControl(hwnd_, IDC_MAIN_MODE_MUSIC);
    EXPECT_EQ(Bands(), Db({4, 3, 1, 0, -1, -1, 0, 1, 3, 4}));
    EXPECT_EQ(UserFileBytes(), saved);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "1");
    EXPECT_EQ(events.events.size(), 1u);

    // Music again: the user's settings exactly, and the mode is gone.
    ClickControl(hwnd_, IDC_MAIN_MODE_MUSIC);
    EXPECT_EQ(Bands(), userBands);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "-1");
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeNone);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    EXPECT_EQ(events.events, (std::vector<std::string>{"AppModeChanged", "ParamsRestored"}));
    const Heard restored = PlayTone();
    for (unsigned channel : {0u, 1u}) {
        EXPECT_GT(Ratio(restored, user, channel), DbToRatio(-0.2)) << channel;
        EXPECT_LT(Ratio(restored, user, channel), DbToRatio(0.2)) << channel;
    }
}

TEST_F(AppModePresetsTest, ASpeakerChangeReappliesThePresetOfTheNewConfigurationWithoutSaving) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    SetUserSettings();
    BuildAndRestore();
    ClickControl(hwnd_, IDC_MAIN_MODE_MOVIE);
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetDolbyVirtualSpeakerEnable), 1) << "DVD2CH.dat";
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetDolbyHeadphoneEnable), 0);
    const std::string saved = UserFileBytes();
    ASSERT_FALSE(saved.empty());

    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(1));
    CDevEventInstance::GetInstance()->NotifyChangSpk();
    user::RunUntilIdle();
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetDolbyHeadphoneEnable), 1) << "DVDHeadphone.dat";
    EXPECT_EQ(UserFileBytes(), saved);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "0");
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeMovie);
}

TEST_F(AppModePresetsTest, ASettingChangedOnAPageOrLeavingWithMinusOneEndsTheModeWithoutTouchingTheDriver) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    SetUserSettings();
    BuildAndRestore();
    ClickControl(hwnd_, IDC_MAIN_MODE_GAME);
    ASSERT_EQ(Status()->GetAppModeIndex(), kAppModeGame);
    const std::vector<int> game = Bands();

    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, 1, "");
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeNone);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "-1");
    EXPECT_EQ(Bands(), game) << "the preset's settings stay; they are the user's now";

    Status()->SetAppMode(kAppModeHifi, FALSE);
    ASSERT_EQ(Setting("CUSTOMER", "APP_MODE"), "3");
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetEqEnable), 0) << "Hifi.dat";
    Status()->SetAppMode(kAppModeNone, FALSE);
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeNone);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "-1");
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetEqEnable), 0) << "leaving with -1 loads nothing";
}

TEST_F(AppModePresetsTest, TheApplicationObjectsSetterChoosesTheModeAsTheButtonsDo) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    SetUserSettings();
    BuildAndRestore();
    ASSERT_TRUE(theApp.SetAppMode(kAppModeMusic));
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeMusic);
    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeMusic);
    EXPECT_EQ(Bands(), Db({4, 3, 1, 0, -1, -1, 0, 1, 3, 4})) << "Music2CH.dat";
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "1");
    EXPECT_TRUE(FileExists(kUserParams));
}

TEST_F(AppModePresetsTest, ASpeakerCodeWithoutPresetsAppliesNothing) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    SetUserSettings();
    BuildAndRestore();
    const std::vector<int> user = Bands();
    // Speaker codes the table has no row for: modes 0 to 2 apply nothing.
    int code = 2;
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(code));
    Status()->SetAppMode(kAppModeGame, FALSE);
    EXPECT_EQ(Bands(), user);
    EXPECT_EQ(Setting("CUSTOMER", "APP_MODE"), "2");
}

// ---- Board 109: two of the modes are built in ----

struct PavikCase {
    const char *name;
    int mode;
    int speakers;
    std::vector<int> bands;  // dB
    int room, headphone, virtualSpeaker;
};

class PavikModes : public AppModePresetsTest, public ::testing::WithParamInterface<PavikCase> {
protected:
    Board TheBoard() const override { return {"J", kBoardPavik, true}; }
};

TEST_P(PavikModes, SetTheBuiltInSettingsInsteadOfAFile) {
    const PavikCase &c = GetParam();
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(c.speakers));
    SetUserSettings();
    BuildAndRestore();
    outside::StartVtCallRecord();
    Status()->SetAppMode(c.mode, FALSE);
    std::vector<int> want;
    for (int d : c.bands) want.push_back(d * 65536);
    EXPECT_EQ(Bands(), want) << "not the preset file's curve";
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetEnvironmentMode), c.room);
    EXPECT_EQ(Value(&CDriverInstance2::VTSUP_W_GetEnvironmentSize), 2);
    // The board has no Dolby processing: what the panel asked of the server tells.
    const auto calls = outside::VtCalls();
    // The DSP list switches off what the output cannot use: only a request for "on" is the mode's.
    auto asked = [&](REFIID iid, int slot, int value) {
        return std::any_of(calls.begin(), calls.end(), [&](const outside::VtCall &call) {
            return IsEqualGUID(call.iid, iid) && call.slot == slot && call.value == value;
        });
    };
    EXPECT_EQ(asked(IID_IVtDolbyHeadphone, 4, 1), c.headphone == 1) << "headphone on";
    EXPECT_EQ(asked(IID_IVtDolbyVirtualSpeaker, 4, 1), c.virtualSpeaker == 1) << "virtual speaker on";
    EXPECT_EQ(asked(IID_IVtDolbyVirtualSpeaker, 6, 6), c.virtualSpeaker == 1) << "its mode";
    EXPECT_TRUE(FileExists(kUserParams)) << "the user's settings are saved all the same";
}

const PavikCase kPavikCases[] = {
    {"FpsOnTwoSpeakers", kAppModeMusic, 4, {7, 9, 3, -2, -3, -12, -2, 10, 14, 16}, 20, 0, 0},
    {"RacingOnTwoSpeakers", kAppModeGame, 0x140004, {7, 18, 13, 8, -2, -3, 8, 16, 9, -2}, 12, 1, 1},
    {"RacingOnSixSpeakers", kAppModeGame, 6, {7, 18, 13, 8, -2, -3, 8, 16, 9, -2}, 12, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Board109, PavikModes, ::testing::ValuesIn(kPavikCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paneltest
