// The action language: what a line means, and a bad line named by its number.
#include <gtest/gtest.h>

#include "panel_actions.h"

namespace klevra::panel {
namespace {

TEST(PanelActions, EachVerbTakesItsArguments) {
    std::string error;
    const auto actions = ParseActions(
        "# a comment, then a blank line\n"
        "\n"
        "tab Mixer\r\n"
        "  click Smart volume\n"
        "drag \"Master volume\" to 35%\n"
        "drag Volume to 100\n"
        "pick Speakers \"5.1 speakers\"\n"
        "key escape\n"
        "close\n"
        "close Brenta Kesso Center\n"
        "play\n"
        "play 500ms\n"
        "play \"my sound.wav\" 250\n"
        "WAIT 40ms\n",
        &error);
    ASSERT_TRUE(actions) << error;
    ASSERT_EQ(actions->size(), 12u);
    const auto &a = *actions;
    EXPECT_EQ(a[0].verb, Verb::kTab);
    EXPECT_EQ(a[0].target, "Mixer");
    EXPECT_EQ(a[0].line, 3);
    EXPECT_EQ(a[1].target, "Smart volume") << "unquoted words of a name are one name";
    EXPECT_EQ(a[1].text, "click Smart volume");
    EXPECT_EQ(a[2].target, "Master volume");
    EXPECT_EQ(a[2].percent, 35);
    EXPECT_EQ(a[3].percent, 100);
    EXPECT_EQ(a[4].verb, Verb::kPick);
    EXPECT_EQ(a[4].target, "Speakers");
    EXPECT_EQ(a[4].item, "5.1 speakers");
    EXPECT_EQ(a[5].target, "escape");
    EXPECT_EQ(a[6].verb, Verb::kClose);
    EXPECT_EQ(a[6].target, "");
    EXPECT_EQ(a[7].target, "Brenta Kesso Center");
    EXPECT_EQ(a[8].verb, Verb::kPlay);
    EXPECT_EQ(a[8].target, "");
    EXPECT_EQ(a[8].ms, 0);
    EXPECT_EQ(a[9].target, "") << "a time alone plays the test signal that long";
    EXPECT_EQ(a[9].ms, 500);
    EXPECT_EQ(a[10].target, "my sound.wav");
    EXPECT_EQ(a[10].ms, 250);
    EXPECT_EQ(a[11].verb, Verb::kWait);
    EXPECT_EQ(a[11].line, 14);
}

TEST(PanelActions, ABadLineIsNamedByItsNumber) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"tab Main\njump Mixer\n", "line 2: unknown action \"jump\""},
        {"\n\ndrag Volume 30%\n", "line 3: drag needs a slider and a place"},
        {"drag Volume to 130%\n", "line 1: drag: \"130%\" is not a percentage from 0 to 100"},
        {"drag Volume to -5%\n", "line 1: drag: \"-5%\" is not a percentage"},
        {"click\n", "line 1: click needs a name"},
        {"# fine\nclick \"Mute\n", "line 2: a quote is not closed"},
        {"wait\n", "line 1: wait needs a time in ms"},
        {"wait soon\n", "line 1: wait needs a time in ms"},
        {"pick Speakers\n", "line 1: pick needs a combo box and an item"},
        {"play a.wav 10 20\n", "line 1: play takes at most a file and a time in ms"},
        {"play a.wav later\n", "line 1: play: \"later\" is not a time in ms"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(ParseActions(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

}  // namespace
}  // namespace klevra::panel
