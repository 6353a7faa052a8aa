// The render gate: keeps graph changes (PASSIVE_LEVEL) and the render period (DISPATCH_LEVEL)
// apart without a lock.
//
// A control operation enters the gate, then waits for the filter's render-period event; the
// render period clears that event on entry, renders only while the gate is idle and sets the event
// on every exit. After the wait no render runs, and none starts until the last control operation
// has left. The counter changes only by interlocked operations.
#pragma once
#include <wdm.h>

class CRenderGate {
public:
    CRenderGate() : m_Count(0) {}
    CRenderGate(const CRenderGate &) = delete;
    CRenderGate &operator=(const CRenderGate &) = delete;

    void Reset() { InterlockedExchange(&m_Count, 0); }
    LONG Init() {
        Reset();
        return m_Count;
    }
    void Enter() { InterlockedIncrement(&m_Count); }
    void Leave() { InterlockedDecrement(&m_Count); }
    // Any IRQL. A full-barrier read: the render period's check must not move before its clearing
    // of the event.
    BOOLEAN IsIdle() const {
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        return __atomic_load_n(&m_Count, __ATOMIC_SEQ_CST) == 0;
    }

private:
    LONG volatile m_Count;
};
