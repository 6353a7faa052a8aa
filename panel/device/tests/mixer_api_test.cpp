// The control panel's layer over the Windows mixer, on the card's mixer with the driver started
// (Windows XP): the balance arithmetic, opening by name, the recording source reaching the
// driver's multiplexer, the monitoring switch, the master level at the card's outputs, change
// messages to the window that opened the mixer, and the display names of lines and endpoints.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <ks.h>
#include <ksmedia.h>
#include <wdm.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/device_interfaces.h"
#include "portcls/audio_stack.h"
// The kernel's ASSERT gives way to MFC's for the program's code below.
#undef ASSERT

#include "card_machine.h"
#include "driver_control.h"
#include "mixer_api.h"
#include "mixer_names.h"
#include "mmaudio/audio_service.h"
#include "platform_probes.h"
#include "tone_listener.h"
#include "vt_log.h"
#include "win32/user_mode.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

// ---- The arithmetic alone

TEST(MixerBalance, VolumeAndBalanceToChannelsAndBack) {
    struct Case {
        DWORD volume;
        int balance;
        DWORD left, right;
    };
    const Case toChannels[] = {
        {40000, 50, 40000, 40000}, {40000, 0, 40000, 0},     {40000, 100, 0, 40000},
        {40000, 25, 40000, 20000}, {40000, 75, 20000, 40000}, {65535, 49, 65535, 64224},
        {65535, 51, 64224, 65535}, {3, 33, 3, 1},             {0, 80, 0, 0},
    };
    for (const Case &c : toChannels) {
        DWORD left = 7, right = 7;
        CMixerApi::VolumeToChannels(c.volume, c.balance, &left, &right);
        EXPECT_EQ(left, c.left) << c.volume << " at " << c.balance;
        EXPECT_EQ(right, c.right) << c.volume << " at " << c.balance;
    }
    struct Back {
        DWORD left, right;
        DWORD volume;
        int balance;
    };
    const Back fromChannels[] = {
        {0, 0, 0, 50},         {40000, 40000, 40000, 50}, {40000, 0, 40000, 0},    {0, 40000, 40000, 100},
        {40000, 20000, 40000, 25}, {20000, 40000, 40000, 75}, {3, 1, 3, 17},       {1, 3, 3, 83},
        {65535, 64224, 65535, 49}, {64224, 65535, 65535, 51},
    };
    for (const Back &b : fromChannels) {
        DWORD volume = 7;
        int balance = 7;
        CMixerApi::ChannelsToVolume(b.left, b.right, &volume, &balance);
        EXPECT_EQ(volume, b.volume) << b.left << "/" << b.right;
        EXPECT_EQ(balance, b.balance) << b.left << "/" << b.right;
    }
}

// ---- Names

// The names log what they decide: a machine without the card is enough.
class MixerLineNames : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
};

TEST_F(MixerLineNames, ByComponentTypeForRecordingAndPlayback) {
    struct Case {
        DWORD type;
        const char *system;
        const char *recording;
        const char *playback;
    };
    const Case cases[] = {
        {0x1000, "Spdif In", "SPDIF In", "Spdif In"},
        {0x1000, "Telephone", "Telep", "Telephone"},
        {0x1001, "Digital", "SPDIF In", "-"},
        {0x1002, "Line", "Line In", "Line In"},
        {0x1003, "Front Mic", "Front Mic", "MIC"},
        {0x1003, "front mic", "MIC", "MIC"},
        {0x1003, "Microphone", "MIC", "MIC"},
        {0x1004, "Synth", "SW in", "SW"},
        {0x1005, "CD Player", "CD In", "CD"},
        {0x1008, "Wave", "Wave", "Wave"},
        {0x100A, "Stereo Mix", "Mix", "-"},
        {0x100A, "stereo mix", "stereo mix", "-"},
        {0x100A, "ALT In Long Name", "ALT In Long ", "-"},
        {0x1006, "Speaker", "", ""},
        {0x1007, "Phone", "", ""},
        {0x1009, "Aux", "", ""},
        {0x2000, "Other", "", ""},
    };
    for (const Case &c : cases) {
        CString recording = "old", playback = "old";
        CMixerFunc::getLineNameByType(&recording, 7, c.type, c.system, 0);
        CMixerFunc::getLineNameByType(&playback, 7, c.type, c.system, 1);
        EXPECT_STREQ(recording, c.recording) << std::hex << c.type << " " << c.system;
        EXPECT_STREQ(playback, c.playback) << std::hex << c.type << " " << c.system;
    }
}

TEST_F(MixerLineNames, OnlyTheKnownAnalogLinesAreWanted) {
    struct Case {
        DWORD type;
        const char *system;
        BOOL wanted;
    };
    const Case cases[] = {
        {0x100A, "Stereo Mix", 1}, {0x100A, "stereo", 1}, {0x100A, "AUX", 1},  {0x100A, "Alt In", 1},
        {0x100A, "front mic 2", 1}, {0x100A, "Video", 0}, {0x100A, "Mono Mix", 0}, {0x100A, "Au", 0},
        {0x100A, "", 0},            {0x1002, "Video", 1}, {0x1003, "Anything", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CMixerFunc::IsAnalogLineWanted(c.type, c.system), c.wanted) << std::hex << c.type << " " << c.system;
}

TEST_F(MixerLineNames, EndpointsByFormFactor) {
    struct Case {
        int form;
        const char *system;
        BOOL named;
        const char *name;
    };
    const Case cases[] = {
        {1, "Speakers (Card)", 1, "Speakers"}, {2, "ATAPI cd", 1, "CD In"},   {2, "Line", 1, "Line In"},
        {3, "x", 1, "HP"},                     {4, "Front Mic", 1, "Front Mic"}, {4, "FRONT MIC", 1, "MIC"},
        {5, "x", 1, "Headset"},                {6, "x", 1, "Handset"},       {7, "x", 1, "Digital"},
        {8, "x", 1, "SPDIF In"},               {9, "x", 1, "HDMI"},          {10, "alt in", 1, "ALT"},
        {10, "Stereo Mix", 1, "Mix"},          {10, "AUX", 1, "Aux"},        {10, "cd audio", 1, "CD In"},
        {10, "Video", 0, "old"},               {0, "x", 0, "old"},           {11, "x", 0, "old"},
    };
    for (const Case &c : cases) {
        CString name = "old";
        EXPECT_EQ(CMixerFunc::GetLineNameByFormFactor(c.form, c.system, &name), c.named) << c.form << " " << c.system;
        EXPECT_STREQ(name, c.name) << c.form << " " << c.system;
    }
    EXPECT_TRUE(CMixerFunc::IsSameTextNoCase("Stereo MIX", "stereo mix"));
    EXPECT_FALSE(CMixerFunc::IsSameTextNoCase("Stereo Mix", "Stereo Mix 2"));
}

// The log tells of a name taken from the system name, and only then.
TEST_F(MixerLineNames, AnEndpointNameConvertedFromTheSystemNameIsLogged) {
    EnableDriverIniLog();
    ResetPlatformProbesForNewProcess();  // the switch is read once per process
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "names.log.txt";
    ASSERT_EQ(VtLog::GetInstance()->Open(log.c_str()), 1);
    const struct {
        int form;
        const char *system;
        const char *line;  // null: nothing logged for it
    } cases[] = {
        {2, "ATAPI cd", "ATAPI device, read from sys(ATAPI cd), convert to (CD In) \n"},
        {2, "Line", nullptr},
        {10, "Stereo Mix", "ATAPI device, read from sys(Stereo Mix), convert to (Mix) \n"},
        {10, "Video", nullptr},
        {4, "Front Mic", nullptr},
    };
    for (const auto &c : cases) {
        CString name;
        CMixerFunc::GetLineNameByFormFactor(c.form, c.system, &name);
    }
    const std::string text = ReadFile(log);
    for (const auto &c : cases) {
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << c.line << " in\n" << text;
        else
            EXPECT_EQ(text.find(std::string("read from sys(") + c.system + ")"), std::string::npos) << c.system << " in\n" << text;
    }
}

// ---- On the card's mixer

class MixerApiMachine : public CardMachineTest {
protected:
    virtual std::string Board() const { return "A"; }
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = Board();
        options.os = machine::OsVersion::kXp;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        paneltest::RegisterCardMediaNames();
    }
    void TearDown() override {
        CMixerApi::CloseMixer(&mixer_);
        mmaudio::ResetMixer();
        CardMachineTest::TearDown();
    }

    HMIXER Open(HWND window = NULL) {
        HMIXER mixer = NULL;
        EXPECT_TRUE(CMixerApi::OpenMixerByName(&mixer, window, "AA_Topology"));
        return mixer;
    }
    // The recording line of that component type (and system name, when given).
    DWORD RecordingLine(HMIXER mixer, DWORD type, const char *name = nullptr) {
        int count = 0;
        EXPECT_TRUE(CMixerApi::GetLineControlCount(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &count));
        std::vector<CString> names(count);
        std::vector<DWORD> ids(count, 0xFFFF), types(count, 0);
        EXPECT_TRUE(CMixerApi::GetLineControlInfo(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, count, names.data(),
                                                  ids.data(), types.data()));
        for (int i = 0; i < count; ++i)
            if (types[i] == type && (name == nullptr || names[i] == name)) return ids[i];
        ADD_FAILURE() << "no recording line of type " << std::hex << type << " " << (name ? name : "");
        return 0;
    }
    // The driver's own value of the record multiplexer, as it keeps it in its settings.
    int32_t DriverRecordSource() {
        for (const char16_t *name : {u"RecordSelL", u"RecordSel"}) {
            auto words = DriverSettingWords(name);
            if (!words.empty()) return words[0];
        }
        ADD_FAILURE() << "the driver keeps no record source";
        return -1;
    }
    // A node property of the card's analog topology filter, sent as the audio stack sends it for a
    // program that is not using the mixer.
    NTSTATUS TopologyNodeSet(const GUID &type, ULONG property, LONG value, const GUID *name = nullptr) {
        paneltest::DriverControl control;
        const std::u16string path(control.Path().begin(), control.Path().end());
        std::u16string file;
        void *pdo = machine::DeviceInterfaceList::Current().Resolve(path, &file);
        if (pdo == nullptr) return STATUS_NO_SUCH_DEVICE;
        std::unique_ptr<pcsim::KsFilter> filter;
        NTSTATUS status = pcsim::KsFilter::Open(IoGetAttachedDevice(static_cast<PDEVICE_OBJECT>(pdo)), u"AA_Topology",
                                                &filter);
        if (!NT_SUCCESS(status)) return status;
        const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
        for (ULONG node = 0; node < d->NodeCount; ++node) {
            if (d->Nodes[node].Type == nullptr || !IsEqualGUID(*d->Nodes[node].Type, type)) continue;
            if (name != nullptr && (d->Nodes[node].Name == nullptr || !IsEqualGUID(*d->Nodes[node].Name, *name)))
                continue;
            LONG instance[2] = {0, 0};
            ULONG size = sizeof value;
            return filter->NodeProperty(KSPROPSETID_Audio, property, KSPROPERTY_TYPE_SET, node, instance,
                                        sizeof instance, &value, &size);
        }
        return STATUS_NOT_FOUND;
    }
    std::vector<MSG> Take(HWND window, UINT message) {
        win32::Settle();
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageA(&msg, window, message, message, PM_REMOVE)) taken.push_back(msg);
        return taken;
    }

    HMIXER mixer_ = NULL;
};

TEST_F(MixerApiMachine, OpensTheMixerByNameAndFallsBackToTheFirst) {
    // A 31-character device name: what the capabilities hold of a longer product name.
    const std::string device = "Vantrel Audio Analog Mixer Pro7";
    ASSERT_EQ(device.size(), 31u);
    mmaudio::SetMixerName(u"AB_Topology", device);
    struct Case {
        std::string wanted;
        bool named;
        UINT id;
    };
    std::string lowered = device + " Edition";
    for (char &c : lowered) c = char(tolower(c));
    const Case cases[] = {
        {"", false, 0},                          // no name: the first mixer
        {"AA_Topology", true, 0},
        {device, true, 1},                       // 31 characters: compared whole, ignoring case
        {"VANTREL AUDIO ANALOG MIXER PRO7", true, 1},
        {device + " Edition", true, 1},          // 39 characters: the device name is its prefix
        {lowered, true, 0},                      // ... but case-sensitively: no match, mixer 0
        {"Vantrel Audio Analog Mixer Pro", true, 0},  // 30 characters and not equal
        {"Something else", true, 0},
    };
    for (const Case &c : cases) {
        HMIXER mixer = NULL;
        ASSERT_TRUE(CMixerApi::OpenMixerByName(&mixer, NULL, c.named ? c.wanted.c_str() : nullptr)) << c.wanted;
        UINT id = 99;
        ASSERT_EQ(mixerGetID(HMIXEROBJ(mixer), &id, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
        EXPECT_EQ(id, c.id) << c.wanted;
        EXPECT_TRUE(CMixerApi::CloseMixer(&mixer));
        EXPECT_EQ(mixer, HMIXER(NULL));
    }
    EXPECT_FALSE(CMixerApi::CloseMixer(nullptr));
    HMIXER none = NULL;
    EXPECT_TRUE(CMixerApi::CloseMixer(&none)) << "a cleared handle closes as nothing";
}

TEST_F(MixerApiMachine, RecordSourceByLineIdReachesTheDriversMultiplexer) {
    mixer_ = Open();
    const DWORD mic = RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const DWORD line = RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_LINE);
    const DWORD stereoMix = RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Stereo Mix");

    std::vector<int32_t> seen;
    for (DWORD wanted : {mic, line, stereoMix, mic}) {
        DWORD id = wanted;
        ASSERT_TRUE(CMixerApi::SetRecordSource(mixer_, 1, &id));
        DWORD read = 0xDEAD;
        ASSERT_TRUE(CMixerApi::SetRecordSource(mixer_, 0, &read));
        EXPECT_EQ(read, wanted);
        seen.push_back(DriverRecordSource());
    }
    // Three different sources at the driver; the microphone's twice the same.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
    EXPECT_EQ(seen[0], seen[3]);

    // A line the multiplexer does not offer is refused and nothing changes; so is a null handle.
    DWORD unknown = 0x7777;
    EXPECT_FALSE(CMixerApi::SetRecordSource(mixer_, 1, &unknown));
    DWORD any = mic;
    EXPECT_FALSE(CMixerApi::SetRecordSource(NULL, 1, &any));
    EXPECT_FALSE(CMixerApi::SetRecordSource(NULL, 0, &any));
    EXPECT_EQ(any, mic);
    EXPECT_EQ(DriverRecordSource(), seen[0]);
}

TEST_F(MixerApiMachine, MonitoringSwitchAndAdvancedControlsOfRecordingLines) {
    mixer_ = Open();
    MIXERLINEA lineIn{};
    ASSERT_TRUE(CMixerApi::GetSourceLineInfo(mixer_, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                             RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_LINE), &lineIn));
    for (int value : {1, 0, 1}) {
        int set = value;
        ASSERT_TRUE(CMixerApi::SetMonitoring(mixer_, lineIn, 1, &set));
        int read = -1;
        ASSERT_TRUE(CMixerApi::SetMonitoring(mixer_, lineIn, 0, &read));
        EXPECT_EQ(read, value);
    }
    // The Line In line has the switch and its volume only; the microphone a boost besides.
    EXPECT_FALSE(CMixerApi::HasAdvancedControl(mixer_, lineIn));
    MIXERLINEA mic{};
    ASSERT_TRUE(CMixerApi::GetSourceLineInfo(mixer_, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                             RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE), &mic));
    EXPECT_TRUE(CMixerApi::HasAdvancedControl(mixer_, mic));

    // The Wave line of the recording destination has no switch: 0, the value untouched.
    MIXERLINEA wave{};
    ASSERT_TRUE(CMixerApi::GetSourceLineInfo(mixer_, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                             RecordingLine(mixer_, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), &wave));
    int untouched = 5;
    EXPECT_FALSE(CMixerApi::SetMonitoring(mixer_, wave, 0, &untouched));
    EXPECT_EQ(untouched, 5);
    MIXERLINEA missing{};
    EXPECT_FALSE(CMixerApi::GetSourceLineInfo(mixer_, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 0x7777, &missing));
}

TEST_F(MixerApiMachine, MasterVolumeBalanceAndMuteReachTheCardsOutputs) {
    mixer_ = Open();
    auto listen = [&] {
        return paneltest::ToneListener::Listen(CardController(), [&](DWORD ms) { RunFor(ms); },
                                               paneltest::ToneListener::AnalogDevice());
    };
    DWORD volume = 65535;
    int balance = 50;
    ASSERT_TRUE(CMixerApi::SetMasterVolume(mixer_, 1, &volume, &balance));
    const paneltest::Heard full = listen();
    ASSERT_GT(full.Level(0), 0.01);
    ASSERT_GT(full.Level(1), 0.01);

    // Balance 0: the right channel goes to the bottom of the range, the left stays.
    balance = 0;
    ASSERT_TRUE(CMixerApi::SetMasterVolume(mixer_, 1, &volume, &balance));
    DWORD readVolume = 0;
    int readBalance = -5;
    ASSERT_TRUE(CMixerApi::SetMasterVolume(mixer_, 0, &readVolume, &readBalance));
    EXPECT_EQ(readVolume, 65535u);
    EXPECT_EQ(readBalance, 0);
    const paneltest::Heard left = listen();
    EXPECT_NEAR(paneltest::Ratio(left, full, 0), 1.0, 0.05);
    EXPECT_LT(paneltest::Ratio(left, full, 1), 0.01);

    // Half the range, centred: both sides drop alike.
    volume = 32768;
    balance = 50;
    ASSERT_TRUE(CMixerApi::SetMasterVolume(mixer_, 1, &volume, &balance));
    const paneltest::Heard half = listen();
    EXPECT_LT(paneltest::Ratio(half, full, 0), 0.5);
    EXPECT_NEAR(paneltest::Ratio(half, full, 0), paneltest::Ratio(half, full, 1), 0.02);

    DWORD mute = 1;
    ASSERT_TRUE(CMixerApi::SetMasterMute(mixer_, 1, &mute));
    DWORD readMute = 0;
    ASSERT_TRUE(CMixerApi::SetMasterMute(mixer_, 0, &readMute));
    EXPECT_EQ(readMute, 1u);
    const paneltest::Heard muted = listen();
    EXPECT_LT(muted.Loudest(0), 0.001);

    // A null handle changes nothing and answers 0.
    EXPECT_FALSE(CMixerApi::SetMasterMute(NULL, 1, &mute));
    EXPECT_FALSE(CMixerApi::SetMasterVolume(NULL, 0, &readVolume, &readBalance));
}

TEST_F(MixerApiMachine, ChangesByOtherProgramsArriveAtTheWindowThatOpenedTheMixer) {
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, HWND(NULL));
    mixer_ = Open(window);
    HMIXER silent = NULL;
    ASSERT_TRUE(CMixerApi::OpenMixerByName(&silent, NULL, "AA_Topology"));

    MIXERLINEA speakers{};
    speakers.cbStruct = sizeof speakers;
    speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer_), &speakers, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA mute{};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = speakers.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof mute;
    controls.pamxctrl = &mute;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    Take(window, MM_MIXM_CONTROL_CHANGE);

    // Another program changes the master mute through its own mixer handle: told once.
    {
        win32::ProcessContext other("C:\\Program Files\\Other\\sndvol32.exe");
        paneltest::DriverControl().SetSpeakersMixerControl(MIXERCONTROL_CONTROLTYPE_MUTE, 1, 1);
    }
    auto told = Take(window, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, WPARAM(mixer_));
    EXPECT_EQ(DWORD(told[0].lParam), mute.dwControlID);

    // A program that goes to the driver without the mixer (a KS property through the audio
    // stack): the driver signals the change and the window hears of the line's control.
    ASSERT_EQ(TopologyNodeSet(KSNODETYPE_VOLUME, KSPROPERTY_AUDIO_VOLUMELEVEL, -10 * 65536, &KSAUDFNAME_MASTER_VOLUME),
              STATUS_SUCCESS);
    ASSERT_EQ(TopologyNodeSet(KSNODETYPE_AGC, KSPROPERTY_AUDIO_AGC, 1), STATUS_SUCCESS);
    ASSERT_EQ(TopologyNodeSet(KSNODETYPE_MUX, KSPROPERTY_AUDIO_MUX_SOURCE, 1), STATUS_SUCCESS);
    told = Take(window, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(told.size(), 3u);
    for (const MSG &m : told) EXPECT_EQ(m.wParam, WPARAM(mixer_));
    // The multiplexer is the recording destination's source control.
    MIXERLINEA recording{};
    recording.cbStruct = sizeof recording;
    recording.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer_), &recording, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA mux{};
    controls.dwLineID = recording.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    controls.pamxctrl = &mux;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA volume{};
    controls.dwLineID = speakers.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.pamxctrl = &volume;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(DWORD(told[0].lParam), volume.dwControlID);
    EXPECT_EQ(DWORD(told[2].lParam), mux.dwControlID);
    // The handle opened without a window hears nothing; a failed set tells nobody.
    EXPECT_NE(TopologyNodeSet(KSNODETYPE_MUX, KSPROPERTY_AUDIO_MUX_SOURCE, 99), STATUS_SUCCESS);
    EXPECT_TRUE(Take(window, MM_MIXM_CONTROL_CHANGE).empty());
    CMixerApi::CloseMixer(&silent);
    DestroyWindow(window);
}

}  // namespace
