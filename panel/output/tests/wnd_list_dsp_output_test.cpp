// The list page's output controls on the started driver: front-panel headphones plugged into and
// pulled from the card on a table of boards, followed to the driver's output, the per-user channel
// configuration and what the page shows; the S/PDIF output switched to an encoded stream that
// leaves the card's digital output and decodes with ffmpeg; and every combo's choice followed to
// the driver and the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "board_identification.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "list_fixture.h"
#include "machine/card/controller.h"
#include "front_panel_config_dlg.h"
#include "modal_script.h"
#include "music_handler.h"
#include "speaker_env.h"
#include "outside.h"
#include "tone_listener.h"

namespace listtest {
namespace {

int Selected(CComboBox &combo) { return combo.GetCurSel(); }

// ---- Front-panel headphones ----

struct JackCase {
    const char *name;
    const char *board;
    int typeOverride;  // 0: the board as identified
    bool returns;      // the boards whose unplugging restores the saved choice
};

void PrintTo(const JackCase &c, std::ostream *out) { *out << c.name; }

// Board K is a P5 (108) that senses its front headphone jack; its card also stands for the P5W
// (110) and the P5 VZ (112). Board H is an M3 (107) and stands for the M3R (111).
const JackCase kJackBoards[] = {
    {"P5", "K", 0, true},           {"P5W", "K", kBoardP5W, true}, {"P5VZ", "K", kBoardP5VZ, true},
    {"M3", "H", 0, false},          {"M3R", "H", kBoardM3R, false},
};

class FrontPanelJack : public ListMachine, public ::testing::WithParamInterface<JackCase> {
protected:
    FrontPanelJack() { board_ = GetParam().board; }
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam().typeOverride) SetPCIDeviceType(GetParam().typeOverride);
        ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(0));
        ListenToJacks();
    }
};

TEST_P(FrontPanelJack, PluggingSwitchesToTheFrontPanelAndUnpluggingFollowsTheBoard) {
    SetOutput(1);
    CreatePage();
    ASSERT_FALSE(page_->IsHdmiSupported());
    const int twoSpeakers = page_->ChannelComboIndex(1);
    const int firstFp = page_->GetFirstFpEntry();
    ASSERT_GE(twoSpeakers, 0);
    ASSERT_GE(firstFp, 0) << "the front panel's entries follow the rear outputs";
    EXPECT_EQ(Selected(page_->ChannelCombo()), twoSpeakers);
    EXPECT_FALSE(ChannelConfig("ChannelSetting").has_value());
    // Where the front-panel button shows once the front panel plays.
    RECT fpButton;
    page_->FrontPanelButton().GetWindowRect(&fpButton);
    const POINT fpCentre = {(fpButton.left + fpButton.right) / 2 - 4, (fpButton.top + fpButton.bottom) / 2};
    const COLORREF bare = Desktop(std::string("dsp_list_fp_before_") + GetParam().name + ".png").Pixel(fpCentre.x, fpCentre.y);
    owner_.refreshes.clear();

    PlugFrontHeadphones(true);
    EXPECT_EQ(DriverFrontPanel(), 1);
    EXPECT_EQ(DriverSpeakerCode(), 1) << "headphones";
    EXPECT_EQ(ChannelConfig("ChannelSetting"), std::optional<DWORD>(twoSpeakers)) << "the entry left";
    EXPECT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(1));
    EXPECT_EQ(Selected(page_->ChannelCombo()), firstFp) << "FP headphones";
    EXPECT_EQ(page_->GetSelectChannel(), firstFp);
    EXPECT_EQ(page_->GetAnalogOut(), 0);
    EXPECT_NE(std::find(owner_.refreshes.begin(), owner_.refreshes.end(), CListOwner::Posted{210, 0}),
              owner_.refreshes.end())
        << "the main page refreshes its speaker test";
    const user::Screenshot plugged = Desktop(std::string("dsp_list_fp_plugged_") + GetParam().name + ".png");
    if (GetParam().returns) {
        EXPECT_TRUE(page_->FrontPanelButton().IsWindowVisible()) << "front-panel settings while it plays";
        EXPECT_NE(plugged.Pixel(fpCentre.x, fpCentre.y), bare) << "the button is drawn on the desktop";
    } else {
        EXPECT_EQ(plugged.Pixel(fpCentre.x, fpCentre.y), bare);
    }

    PlugFrontHeadphones(false);
    if (GetParam().returns) {
        EXPECT_EQ(DriverSpeakerCode(), 4) << "back to the rear two speakers";
        EXPECT_EQ(DriverFrontPanel(), 0);
        EXPECT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(1)) << "the auto mode stays";
        EXPECT_EQ(Selected(page_->ChannelCombo()), twoSpeakers);
        EXPECT_EQ(page_->GetAnalogOut(), 1);
    } else {
        EXPECT_EQ(DriverFrontPanel(), 0);
        EXPECT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(0));
        EXPECT_EQ(DriverSpeakerCode(), 1) << "the headphone output stays";
    }
}

// A manual choice ends the auto mode and becomes the entry to return to; the entry already
// selected changes and stores nothing.
TEST_P(FrontPanelJack, AManualChoiceEndsTheAutoMode) {
    SetOutput(1);
    CreatePage();
    PlugFrontHeadphones(true);
    ASSERT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(1));
    const int fpTwo = page_->GetFirstFpEntry() + 1;
    ASSERT_TRUE(user::ChooseComboItem(page_->ChannelCombo().m_hWnd, fpTwo));
    Settle();
    EXPECT_EQ(DriverFrontPanel(), 1);
    EXPECT_EQ(DriverSpeakerCode(), 4) << "two speakers through the front panel";
    EXPECT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(0));
    EXPECT_EQ(ChannelConfig("ChannelSetting"), std::optional<DWORD>(fpTwo));

    // Six speakers where the board has them, else the rear headphone jack.
    const int six = page_->ChannelComboIndex(3) >= 0 ? page_->ChannelComboIndex(3) : 0;
    const int sixCode = page_->ChannelComboIndex(3) >= 0 ? 6 : 1;
    ASSERT_TRUE(user::ChooseComboItem(page_->ChannelCombo().m_hWnd, six));
    Settle();
    EXPECT_EQ(DriverFrontPanel(), 0) << "a rear entry switches the front panel off";
    EXPECT_EQ(DriverSpeakerCode(), sixCode);
    EXPECT_EQ(ChannelConfig("ChannelSetting"), std::optional<DWORD>(six));

    // The same entry again: nothing is stored.
    ASSERT_TRUE(SetFrontPanelHpState(7));
    ASSERT_TRUE(user::ChooseComboItem(page_->ChannelCombo().m_hWnd, six));
    Settle();
    EXPECT_EQ(ChannelConfig("FPAutoDetect"), std::optional<DWORD>(7));
}

INSTANTIATE_TEST_SUITE_P(Boards, FrontPanelJack, ::testing::ValuesIn(kJackBoards),
                         [](const auto &info) { return std::string(info.param.name); });

// While headphones play through the front panel of a P5W, the front-panel button opens the
// front-panel type box, whose choice reaches the driver; a driver that cannot tell the type keeps
// the box closed.
class FrontPanelBox : public ListMachine {
protected:
    FrontPanelBox() { board_ = "L"; }
    void TearDown() override {
        outside::SetVtMethodFailure(IID_IVtFrontPanelSelect, 3, S_OK);
        paneltest::ResetModalScript();
        ListMachine::TearDown();
    }
    void ClickFrontPanelButton() {
        RECT r;
        page_->FrontPanelButton().GetClientRect(&r);
        user::Click(page_->FrontPanelButton().m_hWnd, r.right / 2, r.bottom / 2);
        Settle();
    }
};

TEST_F(FrontPanelBox, TheButtonOpensTheTypeBoxOnlyWhenTheTypeReads) {
    ASSERT_EQ(GetPCIDeviceType(), kBoardP5W);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(1));
    SetOutput(0);
    CreatePage();
    ASSERT_TRUE(page_->FrontPanelButton().IsWindowVisible());
    VT_FRONT_PANEL_MODE mode = {};
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VT_GetFrontPanelMode(&mode));
    ASSERT_EQ(mode.type & 0xFF, DWORD(kFrontPanelHda));

    outside::SetVtMethodFailure(IID_IVtFrontPanelSelect, 3, E_FAIL);
    paneltest::WhenModal("Front Panel Setting", [](HWND) {});
    ClickFrontPanelButton();
    EXPECT_FALSE(paneltest::ModalScriptRan()) << "no box without the type";
    outside::SetVtMethodFailure(IID_IVtFrontPanelSelect, 3, S_OK);
    paneltest::ResetModalScript();

    paneltest::WhenModal("Front Panel Setting", [](HWND dialog) {
        HWND ac97 = ::GetDlgItem(dialog, IDC_FRONTPANEL_AC97_BUTTON);
        ASSERT_NE(ac97, HWND(NULL));
        RECT r;
        ::GetClientRect(ac97, &r);
        user::Click(ac97, r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    });
    ClickFrontPanelButton();
    EXPECT_TRUE(paneltest::ModalScriptRan());
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VT_GetFrontPanelMode(&mode));
    EXPECT_EQ(mode.type & 0xFF, DWORD(kFrontPanelAc97));
}

// A driver that refuses the two-speaker code: the combo has no two-speaker entry and its entries
// no longer equal the analog indexes. What is stored and restored is always an entry.
class JackWithoutTwoSpeakers : public ListMachine {
protected:
    JackWithoutTwoSpeakers() { board_ = "K"; }
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        outside::SetVtSpeakerCodeRefused(0x140004);
        ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetFrontPanelEnable(0));
        ListenToJacks();
    }
    void TearDown() override {
        outside::SetVtSpeakerCodeRefused(0);
        ListMachine::TearDown();
    }
};

TEST_F(JackWithoutTwoSpeakers, HeadphonesPluggedAtStartReturnToTheEntryInForce) {
    SetOutput(2);
    PlugFrontHeadphones(true);  // before the page: its creation finds them
    CreatePage();
    const int four = page_->ChannelComboIndex(2);
    ASSERT_EQ(four, 1) << "headphone, then four speakers";
    EXPECT_EQ(page_->ChannelComboIndex(1), page_->GetFirstFpEntry() + 1) << "two speakers only on the front panel";
    EXPECT_EQ(ChannelConfig("ChannelSetting"), std::optional<DWORD>(four)) << "the entry, not the analog index 2";
    EXPECT_EQ(DriverSpeakerCode(), 1);
    EXPECT_EQ(DriverFrontPanel(), 1);

    PlugFrontHeadphones(false);
    EXPECT_EQ(DriverSpeakerCode(), 3) << "four speakers again, not the six of entry 2";
    EXPECT_EQ(DriverFrontPanel(), 0);
    EXPECT_EQ(Selected(page_->ChannelCombo()), four);
}

TEST_F(JackWithoutTwoSpeakers, AStoredValueThatIsNoEntryIsIgnored) {
    SetOutput(3);
    SaveOriginalChannelSetting(9);
    ASSERT_TRUE(SetFrontPanelHpState(1));
    CMusicHandler::GetInstance()->SetHpPlugIn(1);  // the panel last saw headphones plugged
    CreatePage();
    EXPECT_EQ(DriverSpeakerCode(), 6) << "nothing was written for entry 9";
    EXPECT_EQ(page_->GetAnalogOut(), 3);
    EXPECT_EQ(Selected(page_->ChannelCombo()), page_->ChannelComboIndex(3));
    EXPECT_EQ(CMusicHandler::GetInstance()->GetHpPlugIn(), 0);
}

// ---- S/PDIF encoding ----

struct EncodeCase {
    const char *name;
    int status;
    const char *codec;  // as ffprobe names the stream
};

void PrintTo(const EncodeCase &c, std::ostream *out) { *out << c.name; }

const EncodeCase kEncodings[] = {{"DTS", 32, "dts"}, {"AC3", 16, "ac3"}};

// The codec ffprobe finds in an S/PDIF capture, and its channel count ("codec,channels").
std::string ProbeSpdif(const std::vector<uint8_t> &bytes, const std::string &name) {
    const char *dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/dsp_list_" + std::to_string(::getpid()) + "_" + name;
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string out = path + ".txt";
    const int status = std::system(("ffprobe -v error -f spdif -i '" + path + "' -show_entries stream=codec_name,channels -of csv=p=0 > '" +
                 out + "' 2>&1")
                    .c_str());
    if (status != 0) return "ffprobe failed";
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(out.c_str());
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

class SpdifEncoding : public ListMachine, public ::testing::WithParamInterface<EncodeCase> {
protected:
    SpdifEncoding() { board_ = "A"; }
};

TEST_P(SpdifEncoding, ChoosingAnEncodingLocksTheAnalogOutputAndTheCardSendsTheStream) {
    ASSERT_EQ(std::system("ffprobe -version > /dev/null 2>&1"), 0) << "ffmpeg not found; run scripts/setup.sh";
    const EncodeCase &c = GetParam();
    SetOutput(1, 256);
    SetEndpointChannels(2);
    CreatePage();
    ASSERT_TRUE(page_->ChannelCombo().IsWindowEnabled());
    ASSERT_TRUE(page_->SampleRateCombo().IsWindowEnabled());
    EXPECT_EQ(RowIds(), (std::vector<int>{kDspFuncShifter, kDspFuncDolbyVirtualSpeaker, kDspFuncSpeakerTest}));
    const int entry = page_->SpdifComboIndex(c.status);
    ASSERT_GE(entry, 0);
    owner_.refreshes.clear();

    ASSERT_TRUE(user::ChooseComboItem(page_->SpdifCombo().m_hWnd, entry));
    Settle();
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), c.status);
    EXPECT_FALSE(page_->ChannelCombo().IsWindowEnabled()) << "the analog output is locked";
    EXPECT_FALSE(page_->SampleRateCombo().IsWindowEnabled()) << "and so is the rate";
    EXPECT_FALSE(page_->SpeakerAdvanceButton().IsWindowVisible());
    EXPECT_EQ(RowIds(), (std::vector<int>{kDspFuncShifter, kDspFuncProLogicIIx, kDspFuncDtsNeo, kDspFuncSpeakerTest}))
        << "the rows of an encoded output";
    EXPECT_NE(std::find(owner_.refreshes.begin(), owner_.refreshes.end(), CListOwner::Posted{210, 0}),
              owner_.refreshes.end());
    Desktop(std::string("dsp_list_spdif_") + c.name + ".png");

    machine::card::Controller &card = CardController();
    auto run = [this](DWORD ms) { RunFor(ms); };
    paneltest::ToneListener::Listen(card, run, paneltest::ToneListener::AnalogDevice());
    const machine::card::SpdifCapture out = card.SpdifOutput();
    ASSERT_FALSE(out.segments.empty()) << "nothing left the S/PDIF output";
    for (const auto &s : out.segments) EXPECT_TRUE(s.non_audio);
    EXPECT_EQ(ProbeSpdif(out.bytes, c.name).substr(0, std::string(c.codec).size()), c.codec);
}

// Off and on again returns to the status chosen before, not PCM; it is kept across runs.
TEST_P(SpdifEncoding, TheSwitchReturnsToTheRememberedStatus) {
    const EncodeCase &c = GetParam();
    SetOutput(1, 256);
    CreatePage();
    ASSERT_TRUE(user::ChooseComboItem(page_->SpdifCombo().m_hWnd, page_->SpdifComboIndex(c.status)));
    Settle();
    ASSERT_EQ(CDSPFuncSDK::GetSpdifStatus(), c.status);

    page_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DSP_SPDIF_SWITCH, BN_CLICKED), LPARAM(page_->SpdifSwitch().m_hWnd));
    Settle();
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 0);
    EXPECT_FALSE(page_->SpdifCombo().IsWindowEnabled());
    EXPECT_TRUE(page_->ChannelCombo().IsWindowEnabled()) << "the analog output is free again";
    EXPECT_EQ(page_->GetSpdifStatusKept(), c.status);

    page_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DSP_SPDIF_SWITCH, BN_CLICKED), LPARAM(page_->SpdifSwitch().m_hWnd));
    Settle();
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), c.status);
    EXPECT_TRUE(page_->SpdifCombo().IsWindowEnabled());
    EXPECT_EQ(Selected(page_->SpdifCombo()), page_->SpdifComboIndex(c.status));

    page_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DSP_SPDIF_SWITCH, BN_CLICKED), LPARAM(page_->SpdifSwitch().m_hWnd));
    Settle();
    DestroyPage();
    int kept = 0;
    ASSERT_TRUE(CDSPFuncSDK::ReadValSpdif(&kept));
    EXPECT_EQ(kept, c.status) << "written at destruction";
    CreatePage();
    page_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DSP_SPDIF_SWITCH, BN_CLICKED), LPARAM(page_->SpdifSwitch().m_hWnd));
    Settle();
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), c.status) << "the next run switches on to it";
}

INSTANTIATE_TEST_SUITE_P(Encodings, SpdifEncoding, ::testing::ValuesIn(kEncodings),
                         [](const auto &info) { return std::string(info.param.name); });


// ---- Every combo's choice reaches the driver ----

enum class Combo { kSampleRate, kChannel, kSystemInput, kSpdif, kAudioMode2Ch, kHdmiSpeakers };
enum class Reads { kSampleRate, kSpeakerCode, kEndpointChannels, kSpdifStatus };

struct ChoiceCase {
    const char *what;
    const char *board;
    bool hdmiOn;     // the board's HDMI output switched on before the page is made
    int startOutput;  // analog output index in force before
    int startSpdif;   // S/PDIF status in force before (0: PCM, -1: off)
    Combo combo;
    int data;        // the chosen entry's item data (-1: the last entry)
    Reads reads;
    int driverValue;
    unsigned spdifRate;     // of the PCM the card's S/PDIF output sends; 0: not checked
    unsigned cardChannels;  // of the card's analog output; 0: not checked
    int frontPanel;         // -1: not checked
    unsigned analogRate;    // of the card's analog output; 0: not checked
};

void PrintTo(const ChoiceCase &c, std::ostream *out) { *out << c.what; }

const ChoiceCase kChoices[] = {
    {"rate 44.1 kHz", "A", false, 1, -1, Combo::kSampleRate, 0x4, Reads::kSampleRate, 0x4, 0, 0, -1, 44100},
    {"rate 96 kHz", "A", false, 1, -1, Combo::kSampleRate, 0x10, Reads::kSampleRate, 0x10, 0, 0, -1, 96000},
    {"six speakers", "A", false, 1, 256, Combo::kChannel, 3, Reads::kSpeakerCode, 6, 0, 6, -1, 0},
    {"eight speakers", "A", false, 1, 256, Combo::kChannel, 4, Reads::kSpeakerCode, 7, 0, 8, -1, 0},
    {"headphone", "A", false, 1, 256, Combo::kChannel, 0, Reads::kSpeakerCode, 1, 0, 2, -1, 0},
    {"Windows sends 6 channels", "A", false, 1, 256, Combo::kSystemInput, 6, Reads::kEndpointChannels, 6, 0, 0, -1, 0},
    {"S/PDIF back to PCM", "A", false, 1, 16, Combo::kSpdif, 256, Reads::kSpdifStatus, 256, 48000, 0, -1, 0},
    {"HDMI board, analog six speakers", "D", false, 1, 256, Combo::kAudioMode2Ch, 3, Reads::kSpeakerCode, 6, 0, 6, 0, 0},
    {"HDMI board, FP two speakers", "D", false, 3, 256, Combo::kAudioMode2Ch, -1, Reads::kSpeakerCode, 4, 0, 0, 1, 0},
    {"HDMI on, Dolby Digital Live", "D", true, 1, 256, Combo::kHdmiSpeakers, 16, Reads::kSpdifStatus, 16, 0, 0, -1, 0},
    {"HDMI on, eight speakers", "D", true, 1, 256, Combo::kHdmiSpeakers, 4, Reads::kSpeakerCode, 7, 0, 0, -1, 0},
};

class ComboChoices : public ListMachine, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    ComboChoices() { board_ = GetParam().board; }
    CCJFlatComboBox &ComboOf(Combo combo) {
        switch (combo) {
        case Combo::kSampleRate: return page_->SampleRateCombo();
        case Combo::kChannel: return page_->ChannelCombo();
        case Combo::kSystemInput: return page_->SystemInputCombo();
        case Combo::kSpdif: return page_->SpdifCombo();
        case Combo::kAudioMode2Ch: return page_->AudioMode2ChCombo();
        default: return page_->HdmiSpeakersCombo();
        }
    }
    int DriverValue(Reads reads) {
        int value = -1;
        switch (reads) {
        case Reads::kSampleRate: CDSPFuncSDK::SetSampleRate(FALSE, &value); return value;
        case Reads::kSpeakerCode: return DriverSpeakerCode();
        case Reads::kEndpointChannels: CDSPFuncSDK::s_VistaSetSpeakerChannel(FALSE, &value); return value;
        default: return CDSPFuncSDK::GetSpdifStatus();
        }
    }
};

TEST_P(ComboChoices, TheChoiceReachesTheDriverAndTheCard) {
    const ChoiceCase &c = GetParam();
    SetOutput(c.startOutput, c.startSpdif < 0 ? 0 : c.startSpdif);
    if (c.startSpdif < 0) {
        int off = 0;
        ASSERT_TRUE(CDSPFuncSDK::SetSpdifStatus(TRUE, &off));
    }
    SetEndpointChannels(2);
    int rate = 0x8;
    ASSERT_TRUE(CDSPFuncSDK::SetSampleRate(TRUE, &rate));
    if (c.hdmiOn) {
        ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(1));
    }
    CreatePage();
    ASSERT_EQ(bool(page_->IsHdmiOn()), c.hdmiOn);
    CCJFlatComboBox &combo = ComboOf(c.combo);
    ASSERT_TRUE(combo.IsWindowVisible()) << "the combo this board shows";
    int entry = -1;
    for (int i = 0; i < combo.GetCount() && entry < 0; ++i)
        if (int(combo.GetItemData(i)) == (c.data < 0 ? 1 : c.data)) entry = i;
    if (c.data < 0) entry = combo.GetCount() - 1;  // the last entry: two speakers on the front panel
    ASSERT_GE(entry, 0) << "an entry for " << c.data;
    ASSERT_NE(DriverValue(c.reads), c.driverValue) << "the driver starts elsewhere";

    ASSERT_TRUE(user::ChooseComboItem(combo.m_hWnd, entry));
    Settle();
    EXPECT_EQ(DriverValue(c.reads), c.driverValue);
    EXPECT_EQ(combo.GetCurSel(), entry);
    if (c.frontPanel >= 0) {
        EXPECT_EQ(DriverFrontPanel(), c.frontPanel);
    }
    if (c.spdifRate || c.cardChannels || c.analogRate) {
        auto run = [this](DWORD ms) { RunFor(ms); };
        const paneltest::Heard heard =
            paneltest::ToneListener::Listen(CardController(), run, paneltest::ToneListener::AnalogDevice());
        if (c.spdifRate) {
            const machine::card::SpdifCapture out = CardController().SpdifOutput();
            ASSERT_FALSE(out.segments.empty());
            for (const auto &segment : out.segments) {
                EXPECT_EQ(segment.rate, c.spdifRate);
                EXPECT_FALSE(segment.non_audio);
            }
        }
        if (c.analogRate) {
            EXPECT_EQ(heard.rate, c.analogRate);
        }
        if (c.cardChannels) {
            EXPECT_EQ(heard.channels, c.cardChannels);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboChoices, ::testing::ValuesIn(kChoices), [](const auto &info) {
    std::string name = info.param.what;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// ---- Refused changes put the combo back ----

struct RefusalCase {
    const char *what;
    Combo combo;
    int data;
    const GUID *iid;
    int slot;
    Reads reads;
    int driverBefore;
    const char *logLine;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.what; }

const RefusalCase kRefusals[] = {
    {"sample rate", Combo::kSampleRate, 0x10, &IID_IVtAudio, 4, Reads::kSampleRate, 0x8, "OnChangeSampleRate(16)  failed"},
    {"S/PDIF", Combo::kSpdif, 32, &IID_IVtSpdif, 8, Reads::kSpdifStatus, 256, "SetSpdifStatus(32)  failed"},
    {"analog output", Combo::kChannel, 3, &IID_IVtSpeaker, 4, Reads::kSpeakerCode, 4, "setChannelSupport(3)  failed"},
};

class Refusals : public ListMachine, public ::testing::WithParamInterface<RefusalCase> {
protected:
    Refusals() {
        board_ = "A";
        log_ = true;
    }
    void TearDown() override {
        outside::SetVtMethodFailure(*GetParam().iid, GetParam().slot, S_OK);
        ListMachine::TearDown();
    }
};

TEST_P(Refusals, ARefusedChoiceReturnsToTheEntryInForce) {
    const RefusalCase &c = GetParam();
    SetOutput(1, 256);
    int rate = 0x8;
    ASSERT_TRUE(CDSPFuncSDK::SetSampleRate(TRUE, &rate));
    CreatePage();
    CCJFlatComboBox &combo = c.combo == Combo::kSampleRate ? page_->SampleRateCombo()
                             : c.combo == Combo::kSpdif    ? page_->SpdifCombo()
                                                           : page_->ChannelCombo();
    const int before = combo.GetCurSel();
    int entry = -1;
    for (int i = 0; i < combo.GetCount() && entry < 0; ++i)
        if (int(combo.GetItemData(i)) == c.data) entry = i;
    ASSERT_GE(entry, 0);
    ASSERT_NE(entry, before);
    outside::SetVtMethodFailure(*c.iid, c.slot, E_FAIL);
    ASSERT_TRUE(user::ChooseComboItem(combo.m_hWnd, entry));
    Settle();
    outside::SetVtMethodFailure(*c.iid, c.slot, S_OK);
    EXPECT_EQ(combo.GetCurSel(), before);
    int value = -1;
    switch (c.reads) {
    case Reads::kSampleRate: CDSPFuncSDK::SetSampleRate(FALSE, &value); break;
    case Reads::kSpdifStatus: value = CDSPFuncSDK::GetSpdifStatus(); break;
    default: value = DriverSpeakerCode(); break;
    }
    EXPECT_EQ(value, c.driverBefore);
    EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
    EXPECT_TRUE(user::MessageBoxes().empty()) << "no message box for a refused driver call";
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(kRefusals), [](const auto &info) {
    std::string name = info.param.what;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// ---- Buttons and the Dolby Digital Live upmix ----

class ListButtons : public ListMachine {
protected:
    ListButtons() { board_ = "A"; }
    void TearDown() override {
        paneltest::ResetModalScript();
        ListMachine::TearDown();
    }
    static void ClickButton(CWnd &button) {
        RECT r;
        button.GetClientRect(&r);
        user::Click(button.m_hWnd, r.right / 2, r.bottom / 2);
    }
};

// With six speakers the speaker-advanced button opens the speaker dialog, whose swap reaches the
// driver; while the S/PDIF output encodes the button is gone.
TEST_F(ListButtons, SpeakerAdvancedButtonOpensTheSpeakerDialog) {
    SetOutput(3, 256);
    CreatePage();
    int swap = -1;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->GetSwapCenterBass(&swap));
    ASSERT_EQ(swap, 0);
    ASSERT_TRUE(page_->SpeakerAdvanceButton().IsWindowVisible());
    paneltest::WhenModal("Speaker Swap", [](HWND dialog) {
        HWND box = ::GetDlgItem(dialog, IDC_SPEAKER_SWAPCENTERBASS);
        ASSERT_NE(box, HWND(NULL)) << "six speakers offer the centre/subwoofer swap";
        RECT r;
        ::GetClientRect(box, &r);
        user::Click(box, r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    });
    ClickButton(page_->SpeakerAdvanceButton());
    Settle();
    EXPECT_TRUE(paneltest::ModalScriptRan());
    ASSERT_TRUE(CDriverInstance2::GetInstance()->GetSwapCenterBass(&swap));
    EXPECT_EQ(swap, 1);

    ASSERT_TRUE(user::ChooseComboItem(page_->SpdifCombo().m_hWnd, page_->SpdifComboIndex(32)));
    Settle();
    EXPECT_FALSE(page_->SpeakerAdvanceButton().IsWindowVisible()) << "hidden while the output encodes";
    ASSERT_TRUE(user::ChooseComboItem(page_->SpdifCombo().m_hWnd, page_->SpdifComboIndex(256)));
    Settle();
    EXPECT_TRUE(page_->SpeakerAdvanceButton().IsWindowVisible());
}

// Choosing Dolby Digital Live with the upmix setting on switches Pro Logic IIx on and offers the
// settings button; each refresh of the button does it again and switches DTS Neo off. With the
// setting off the switches stay.
TEST_F(ListButtons, DolbyDigitalLiveUpmixFollowsItsSetting) {
    for (const int upmix : {1, 0}) {
        SCOPED_TRACE(upmix);
        SetOutput(1, 256);
        SetEndpointChannels(2);
        SetSwitches({0, 0, 0, 0, 0});
        ASSERT_TRUE(CDSPFuncSDK::SetDdlUpmixProLogicIIx(upmix));
        CreatePage();
        ASSERT_TRUE(user::ChooseComboItem(page_->SpdifCombo().m_hWnd, page_->SpdifComboIndex(16)));
        Settle();
        EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 16);
        EXPECT_TRUE(page_->SpdifMenuButton(0).IsWindowVisible());
        EXPECT_EQ(DriverSwitches().pl2, upmix);

        // Another program switches DTS Neo on; the next refresh of the button takes it back.
        SetSwitches({0, 0, 1, 0, 0});
        owner_.refreshes.clear();
        page_->UpdateSpdifMenuButton();
        Settle();
        const Switches held = DriverSwitches();
        EXPECT_EQ(held.pl2, upmix);
        EXPECT_EQ(held.neo, 1 - upmix);
        const std::vector<CListOwner::Posted> told =
            upmix ? std::vector<CListOwner::Posted>{{201, kDspFuncProLogicIIx}, {201, kDspFuncDtsNeo}}
                  : std::vector<CListOwner::Posted>{};
        EXPECT_EQ(owner_.refreshes, told);
        if (upmix) {
            const CRowDspFunc *row = page_->GetRow(page_->FindRow(kDspFuncProLogicIIx));
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->IsChecked());
        }
        DestroyPage();
    }
}

// On an HDMI board with the HDMI output on, an analog choice while the output encodes goes to PCM
// first.
class HdmiOn : public ListMachine {
protected:
    HdmiOn() { board_ = "D"; }
};

TEST_F(HdmiOn, AnAnalogChoiceWhileEncodingSwitchesToPcmFirst) {
    SetOutput(1, 32);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(1));
    CreatePage();
    ASSERT_TRUE(page_->IsHdmiOn());
    CCJFlatComboBox &combo = page_->HdmiSpeakersCombo();
    EXPECT_TRUE(combo.IsWindowVisible());
    EXPECT_FALSE(page_->AudioMode2ChCombo().IsWindowVisible());
    EXPECT_FALSE(page_->SpdifCombo().IsWindowVisible()) << "no S/PDIF line while HDMI plays";
    EXPECT_EQ(int(combo.GetItemData(combo.GetCurSel())), 32) << "the encoding in force is shown";
    int six = -1;
    for (int i = 0; i < combo.GetCount() && six < 0; ++i)
        if (combo.GetItemData(i) == 3) six = i;
    ASSERT_GE(six, 0);
    ASSERT_TRUE(user::ChooseComboItem(combo.m_hWnd, six));
    Settle();
    EXPECT_EQ(CDSPFuncSDK::GetSpdifStatus(), 256);
    EXPECT_EQ(DriverSpeakerCode(), 6);
    EXPECT_TRUE(page_->SampleRateCombo().IsWindowEnabled());
    Desktop("dsp_list_hdmi_on.png");
}

}  // namespace
}  // namespace listtest
