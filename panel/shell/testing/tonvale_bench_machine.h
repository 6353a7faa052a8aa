// The Tonvale machine driven from a benchmark rather than a test: booted and shut down by hand,
// one copy of the program started and closed as the user would.
#pragma once
#include "tonvale_machine.h"

namespace paneltest {

class TonvaleBenchMachine : public TonvaleMachineTest {
public:
    bool Boot() {
        SetUp();
        return !HasFailure();
    }
    void Shutdown() { TearDown(); }
    HANDLE Start() { return StartTonvale(); }
    void Close(HANDLE process) { CloseTonvale(process); }
    void TestBody() override {}
};

}  // namespace paneltest
