// CPeriodicTimer: one 2 ms kernel timer per card whose DPC calls the registered callbacks.
//
// Registration and removal may come from any processor while the DPC runs on another. The DPC
// marks a slot busy before it reads the slot's callback, and removal clears the callback before
// it looks at the mark, so a removal that finds the slot idle knows the DPC will read NULL; one
// that finds it busy waits for that call to end. The DPC takes no lock.
#include "periodic_timer.h"

#include <stdunk.h>

namespace {

// 2 ms in 100-ns units, the system timer resolution the card's streams need.
const ULONG kTimerResolution = 20000;
const ULONG kNoProcessor = ULONG(-1);

struct TimerSlot {
    ULONGLONG caller;
    PVOID context;
    PVOID volatile callback;  // PERIODIC_TIMER_CALLBACK; NULL when free
    LONG volatile busy;       // the DPC is calling this slot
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

    LONG period;
    KTIMER timer;
    KDPC dpc;
    KSPIN_LOCK slotLock;  // serialises registration and removal, never taken by the DPC
    ULONG count;
    ULONG volatile dpcProcessor;
    TimerSlot slots[kPeriodicTimerSlots];
};

CPeriodicTimer::CPeriodicTimer(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {
    period = kPeriodicTimerPeriodMs;
    count = 0;
    dpcProcessor = kNoProcessor;
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        slots[i].caller = 0;
        slots[i].context = NULL;
        slots[i].callback = NULL;
        slots[i].busy = 0;
    }
    KeInitializeSpinLock(&slotLock);
    KeInitializeDpc(&dpc, TimerDpc, this);
    KeInitializeTimer(&timer);
    ExSetTimerResolution(kTimerResolution, TRUE);
}

CPeriodicTimer::~CPeriodicTimer() {
    KeCancelTimer(&timer);
    // A tick already queued or running must not outlive the object.
    if (KeGetCurrentIrql() == PASSIVE_LEVEL) KeFlushQueuedDpcs();
    ExSetTimerResolution(0, FALSE);
}

STDMETHODIMP_(NTSTATUS) CPeriodicTimer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(static_cast<IPeriodicTimer *>(this)));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IPeriodicTimer)) {
        *Interface = PVOID(static_cast<IPeriodicTimer *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

// Any IRQL up to DISPATCH_LEVEL.
STDMETHODIMP_(NTSTATUS) CPeriodicTimer::RegisterCallback(const PeriodicTimerEntry *Entry, ULONG *Index) {
    if (Entry == NULL || Entry->callback == NULL || Index == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    KIRQL oldIrql;
    KeAcquireSpinLock(&slotLock, &oldIrql);
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        if (slots[i].callback != NULL) continue;
        slots[i].caller = Entry->caller;
        slots[i].context = Entry->context;
        // Published last: a DPC that sees the callback sees its context.
        InterlockedExchangePointer(&slots[i].callback, PVOID(Entry->callback));
        *Index = i;
        if (count++ == 0) {
            LARGE_INTEGER due;
            due.QuadPart = 0;  // at once, then every period
            KeSetTimerEx(&timer, due, period, &dpc);
        }
        ntStatus = STATUS_SUCCESS;
        break;
    }
    KeReleaseSpinLock(&slotLock, oldIrql);
    return ntStatus;
}

// Any IRQL up to DISPATCH_LEVEL, including from inside a callback.
STDMETHODIMP_(NTSTATUS) CPeriodicTimer::UnregisterCallback(ULONG Index) {
    if (Index >= kPeriodicTimerSlots) return STATUS_INVALID_PARAMETER;
    KIRQL oldIrql;
    KeAcquireSpinLock(&slotLock, &oldIrql);
    if (InterlockedExchangePointer(&slots[Index].callback, NULL) == NULL) {
        KeReleaseSpinLock(&slotLock, oldIrql);
        return STATUS_INVALID_PARAMETER;
    }
    if (count != 0 && --count == 0) KeCancelTimer(&timer);
    KeReleaseSpinLock(&slotLock, oldIrql);
    // A callback removing itself is the call in flight; anyone else waits for the call to end.
    const bool insideDpc = oldIrql >= DISPATCH_LEVEL && dpcProcessor == KeGetCurrentProcessorNumber();
    if (!insideDpc) {
        while (InterlockedCompareExchange(&slots[Index].busy, 0, 0) != 0) KeStallExecutionProcessor(1);
    }
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL.
void CPeriodicTimer::TimerDpc(PKDPC, PVOID DeferredContext, PVOID, PVOID) {
    static_cast<CPeriodicTimer *>(DeferredContext)->CallSlots();
}

void CPeriodicTimer::CallSlots() {
    dpcProcessor = KeGetCurrentProcessorNumber();
    for (ULONG i = 0; i < kPeriodicTimerSlots; ++i) {
        TimerSlot &slot = slots[i];
        InterlockedIncrement(&slot.busy);
        PVOID callback = InterlockedCompareExchangePointer(&slot.callback, NULL, NULL);
        if (callback != NULL) reinterpret_cast<PERIODIC_TIMER_CALLBACK>(callback)(slot.context, NULL, NULL);
        InterlockedDecrement(&slot.busy);
    }
    dpcProcessor = kNoProcessor;
}

}  // namespace

NTSTATUS CreatePeriodicTimer(PUNKNOWN *Unknown) {
    if (Unknown == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    STD_CREATE_BODY_WITH_TAG_(CPeriodicTimer, Unknown, NULL, NonPagedPool, kPeriodicTimerPoolTag, IPeriodicTimer *);
}
