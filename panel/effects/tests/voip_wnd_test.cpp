// The voice-chat page in the program's main window on the started card: the layout by what the
// driver offers, echo cancellation switched on and off from the page (what it changes on the card
// and what comes back, on both ways back), the switch made elsewhere, and the faults around the
// temporary parameter file.
#include <gtest/gtest.h>
#include <vtdevice.h>

#include <cstring>
#include <functional>

#include "app_mode_settings.h"
#include "mixer_names.h"
#include "mmaudio/audio_service.h"
#include "mixer_support.h"
#include "modal_script.h"
#include "panels_fixture.h"
#include "setting_pages.h"
#include "vista_karaoake_func.h"
#include "voip_wnd.h"

namespace {

using paneltest::Heard;
using paneltest::ToneListener;

const char kTempParams[] = "C:\\Users\\User\\AppData\\Local\\Temp\\vtui_dev_cur_params.dat";
class VoipPageTest : public paneltest::PanelsTest {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }

    void SetUp() override {
        settings_ = "[CUSTOMER]\r\nSHOW_AEC_NOTICE=0\r\n";
        PanelsTest::SetUp();
        if (HasFatalFailure()) return;
        paneltest::RegisterCardMediaNames();
        char mixer[260] = {};
        if (CDriverInstance2::GetInstance()->VTSUP_W_GetMixerDeviceName(mixer)) theApp.m_strMixerDeviceName = mixer;
        paneltest::ResetModalScript();
        ::DeleteFileA(kTempParams);
    }
    void TearDown() override {
        page_ = nullptr;
        ::SetFileAttributesA(kTempParams, FILE_ATTRIBUTE_NORMAL);
        ::RemoveDirectoryA(kTempParams);
        ::DeleteFileA(kTempParams);
        PanelsTest::TearDown();
        CMixerSupport::ReleaseInstance();
        CVistaKaraoakeFunc::ReleaseInstance();
        mmaudio::ResetMixer();
    }

    CDriverInstance2 *Driver() const { return CDriverInstance2::GetInstance(); }

    // Builds and shows the main window and chooses the voice-chat tab; the page.
    CVoipWnd *OpenPage() {
        Build();
        if (HasFatalFailure()) return nullptr;
        theApp.m_pMainWnd = main_;
        ::ShowWindow(hwnd_, SW_SHOW);
        Run();
        HWND tab = ::GetDlgItem(hwnd_, IDC_TAB_FIRST + kTabVoip);
        EXPECT_NE(tab, HWND(NULL)) << "the voice-chat tab";
        if (!tab) return nullptr;
        RECT r{};
        ::GetClientRect(tab, &r);
        user::Click(tab, r.right / 2, r.bottom / 2);
        Run();
        page_ = dynamic_cast<CVoipWnd *>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd_, int(kVoipPageId))));
        EXPECT_NE(page_, nullptr) << "selected tab " << main_->GetSettingContainer()->GetSelectedKey() << " page window "
                                  << ::GetDlgItem(hwnd_, int(kVoipPageId)) << " visible " << ::IsWindowVisible(tab);
        return page_;
    }
    HWND Control(int id) const { return page_ ? ::GetDlgItem(page_->GetSafeHwnd(), id) : nullptr; }
    RECT ControlRect(int id) const {
        RECT r{};
        HWND child = Control(id);
        if (!child) return r;
        ::GetWindowRect(child, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(page_->GetSafeHwnd(), &a);
        ::ScreenToClient(page_->GetSafeHwnd(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    void Click(int id) {
        HWND child = Control(id);
        ASSERT_NE(child, HWND(NULL)) << "control " << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, r.right / 2, r.bottom / 2);
        Run();
    }
    void Run(DWORD ms = 50) {
        user::RunUntilIdle();
        RunFor(ms);
        user::RunUntilIdle();
    }
    void WhenModal(const char *title, std::function<void(HWND)> script) {
        paneltest::WhenModal(title, std::move(script));
    }

    int Aec() const {
        int on = -1;
        EXPECT_TRUE(Driver()->GetAECEnable(&on));
        return on;
    }
    int Calvira() const {
        int on = -1;
        EXPECT_TRUE(Driver()->VTSUP_W_GetCalviraEnable(&on));
        return on;
    }
    int EqEnable() const {
        int on = -1;
        EXPECT_TRUE(Driver()->VTSUP_W_GetEqEnable(&on));
        return on;
    }
    int EnvironmentEnable() const {
        int on = -1;
        EXPECT_TRUE(Driver()->VTSUP_W_GetEnvironmentEnable(&on));
        return on;
    }
    int SpeakerLevel(int speaker) const {
        int level = 99;
        EXPECT_TRUE(Driver()->VTSUP_W_GetSpkLoudness(speaker, &level));
        return level;
    }
    bool ModeButtonsEnabled() const { return ::IsWindowEnabled(::GetDlgItem(hwnd_, IDC_MAIN_MODE_MOVIE)) != FALSE; }
    static bool FileExists(const char *path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

    // The whole of the driver's settings as the parameter file keeps them.
    std::string Snapshot(const char *name) {
        const std::string path = std::string("C:\\Users\\User\\AppData\\Roaming\\") + name;
        EXPECT_TRUE(Driver()->SaveParamsFile(path.c_str()));
        return ReadFile(path);
    }
    // A recording line other than the microphone made the recording source; its index.
    int SelectLineInput() {
        CMixerSupport *mixer = CMixerSupport::GetInstance();
        for (int i = 0; i < mixer->GetRecordCount(); ++i) {
            if (i == mixer->m_nMicLine || i == mixer->m_nStereoMixLine) continue;
            if (!mixer->SetRecordSourceIndex(i)) continue;
            int mic = 1;
            mixer->SelectMicLine(FALSE, &mic);
            if (!mic) return i;
        }
        ADD_FAILURE() << "no recording line besides the microphone";
        return -1;
    }
    int RecordSource() {
        int index = -1;
        EXPECT_TRUE(CMixerSupport::GetInstance()->GetRecordSourceIndex(&index));
        return index;
    }
    // The user's set-up the page must give back: six speakers, automatic volume on, a speaker
    // level the Hi-Fi preset does not have, the line input recording.
    int ArrangeUserSetup() {
        EXPECT_TRUE(CDspFuncSupport::setAnalogOutput(3));
        EXPECT_TRUE(Driver()->VTSUP_W_SetCalviraEnable(1));
        EXPECT_TRUE(Driver()->VTSUP_W_SetSpkLoudness(4, -9));
        EXPECT_TRUE(Driver()->VTSUP_W_SetEqEnable(1));
        EXPECT_TRUE(Driver()->VTSUP_W_SetEnvironmentEnable(0));
        return SelectLineInput();
    }

    CVoipWnd *page_ = nullptr;
};

// ---- Layout by what the driver offers --------------------------------------------------------------

struct LayoutCase {
    const char *name;
    bool micArray;
    RECT aecBox, label, slider, value;
};

class VoipLayout : public VoipPageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(VoipLayout, ControlsStandWhereTheOfferedSwitchesPutThem) {
    const LayoutCase &c = GetParam();
    if (c.micArray)
        ASSERT_TRUE(Driver()->SetMicrophoneArrayEnable(0));
    else
        outside::SetVtInterfaceAbsent(IID_IVtMicArray, true);
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_EQ(page_->IsMicArraySupported(), c.micArray ? TRUE : FALSE);
    EXPECT_EQ(Control(IDC_VOIP_MIC_ARRAY) != nullptr, c.micArray);
    if (c.micArray) {
        const RECT array = ControlRect(IDC_VOIP_MIC_ARRAY);
        EXPECT_EQ(array.top, 50);
        EXPECT_EQ(array.left, 10);
    }
    const RECT aec = ControlRect(IDC_VOIP_AEC);
    EXPECT_EQ(aec.left, c.aecBox.left);
    EXPECT_EQ(aec.top, c.aecBox.top);
    EXPECT_EQ(aec.right, c.aecBox.right);
    EXPECT_EQ(aec.bottom, c.aecBox.bottom);
    const RECT label = page_->GetVolumeLabelRect(), value = page_->GetVolumeValueRect();
    EXPECT_EQ(std::memcmp(&label, &c.label, sizeof label), 0) << label.left << "," << label.top;
    EXPECT_EQ(std::memcmp(&value, &c.value, sizeof value), 0) << value.left << "," << value.top;
    const RECT slider = ControlRect(IDC_VOIP_MIC_VOLUME);
    EXPECT_EQ(slider.left, c.slider.left);
    EXPECT_EQ(slider.top, c.slider.top);
}

INSTANTIATE_TEST_SUITE_P(Offers, VoipLayout,
                         ::testing::Values(LayoutCase{"ArrayAndAec", true, {10, 80, 28, 98}, {18, 160, 118, 182},
                                                      {18, 182, 143, 207}, {148, 182, 172, 196}},
                                           LayoutCase{"AecAlone", false, {10, 50, 28, 68}, {18, 130, 118, 152},
                                                      {18, 152, 143, 177}, {148, 152, 172, 166}}),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

// ---- Echo cancellation on and off ------------------------------------------------------------------

TEST_F(VoipPageTest, OnSetsTheCardUpForVoiceChatAndOffGivesBackExactlyWhatTheUserHad) {
    const int lineInput = ArrangeUserSetup();
    ASSERT_GE(lineInput, 0);
    ASSERT_NE(OpenPage(), nullptr);
    const std::string before = Snapshot("before.dat");
    const Heard heardBefore = PlayTone();
    ASSERT_GT(heardBefore.Level(0), ToneListener::kToneLevel / 4) << "the tone is heard";

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 1) << "the driver's echo cancellation";
    EXPECT_TRUE(page_->IsAECChecked());
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 1) << "two speakers";
    EXPECT_EQ(Calvira(), 0);
    int mic = 0;
    CMixerSupport::GetInstance()->SelectMicLine(FALSE, &mic);
    EXPECT_TRUE(mic) << "the microphone records";
    EXPECT_TRUE(FileExists(kTempParams)) << "the user's settings kept for the way back";
    EXPECT_FALSE(ModeButtonsEnabled()) << "the main window's DSP controls are off while AEC is on";
    EXPECT_EQ(EqEnable(), 0) << "the Hi-Fi preset is in force";

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 0);
    EXPECT_FALSE(page_->IsAECChecked());
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 3) << "six speakers again";
    EXPECT_EQ(Calvira(), 1);
    EXPECT_EQ(RecordSource(), lineInput) << "the line input records again";
    EXPECT_EQ(SpeakerLevel(4), -9);
    EXPECT_EQ(EqEnable(), 1);
    EXPECT_TRUE(ModeButtonsEnabled());
    EXPECT_FALSE(FileExists(kTempParams)) << "the temporary file goes once loaded";
    EXPECT_EQ(Snapshot("after.dat"), before) << "every driver setting as before";
    const Heard heardAfter = PlayTone();
    for (unsigned ch = 0; ch < 8; ++ch)
        EXPECT_NEAR(heardAfter.Level(ch), heardBefore.Level(ch), ToneListener::kToneLevel * 0.02) << "channel " << ch;
}

TEST_F(VoipPageTest, WithAnApplicationModeTheModeIsLeftAndComesBackWithoutATemporaryFile) {
    ArrangeUserSetup();
    ASSERT_NE(OpenPage(), nullptr);
    theApp.SetAppMode(kAppModeGame);
    Run();
    ASSERT_EQ(ReadAppModeSetting(), kAppModeGame);

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 1);
    EXPECT_EQ(ReadAppModeSetting(), kAppModeNone) << "the mode is left";
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    EXPECT_FALSE(FileExists(kTempParams)) << "nothing written with a mode to come back to";

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 0);
    EXPECT_EQ(ReadAppModeSetting(), kAppModeGame) << "the mode comes back";
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeGame);
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 3);
    EXPECT_EQ(Calvira(), 1);
    EXPECT_FALSE(FileExists(kTempParams));
}

TEST_F(VoipPageTest, FoundOnAtStartUpSwitchingOffLosesNothingTheUserHad) {
    ArrangeUserSetup();
    ASSERT_TRUE(Driver()->SetAECEnable(1));
    const std::string before = Snapshot("before.dat");
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_TRUE(page_->IsAECChecked());
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 1) << "set up for voice chat as if switched on here";
    EXPECT_FALSE(ModeButtonsEnabled());

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 0);
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 3);
    EXPECT_EQ(Calvira(), 1);
    EXPECT_EQ(SpeakerLevel(4), -9);
    EXPECT_EQ(Snapshot("after.dat"), before);
}

TEST_F(VoipPageTest, ADspChangeElsewhereSwitchesOffWithoutRestoringAndTheChangeStays) {
    ArrangeUserSetup();
    ASSERT_NE(OpenPage(), nullptr);
    Click(IDC_VOIP_AEC);
    ASSERT_EQ(Aec(), 1);
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
    Run();
    EXPECT_EQ(Aec(), 0);
    EXPECT_FALSE(page_->IsAECChecked());
    EXPECT_TRUE(ModeButtonsEnabled());
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 1) << "what AEC changed stays";

    // A recording-source change the main window hears ends it the same way.
    Click(IDC_VOIP_AEC);
    ASSERT_EQ(Aec(), 1);
    CDevEventInstance::GetInstance()->NotifyChangeRecordSource(NULL, 0);
    Run();
    EXPECT_EQ(Aec(), 0);
    EXPECT_FALSE(page_->IsAECChecked());
}

TEST_F(VoipPageTest, TheVolumeSliderMovesTheMicrophoneOnlyWhileAecIsOn) {
    ASSERT_NE(OpenPage(), nullptr);
    CMySlider *slider = dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(Control(IDC_VOIP_MIC_VOLUME)));
    ASSERT_NE(slider, nullptr);
    const int before = page_->GetMicVolume();
    const CPoint from = slider->m_rcThumb.CenterPoint();
    auto dragTo = [&](double f) {
        const CPoint at = slider->m_rcThumb.CenterPoint();
        POINT to{slider->m_rcTravel.left + int(f * (slider->m_rcTravel.right - slider->m_rcTravel.left)), at.y};
        user::Drag(slider->GetSafeHwnd(), at, to, 6);
        Run();
    };
    dragTo(before > 50 ? 0.1 : 0.9);
    EXPECT_EQ(page_->GetMicVolume(), before) << "held while AEC is off";
    EXPECT_EQ(slider->m_rcThumb.CenterPoint(), from);

    Click(IDC_VOIP_AEC);
    dragTo(before > 50 ? 0.1 : 0.9);
    int volume = -1;
    ASSERT_TRUE(CMixerSupport::GetInstance()->SetMicVolume(FALSE, &volume));
    EXPECT_NE(volume, before) << "the card's microphone level moved";
    EXPECT_EQ(page_->GetMicVolume(), volume);
}

TEST_F(VoipPageTest, ACancelledNoticeChangesNothing) {
    settings_ = "[CUSTOMER]\r\nSHOW_AEC_NOTICE=1\r\n";
    WriteFile(kSettingsFile, settings_);
    ArrangeUserSetup();
    ASSERT_NE(OpenPage(), nullptr);
    const std::string before = Snapshot("before.dat");
    WhenModal("Notice", [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    Click(IDC_VOIP_AEC);
    EXPECT_TRUE(paneltest::ModalScriptRan()) << "the notice was shown";
    EXPECT_EQ(Aec(), 0);
    EXPECT_FALSE(page_->IsAECChecked());
    EXPECT_EQ(Snapshot("after.dat"), before);
    EXPECT_FALSE(FileExists(kTempParams));
}

// ---- The temporary parameter file --------------------------------------------------------------------

TEST_F(VoipPageTest, AFailedSaveKeepsTheUserSettingsInsteadOfApplyingThePreset) {
    ArrangeUserSetup();
    ASSERT_NE(OpenPage(), nullptr);
    // A folder where the file should go: the save cannot be made.
    ASSERT_TRUE(::CreateDirectoryA(kTempParams, NULL));
    const std::string before = Snapshot("before.dat");

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 1);
    EXPECT_EQ(EqEnable(), 1) << "without a copy the preset does not overwrite the user's settings";
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 1);

    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 0);
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 3);
    EXPECT_EQ(Calvira(), 1);
    EXPECT_EQ(Snapshot("after.dat"), before);
}

TEST_F(VoipPageTest, APlantedFileIsNeverLoaded) {
    ArrangeUserSetup();
    // Someone else's settings in the shared temporary folder, which this run cannot replace.
    ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentEnable(1));
    ASSERT_TRUE(Driver()->SaveParamsFile(kTempParams));
    ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentEnable(0));
    ASSERT_TRUE(::SetFileAttributesA(kTempParams, FILE_ATTRIBUTE_READONLY));
    ASSERT_NE(OpenPage(), nullptr);

    Click(IDC_VOIP_AEC);
    ASSERT_EQ(Aec(), 1);
    Click(IDC_VOIP_AEC);
    EXPECT_EQ(Aec(), 0);
    EXPECT_EQ(EnvironmentEnable(), 0) << "the planted file's settings are not applied";
    EXPECT_EQ(EqEnable(), 1) << "nor the preset, which had no copy to come back from";
    EXPECT_TRUE(FileExists(kTempParams)) << "and it is not this run's to delete";
}

TEST_F(VoipPageTest, ARefusedSwitchOnUndoesTheSetUpAndLeavesTheBoxOff) {
    const int lineInput = ArrangeUserSetup();
    ASSERT_NE(OpenPage(), nullptr);
    const std::string before = Snapshot("before.dat");
    outside::SetVtMethodFailure(IID_IVtAec, 4, E_FAIL);

    Click(IDC_VOIP_AEC);
    outside::SetVtMethodFailure(IID_IVtAec, 4, S_OK);
    EXPECT_EQ(Aec(), 0);
    EXPECT_FALSE(page_->IsAECChecked());
    EXPECT_EQ(::SendMessageA(Control(IDC_VOIP_AEC), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(CDspFuncSupport::getAnalogOutputIndex(), 3);
    EXPECT_EQ(Calvira(), 1);
    EXPECT_EQ(RecordSource(), lineInput);
    EXPECT_TRUE(ModeButtonsEnabled());
    EXPECT_EQ(Snapshot("after.dat"), before);
    EXPECT_FALSE(FileExists(kTempParams));
}

}  // namespace
