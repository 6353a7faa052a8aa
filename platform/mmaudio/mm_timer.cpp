// Multimedia timer events on the machine's virtual clock. A periodic timer keeps to its period
// from the start (no drift from late callbacks); callbacks run from the machine's scheduler, as
// the system's timer thread would call them, and a callback may kill its own timer.
#include <windows.h>
#include "mmsystem.h"

#include <map>
#include <mutex>

#include "machine/scheduler.h"

namespace mmaudio {
namespace {

struct TimerEvent {
    UINT Delay;
    UINT Kind;
    LPTIMECALLBACK Callback;
    DWORD_PTR User;
    uint64_t Start;
    uint64_t Fired = 0;
    machine::Scheduler::EventId Pending = 0;
};

std::mutex g_timersLock;
std::map<UINT, TimerEvent> &Timers() {
    static std::map<UINT, TimerEvent> timers;
    return timers;
}
UINT g_nextTimer = 1;

void Arm(UINT id);

void Fire(UINT id) {
    TimerEvent fired;
    {
        std::lock_guard<std::mutex> g(g_timersLock);
        auto it = Timers().find(id);
        if (it == Timers().end()) return;
        ++it->second.Fired;
        fired = it->second;
        if (fired.Kind & TIME_PERIODIC)
            Arm(id);
        else
            Timers().erase(it);
    }
    if (fired.Kind & TIME_CALLBACK_EVENT_SET)
        SetEvent(reinterpret_cast<HANDLE>(fired.Callback));
    else if (fired.Kind & TIME_CALLBACK_EVENT_PULSE)
        PulseEvent(reinterpret_cast<HANDLE>(fired.Callback));
    else
        fired.Callback(id, 0, fired.User, 0, 0);
}

// Called with the lock held.
void Arm(UINT id) {
    TimerEvent &t = Timers().at(id);
    const uint64_t due = t.Start + (t.Fired + 1) * uint64_t(t.Delay) * machine::kMillisecond;
    t.Pending = machine::Scheduler::Current().At(due, [id] { Fire(id); });
}

}  // namespace
}  // namespace mmaudio

MMRESULT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent) {
    (void)uResolution;
    const UINT kinds = TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE;
    if (fptc == nullptr || uDelay < 1 || uDelay > 1000000 || (fuEvent & kinds) == kinds) return 0;
    std::lock_guard<std::mutex> g(mmaudio::g_timersLock);
    const UINT id = mmaudio::g_nextTimer++;
    mmaudio::Timers()[id] =
        mmaudio::TimerEvent{uDelay, fuEvent, fptc, dwUser, machine::Scheduler::Current().Now(), 0, 0};
    mmaudio::Arm(id);
    return id;
}

MMRESULT timeKillEvent(UINT uTimerID) {
    std::lock_guard<std::mutex> g(mmaudio::g_timersLock);
    auto it = mmaudio::Timers().find(uTimerID);
    if (it == mmaudio::Timers().end()) return MMSYSERR_INVALPARAM;
    machine::Scheduler::Current().Cancel(it->second.Pending);
    mmaudio::Timers().erase(it);
    return TIMERR_NOERROR;
}
