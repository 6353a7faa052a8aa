// The speaker environment dialog run modally on the started card, as the list page runs it: what
// it offers by speaker configuration, board and skin style, swaps that reach the driver and move a
// tone between the card's outputs, and the headphone gain with its warning view.
#include <gtest/gtest.h>
#include <ksmedia.h>
#include <mmsystem.h>
#include <vtdevice.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp_func_sdk.h"
#include "machine/card/card.h"
#include "machine/card/chips/converter_chips.h"
#include "machine/card/controller.h"
#include "main_window_fixture.h"
#include "outside.h"
#include "speaker_env.h"
#include "tone_listener.h"

namespace {

using paneltest::Board;

const UINT_PTR kScriptTimer = 0x5C18;
std::function<void(HWND)> g_script;
bool g_ran = false;
int g_ticks = 0;

void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowA("#32770", "Speaker Swap");
    if (!dialog || !::IsWindowVisible(dialog)) {
        if (++g_ticks > 200) ::KillTimer(NULL, id);
        return;
    }
    ::KillTimer(NULL, id);
    g_ran = true;
    if (g_script) g_script(dialog);
    if (::IsWindow(dialog)) ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

class SpeakerEnvTest : public paneltest::MainWindowTest {
protected:
    void TearDown() override {
        ::KillTimer(NULL, kScriptTimer);
        g_script = nullptr;
        MainWindowTest::TearDown();
    }
    CDriverInstance2 *Driver() const { return CDriverInstance2::GetInstance(); }

    // Runs the dialog as the list page does (no parent, modal) with the script acting in it; the
    // dialog's result.
    INT_PTR RunDialog(std::function<void(HWND, CSpeakerEnv *)> script) {
        g_ran = false;
        g_ticks = 0;
        CSpeakerEnv dialog(NULL);
        g_script = [&dialog, script](HWND hwnd) { script(hwnd, &dialog); };
        ::SetTimer(NULL, kScriptTimer, 20, RunScript);
        const INT_PTR result = dialog.DoModal();
        user::RunUntilIdle();
        return result;
    }
    static RECT ChildRect(HWND dialog, int id) {
        RECT r{};
        HWND child = ::GetDlgItem(dialog, id);
        if (!child) return r;
        ::GetWindowRect(child, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(dialog, &a);
        ::ScreenToClient(dialog, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    static bool Visible(HWND dialog, int id) {
        HWND child = ::GetDlgItem(dialog, id);
        return child && ::IsWindowVisible(child);
    }
    static void Click(HWND dialog, int id) {
        HWND child = ::GetDlgItem(dialog, id);
        ASSERT_NE(child, HWND(NULL)) << "control " << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    }
    static bool Checked(HWND dialog, int id) {
        return ::SendMessageA(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The user picks an entry of the gain combo.
    static void ChooseGain(HWND dialog, int entry) {
        HWND combo = ::GetDlgItem(dialog, IDC_SPEAKER_HP_GAIN);
        ASSERT_NE(combo, HWND(NULL));
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(entry), 0);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SPEAKER_HP_GAIN, CBN_SELCHANGE), LPARAM(combo));
        user::RunUntilIdle();
    }
    static int Selection(HWND dialog) {
        return int(::SendMessageA(::GetDlgItem(dialog, IDC_SPEAKER_HP_GAIN), CB_GETCURSEL, 0, 0));
    }
    int Gain() const {
        int mode = -1;
        EXPECT_TRUE(Driver()->VT_GetImpedanceMode(&mode));
        return mode;
    }

    // A tone on one channel of a six-channel stream on the analog device; the loudest output of
    // the card.
    int LoudestOutputOfChannel(unsigned channel) {
        const unsigned channels = 6, rate = 48000;
        WAVEFORMATEXTENSIBLE format{};
        format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        format.Format.nChannels = WORD(channels);
        format.Format.nSamplesPerSec = rate;
        format.Format.wBitsPerSample = 16;
        format.Format.nBlockAlign = WORD(channels * 2);
        format.Format.nAvgBytesPerSec = rate * channels * 2;
        format.Format.cbSize = sizeof(format) - sizeof(WAVEFORMATEX);
        format.Samples.wValidBitsPerSample = 16;
        format.dwChannelMask = 0x3F;
        format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        std::vector<int16_t> samples(size_t(rate) * 4 / 10 * channels, 0);
        for (size_t i = 0; i < samples.size() / channels; ++i)
            samples[i * channels + channel] = int16_t(3000.0 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
        CardController().ClearCaptures();
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, paneltest::ToneListener::AnalogDevice(), &format.Format, 0, 0, CALLBACK_NULL),
                  MMSYSERR_NOERROR);
        if (!out) return -1;
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = DWORD(samples.size() * sizeof(int16_t));
        waveOutPrepareHeader(out, &header, sizeof header);
        waveOutWrite(out, &header, sizeof header);
        RunFor(600);
        waveOutReset(out);
        waveOutUnprepareHeader(out, &header, sizeof header);
        waveOutClose(out);
        const machine::card::PcmCapture capture = CardController().Capture(machine::card::Engine::kMultiPlay);
        int loudest = -1;
        double best = 0;
        for (unsigned c = 0; c < capture.channels; ++c) {
            double sum = 0;
            for (size_t f = 0; f < capture.Frames(); ++f) {
                const double v = capture.samples[f * capture.channels + c] / 2147483648.0;
                sum += v * v;
            }
            if (sum > best) best = sum, loudest = int(c);
        }
        return loudest;
    }
};

// ---- What is offered ------------------------------------------------------------------------------------

struct OfferCase {
    const char *name;
    Board board;
    int analogOutput;  // 1 two, 2 four, 3 six, 4 eight speakers
    bool centreBassUnreadable;
    int centreBassTop;  // -1 not offered
    int sideBackTop;
};

class SpeakerEnvOffers : public SpeakerEnvTest, public ::testing::WithParamInterface<OfferCase> {
protected:
    Board TheBoard() const override { return GetParam().board; }
};

TEST_P(SpeakerEnvOffers, TheSwapsStandByConfigurationAndSkinStyle) {
    const OfferCase &c = GetParam();
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(c.analogOutput));
    if (c.centreBassUnreadable) outside::SetVtMethodFailure(IID_IVtSpeaker, 11, E_FAIL);
    RunDialog([&](HWND dialog, CSpeakerEnv *) {
        EXPECT_EQ(::GetDlgItem(dialog, IDC_SPEAKER_SWAPCENTERBASS) != NULL, c.centreBassTop >= 0);
        EXPECT_EQ(::GetDlgItem(dialog, IDC_SPEAKER_SWAPSIDEBACK) != NULL, c.sideBackTop >= 0);
        if (c.centreBassTop >= 0) {
            EXPECT_EQ(ChildRect(dialog, IDC_SPEAKER_SWAPCENTERBASS).top, c.centreBassTop);
        }
        if (c.sideBackTop >= 0) {
            EXPECT_EQ(ChildRect(dialog, IDC_SPEAKER_SWAPSIDEBACK).top, c.sideBackTop);
        }
        EXPECT_EQ(::GetDlgItem(dialog, IDC_SPEAKER_HP_GAIN), HWND(NULL)) << "no gain with speakers";
    });
    EXPECT_TRUE(g_ran);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, SpeakerEnvOffers,
    ::testing::Values(OfferCase{"SixSpeakers", {"A", kBoardQ7, true}, 3, false, 50, -1},
                      OfferCase{"EightSpeakersPlain", {"A", kBoardQ7, true}, 4, false, 50, 80},
                      OfferCase{"EightSpeakersSkinned", {"J", kBoardPavik, true}, 4, false, 50, 90},
                      OfferCase{"CentreBassUnreadable", {"A", kBoardQ7, true}, 4, true, -1, 50},
                      OfferCase{"TwoSpeakers", {"A", kBoardQ7, true}, 1, false, -1, -1},
                      OfferCase{"FourSpeakers", {"A", kBoardQ7, true}, 2, false, -1, -1}),
    [](const ::testing::TestParamInfo<OfferCase> &i) { return std::string(i.param.name); });

// The bare dialog has no button of its own: the user leaves it with Escape.
void CALLBACK CloseBareDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowA("#32770", NULL);
    if (!dialog || !::IsWindowVisible(dialog)) {
        if (++g_ticks > 200) ::KillTimer(NULL, id);
        return;
    }
    ::KillTimer(NULL, id);
    g_ran = true;
    EXPECT_EQ(::GetDlgItem(dialog, IDOK), HWND(NULL)) << "not even the message box's own set-up ran";
    EXPECT_EQ(::GetDlgItem(dialog, IDC_SPEAKER_SWAPCENTERBASS), HWND(NULL));
    EXPECT_EQ(::GetDlgItem(dialog, IDC_SPEAKER_HP_GAIN), HWND(NULL));
    ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(SpeakerEnvTest, AnUnreadableSpeakerConfigurationEndsTheSetUpAtOnce) {
    outside::SetVtMethodFailure(IID_IVtSpeaker, 3, E_FAIL);
    g_ran = false;
    g_ticks = 0;
    ::SetTimer(NULL, kScriptTimer, 20, CloseBareDialog);
    CSpeakerEnv dialog(NULL);
    dialog.DoModal();
    outside::SetVtMethodFailure(IID_IVtSpeaker, 3, S_OK);
    EXPECT_TRUE(g_ran);
    bool logged = false;
    for (const std::string &line : LogLines())
        logged |= line.find("VTSUP_W_GetSpkData Return") != std::string::npos;
    EXPECT_TRUE(logged);
}

// ---- Swaps ----------------------------------------------------------------------------------------------

TEST_F(SpeakerEnvTest, ACentreBassSwapReachesTheDriverAndMovesTheCentreToneAndARefusalPutsTheBoxBack) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(3));
    ASSERT_TRUE(Driver()->SetSwapCenterBass(0));
    const int centreBefore = LoudestOutputOfChannel(2);
    ASSERT_GE(centreBefore, 0) << "the centre tone is heard";

    RunDialog([&](HWND dialog, CSpeakerEnv *) {
        EXPECT_FALSE(Checked(dialog, IDC_SPEAKER_SWAPCENTERBASS));
        Click(dialog, IDC_SPEAKER_SWAPCENTERBASS);
        EXPECT_TRUE(Checked(dialog, IDC_SPEAKER_SWAPCENTERBASS));
        int swapped = 0;
        EXPECT_TRUE(Driver()->GetSwapCenterBass(&swapped));
        EXPECT_EQ(swapped, 1);
        // The driver refuses the way back: the box shows what the driver has.
        outside::SetVtMethodFailure(IID_IVtSpeaker, 12, E_FAIL);
        Click(dialog, IDC_SPEAKER_SWAPCENTERBASS);
        outside::SetVtMethodFailure(IID_IVtSpeaker, 12, S_OK);
        EXPECT_TRUE(Checked(dialog, IDC_SPEAKER_SWAPCENTERBASS));
    });
    const int centreAfter = LoudestOutputOfChannel(2);
    EXPECT_NE(centreAfter, centreBefore) << "the centre tone comes out of the other output";
    EXPECT_TRUE((centreBefore == 2 && centreAfter == 3) || (centreBefore == 3 && centreAfter == 2))
        << centreBefore << " -> " << centreAfter;
}

// ---- Headphone gain -------------------------------------------------------------------------------------

struct GainBoardCase {
    Board board;
    std::vector<std::string> keys;
};

class SpeakerEnvGainBoards : public SpeakerEnvTest, public ::testing::WithParamInterface<GainBoardCase> {
protected:
    Board TheBoard() const override { return GetParam().board; }
};

TEST_P(SpeakerEnvGainBoards, TheGainComboListsTheBoardsEntriesAtTheModeInForce) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(0));
    ASSERT_TRUE(Driver()->VT_SetImpedanceMode(1));
    RunDialog([&](HWND dialog, CSpeakerEnv *env) {
        HWND combo = ::GetDlgItem(dialog, IDC_SPEAKER_HP_GAIN);
        ASSERT_NE(combo, HWND(NULL));
        const auto &keys = GetParam().keys;
        ASSERT_EQ(int(::SendMessageA(combo, CB_GETCOUNT, 0, 0)), int(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            char text[256] = {};
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            EXPECT_EQ(CString(text), theApp.GetResString(keys[i].c_str())) << keys[i];
        }
        EXPECT_EQ(Selection(dialog), 1);
        EXPECT_EQ(env->GetGainSelection(), 1);
        EXPECT_FALSE(::GetDlgItem(dialog, IDC_SPEAKER_SWAPCENTERBASS));
    });
    EXPECT_TRUE(g_ran);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, SpeakerEnvGainBoards,
    ::testing::Values(GainBoardCase{{"H", kBoardM3, true},
                                    {"IDS_TIP_SPEAKER_HP_GAIN0", "IDS_TIP_SPEAKER_HP_GAIN1", "IDS_TIP_SPEAKER_HP_GAIN2"}},
                      GainBoardCase{{"K", kBoardP5, true},
                                    {"IDS_TIP_P5_SPEAKER_HP_GAIN0", "IDS_TIP_P5_SPEAKER_HP_GAIN1",
                                     "IDS_TIP_P5_SPEAKER_HP_GAIN2"}}),
    [](const ::testing::TestParamInfo<GainBoardCase> &i) { return paneltest::CaseName(i.param.board); });

class SpeakerEnvGain : public SpeakerEnvTest {
protected:
    Board TheBoard() const override { return {"H", kBoardM3, true}; }
};

TEST_F(SpeakerEnvGain, AHigherGainIsWrittenOnlyAfterOkAndMovesTheHeadphoneOutput) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(0));
    ASSERT_TRUE(Driver()->VT_SetImpedanceMode(0));
    // The headphone amplifier of this board is the first DAC's output attenuation.
    auto attenuation = [this] {
        machine::card::chips::ConverterChip *dac = Card().links().TwoWireChip(0x98);
        EXPECT_NE(dac, nullptr);
        return dac ? std::make_pair(dac->Reg(16), dac->Reg(17)) : std::make_pair(uint16_t(0), uint16_t(0));
    };
    const auto low = attenuation();

    RunDialog([&](HWND dialog, CSpeakerEnv *env) {
        // Cancel and the close button put the combo back and write nothing.
        for (int button : {IDC_SPEAKER_WARN_CANCEL, IDC_SPEAKER_WARN_CLOSE}) {
            ChooseGain(dialog, 2);
            EXPECT_TRUE(env->IsWarningShown());
            EXPECT_TRUE(Visible(dialog, IDC_SPEAKER_WARN_OK));
            EXPECT_TRUE(Visible(dialog, button));
            EXPECT_FALSE(Visible(dialog, IDOK)) << "the dialog's own OK hides in the warning view";
            EXPECT_FALSE(Visible(dialog, IDC_SPEAKER_HP_GAIN));
            EXPECT_EQ(Gain(), 0) << "nothing written before OK";
            Click(dialog, button);
            EXPECT_FALSE(env->IsWarningShown());
            EXPECT_EQ(Selection(dialog), 0) << "back to the gain in force";
            EXPECT_TRUE(Visible(dialog, IDC_SPEAKER_HP_GAIN));
            EXPECT_EQ(Gain(), 0);
        }
        // The entry in force does nothing, not even the warning.
        ChooseGain(dialog, 0);
        EXPECT_FALSE(env->IsWarningShown());
        ChooseGain(dialog, 2);
        Click(dialog, IDC_SPEAKER_WARN_OK);
        EXPECT_EQ(Gain(), 2);
        EXPECT_EQ(env->GetGainSelection(), 2);
        EXPECT_TRUE(::IsWindow(dialog)) << "the warning's OK does not end the dialog";
        // The lowest gain applies at once, without a warning.
        ChooseGain(dialog, 0);
        EXPECT_FALSE(env->IsWarningShown());
        EXPECT_EQ(Gain(), 0);
        ChooseGain(dialog, 2);
        Click(dialog, IDC_SPEAKER_WARN_OK);
    });
    EXPECT_EQ(Gain(), 2);
    const auto high = attenuation();
    EXPECT_NE(high.first, low.first) << "the left output's level moved";
    EXPECT_NE(high.second, low.second) << "the right output's level moved";
}

TEST_F(SpeakerEnvGain, EndingTheDialogInTheWarningViewLeavesTheGain) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(0));
    ASSERT_TRUE(Driver()->VT_SetImpedanceMode(0));
    RunDialog([&](HWND dialog, CSpeakerEnv *env) {
        ChooseGain(dialog, 1);
        EXPECT_TRUE(env->IsWarningShown());
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Gain(), 0);
}

}  // namespace
