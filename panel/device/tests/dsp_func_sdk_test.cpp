// The DSP-function facade on the started driver: each call reaching the driver through the device
// server, the upmix pad's rounding and mode memory, the output rules with S/PDIF encoding, and the
// reads that fail. Each case runs in its own process, as the program does (the facade's cached
// values live for the process).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "card_machine.h"
#include "dev_event_instance.h"
#include "dev_event_notify.h"
#include "driver_control.h"
#include "driver_instance2.h"
#include "engine_records.h"
#include "machine/card/controller.h"
#include "dsp_func_sdk.h"
#include "language_texts.h"
#include "outside.h"
#include "settings_file.h"
#include "vmix_func.h"
#include "vt_log.h"
#include "vtdevice.h"
#include "klevra_control.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

class FacadeMachine : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = board_;
        options.os = os_;
        options.device_server = server_;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        // The log's switch is read when the first line is written: on before anything connects.
        if (log_) EnableDriverIniLog();
        if (server_) {
            ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        }
    }
    void TearDown() override {
        CVMixFunc::Release();
        CDriverInstance2::Release();
        EXPECT_EQ(outside::VtDeviceObjects(), 0);
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    int Word(const char16_t *name, size_t at) const {
        std::vector<int32_t> words = DriverSettingWords(name);
        return at < words.size() ? words[at] : INT32_MIN;
    }
    CDriverInstance2 *Client() const { return CDriverInstance2::GetInstance(); }

    std::string board_ = "D";
    bool log_ = false;
    machine::OsVersion os_ = machine::OsVersion::kSeven;
    bool server_ = true;
};

using FacadeTest = FacadeMachine;

TEST_F(FacadeTest, SwitchesAndModesReachTheDriver) {
    struct Case {
        const char *what;
        BOOL (*set)(BOOL, int *);
    } cases[] = {{"shifter", &CDSPFuncSDK::SetShifterState},
                 {"Pro Logic IIx", &CDSPFuncSDK::SetPrologicIIxState},
                 {"DTS Neo", &CDSPFuncSDK::SetDTSNeoState},
                 {"Dolby Headphone", &CDSPFuncSDK::SetDolbyHeadphoneState},
                 {"Dolby Virtual Speaker", &CDSPFuncSDK::SetDolbyVirtualSpeakerState}};
    for (const Case &c : cases) {
        for (int value : {1, 0}) {
            int v = value;
            EXPECT_TRUE(c.set(TRUE, &v)) << c.what;
            int back = -1;
            EXPECT_TRUE(c.set(FALSE, &back)) << c.what;
            EXPECT_EQ(back, value) << c.what;
        }
    }
    int on = 1;
    CDSPFuncSDK::SetShifterState(TRUE, &on);
    EXPECT_EQ(Word(u"ListenerMode", 0), 1) << "the shifter is the driver's listener mode";
    CDSPFuncSDK::SetDTSNeoState(TRUE, &on);
    EXPECT_EQ(Word(u"NeoParam", 0), 1);
    int neo = 0;
    EXPECT_TRUE(CDSPFuncSDK::GetDTSNeoState(&neo));
    EXPECT_EQ(neo, 1);

    int mode = 2;
    EXPECT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&mode, TRUE));
    EXPECT_EQ(Word(u"Pl2xParam", 1), 2);
    int panorama = 1;
    EXPECT_TRUE(CDSPFuncSDK::SetPrologicIIxPanorama(&panorama, TRUE));
    EXPECT_EQ(Word(u"Pl2xParam", 4), 1);
    panorama = 0;
    EXPECT_TRUE(CDSPFuncSDK::SetPrologicIIxPanorama(&panorama, FALSE));
    EXPECT_EQ(panorama, 1);

    int reserved = 5;
    EXPECT_FALSE(CDSPFuncSDK::GetReservedUpmixState(&reserved));
    EXPECT_EQ(reserved, 0);
}

TEST_F(FacadeTest, ProLogicPadRoundsAndMovieModeLeavesTheDriverAlone) {
    int mode = 2;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&mode, TRUE));
    struct Case {
        float dim, width;
        int dimension, widthStep;
    } cases[] = {{0.5f, 0.5f, 7, 4}, {0.0f, 0.0f, 0, 0}, {1.0f, 1.0f, 14, 7}, {0.25f, 0.2f, 4, 1}};
    const int max = CDSPFuncSDK::GetPLIIXDimMaxValue();
    ASSERT_EQ(max, 14) << "the board's default maximum";
    for (const Case &c : cases) {
        float dim = c.dim, width = c.width;
        EXPECT_TRUE(CDSPFuncSDK::SetPrologicIIxPosition(&dim, &width, TRUE));
        EXPECT_EQ(Word(u"Pl2xParam", 2), c.dimension) << c.dim;
        EXPECT_EQ(Word(u"Pl2xParam", 3), c.widthStep) << c.width;
        dim = width = -1;
        EXPECT_TRUE(CDSPFuncSDK::SetPrologicIIxPosition(&dim, &width, FALSE));
        EXPECT_FLOAT_EQ(dim, float(c.dimension) / 14);
        EXPECT_FLOAT_EQ(width, float(c.widthStep) / 7);
    }

    mode = 3;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&mode, TRUE));
    float dim = 1, width = 1;
    EXPECT_FALSE(CDSPFuncSDK::SetPrologicIIxPosition(&dim, &width, TRUE));
    EXPECT_EQ(Word(u"Pl2xParam", 2), 4) << "unchanged in movie mode";
    EXPECT_FLOAT_EQ(dim, 0.5f);
    EXPECT_FLOAT_EQ(width, 0.0f);
}

TEST_F(FacadeTest, NeoGainNearHalfReadsAsThreeSeventhsAndModeOneKeepsTheDimension) {
    float dim = 0.5f, gain = 0.5f;
    EXPECT_TRUE(CDSPFuncSDK::SetDTSNeoPosition(&dim, &gain, TRUE));
    float readGain = 0;
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoMusicCenterGain(&readGain));
    EXPECT_NEAR(readGain, 0.5f, 1e-6);
    dim = gain = -1;
    EXPECT_TRUE(CDSPFuncSDK::SetDTSNeoPosition(&dim, &gain, FALSE));
    EXPECT_FLOAT_EQ(gain, 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(dim, 0.5f);
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoMusicCenterGain(&readGain));
    EXPECT_NEAR(readGain, 3.0f / 7.0f, 1e-6) << "written back";

    int mode = 2;
    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoMode(&mode, TRUE));
    ASSERT_TRUE(Client()->VTSUP_W_SetDTSNeoDimension(5));
    mode = 1;
    EXPECT_TRUE(CDSPFuncSDK::SetDTSNeoMode(&mode, TRUE));
    int dimension = 0;
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&dimension));
    EXPECT_EQ(dimension, 7);
    EXPECT_EQ(Word(u"NeoParam", 1), 1);
    mode = 2;
    EXPECT_TRUE(CDSPFuncSDK::SetDTSNeoMode(&mode, TRUE));
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&dimension));
    EXPECT_EQ(dimension, 5) << "restored on music mode";
    EXPECT_EQ(Word(u"NeoParam", 1), 2);
}

// With the endpoint's channel count unreadable (9), only the output index and S/PDIF encoding decide.
TEST_F(FacadeTest, UsableFunctionsFollowTheOutputAndSpdifEncoding) {
    struct Case {
        int code;
        int spdif;
        int index;
        int flags[5];  // shifter, pl2, neo, dh, dvs
    } cases[] = {
        {1, 0, 0, {1, 1, 1, 1, 0}},        {4, 0, 1, {1, 1, 1, 0, 1}}, {0x140004, 0, 1, {1, 1, 1, 0, 1}},
        {3, 0, 2, {1, 1, 1, 0, 0}},        {6, 0, 3, {1, 1, 1, 0, 0}}, {7, 0, 4, {1, 1, 1, 0, 0}},
        {4, 16, 1, {1, 1, 1, 0, 0}},
    };
    int run = 0;
    for (const Case &c : cases) {
        if (!CDSPFuncSDK::IsSpkDataSupported(c.code)) continue;
        ASSERT_TRUE(CDSPFuncSDK::SetSpkData(c.code)) << c.code;
        int status = c.spdif ? c.spdif : 1;
        ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatus(TRUE, &status)) << status;
        ++run;
        EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), c.index) << c.code;
        int f[5] = {-1, -1, -1, -1, -1};
        EXPECT_TRUE(CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f[i], c.flags[i]) << "code " << c.code << " spdif " << c.spdif << " #" << i;
    }
    EXPECT_GE(run, 6) << "only the two-speaker variant may be missing on the board";
}

TEST_F(FacadeTest, TwoSpeakerVariantIsRestoredAndUnusableFunctionIsSwitchedOff) {
    // The code the driver reports is the one written back for that output after another one.
    int tried = 0;
    for (int code : {0x140004, 4, 5, 3}) {
        if (!CDSPFuncSDK::IsSpkDataSupported(code)) continue;
        ++tried;
        ASSERT_TRUE(CDSPFuncSDK::SetSpkData(code));
        int reported = 0;
        ASSERT_TRUE(CDSPFuncSDK::GetSpkData(&reported));
        const int index = CDspFuncSupport::getAnalogOutputIndex();
        ASSERT_TRUE(index == 1 || index == 2) << code;
        EXPECT_EQ(g_dwAnalogout[index], DWORD(reported)) << code;
        ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(3));
        EXPECT_EQ(Word(u"SpeakerConfig", 0), 6);
        ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(index));
        EXPECT_EQ(Word(u"SpeakerConfig", 0), reported) << code;
    }
    EXPECT_GE(tried, 2);
    EXPECT_FALSE(CDspFuncSupport::setAnalogOutput(5));

    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(0));  // headphone
    int on = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &on));
    EXPECT_FALSE(CDspFuncSupport::CheckFunctionUsable(1005));
    on = -1;
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &on));
    EXPECT_EQ(on, 0) << "switched off at the driver";
    EXPECT_TRUE(CDspFuncSupport::CheckFunctionUsable(1004));
    EXPECT_TRUE(CDspFuncSupport::CheckFunctionUsable(1100));
    EXPECT_FALSE(CDspFuncSupport::CheckFunctionUsable(1006));
}

// Every id reads the output first, the always-usable and unknown ones too: the speaker code the
// driver reports then is the one written back for that output later.
TEST_F(FacadeTest, AnyIdReadsTheOutputSoTheReportedVariantIsWrittenBack) {
    struct Variant {
        int code;
        int index;
    };
    int tried = 0;
    for (int id : {1100, 1101, 1006}) {
        for (const Variant v : {Variant{0x140004, 1}, Variant{5, 2}}) {
            if (!CDSPFuncSDK::IsSpkDataSupported(v.code)) continue;
            ++tried;
            ResetDspFuncSdkForNewProcess();
            ASSERT_TRUE(CDSPFuncSDK::SetSpkData(v.code));
            int reported = 0;
            ASSERT_TRUE(CDSPFuncSDK::GetSpkData(&reported));
            EXPECT_EQ(CDspFuncSupport::CheckFunctionUsable(id), id != 1006) << id;
            ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(3));
            EXPECT_EQ(Word(u"SpeakerConfig", 0), 6);
            ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(v.index));
            EXPECT_EQ(Word(u"SpeakerConfig", 0), reported) << "code " << v.code << ", id " << id;
        }
    }
    EXPECT_GE(tried, 3) << "at least one of the two variants on the board";
}

TEST_F(FacadeTest, HardwareIdOfTheCardAndParsedIds) {
    CString id;
    ASSERT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
    EXPECT_EQ(std::string(id), HardwareId().substr(4));
    CString vendor, device, subsystem;
    EXPECT_TRUE(CDSPFuncSDK::ParseHardwareId("usb\\vid_046d&pid_0a44&mi_00", &vendor, &device, &subsystem));
    EXPECT_EQ(std::string(vendor), "046D");
    EXPECT_EQ(std::string(device), "0A44");
    EXPECT_TRUE(subsystem.IsEmpty());
    CString title;
    CDspFuncSupport::GetChannelTitle(&title, 6);
    EXPECT_EQ(std::string(title), "6 Channels");
    CDspFuncSupport::GetChannelTitle(&title, 3);
    EXPECT_TRUE(title.IsEmpty());
}

// ---- The calls with a log, a broadcast or a choice of path ----

class FacadeCalls : public FacadeMachine {
protected:
    static constexpr const char *kLogFile = "C:\\Windows\\facade.log";
    FacadeCalls() { log_ = true; }
    void SetUp() override {
        FacadeMachine::SetUp();
        ASSERT_NE(VtLog::GetInstance(), nullptr);
        ASSERT_TRUE(VtLog::GetInstance()->Open(kLogFile));
    }
    // How many log lines hold the text.
    int Logged(const std::string &text) const {
        const std::string log = ReadFile(kLogFile);
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
};

TEST_F(FacadeCalls, SpeakerPositionKeepsTheHeightAndLogsFailures) {
    paneltest::DriverControl driver;
    SpeakerSettingsItem speakers = driver.Get<SpeakerSettingsItem>(ControlItem::SpeakerSettingsProperty);
    speakers.ListenerMode = 1;
    driver.Set(ControlItem::SpeakerSettingsProperty, speakers);
    const std::vector<int32_t> before = DriverSettingWords(u"VSpeakerPos");

    float x = 1.0f, y = 3.0f, z = 2.0f;
    EXPECT_FALSE(CDSPFuncSDK::SetXSpeakerPosition(TRUE, 8, &x, &y, &z)) << "speakers 0-7 only";
    EXPECT_EQ(y, 3.0f) << "nothing done";
    EXPECT_EQ(DriverSettingWords(u"VSpeakerPos"), before);

    for (int speaker : {0, 7}) {
        x = 0.75f, y = 3.0f, z = -1.0f;
        ASSERT_TRUE(CDSPFuncSDK::SetXSpeakerPosition(TRUE, speaker, &x, &y, &z)) << speaker;
        EXPECT_FLOAT_EQ(y, 0.05f);
        x = y = z = 0;
        ASSERT_TRUE(CDSPFuncSDK::SetXSpeakerPosition(FALSE, speaker, &x, &y, &z));
        EXPECT_FLOAT_EQ(x, 0.75f);
        EXPECT_FLOAT_EQ(y, 0.05f);
        EXPECT_FLOAT_EQ(z, -1.0f);
    }
    EXPECT_EQ(Logged("SetXSpeakerPosition(...)"), 0) << "no failure, no line";

    outside::SetVtMethodFailure(IID_IVtShifter, 6, E_FAIL);
    x = 0.5f, z = 0.25f;
    EXPECT_FALSE(CDSPFuncSDK::SetXSpeakerPosition(TRUE, 3, &x, &y, &z));
    EXPECT_EQ(Logged("CDSPFuncSDK::SetXSpeakerPosition(...) set fail: spk-3,x-0.500000,z-0.250000"), 1);
    outside::SetVtMethodFailure(IID_IVtShifter, 6, S_OK);
    outside::SetVtMethodFailure(IID_IVtShifter, 5, E_FAIL);
    x = 0.5f, y = 9.0f, z = 0.25f;
    EXPECT_FALSE(CDSPFuncSDK::SetXSpeakerPosition(FALSE, 4, &x, &y, &z));
    EXPECT_FLOAT_EQ(y, 0.05f) << "the height is set even when the read failed";
    EXPECT_EQ(Logged("CDSPFuncSDK::SetXSpeakerPosition(...) get fail: spk-4,x-0.500000,z-0.250000"), 1);
    outside::SetVtMethodFailure(IID_IVtShifter, 5, S_OK);
}

TEST_F(FacadeCalls, HeadPositionIsAlwaysAtHeightZero) {
    paneltest::DriverControl driver;
    SpeakerSettingsItem speakers = driver.Get<SpeakerSettingsItem>(ControlItem::SpeakerSettingsProperty);
    speakers.ListenerMode = 1;
    driver.Set(ControlItem::SpeakerSettingsProperty, speakers);

    float x = -0.5f, y = 2.0f, z = 0.5f;
    ASSERT_TRUE(CDSPFuncSDK::SetXHeadPosition(TRUE, &x, &y, &z));
    EXPECT_FLOAT_EQ(y, 0.0f);
    const std::optional<std::vector<uint8_t>> head = DriverSetting(u"HeadPos");
    ASSERT_TRUE(head && head->size() >= 12);
    float stored[3];
    std::memcpy(stored, head->data(), sizeof stored);
    EXPECT_FLOAT_EQ(stored[0], -0.5f);
    EXPECT_FLOAT_EQ(stored[1], 0.0f);
    EXPECT_FLOAT_EQ(stored[2], 0.5f);

    outside::SetVtMethodFailure(IID_IVtShifter, 7, E_FAIL);
    x = 4, y = 4, z = 4;
    EXPECT_FALSE(CDSPFuncSDK::SetXHeadPosition(FALSE, &x, &y, &z));
    EXPECT_FLOAT_EQ(y, 0.0f);
    outside::SetVtMethodFailure(IID_IVtShifter, 7, S_OK);
}

// The broadcast follows only a write the driver took.
TEST_F(FacadeCalls, SpdifStatusChangeIsBroadcastWhenTheDriverTookIt) {
    struct Listener : CDevEventNotify {
        std::vector<std::pair<int, std::string>> heard;
        void OnDspSettingChanged(int value, CString text) override { heard.emplace_back(value, std::string(text)); }
    } listener;  // listens while it exists

    ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatusAndNotify(32));
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 32);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], std::make_pair(-1, std::string()));

    outside::SetVtMethodFailure(IID_IVtSpdif, 8, E_FAIL);
    EXPECT_FALSE(CDSPFuncSDK::SetSpdifStatusAndNotify(16));
    outside::SetVtMethodFailure(IID_IVtSpdif, 8, S_OK);
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 32);
    EXPECT_EQ(listener.heard.size(), 1u) << "nothing changed, nothing broadcast";
}

// The pad follows whichever upmixer is on, Pro Logic IIx first; a read outside 0..1 shows as 0.
TEST_F(FacadeCalls, UpmixPadFollowsTheUpmixerThatIsOn) {
    WriteDriverSetting("PLIIXDimMaxValue", 10);
    paneltest::DriverControl driver;
    auto pl2x = [&] { return driver.Get<Pl2xParam>(ControlItem::Pl2xProperty); };
    int off = 0, on = 1, music = 2;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxState(TRUE, &off));
    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoState(TRUE, &off));
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&music, TRUE));
    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoMode(&music, TRUE));
    const Pl2xParam start = pl2x();
    int neoDimension = -1;
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&neoDimension));

    float dim = 0.5f, width = 1.0f;
    EXPECT_FALSE(CDSPFuncSDK::SetUpmixPosition(&dim, &width, TRUE)) << "neither upmixer is on";
    EXPECT_EQ(pl2x().Dimension, start.Dimension);
    int neoAfter = -1;
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&neoAfter));
    EXPECT_EQ(neoAfter, neoDimension);

    ASSERT_TRUE(CDSPFuncSDK::SetDTSNeoState(TRUE, &on));
    dim = 0.5f, width = 0.25f;
    EXPECT_TRUE(CDSPFuncSDK::SetUpmixPosition(&dim, &width, TRUE));
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&neoAfter));
    EXPECT_EQ(neoAfter, 5) << "DTS Neo takes the pad, on the driver's maximum of 10";
    float gain = 0;
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoMusicCenterGain(&gain));
    EXPECT_FLOAT_EQ(gain, 0.25f) << "the width is the centre gain";
    EXPECT_EQ(pl2x().Dimension, start.Dimension);

    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxState(TRUE, &on));
    dim = 1.0f, width = 0.5f;
    EXPECT_TRUE(CDSPFuncSDK::SetUpmixPosition(&dim, &width, TRUE));
    EXPECT_EQ(pl2x().Dimension, 10u) << "Pro Logic IIx goes first";
    EXPECT_EQ(pl2x().CentreWidth, 4u);
    ASSERT_TRUE(Client()->VTSUP_W_GetDTSNeoDimension(&neoAfter));
    EXPECT_EQ(neoAfter, 5);

    // A dimension the driver holds above the maximum reads as 0, with its line.
    ASSERT_TRUE(Client()->VTSUP_W_SetPrologic2XData(7, 14, 0));
    dim = width = -1;
    EXPECT_TRUE(CDSPFuncSDK::SetUpmixPosition(&dim, &width, FALSE));
    EXPECT_EQ(dim, 0.0f);
    EXPECT_FLOAT_EQ(width, 1.0f);
    EXPECT_EQ(Logged("change fPosDim from 1.400000 to 0"), 1);
    EXPECT_EQ(Logged("change fPosWidth"), 0);

    // In movie mode the inner call fails; the pad still answers that an upmixer is on.
    int movie = 3;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&movie, TRUE));
    EXPECT_TRUE(CDSPFuncSDK::SetUpmixPosition(&dim, &width, FALSE));
    EXPECT_FLOAT_EQ(dim, 0.5f);
    EXPECT_FLOAT_EQ(width, 0.0f);
}

// The driver's jack record is reported and logged; only a plug-in at the front panel's headphone
// jack (panel 1, detected 32) answers the plugged word, anything else leaves it.
class FacadeJack : public FacadeCalls {
protected:
    FacadeJack() { board_ = "J"; }
};

TEST_F(FacadeJack, JackChangeIsLoggedAndOnlyAFrontHeadphoneAnswers) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FacadeJackWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "FacadeJackWindow", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Client()->RegisterNotifyWindow(window), 1);
    ASSERT_TRUE(Client()->VT_JackCtrl_RegisterJackEvent(1));
    CardController().SetJack(true);
    RunFor(5);
    VT_JACK_CHANGE change = {};
    ASSERT_TRUE(Client()->VT_JackCtrl_GetJackChange(&change, sizeof change));
    ASSERT_NE(change.detected, 0u) << "the driver's event was recorded";

    int plugged = -3;
    const BOOL answered = CDSPFuncSDK::GetJackDetectHPPlugin(&plugged);
    char line[160];
    std::snprintf(line, sizeof line, "[Jack] change, DeviceId(%d),JackId(%d),PanelId(%d),Detected(0x%x),PlugIn(%d)",
                  int(change.device), int(change.jack), int(change.panel), unsigned(change.detected),
                  int(change.plugged));
    EXPECT_EQ(Logged(line), 1) << line;
    const bool frontHeadphone = change.panel == 1 && change.detected == 32;
    EXPECT_EQ(answered, frontHeadphone ? TRUE : FALSE);
    EXPECT_EQ(plugged, frontHeadphone ? int(change.plugged) : -3);

    outside::SetVtMethodFailure(IID_IVtJack, 4, E_FAIL);
    EXPECT_FALSE(CDSPFuncSDK::GetJackDetectHPPlugin(&plugged));
    EXPECT_EQ(Logged("[Jack] change"), 1) << "a failed read logs nothing";
    outside::SetVtMethodFailure(IID_IVtJack, 4, S_OK);
    DestroyWindow(window);
}

// The voice effects are there where the driver answers their item.
class FacadeOnBoard : public FacadeMachine, public ::testing::WithParamInterface<std::string> {
protected:
    FacadeOnBoard() { board_ = GetParam(); }
};

TEST_P(FacadeOnBoard, TarquelSupportedWhereTheDriverHasTheVoiceEffects) {
    paneltest::DriverControl driver;
    MelbrinItemRecord record = {LONG(0x80000000u | ULONG(kMelbrinEnvironment)), {}};
    const bool voice = driver.Set(ControlItem::MelbrinProperty, &record, sizeof record) &&
                       driver.Get(ControlItem::MelbrinProperty, &record, sizeof record);
    EXPECT_EQ(CDSPFuncSDK::IsTarquelSupported(), voice ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Boards, FacadeOnBoard, ::testing::ValuesIn(paneltest::BoardNames()),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The settings file's [CUSTOMER] keys, on a machine without the card: the file is all they touch.
class FacadeSettings : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        options.device_server = false;
        return options;
    }
    static constexpr const char *kFile = "C:\\Windows\\Tonvale.dll";
};

TEST_F(FacadeSettings, SpdifAndUpmixKeysOfTheCustomerSection) {
    // Before the application has resolved its settings file nothing is read or written anywhere.
    int value = 7;
    EXPECT_FALSE(CDSPFuncSDK::ReadValSpdif(&value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(CDSPFuncSDK::WriteValSpdif(16));
    EXPECT_FALSE(FileExists(kFile));

    WriteFile(kFile, "[AppMain]\r\nVAL_SPDIF=99\r\n[CUSTOMER]\r\nAPP_MODE=1\r\n");
    SetSettingsFile(kFile);
    EXPECT_FALSE(CDSPFuncSDK::ReadValSpdif(&value)) << "only [CUSTOMER] counts";
    EXPECT_EQ(value, 7);
    value = 7;
    EXPECT_FALSE(CDSPFuncSDK::ReadDdlUpmixProLogicIIx(&value));
    EXPECT_EQ(value, 0) << "an absent upmix key reads as off";

    ASSERT_TRUE(CDSPFuncSDK::WriteValSpdif(32));
    ASSERT_TRUE(CDSPFuncSDK::WriteDdlUpmixProLogicIIx(-2));
    const std::string text = ReadFile(kFile);
    const size_t customer = text.find("[CUSTOMER]");
    ASSERT_NE(customer, std::string::npos);
    EXPECT_NE(text.find("VAL_SPDIF=32", customer), std::string::npos) << text;
    EXPECT_NE(text.find("DDL_UPMIX_PROLIIx=-2", customer), std::string::npos) << text;
    EXPECT_NE(text.find("APP_MODE=1"), std::string::npos) << "other keys stay";
    EXPECT_TRUE(CDSPFuncSDK::ReadValSpdif(&value));
    EXPECT_EQ(value, 32);
    EXPECT_TRUE(CDSPFuncSDK::ReadDdlUpmixProLogicIIx(&value));
    EXPECT_EQ(value, -2);
}

TEST_F(FacadeSettings, UpmixSwitchIsCachedAndWrittenThrough) {
    WriteFile(kFile, "[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=0\r\n");
    SetSettingsFile(kFile);
    int cached = -1;
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached));
    EXPECT_EQ(cached, 1) << "on until the main window reads the key";

    int read = -1;
    ASSERT_TRUE(CDSPFuncSDK::ReadDdlUpmixProLogicIIx(&read));
    EXPECT_EQ(read, 0);
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached);
    EXPECT_EQ(cached, 1) << "reading the file leaves the cache alone";

    ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(read));
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached);
    EXPECT_EQ(cached, 0);
    ASSERT_TRUE(CDSPFuncSDK::WriteDdlUpmixProLogicIIx(1));
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached);
    EXPECT_EQ(cached, 0) << "a plain write is not cached";
    ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(1));
    EXPECT_NE(ReadFile(kFile).find("DDL_UPMIX_PROLIIx=1"), std::string::npos);

    // The cache is the process's: a new process starts with it on again.
    ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(0));
    ResetDspFuncSdkForNewProcess();
    CDSPFuncSDK::GetDdlUpmixProLogicIIx(&cached);
    EXPECT_EQ(cached, 1);
}

TEST_F(FacadeSettings, ChannelTitlesByLanguage) {
    struct Lookup {
        static CString Text(LPCSTR key) {
            return std::string(key) == "IDS_DSP_FUNC_TITLE_CHANNELS" ? CString("Kanal") : CString();
        }
    };
    const struct {
        int language;
        int type;
        const char *title;
    } cases[] = {
        {-1, 2, "2 Channels"}, {-1, 8, "8 Channels"}, {-1, 9, "SPDIF IN"}, {-1, 3, ""},  {-1, 0, ""},
        {0, 4, "4 Channels"},  {18, 6, "6 Channels"}, {17, 2, "2Kanal"},   {17, 6, "6Kanal"}, {17, 8, "8Kanal"},
        {17, 9, "SPDIF IN"},   {17, 7, ""},
    };
    for (const auto &c : cases) {
        SetLanguageTexts(c.language, &Lookup::Text);
        CString title = "stale";
        CDspFuncSupport::GetChannelTitle(&title, c.type);
        EXPECT_EQ(std::string(title), c.title) << "language " << c.language << " type " << c.type;
    }
}

// Without the device server every read fails: the pad's maximum falls back to 14 and a speaker
// level is left as it was rather than divided from an unset value.
class FacadeWithoutServer : public FacadeMachine {
protected:
    FacadeWithoutServer() { server_ = false; }
};

TEST_F(FacadeWithoutServer, FailedReadsFallBackOrReportFailure) {
    EXPECT_EQ(CDSPFuncSDK::GetPLIIXDimMaxValue(), 14);
    int level = 123;
    EXPECT_FALSE(CDSPFuncSDK::GetXSpeakerVolume(FALSE, 2, &level));
    EXPECT_EQ(level, 123);
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 0);
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), -1);
    int f[5] = {-1, -1, -1, -1, -1};
    EXPECT_TRUE(CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]));
    EXPECT_EQ(f[0] + f[1] + f[2], 3);
    EXPECT_EQ(f[3] + f[4], 0);
    int volume = 7;
    EXPECT_FALSE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume)) << "no main endpoint";
    EXPECT_EQ(volume, 7);
}

}  // namespace
