// The model of the card's mixer lines on the started driver: the Windows mixer's lines before
// Vista (kept and dropped lines, the microphone and the stereo mix, monitoring switches, the
// microphone level and the recording source at the driver) on a table of boards, and the card's
// endpoints from Vista on (at most 30 kept).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "card_endpoints.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "mixer_api.h"
#include "mixer_names.h"
#include "mixer_support.h"
#include "mmaudio/audio_service.h"
#include "outside.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"
#include "wide_topology.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

class MixerSupportMachine : public CardMachineTest, public ::testing::WithParamInterface<std::string> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam();
        options.os = machine::OsVersion::kXp;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        paneltest::RegisterCardMediaNames();
    }
    void TearDown() override {
        CMixerSupport::ReleaseInstance();
        mmaudio::ResetMixer();
        CardMachineTest::TearDown();
    }
    // The recording lines of the card's mixer as the mixer lists them: {short name, type, id}.
    struct Listed {
        std::string name;
        DWORD type;
        DWORD id;
    };
    std::vector<Listed> MixerRecordingLines() {
        HMIXER mixer = NULL;
        std::vector<Listed> lines;
        EXPECT_TRUE(CMixerApi::OpenMixerByName(&mixer, NULL, NULL));
        int count = 0;
        EXPECT_TRUE(CMixerApi::GetLineControlCount(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &count));
        std::vector<CString> names(count);
        std::vector<DWORD> ids(count), types(count);
        EXPECT_TRUE(CMixerApi::GetLineControlInfo(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, count, names.data(),
                                                  ids.data(), types.data()));
        for (int i = 0; i < count; ++i) lines.push_back({std::string(names[i]), types[i], ids[i]});
        CMixerApi::CloseMixer(&mixer);
        return lines;
    }
    int32_t DriverRecordSource() {
        for (const char16_t *name : {u"RecordSelL", u"RecordSel"}) {
            auto words = DriverSettingWords(name);
            if (!words.empty()) return words[0];
        }
        return -1;
    }
};

TEST_P(MixerSupportMachine, KeepsTheWantedLinesAndPicksTheMicrophoneAndTheStereoMix) {
    const std::vector<Listed> listed = MixerRecordingLines();
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->GetMixerHandle(), HMIXER(NULL));

    // Expected from the mixer's own list: unwanted analog lines drop out and leave no gap; the last
    // microphone and the last stereo mix are the picks.
    int kept = 0, mic = -1, stereoMix = -1;
    for (const Listed &l : listed) {
        if (!CMixerFunc::IsAnalogLineWanted(l.type, l.name.c_str())) continue;
        SCOPED_TRACE(l.name);
        EXPECT_EQ(model->GetRecordLineId(kept), l.id);
        EXPECT_STREQ(model->GetRecordSystemName(kept), l.name.c_str());
        CString display;
        CMixerFunc::getLineNameByType(&display, l.id, l.type, l.name.c_str(), 0);
        EXPECT_STREQ(model->GetRecordName(kept), display);
        if (l.type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) mic = kept;
        if (l.type == MIXERLINE_COMPONENTTYPE_SRC_ANALOG && l.name.find("Stereo") != std::string::npos) stereoMix = kept;
        ++kept;
    }
    EXPECT_EQ(model->GetRecordCount(), kept);
    EXPECT_EQ(model->m_nMicLine, mic);
    EXPECT_EQ(model->m_nStereoMixLine, stereoMix);
    ASSERT_GE(model->m_nMicLine, 0);

    // Board A's inputs by name: the stereo mix is kept and shown as "Mix", the video input is not.
    if (GetParam() == "A") {
        EXPECT_LT(kept, int(listed.size())) << "the Video line is dropped";
        ASSERT_GE(model->m_nStereoMixLine, 0);
        EXPECT_STREQ(model->GetRecordName(model->m_nStereoMixLine), "Mix");
        for (int i = 0; i < model->GetRecordCount(); ++i) EXPECT_STRNE(model->GetRecordSystemName(i), "Video");
    }
    // Playback: the speakers' Wave line.
    ASSERT_GE(model->GetWaveOutLine(), 0);
    EXPECT_STREQ(model->GetPlaybackName(model->GetWaveOutLine()), "Wave");
}

TEST_P(MixerSupportMachine, RecordSourceByIndexReachesTheDriver) {
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_GE(model->m_nMicLine, 0);
    const int count = model->GetRecordCount();
    EXPECT_FALSE(model->SetRecordSourceIndex(-1));
    EXPECT_FALSE(model->SetRecordSourceIndex(count));

    ASSERT_TRUE(model->SelectMicAsRecordSource());
    const int32_t micAtDriver = DriverRecordSource();
    EXPECT_TRUE(model->IsMicSelected());
    int index = -1;
    ASSERT_TRUE(model->GetRecordSourceIndex(&index));
    EXPECT_EQ(index, model->m_nMicLine);
    EXPECT_FALSE(model->IsStereoMixSelected());

    const int other = model->m_nMicLine == 0 ? 1 : 0;
    ASSERT_TRUE(model->SetRecordSourceIndex(other));
    EXPECT_NE(DriverRecordSource(), micAtDriver);
    ASSERT_TRUE(model->GetRecordSourceIndex(&index));
    EXPECT_EQ(index, other);
    int selected = 1;
    ASSERT_TRUE(model->SelectMicLine(0, &selected));
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(model->IsMicSelected());

    if (model->m_nStereoMixLine >= 0) {
        ASSERT_TRUE(model->SetRecordSourceIndex(model->m_nStereoMixLine));
        EXPECT_TRUE(model->IsStereoMixSelected());
    }
    int saved = 99;
    EXPECT_TRUE(model->SetSavedRecordSource(&saved, 0));
    EXPECT_EQ(saved, -1);
    saved = 3;
    EXPECT_TRUE(model->SetSavedRecordSource(&saved, 1));
    saved = 0;
    EXPECT_TRUE(model->SetSavedRecordSource(&saved, 0));
    EXPECT_EQ(saved, 3);
}

TEST_P(MixerSupportMachine, MicrophoneLevelInPercentOfTheMixersRange) {
    EnableDriverIniLog();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string logPath = std::string(temp) + "mixer.log.txt";
    ASSERT_EQ(VtLog::GetInstance()->Open(logPath.c_str()), 1);
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_GE(model->m_nMicLine, 0);
    int volume = 37;
    ASSERT_TRUE(model->SetMicVolume(1, &volume));
    // What was written: 37 x 65535 / 100, on both channels of the centred line.
    EXPECT_NE(ReadFile(logPath).find("nVolume :24247 Bal:50 24247 24247\n"), std::string::npos) << ReadFile(logPath);
    // The level the driver holds, read through another handle: 37 x 65535 / 100 = 24247 as the
    // driver's range rounds it.
    HMIXER mixer = NULL;
    ASSERT_TRUE(CMixerApi::OpenMixerByName(&mixer, NULL, NULL));
    DWORD level = 0;
    int balance = 0;
    ASSERT_TRUE(CMixerApi::SetLineControlVolume(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 0,
                                                model->GetRecordLineId(model->m_nMicLine), &level, &balance));
    int read = -1;
    ASSERT_TRUE(model->SetMicVolume(0, &read));
    EXPECT_EQ(read, int(level * 100 / 65535));
    EXPECT_NEAR(double(level), 24247.0, 65535.0 / 96.0) << "within a decibel step of the driver's range";

    CMixerApi::CloseMixer(&mixer);
}

TEST_P(MixerSupportMachine, MonitoringSwitchesAreSavedSwitchedOffAndRestored) {
    CMixerSupport *model = CMixerSupport::GetInstance();
    const int count = model->GetRecordCount();
    ASSERT_GT(count, 0);
    int present = 0;
    for (int i = 0; i < count; ++i) present += model->HasMonitorSwitch(i) ? 1 : 0;
    if (present == 0) GTEST_SKIP() << "no monitoring switch on this board";

    std::vector<int> on(CMixerSupport::kMaxLines, 1), off(CMixerSupport::kMaxLines, 0), got(CMixerSupport::kMaxLines, -1);
    EXPECT_EQ(model->SetMonitorStates(1, on.data()), count);
    EXPECT_TRUE(model->RefreshMonitorStates());
    EXPECT_EQ(model->SetMonitorStates(0, got.data()), count);
    for (int i = 0; i < count; ++i)
        if (model->HasMonitorSwitch(i)) {
            EXPECT_EQ(got[i], 1) << i;
        }
    EXPECT_EQ(model->SetMonitorStates(1, off.data()), count);
    EXPECT_FALSE(model->RefreshMonitorStates());
}

INSTANTIATE_TEST_SUITE_P(Boards, MixerSupportMachine, ::testing::ValuesIn(paneltest::BoardNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A mixer wider than the model: 35 sources into the speakers and into a 35-way recording
// multiplexer. The model looks at the first 30 lines only; of those, the Video line drops out and
// its slot goes to the next line.
class MixerSupportWide : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        options.os = machine::OsVersion::kXp;
        return options;
    }
    static std::vector<paneltest::WideInput> Inputs() {
        std::vector<paneltest::WideInput> inputs;
        for (int i = 0; i < 35; ++i) inputs.push_back({false, "Aux " + std::to_string(i)});
        inputs[3] = {false, "Video"};
        inputs[5] = {true, "Mic A"};
        inputs[8] = {false, "Stereo Mix"};
        inputs[20] = {true, "Front Mic"};
        inputs[25] = {false, "Stereo Mix 2"};
        inputs[32] = {false, "Stereo Mix 3"};
        inputs[33] = {true, "Mic B"};
        return inputs;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        card_ = std::make_unique<paneltest::WideTopologyCard>(Inputs());
        ASSERT_TRUE(card_->Started());
    }
    void TearDown() override {
        CMixerSupport::ReleaseInstance();
        mmaudio::ResetMixer();
        card_.reset();
        CardMachineTest::TearDown();
    }
    std::unique_ptr<paneltest::WideTopologyCard> card_;
};

TEST_F(MixerSupportWide, KeepsTheFirstThirtyLinesAndTheLastMicrophoneAndStereoMixAmongThem) {
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetRecordCount(), 29);
    EXPECT_EQ(model->GetPlaybackCount(), 29);
    EXPECT_EQ(model->GetWaveOutLine(), -1);
    EXPECT_STREQ(model->GetRecordSystemName(3), "Aux 4") << "the Video line's slot goes to the next line";
    EXPECT_STREQ(model->GetRecordSystemName(28), "Aux 29");
    EXPECT_EQ(model->m_nMicLine, 19);
    EXPECT_STREQ(model->GetRecordName(19), "Front Mic");
    EXPECT_STREQ(model->GetRecordName(4), "MIC");
    EXPECT_EQ(model->m_nStereoMixLine, 24);
    EXPECT_STREQ(model->GetRecordName(7), "Mix");
    EXPECT_STREQ(model->GetRecordName(24), "Mix");
    EXPECT_STREQ(model->GetRecordName(0), "Aux 0");
    // Playback lines are named as recording lines are.
    EXPECT_STREQ(model->GetPlaybackName(19), "Front Mic");
    EXPECT_STREQ(model->GetPlaybackName(7), "Mix");
    EXPECT_EQ(model->GetRecordLineId(29), 0u);
    EXPECT_FALSE(model->RefreshMonitorStates()) << "no line has a monitoring switch";
    int states[CMixerSupport::kMaxLines] = {};
    EXPECT_EQ(model->SetMonitorStates(0, states), 29);
}

TEST_F(MixerSupportWide, SelectsAnyOfTheMultiplexersThirtyFiveInputs) {
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_TRUE(model->SelectMicAsRecordSource());
    EXPECT_EQ(card_->SelectedInput(), 21ul);
    EXPECT_TRUE(model->IsMicSelected());
    ASSERT_TRUE(model->SetRecordSourceIndex(28));
    EXPECT_EQ(card_->SelectedInput(), 30ul);
    int index = -1;
    ASSERT_TRUE(model->GetRecordSourceIndex(&index));
    EXPECT_EQ(index, 28);
    ASSERT_TRUE(model->SetRecordSourceIndex(model->m_nStereoMixLine));
    EXPECT_EQ(card_->SelectedInput(), 26ul);
    EXPECT_TRUE(model->IsStereoMixSelected());
    EXPECT_FALSE(model->IsMicSelected());

    // An input past the model's lines, chosen by another program: no index matches.
    HMIXER mixer = NULL;
    ASSERT_TRUE(CMixerApi::OpenMixerByName(&mixer, NULL, NULL));
    CString names[35];
    DWORD ids[35] = {}, types[35] = {};
    ASSERT_TRUE(CMixerApi::GetLineControlInfo(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 35, names, ids, types));
    EXPECT_STREQ(names[33], "Mic B");
    DWORD beyond = ids[33];
    ASSERT_TRUE(CMixerApi::SetRecordSource(mixer, 1, &beyond));
    EXPECT_EQ(card_->SelectedInput(), 34ul);
    index = -1;
    EXPECT_FALSE(model->GetRecordSourceIndex(&index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(model->IsStereoMixSelected());
    CMixerApi::CloseMixer(&mixer);
}

// From Vista on: the card's endpoints, at most 30 of what the endpoint DLL reports.
class MixerSupportVista : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = machine::OsVersion::kSeven;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        outside::InstallKessoVmix(paneltest::ProgramFolder());
    }
    void TearDown() override {
        CMixerSupport::ReleaseInstance();
        CVistaKaraoakeFunc::ReleaseInstance();
        CVMixFunc::Release();
        outside::ResetVtDevice();
        CoUninitialize();
        CardMachineTest::TearDown();
    }
};

TEST_F(MixerSupportVista, KeepsThirtyEndpointsAndNoneOfTheLegacyPaths) {
    // 35 recording endpoints of the card; the microphone lies beyond the 30 kept.
    for (int i = 0; i < 35; ++i) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "{5e5e5e5e-0000-0000-0000-%012d}", i);
        paneltest::AddCardEndpoint(HardwareId(), paneltest::CardEndpoint{0, guid, "wi_wave", i == 32 ? 4u : 2u,
                                                                         i == 32 ? "Microphone" : "Line", "Wave"});
    }
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetRecordEndpointCount(), 30);
    EXPECT_EQ(model->m_nMicLine, -1);
    EXPECT_EQ(model->GetMixerHandle(), HMIXER(NULL));
    int volume = 50;
    EXPECT_FALSE(model->SetMicVolume(1, &volume));
    EXPECT_FALSE(model->SetRecordSourceIndex(0));
    int index = 7;
    EXPECT_FALSE(model->GetRecordSourceIndex(&index));
    EXPECT_EQ(index, 7);
    int selected = 0;
    EXPECT_FALSE(model->SelectMicLine(1, &selected));
}

// Which of the two is the recording source is Windows' default recording endpoint.
TEST_F(MixerSupportVista, SelectionIsTheDefaultRecordingEndpoint) {
    mmaudio::RefreshEndpoints();
    paneltest::AddCardEndpoint(HardwareId(), paneltest::CardEndpoint{0, "{5e5e5e5e-0000-0000-0000-000000000001}",
                                                                     "aa_wave", 10, "Stereo Mix", "AA_Wave"});
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_GE(model->m_nMicLine, 0);
    ASSERT_GE(model->m_nStereoMixLine, 0);
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    ASSERT_TRUE(karaoke->SetStereoMixAsDefault());
    EXPECT_TRUE(model->IsStereoMixSelected());
    EXPECT_FALSE(model->IsMicSelected());
    ASSERT_TRUE(karaoke->SetMicAsDefault());
    EXPECT_FALSE(model->IsStereoMixSelected());
    EXPECT_TRUE(model->IsMicSelected());
    // The multiplexer paths are the Windows mixer's only.
    int selected = 1;
    EXPECT_FALSE(model->SelectMicLine(0, &selected));
    EXPECT_FALSE(model->SelectMicAsRecordSource());
}

// The microphone endpoint's level: a value already there is not written again.
TEST_F(MixerSupportVista, MicrophoneLevelIsWrittenOnlyWhenItChanges) {
    mmaudio::RefreshEndpoints();
    CMixerSupport *model = CMixerSupport::GetInstance();
    ASSERT_GE(model->m_nMicLine, 0);
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(CVMixFunc::s_VistaSetAudioCallbackMsg(window));
    ASSERT_TRUE(CVMixFunc::s_VistaAddAudioCallback(model->GetRecordEndpoint(model->m_nMicLine)));
    auto written = [&] {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, window, 0x3D39, 0x3D39, PM_REMOVE)) ++count;
        return count;
    };
    written();
    int volume = 40;
    ASSERT_TRUE(model->SetMicVolume(1, &volume));
    EXPECT_EQ(written(), 1);
    int read = -1;
    ASSERT_TRUE(model->SetMicVolume(0, &read));
    EXPECT_EQ(read, 40);
    ASSERT_TRUE(model->SetMicVolume(1, &volume));
    EXPECT_EQ(written(), 0) << "the same level again is not written";
    volume = 41;
    ASSERT_TRUE(model->SetMicVolume(1, &volume));
    EXPECT_EQ(written(), 1);
    DestroyWindow(window);
}

}  // namespace
