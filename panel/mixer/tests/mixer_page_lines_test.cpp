// The mixer page before Vista, on the card's Windows mixer with the driver started: clicks and
// drags reach the driver's lines and the card's outputs, Reset, the recording columns, the
// recording source with its microphone-effect rule, and changes made by another program.
#include <cstring>

#include "dev_event_instance.h"
#include "dev_event_notify.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mixer_api.h"
#include "mixer_page_fixture.h"
#include "spk_advance_func.h"
#include "tone_listener.h"

namespace mixertest {
namespace {

const DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
const DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;

// Counts the record-source broadcasts the page sends.
class RecordSourceCounter : public CDevEventNotify {
public:
    void OnChangeRecordSource(int) override { ++count; }
    int count = 0;
};

class XpPage : public MixerPageTest, public ::testing::WithParamInterface<paneltest::Board> {
protected:
    paneltest::Board TheBoard() const override { return GetParam(); }
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }

    paneltest::Heard Listen() {
        return paneltest::ToneListener::Listen(CardController(), [&](DWORD ms) { Run(ms); },
                                               paneltest::ToneListener::AnalogDevice());
    }
    // The light of a column as the desktop shows it.
    COLORREF Light(const user::Screenshot &shot, int column, bool record) {
        return PagePixel(shot, page_->ColumnX(column, record) + 12, 30 + 39);
    }
    int RecordColumnOf(const char *systemName) {
        for (int k = 0; k < int(page_->GetRecordLineCount()); ++k)
            if (std::strstr(page_->GetRecordSystemName(k), systemName)) return k;
        return -1;
    }
};

bool Green(COLORREF c) { return GetGValue(c) > 150 && GetRValue(c) < 150; }
bool Dark(COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; }
bool Red(COLORREF c) { return GetRValue(c) > 150 && GetRValue(c) > GetGValue(c) + 60; }

// The card's playback line has a volume but no mute of its own: the click reads no mute, writes
// nothing, and the button, the light, the driver and the card's outputs stay as they were.
TEST_P(XpPage, MuteClickOnALineWithoutAMuteChangesNothing) {
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_GE(page_->GetPlaybackLineCount(), 1u);
    const DWORD wave = page_->GetPlaybackLineId(0);
    LONG none = -1;
    ASSERT_FALSE(LineSwitch(OtherMixer(), wave, MIXERCONTROL_CONTROLTYPE_MUTE, &none)) << "the card's Wave line";
    CxSkinButton *mute = ButtonOf(IDC_MIXER_PLAYBACK_MUTE);
    ASSERT_NE(mute, nullptr);
    const BOOL before = mute->m_bSelected;
    DWORD masterMute = 7;
    ASSERT_TRUE(CMixerApi::SetMasterMute(OtherMixer(), FALSE, &masterMute));
    const paneltest::Heard sounding = Listen();
    ASSERT_GT(sounding.Loudest(0), 0.01);

    ClickControl(IDC_MIXER_PLAYBACK_MUTE);
    EXPECT_EQ(mute->m_bSelected, before);
    DWORD after = 7;
    ASSERT_TRUE(CMixerApi::SetMasterMute(OtherMixer(), FALSE, &after));
    EXPECT_EQ(after, masterMute);
    EXPECT_NEAR(paneltest::Ratio(Listen(), sounding, 0), 1.0, 0.05);
    EXPECT_TRUE(Green(Light(ShownPage("mixer_xp_playback_" + std::string(GetParam().name) + ".png"), 0, false)))
        << "a line that cannot be read as muted shows green";
}

TEST_P(XpPage, VolumeDragSetsLeftAndRightByTheBalance) {
    ASSERT_NE(OpenPage(), nullptr);
    const DWORD wave = page_->GetPlaybackLineId(0);
    CMySlider *volume = SliderOf(IDC_MIXER_PLAYBACK_VOLUME), *balance = SliderOf(IDC_MIXER_PLAYBACK_BALANCE);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(balance, nullptr);
    ASSERT_TRUE(balance->IsWindowEnabled()) << "a stereo line";

    DragSliderTo(IDC_MIXER_PLAYBACK_BALANCE, 20);
    EXPECT_LT(balance->m_nPos, 35);
    DragSliderTo(IDC_MIXER_PLAYBACK_VOLUME, 40000);
    EXPECT_LT(volume->m_nPos, 50000);
    EXPECT_GT(volume->m_nPos, 30000);
    // The driver keeps each channel in its own volume steps: within one step of what was asked.
    const double step = 65535 * 0.02;
    DWORD expectedLeft = 0, expectedRight = 0, left = 0, right = 0;
    CMixerApi::VolumeToChannels(DWORD(volume->m_nPos), balance->m_nPos, &expectedLeft, &expectedRight);
    ASSERT_TRUE(LineVolume(OtherMixer(), wave, &left, &right));
    EXPECT_NEAR(double(left), double(expectedLeft), step);
    EXPECT_NEAR(double(right), double(expectedRight), step);
    EXPECT_NEAR(double(left), double(volume->m_nPos), step) << "the louder side carries the volume";
    EXPECT_LT(double(right), double(left) * 0.8);

    // The balance to the right: the left side follows it down.
    DragSliderTo(IDC_MIXER_PLAYBACK_BALANCE, 90);
    CMixerApi::VolumeToChannels(DWORD(volume->m_nPos), balance->m_nPos, &expectedLeft, &expectedRight);
    ASSERT_TRUE(LineVolume(OtherMixer(), wave, &left, &right));
    EXPECT_NEAR(double(left), double(expectedLeft), step);
    EXPECT_NEAR(double(right), double(expectedRight), step);
    EXPECT_LT(double(left), double(right) * 0.8);
}

TEST_P(XpPage, ResetInThePlaybackViewCentresTheLinesAndZeroesTheSpeakers) {
    int levels[CSpkAdvanceFunc::kChannels];
    for (int &l : levels) l = -10 << 16;
    ASSERT_TRUE(CSpkAdvanceFunc::TransferLevels(TRUE, levels));
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_GT(page_->GetSpeakerSliderCount(), 0);
    EXPECT_EQ(SliderOf(IDC_MIXER_SPEAKER_LEVEL)->m_nPos, -10);
    const DWORD wave = page_->GetPlaybackLineId(0);
    ASSERT_TRUE(SetLineVolume(OtherMixer(), wave, 1000, 20000));
    Run();

    ClickControl(IDC_MIXER_RESET);
    Run();
    DWORD left = 0, right = 0;
    ASSERT_TRUE(LineVolume(OtherMixer(), wave, &left, &right));
    EXPECT_EQ(left, 65535u);
    EXPECT_EQ(right, 65535u);
    for (int &l : levels) l = 7;
    ASSERT_TRUE(CSpkAdvanceFunc::TransferLevels(FALSE, levels));
    for (int c = 0; c < CSpkAdvanceFunc::kChannels; ++c) EXPECT_EQ(levels[c], 0) << "channel " << c;
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_VOLUME)->m_nPos, 65535) << "follows the mixer's change message";
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_BALANCE)->m_nPos, 50);
    CMySlider *speaker = SliderOf(IDC_MIXER_SPEAKER_LEVEL);
    EXPECT_EQ(speaker->m_nPos, 0);
    EXPECT_EQ(speaker->GetPercent(), 76) << "0 dB of -40..+12 as the value tip shows it";
}

TEST_P(XpPage, ChangesOfAnotherProgramMoveThePlaybackControlsWhileShown) {
    ASSERT_NE(OpenPage(), nullptr);
    const DWORD wave = page_->GetPlaybackLineId(0);
    {
        win32::ProcessContext other("C:\\Program Files\\Other\\sndvol32.exe");
        ASSERT_TRUE(SetLineVolume(OtherMixer(), wave, 32768, 32768));
    }
    Run();
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_VOLUME)->m_nPos, 32768);
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_VOLUME)->GetPercent(), 50);

    // In the record view the playback sliders stay; back in the playback view they read it.
    ClickControl(IDC_MIXER_TAB_RECORD);
    ASSERT_EQ(page_->GetViewMode(), kMixerViewRecord);
    ASSERT_TRUE(SetLineVolume(OtherMixer(), wave, 45000, 45000));
    Run();
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_VOLUME)->m_nPos, 32768);
    page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_PLAYBACK, 0);
    Run();
    DWORD left = 0, right = 0;
    ASSERT_TRUE(LineVolume(OtherMixer(), wave, &left, &right));
    EXPECT_NEAR(double(left), 45000.0, 65535 * 0.02) << "in the driver's steps";
    EXPECT_EQ(SliderOf(IDC_MIXER_PLAYBACK_VOLUME)->m_nPos, int(left));
}

TEST_P(XpPage, RecordingColumnsAreMadeOnceAndSelectSetsTheSourceOnce) {
    ASSERT_NE(OpenPage(), nullptr);
    const DWORD lines = page_->GetRecordLineCount();
    ASSERT_GE(lines, 2u) << "made at the first view switch";
    for (DWORD k = 0; k < lines; ++k) {
        EXPECT_NE(Control(IDC_MIXER_RECORD_VOLUME + int(k)), HWND(NULL)) << k;
        EXPECT_FALSE(Visible(IDC_MIXER_RECORD_VOLUME + int(k))) << "hidden in the playback view";
    }
    EXPECT_EQ(Control(IDC_MIXER_RECORD_VOLUME + int(lines)), HWND(NULL));
    const HWND first = Control(IDC_MIXER_RECORD_VOLUME);
    for (int round = 0; round < 2; ++round) {
        page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_RECORD, 0);
        page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_PLAYBACK, 0);
    }
    page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_RECORD, 0);
    Run();
    EXPECT_EQ(page_->GetRecordLineCount(), lines);
    EXPECT_EQ(Control(IDC_MIXER_RECORD_VOLUME), first) << "never made twice";
    EXPECT_TRUE(Visible(IDC_MIXER_RECORD_VOLUME));
    EXPECT_FALSE(Visible(IDC_MIXER_PLAYBACK_VOLUME));

    const DWORD source = RecordSource(OtherMixer());
    int current = -1, other = -1;
    for (int k = 0; k < int(lines); ++k) {
        if (!Control(IDC_MIXER_RECORD_SELECT + k)) continue;
        if (page_->GetRecordLineId(k) == source) current = k;
        else if (other < 0) other = k;
    }
    ASSERT_GE(current, 0);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(ButtonOf(IDC_MIXER_RECORD_SELECT + current)->m_bSelected);
    RecordSourceCounter heard;
    ClickControl(IDC_MIXER_RECORD_SELECT + other);
    EXPECT_EQ(RecordSource(OtherMixer()), page_->GetRecordLineId(other)) << "the driver's multiplexer";
    const int told = heard.count;
    EXPECT_GE(told, 1);
    for (int k = 0; k < int(lines); ++k)
        if (ButtonOf(IDC_MIXER_RECORD_SELECT + k)) {
            EXPECT_EQ(bool(ButtonOf(IDC_MIXER_RECORD_SELECT + k)->m_bSelected), k == other) << k;
        }
    const user::Screenshot shot = ShownPage("mixer_xp_record_" + std::string(GetParam().name) + ".png");
    EXPECT_TRUE(Red(Light(shot, other, true)));
    EXPECT_TRUE(Dark(Light(shot, current, true)));

    // The same line again: nothing changes and nobody is told.
    ClickControl(IDC_MIXER_RECORD_SELECT + other);
    EXPECT_EQ(heard.count, told);
    EXPECT_EQ(RecordSource(OtherMixer()), page_->GetRecordLineId(other));
}

TEST_P(XpPage, MonitoringClickTogglesTheSwitchAndTells) {
    ASSERT_NE(OpenPage(), nullptr);
    page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_RECORD, 0);
    Run();
    int k = -1;
    for (int i = 0; i < int(page_->GetRecordLineCount()) && k < 0; ++i)
        if (Control(IDC_MIXER_RECORD_MONITOR + i)) k = i;
    ASSERT_GE(k, 0) << "a line with a monitoring switch";
    MIXERLINEA line{};
    ASSERT_TRUE(CMixerApi::GetSourceLineInfo(OtherMixer(), kWaveIn, page_->GetRecordLineId(k), &line));
    int before = -1;
    ASSERT_TRUE(CMixerApi::SetMonitoring(OtherMixer(), line, FALSE, &before));
    // The page tells of every toggle (the main window may tell of the mixer change as well).
    RecordSourceCounter heard;
    ClickControl(IDC_MIXER_RECORD_MONITOR + k);
    int after = -1;
    ASSERT_TRUE(CMixerApi::SetMonitoring(OtherMixer(), line, FALSE, &after));
    EXPECT_EQ(after, before ? 0 : 1);
    EXPECT_EQ(bool(ButtonOf(IDC_MIXER_RECORD_MONITOR + k)->m_bSelected), after != 0);
    const int first = heard.count;
    EXPECT_GE(first, 1);
    ClickControl(IDC_MIXER_RECORD_MONITOR + k);
    ASSERT_TRUE(CMixerApi::SetMonitoring(OtherMixer(), line, FALSE, &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(bool(ButtonOf(IDC_MIXER_RECORD_MONITOR + k)->m_bSelected), after != 0);
    EXPECT_GT(heard.count, first);
}

using AltLinePage = XpPage;

// The "ALT" line's name carries the loopback tool tip once the record view was painted.
TEST_P(AltLinePage, NameGetsTheLoopbackTip) {
    ASSERT_NE(OpenPage(), nullptr);
    const int alt = RecordColumnOf("ALT");
    ASSERT_GE(alt, 0);
    EXPECT_EQ(page_->GetAltIndex(), alt);
    EXPECT_EQ(page_->GetTipWindow(), HWND(NULL)) << "not before the record view is painted";
    ClickControl(IDC_MIXER_TAB_RECORD);
    ShownPage("mixer_xp_alt_" + std::string(GetParam().name) + ".png");
    ASSERT_NE(page_->GetTipWindow(), HWND(NULL));
    EXPECT_EQ(::SendMessageA(page_->GetTipWindow(), TTM_GETTOOLCOUNT, 0, 0), 1);
    ShownPage("mixer_xp_alt_again.png");
    EXPECT_EQ(::SendMessageA(page_->GetTipWindow(), TTM_GETTOOLCOUNT, 0, 0), 1) << "added once";
}

INSTANTIATE_TEST_SUITE_P(Boards, AltLinePage, ::testing::Values(paneltest::Board{"A", kBoardQ7, true}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Boards, XpPage,
                         ::testing::Values(paneltest::Board{"A", kBoardQ7, true}, paneltest::Board{"H", kBoardM3, true},
                                           paneltest::Board{"J", kBoardPavik, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Selecting a line other than the microphone switches the microphone effect off, except on the
// boards that keep it for the stereo mix.
TEST_P(XpPage, SelectingALineAppliesTheMicrophoneEffectRule) {
    ASSERT_NE(OpenPage(), nullptr);
    page_->SendMessage(WM_COMMAND, IDC_MIXER_TAB_RECORD, 0);
    Run();
    const int mix = RecordColumnOf("Stereo Mix");
    ASSERT_GE(mix, 0);
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const bool echo = CDSPFuncSDK::IsTarquelSupported();
    auto setEffect = [&](int on) {
        return echo ? driver->VTSUP_W_SetMicEchoEnable(on) : driver->VTSUP_W_SetKaraokeMicEffectState(on);
    };
    auto effect = [&] {
        int on = -1;
        EXPECT_TRUE(echo ? driver->VTSUP_W_GetMicEchoEnable(&on) : driver->VTSUP_W_GetKaraokeMicEffectState(&on));
        return on;
    };
    ASSERT_TRUE(setEffect(1));
    ASSERT_EQ(effect(), 1);
    ClickControl(IDC_MIXER_RECORD_SELECT + mix);
    ASSERT_EQ(RecordSource(OtherMixer()), page_->GetRecordLineId(mix));
    const bool keepsForMix = GetParam().code == kBoardM3;
    EXPECT_EQ(effect(), keepsForMix ? 1 : 0);
}

}  // namespace
}  // namespace mixertest
