// The mixer page on the started driver, before Vista (the card's Windows mixer) and from Vista on
// (the card's capture endpoints).
#include "mixer_page_fixture.h"

#include <cstdio>

namespace mixertest {
namespace {

class Explore : public MixerPageTest, public ::testing::WithParamInterface<PageCase> {
protected:
    paneltest::Board TheBoard() const override { return GetParam().board; }
    machine::OsVersion Os() const override { return GetParam().os; }
};

TEST_P(Explore, Dump) {
    CMixerPage *page = OpenPage();
    ASSERT_NE(page, nullptr);
    printf("lines %d rec %d ep %d spk %d\n", int(page->GetPlaybackLineCount()), int(page->GetRecordLineCount()),
           page->GetEndpointCount(), page->GetSpeakerSliderCount());
    ClickControl(IDC_MIXER_TAB_RECORD);
    printf("lines %d rec %d ep %d\n", int(page->GetPlaybackLineCount()), int(page->GetRecordLineCount()),
           page->GetEndpointCount());
    for (int j = 0; j < page->GetEndpointCount(); ++j) printf("ep %d %s\n", j, LPCSTR(page->GetEndpointName(j)));
    for (int id = 2050; id < 2400; ++id)
        if (Control(id)) printf("id %d vis %d\n", id, int(Visible(id)));
    ShownPage("explore_" + CaseName(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(All, Explore,
                         ::testing::Values(PageCase{{"A", kBoardQ7, true}, machine::OsVersion::kXp},
                                           PageCase{{"A", kBoardQ7, true}, machine::OsVersion::kSeven},
                                           PageCase{{"K", kBoardP5, true}, machine::OsVersion::kXp}),
                         [](const auto &info) { return CaseName(info.param); });

}  // namespace
}  // namespace mixertest
