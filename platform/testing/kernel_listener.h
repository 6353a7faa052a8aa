// The per-test frame of every test program: a fresh kernel and machine before each test, and a
// failure when a test leaves pool blocks or IRPs allocated, the IRQL raised, or a machine fault it
// did not declare in the fault log.
//
// Test programs get it by linking platform_testing, whose main installs it. A program with its own
// main calls kmtest::InstallKernelListener() after InitGoogleTest.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine {
class Scheduler;
}

namespace kmtest {

// Kernel state and machine back to power-on: IRQL PASSIVE_LEVEL on this thread, no injected
// faults, debug output cleared, a fresh scheduler made current, I/O space, physical memory,
// interrupt lines and PCI bus emptied.
void ResetMachine();

// Success when no pool block allocated after mark is still live; otherwise a failure naming each
// tag with its block count.
::testing::AssertionResult NoPoolLeaksSince(uint64_t mark);

// Declares that the running test provokes machine faults whose text contains what: they do not
// fail it, but the test fails when none such is recorded.
void ExpectMachineFault(std::string what);

// Success when every entry of faults matches one of declared and each declaration matched one;
// otherwise a failure naming the undeclared faults and the declarations that saw none.
::testing::AssertionResult OnlyDeclaredFaults(const std::vector<std::string> &faults,
                                              const std::vector<std::string> &declared);

class KernelListener : public ::testing::EmptyTestEventListener {
public:
    KernelListener();
    ~KernelListener() override;
    void OnTestStart(const ::testing::TestInfo &info) override;
    void OnTestEnd(const ::testing::TestInfo &info) override;
    // The end-of-test checks, as a failure of the current test.
    void CheckTestEnd();

private:
    std::unique_ptr<machine::Scheduler> scheduler_;
    uint64_t mark_ = 0;
    size_t live_irps_ = 0;
};

void InstallKernelListener();

}  // namespace kmtest
