#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/fault_log.h"
#include "machine/mappable_memory.h"
#include "machine/process.h"
#include "testing/kernel_listener.h"

using machine::FaultLog;
using machine::KernelObject;
using machine::MappableMemory;
using machine::Process;
using machine::ProcessScope;
using machine::ProcessTable;

namespace {

class Processes : public ::testing::Test {
protected:
    Processes() { FaultLog::Current().Clear(); }
    ~Processes() override { ProcessTable::Current().Reset(); }
};

bool Mentions(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// An object kind that records what the machine did with it.
std::vector<std::string> g_events;
const machine::ObjectType kProbeType = {
    "Probe",
    [](void *body) { g_events.push_back("last handle " + std::to_string(*static_cast<int *>(body))); },
    [](void *body) { g_events.push_back("delete " + std::to_string(*static_cast<int *>(body))); },
};

KernelObject *NewProbe(int id) {
    KernelObject *object = KernelObject::Create(&kProbeType, sizeof(int));
    *static_cast<int *>(object->Body()) = id;
    return object;
}

}  // namespace

TEST_F(Processes, AViewAliasesTheKernelPagesBothWays) {
    auto &memory = MappableMemory::Current();
    const size_t length = 3 * MappableMemory::PageSize();
    auto *block = static_cast<uint8_t *>(memory.Allocate(length));
    ASSERT_TRUE(block);
    Process &a = ProcessTable::Current().Create("client.exe");
    // A view of a range that starts inside a page keeps the offset within the page.
    uint8_t *kernel = block + 100;
    auto *view = static_cast<uint8_t *>(a.MapView(kernel, length - 100));
    ASSERT_TRUE(view);
    EXPECT_NE(view, kernel);
    std::memcpy(view + 5000, "ring", 4);
    EXPECT_EQ(std::memcmp(kernel + 5000, "ring", 4), 0);
    kernel[0] = 0x5A;
    EXPECT_EQ(view[0], 0x5A);
    EXPECT_TRUE(a.UnmapView(view));
    EXPECT_EQ(a.ViewCount(), 0u);
    memory.Free(block);
    EXPECT_EQ(FaultLog::Current().Count(), 0u);
}

TEST_F(Processes, OnlyMappableMemoryCanBeMapped) {
    Process &a = ProcessTable::Current().Create("client.exe");
    std::vector<uint8_t> heap(64);
    EXPECT_EQ(a.MapView(heap.data(), heap.size()), nullptr);
    auto &memory = MappableMemory::Current();
    void *block = memory.Allocate(100);
    // Past the block's end.
    EXPECT_EQ(a.MapView(block, 2 * MappableMemory::PageSize()), nullptr);
    memory.Free(block);
}

TEST_F(Processes, FreedPagesComeBackZeroed) {
    auto &memory = MappableMemory::Current();
    auto *block = static_cast<uint8_t *>(memory.Allocate(4096));
    std::memset(block, 0xEE, 4096);
    memory.Free(block);
    auto *again = static_cast<uint8_t *>(memory.Allocate(4096));
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[4095], 0);
    memory.Free(again);
}

TEST_F(Processes, UnmappingAnotherProcesssViewIsAFaultAndLeavesItMapped) {
    auto &memory = MappableMemory::Current();
    auto *block = static_cast<uint8_t *>(memory.Allocate(4096));
    Process &a = ProcessTable::Current().Create("owner.exe");
    Process &b = ProcessTable::Current().Create("other.exe");
    auto *view = static_cast<uint8_t *>(a.MapView(block, 4096));
    ASSERT_TRUE(view);
    EXPECT_FALSE(b.UnmapView(view));
    auto faults = FaultLog::Current().Take();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(Mentions(faults[0], "other.exe")) << faults[0];
    EXPECT_TRUE(Mentions(faults[0], "of process " + std::to_string(a.Id()) + " (owner.exe)")) << faults[0];
    view[1] = 7;  // still A's
    EXPECT_EQ(block[1], 7);
    EXPECT_TRUE(a.UnmapView(view));
    kmtest::ExpectMachineFault("which is not a mapped view");
    EXPECT_FALSE(a.UnmapView(view));  // twice: no longer a view
    EXPECT_EQ(FaultLog::Current().Count(), 1u);
    memory.Free(block);
}

TEST_F(Processes, AnUnmappedViewFaultsWhenTouched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto &memory = MappableMemory::Current();
    void *block = memory.Allocate(4096);
    Process &a = ProcessTable::Current().Create("client.exe");
    auto *view = static_cast<volatile uint8_t *>(a.MapView(block, 4096));
    ASSERT_TRUE(a.UnmapView(const_cast<uint8_t *>(view)));
    EXPECT_DEATH(view[0] = 1, "");
    memory.Free(block);
}

TEST_F(Processes, EndingAProcessClosesItsHandlesThenReportsViewsLeftMapped) {
    auto &memory = MappableMemory::Current();
    void *block = memory.Allocate(4096);
    Process &a = ProcessTable::Current().Create("leaky.exe");
    a.MapView(block, 4096);
    KernelObject *probe = NewProbe(1);
    a.Handles().Insert(probe);
    probe->Dereference();  // the handle holds the object now
    g_events.clear();
    ProcessTable::Current().End(a);
    EXPECT_EQ(g_events, (std::vector<std::string>{"last handle 1", "delete 1"}));
    auto faults = FaultLog::Current().Take();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(Mentions(faults[0], "leaky.exe")) << faults[0];
    EXPECT_TRUE(Mentions(faults[0], "still mapped")) << faults[0];
    EXPECT_EQ(a.ViewCount(), 0u);
    EXPECT_EQ(ProcessTable::Current().Find(a.Id()), nullptr);
    memory.Free(block);
}

TEST_F(Processes, HandlesBelongToTheirProcessAndCountReferences) {
    Process &a = ProcessTable::Current().Create("a.exe");
    Process &b = ProcessTable::Current().Create("b.exe");
    KernelObject *probe = NewProbe(2);
    uintptr_t h1 = a.Handles().Insert(probe);
    uintptr_t h2 = a.Handles().Insert(probe);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(probe->ReferenceCount(), 3);
    EXPECT_EQ(probe->HandleCount(), 2);
    EXPECT_EQ(b.Handles().Reference(h1), nullptr);
    KernelObject *seen = a.Handles().Reference(h1);
    EXPECT_EQ(seen, probe);
    EXPECT_EQ(probe->ReferenceCount(), 4);
    seen->Dereference();
    g_events.clear();
    EXPECT_TRUE(a.Handles().Close(h1));
    EXPECT_TRUE(g_events.empty());  // another handle is open
    EXPECT_FALSE(a.Handles().Close(h1));
    EXPECT_TRUE(a.Handles().Close(h2));
    EXPECT_EQ(g_events, (std::vector<std::string>{"last handle 2"}));
    EXPECT_EQ(probe->ReferenceCount(), 1);
    probe->Dereference();
    EXPECT_EQ(g_events.back(), "delete 2");
}

TEST_F(Processes, TheCurrentProcessFollowsTheScopeAndDefaultsToSystem) {
    Process &system = machine::CurrentProcess();
    EXPECT_EQ(system.Id(), 4u);
    Process &a = ProcessTable::Current().Create("a.exe");
    {
        ProcessScope in_a(a);
        EXPECT_EQ(&machine::CurrentProcess(), &a);
    }
    EXPECT_EQ(&machine::CurrentProcess(), &system);
    // Kernel handles are told apart by their top bits.
    KernelObject *probe = NewProbe(3);
    uintptr_t kernel = system.Handles().Insert(probe);
    uintptr_t user = a.Handles().Insert(probe);
    EXPECT_TRUE(machine::HandleTable::IsKernelHandle(kernel));
    EXPECT_FALSE(machine::HandleTable::IsKernelHandle(user));
    system.Handles().Close(kernel);
    a.Handles().Close(user);
    probe->Dereference();
}

TEST_F(Processes, APointerThatIsNoObjectIsReported) {
    int not_an_object[8] = {};
    EXPECT_EQ(KernelObject::FromBody(&not_an_object[4]), nullptr);
    EXPECT_EQ(FaultLog::Current().Take().size(), 1u);
}
