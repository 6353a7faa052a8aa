// The DSP-function list on the started driver, as a person uses it: which rows each output gets
// (by endpoint channels from Vista on, by the output alone before), clicks on a row's check box or
// title followed to the driver's switches, the card's output and the messages the main settings
// page receives, the interlocks between the functions, the selection across rebuilds, the
// speaker-test button, and what the rows show on the desktop.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "board_identification.h"
#include "dsp_func_sdk.h"
#include "list_fixture.h"
#include "outside.h"
#include "tone_listener.h"
#include "vtdevice.h"

namespace listtest {
namespace {

using Ids = std::vector<int>;
const int SH = kDspFuncShifter, PL = kDspFuncProLogicIIx, NEO = kDspFuncDtsNeo, DH = kDspFuncDolbyHeadphone,
          DVS = kDspFuncDolbyVirtualSpeaker, TEST = kDspFuncSpeakerTest;

std::string SafeName(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// ---- Which rows each output gets, on a table of boards ----

struct BoardCase {
    const char *name;
    const char *board;
    int typeOverride;  // 0: the board as identified
    int type;          // the board type the page sees
};

// Board H is an M3 (107); the M3R (111) shares its card and is taken as identified on it.
void PrintTo(const BoardCase &c, std::ostream *out) { *out << c.name; }

const BoardCase kBoards[] = {
    {"D", "D", 0, kBoardKesso},   {"M3", "H", 0, kBoardM3}, {"M3R", "H", kBoardM3R, kBoardM3R},
    {"A", "A", 0, kBoardQ7},       {"K", "K", 0, kBoardP5},  {"J", "J", 0, kBoardPavik},
    {"Generic", "7284:9781", 0, kBoardUnknown},
};

struct OutputCase {
    const char *what;
    int index;     // analog output
    int spdif;     // 0 none, 16 DDL, 32 DTS
    int channels;  // main endpoint (Vista and later)
    Ids rows;      // before the board's own limits
    bool stereoRule;  // on boards 107 and 111 only the speaker test
};

const OutputCase kVistaOutputs[] = {
    {"headphone, 2 channels", 0, 0, 2, {SH, PL, NEO, DH, TEST}, true},
    {"headphone, 6 channels", 0, 0, 6, {SH, DH, TEST}, true},
    {"two speakers, 2 channels", 1, 0, 2, {SH, DVS, TEST}, true},
    {"two speakers, 4 channels", 1, 0, 4, {SH, DVS, TEST}, true},
    {"six speakers, 2 channels", 3, 0, 2, {SH, PL, NEO, TEST}, false},
    {"eight speakers, 6 channels", 4, 0, 6, {SH, PL, TEST}, false},
    {"eight speakers, 8 channels", 4, 0, 8, {SH, TEST}, false},
    {"two speakers, S/PDIF Dolby Digital Live, 2 channels", 1, 16, 2, {SH, PL, NEO, TEST}, false},
    {"headphone, S/PDIF DTS, 4 channels", 0, 32, 4, {SH, TEST}, false},
};

const OutputCase kXpOutputs[] = {
    {"headphone", 0, 0, 0, {SH, PL, NEO, DH, TEST}, true},
    {"two speakers", 1, 0, 0, {SH, DVS, TEST}, true},
    {"four speakers", 2, 0, 0, {SH, PL, NEO, TEST}, false},
    {"eight speakers", 4, 0, 0, {SH, PL, NEO, TEST}, false},
    {"two speakers, S/PDIF Dolby Digital Live", 1, 16, 0, {SH, PL, NEO, TEST}, false},
    {"headphone, S/PDIF DTS", 0, 32, 0, {SH, PL, NEO, TEST}, false},
};

class RowsOnBoard : public ListMachine, public ::testing::WithParamInterface<std::tuple<BoardCase, bool>> {
protected:
    RowsOnBoard() {
        board_ = std::get<0>(GetParam()).board;
        os_ = std::get<1>(GetParam()) ? machine::OsVersion::kSeven : machine::OsVersion::kXp;
    }
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        if (std::get<0>(GetParam()).typeOverride) SetPCIDeviceType(std::get<0>(GetParam()).typeOverride);
        ASSERT_EQ(GetPCIDeviceType(), std::get<0>(GetParam()).type);
    }
    // The rows the case expects on this board: the functions the driver offers.
    Ids Expected(const OutputCase &c, const Switches &offered) const {
        const int type = GetPCIDeviceType();
        if (c.stereoRule && (type == kBoardM3 || type == kBoardM3R)) return {TEST};
        Ids ids;
        for (int id : c.rows) {
            const int state = id == SH ? offered.shifter : id == PL ? offered.pl2 : id == NEO ? offered.neo
                              : id == DH ? offered.dh : id == DVS ? offered.dvs : 0;
            if (state >= 0) ids.push_back(id);
        }
        return ids;
    }
};

TEST_P(RowsOnBoard, EachOutputGetsTheRowsThatFitIt) {
    const bool vista = std::get<1>(GetParam());
    const Switches offered = DriverSwitches();
    SetOutput(0);
    if (vista) SetEndpointChannels(2);
    CreatePage();
    ASSERT_FALSE(RowIds().empty());
    EXPECT_EQ(RowIds().back(), TEST) << "the speaker-test row is always last";

    int rebuilds = 0;
    const OutputCase *begin = vista ? std::begin(kVistaOutputs) : std::begin(kXpOutputs);
    const OutputCase *end = vista ? std::end(kVistaOutputs) : std::end(kXpOutputs);
    for (const OutputCase *c = begin; c != end; ++c) {
        SetOutput(c->index, c->spdif);
        if (vista) SetEndpointChannels(c->channels);
        const int before = counter_->functionChanged;
        page_->RebuildRows();
        ++rebuilds;
        EXPECT_EQ(RowIds(), Expected(*c, offered)) << c->what;
        EXPECT_EQ(counter_->functionChanged, before + 1) << c->what << ": one function-change broadcast";
        const int last = page_->FindRow(TEST);
        ASSERT_GE(last, 0);
        EXPECT_FALSE(page_->GetRow(last)->IsEnabled()) << "the speaker-test row is never drawn";
    }
    EXPECT_GT(rebuilds, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, RowsOnBoard, ::testing::Combine(::testing::ValuesIn(kBoards), ::testing::Bool()),
                         [](const auto &info) {
                             return SafeName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Vista" : "_XP");
                         });

// Before Vista the functions without a row are switched off at the driver; reading the virtual
// speaker on two speakers writes Pro Logic IIx to its value.
class RowsBeforeVista : public ListMachine {
protected:
    RowsBeforeVista() { os_ = machine::OsVersion::kXp; }
};

TEST_F(RowsBeforeVista, FunctionsWithoutARowAreSwitchedOff) {
    SetOutput(0);
    SetSwitches({1, 1, 1, 1, 1});
    CreatePage();
    EXPECT_EQ(RowIds(), (Ids{SH, PL, NEO, DH, TEST}));
    EXPECT_EQ(DriverSwitches(), (Switches{1, 1, 1, 1, 0})) << "the virtual speaker has no row on headphones";

    SetSwitches({1, 1, 1, 1, 1});
    SetOutput(1);
    page_->RebuildRows();
    EXPECT_EQ(RowIds(), (Ids{SH, DVS, TEST}));
    EXPECT_EQ(DriverSwitches(), (Switches{1, 1, 0, 0, 1})) << "Pro Logic IIx follows the virtual speaker it was read with";

    int off = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &off));
    page_->RebuildRows();
    EXPECT_EQ(DriverSwitches().pl2, 0) << "the read of the virtual speaker wrote its value to Pro Logic IIx";
}

// ---- Clicks followed to their end ----

class ListClicks : public ListMachine {
protected:
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        SetOutput(0);
        SetEndpointChannels(2);
        SetSwitches({0, 0, 0, 0, 0});
    }
    void Start() {
        CreatePage();
        owner_.refreshes.clear();
        counter_->settingChanged = counter_->functionChanged = 0;
    }
    using Posted = CListOwner::Posted;
};

// The system's typical request: a click on the headphone row's check box reaches the engine.
TEST_F(ListClicks, HeadphoneCheckBoxSwitchesTheVirtualiserOnAtTheCard) {
    Start();
    ASSERT_EQ(RowIds(), (Ids{SH, PL, NEO, DH, TEST}));
    ASSERT_EQ(page_->GetCurFuncId(), SH) << "the first row is selected at creation";
    machine::card::Controller &card = CardController();
    auto run = [this](DWORD ms) { RunFor(ms); };
    const UINT device = paneltest::ToneListener::AnalogDevice();
    const paneltest::Heard before = paneltest::ToneListener::Listen(card, run, device, true);
    ASSERT_GT(before.Level(0), 0.02) << "the left ear hears the tone";
    EXPECT_LT(before.Level(1), before.Level(0) * 0.01) << "the right ear hears nothing yet";

    ClickCheck(DH);

    EXPECT_EQ(DriverSwitches(), (Switches{0, 0, 0, 1, 0}));
    EXPECT_EQ(counter_->settingChanged, 1);
    EXPECT_EQ(counter_->functionChanged, 1);
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, DH}}));
    EXPECT_EQ(page_->GetCurFuncId(), DH);
    const CRowDspFunc *row = page_->GetRow(page_->FindRow(DH));
    EXPECT_TRUE(row->IsChecked());
    EXPECT_TRUE(row->IsSelected());
    EXPECT_FALSE(page_->GetRow(0)->IsSelected());

    const paneltest::Heard after = paneltest::ToneListener::Listen(card, run, device, true);
    EXPECT_GT(after.Level(0), 0.01);
    EXPECT_GT(after.Level(1), after.Level(0) * 0.1) << "the virtualiser puts the left-only tone on both ears";
}

// A click on the faded shifter does nothing; once the virtualiser is on, the same click works.
TEST_F(ListClicks, ShifterNeedsTheVirtualiser) {
    Start();
    const CRowDspFunc *shifter = page_->GetRow(page_->FindRow(SH));
    EXPECT_FALSE(shifter->IsUsable());
    ClickCheck(SH);
    EXPECT_EQ(DriverSwitches().shifter, 0);
    EXPECT_FALSE(shifter->IsChecked());
    EXPECT_TRUE(owner_.refreshes.empty());
    EXPECT_EQ(counter_->functionChanged, 0) << "a faded row takes no click";

    ClickCheck(DH);
    EXPECT_TRUE(page_->GetRow(page_->FindRow(SH))->IsUsable());
    owner_.refreshes.clear();
    ClickCheck(SH);
    EXPECT_EQ(DriverSwitches(), (Switches{1, 0, 0, 1, 0}));
    EXPECT_TRUE(page_->GetRow(page_->FindRow(SH))->IsChecked());
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, SH}}));
}

struct Click {
    int id;
    bool title;
};

struct InterlockCase {
    const char *what;
    int output;
    int channels;
    Switches start;
    bool startAfterCreation;  // set behind the page's back, as another program would
    std::vector<Click> clicks;
    Switches end;
    std::vector<CListOwner::Posted> posted;  // by the last click
    int selected;
};

const InterlockCase kInterlocks[] = {
    {"Pro Logic IIx on switches DTS Neo off", 0, 2, {0, 0, 1, 1, 0}, false, {{PL, false}}, {0, 1, 0, 1, 0},
     {{200, PL}}, PL},
    {"DTS Neo on switches Pro Logic IIx off", 0, 2, {0, 1, 0, 1, 0}, false, {{NEO, false}}, {0, 0, 1, 1, 0},
     {{200, NEO}}, NEO},
    {"the virtualiser on keeps Pro Logic IIx and drops DTS Neo", 0, 2, {0, 1, 1, 0, 0}, true, {{DH, false}},
     {0, 1, 0, 1, 0}, {{200, DH}}, DH},
    {"a checked row's check box switches it off in place", 0, 2, {1, 0, 0, 1, 0}, false, {{SH, false}},
     {0, 0, 0, 1, 0}, {{201, SH}}, SH},
    {"a title click only selects", 0, 2, {0, 0, 0, 1, 0}, false, {{DH, true}}, {0, 0, 0, 1, 0}, {{200, DH}}, DH},
    {"a title click on the selected row toggles it", 0, 2, {0, 0, 0, 1, 0}, false, {{DH, true}, {DH, true}},
     {0, 0, 0, 0, 0}, {{201, SH}, {201, DH}}, DH},
    {"the last virtualiser off moves the selection off an upmixer", 0, 2, {0, 1, 0, 1, 0}, false,
     {{PL, true}, {DH, false}}, {0, 0, 0, 0, 0}, {{201, SH}, {200, DH}}, SH},
    {"the virtual speaker carries Pro Logic IIx on a stereo endpoint", 1, 2, {0, 0, 0, 0, 0}, false, {{DVS, false}},
     {0, 1, 0, 0, 1}, {{200, DVS}}, DVS},
    {"and back off", 1, 2, {0, 1, 0, 0, 1}, false, {{DVS, false}}, {0, 0, 0, 0, 0}, {{201, SH}, {201, DVS}}, SH},
    {"not on a four-channel endpoint", 1, 4, {0, 0, 0, 0, 0}, false, {{DVS, false}}, {0, 0, 0, 0, 1},
     {{200, DVS}}, DVS},
    {"six speakers need no virtualiser", 3, 2, {0, 0, 0, 0, 0}, false, {{NEO, false}}, {0, 0, 1, 0, 0},
     {{200, NEO}}, NEO},
};

void PrintTo(const InterlockCase &c, std::ostream *out) { *out << c.what; }

class Interlocks : public ListClicks, public ::testing::WithParamInterface<InterlockCase> {};

TEST_P(Interlocks, ClicksFollowTheRules) {
    const InterlockCase &c = GetParam();
    SetOutput(c.output);
    SetEndpointChannels(c.channels);
    if (!c.startAfterCreation) SetSwitches(c.start);
    Start();
    if (c.startAfterCreation) SetSwitches(c.start);
    for (const Click &click : c.clicks) {
        owner_.refreshes.clear();
        if (click.title)
            ClickTitle(click.id);
        else
            ClickCheck(click.id);
    }
    EXPECT_EQ(DriverSwitches(), c.end);
    EXPECT_EQ(owner_.refreshes, c.posted);
    EXPECT_EQ(page_->GetCurFuncId(), c.selected);
    // What the rows show is what the driver holds.
    const Switches held = DriverSwitches();
    for (int i = 0; i < page_->GetRowCount(); ++i) {
        const CRowDspFunc *row = page_->GetRow(i);
        const int id = row->GetFuncId();
        if (id == TEST || !row->IsUsable()) continue;
        const int value = id == SH ? held.shifter : id == PL ? held.pl2 : id == NEO ? held.neo : id == DH ? held.dh : held.dvs;
        EXPECT_EQ(row->IsChecked(), value) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Interlocks, ::testing::ValuesIn(kInterlocks),
                         [](const auto &info) { return SafeName(info.param.what); });

TEST_F(ListClicks, AFailedSwitchMovesTheSelectionButBroadcastsNoChange) {
    Start();
    outside::SetVtMethodFailure(IID_IVtDolbyHeadphone, 4, E_FAIL);
    ClickCheck(DH);
    outside::SetVtMethodFailure(IID_IVtDolbyHeadphone, 4, S_OK);
    EXPECT_EQ(DriverSwitches().dh, 0);
    EXPECT_FALSE(page_->GetRow(page_->FindRow(DH))->IsChecked());
    EXPECT_EQ(counter_->settingChanged, 0);
    EXPECT_EQ(counter_->functionChanged, 1);
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, DH}}));
    EXPECT_EQ(page_->GetCurFuncId(), DH);
}

TEST_F(ListClicks, SelectionSurvivesARebuildThatKeepsItsRow) {
    SetSwitches({0, 0, 0, 1, 0});
    Start();
    ClickTitle(DH);
    ASSERT_EQ(page_->GetCurFuncId(), DH);
    owner_.refreshes.clear();
    page_->RebuildRows();
    Settle();
    EXPECT_EQ(page_->GetCurFuncId(), DH);
    EXPECT_TRUE(owner_.refreshes.empty());

    // Two speakers have no headphone row: the first row is selected and the main page told.
    SetOutput(1);
    page_->RebuildRows();
    Settle();
    EXPECT_EQ(RowIds(), (Ids{SH, DVS, TEST}));
    EXPECT_EQ(page_->GetCurFuncId(), SH);
    EXPECT_TRUE(page_->GetRow(0)->IsSelected());
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, DH}}));
}

TEST_F(ListClicks, SpeakerTestButtonTogglesTheSpeakerTestSelection) {
    Start();
    EXPECT_FALSE(page_->IsSpeakerTestSelected());
    page_->SendMessage(WM_COMMAND, MAKEWPARAM(kIdSpeakerTestButton, BN_CLICKED), 0);
    Settle();
    EXPECT_TRUE(page_->IsSpeakerTestSelected());
    EXPECT_EQ(page_->GetCurFuncId(), TEST);
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, TEST}}));
    EXPECT_EQ(DriverSwitches(), (Switches{0, 0, 0, 0, 0})) << "the speaker test is never switched";

    owner_.refreshes.clear();
    page_->SendMessage(WM_COMMAND, MAKEWPARAM(kIdSpeakerTestButton, BN_CLICKED), 0);
    Settle();
    EXPECT_FALSE(page_->IsSpeakerTestSelected());
    EXPECT_EQ(page_->GetCurFuncId(), SH);
    EXPECT_EQ(owner_.refreshes, (std::vector<Posted>{{200, SH}}));
}

// ---- What the rows show ----

TEST_F(ListClicks, RowsShowSelectionAndSwitchesOnTheDesktop) {
    Start();
    const RECT list = page_->GetListRect();
    auto strip = [&](const user::Screenshot &shot, int row) {
        const POINT p = ScreenOf(list.left + 2, list.top + 16 * row + 7);
        return shot.Pixel(p.x, p.y);
    };
    auto checkCentre = [&](const user::Screenshot &shot, int id) {
        const RECT r = page_->GetRow(page_->FindRow(id))->GetRowRect();
        const bool selected = page_->GetRow(page_->FindRow(id))->IsSelected();
        const POINT p = ScreenOf(selected ? r.left + 5 + 5 : r.left + 5 + 3 + 5, r.top + 3 + 5);
        return shot.Pixel(p.x, p.y);
    };
    const COLORREF area = RGB(0x0F, 0x0F, 0x0F);
    user::Screenshot shot = Desktop("dsp_list_start.png");
    const COLORREF selectedStrip = strip(shot, 0);
    EXPECT_NE(selectedStrip, area) << "the first row is selected: its strip reaches the list's left";
    for (int row = 1; row < 4; ++row) EXPECT_EQ(strip(shot, row), area) << row;
    const POINT gap = ScreenOf(list.left + 100, list.top + 16 * 2 + 15);
    EXPECT_EQ(shot.Pixel(gap.x, gap.y), area) << "the rows stand on the dark area";
    const COLORREF selectedUnchecked = checkCentre(shot, SH);

    ClickCheck(DH);
    shot = Desktop("dsp_list_headphone_on.png");
    EXPECT_EQ(strip(shot, 0), area);
    EXPECT_EQ(strip(shot, 3), selectedStrip) << "the headphone row is selected";
    EXPECT_NE(checkCentre(shot, DH), selectedUnchecked) << "its check box is checked";
}

}  // namespace
}  // namespace listtest
