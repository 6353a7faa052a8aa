// The silence player's buffer on the card's DirectSound device (Windows XP).
#include <gtest/gtest.h>

#include "dsound_faults.h"
#include "silence_player_dx.h"
#include "spk_test_fixture.h"

namespace spktest {
namespace {

class SilencePlayerDxTest : public SpkTestMachine {
protected:
    SilencePlayerDxTest() { os_ = machine::OsVersion::kXp; }
    void TearDown() override {
        mmaudio::ResetSoundBufferFaults();
        SpkTestMachine::TearDown();
    }
};

// A buffer lost when it was made is restored (after the device refused a few times) before it
// is filled, and then plays; Play and Stop answer 1 when there is nothing to change.
TEST_F(SilencePlayerDxTest, ALostBufferIsRestoredBeforeItIsFilled) {
    mmaudio::LoseNextSoundBuffer(3);
    CSilencePlayerDx player;
    ASSERT_EQ(player.Create(owner_.m_hWnd), 1);
    EXPECT_EQ(player.Stop(), 1) << "not playing yet";
    EXPECT_EQ(player.Play(), 1);
    EXPECT_EQ(player.Play(), 1) << "already playing";
    Run(200);
    EXPECT_EQ(player.IsBufferAlive(), 1);
    EXPECT_EQ(player.Stop(), 1);
    EXPECT_EQ(player.Stop(), 1);
}

// Alive unless a buffer exists whose status cannot be read; an empty player counts as alive.
TEST_F(SilencePlayerDxTest, AliveUnlessTheStatusOfItsBufferCannotBeRead) {
    CSilencePlayerDx empty;
    EXPECT_EQ(empty.Create(NULL), 0);
    EXPECT_EQ(empty.IsBufferAlive(), 1);
    EXPECT_EQ(empty.Play(), 0);
    EXPECT_EQ(empty.Stop(), 0);

    CSilencePlayerDx player;
    ASSERT_EQ(player.Create(owner_.m_hWnd), 1);
    ASSERT_EQ(player.Play(), 1);
    mmaudio::SetSoundBufferStatusFails(true);
    EXPECT_EQ(player.IsBufferAlive(), 0);
    mmaudio::SetSoundBufferStatusFails(false);
    EXPECT_EQ(player.IsBufferAlive(), 1);
}

}  // namespace
}  // namespace spktest
