// CPeriodicTimer: one 2 ms kernel timer per card whose DPC calls the registered callbacks.
//
// Registration and removal may come from any processor while the DPC runs on another. The DPC
// marks a slot busy before it reads the slot's callback, and removal clears the callback before
// it looks at the mark, so a removal that finds the slot idle knows the DPC will read NULL; one
// that finds it busy waits for that call to end. The DPC takes no lock.
#include "periodic_timer.h"
#include "single_interface.h"

#include <stdunk.h>

namespace {

// 2 ms in 100-ns units, the system timer resolution the card's streams need.
const ULONG kTimerResolution = 20000;
const ULONG kNoProcessor = ULONG(-1);

struct TimerSlot {
    ULONGLONG Caller;
    PVOID Context;
    PVOID volatile Callback;  // PERIODIC_TIMER_CALLBACK; NULL when free
    LONG volatile Busy;       // the DPC is calling this slot
};

class CPeriodicTimer : public IPeriodicTimer, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CPeriodicTimer(PUNKNOWN UnknownOuter);
    ~CPeriodicTimer() override;

    STDMETHODIMP_(NTSTATUS) RegisterCallback(const PeriodicTimerEntry *Entry, ULONG *Index) override;
    STDMETHODIMP_(NTSTATUS) UnregisterCallback(ULONG Index) override;

private:
    static KDEFERRED_ROUTINE TimerDpc;
    void CallSlots();

    LONG m_Period;
    KTIMER m_Timer;
    KDPC m_Dpc;
    KSPIN_LOCK m_SlotLock;  // serialises registration and removal, never taken by the DPC
    ULONG m_Count;
    ULONG volatile m_DpcProcessor;
    TimerSlot m_Slots[kPeriodicTimerSlots];
};

CPeriodicTimer::CPeriodicTimer(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    m_Period = kPeriodicTimerPeriodMs;
    m_Count = 0;
    m_DpcProcessor = kNoProcessor;
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        m_Slots[i].Caller = 0;
        m_Slots[i].Context = NULL;
        m_Slots[i].Callback = NULL;
        m_Slots[i].Busy = 0;
    }
    KeInitializeSpinLock(&m_SlotLock);
    KeInitializeDpc(&m_Dpc, TimerDpc, this);
    KeInitializeTimer(&m_Timer);
    ExSetTimerResolution(kTimerResolution, TRUE);
}

CPeriodicTimer::~CPeriodicTimer() {
    KeCancelTimer(&m_Timer);
    // A tick already queued or running must not outlive the object.
    if (KeGetCurrentIrql() == PASSIVE_LEVEL) KeFlushQueuedDpcs();
    ExSetTimerResolution(0, FALSE);
}

STDMETHODIMP_(NTSTATUS) CPeriodicTimer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return AnswerSingleInterface(static_cast<IPeriodicTimer *>(this), IID_IPeriodicTimer, InterfaceId, Interface);
}

// Any IRQL up to DISPATCH_LEVEL.
STDMETHODIMP_(NTSTATUS) CPeriodicTimer::RegisterCallback(const PeriodicTimerEntry *Entry, ULONG *Index) {
    if (Entry == NULL || Entry->Callback == NULL || Index == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_SlotLock, &oldIrql);
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        if (m_Slots[i].Callback != NULL) continue;
        m_Slots[i].Caller = Entry->Caller;
        m_Slots[i].Context = Entry->Context;
        // Published last: a DPC that sees the callback sees its context.
        InterlockedExchangePointer(&m_Slots[i].Callback, PVOID(Entry->Callback));
        *Index = i;
        if (m_Count++ == 0) {
            LARGE_INTEGER due;
            due.QuadPart = 0;  // at once, then every period
            KeSetTimerEx(&m_Timer, due, m_Period, &m_Dpc);
        }
        ntStatus = STATUS_SUCCESS;
        break;
    }
    KeReleaseSpinLock(&m_SlotLock, oldIrql);
    return ntStatus;
}

// Any IRQL up to DISPATCH_LEVEL, including from inside a callback.
STDMETHODIMP_(NTSTATUS) CPeriodicTimer::UnregisterCallback(ULONG Index) {
    if (Index >= kPeriodicTimerSlots) return STATUS_INVALID_PARAMETER;
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_SlotLock, &oldIrql);
    if (InterlockedExchangePointer(&m_Slots[Index].Callback, NULL) == NULL) {
        KeReleaseSpinLock(&m_SlotLock, oldIrql);
        return STATUS_INVALID_PARAMETER;
    }
    if (m_Count != 0 && --m_Count == 0) KeCancelTimer(&m_Timer);
    KeReleaseSpinLock(&m_SlotLock, oldIrql);
    // A callback removing itself is the call in flight; anyone else waits for the call to end.
    const bool insideDpc = oldIrql >= DISPATCH_LEVEL && m_DpcProcessor == KeGetCurrentProcessorNumber();
    if (!insideDpc) {
        while (InterlockedCompareExchange(&m_Slots[Index].Busy, 0, 0) != 0) KeStallExecutionProcessor(1);
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL.
void CPeriodicTimer::TimerDpc(PKDPC, PVOID DeferredContext, PVOID, PVOID) {
    static_cast<CPeriodicTimer *>(DeferredContext)->CallSlots();
}

void CPeriodicTimer::CallSlots() {
    m_DpcProcessor = KeGetCurrentProcessorNumber();
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        TimerSlot &slot = m_Slots[i];
        InterlockedIncrement(&slot.Busy);
        PVOID callback = InterlockedCompareExchangePointer(&slot.Callback, NULL, NULL);
        if (callback != NULL) reinterpret_cast<PERIODIC_TIMER_CALLBACK>(callback)(slot.Context, NULL, NULL);
        InterlockedDecrement(&slot.Busy);
    }
    m_DpcProcessor = kNoProcessor;
}

}  // namespace

NTSTATUS CreatePeriodicTimer(PUNKNOWN *Unknown) {
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    STD_CREATE_BODY_WITH_TAG_(CPeriodicTimer, Unknown, NULL, NonPagedPool, kPeriodicTimerPoolTag, IPeriodicTimer *);
}
