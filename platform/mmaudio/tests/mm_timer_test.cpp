// Multimedia timer events on the virtual clock of a machine with the driver started.
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

struct Calls {
    std::vector<DWORD> At;
    UINT KillOnCall = 0;  // kills its own timer on this call
};

void CALLBACK Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto *calls = reinterpret_cast<Calls *>(user);
    calls->At.push_back(timeGetTime());
    if (calls->At.size() == calls->KillOnCall) {
        EXPECT_EQ(timeKillEvent(id), MMRESULT(TIMERR_NOERROR));
    }
}

using TimerTest = AudioApiTest;

TEST_F(TimerTest, PeriodicKeepsItsPeriodOneShotFiresOnceAndKilledStop) {
    Calls periodic, once, killed, self;
    self.KillOnCall = 2;
    const DWORD start = timeGetTime();
    const MMRESULT p = timeSetEvent(10, 1, &Tick, DWORD_PTR(&periodic), TIME_PERIODIC);
    const MMRESULT o = timeSetEvent(25, 1, &Tick, DWORD_PTR(&once), TIME_ONESHOT);
    const MMRESULT k = timeSetEvent(10, 1, &Tick, DWORD_PTR(&killed), TIME_PERIODIC);
    const MMRESULT s = timeSetEvent(5, 1, &Tick, DWORD_PTR(&self), TIME_PERIODIC);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, 0u);
    ASSERT_NE(k, 0u);
    ASSERT_NE(s, 0u);
    EXPECT_NE(p, o);
    Run(35);
    EXPECT_EQ(timeKillEvent(k), MMRESULT(TIMERR_NOERROR));
    Run(70);
    ASSERT_EQ(periodic.At.size(), 10u);
    for (size_t i = 0; i < periodic.At.size(); ++i) EXPECT_EQ(periodic.At[i] - start, DWORD(10 * (i + 1)));
    ASSERT_EQ(once.At.size(), 1u);
    EXPECT_EQ(once.At[0] - start, 25u);
    EXPECT_EQ(killed.At.size(), 3u) << "nothing after the kill";
    EXPECT_EQ(self.At.size(), 2u) << "a callback kills its own timer";
    EXPECT_EQ(timeKillEvent(p), MMRESULT(TIMERR_NOERROR));
    // Gone timers and one-shots that fired are no longer timers.
    EXPECT_EQ(timeKillEvent(p), MMRESULT(MMSYSERR_INVALPARAM));
    EXPECT_EQ(timeKillEvent(o), MMRESULT(MMSYSERR_INVALPARAM));
    EXPECT_EQ(timeKillEvent(s), MMRESULT(MMSYSERR_INVALPARAM));
}

TEST_F(TimerTest, EventKindSetsTheEventAndBadRequestsAreRefused) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const MMRESULT id =
        timeSetEvent(20, 1, reinterpret_cast<LPTIMECALLBACK>(event), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    Run(19);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    Run(1);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    CloseHandle(event);
    Calls calls;
    EXPECT_EQ(timeSetEvent(0, 1, &Tick, DWORD_PTR(&calls), TIME_PERIODIC), 0u) << "no zero period";
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, &Tick, DWORD_PTR(&calls),
                           TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE),
              0u);
    Run(50);
    EXPECT_TRUE(calls.At.empty());
    EXPECT_EQ(timeKillEvent(0), MMRESULT(MMSYSERR_INVALPARAM));
}

}  // namespace
}  // namespace audioapi
