#include "kernel_listener.h"

#include <wdm.h>

#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/os_config.h"
#include "machine/pci.h"
#include "machine/process.h"
#include "machine/scheduler.h"

namespace kmtest {

namespace {

// The running test's declarations; only the test's own thread declares.
std::vector<std::string> &Declared() {
    static std::vector<std::string> declared;
    return declared;
}

}  // namespace

void ExpectMachineFault(std::string what) { Declared().push_back(std::move(what)); }

::testing::AssertionResult OnlyDeclaredFaults(const std::vector<std::string> &faults,
                                              const std::vector<std::string> &declared) {
    std::string report;
    std::vector<bool> seen(declared.size(), false);
    for (const std::string &fault : faults) {
        bool allowed = false;
        for (size_t i = 0; i < declared.size(); ++i) {
            if (fault.find(declared[i]) != std::string::npos) allowed = seen[i] = true;
        }
        if (!allowed) report += "  machine fault: " + fault + "\n";
    }
    for (size_t i = 0; i < declared.size(); ++i) {
        if (!seen[i]) report += "  declared machine fault \"" + declared[i] + "\" did not happen\n";
    }
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the test's machine faults differ from those it declares:\n" << report;
}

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
    Declared().clear();
    mark_ = km::pool::Mark();
    live_irps_ = km::io::LiveIrpCount();
}

void KernelListener::OnTestEnd(const ::testing::TestInfo &) { CheckTestEnd(); }

void KernelListener::CheckTestEnd() {
    EXPECT_TRUE(NoPoolLeaksSince(mark_));
    size_t irps = km::io::LiveIrpCount();
    EXPECT_EQ(irps, live_irps_) << "IRPs allocated during the test are still live (or more were freed than allocated)";
    EXPECT_TRUE(OnlyDeclaredFaults(machine::FaultLog::Current().Take(), Declared()));
    Declared().clear();
    KIRQL irql = KeGetCurrentIrql();
    EXPECT_EQ(irql, PASSIVE_LEVEL) << "the test ended above PASSIVE_LEVEL: a spin lock or raised IRQL left behind";
    // Reported once: the next check starts from here.
    mark_ = km::pool::Mark();
    live_irps_ = irps;
    km::ResetKernelState();
}

void InstallKernelListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new KernelListener);
}

}  // namespace kmtest
