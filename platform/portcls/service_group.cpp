// IServiceGroup: the streams a miniport's interrupt services together. Notify on the group (or a
// delayed service) asks every member for service.
#include "pc_internal.h"

#include "machine/scheduler.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pcimpl {
namespace {


class CServiceGroup final : public IServiceGroup, public Object {
public:
    CServiceGroup() : Object(kTagServiceGroup) {}
    ~CServiceGroup() override {
        CancelDelayedService();
        for (PSERVICESINK s : members_) s->Release();
    }

    PCIMPL_UNKNOWN

    // Runs where the interrupt's deferred work would (DISPATCH_LEVEL).
    void RequestService() override {
        std::vector<PSERVICESINK> members;
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            members = members_;
            for (PSERVICESINK s : members) s->AddRef();
        }
        KIRQL old = RaiseTo(DISPATCH_LEVEL);
        for (PSERVICESINK s : members) s->RequestService();
        LowerIrql(old);
        for (PSERVICESINK s : members) s->Release();
    }

    NTSTATUS AddMember(PSERVICESINK ServiceSink) override {
        if (ServiceSink == nullptr) return STATUS_INVALID_PARAMETER;
        std::lock_guard<std::recursive_mutex> g(lock_);
        ServiceSink->AddRef();
        members_.push_back(ServiceSink);
        return STATUS_SUCCESS;
    }
    void RemoveMember(PSERVICESINK ServiceSink) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto it = std::find(members_.begin(), members_.end(), ServiceSink);
        if (it == members_.end()) return;
        members_.erase(it);
        ServiceSink->Release();
    }
    void SupportDelayedService() override { delayed_supported_ = true; }
    // ullDelay in 100-ns units: negative relative to now, else an absolute time on the same clock.
    void RequestDelayedService(ULONGLONG ullDelay) override {
        if (!delayed_supported_) return;
        CancelDelayedService();
        machine::Scheduler &s = machine::Scheduler::Current();
        LONGLONG d = static_cast<LONGLONG>(ullDelay);
        machine::Nanoseconds when = d < 0 ? s.Now() + static_cast<machine::Nanoseconds>(-d) * 100
                                          : static_cast<machine::Nanoseconds>(d) * 100;
        std::lock_guard<std::recursive_mutex> g(lock_);
        scheduler_ = &s;
        timer_ = s.At(when, [this] {
            {
                std::lock_guard<std::recursive_mutex> g2(lock_);
                timer_ = 0;
            }
            RequestService();
        });
    }
    void CancelDelayedService() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (timer_ != 0 && scheduler_ != nullptr) scheduler_->Cancel(timer_);
        timer_ = 0;
    }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IServiceSink || iid == IID_IServiceGroup)
            return Hand(static_cast<IServiceGroup *>(this), out);
        return STATUS_INVALID_PARAMETER;
    }

    std::recursive_mutex lock_;
    std::vector<PSERVICESINK> members_;
    bool delayed_supported_ = false;
    machine::Scheduler *scheduler_ = nullptr;
    machine::Scheduler::EventId timer_ = 0;
};

}  // namespace
}  // namespace pcimpl

NTSTATUS PcNewServiceGroup(PSERVICEGROUP *OutServiceGroup, PUNKNOWN) {
    if (OutServiceGroup == nullptr) return STATUS_INVALID_PARAMETER;
    auto *group = new (pcimpl::kTagServiceGroup) pcimpl::CServiceGroup();
    *OutServiceGroup = group;
    return group != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}
