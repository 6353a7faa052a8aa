// The per-test frame of every test program: a fresh kernel and machine before each test, and a
// failure when a test leaves pool blocks allocated or the IRQL raised.
//
// Test programs get it by linking platform_testing, whose main installs it. A program with its own
// main calls kmtest::InstallKernelListener() after InitGoogleTest.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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
};

void InstallKernelListener();

}  // namespace kmtest
