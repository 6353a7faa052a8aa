// The DSP-function facade on the started driver: each call reaching the driver through the device
// server, the upmix pad's rounding and mode memory, the output rules with S/PDIF encoding, and the
// reads that fail. Each case runs in its own process, as the program does (the facade's cached
// values live for the process).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "outside.h"
#include "vmix_func.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

class FacadeMachine : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "D";
        options.os = os_;
        options.device_server = server_;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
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
