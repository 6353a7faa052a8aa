// The vocal-effects tab on the started card: the four voice effects reach the driver only with the
// microphone recording and the hook on, and go off together when the microphone stops recording,
// whether the page exists or not.
#include "hook_enable.h"
#include "mixer_support.h"
#include "karaoke_page_fixture.h"
#include "notice_dlg.h"
#include "vocal_effects_wnd.h"
#include "vtdevice.h"

namespace effecttest {
namespace {

struct Effect {
    const char *name;
    int id;
    BOOL (CDriverInstance2::*get)(int *);
    BOOL (CDriverInstance2::*set)(int);
};
const Effect kEffects[] = {
    {"Tarquel", IDC_MELBRIN_TARQUEL, &CDriverInstance2::VTSUP_W_GetTarquelEnable,
     &CDriverInstance2::VTSUP_W_SetTarquelEnable},
    {"LocalTarquel", IDC_MELBRIN_LOCAL_TARQUEL, &CDriverInstance2::VTSUP_W_GetLocalTarquelEnable,
     &CDriverInstance2::VTSUP_W_SetLocalTarquelEnable},
    {"Poldane", IDC_MELBRIN_POLDANE, &CDriverInstance2::VTSUP_W_GetPoldaneEnable,
     &CDriverInstance2::VTSUP_W_SetPoldaneEnable},
    {"Zindel", IDC_MELBRIN_ZINDEL, &CDriverInstance2::VTSUP_W_GetMicZindelEnable,
     &CDriverInstance2::VTSUP_W_SetZindelEnable},
};

class MelbrinPage : public EffectPageTest {
protected:
    CWndMelbrin *Open() {
        page_ = dynamic_cast<CWndMelbrin *>(OpenTab(kTabMelbrin));
        return page_;
    }
    bool Checked(int id) const { return ButtonOf(id) && ButtonOf(id)->m_bSelected; }
    bool Enabled(int id) const { return Control(id) && ::IsWindowEnabled(Control(id)); }
    void MicRecording() {
        ASSERT_TRUE(CVistaKaraoakeFunc::GetInstance()->SetMicAsDefault());
        Run();
        ASSERT_TRUE(MicRecords());
    }
    static void AllOn() {
        for (const Effect &e : kEffects) ASSERT_TRUE((CDriverInstance2::GetInstance()->*e.set)(1)) << e.name;
    }
    static int HookSwitch() {
        int value = -1;
        EXPECT_TRUE(SetHookEnable(FALSE, &value));
        return value;
    }

    CWndMelbrin *page_ = nullptr;
};

TEST_F(MelbrinPage, OpeningThePageWithoutTheMicrophoneSwitchesEveryEffectOff) {
    Arrange();
    Build();
    MicRecording();
    AllOn();
    ASSERT_TRUE(SelectOtherRecordingInput());
    // On again, whatever the main window did on the change: the page itself must see to them.
    AllOn();
    ASSERT_NE(Open(), nullptr);
    for (const Effect &e : kEffects) {
        EXPECT_EQ(DriverValue(e.get), 0) << e.name;
        EXPECT_FALSE(Checked(e.id)) << e.name;
    }
    EXPECT_FALSE(Enabled(IDC_MELBRIN_MODE_FIRST));
    EXPECT_FALSE(Enabled(IDC_MELBRIN_VOICE_FIRST));
}

// Before Vista the main window follows the card's mixer: a new recording line that is not the
// microphone switches every voice effect off, with no page made.
class MelbrinPageXp : public MelbrinPage {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }
};

TEST_F(MelbrinPageXp, TheMainWindowSwitchesEveryEffectOffWhenTheMicrophoneStopsRecording) {
    Build();
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    ASSERT_GE(mixer->m_nMicLine, 0);
    ASSERT_TRUE(mixer->SelectMicLine(TRUE, NULL));
    Run(100);
    ASSERT_TRUE(MicRecords());
    AllOn();
    int other = -1;
    for (int i = 0; i < mixer->GetRecordCount() && other < 0; ++i)
        if (i != mixer->m_nMicLine) other = i;
    ASSERT_GE(other, 0);
    ASSERT_TRUE(mixer->SetRecordSourceIndex(other));
    Run(200);
    ASSERT_FALSE(MicRecords());
    for (const Effect &e : kEffects) EXPECT_EQ(DriverValue(e.get), 0) << e.name;
}

struct InputCase {
    int effect;          // index in kEffects
    const char *answer;  // "ok" or "cancel"
    bool hookOff;
    bool micRecording;
};

class MelbrinInput : public MelbrinPage, public ::testing::WithParamInterface<InputCase> {};

TEST_P(MelbrinInput, SwitchingAnEffectOnSeesToTheMicrophoneAndTheHook) {
    const InputCase &c = GetParam();
    const Effect &e = kEffects[c.effect];
    ASSERT_NE(Open(), nullptr);
    if (c.micRecording) MicRecording();
    else ASSERT_TRUE(SelectOtherRecordingInput());
    if (c.hookOff) {
        int off = 0;
        ASSERT_TRUE(SetHookEnable(TRUE, &off));
    }
    ASSERT_EQ(HookSwitch(), c.hookOff ? 0 : 1);
    const bool asks = c.hookOff || !c.micRecording;
    const std::string answer = c.answer;
    bool localTarquelNotice = false;
    WhenModal("Notice", [&](HWND dialog) {
        localTarquelNotice = ::GetDlgItem(dialog, IDC_NOTICE_REMIND) != NULL;
        ::SendMessageA(dialog, WM_COMMAND, answer == "cancel" ? IDCANCEL : IDOK, 0);
    });
    ClickControl(e.id);
    EXPECT_EQ(ScriptRan(), asks);
    EXPECT_EQ(localTarquelNotice, asks);
    const bool on = !asks || answer == "ok";
    EXPECT_EQ(DriverValue(e.get), on ? 1 : 0);
    EXPECT_EQ(Checked(e.id), on);
    if (!on) {
        EXPECT_EQ(MicRecords(), c.micRecording) << "a cancelled notice changes no input";
        EXPECT_EQ(HookSwitch(), c.hookOff ? 0 : 1);
        return;
    }
    EXPECT_TRUE(MicRecords());
    EXPECT_EQ(HookSwitch(), 1);
    // Off again: never asks.
    WhenModal("Notice", [](HWND) {});
    ClickControl(e.id);
    EXPECT_FALSE(ScriptRan());
    EXPECT_EQ(DriverValue(e.get), 0);
    EXPECT_FALSE(Checked(e.id));
}

const InputCase kInputCases[] = {
    {0, "ok", false, true},  {0, "ok", false, false}, {1, "cancel", false, false},
    {2, "ok", true, true},   {3, "cancel", true, true}, {3, "ok", true, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, MelbrinInput, ::testing::ValuesIn(kInputCases), [](const auto &info) {
    return std::string(kEffects[info.param.effect].name) + "_" + info.param.answer +
           (info.param.hookOff ? "HookOff" : "HookOn") + (info.param.micRecording ? "Mic" : "OtherInput");
});

TEST_F(MelbrinPage, ModesAndVoicesReachTheDriverWhileTheirEffectIsOn) {
    ASSERT_NE(Open(), nullptr);
    MicRecording();
    EXPECT_FALSE(Enabled(IDC_MELBRIN_MODE_FIRST + 2)) << "chat-voice effect off";
    ClickControl(IDC_MELBRIN_POLDANE);
    ASSERT_TRUE(page_->IsPoldaneOn());
    EXPECT_TRUE(Enabled(IDC_MELBRIN_MODE_FIRST + 2));
    ClickControl(IDC_MELBRIN_MODE_FIRST + 2);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetPoldaneMode), 2);
    EXPECT_TRUE(Checked(IDC_MELBRIN_MODE_FIRST + 2));
    for (int i : {0, 1, 3}) EXPECT_FALSE(Checked(IDC_MELBRIN_MODE_FIRST + i)) << i;
    outside::StartVtCallRecord();
    ClickControl(IDC_MELBRIN_MODE_FIRST + 2);
    for (const outside::VtCall &call : outside::VtCalls())
        EXPECT_FALSE(IsEqualGUID(call.iid, IID_IVtTarquel) && call.slot == 8) << "the current mode is not written again";

    ClickControl(IDC_MELBRIN_ZINDEL);
    ASSERT_TRUE(page_->IsZindelOn());
    ClickControl(IDC_MELBRIN_VOICE_FIRST + 4);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicZindelMode), 4);
    EXPECT_TRUE(Checked(IDC_MELBRIN_VOICE_FIRST + 4));
    EXPECT_FALSE(Checked(IDC_MELBRIN_VOICE_FIRST));

    // A refused voice changes nothing.
    outside::SetVtMethodFailure(IID_IVtTarquel, 16, E_FAIL);
    ClickControl(IDC_MELBRIN_VOICE_FIRST + 1);
    outside::SetVtMethodFailure(IID_IVtTarquel, 16, S_OK);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetMicZindelMode), 4);
    EXPECT_TRUE(Checked(IDC_MELBRIN_VOICE_FIRST + 4));
    EXPECT_FALSE(Checked(IDC_MELBRIN_VOICE_FIRST + 1));
}

TEST_F(MelbrinPage, LeavingTheMicrophoneSwitchesEveryEffectOffOnThePage) {
    ASSERT_NE(Open(), nullptr);
    MicRecording();
    for (const Effect &e : kEffects) ClickControl(e.id);
    for (const Effect &e : kEffects) ASSERT_EQ(DriverValue(e.get), 1) << e.name;
    ASSERT_TRUE(SelectOtherRecordingInput());
    Run(200);
    for (const Effect &e : kEffects) {
        EXPECT_EQ(DriverValue(e.get), 0) << e.name;
        EXPECT_FALSE(Checked(e.id)) << e.name;
    }
    EXPECT_FALSE(Enabled(IDC_MELBRIN_MODE_FIRST));
    EXPECT_FALSE(Enabled(IDC_MELBRIN_VOICE_FIRST + 1));
}

}  // namespace
}  // namespace effecttest
