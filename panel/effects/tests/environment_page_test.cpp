// The environment page on the started driver: what it shows of the driver's environment, the
// clicks that choose and switch it off, and the room's decay at the card.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "decay_time.h"
#include "effect_tab_fixture.h"
#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "vtdevice.h"

namespace effecttest {
namespace {

class EnvironmentPageTest : public EffectTabTest {
protected:
    void DriverAt(int type, int size) {
        ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentMode(type));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentSize(size));
    }
    // The lit environment control: 0-3 a button, 4 "More", -1 none, -2 several.
    int LitEnvironment() const {
        int lit = -1;
        for (int i = 0; i <= 4; ++i)
            if (Checked(EnvWnd(), IDC_ENV_BUTTON_FIRST + i)) lit = lit == -1 ? i : -2;
        return lit;
    }
    int LitSize() const {
        int lit = -1;
        for (int i = 0; i < 3; ++i)
            if (Checked(EnvWnd(), IDC_ENV_SIZE_SMALL + i)) lit = lit == -1 ? i : -2;
        return lit;
    }
    int ListSelection() const { return int(::SendMessageA(::GetDlgItem(EnvWnd(), IDC_ENV_LIST), CB_GETCURSEL, 0, 0)); }
    int ListItemOf(int type) const {
        for (int i = 0; i < 21; ++i)
            if (CWndEnvironment::kListTypes[i] == type) return i;
        return -1;
    }
    int DriverType() const { return DriverValue(&CDriverInstance2::VTSUP_W_GetEnvironmentMode); }

    // A click played on the card's analog device; the reverberation time of what the outputs
    // carry after it (from the decay of the backward-integrated energy, -5 to -25 dB), 0 when
    // nothing rings after the click.
    double ClickDecay(double seconds);
};

double EnvironmentPageTest::ClickDecay(double seconds) {
    const unsigned rate = 48000;
    std::vector<int16_t> samples(size_t(rate * seconds) * 2, 0);
    const size_t clickFrame = rate / 4;
    samples[2 * clickFrame] = samples[2 * clickFrame + 1] = 30000;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    CardController().ClearCaptures();
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, paneltest::ToneListener::AnalogDevice(), &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    if (!out) return 0;
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = DWORD(samples.size() * sizeof(int16_t));
    EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    RunFor(DWORD(seconds * 1000) + 300);
    waveOutUnprepareHeader(out, &header, sizeof header);
    waveOutClose(out);

    const machine::card::PcmCapture played = CardController().Capture(machine::card::Engine::kMultiPlay);
    auto at = [&](size_t frame, unsigned channel) { return double(played.samples[frame * played.channels + channel] >> 16); };
    size_t click = 0;
    while (click < played.Frames() && std::fabs(at(click, 0)) < 5000) ++click;
    EXPECT_LT(click, played.Frames()) << "the click reaches the left output";
    if (click >= played.Frames()) return 0;
    std::vector<double> energy;
    for (size_t f = click + 64; f < played.Frames(); ++f) {
        double e = 0;
        for (unsigned c = 0; c < std::min(played.channels, 2u); ++c) e += at(f, c) * at(f, c);
        energy.push_back(e);
    }
    return testnodes::DecayTimeRt60(energy, played.rate);
}

// The driver's type at a refresh: a button's type lights that button, a list type selects its
// item and lights "More", anything else lights nothing.
TEST_F(EnvironmentPageTest, RefreshShowsTheDriversType) {
    DriverAt(12, 1);
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    const struct {
        int type;
        int lit;
    } cases[] = {{4, 0}, {8, 1}, {23, 2}, {27, 3}, {12, 4}, {26, 4}, {1, 4}, {28, -1}, {5, -1}, {9, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentMode(c.type));
        Env()->Refresh();
        EXPECT_EQ(LitEnvironment(), c.lit);
        EXPECT_EQ(Env()->GetCurrentEnvironment(), c.lit >= 0 ? c.type : -1);
        if (c.lit == 4) {
            EXPECT_EQ(ListSelection(), ListItemOf(c.type));
            EXPECT_EQ(int(::SendMessageA(::GetDlgItem(EnvWnd(), IDC_ENV_LIST), CB_GETITEMDATA, ListSelection(), 0)), c.type);
        }
        EXPECT_EQ(LitSize(), 1);
    }
}

// From a type the page does not show a button sends its own type; the lit button again sends 28
// and lights nothing while the size stays lit; a list item while a button is lit sends the item's
// type and lights "More", and "More" again switches off.
TEST_F(EnvironmentPageTest, ClicksChooseAndTheSecondClickSwitchesOff) {
    DriverAt(5, 2);
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    EXPECT_EQ(LitEnvironment(), -1);
    Broadcasts heard;
    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST + 1);
    EXPECT_EQ(DriverType(), 8);
    EXPECT_EQ(LitEnvironment(), 1);
    EXPECT_EQ(heard.events.size(), 1u);
    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST + 1);
    EXPECT_EQ(DriverType(), 28);
    EXPECT_EQ(LitEnvironment(), -1);
    EXPECT_EQ(LitSize(), 2);

    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST + 2);
    ASSERT_EQ(DriverType(), 23);
    Choose(EnvWnd(), IDC_ENV_LIST, ListItemOf(12));
    EXPECT_EQ(DriverType(), 12);
    EXPECT_EQ(LitEnvironment(), 4);
    Click(EnvWnd(), IDC_ENV_MORE);
    EXPECT_EQ(DriverType(), 28);
    EXPECT_EQ(LitEnvironment(), -1);
    Click(EnvWnd(), IDC_ENV_MORE);
    EXPECT_EQ(DriverType(), 12) << "the list's item again";

    heard.events.clear();
    Click(EnvWnd(), IDC_ENV_SIZE_SMALL);
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEnvironmentSize), 0);
    EXPECT_EQ(LitSize(), 0);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].value, -1);
}

// Refused writes change nothing and send nothing; a failed size read shows the small room.
TEST_F(EnvironmentPageTest, RefusedWritesAndAFailedSizeRead) {
    DriverAt(4, 2);
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    outside::SetVtMethodFailure(IID_IVtEnvironment, 6, E_FAIL);
    outside::SetVtMethodFailure(IID_IVtEnvironment, 8, E_FAIL);
    Broadcasts heard;
    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST);
    Click(EnvWnd(), IDC_ENV_SIZE_MEDIUM);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_EQ(LitEnvironment(), 0);
    EXPECT_EQ(LitSize(), 2);
    outside::SetVtMethodFailure(IID_IVtEnvironment, 7, E_FAIL);
    Env()->Refresh();
    EXPECT_EQ(LitSize(), 0);
    EXPECT_EQ(Env()->GetCurrentSize(), 0);
}

// The list's selection kept at an application mode's start comes back when the user's
// parameters are restored, without a driver call.
TEST_F(EnvironmentPageTest, RestoredParametersReselectTheListWithoutADriverCall) {
    DriverAt(12, 0);
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    ASSERT_EQ(ListSelection(), ListItemOf(12));
    CDevEventInstance::GetInstance()->NotifyAppModeChanged();
    ::SendMessageA(::GetDlgItem(EnvWnd(), IDC_ENV_LIST), CB_SETCURSEL, 3, 0);
    outside::StartVtCallRecord();
    CDevEventInstance::GetInstance()->NotifyParamsRestored();
    EXPECT_EQ(ListSelection(), ListItemOf(12));
    for (const outside::VtCall &call : outside::VtCalls())
        EXPECT_FALSE(IsEqualGUID(call.iid, IID_IVtEnvironment)) << "slot " << call.slot;
}

// The tab splits its width at half minus 23 pixels.
TEST_F(EnvironmentPageTest, TheTabSplitsAtHalfMinus23) {
    OpenTab();
    ASSERT_NE(tab_, nullptr);
    RECT tab{}, env{}, eq{};
    ::GetClientRect(tab_->GetSafeHwnd(), &tab);
    ::GetWindowRect(EnvWnd(), &env);
    ::GetWindowRect(EqWnd(), &eq);
    const int split = (tab.right - tab.left) / 2 - 23;
    EXPECT_EQ(env.right - env.left, split);
    EXPECT_EQ(eq.left - env.left, split);
    EXPECT_EQ(eq.right - eq.left, tab.right - split);
}

// A button's environment reaches the reverb: a click leaves the card's outputs ringing with the
// room's decay, longer in the larger room; the second click on the button leaves no ring.
TEST_F(EnvironmentPageTest, TheChosenEnvironmentRingsAtTheCardAndTheSecondClickStopsIt) {
    DriverAt(28, 0);
    ASSERT_TRUE(Driver()->VTSUP_W_SetSpkData(4));
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    const double dry = ClickDecay(1.5);
    EXPECT_LT(dry, 0.1) << "no environment, no ring";

    // "Living room" (4): 0.7 s in the small room, 1.49 s in the medium one.
    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST);
    ASSERT_EQ(DriverType(), 4);
    const double small = ClickDecay(2.0);
    EXPECT_NEAR(small, 0.7, 0.2 * 0.7);
    Click(EnvWnd(), IDC_ENV_SIZE_MEDIUM);
    const double medium = ClickDecay(3.0);
    EXPECT_NEAR(medium, 1.49, 0.2 * 1.49);

    Click(EnvWnd(), IDC_ENV_BUTTON_FIRST);
    ASSERT_EQ(DriverType(), 28);
    EXPECT_LT(ClickDecay(1.5), 0.1);
    std::printf("decay at the card: off %.3f s, small %.3f s, medium %.3f s\n", dry, small, medium);
}

}  // namespace
}  // namespace effecttest
