// IInterruptSync: the device's interrupt, connected to the machine's interrupt controller. Service
// routines run at device IRQL under the sync object's lock; CallSynchronizedRoutine takes the same
// lock, so driver code can share registers with its interrupt service routine.
#include "pc_internal.h"

#include "machine/bus.h"

#include <mutex>
#include <vector>

namespace pcimpl {
namespace {


class CInterruptSync final : public IInterruptSync, public Object {
public:
    CInterruptSync(ULONG vector, KIRQL irql, INTERRUPTSYNCMODE mode) :
        Object(kTagInterruptSync), vector_(vector), irql_(irql), mode_(mode) {}
    ~CInterruptSync() override { Disconnect(); }

    PCIMPL_UNKNOWN

    NTSTATUS CallSynchronizedRoutine(PINTERRUPTSYNCROUTINE Routine, PVOID DynamicContext) override {
        if (Routine == nullptr) return STATUS_INVALID_PARAMETER;
        std::lock_guard<std::recursive_mutex> g(lock_);
        KIRQL old = RaiseTo(irql_);
        NTSTATUS status = Routine(this, DynamicContext);
        LowerIrql(old);
        return status;
    }
    PKINTERRUPT GetKInterrupt() override { return nullptr; }
    NTSTATUS Connect() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (connected_) return STATUS_UNSUCCESSFUL;
        connected_ = true;
        machine::InterruptController::Current().Connect(vector_, [this] { return Service(); });
        return STATUS_SUCCESS;
    }
    void Disconnect() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!connected_) return;
        connected_ = false;
        machine::InterruptController::Current().Disconnect(vector_);
    }
    NTSTATUS RegisterServiceRoutine(PINTERRUPTSYNCROUTINE Routine, PVOID DynamicContext, BOOLEAN First) override {
        if (Routine == nullptr) return STATUS_INVALID_PARAMETER;
        std::lock_guard<std::recursive_mutex> g(lock_);
        Entry e{Routine, DynamicContext};
        if (First)
            routines_.insert(routines_.begin(), e);
        else
            routines_.push_back(e);
        return STATUS_SUCCESS;
    }

private:
    struct Entry {
        PINTERRUPTSYNCROUTINE routine;
        PVOID context;
    };

    // The machine delivers the interrupt here; true when a routine claimed it.
    bool Service() {
        std::lock_guard<std::recursive_mutex> g(lock_);
        KIRQL old = RaiseTo(irql_);
        bool claimed = false;
        for (;;) {
            bool any = false;
            for (const Entry &e : routines_) {
                if (e.routine(this, e.context) == STATUS_SUCCESS) {
                    any = true;
                    if (mode_ == InterruptSyncModeNormal) break;
                }
            }
            claimed |= any;
            if (mode_ != InterruptSyncModeRepeat || !any) break;
        }
        LowerIrql(old);
        return claimed;
    }

    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IInterruptSync) return Hand(static_cast<IInterruptSync *>(this), out);
        return STATUS_INVALID_PARAMETER;
    }

    std::recursive_mutex lock_;
    ULONG vector_;
    KIRQL irql_;
    INTERRUPTSYNCMODE mode_;
    bool connected_ = false;
    std::vector<Entry> routines_;
};

}  // namespace
}  // namespace pcimpl

NTSTATUS PcNewInterruptSync(PINTERRUPTSYNC *OutInterruptSync, PUNKNOWN, PRESOURCELIST ResourceList,
                            ULONG ResourceIndex, INTERRUPTSYNCMODE Mode) {
    if (OutInterruptSync == nullptr) return STATUS_INVALID_PARAMETER;
    *OutInterruptSync = nullptr;
    if (ResourceList == nullptr || Mode < InterruptSyncModeNormal || Mode > InterruptSyncModeRepeat)
        return STATUS_INVALID_PARAMETER;
    PCM_PARTIAL_RESOURCE_DESCRIPTOR d = ResourceList->FindTranslatedEntry(CmResourceTypeInterrupt, ResourceIndex);
    if (d == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG level = d->u.Interrupt.Level;
    KIRQL irql = level > DISPATCH_LEVEL && level < CLOCK_LEVEL ? static_cast<KIRQL>(level) : pcimpl::kDefaultDeviceIrql;
    auto *sync = new (pcimpl::kTagInterruptSync) pcimpl::CInterruptSync(d->u.Interrupt.Vector, irql, Mode);
    if (sync == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    *OutInterruptSync = sync;
    return STATUS_SUCCESS;
}
