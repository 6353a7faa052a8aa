#include <gtest/gtest.h>

#include "machine/card/card_links.h"

using machine::Scheduler;
using machine::card::CardLinks;
using machine::card::ChipSetForVariant;
using machine::card::ControllerEvents;

namespace {

struct GpioLatches : ControllerEvents {
    void LatchStatus(uint16_t bits) override {
        if (bits & 0x0800) ++changes;
    }
    int changes = 0;
};

}  // namespace

TEST(ChipsGpio, BoardLinesShowWhatTheGpioWordsDrive) {
    struct Case {
        const char *variant;
        const char *line;
        uint16_t mask;
    } cases[] = {
        {"GpioRelay", "jack_relay", 0x0080},   {"GpioRelay", "record_relay", 0x0040},
        {"GpioRelay", "anti_pop", 0x0180},     {"1796Hp", "relay_7", 0x0080},
        {"1796Hp", "relay_1", 0x0002},         {"1796x4362", "anti_pop", 0x0031},
        {"4245", "record_path", 0x0060},       {"4245", "headphone_relay", 0x0080},
        {"HdmiIcp", "headphone", 0x0001},      {"4398", "ac97_record_path", 0x0100},
        {"default", "front_jack", 0x0002},     {"1796Spi", "record_path", 0x0080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.line);
        Scheduler s;
        CardLinks links(ChipSetForVariant(c.variant), nullptr, s);
        const uint16_t one_short = c.mask & (c.mask - 1);  // a group misses its lowest line
        links.OnGpioOutputs(c.mask, c.mask);
        EXPECT_TRUE(links.LineHigh(c.line));
        links.OnGpioOutputs(uint16_t(~c.mask), 0xFFFF);
        EXPECT_FALSE(links.LineHigh(c.line));
        EXPECT_TRUE(links.LineDriven(c.line));
        links.OnGpioOutputs(c.mask, 0);  // latched but not driven
        EXPECT_FALSE(links.LineHigh(c.line));
        EXPECT_TRUE(links.LineLatched(c.line));
        if (one_short) {
            links.OnGpioOutputs(one_short, 0xFFFF);
            EXPECT_FALSE(links.LineHigh(c.line));
        }
    }
    Scheduler s;
    CardLinks links(ChipSetForVariant("default"), nullptr, s);
    EXPECT_FALSE(links.LineHigh("jack_relay"));  // not on this board
    links.OnGpioOutputs(0xFFFF, 0xFFFF);
    EXPECT_FALSE(links.LineHigh("jack_relay"));
}

TEST(ChipsGpio, JackInputsReadWhileDrivenAndLatchAChange) {
    Scheduler s;
    GpioLatches events;
    CardLinks links(ChipSetForVariant("GpioRelay"), &events, s);
    EXPECT_EQ(links.InputLevels(0x0030), 0x0030);  // nothing driven: the controller's own latch

    links.SetInputLevel(0x0010, false);  // jack pulled out
    EXPECT_EQ(links.InputLevels(0x0030), 0x0020);
    EXPECT_EQ(events.changes, 1);
    links.SetInputLevel(0x0010, false);  // no change, no event
    EXPECT_EQ(events.changes, 1);
    links.SetInputLevel(0x0010, true);
    EXPECT_EQ(links.InputLevels(0x0000), 0x0010);
    EXPECT_EQ(events.changes, 2);

    links.ReleaseInput(0x0010);
    EXPECT_EQ(links.InputLevels(0x0000), 0x0000);
}
