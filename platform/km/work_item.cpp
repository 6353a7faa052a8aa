// Work items: routines run at PASSIVE_LEVEL as events on the machine's scheduler.
#include <atomic>

#include "control.h"
#include "kernel_internal.h"
#include "machine/scheduler.h"

struct _IO_WORKITEM {
    PDEVICE_OBJECT DeviceObject;
    PIO_WORKITEM_ROUTINE Routine;
    PVOID Context;
    LONG Queued;
    ULONGLONG Epoch;
};

namespace km {
namespace {

constexpr ULONG kWorkItemTag = 0x6B576F49;  // "IoWk"
constexpr uint64_t kReverseWindow = 1000;  // microseconds
thread_local int t_worker_depth = 0;
std::atomic<bool> g_reverse{false};
std::atomic<uint64_t> g_reverse_queued{0};

bool Queued(const IO_WORKITEM *item) { return item->Queued && item->Epoch == Epoch(); }

void RunWorkItem(PIO_WORKITEM item, uint64_t epoch) {
    PIO_WORKITEM_ROUTINE routine;
    PDEVICE_OBJECT device;
    PVOID context;
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        if (!item->Queued || item->Epoch != epoch) return;
        item->Queued = 0;
        routine = item->Routine;
        device = item->DeviceObject;
        context = item->Context;
        UntrackActive(item);
    }
    // From here the routine owns the item and may free it.
    ScopedContext as_worker(PASSIVE_LEVEL, WorkerThread(t_worker_depth));
    t_worker_depth++;
    routine(device, context);
    t_worker_depth--;
    KIRQL irql = KeGetCurrentIrql();
    if (irql != PASSIVE_LEVEL)
        Fatal("work item routine %p returned at %s (IRQL %u)", (void *)routine, IrqlName(irql), irql);
}

}  // namespace
}  // namespace km

using km::Fatal;

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT DeviceObject) {
    auto *item = static_cast<PIO_WORKITEM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IO_WORKITEM), km::kWorkItemTag));
    if (!item) return NULL;
    memset(item, 0, sizeof *item);
    item->DeviceObject = DeviceObject;
    return item;
}

void IoFreeWorkItem(PIO_WORKITEM IoWorkItem) {
    if (km::Queued(IoWorkItem)) Fatal("IoFreeWorkItem of work item %p, which is queued", (void *)IoWorkItem);
    ExFreePoolWithTag(IoWorkItem, km::kWorkItemTag);
}

void IoQueueWorkItem(PIO_WORKITEM IoWorkItem, PIO_WORKITEM_ROUTINE WorkerRoutine, WORK_QUEUE_TYPE, PVOID Context) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL) Fatal("IoQueueWorkItem at %s (IRQL %u)", km::IrqlName(irql), irql);
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    if (km::Queued(IoWorkItem)) Fatal("IoQueueWorkItem of work item %p, which is queued already", (void *)IoWorkItem);
    uint64_t epoch = km::Epoch();
    IoWorkItem->Routine = WorkerRoutine;
    IoWorkItem->Context = Context;
    IoWorkItem->Queued = 1;
    IoWorkItem->Epoch = epoch;
    km::TrackActive(IoWorkItem, "queued work item");
    machine::Scheduler &sched = machine::Scheduler::Current();
    machine::Nanoseconds when = sched.Now();
    if (km::g_reverse) {
        const uint64_t n = km::g_reverse_queued++;
        when += (n < km::kReverseWindow ? km::kReverseWindow - n : 1) * machine::kMicrosecond;
    }
    sched.At(when, [IoWorkItem, epoch] { km::RunWorkItem(IoWorkItem, epoch); });
}

void km::workitems::SetReverseOrder(bool on) {
    km::g_reverse = on;
    km::g_reverse_queued = 0;
}
