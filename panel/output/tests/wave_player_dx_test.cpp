// The DirectSound wave player on the started driver (Windows XP): each slot on its card channel
// through the card's own DirectSound device, the end message, Stop, and two players at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/card/controller.h"
#include "spk_test_fixture.h"
#include "wave_player_dx.h"

namespace spktest {
namespace {

class WavePlayerDxTest : public SpkTestMachine {
protected:
    WavePlayerDxTest() { os_ = machine::OsVersion::kXp; }
};

// Each slot plays alone on the card channel of its speaker and its end comes as one message;
// the side pair folds onto the back pair of narrower streams.
TEST_F(WavePlayerDxTest, EachSlotPlaysOnItsCardChannelAndEndsOnce) {
    struct Case {
        int code, channels, slot, cardChannel;
    };
    const Case cases[] = {
        {4, 2, 0, 0}, {4, 2, 1, 1}, {3, 4, 6, 2}, {3, 4, 7, 3}, {6, 6, 2, 2},
        {6, 6, 6, 4}, {6, 6, 7, 5}, {7, 8, 3, 3}, {7, 8, 4, 6}, {7, 8, 7, 5},
    };
    CWavePlayerDx player;
    int ends = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " slot " + std::to_string(c.slot) + " in " +
                     std::to_string(c.channels));
        SetSpeakerCode(c.code);
        Run(50);
        CardController().ClearCaptures();
        ASSERT_EQ(player.PlayChannel(c.slot, c.channels, owner_.m_hWnd), 1);
        ASSERT_TRUE(RunUntilEnds(ends + 1, 6000)) << "the sound ends";
        ++ends;
        Run(300);
        EXPECT_EQ(owner_.ends, ends) << "one end message";
        EXPECT_EQ(LoudChannel(), c.cardChannel) << ::testing::PrintToString(ChannelPower());
    }
    EXPECT_EQ(player.PlayChannel(0, 0, owner_.m_hWnd), 0) << "no channels";
}

// Stop ends the sound on the card without a message.
TEST_F(WavePlayerDxTest, StopEndsTheSoundWithoutAMessage) {
    SetSpeakerCode(4);
    CWavePlayerDx player;
    ASSERT_EQ(player.PlayChannel(4, 2, owner_.m_hWnd), 1);  // almost four seconds
    Run(500);
    EXPECT_EQ(player.Stop(), 1);
    CardController().ClearCaptures();
    Run(4000);
    EXPECT_EQ(owner_.ends, 0);
    EXPECT_EQ(LoudChannel(), -1) << "silent after Stop";
}

// Two players at once, each with its own window: stopping one neither ends the other's sound nor
// tells its window that it ended; each end reaches its own window only.
TEST_F(WavePlayerDxTest, TwoPlayersAtOnceKeepTheirEndsApart) {
    SetSpeakerCode(7);
    CEndRecorder other;
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_TRUE(other.CreateEx(0, cls, "Other owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    CWavePlayerDx longer, shorter;
    // Back left (1.9 s, the card's channel 6) and front right (1.2 s, channel 1).
    ASSERT_EQ(longer.PlayChannel(4, 8, owner_.m_hWnd), 1);
    ASSERT_EQ(shorter.PlayChannel(1, 8, other.m_hWnd), 1);
    Run(300);
    shorter.Stop();
    CardController().ClearCaptures();
    Run(700);
    EXPECT_EQ(owner_.ends, 0) << "the other player's stop is not this one's end";
    EXPECT_EQ(other.ends, 0);
    EXPECT_EQ(LoudChannel(), 6) << "the longer sound plays on";
    ASSERT_TRUE(RunUntilEnds(1, 3000));

    ASSERT_EQ(longer.PlayChannel(4, 8, owner_.m_hWnd), 1);
    ASSERT_EQ(shorter.PlayChannel(1, 8, other.m_hWnd), 1);
    Run(1500);
    EXPECT_EQ(other.ends, 1) << "the shorter ended first";
    EXPECT_EQ(owner_.ends, 1);
    EXPECT_TRUE(RunUntilEnds(2, 3000));
    Run(300);
    EXPECT_EQ(owner_.ends, 2);
    EXPECT_EQ(other.ends, 1);
    other.DestroyWindow();
}

// A file plays on the left channel at 48000 Hz; the player keeps the file it read, so a second
// play of the path plays it again even after the file changed; a file it cannot read gives the
// built-in noise (two seconds).
TEST_F(WavePlayerDxTest, FilesPlayOnTheLeftAndStayLoaded) {
    SetSpeakerCode(4);
    const char kPath[] = "C:\\Windows\\Media\\half.wav";
    WriteFile(kPath, ToneWave(1, 48000, 0.5, 440));
    CWavePlayerDx player;
    CardController().ClearCaptures();
    ASSERT_EQ(player.PlayFile(kPath, owner_.m_hWnd), 1);
    ASSERT_TRUE(RunUntilEnds(1, 4000));
    EXPECT_EQ(LoudChannel(), 0);
    EXPECT_NEAR(SoundSeconds(), 0.5, 0.05);

    WriteFile(kPath, "not a wave file");
    CardController().ClearCaptures();
    ASSERT_EQ(player.PlayFile(kPath, owner_.m_hWnd), 1);
    ASSERT_TRUE(RunUntilEnds(2, 4000));
    EXPECT_NEAR(SoundSeconds(), 0.5, 0.05) << "the file read the first time";

    CWavePlayerDx fresh;
    CardController().ClearCaptures();
    ASSERT_EQ(fresh.PlayFile(kPath, owner_.m_hWnd), 1);
    ASSERT_TRUE(RunUntilEnds(3, 4000));
    EXPECT_EQ(LoudChannel(), 0);
    EXPECT_NEAR(SoundSeconds(), 2.0, 0.05) << "the built-in noise";
}

// The shared driver INI may name a replacement sound per speaker, relative to the Windows
// folder; a key naming a missing file leaves the built-in sound.
TEST_F(WavePlayerDxTest, TheDriverIniReplacesSpeakerSounds) {
    SetSpeakerCode(4);
    WriteFile("C:\\Windows\\Media\\long_left.wav", ToneWave(1, 8000, 3.0, 300));
    WriteFile("C:\\Windows\\system\\vtlKesso.ini",
              "[WAVE]\r\nFRONTLEFT=Media\\long_left.wav\r\nFRONTRIGHT=Media\\missing.wav\r\n");
    CWavePlayerDx player;
    struct Case {
        int slot;
        double seconds;
    };
    const Case cases[] = {{0, 3.0}, {1, 18976 / 2 / 8000.0}};
    int ends = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        CardController().ClearCaptures();
        ASSERT_EQ(player.PlayChannel(c.slot, 2, owner_.m_hWnd), 1);
        ASSERT_TRUE(RunUntilEnds(++ends, 5000));
        EXPECT_EQ(LoudChannel(), c.slot);
        EXPECT_NEAR(SoundSeconds(), c.seconds, 0.05);
    }
}

}  // namespace
}  // namespace spktest
