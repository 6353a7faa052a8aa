#include "kernel_listener.h"

#include <wdm.h>

#include "km/control.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/os_config.h"
#include "machine/pci.h"
#include "machine/process.h"
#include "machine/scheduler.h"

namespace kmtest {

void ResetMachine() {
    km::ResetKernelState();
    machine::IoSpace::Current().Reset();
    machine::PhysicalMemory::Current().Reset();
    machine::InterruptController::Current().Reset();
    machine::PciBus::Current().Reset();
    machine::ProcessTable::Current().Reset();
    machine::DeviceInterfaceList::Current().Reset();
    machine::FaultLog::Current().Clear();
    machine::ResetOs();
}

::testing::AssertionResult NoPoolLeaksSince(uint64_t mark) {
    std::string report = km::pool::LeakReport(mark);
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pool blocks allocated during the test are still live:\n" << report;
}

KernelListener::KernelListener() = default;

KernelListener::~KernelListener() {
    if (scheduler_ && &machine::Scheduler::Current() == scheduler_.get()) machine::Scheduler::SetCurrent(nullptr);
}

void KernelListener::OnTestStart(const ::testing::TestInfo &) {
    auto fresh = std::make_unique<machine::Scheduler>();
    machine::Scheduler::SetCurrent(fresh.get());
    scheduler_ = std::move(fresh);  // the previous test's machine, with its pending events, goes
    ResetMachine();
    mark_ = km::pool::Mark();
}

void KernelListener::OnTestEnd(const ::testing::TestInfo &) { CheckTestEnd(); }

void KernelListener::CheckTestEnd() {
    EXPECT_TRUE(NoPoolLeaksSince(mark_));
    KIRQL irql = KeGetCurrentIrql();
    EXPECT_EQ(irql, PASSIVE_LEVEL) << "the test ended above PASSIVE_LEVEL: a spin lock or raised IRQL left behind";
    // Reported once: the next check starts from here.
    mark_ = km::pool::Mark();
    km::ResetKernelState();
}

void InstallKernelListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new KernelListener);
}

}  // namespace kmtest
