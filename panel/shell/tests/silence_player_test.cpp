// The main window's silence player on the started driver: made when the digital output starts
// encoding and the driver's PlaySilence is on, checked once 500 ms after the next encoding notice,
// made again through the driver's encoding state when its buffer stopped answering, and deleted
// when encoding ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dsound_faults.h"
#include "main_window_fixture.h"

namespace {

using paneltest::MachineOptions;
using paneltest::MainWindowTest;

class SilencePlayer : public MainWindowTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options = MainWindowTest::Options();
        options.settings.push_back({u"PlaySilence", playSilence_});
        return options;
    }
    void TearDown() override {
        mmaudio::ResetSoundBufferFaults();
        MainWindowTest::TearDown();
    }
    // The driver's S/PDIF output: 16 Dolby Digital Live (encoding) or 256 PCM.
    void SetSpdif(int status) { ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpdifStatus(status)); }
    void EncodeState(WPARAM on) {
        ::PostMessageA(hwnd_, WM_SPDIF_ENCODE_STATE, on, 0);
        user::RunUntilIdle();
        RunFor(20);
        user::RunUntilIdle();
    }
    int Count(const std::string &line) const {
        const std::vector<std::string> lines = LogLines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.find(line) != std::string::npos; }));
    }
    uint32_t playSilence_ = 1;
};

TEST_F(SilencePlayer, AStalledPlayerIsMadeAgainOnTheCheckAndEncodingOffDeletesIt) {
    SetSpdif(16);
    Build();
    EncodeState(1);
    EXPECT_EQ(Count("CREATE m_pSilencePlayer"), 1);

    // A healthy player survives the check.
    EncodeState(1);
    RunFor(600);
    user::RunUntilIdle();
    EXPECT_EQ(Count("CREATE m_pSilencePlayer"), 1);
    EXPECT_EQ(Count("DELETE pSilencePlayer"), 0);

    // Its status cannot be read any more: on the check it is deleted, and the encoding state
    // read from the driver makes a new one.
    mmaudio::SetSoundBufferStatusFails(true);
    EncodeState(1);
    RunFor(400);
    user::RunUntilIdle();
    EXPECT_EQ(Count("CREATE m_pSilencePlayer"), 1) << "the check comes after 500 ms";
    RunFor(200);
    user::RunUntilIdle();
    RunFor(20);
    user::RunUntilIdle();
    EXPECT_EQ(Count("CREATE m_pSilencePlayer"), 2);
    EXPECT_FALSE(HasTimer(2184)) << "one shot";
    mmaudio::SetSoundBufferStatusFails(false);

    EncodeState(0);
    EXPECT_EQ(Count("DELETE pSilencePlayer"), 1);
    EncodeState(0);
    EXPECT_EQ(Count("DELETE pSilencePlayer"), 1) << "nothing left to delete";
}

class SilencePlayerOff : public SilencePlayer {
protected:
    SilencePlayerOff() { playSilence_ = 0; }
};

TEST_F(SilencePlayerOff, WithoutTheDriverSettingNoPlayerIsMade) {
    SetSpdif(16);
    Build();
    EncodeState(1);
    EXPECT_EQ(Count("CREATE m_pSilencePlayer"), 0);
}

}  // namespace
