// The endpoint DLL's binding on the started driver: the DLL taken from the program's folder only,
// the card's main speakers endpoint, the endpoint's channels, volume and mute through the facade,
// the output rules by channel count, notifications as window messages, and no load after Release.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mmaudio/audio_service.h"
#include "outside.h"
#include "vmix_func.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

std::vector<MSG> g_heard;
LRESULT CALLBACK Hear(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CALLBACK_MSG) g_heard.push_back({window, message, wparam, lparam, 0, {}});
    return DefWindowProcA(window, message, wparam, lparam);
}

class VMixMachine : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "D";
        options.os = machine::OsVersion::kSeven;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    }
    void TearDown() override {
        CVMixFunc::Release();
        CDriverInstance2::Release();
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    // The Windows folder of this program's image.
    static std::u16string ProgramFolder() {
        char path[MAX_PATH] = {};
        EXPECT_GT(GetModuleFileNameA(NULL, path, MAX_PATH), 0u);
        std::string folder(path);
        folder = folder.substr(0, folder.rfind('\\'));
        return std::u16string(folder.begin(), folder.end());
    }
    // A render endpoint of the card as the audio service keeps it.
    void CardEndpoint(const char *guid, const char *filterEnd, DWORD formFactor) {
        std::string device = HardwareId();
        for (char &c : device) c = c == '\\' ? '#' : char(std::tolower(static_cast<unsigned char>(c)));
        std::string filter = "{1}.\\\\?\\" + device + "#4&1&0&00e0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\" +
                             filterEnd;
        std::string key = std::string(mmaudio::kRenderEndpoints) + "\\" + guid;
        HKEY endpoint, properties;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &endpoint, NULL),
                  ERROR_SUCCESS);
        DWORD active = 1;
        RegSetValueExA(endpoint, "DeviceState", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&active), sizeof active);
        ASSERT_EQ(RegCreateKeyExA(endpoint, "Properties", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &properties, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(properties, mmaudio::kFilterPathProperty, 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(filter.c_str()), DWORD(filter.size() + 1));
        RegSetValueExA(properties, mmaudio::kFormFactorProperty, 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&formFactor), sizeof formFactor);
        RegCloseKey(properties);
        RegCloseKey(endpoint);
    }
};

using VMixTest = VMixMachine;

// The DLL in the program's folder, the card's endpoints as the audio service made them.
class VMixLoaded : public VMixMachine {
protected:
    void SetUp() override {
        VMixMachine::SetUp();
        outside::InstallKessoVmix(ProgramFolder());
        mmaudio::RefreshEndpoints();
    }
    static std::string Name(DWORD handle) {
        char name[260] = {};
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, 18, name);
        return name;
    }
};

TEST_F(VMixLoaded, MainEndpointIsTheSpeakersOutsideTheConverterEvenWhenListedLater) {
    CardEndpoint("{00000000-0000-0000-0000-0000000000c1}", "cp_wave", 1);
    CString id;
    ASSERT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
    DWORD first = 0;
    ASSERT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&first, 1, 0, id));
    ASSERT_TRUE(CVMixFunc::s_VistaIsConverterDevice(first)) << "the converter's speakers come first";
    const DWORD main = CVMixFunc::GetMainDeviceHandle();
    ASSERT_NE(main, 0u);
    EXPECT_NE(main, first);
    EXPECT_EQ(Name(main), "Speakers (AA_Wave)");
    EXPECT_EQ(CVMixFunc::GetMainDeviceHandle(), main) << "kept";
}

TEST_F(VMixLoaded, VolumeMuteAndChannelsOfTheMainEndpoint) {
    int volume = 37;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &volume));
    volume = -1;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume));
    EXPECT_EQ(volume, 37);
    volume = 150;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &volume));
    float scalar = 0;
    ASSERT_TRUE(CVMixFunc::s_VistaSetMasterVolumeScalar(CVMixFunc::GetMainDeviceHandle(), FALSE, &scalar));
    EXPECT_FLOAT_EQ(scalar, 1.0f) << "clamped";

    int mute = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterMute(TRUE, &mute));
    mute = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterMute(FALSE, &mute));
    EXPECT_EQ(mute, 1);

    for (int index = 0; index < CDSPFuncSDK::GetSpeakerChannelTableSize(); ++index) {
        ASSERT_TRUE(CDSPFuncSDK::SetSpeakerChannelIndex(index));
        EXPECT_EQ(CDSPFuncSDK::GetSpeakerChannelIndex(), index);
    }
    EXPECT_FALSE(CDSPFuncSDK::SetSpeakerChannelIndex(4));
    EXPECT_EQ(CDSPFuncSDK::GetSpeakerChannels(4), -1);
}

TEST_F(VMixLoaded, UsableFunctionsByOutputAndEndpointChannels) {
    struct Case {
        int code;
        int pl2neo[4][2];  // with 2, 4, 6, 8 channels
        int dh, dvs;
    } cases[] = {
        {1, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}, 1, 0}, {4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 1},
        {3, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}, 0, 0}, {6, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}, 0, 0},
        {7, {{1, 1}, {1, 0}, {1, 0}, {0, 0}}, 0, 0},
    };
    int status = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatus(TRUE, &status));
    for (const Case &c : cases) {
        ASSERT_TRUE(CDSPFuncSDK::SetSpkData(c.code));
        for (int column = 0; column < 4; ++column) {
            ASSERT_TRUE(CDSPFuncSDK::SetSpeakerChannelIndex(column));
            int f[5] = {-1, -1, -1, -1, -1};
            CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]);
            const std::string at = "code " + std::to_string(c.code) + " channels " + std::to_string(2 * column + 2);
            EXPECT_EQ(f[0], 1) << at;
            EXPECT_EQ(f[1], c.pl2neo[column][0]) << at;
            EXPECT_EQ(f[2], c.pl2neo[column][1]) << at;
            EXPECT_EQ(f[3], c.dh) << at;
            EXPECT_EQ(f[4], c.dvs) << at;
        }
    }
    // S/PDIF encoding takes a two-speaker output for six speakers.
    status = 16;
    ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatus(TRUE, &status));
    ASSERT_TRUE(CDSPFuncSDK::SetSpkData(4));
    ASSERT_TRUE(CDSPFuncSDK::SetSpeakerChannelIndex(0));
    int f[5] = {};
    CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]);
    EXPECT_EQ(std::vector<int>(f, f + 5), (std::vector<int>{1, 1, 1, 0, 0}));
    ASSERT_TRUE(CDSPFuncSDK::SetSpeakerChannelIndex(1));
    CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]);
    EXPECT_EQ(std::vector<int>(f, f + 5), (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST_F(VMixLoaded, VolumeChangeArrivesAsCallbackMessageOnTheWindowsThread) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Hear;
    wc.lpszClassName = "VMixListener";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "VMixListener", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    g_heard.clear();
    ASSERT_TRUE(CVMixFunc::s_VistaSetAudioCallbackMsg(window));
    const DWORD main = CVMixFunc::GetMainDeviceHandle();
    ASSERT_TRUE(CVMixFunc::s_VistaAddAudioCallback(main));
    int volume = 20;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &volume));
    RunFor(5);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].wParam, WPARAM(0x1001));
    BYTE guid[16] = {};
    ASSERT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(main, 32, guid));
    ASSERT_NE(g_heard[0].lParam, 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(g_heard[0].lParam), guid, 16), 0);

    ASSERT_TRUE(CVMixFunc::s_VistaDeleteAudioCallback(main));
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &volume));
    RunFor(5);
    EXPECT_EQ(g_heard.size(), 1u) << "no notification after the registration is deleted";
    DestroyWindow(window);
}

TEST_F(VMixLoaded, NoLoadAgainAfterRelease) {
    ASSERT_NE(CVMixFunc::GetLib(), nullptr);
    CVMixFunc::Release();
    EXPECT_EQ(CVMixFunc::GetLib(), nullptr);
    int volume = 5;
    EXPECT_FALSE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume));
    EXPECT_EQ(volume, 5);
}

// Only the program's folder is looked at: a copy in the system folder is not loaded.
TEST_F(VMixTest, DllOutsideTheProgramsFolderIsNotLoaded) {
    outside::InstallKessoVmix();
    mmaudio::RefreshEndpoints();
    if (ProgramFolder() == u"C:\\Windows\\System32") GTEST_SKIP();
    EXPECT_EQ(CVMixFunc::GetLib(), nullptr);
    EXPECT_EQ(CVMixFunc::GetMainDeviceHandle(), 0u);
    outside::InstallKessoVmix(ProgramFolder());
    EXPECT_NE(CVMixFunc::GetLib(), nullptr) << "a failed load is tried again";
    EXPECT_NE(CVMixFunc::GetMainDeviceHandle(), 0u);
}

class VMixOnXp : public VMixMachine {
protected:
    MachineOptions Options() const override {
        MachineOptions options = VMixMachine::Options();
        options.os = machine::OsVersion::kXp;
        return options;
    }
};

TEST_F(VMixOnXp, NoWrapperLoadsTheDllAndEndpointChannelsDoNotNarrowTheFunctions) {
    outside::InstallKessoVmix(ProgramFolder());
    EXPECT_EQ(CVMixFunc::GetLib(), nullptr);
    int count = 42;
    EXPECT_EQ(CVMixFunc::s_VistaGetNumberAudioDevices(1, &count, "VEN_"), 0);
    EXPECT_EQ(count, 42);
    ASSERT_TRUE(CDSPFuncSDK::SetSpkData(1));
    int f[5] = {};
    CDspFuncSupport::getAnalogOutput(&f[0], &f[1], &f[2], &f[3], &f[4]);
    EXPECT_EQ(std::vector<int>(f, f + 5), (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST(VMixFormat, GuidThirdGroupLowerCase) {
    const GUID g = {0xABCDEF01, 0xABCD, 0xABCD, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
    DWORD words[4];
    std::memcpy(words, &g, sizeof words);
    EXPECT_EQ(std::string(CVMixFunc::FormatGuid(words)), "{ABCDEF01-ABCD-abcd-ABCD-EF0123456789}");
}

}  // namespace
