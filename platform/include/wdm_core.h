// Kernel core services: IRQL, pool, spin locks, dispatcher objects and waits, DPCs, timers,
// work items, interlocked operations, time, port I/O and debug output.
//
// The stand-in checks what a driver verifier would: IRQL rules (PAGED_CODE, waits, spin locks,
// paged pool), pool tags on free, frees of pool that still holds a queued DPC or a set timer.
// A violation stops the program with a message naming the call, the place and the IRQL.
//
// Waits and the virtual clock
// ---------------------------
// Time is the machine's virtual clock (machine::Scheduler). DPCs, timer expirations and work items
// are scheduler events; each runs in its own context: DPCs at DISPATCH_LEVEL, work items at
// PASSIVE_LEVEL, each with its own thread identity (KeGetCurrentThread), so a mutex held by a
// waiting thread is not "owned" by a DPC that runs while it waits.
// - The thread that drives the machine (the thread running inside Scheduler::Advance/RunNext, or
//   the machine thread: the test thread, see km::SetMachineThread) waits by pumping: it runs due
//   scheduler events in time order until the object is signalled or the virtual deadline passes.
//   A timed-out wait leaves the clock at its deadline. A wait without a timeout on an object that
//   nothing can signal any more (no scheduler event pending and no other thread signalling it)
//   stops the program with a deadlock report.
// - Any other real thread (user-mode program threads) blocks until the object is signalled or the
//   driving thread moves the clock past the wait's deadline.
// Waits with a non-zero or no timeout are allowed below DISPATCH_LEVEL only; at DISPATCH_LEVEL a
// zero timeout tries and returns STATUS_TIMEOUT at once.
#pragma once
#include <stddef.h>
#include <string.h>

#include "ntdef.h"
#include "ntstatus.h"

// ---- Objects of the I/O manager (defined with it) -------------------------------------------

typedef struct _DEVICE_OBJECT DEVICE_OBJECT, *PDEVICE_OBJECT;
typedef struct _DRIVER_OBJECT DRIVER_OBJECT, *PDRIVER_OBJECT;
typedef struct _IRP IRP, *PIRP;
typedef struct _FILE_OBJECT FILE_OBJECT, *PFILE_OBJECT;

// ---- IRQL ------------------------------------------------------------------------------------

typedef UCHAR KIRQL, *PKIRQL;
#define PASSIVE_LEVEL 0
#define LOW_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
#define CMCI_LEVEL 5
#define CLOCK_LEVEL 13
#define IPI_LEVEL 14
#define POWER_LEVEL 14
#define PROFILE_LEVEL 15
#define HIGH_LEVEL 15

KIRQL KeGetCurrentIrql(void);
// Raising to a lower level or lowering to a higher one stops the program, as Windows would.
void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql);
void KeLowerIrql(KIRQL NewIrql);
KIRQL KeRaiseIrqlToDpcLevel(void);

void KmCheckPagedCode(const char *function, const char *file, int line);
#define PAGED_CODE() KmCheckPagedCode(__func__, __FILE__, __LINE__)
#define PAGED_CODE_LOCKED() ((void)0)

void KmAssertFailed(const char *expression, const char *file, int line);
#define ASSERT(e) ((e) ? (void)0 : KmAssertFailed(#e, __FILE__, __LINE__))
#define ASSERTMSG(msg, e) ((e) ? (void)0 : KmAssertFailed(msg, __FILE__, __LINE__))
#define NT_ASSERT(e) ASSERT(e)
#define NT_VERIFY(e) ASSERT(e)

// ---- Threads and processors -------------------------------------------------------------------

typedef struct _KTHREAD *PKTHREAD, *PRKTHREAD;
typedef struct _ETHREAD *PETHREAD;
typedef CCHAR KPROCESSOR_MODE;
typedef enum _MODE { KernelMode, UserMode, MaximumMode } MODE;

PKTHREAD KeGetCurrentThread(void);
PETHREAD PsGetCurrentThread(void);
ULONG KeGetCurrentProcessorNumber(void);
// Kernel APCs are not modelled: these only check the IRQL.
void KeEnterCriticalRegion(void);
void KeLeaveCriticalRegion(void);

// ---- Pool -------------------------------------------------------------------------------------

typedef enum _POOL_TYPE {
    NonPagedPool = 0,
    NonPagedPoolExecute = 0,
    PagedPool = 1,
    NonPagedPoolMustSucceed = 2,
    NonPagedPoolCacheAligned = 4,
    PagedPoolCacheAligned = 5,
    NonPagedPoolNx = 512,
} POOL_TYPE;

// Blocks are not zero-filled (they hold a fill pattern); cache-aligned blocks start on 64 bytes.
// NULL when the pool is exhausted (or a test injects the failure).
PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes);  // tag "None"
void ExFreePool(PVOID P);
void ExFreePoolWithTag(PVOID P, ULONG Tag);

#ifdef __cplusplus
// The kernel-streaming allocation operators. As the kernel-streaming library's own, they zero the
// block; a NULL result skips the constructor. delete and delete[] of a pool block free it.
void *operator new(size_t size, POOL_TYPE poolType, ULONG tag) noexcept;
void *operator new(size_t size, POOL_TYPE poolType) noexcept;
void *operator new[](size_t size, POOL_TYPE poolType, ULONG tag) noexcept;
void *operator new[](size_t size, POOL_TYPE poolType) noexcept;
void operator delete(void *p, POOL_TYPE poolType, ULONG tag) noexcept;
void operator delete(void *p, POOL_TYPE poolType) noexcept;
void operator delete[](void *p, POOL_TYPE poolType, ULONG tag) noexcept;
void operator delete[](void *p, POOL_TYPE poolType) noexcept;
#endif

// ---- Interlocked operations ---------------------------------------------------------------------

// The operations windows.h declares too are defined once per translation unit, whichever header
// comes first (winbase.h uses the same guard).
#ifndef KLEVRA_INTERLOCKED_DEFINED
#define KLEVRA_INTERLOCKED_DEFINED
FORCEINLINE LONG InterlockedIncrement(LONG volatile *Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
FORCEINLINE LONG InterlockedDecrement(LONG volatile *Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
FORCEINLINE LONG InterlockedExchange(LONG volatile *Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONG InterlockedExchangeAdd(LONG volatile *Addend, LONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONG InterlockedCompareExchange(LONG volatile *Destination, LONG Exchange, LONG Comparand) {
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}
FORCEINLINE PVOID InterlockedExchangePointer(PVOID volatile *Target, PVOID Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE PVOID InterlockedCompareExchangePointer(PVOID volatile *Destination, PVOID Exchange, PVOID Comparand) {
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}
#endif

FORCEINLINE LONG InterlockedOr(LONG volatile *Destination, LONG Value) {
    return __atomic_fetch_or(Destination, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONG InterlockedAnd(LONG volatile *Destination, LONG Value) {
    return __atomic_fetch_and(Destination, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONGLONG InterlockedIncrement64(LONGLONG volatile *Addend) {
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONGLONG InterlockedDecrement64(LONGLONG volatile *Addend) {
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONGLONG InterlockedExchange64(LONGLONG volatile *Target, LONGLONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONGLONG InterlockedExchangeAdd64(LONGLONG volatile *Addend, LONGLONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
FORCEINLINE LONGLONG InterlockedCompareExchange64(LONGLONG volatile *Destination, LONGLONG Exchange,
                                                  LONGLONG Comparand) {
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}

// ---- Doubly linked lists ------------------------------------------------------------------------

FORCEINLINE void InitializeListHead(PLIST_ENTRY ListHead) { ListHead->Flink = ListHead->Blink = ListHead; }
FORCEINLINE BOOLEAN IsListEmpty(const LIST_ENTRY *ListHead) { return ListHead->Flink == ListHead; }
FORCEINLINE BOOLEAN RemoveEntryList(PLIST_ENTRY Entry) {
    PLIST_ENTRY next = Entry->Flink, prev = Entry->Blink;
    prev->Flink = next;
    next->Blink = prev;
    return next == prev;
}
FORCEINLINE PLIST_ENTRY RemoveHeadList(PLIST_ENTRY ListHead) {
    PLIST_ENTRY entry = ListHead->Flink;
    RemoveEntryList(entry);
    return entry;
}
FORCEINLINE PLIST_ENTRY RemoveTailList(PLIST_ENTRY ListHead) {
    PLIST_ENTRY entry = ListHead->Blink;
    RemoveEntryList(entry);
    return entry;
}
FORCEINLINE void InsertTailList(PLIST_ENTRY ListHead, PLIST_ENTRY Entry) {
    PLIST_ENTRY last = ListHead->Blink;
    Entry->Flink = ListHead;
    Entry->Blink = last;
    last->Flink = Entry;
    ListHead->Blink = Entry;
}
FORCEINLINE void InsertHeadList(PLIST_ENTRY ListHead, PLIST_ENTRY Entry) {
    PLIST_ENTRY first = ListHead->Flink;
    Entry->Flink = first;
    Entry->Blink = ListHead;
    first->Blink = Entry;
    ListHead->Flink = Entry;
}

// ---- Spin locks -------------------------------------------------------------------------------

// Holds the owning thread while taken. Real mutual exclusion between real threads.
typedef ULONG_PTR KSPIN_LOCK, *PKSPIN_LOCK;

void KeInitializeSpinLock(PKSPIN_LOCK SpinLock);
// Raises to DISPATCH_LEVEL; taking a lock this thread already holds stops the program.
void KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql);
// At DISPATCH_LEVEL already (DPCs, or under another spin lock).
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock);

// ---- Dispatcher objects -----------------------------------------------------------------------

typedef struct _DISPATCHER_HEADER {
    LONG Type;         // the object kind (KmObjectType)
    LONG SignalState;  // > 0 signalled; for mutexes 1 free, 1 - n owned n times
} DISPATCHER_HEADER;

typedef enum _EVENT_TYPE { NotificationEvent, SynchronizationEvent } EVENT_TYPE;
typedef enum _TIMER_TYPE { NotificationTimer, SynchronizationTimer } TIMER_TYPE;
typedef enum _WAIT_TYPE { WaitAll, WaitAny } WAIT_TYPE;
typedef enum _KWAIT_REASON {
    Executive,
    FreePage,
    PageIn,
    PoolAllocation,
    DelayExecution,
    Suspended,
    UserRequest,
} KWAIT_REASON;
typedef LONG KPRIORITY;
#define IO_NO_INCREMENT 0
#define EVENT_INCREMENT 1
#define MUTANT_INCREMENT 1
#define MAXIMUM_WAIT_OBJECTS 64
#define THREAD_WAIT_OBJECTS 3

typedef struct _KEVENT {
    DISPATCHER_HEADER Header;
} KEVENT, *PKEVENT, *PRKEVENT;

typedef struct _KMUTANT {
    DISPATCHER_HEADER Header;
    PKTHREAD OwnerThread;
} KMUTANT, *PKMUTANT, KMUTEX, *PKMUTEX, *PRKMUTEX;

typedef struct _KWAIT_BLOCK {
    PVOID Object;
} KWAIT_BLOCK, *PKWAIT_BLOCK;

void KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
// Returns the previous state.
LONG KeSetEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait);
LONG KeResetEvent(PRKEVENT Event);
void KeClearEvent(PRKEVENT Event);
LONG KeReadStateEvent(PRKEVENT Event);

void KeInitializeMutex(PRKMUTEX Mutex, ULONG Level);
// The owner may take it again; each wait needs its release. Released by another thread: stops.
LONG KeReleaseMutex(PRKMUTEX Mutex, BOOLEAN Wait);
LONG KeReadStateMutex(PRKMUTEX Mutex);

// Timeout: NULL waits for ever; negative is relative in 100 ns; positive is an absolute system time
// (KeQuerySystemTime); zero tries. STATUS_SUCCESS (or STATUS_WAIT_0 + index) or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                               BOOLEAN Alertable, PLARGE_INTEGER Timeout);
NTSTATUS KeWaitForMultipleObjects(ULONG Count, PVOID Object[], WAIT_TYPE WaitType, KWAIT_REASON WaitReason,
                                  KPROCESSOR_MODE WaitMode, BOOLEAN Alertable, PLARGE_INTEGER Timeout,
                                  PKWAIT_BLOCK WaitBlockArray);
#define KeWaitForMutexObject KeWaitForSingleObject

// Fast mutexes: not recursive, raise to APC_LEVEL while held.
typedef struct _FAST_MUTEX {
    LONG Count;
    PKTHREAD Owner;
    ULONG Contention;
    KEVENT Event;
    ULONG OldIrql;
} FAST_MUTEX, *PFAST_MUTEX;

void ExInitializeFastMutex(PFAST_MUTEX FastMutex);
void ExAcquireFastMutex(PFAST_MUTEX FastMutex);
void ExReleaseFastMutex(PFAST_MUTEX FastMutex);
BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX FastMutex);

// ---- DPCs ---------------------------------------------------------------------------------------

typedef struct _KDPC *PKDPC, *PRKDPC;
typedef void KDEFERRED_ROUTINE(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
typedef KDEFERRED_ROUTINE *PKDEFERRED_ROUTINE;

typedef struct _KDPC {
    UCHAR Type;
    UCHAR Importance;
    USHORT Number;
    LONG Queued;  // set while the DPC waits to run
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    PVOID QueuedBy;  // the timer that queued it, if any
    ULONGLONG EventId;
    ULONGLONG Epoch;
} KDPC;

void KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext);
// FALSE when the DPC is already queued: queued twice before it runs, it runs once.
BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2);
// TRUE when the DPC was queued and now will not run.
BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc);
// Returns when every DPC queued so far has run.
void KeFlushQueuedDpcs(void);

// ---- Timers -------------------------------------------------------------------------------------

typedef struct _KTIMER {
    DISPATCHER_HEADER Header;
    ULARGE_INTEGER DueTime;  // virtual interrupt time of the next expiry, 100 ns
    LONG Period;             // ms
    PKDPC Dpc;
    LONG Inserted;
    ULONGLONG EventId;
    ULONGLONG Epoch;
} KTIMER, *PKTIMER, *PRKTIMER;

void KeInitializeTimer(PKTIMER Timer);
void KeInitializeTimerEx(PKTIMER Timer, TIMER_TYPE Type);
// DueTime: negative relative (100 ns), positive absolute system time, 0 at once. Period in ms.
// Returns TRUE when the timer was set already (it is set anew).
BOOLEAN KeSetTimer(PKTIMER Timer, LARGE_INTEGER DueTime, PKDPC Dpc);
BOOLEAN KeSetTimerEx(PKTIMER Timer, LARGE_INTEGER DueTime, LONG Period, PKDPC Dpc);
// Returns TRUE when the timer was set. Also withdraws a DPC the timer queued that has not run yet,
// so that no DPC of the timer runs after the call.
BOOLEAN KeCancelTimer(PKTIMER Timer);
BOOLEAN KeReadStateTimer(PKTIMER Timer);

// ---- Work items ---------------------------------------------------------------------------------

typedef struct _IO_WORKITEM IO_WORKITEM, *PIO_WORKITEM;
typedef void IO_WORKITEM_ROUTINE(PDEVICE_OBJECT DeviceObject, PVOID Context);
typedef IO_WORKITEM_ROUTINE *PIO_WORKITEM_ROUTINE;
typedef enum _WORK_QUEUE_TYPE { CriticalWorkQueue, DelayedWorkQueue, HyperCriticalWorkQueue } WORK_QUEUE_TYPE;

// Items are pool blocks of tag "IoWk", so an item never freed shows as a leak.
PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT DeviceObject);
void IoFreeWorkItem(PIO_WORKITEM IoWorkItem);
// The routine runs at PASSIVE_LEVEL as a scheduler event and may free its own item.
void IoQueueWorkItem(PIO_WORKITEM IoWorkItem, PIO_WORKITEM_ROUTINE WorkerRoutine, WORK_QUEUE_TYPE QueueType,
                     PVOID Context);

// ---- Time ---------------------------------------------------------------------------------------

// 100 ns units since the machine started.
ULONGLONG KeQueryInterruptTime(void);
// 100 ns units since 1601-01-01 (UTC); the machine starts at 2024-01-01 00:00:00.
void KeQuerySystemTime(PLARGE_INTEGER CurrentTime);
// Counts at 10 MHz.
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency);
void KeQueryTickCount(PLARGE_INTEGER TickCount);
ULONG KeQueryTimeIncrement(void);
// Busy wait: the clock moves by the interval, nothing else runs.
void KeStallExecutionProcessor(ULONG MicroSeconds);
// Interval as for waits (negative relative, positive absolute). Below DISPATCH_LEVEL only.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable, PLARGE_INTEGER Interval);
// Returns the resolution in effect (100 ns). Requests are counted so that tests can check balance.
ULONG ExSetTimerResolution(ULONG DesiredTime, BOOLEAN SetResolution);

// ---- Port I/O -----------------------------------------------------------------------------------

// The port number is the pointer's value.
UCHAR READ_PORT_UCHAR(PUCHAR Port);
USHORT READ_PORT_USHORT(PUSHORT Port);
ULONG READ_PORT_ULONG(PULONG Port);
void WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value);
void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value);
void WRITE_PORT_ULONG(PULONG Port, ULONG Value);

// ---- Debug output -------------------------------------------------------------------------------

// Formats as the kernel does (%s %S %ws %Z %wZ %c %d %i %u %x %X %o %p, l = 32 bits, I64/ll = 64
// bits, widths, precision, flags) into at most 512 characters. Captured for tests (km/control.h);
// echoed to stderr when the environment variable KLEVRA_DBGPRINT is set.
ULONG DbgPrint(PCSTR Format, ...);
ULONG DbgPrintEx(ULONG ComponentId, ULONG Level, PCSTR Format, ...);
#define KdPrint(args) DbgPrint args
#define KdPrintEx(args) DbgPrintEx args
#define DPFLTR_ERROR_LEVEL 0
#define DPFLTR_WARNING_LEVEL 1
#define DPFLTR_TRACE_LEVEL 2
#define DPFLTR_INFO_LEVEL 3
#define DPFLTR_IHVDRIVER_ID 77
#define DPFLTR_IHVAUDIO_ID 80
#define DPFLTR_DEFAULT_ID 101
void KeBugCheckEx(ULONG BugCheckCode, ULONG_PTR P1, ULONG_PTR P2, ULONG_PTR P3, ULONG_PTR P4);
// Raises Status as an exception to the calling thread's innermost __try block (excpt.h); with no
// block to take it the machine stops.
__attribute__((noreturn)) void ExRaiseStatus(NTSTATUS Status);

#ifndef IsEqualGUIDAligned
#define IsEqualGUIDAligned(a, b) IsEqualGUID(a, b)
#endif
