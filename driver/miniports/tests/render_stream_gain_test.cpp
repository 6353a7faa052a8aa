// Level-to-gain conversions and the ANSI widening helper.
#include <gtest/gtest.h>

#include <cmath>

#include "render_stream_gain.h"

namespace {

LONG Db(double db) {
    return LONG(std::lround(db * 65536.0));
}

TEST(DbToLinearGain, SumsTheTwoLevelsAndFollowsTheDecibelCurve) {
    struct Case {
        double a, b;
        ULONG expected;
    } cases[] = {
        {3.0, -10.0, 7494107u >> 8},  // the gain of -7 dB
        {0.5, 0.5, 0xFFFF},           // +1 dB is full level
        {0.0, 0.0, 0xFFFF},
        {-100.0, 20.0, 0},  // one level at -100 dB silences whatever the other
        {-60.0, -40.0, 0},  // so does a sum of -100 dB
        {-6.5, 0.0, (8408526u * 128 + 7494107u * 128) >> 16},
        {-99.75, 0.0, (DbGainTable[99] * 64) >> 16},  // the last step runs into entry 100 (0)
    };
    for (const Case &c : cases) EXPECT_EQ(DbToLinearGain16(Db(c.a), Db(c.b)), c.expected) << c.a << " " << c.b;
    for (double db = -0.25; db > -90; db -= 1.37) {
        const double ideal = 65536.0 * std::pow(10.0, db / 20.0);
        EXPECT_NEAR(double(DbToLinearGain16(Db(db), 0)), ideal, ideal * 0.01 + 1) << db;
    }
    EXPECT_EQ(DbGainTable[0], 0xFFFFFFu);
    EXPECT_EQ(DbGainTable[20], 1677722u) << "-20 dB is a tenth";
    EXPECT_EQ(DbGainTable[100], 0u);
}

TEST(DbToLinearFloat, IsOneAtFullLevelZeroAtSilenceAndTheCurveBetween) {
    EXPECT_EQ(DbToLinearFloat(Db(2.0)), 1.0f);
    EXPECT_EQ(DbToLinearFloat(0), 1.0f);
    EXPECT_EQ(DbToLinearFloat(Db(-100.0)), 0.0f);
    EXPECT_NEAR(DbToLinearFloat(Db(-20.0)), 0.1f, 0.001f);
    EXPECT_NEAR(DbToLinearFloat(Db(-6.0)), 0.501f, 0.002f);
}

TEST(WidenAnsiString, StoresEachByteAsOneUnitAndRefusesShortBuffers) {
    WCHAR buffer[8];
    for (WCHAR &w : buffer) w = 0xFFFF;
    ASSERT_EQ(WidenAnsiString("Ab\xE9", buffer, sizeof(buffer)), STATUS_SUCCESS);
    EXPECT_EQ(buffer[0], WCHAR('A'));
    EXPECT_EQ(buffer[1], WCHAR('b'));
    EXPECT_EQ(buffer[2], WCHAR(0x00E9)) << "the byte in the low half";
    for (int i = 3; i < 8; ++i) EXPECT_EQ(buffer[i], 0) << "the rest of the buffer is zeroed";
    EXPECT_EQ(WidenAnsiString("abc", buffer, 7), STATUS_UNSUCCESSFUL) << "no room for the terminator";
    EXPECT_EQ(WidenAnsiString("abc", buffer, 8), STATUS_SUCCESS);
    EXPECT_EQ(WidenAnsiString(nullptr, buffer, 8), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(WidenAnsiString("a", nullptr, 8), STATUS_UNSUCCESSFUL);
}

}  // namespace
