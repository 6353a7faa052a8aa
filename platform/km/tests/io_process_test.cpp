// Processes as the kernel sees them: current process, user events by handle, and kernel memory
// mapped into a process through an MDL.
#include "io_fixture.h"
#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/bus.h"

namespace {

using namespace iotest;

class Processes : public MachineTest {
protected:
    machine::Process &a_ = machine::ProcessTable::Current().Create("clienta.exe");
    machine::Process &b_ = machine::ProcessTable::Current().Create("clientb.exe");
};

TEST_F(Processes, TheCurrentProcessIdFollowsTheThreadsScope) {
    EXPECT_EQ(PsGetCurrentProcessId(), reinterpret_cast<HANDLE>(4));
    {
        machine::ProcessScope scope(a_);
        EXPECT_EQ(PsGetCurrentProcessId(), reinterpret_cast<HANDLE>(uintptr_t(a_.Id())));
    }
    EXPECT_NE(a_.Id(), b_.Id());
}

TEST_F(Processes, AnEventHandleIsReferencedOnlyInItsOwnProcess) {
    HANDLE event = km::io::CreateUserEvent(a_, false, false);
    PVOID object = nullptr;
    {
        machine::ProcessScope in_b(b_);
        EXPECT_EQ(ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
                  STATUS_INVALID_HANDLE);
        EXPECT_EQ(object, nullptr);
    }
    machine::ProcessScope in_a(a_);
    ASSERT_EQ(ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
              STATUS_SUCCESS);
    // The driver signals it; the client sees it through its own reference.
    KeSetEvent(static_cast<PKEVENT>(object), IO_NO_INCREMENT, FALSE);
    PKEVENT seen = km::io::ReferenceUserEvent(a_, event);
    ASSERT_EQ(seen, object);
    EXPECT_EQ(KeReadStateEvent(seen), 1);
    EXPECT_EQ(km::io::ReferenceCountOf(object), 3);  // handle + two references
    ObDereferenceObject(seen);
    // Closing the handle leaves the driver's reference valid.
    EXPECT_TRUE(km::io::CloseUserHandle(a_, event));
    EXPECT_EQ(km::io::ReferenceCountOf(object), 1);
    ObDereferenceObject(object);
}

TEST_F(Processes, OtherObjectsAndKernelHandlesAreRefusedAsEvents) {
    UNICODE_STRING name = Name(L"\\Registry\\Machine\\Software");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key = nullptr;
    machine::ProcessScope in_a(a_);
    ASSERT_EQ(ZwOpenKey(&key, KEY_READ, &oa), STATUS_SUCCESS);  // a handle of process A
    PVOID object = nullptr;
    EXPECT_EQ(ObReferenceObjectByHandle(key, SYNCHRONIZE, *ExEventObjectType, UserMode, &object, nullptr),
              STATUS_OBJECT_TYPE_MISMATCH);
    ZwClose(key);
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    ASSERT_EQ(ZwOpenKey(&key, KEY_READ, &oa), STATUS_SUCCESS);
    EXPECT_EQ(ObReferenceObjectByHandle(key, 0, nullptr, UserMode, &object, nullptr), STATUS_INVALID_HANDLE);
    EXPECT_EQ(ObReferenceObjectByHandle(key, 0, nullptr, KernelMode, &object, nullptr), STATUS_SUCCESS);
    ObDereferenceObject(object);
    ZwClose(key);
}

TEST_F(Processes, ABlockMappedIntoAProcessIsSharedWithTheKernelAndTheCard) {
    PHYSICAL_ADDRESS highest;
    highest.QuadPart = 0xFFFFFFFF;
    const ULONG size = 3 * PAGE_SIZE;
    auto *block = static_cast<UCHAR *>(MmAllocateContiguousMemory(size, highest));
    ASSERT_TRUE(block);
    // The card reaches the same memory by its physical address.
    PHYSICAL_ADDRESS physical = MmGetPhysicalAddress(block + 100);
    EXPECT_EQ(machine::PhysicalMemory::Current().Resolve(physical.QuadPart, 4), block + 100);

    PMDL mdl = IoAllocateMdl(block + 8, size - 8, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    EXPECT_EQ(MmGetMdlVirtualAddress(mdl), block + 8);
    EXPECT_EQ(MmGetMdlByteCount(mdl), size - 8);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), block + 8);
    UCHAR *view;
    {
        machine::ProcessScope in_a(a_);
        view = static_cast<UCHAR *>(
            MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority));
    }
    ASSERT_TRUE(view);
    EXPECT_NE(view, block + 8);
    std::memcpy(view + PAGE_SIZE, "ring", 4);  // A writes through its view
    EXPECT_EQ(std::memcmp(block + 8 + PAGE_SIZE, "ring", 4), 0);
    EXPECT_EQ(std::memcmp(machine::PhysicalMemory::Current().Resolve(MmGetPhysicalAddress(block + 8 + PAGE_SIZE).QuadPart, 4), "ring", 4), 0);

    {
        machine::ProcessScope in_b(b_);
        MmUnmapLockedPages(view, mdl);  // not B's view
    }
    auto faults = machine::FaultLog::Current().Take();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("clientb.exe"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("clienta.exe"), std::string::npos) << faults[0];
    view[0] = 1;  // still mapped in A
    EXPECT_EQ(block[8], 1);
    {
        machine::ProcessScope in_a(a_);
        MmUnmapLockedPages(view, mdl);
    }
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    IoFreeMdl(mdl);
    MmFreeContiguousMemory(block);
    EXPECT_EQ(machine::PhysicalMemory::Current().PhysicalOf(block), 0u);
}

// Non-paged pool is described by an MDL and mapped like any locked pages; paged pool is not.
TEST_F(Processes, NonPagedPoolIsMappableAndPagedPoolIsReportedNotMapped) {
    const ULONG tag = km::TagFromName("Test");
    auto *pool = static_cast<UCHAR *>(ExAllocatePoolWithTag(NonPagedPool, 64, tag));
    ASSERT_TRUE(pool);
    std::memset(pool, 0, 64);
    PMDL mdl = IoAllocateMdl(pool + 8, 56, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    UCHAR *view;
    {
        machine::ProcessScope in_a(a_);
        view = static_cast<UCHAR *>(
            MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority));
    }
    ASSERT_TRUE(view);
    EXPECT_NE(view, pool + 8);
    EXPECT_TRUE(a_.OwnsView(view));
    pool[8] = 0x5A;  // the kernel writes, the client sees it
    EXPECT_EQ(view[0], 0x5A);
    std::memcpy(view + 4, "ring", 4);  // and the other way
    EXPECT_EQ(std::memcmp(pool + 12, "ring", 4), 0);
    {
        machine::ProcessScope in_a(a_);
        MmUnmapLockedPages(view, mdl);
    }
    EXPECT_EQ(a_.ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    IoFreeMdl(mdl);
    ExFreePoolWithTag(pool, tag);

    auto *paged = ExAllocatePoolWithTag(PagedPool, 64, tag);
    mdl = IoAllocateMdl(paged, 64, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    {
        machine::ProcessScope in_a(a_);
        EXPECT_EQ(MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority), nullptr);
    }
    EXPECT_EQ(machine::FaultLog::Current().Take().size(), 1u);
    EXPECT_EQ(MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, HighPagePriority), paged);
    IoFreeMdl(mdl);
    ExFreePoolWithTag(paged, tag);
}

// A driver that lets a mapping go from another context attaches to the owning process for it.
TEST_F(Processes, AnAttachedThreadUnmapsInTheProcessItAttachedTo) {
    const ULONG tag = km::TagFromName("Test");
    auto *pool = ExAllocatePoolWithTag(NonPagedPool, 64, tag);
    PMDL mdl = IoAllocateMdl(pool, 64, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    PVOID view;
    PEPROCESS owner;
    {
        machine::ProcessScope in_a(a_);
        view = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
        owner = PsGetCurrentProcess();
    }
    ASSERT_TRUE(view);
    machine::ProcessScope in_b(b_);
    KAPC_STATE state;
    KeStackAttachProcess(owner, &state);
    EXPECT_EQ(PsGetCurrentProcessId(), reinterpret_cast<HANDLE>(uintptr_t(a_.Id())));
    MmUnmapLockedPages(view, mdl);
    KeUnstackDetachProcess(&state);
    EXPECT_EQ(PsGetCurrentProcessId(), reinterpret_cast<HANDLE>(uintptr_t(b_.Id())));
    EXPECT_EQ(a_.ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    IoFreeMdl(mdl);
    ExFreePoolWithTag(pool, tag);
}

TEST_F(Processes, AProcessEndingWithAViewStillMappedIsReported) {
    PHYSICAL_ADDRESS highest;
    highest.QuadPart = 0xFFFFFFFF;
    PVOID block = MmAllocateContiguousMemory(PAGE_SIZE, highest);
    PMDL mdl = IoAllocateMdl(block, PAGE_SIZE, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    {
        machine::ProcessScope in_a(a_);
        ASSERT_TRUE(MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority));
    }
    machine::ProcessTable::Current().End(a_);
    auto faults = machine::FaultLog::Current().Take();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("still mapped"), std::string::npos) << faults[0];
    IoFreeMdl(mdl);
    MmFreeContiguousMemory(block);
}

}  // namespace
