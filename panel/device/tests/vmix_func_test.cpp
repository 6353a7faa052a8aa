// The endpoint DLL's binding on the started driver: the DLL taken from the program's folder only,
// the card's main speakers endpoint, the endpoint's channels, volume and mute through the facade
// (volume and mute are the driver's: held by it and heard at the card), the recording endpoints'
// monitoring switches, the output rules by channel count, notifications as window messages, and no
// load after Release.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_control.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "tone_listener.h"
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

// The winmm mixer of the card's analog topology, as another program sees the driver's controls.
class CardMixer {
public:
    CardMixer() {
        const int id = mmaudio::MixerIdOfInterface(driver_.Path());
        EXPECT_GE(id, 0);
        if (id < 0 || mixerOpen(&mixer_, UINT(id), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) mixer_ = nullptr;
    }
    ~CardMixer() {
        if (mixer_) mixerClose(mixer_);
    }
    // The first control of that type on the destination line of that component.
    DWORD Get(DWORD destination, DWORD type) { return Details(DestinationLine(destination), type, 0, false); }
    void Set(DWORD destination, DWORD type, DWORD value) { Details(DestinationLine(destination), type, value, true); }
    // The mute of every source line into a destination, by line id.
    std::map<DWORD, DWORD> SourceMutes(DWORD destination) {
        std::map<DWORD, DWORD> mutes;
        MIXERLINEA dest = Line(destination);
        for (DWORD i = 0; i < dest.cConnections; ++i) {
            MIXERLINEA source{};
            source.cbStruct = sizeof source;
            source.dwDestination = dest.dwDestination;
            source.dwSource = i;
            if (mixerGetLineInfoA(HMIXEROBJ(mixer_), &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
                MMSYSERR_NOERROR)
                continue;
            DWORD control = 0;
            if (Control(source.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control))
                mutes[source.dwLineID] = Details(source.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, 0, false);
        }
        return mutes;
    }

private:
    MIXERLINEA Line(DWORD destination) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = destination;
        EXPECT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer_), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
                  MMSYSERR_NOERROR);
        return line;
    }
    DWORD DestinationLine(DWORD destination) { return Line(destination).dwLineID; }
    bool Control(DWORD line, DWORD type, DWORD *id) {
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line;
        controls.dwControlType = type;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        if (mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
            MMSYSERR_NOERROR)
            return false;
        *id = control.dwControlID;
        return true;
    }
    DWORD Details(DWORD line, DWORD type, DWORD value, bool set) {
        DWORD control = 0;
        EXPECT_TRUE(Control(line, type, &control)) << "line " << line << " type " << type;
        DWORD values[2] = {value, value};
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 2 : 1;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = values;
        EXPECT_EQ(set ? mixerSetControlDetails(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER)
                      : mixerGetControlDetailsA(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER),
                  MMSYSERR_NOERROR);
        return std::max(values[0], type == MIXERCONTROL_CONTROLTYPE_VOLUME ? values[1] : 0);
    }

    paneltest::DriverControl driver_;
    HMIXER mixer_ = nullptr;
};

// The driver's 16.16 dB level for a mixer value: 0..65535 spans -96..0 dB.
int32_t MixerLevel(DWORD value) { return int32_t(-96 * 65536 + (96LL * 65536 * value) / 0xFFFF); }

TEST_F(VMixLoaded, MainEndpointVolumeAndMuteAreTheDriversMasterControls) {
    for (int volume : {0, 37, 75, 100}) {
        int v = volume;
        ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &v)) << volume;
        const int32_t level = MixerLevel(DWORD(std::lround(volume / 100.0 * 0xFFFF)));
        EXPECT_EQ(DriverSettingWords(u"MasterVolL").at(0), level) << volume;
        EXPECT_EQ(DriverSettingWords(u"MasterVolR").at(0), level) << volume;
        v = -1;
        ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &v));
        EXPECT_EQ(v, volume);
    }
    for (int mute : {1, 0}) {
        int m = mute;
        ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterMute(TRUE, &m));
        EXPECT_EQ(DriverSettingWords(u"MasterMuteL").at(0), mute);
    }

    // Another program changes the driver's controls: the endpoint reads what the driver holds.
    CardMixer mixer;
    mixer.Set(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME, 0x4000);
    mixer.Set(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE, 1);
    int volume = -1, mute = -1;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume));
    EXPECT_EQ(volume, 25);
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterMute(FALSE, &mute));
    EXPECT_EQ(mute, 1);
    EXPECT_EQ(mixer.Get(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE), 1u);
}

TEST_F(VMixLoaded, EndpointVolumeAndMuteAreHeardAtTheCard) {
    // The analog device's own wave device: the board's first one is its digital output.
    auto listen = [this] {
        return paneltest::ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); },
                                               paneltest::ToneListener::AnalogDevice());
    };
    const paneltest::Heard before = listen();
    ASSERT_GE(before.channels, 2u) << "the tone reached the card";
    EXPECT_NEAR(before.Level(0), paneltest::ToneListener::kToneLevel / std::sqrt(2.0),
                paneltest::ToneListener::kToneLevel * 0.1);

    int volume = 75;  // a quarter down the 96 dB range
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &volume));
    const paneltest::Heard quieter = listen();
    for (unsigned channel : {0u, 1u})
        EXPECT_NEAR(paneltest::Ratio(quieter, before, channel), paneltest::DbToRatio(-24), 0.01) << channel;

    int mute = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetVistaMasterMute(TRUE, &mute));
    EXPECT_LT(listen().Loudest(0), 1e-4) << "silence";
}

// What says whether the driver monitors an input: its monitor switches (kept in "Settings", the
// left channel's name) and
// the mutes of the inputs' lines into the speakers.
using SettingWords = std::function<std::vector<int32_t>(const std::u16string &)>;
std::map<std::string, int> MonitorState(const SettingWords &settingWords, CardMixer &mixer) {
    std::map<std::string, int> state;
    for (const char16_t *name : {u"InputLineInMonitorL", u"InputAuxMonitorL", u"InputCdMonitorL", u"InputMicMonitorL",
                                 u"InputVideoMonitorL", u"InputPhoneMonitorL", u"InputSpdifMonitorL",
                                 u"InputStereoMixMonitorL", u"InputFrontMicMonitorL"}) {
        const std::vector<int32_t> words = settingWords(name);
        if (!words.empty()) state[std::string(name, name + std::char_traits<char16_t>::length(name))] = words[0] & 0xFF;
    }
    for (const auto &[line, mute] : mixer.SourceMutes(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS))
        state["listen " + std::to_string(line)] = mute ? 0 : 1;
    return state;
}

// A recording endpoint's monitoring switch is the driver's: the input's monitor switch where the
// board has one, else its line into the speakers unmuted. It is the endpoint's one unit,
// "Monitoring".
class VMixOnBoard : public VMixLoaded, public ::testing::WithParamInterface<std::string> {
protected:
    MachineOptions Options() const override {
        MachineOptions options = VMixLoaded::Options();
        options.board = GetParam();
        return options;
    }
};

TEST_P(VMixOnBoard, RecordingEndpointsMonitorTheirInputOnTheDriver) {
    CString id;
    ASSERT_TRUE(CDSPFuncSDK::GetHardwareId(&id));
    int count = 0;
    ASSERT_TRUE(CVMixFunc::s_VistaGetNumberAudioDevices(0, &count, id));
    ASSERT_GT(count, 0);
    CardMixer mixer;
    const SettingWords words = [this](const std::u16string &name) { return DriverSettingWords(name); };
    int monitored = 0;
    for (int index = 0; index < count; ++index) {
        DWORD handle = 0;
        ASSERT_TRUE(CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, 0, index, id));
        const std::string name = Name(handle);
        SCOPED_TRACE(name);
        int on = -1;
        int units = -1;
        ASSERT_TRUE(CVMixFunc::s_VistaGetUnitCount(handle, 1, &units));
        // Units after the monitoring switch are the line's other on/off switches.
        auto unitName = [&](int n) {
            char unit[64] = {};
            int word = -1;
            EXPECT_TRUE(CVMixFunc::s_VistaGetUnitName(handle, 1, n, unit, &word)) << n;
            EXPECT_EQ(word, 0) << n;
            return std::string(unit);
        };
        char past[64] = {};
        int pastWord = -1;
        EXPECT_FALSE(CVMixFunc::s_VistaGetUnitName(handle, 1, units, past, &pastWord));
        if (!CVMixFunc::s_VistaSetAudioMonitor(handle, FALSE, &on)) {
            EXPECT_EQ(on, -1) << "kept";
            for (int n = 0; n < units; ++n) EXPECT_NE(unitName(n), "Monitoring") << n;
            continue;
        }
        ++monitored;
        ASSERT_GE(units, 1);
        EXPECT_EQ(unitName(0), "Monitoring");
        for (int n = 1; n < units; ++n) EXPECT_NE(unitName(n), "Monitoring") << n;
        EXPECT_FALSE(CVMixFunc::s_VistaGetUnitCount(handle, 2, &units)) << "group 1 only";

        int toggled = 0;
        for (int enable : {1, 0, 1}) {
            const std::map<std::string, int> before = MonitorState(words, mixer);
            int value = enable;
            ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(handle, TRUE, &value));
            int changed = 0;
            for (const auto &[what, on] : MonitorState(words, mixer)) {
                if (before.count(what) && before.at(what) == on) continue;
                ++changed;
                EXPECT_EQ(on, enable) << what;
            }
            EXPECT_LE(changed, 1) << "only the endpoint's own input";
            toggled += changed;
            value = -1;
            ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(handle, FALSE, &value));
            EXPECT_EQ(value, enable);
            value = -1;
            ASSERT_TRUE(CVMixFunc::s_VistaSetUnitEnable(handle, 1, FALSE, 0, &value));
            EXPECT_EQ(value, enable) << "the unit is the same switch";
        }
        EXPECT_GE(toggled, 2) << "off and on again reach the driver";
        int off = 0;
        ASSERT_TRUE(CVMixFunc::s_VistaSetUnitEnable(handle, 1, TRUE, 0, &off));
        ASSERT_TRUE(CVMixFunc::s_VistaSetAudioMonitor(handle, FALSE, &on));
        EXPECT_EQ(on, 0);
    }
    EXPECT_GT(monitored, 0) << "the card's inputs can be monitored";

    // Playback endpoints have no monitoring switch.
    int on = -1, units = -1;
    const DWORD main = CVMixFunc::GetMainDeviceHandle();
    EXPECT_FALSE(CVMixFunc::s_VistaSetAudioMonitor(main, FALSE, &on));
    EXPECT_EQ(on, -1);
    ASSERT_TRUE(CVMixFunc::s_VistaGetUnitCount(main, 1, &units));
    EXPECT_EQ(units, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, VMixOnBoard, ::testing::ValuesIn(paneltest::BoardNames()), [](const auto &info) {
    std::string name = info.param;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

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
