// The equaliser page on the started driver: preset clicks and the messages other programs send,
// band slider drags measured at the card, the first load's identification and broadcast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effect_tab_fixture.h"
#include "eq_band_response.h"
#include "outside.h"
#include "vtdevice.h"

namespace effecttest {
namespace {

using paneltest::DbToRatio;
using paneltest::Heard;

class EqPageTest : public EffectTabTest {
protected:
    // The driver's equaliser off and flat before the window is built.
    void DriverFlatAndOff() {
        const int flat[10] = {};
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(flat));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(0));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqMode(0));
    }
    std::vector<int> TableGains(int row) const { return Fixed(EqPresetTable[row].gainDb); }
    static std::vector<int> Truncated(const std::vector<int> &gains) {
        std::vector<int> out;
        for (int g : gains) out.push_back(g / 65536);
        return out;
    }
};

// Each built-in button writes its gains and mode number and lights alone; the page broadcasts as
// its own sender with value 11 and no text. The lit button again switches the equaliser off, still
// sends its mode, lights nothing and shows flat sliders; the driver keeps the gains.
TEST_F(EqPageTest, PresetButtonsWriteGainsAndModeAndTheLitOneSwitchesOff) {
    DriverFlatAndOff();
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    Broadcasts heard;
    for (int i : {1, 2, 3, 8, 10, 11, 0, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(EqPresetTable[i].button);
        heard.events.clear();
        Click(EqWnd(), IDC_EQ_PRESET_FIRST + i);
        EXPECT_EQ(DriverBands(), TableGains(i));
        EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
        EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqMode), EqPresetTable[i].mode);
        EXPECT_EQ(LitPreset(), i);
        EXPECT_EQ(SliderPositions(), Truncated(TableGains(i)));
        ASSERT_EQ(heard.events.size(), 1u);
        EXPECT_EQ(heard.events[0].kind, "Dsp");
        EXPECT_EQ(heard.events[0].value, 11);
        EXPECT_EQ(heard.events[0].text, "");
    }
    CString name;
    ASSERT_TRUE(theApp.GetCurrentEqName(&name));
    EXPECT_EQ(std::string(name), "RAP");

    heard.events.clear();
    Click(EqWnd(), IDC_EQ_PRESET_FIRST + 9);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqMode), 9) << "the mode goes out with the switch-off";
    EXPECT_EQ(DriverBands(), TableGains(9));
    EXPECT_EQ(LitPreset(), -1);
    EXPECT_EQ(SliderPositions(), std::vector<int>(10, 0));
    EXPECT_EQ(heard.events.size(), 1u);
    ASSERT_TRUE(theApp.GetCurrentEqName(&name));
    EXPECT_EQ(std::string(name), "") << "an equaliser that is off has no name";
}

// 0x0D59 and 0x0D60-0x0D69 act as the clicks on their presets, the switch-off included.
TEST_F(EqPageTest, PresetMessagesActAsTheirButtons) {
    DriverFlatAndOff();
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    const struct {
        UINT message;
        int index;
    } cases[] = {{0x0D59, 3}, {0x0D60, 1}, {0x0D61, 2}, {0x0D62, 4}, {0x0D63, 5}, {0x0D64, 6},
                 {0x0D65, 7}, {0x0D66, 10}, {0x0D67, 9}, {0x0D68, 8}, {0x0D69, 11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message);
        ::SendMessageA(EqWnd(), c.message, 0, 0);
        user::RunUntilIdle();
        EXPECT_EQ(DriverBands(), TableGains(c.index));
        EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqMode), EqPresetTable[c.index].mode);
        EXPECT_EQ(LitPreset(), c.index);
    }
    ::SendMessageA(EqWnd(), 0x0D69, 0, 0);
    user::RunUntilIdle();
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 0);
    EXPECT_EQ(LitPreset(), -1);
}

// A refused mode write leaves the page's new state but sends no broadcast.
TEST_F(EqPageTest, ARefusedModeWriteSuppressesTheBroadcast) {
    DriverFlatAndOff();
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    outside::SetVtMethodFailure(IID_IVtEqualizer, 6, E_FAIL);
    Broadcasts heard;
    Click(EqWnd(), IDC_EQ_PRESET_FIRST + 5);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_EQ(LitPreset(), 5);
    EXPECT_EQ(DriverBands(), TableGains(5));
}

// A drag with the equaliser off switches it on and lights "UserDef"; the driver gets its previous
// gains with only that band changed; only the first move out of a preset is broadcast; and the
// tone at the band's centre leaves the card changed as the driver's equaliser renders that band.
TEST_F(EqPageTest, ABandDragChangesOnlyThatBandAndTheCardsLevelAtItsCentre) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    DriverFlatAndOff();
    const Heard reference = PlayTone();
    ASSERT_GT(reference.Level(0), paneltest::ToneListener::kToneLevel / 4) << "the tone is heard";

    const std::vector<int> bass = TableGains(1);
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(bass.data()));
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqMode(1));
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    ASSERT_EQ(Eq()->GetPresetIndex(), 1);
    ASSERT_FALSE(Eq()->IsOn());

    Broadcasts heard;
    DragBand(5, -12);
    std::vector<int> expected = bass;
    expected[5] = -12 * 65536;
    EXPECT_EQ(DriverBands(), expected);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(LitPreset(), kEqUserDefineRow);
    EXPECT_EQ(Eq()->GetPresetIndex(), -1);
    EXPECT_EQ(heard.events.size(), 1u) << "the first move out of a preset is broadcast";
    DragBand(5, -10);
    DragBand(5, -12);
    EXPECT_EQ(heard.events.size(), 1u) << "further moves are not";
    CString name;
    ASSERT_TRUE(theApp.GetCurrentEqName(&name));
    EXPECT_EQ(std::string(name), "USER DEFINE");

    // Only the 1 kHz band away from flat.
    const int flat[10] = {};
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(flat));
    DragBand(5, -11);
    DragBand(5, -12);
    ASSERT_EQ(DriverBands(), std::vector<int>({0, 0, 0, 0, 0, -12 * 65536, 0, 0, 0, 0}));
    const Heard cut = PlayTone();
    const double applied[10] = {0, 0, 0, 0, 0, -12, 0, 0, 0, 0};
    const double response = EqResponseDb(applied, paneltest::ToneListener::kToneHz, cut.rate);
    EXPECT_LT(response, -3.0) << "a cut at the band's centre";
    for (unsigned channel : {0u, 1u}) {
        const double ratio = paneltest::Ratio(cut, reference, channel);
        EXPECT_NEAR(20 * std::log10(std::max(ratio, 1e-9)), response, 0.5) << "channel " << channel;
    }
    std::printf("1 kHz band at -12 dB: the equaliser's response %.2f dB at %u Hz\n", response, cut.rate);
}

// "UserDef" switches a user-defined equaliser off keeping its gains, and on again with them; with an
// application mode active it does not switch off but applies the custom gains (and ends the mode).
TEST_F(EqPageTest, UserDefTogglesTheCustomGainsAndAppliesThemUnderAnApplicationMode) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    DriverFlatAndOff();
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    DragBand(2, 6);
    std::vector<int> custom(10, 0);
    custom[2] = 6 * 65536;
    ASSERT_EQ(DriverBands(), custom);

    Broadcasts heard;
    Click(EqWnd(), IDC_EQ_PRESET_USERDEF);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 0);
    EXPECT_EQ(LitPreset(), -1);
    EXPECT_EQ(std::vector<int>(Eq()->GetCustomGains(), Eq()->GetCustomGains() + 10), custom);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].text, "");

    const int flat[10] = {};
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(flat));
    Click(EqWnd(), IDC_EQ_PRESET_USERDEF);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(DriverBands(), custom) << "the custom gains again";
    EXPECT_EQ(LitPreset(), kEqUserDefineRow);
    ASSERT_EQ(heard.events.size(), 2u);
    EXPECT_EQ(heard.events[1].text, "USER DEFINE");

    // A mode's preset replaces the gains; "UserDef" then applies the custom gains, not off.
    ClickControl(hwnd_, IDC_MAIN_MODE_MOVIE);
    ASSERT_EQ(theApp.GetAppMode(), kAppModeMovie);
    ASSERT_NE(DriverBands(), custom);
    Click(EqWnd(), IDC_EQ_PRESET_USERDEF);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(DriverBands(), custom);
    EXPECT_EQ(LitPreset(), kEqUserDefineRow);
    EXPECT_EQ(theApp.GetAppMode(), kAppModeNone) << "a change on the page ends the mode";
}

// The first load names the driver's preset: gains equal to a built-in row are that preset
// whatever mode number the driver holds, and the page announces it once as an equaliser change.
TEST_F(EqPageTest, TheFirstLoadIdentifiesThePresetAndAnnouncesIt) {
    const std::vector<int> rock = Fixed(EqPresetTable[5].gainDb);
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(rock.data()));
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(1));
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqMode(1));
    Broadcasts heard;
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    EXPECT_EQ(Eq()->GetPresetIndex(), 5);
    EXPECT_EQ(LitPreset(), 5);
    const auto eq = std::count_if(heard.events.begin(), heard.events.end(), [](const Broadcasts::Event &e) {
        return e.kind == "Eq" && e.value == 11 && e.text == "ROCK";
    });
    EXPECT_EQ(eq, 1);
    EXPECT_EQ(std::string(CSoundEffectInstance::GetInstance()->GetActivePresetName()), "ROCK");
}

}  // namespace
}  // namespace effecttest
