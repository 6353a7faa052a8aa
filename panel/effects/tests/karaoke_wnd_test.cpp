// The karaoke tab on the started card: its switches and levels reach the driver (key shift moves
// the tone the card plays), what it broadcasts, the microphone checks per board, and the
// voice-effect microphone echo that follows karaoke and the recording input.
#include <cmath>

#include "card_endpoints.h"
#include "dev_event_instance.h"
#include "karaoke_page_fixture.h"
#include "karaoke_wnd.h"
#include "machine/card/controller.h"
#include "mixer_support.h"
#include "notice_dlg.h"
#include "tone_listener.h"
#include "vtdevice.h"

namespace effecttest {
namespace {

class DspSettingCounter : public CDevEventNotify {
public:
    void OnDspSettingChanged(int value, CString text) override {
        ++count;
        lastValue = value;
        lastText = text;
    }
    int count = 0;
    int lastValue = 0;
    CString lastText = "<none>";
};

class KaraokePage : public EffectPageTest {
protected:
    // The driver's voice-effect interface is there unless a test takes it away.
    virtual bool VoiceInterface() const { return false; }
    void Arrange() override {
        if (!VoiceInterface()) outside::SetVtInterfaceAbsent(IID_IVtTarquel, true);
    }
    CKaraokeWnd *Open() {
        page_ = dynamic_cast<CKaraokeWnd *>(OpenTab(kTabKaraoke));
        return page_;
    }
    bool Checked(int id) const { return ButtonOf(id) && ButtonOf(id)->m_bSelected; }
    bool Enabled(int id) const { return Control(id) && ::IsWindowEnabled(Control(id)); }
    void KaraokeOn() {
        if (!Checked(IDC_KARAOKE_ON)) ClickControl(IDC_KARAOKE_ON);
        ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeEnable), 1);
    }
    // Makes the microphone the recording input and switches the microphone effect on.
    void MicEffectOn() {
        ASSERT_TRUE(CVistaKaraoakeFunc::GetInstance()->SetMicAsDefault());
        Run();
        ClickControl(IDC_KARAOKE_MIC_EFFECT);
        ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEffectState), 1);
    }
    double PlayedPitch() {
        paneltest::ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); },
                                        paneltest::ToneListener::AnalogDevice());
        return LoudestFrequency(CardController().Capture(machine::card::Engine::kMultiPlay), 600, 1600);
    }

    CKaraokeWnd *page_ = nullptr;
};

TEST_F(KaraokePage, KeyShiftMovesThePitchOfAPlayedToneAtTheCard) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(page_->IsCompact());
    const double plain = PlayedPitch();
    EXPECT_NEAR(plain, 1000.0, 6.0);

    KaraokeOn();
    ClickControl(IDC_KARAOKE_KEY_SHIFT);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShiftEnable), 1);
    EXPECT_TRUE(Checked(IDC_KARAOKE_KEY_SHIFT));
    struct {
        int semitones;
    } cases[] = {{4}, {-3}};
    for (const auto &c : cases) {
        DragSliderTo(IDC_KARAOKE_SLIDER_KEY, c.semitones);
        EXPECT_EQ(SliderOf(IDC_KARAOKE_SLIDER_KEY)->m_nPos, c.semitones);
        EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShift), c.semitones);
        EXPECT_NEAR(PlayedPitch(), plain * std::pow(2.0, c.semitones / 12.0), 12.0) << c.semitones << " semitones";
    }
    ClickControl(IDC_KARAOKE_KEY_SHIFT);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShiftEnable), 0);
    EXPECT_NEAR(PlayedPitch(), plain, 6.0) << "key shifting off";
}

TEST_F(KaraokePage, SwitchAndLevelWritesTellEveryListenerTypeAndVoiceWritesDoNot) {
    ASSERT_NE(Open(), nullptr);
    DspSettingCounter heard;
    ClickControl(IDC_KARAOKE_ON);
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.lastValue, -1);
    EXPECT_EQ(heard.lastText, CString(""));
    ClickControl(IDC_KARAOKE_VOCAL_CANCEL);
    EXPECT_EQ(heard.count, 2);
    DragSliderTo(IDC_KARAOKE_SLIDER_VOCAL, 80);
    EXPECT_GE(heard.count, 3);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelEnable), 1);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelLevel), 80);

    MicEffectOn();
    const int before = heard.count;
    ClickControl(IDC_KARAOKE_VOICE_CHANGER);
    ClickControl(IDC_KARAOKE_VOICE_FIRST + 2);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEffectType), 1);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeZindelMode), 2);
    EXPECT_EQ(heard.count, before) << "effect type and voice writes broadcast nothing";

    // Even an item the page does not know is written (and refused) with the broadcast.
    int value = 1;
    EXPECT_FALSE(page_->KaraokeSwitch(TRUE, 7, &value));
    EXPECT_EQ(heard.count, before + 1);
}

TEST_F(KaraokePage, TheSwitchCountsOnlyWhenTheDriverReportsItBack) {
    ASSERT_NE(Open(), nullptr);
    outside::StartVtCallRecord();
    outside::SetVtMethodFailure(IID_IVtKaraoke, 3, E_FAIL);  // the read back
    int on = 1;
    EXPECT_FALSE(page_->KaraokeSwitch(TRUE, kKaraokeItemEnable, &on));
    bool wrote = false;
    for (const outside::VtCall &call : outside::VtCalls())
        wrote = wrote || (IsEqualGUID(call.iid, IID_IVtKaraoke) && call.slot == 4);
    EXPECT_TRUE(wrote) << "the setter was called";
    outside::SetVtMethodFailure(IID_IVtKaraoke, 3, S_OK);
    EXPECT_TRUE(page_->KaraokeSwitch(TRUE, kKaraokeItemEnable, &on));
}

TEST_F(KaraokePage, ARefusedSliderValueGoesBackAndLeavesTheDriver) {
    ASSERT_NE(Open(), nullptr);
    KaraokeOn();
    ClickControl(IDC_KARAOKE_KEY_SHIFT);
    DragSliderTo(IDC_KARAOKE_SLIDER_KEY, 2);
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShift), 2);
    outside::SetVtMethodFailure(IID_IVtKaraoke, 8, E_FAIL);
    DragSliderTo(IDC_KARAOKE_SLIDER_KEY, -4);
    EXPECT_EQ(SliderOf(IDC_KARAOKE_SLIDER_KEY)->m_nPos, 2);
    outside::SetVtMethodFailure(IID_IVtKaraoke, 8, S_OK);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShift), 2);
}

TEST_F(KaraokePage, ResetPutsTheLevelsBackAndKeepsTheSwitches) {
    ASSERT_NE(Open(), nullptr);
    KaraokeOn();
    ClickControl(IDC_KARAOKE_KEY_SHIFT);
    ClickControl(IDC_KARAOKE_VOCAL_CANCEL);
    DragSliderTo(IDC_KARAOKE_SLIDER_KEY, -2);
    DragSliderTo(IDC_KARAOKE_SLIDER_VOCAL, 90);
    ClickControl(IDC_KARAOKE_RESET);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShift), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelLevel), 50);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEchoLevel), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeZindelMode), 0);
    EXPECT_EQ(SliderOf(IDC_KARAOKE_SLIDER_VOCAL)->m_nPos, 50);
    EXPECT_EQ(SliderOf(IDC_KARAOKE_SLIDER_KEY)->m_nPos, 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeKeyShiftEnable), 1);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelEnable), 1);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeEnable), 1);
}

TEST_F(KaraokePage, VoicesWorkOnlyWithTheVoiceChangerAndEchoLevelOnlyWithTheEcho) {
    ASSERT_NE(Open(), nullptr);
    KaraokeOn();
    MicEffectOn();
    ClickControl(IDC_KARAOKE_ECHO);
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEffectType), 0);
    EXPECT_TRUE(Checked(IDC_KARAOKE_ECHO));
    EXPECT_FALSE(Checked(IDC_KARAOKE_VOICE_CHANGER));
    EXPECT_FALSE(Enabled(IDC_KARAOKE_VOICE_FIRST + 3)) << "voice buttons wait for the voice changer";
    ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(IDC_KARAOKE_VOICE_FIRST + 3, BN_CLICKED), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeZindelMode), 0) << "a voice in echo mode does nothing";
    DragSliderTo(IDC_KARAOKE_SLIDER_ECHO, 7);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEchoLevel), 7);

    ClickControl(IDC_KARAOKE_VOICE_CHANGER);
    EXPECT_TRUE(Checked(IDC_KARAOKE_VOICE_CHANGER));
    EXPECT_FALSE(Checked(IDC_KARAOKE_ECHO));
    DragSliderTo(IDC_KARAOKE_SLIDER_ECHO, -5);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEchoLevel), 7) << "the echo slider is held";
    ClickControl(IDC_KARAOKE_VOICE_FIRST + 3);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeZindelMode), 3);
    EXPECT_TRUE(Checked(IDC_KARAOKE_VOICE_FIRST + 3));
    EXPECT_FALSE(Checked(IDC_KARAOKE_VOICE_FIRST));
}

// ---- The microphone effect needs its recording input, per board ---------------------------------

struct MicCase {
    paneltest::Board board;
    bool stereoMixServes;
    const char *answer;  // "ok", "stereo" (the stereo mix chosen, then OK) or "cancel"
};

class KaraokeMicInput : public KaraokePage, public ::testing::WithParamInterface<MicCase> {
protected:
    paneltest::Board TheBoard() const override { return GetParam().board; }
    // Where the stereo mix serves, Windows shows it as a recording device of the card.
    void Arrange() override {
        KaraokePage::Arrange();
        if (!GetParam().stereoMixServes) return;
        paneltest::AddCardEndpoint(HardwareId(), paneltest::CardEndpoint{0, "{5e5e5e5e-0000-0000-0000-000000000001}",
                                                                         "aa_wave", 10, "Stereo Mix", "AA_Wave"});
        CVistaKaraoakeFunc::ReleaseInstance();  // both list the endpoints once
        CMixerSupport::ReleaseInstance();
    }
};

TEST_P(KaraokeMicInput, SwitchingTheEffectOnSelectsItsInputUnlessTheNoticeIsCancelled) {
    const MicCase &c = GetParam();
    ASSERT_NE(Open(), nullptr);
    KaraokeOn();
    ASSERT_TRUE(SelectOtherRecordingInput());
    const std::string answer = c.answer;
    bool choice = false, notice = false;
    WhenModal("Notice", [&](HWND dialog) {
        choice = ::GetDlgItem(dialog, kKaraokeSourceStereoMix) != NULL;
        notice = ::GetDlgItem(dialog, IDC_NOTICE_REMIND) != NULL;
        if (answer == "stereo") ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kKaraokeSourceStereoMix, BN_CLICKED), 0);
        ::SendMessageA(dialog, WM_COMMAND, answer == "cancel" ? IDCANCEL : IDOK, 0);
    });
    ClickControl(IDC_KARAOKE_MIC_EFFECT);
    ASSERT_TRUE(ScriptRan()) << "a notice was shown";
    EXPECT_EQ(choice, c.stereoMixServes) << "microphone or stereo mix offered";
    EXPECT_EQ(notice, !c.stereoMixServes) << "the microphone notice";
    const int effect = DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEffectState);
    if (answer == "cancel") {
        EXPECT_EQ(effect, 0);
        EXPECT_FALSE(MicRecords());
        EXPECT_FALSE(StereoMixRecords());
        EXPECT_FALSE(Checked(IDC_KARAOKE_MIC_EFFECT));
        return;
    }
    EXPECT_EQ(effect, 1);
    EXPECT_TRUE(Checked(IDC_KARAOKE_MIC_EFFECT));
    EXPECT_EQ(MicRecords(), answer == "ok") << "the chosen input is the default recording device";
    EXPECT_EQ(StereoMixRecords(), answer == "stereo");

    // With the input there, switching the effect off and on again asks nothing.
    ClickControl(IDC_KARAOKE_MIC_EFFECT);
    WhenModal("Notice", [](HWND) {});
    ClickControl(IDC_KARAOKE_MIC_EFFECT);
    EXPECT_FALSE(ScriptRan());
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeMicEffectState), 1);
}

const MicCase kMicCases[] = {
    {{"A", kBoardQ7, true}, false, "ok"},
    {{"A", kBoardQ7, true}, false, "cancel"},
    {{"H", kBoardM3, true}, true, "ok"},
    {{"H", kBoardM3, true}, true, "stereo"},
    {{"H", kBoardM3, true}, true, "cancel"},
};

INSTANTIATE_TEST_SUITE_P(Boards, KaraokeMicInput, ::testing::ValuesIn(kMicCases), [](const auto &info) {
    return paneltest::CaseName(info.param.board) + "Answer" + info.param.answer;
});

// ---- With the voice-effect interface: the compact page and its microphone echo -------------------

class KaraokeMicEcho : public KaraokePage {
protected:
    bool VoiceInterface() const override { return true; }
};

TEST_F(KaraokeMicEcho, TheMicrophoneEffectRowsMakeWayForTheMicEcho) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(page_->IsCompact());
    EXPECT_TRUE(page_->HasMicEchoRow());
    for (int id : {IDC_KARAOKE_MIC_EFFECT, IDC_KARAOKE_ECHO, IDC_KARAOKE_VOICE_CHANGER, IDC_KARAOKE_VOICE_FIRST,
                   IDC_KARAOKE_VOICE_LAST, IDC_KARAOKE_SLIDER_ECHO})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_TRUE(Visible(IDC_KARAOKE_MIC_ECHO));
    EXPECT_TRUE(Visible(IDC_KARAOKE_SLIDER_MIC_ECHO));
    EXPECT_EQ(ControlRect(IDC_KARAOKE_KEY_SHIFT).top, 55);
    EXPECT_EQ(ControlRect(IDC_KARAOKE_VOCAL_CANCEL).top, 85);
    EXPECT_EQ(ControlRect(IDC_KARAOKE_SLIDER_KEY).top, -15 + 74);
}

TEST_F(KaraokePage, TheFullPageKeepsItsRowsInPlace) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(page_->HasMicEchoRow());
    EXPECT_TRUE(Visible(IDC_KARAOKE_MIC_EFFECT));
    EXPECT_TRUE(Visible(IDC_KARAOKE_SLIDER_ECHO));
    EXPECT_EQ(Control(IDC_KARAOKE_MIC_ECHO), HWND(NULL));
    EXPECT_EQ(ControlRect(IDC_KARAOKE_KEY_SHIFT).top, 115);
    EXPECT_EQ(ControlRect(IDC_KARAOKE_SLIDER_KEY).top, 45 + 74);
}

TEST_F(KaraokeMicEcho, KaraokeOffHoldsTheMicEchoOffAndOnBringsItBack) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(CVistaKaraoakeFunc::GetInstance()->SetMicAsDefault());
    Run();
    KaraokeOn();
    ClickControl(IDC_KARAOKE_MIC_ECHO);
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 1);
    DragSliderTo(IDC_KARAOKE_SLIDER_MIC_ECHO, 6);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoGain), 6);

    DspSettingCounter heard;
    ClickControl(IDC_KARAOKE_ON);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetKaraokeEnable), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 0) << "held off";
    EXPECT_TRUE(page_->IsMicEchoWanted());
    EXPECT_TRUE(Checked(IDC_KARAOKE_MIC_ECHO)) << "still shown checked";
    EXPECT_FALSE(Enabled(IDC_KARAOKE_MIC_ECHO));
    EXPECT_EQ(heard.count, 1) << "only the karaoke switch broadcasts";

    ClickControl(IDC_KARAOKE_ON);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 1) << "brought back";
    EXPECT_TRUE(Checked(IDC_KARAOKE_MIC_ECHO));
    EXPECT_TRUE(Enabled(IDC_KARAOKE_MIC_ECHO));
}

TEST_F(KaraokeMicEcho, TheMicEchoGoesOffAndIsForgottenWhenTheMicrophoneStopsRecording) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(CVistaKaraoakeFunc::GetInstance()->SetMicAsDefault());
    Run();
    KaraokeOn();
    ClickControl(IDC_KARAOKE_MIC_ECHO);
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 1);
    ASSERT_TRUE(SelectOtherRecordingInput());
    Run(200);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 0);
    EXPECT_FALSE(page_->IsMicEchoWanted());
    EXPECT_FALSE(Checked(IDC_KARAOKE_MIC_ECHO));
    // Karaoke off and on again does not bring it back.
    ClickControl(IDC_KARAOKE_ON);
    ClickControl(IDC_KARAOKE_ON);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicEchoEnable), 0);
}

}  // namespace
}  // namespace effecttest
