// The end-of-test check over the faults a program commits against the user-mode layers: each fails
// the test that commits it, unless the test declares it.
#include <afxcoll.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "machine/fault_log.h"
#include "testing/kernel_listener.h"

namespace {

void ReadOutsideAnArray() {
    CDWordArray a;
    a.Add(7);
    a.GetAt(5);
}

void LeaveAnUnownedSection() {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

struct FaultKind {
    const char *name;
    void (*commit)();
    const char *text;
};

const FaultKind kKinds[] = {
    {"CollectionIndexOutOfRange", ReadOutsideAnArray, "invalid argument to a framework collection"},
    {"CriticalSectionLeftByNonOwner", LeaveAnUnownedSection, "LeaveCriticalSection by a thread that does not own it"},
};

class ProgramFaultCheck : public ::testing::TestWithParam<FaultKind> {
protected:
    void SetUp() override { listener_.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info()); }
    kmtest::KernelListener listener_;
};

kmtest::KernelListener *g_listener;
void (*g_commit)();
void CommitAndCheck() {
    g_commit();
    g_listener->CheckTestEnd();
}

TEST_P(ProgramFaultCheck, FailsTheTestThatCommitsIt) {
    g_listener = &listener_;
    g_commit = GetParam().commit;
    EXPECT_NONFATAL_FAILURE(CommitAndCheck(), GetParam().text);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u) << "reported once";
}

TEST_P(ProgramFaultCheck, PassesWhenTheTestDeclaresIt) {
    kmtest::ExpectMachineFault(GetParam().text);
    GetParam().commit();
    listener_.CheckTestEnd();
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramFaultCheck, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
