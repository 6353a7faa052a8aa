// The wrappers of the features that only some boards have, on every board the driver starts on:
// each answers TRUE exactly where the driver's own item answers, and the features really differ
// between the boards.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_control.h"
#include "driver_instance2.h"
#include "klevra_control.h"
#include "outside.h"

namespace {

using namespace ControlItem;
using paneltest::CardMachineTest;
using paneltest::DriverControl;
using paneltest::MachineOptions;

struct Feature {
    const char *name;
    BOOL (*wrapper)(CDriverInstance2 *);
    bool (*driver)(DriverControl &);  // the driver's own item answers
};

template <class T>
bool Answers(DriverControl &d, ULONG item) {
    T value{};
    return d.Get(item, &value, sizeof value);
}

const Feature kFeatures[] = {
    {"Hdmi", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetHDMICtrlEnable(&v); },
     [](DriverControl &d) { return Answers<BYTE[12]>(d, HdmiModeProperty); }},
    {"FrontPanelType",
     [](CDriverInstance2 *c) {
         VT_FRONT_PANEL_MODE m = {};
         return c->VT_GetFrontPanelMode(&m);
     },
     [](DriverControl &d) { return Answers<BYTE[8]>(d, FrontPanelTypeProperty); }},
    {"FrontPanel", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetFrontPanelEnable(&v); },
     [](DriverControl &d) { return Answers<BYTE>(d, PanelConfigProperty); }},
    {"HeadphoneImpedance", [](CDriverInstance2 *c) { int v; return c->VT_GetImpedanceMode(&v); },
     [](DriverControl &d) {
         // Headphones are what the amplifier serves.
         SpeakerSettingsItem s = d.Get<SpeakerSettingsItem>(SpeakerSettingsProperty);
         return s.SpeakerConfig == 1 && Answers<LONG>(d, HeadphoneImpedanceProperty);
     }},
    {"MatrixUpmix", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetPrologic2XState(&v); },
     [](DriverControl &d) { return Answers<BYTE[20]>(d, Pl2xProperty); }},
    {"NeoUpmix", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetDTSNeoEnable(&v); },
     [](DriverControl &d) { return Answers<BYTE[16]>(d, NeoProperty); }},
    {"HeadphoneVirtualiser", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetDolbyHeadphoneEnable(&v); },
     [](DriverControl &d) { return Answers<BYTE[8]>(d, DolbyHeadphoneProperty); }},
    {"EchoCancel", [](CDriverInstance2 *c) { int v; return c->GetAECEnable(&v); },
     [](DriverControl &d) { return Answers<BYTE[40]>(d, EchoCancelProperty); }},
    {"VoiceEffects", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetTarquelEnable(&v); },
     [](DriverControl &d) {
         MelbrinItemRecord r = {kMelbrinEnvironment, {}};
         return d.Query(MelbrinProperty, &r, sizeof r);
     }},
    {"MicEffect", [](CDriverInstance2 *c) { int v; return c->VTSUP_W_GetKaraokeMicEffectState(&v); },
     [](DriverControl &d) {
         MicEffectRecord r = {kMicEffectEnable, 0};
         return d.Query(MicEffectProperty, &r, sizeof r);
     }},
    {"CentreBassSwap", [](CDriverInstance2 *c) { int v; return c->GetSwapCenterBass(&v); },
     [](DriverControl &d) { return d.Get<SpeakerSettingsItem>(SpeakerSettingsProperty).CenterBassXchg != 0xFF; }},
};

class WrappersOnBoard : public CardMachineTest, public ::testing::WithParamInterface<std::string> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam();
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
};

TEST_P(WrappersOnBoard, AnswerWhereTheDriversItemAnswers) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    DriverControl driver;
    // The headphone amplifier's mode exists with headphones only.
    ASSERT_TRUE(client->VTSUP_W_SetSpkData(1));
    for (const Feature &f : kFeatures) {
        const bool offered = f.driver(driver);
        EXPECT_EQ(f.wrapper(client) != FALSE, offered) << f.name;
    }
    // The board table's HDMI boards, the one with a front-panel type and those with a headphone
    // amplifier.
    const std::string board = GetParam();
    int value = 0;
    EXPECT_EQ(client->VTSUP_W_GetHDMICtrlEnable(&value) != FALSE, board == "D" || board == "E" || board == "I");
    VT_FRONT_PANEL_MODE mode = {};
    EXPECT_EQ(client->VT_GetFrontPanelMode(&mode) != FALSE, board == "L");
    EXPECT_EQ(client->VT_GetImpedanceMode(&value) != FALSE,
              board == "G" || board == "H" || board == "K" || board == "L");
}

std::vector<std::string> StartingBoards() {
    std::vector<std::string> boards;
    for (const std::string &b : paneltest::BoardNames())
        if (b != "generic") boards.push_back(b);
    return boards;
}

INSTANTIATE_TEST_SUITE_P(Boards, WrappersOnBoard, ::testing::ValuesIn(StartingBoards()),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
