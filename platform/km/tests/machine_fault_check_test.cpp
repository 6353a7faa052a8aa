// The end-of-test check: a machine fault or a live IRP fails the test that leaves it, unless the
// test declares the fault it provokes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wdm.h>

#include <cstring>
#include <string>
#include <vector>

#include "km/io/user_client.h"
#include "machine/fault_log.h"
#include "machine/mappable_memory.h"
#include "machine/process.h"
#include "testing/kernel_listener.h"

namespace {

// Each commits one kind of fault through the call that records it.
void CompletePending() {
    PIRP irp = IoAllocateIrp(1, FALSE);
    IoSetNextIrpStackLocation(irp);
    irp->IoStatus.Status = STATUS_PENDING;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    IoFreeIrp(irp);
}

void FreeNotAnIrp() {
    IRP fake;
    std::memset(&fake, 0, sizeof fake);
    IoFreeIrp(&fake);
}

void OverclaimBufferedOutput() {
    DEVICE_OBJECT device;
    std::memset(&device, 0, sizeof device);
    device.StackSize = 1;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb;
    char input[4] = {}, output[4] = {};
    const ULONG code = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
    PIRP irp =
        IoBuildDeviceIoControlRequest(code, &device, input, sizeof input, output, sizeof output, FALSE, &done, &iosb);
    IoSetNextIrpStackLocation(irp);
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = sizeof output + 10;
    IoCompleteRequest(irp, IO_NO_INCREMENT);  // the I/O manager frees it
}

void ReferenceNotAnObject() {
    int not_an_object = 0;
    ObReferenceObject(&not_an_object);
}

void UnmapNotAView() {
    machine::Process &p = machine::ProcessTable::Current().Create("stray.exe");
    int not_a_view = 0;
    p.UnmapView(&not_a_view);
    machine::ProcessTable::Current().End(p);
}

void UnmapAnotherProcesssView() {
    auto &memory = machine::MappableMemory::Current();
    void *block = memory.Allocate(4096);
    machine::Process &owner = machine::ProcessTable::Current().Create("owner.exe");
    machine::Process &other = machine::ProcessTable::Current().Create("other.exe");
    void *view = owner.MapView(block, 4096);
    other.UnmapView(view);
    owner.UnmapView(view);
    machine::ProcessTable::Current().End(owner);
    machine::ProcessTable::Current().End(other);
    memory.Free(block);
}

void EndWithAViewMapped() {
    auto &memory = machine::MappableMemory::Current();
    void *block = memory.Allocate(4096);
    machine::Process &p = machine::ProcessTable::Current().Create("leaver.exe");
    p.MapView(block, 4096);
    machine::ProcessTable::Current().End(p);
    memory.Free(block);
}

struct FaultKind {
    const char *name;
    void (*commit)();
    const char *text;  // what the log says of it
};

const FaultKind kKinds[] = {
    {"CompletedWithStatusPending", CompletePending, "IRP completed with STATUS_PENDING"},
    {"FreeOfSomethingNotAnIrp", FreeNotAnIrp, "IoFreeIrp of something that is not an IRP"},
    {"BufferedOutputOverclaimed", OverclaimBufferedOutput, "-byte output buffer"},
    {"ReferenceOfSomethingNotAnObject", ReferenceNotAnObject, "which is not a live object"},
    {"UnmapOfSomethingNotAView", UnmapNotAView, "which is not a mapped view"},
    {"UnmapOfAnotherProcesssView", UnmapAnotherProcesssView, "of process"},
    {"ProcessEndedWithAViewMapped", EndWithAViewMapped, "still mapped"},
};

class MachineFaultCheck : public ::testing::TestWithParam<FaultKind> {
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

TEST_P(MachineFaultCheck, FailsTheTestThatCommitsIt) {
    g_listener = &listener_;
    g_commit = GetParam().commit;
    EXPECT_NONFATAL_FAILURE(CommitAndCheck(), GetParam().text);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u) << "reported once";
}

TEST_P(MachineFaultCheck, PassesWhenTheTestDeclaresIt) {
    kmtest::ExpectMachineFault(GetParam().text);
    GetParam().commit();
    listener_.CheckTestEnd();  // any failure here is this test's
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MachineFaultCheck, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// A declaration is a claim: a declared fault that never happens fails the test too, and one
// declaration does not excuse a fault of another kind.
TEST(MachineFaultDeclarations, MatchOnlyWhatTheyName) {
    struct Case {
        std::vector<std::string> faults, declared;
        const char *failure;  // nullptr: passes
    };
    const Case cases[] = {
        {{}, {}, nullptr},
        {{"IRP completed with STATUS_PENDING"}, {"STATUS_PENDING"}, nullptr},
        {{"IRP completed with STATUS_PENDING", "IRP completed with STATUS_PENDING"}, {"STATUS_PENDING"}, nullptr},
        {{"IRP completed with STATUS_PENDING"}, {}, "machine fault: IRP completed with STATUS_PENDING"},
        {{}, {"STATUS_PENDING"}, "declared machine fault \"STATUS_PENDING\" did not happen"},
        {{"IRP completed with STATUS_PENDING", "object dereferenced below zero"},
         {"STATUS_PENDING"},
         "machine fault: object dereferenced below zero"},
    };
    for (const Case &c : cases) {
        ::testing::AssertionResult r = kmtest::OnlyDeclaredFaults(c.faults, c.declared);
        if (!c.failure) {
            EXPECT_TRUE(r) << r.message();
        } else {
            EXPECT_FALSE(r);
            EXPECT_NE(std::string(r.message()).find(c.failure), std::string::npos) << r.message();
        }
    }
}

PIRP g_leaked_irp;
void LeaveAnIrp() {
    g_leaked_irp = IoAllocateIrp(1, FALSE);
    g_listener->CheckTestEnd();
}

TEST(LiveIrpCheck, FailsTheTestThatLeavesAnIrp) {
    kmtest::KernelListener listener;
    listener.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
    g_listener = &listener;
    const size_t before = km::io::LiveIrpCount();
    EXPECT_NONFATAL_FAILURE(LeaveAnIrp(), "IRPs allocated during the test are still live");
    EXPECT_EQ(km::io::LiveIrpCount(), before + 1);
    IoFreeIrp(g_leaked_irp);
    // Freed by the end: nothing to report.
    listener.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
    PIRP irp = IoAllocateIrp(2, FALSE);
    IoFreeIrp(irp);
    listener.CheckTestEnd();
}

}  // namespace
