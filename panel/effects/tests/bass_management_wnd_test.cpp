// The bass-management tab on the started card: per speaker configuration the lists it offers, the
// sizes written to every speaker of a group, the crossover (kept only once the driver took it),
// reset, and the low band that reaches the card's LFE output.
#include "bass_management_wnd.h"
#include "dev_event_instance.h"
#include "karaoke_page_fixture.h"
#include "machine/card/controller.h"
#include "tone_listener.h"
#include "vtdevice.h"

namespace effecttest {
namespace {

class DspSettingCounter : public CDevEventNotify {
public:
    void OnDspSettingChanged(int, CString) override { ++count; }
    int count = 0;
};

class DurmondPage : public EffectPageTest {
protected:
    virtual int SpeakerCode() const { return 6; }
    void Arrange() override { ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpkData(SpeakerCode())); }
    CWndDurmondSetting *Open() {
        page_ = dynamic_cast<CWndDurmondSetting *>(OpenTab(kTabDurmond));
        return page_;
    }
    bool Enabled(int id) const { return Control(id) && ::IsWindowEnabled(Control(id)); }
    void On() {
        if (!page_->IsEnabled()) ClickControl(IDC_DURMOND_ON);
        ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondEnable), 1);
    }
    // The user picks an entry of the list: the selection changes and the list tells its parent.
    void ChooseSize(int id, int size) {
        ASSERT_NE(Control(id), HWND(NULL));
        ::SendMessageA(Control(id), CB_SETCURSEL, WPARAM(size), 0);
        ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(Control(id)));
        Run();
    }
    static int Large(int speaker) {
        int large = -1;
        EXPECT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetLargeSpeakers(speaker, &large)) << speaker;
        return large;
    }
    paneltest::Heard Listen(double hz) {
        return paneltest::ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); },
                                               paneltest::ToneListener::AnalogDevice(), false, hz);
    }

    CWndDurmondSetting *page_ = nullptr;
};

TEST_F(DurmondPage, TheLfeOutputCarriesTheLowBandOfSmallSpeakers) {
    ASSERT_NE(Open(), nullptr);
    const paneltest::Heard off = Listen(60);
    ASSERT_GT(off.Level(0), 0.02) << "the tone plays on the front pair";
    On();
    ChooseSize(IDC_DURMOND_FRONT, 0);
    DragSliderTo(IDC_DURMOND_CROSSOVER, 150);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover), page_->GetCrossover());
    EXPECT_NEAR(page_->GetCrossover(), 150, 3);

    const paneltest::Heard low = Listen(60);
    unsigned lfe = 2;
    for (unsigned c = 2; c < low.channels; ++c)
        if (low.Level(c) > low.Level(lfe)) lfe = c;
    EXPECT_GT(low.Level(lfe), 0.5 * off.Level(0)) << "the low band reaches the LFE output " << lfe;
    EXPECT_LT(low.Level(0), 0.3 * off.Level(0)) << "and leaves the small front speakers";
    EXPECT_LT(off.Level(lfe), 0.05 * off.Level(0)) << "nothing there without bass management";

    const paneltest::Heard high = Listen(1000);
    EXPECT_GT(high.Level(0), 0.02) << "the high band stays in the front speakers";
    EXPECT_LT(high.Level(lfe), 0.1 * high.Level(0));

    ChooseSize(IDC_DURMOND_FRONT, 1);
    EXPECT_EQ(Large(0), 1);
    EXPECT_EQ(Large(1), 1);
    const paneltest::Heard large = Listen(60);
    EXPECT_GT(large.Level(0), 0.5 * off.Level(0)) << "large speakers play full range";
}

struct LayoutCase {
    int code;
    int mode;
    bool hp, front, surround, center, back;
};

class DurmondLayout : public DurmondPage, public ::testing::WithParamInterface<LayoutCase> {
protected:
    int SpeakerCode() const override { return GetParam().code; }
};

TEST_P(DurmondLayout, TheSpeakerConfigurationChoosesTheListsAndTheirSpeakers) {
    const LayoutCase &c = GetParam();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(page_->GetSpeakerMode(), c.mode);
    const struct {
        int id;
        bool shown;
        int first, second;
    } lists[] = {{IDC_DURMOND_HEADPHONES, c.hp, 0, 1},
                 {IDC_DURMOND_FRONT, c.front, 0, 1},
                 {IDC_DURMOND_SURROUND, c.surround, 4, 5},
                 {IDC_DURMOND_CENTER, c.center, 2, 2},
                 {IDC_DURMOND_BACK, c.back, 6, 7}};
    for (const auto &l : lists) EXPECT_EQ(Visible(l.id), l.shown) << l.id;
    On();
    for (const auto &l : lists) {
        if (!l.shown) continue;
        EXPECT_TRUE(Enabled(l.id)) << l.id;
        ChooseSize(l.id, 1);
        EXPECT_EQ(Large(l.first), 1) << l.id;
        EXPECT_EQ(Large(l.second), 1) << l.id;
        ChooseSize(l.id, 0);
        EXPECT_EQ(Large(l.first), 0) << l.id;
        EXPECT_EQ(Large(l.second), 0) << l.id;
    }
}

const LayoutCase kLayouts[] = {
    {1, 1, true, false, false, false, false},   {4, 2, false, true, false, false, false},
    {0x140004, 2, false, true, false, false, false}, {3, 4, false, true, true, false, false},
    {6, 6, false, true, true, true, false},     {7, 8, false, true, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Speakers, DurmondLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return "Code" + std::to_string(info.param.code); });

TEST_F(DurmondPage, ResetWrites120HzAndSmallSpeakersAndTellsNobody) {
    ASSERT_NE(Open(), nullptr);
    DspSettingCounter heard;
    On();
    EXPECT_EQ(heard.count, 1) << "the switch is broadcast";
    ChooseSize(IDC_DURMOND_SURROUND, 1);
    ChooseSize(IDC_DURMOND_CENTER, 1);
    DragSliderTo(IDC_DURMOND_CROSSOVER, 220);
    ClickControl(IDC_DURMOND_RESET);
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover), 120);
    EXPECT_EQ(SliderOf(IDC_DURMOND_CROSSOVER)->m_nPos, 120);
    for (int speaker : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(Large(speaker), 0) << speaker;
    EXPECT_EQ(::SendMessageA(Control(IDC_DURMOND_SURROUND), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondEnable), 1) << "the switch stays";
}

TEST_F(DurmondPage, ARefusedCrossoverIsNotKeptAndTheSliderGoesBack) {
    ASSERT_NE(Open(), nullptr);
    On();
    DragSliderTo(IDC_DURMOND_CROSSOVER, 100);
    const int accepted = page_->GetCrossover();
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover), accepted);
    outside::SetVtMethodFailure(IID_IVtDurmond, 6, E_FAIL);
    DragSliderTo(IDC_DURMOND_CROSSOVER, 200);
    EXPECT_EQ(page_->GetCrossover(), accepted);
    EXPECT_EQ(SliderOf(IDC_DURMOND_CROSSOVER)->m_nPos, accepted);
    outside::SetVtMethodFailure(IID_IVtDurmond, 6, S_OK);
    // The same value again reaches the driver now that it accepts.
    DragSliderTo(IDC_DURMOND_CROSSOVER, 200);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover), page_->GetCrossover());
    EXPECT_NE(page_->GetCrossover(), accepted);
}

TEST_F(DurmondPage, OffFreezesTheListsTheSliderAndReset) {
    ASSERT_NE(Open(), nullptr);
    On();
    ClickControl(IDC_DURMOND_ON);
    ASSERT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondEnable), 0);
    EXPECT_FALSE(page_->IsEnabled());
    for (int id : {IDC_DURMOND_FRONT, IDC_DURMOND_SURROUND, IDC_DURMOND_CENTER}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_DURMOND_RESET));
    const int before = DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover);
    DragSliderTo(IDC_DURMOND_CROSSOVER, before == 240 ? 60 : 240);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetDurmondCrossover), before);
}

}  // namespace
}  // namespace effecttest
