// Guarded blocks in code built as the driver is: a raised status reaches the innermost block whose
// filter takes it, the rest of the guarded body is skipped, and a user-mode mapping that the
// process has no room for raises instead of returning.
#include "driver_tu/guarded_calls.h"

#include <gtest/gtest.h>

#include "io_fixture.h"
#include "km/control.h"
#include "machine/process.h"

namespace {

struct Steps {
    NTSTATUS raise = STATUS_SUCCESS;  // raised when not success
    int reached = 0;                  // 1 before the raise, 2 after it
};

void Body(PVOID context) {
    Steps *s = static_cast<Steps *>(context);
    s->reached = 1;
    if (s->raise != STATUS_SUCCESS) ExRaiseStatus(s->raise);
    s->reached = 2;
}

TEST(GuardedBlock, ARaiseEndsTheBodyAndHandsItsCodeToTheHandler) {
    Steps plain;
    EXPECT_EQ(RunGuarded(Body, &plain), STATUS_SUCCESS);
    EXPECT_EQ(plain.reached, 2);

    Steps raising;
    raising.raise = STATUS_ACCESS_VIOLATION;
    EXPECT_EQ(RunGuarded(Body, &raising), STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(raising.reached, 1) << "nothing after the raise ran";

    // The block left the thread's chain: the next one catches its own raise.
    Steps again;
    again.raise = STATUS_INSUFFICIENT_RESOURCES;
    EXPECT_EQ(RunGuarded(Body, &again), STATUS_INSUFFICIENT_RESOURCES);
}

TEST(GuardedBlock, AFilterThatDeclinesPassesTheRaiseToTheBlockAroundIt) {
    struct Case {
        NTSTATUS raised;
        bool inner, outer;
    };
    for (const Case &c : {Case{STATUS_ACCESS_VIOLATION, true, false}, Case{STATUS_NO_MEMORY, false, true},
                          Case{STATUS_SUCCESS, false, false}}) {
        Steps s;
        s.raise = c.raised;
        BOOLEAN inner = FALSE, outer = FALSE;
        EXPECT_EQ(RunNested(Body, &s, STATUS_ACCESS_VIOLATION, &inner, &outer), c.raised);
        EXPECT_EQ(inner != FALSE, c.inner) << std::hex << c.raised;
        EXPECT_EQ(outer != FALSE, c.outer) << std::hex << c.raised;
    }
}

TEST(GuardedBlockDeathTest, ARaiseNoBlockTakesStopsTheMachine) {
    EXPECT_DEATH(ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES), "KERNEL STOP: exception 0xC000009A raised");
}

class UserMappings : public iotest::MachineTest {
protected:
    machine::Process &client_ = machine::ProcessTable::Current().Create("client.exe");
};

// An injected failure makes the user-mode mapping raise (the count runs down); kernel-mode
// mappings never raise.
TEST_F(UserMappings, AFailedUserMappingRaisesItsStatusAndMapsNothing) {
    PHYSICAL_ADDRESS highest;
    highest.QuadPart = 0xFFFFFFFF;
    PVOID block = MmAllocateContiguousMemory(PAGE_SIZE, highest);
    ASSERT_NE(block, nullptr);
    PMDL mdl = IoAllocateMdl(block, PAGE_SIZE, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    machine::ProcessScope in_client(client_);

    km::mm::FailUserMappings(1, STATUS_COMMITMENT_LIMIT);
    EXPECT_EQ(MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, HighPagePriority), block);
    NTSTATUS status = STATUS_SUCCESS;
    EXPECT_EQ(MapIntoProcess(mdl, &status), nullptr);
    EXPECT_EQ(status, STATUS_COMMITMENT_LIMIT);
    EXPECT_EQ(client_.ViewCount(), 0u);
    EXPECT_EQ(km::mm::RaisedUserMappings(), 1u);

    PVOID view = MapIntoProcess(mdl, &status);
    ASSERT_NE(view, nullptr) << "one failure was injected";
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(client_.ViewCount(), 1u);
    MmUnmapLockedPages(view, mdl);
    IoFreeMdl(mdl);
    MmFreeContiguousMemory(block);
}

}  // namespace
