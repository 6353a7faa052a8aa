// Resource lists, interrupt sync and service groups as an adapter driver uses them.
#include "portcls/audio_stack.h"

#include <dmusicks.h>

#include "km/control.h"
#include "toy_adapter.h"

#include "machine/bus.h"
#include "machine/scheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using machine::kMillisecond;

namespace {

// The card's resources as Plug and Play hands them over: one I/O range and one interrupt.
struct CardResources {
    CM_RESOURCE_LIST list[2];  // room for the second descriptor
    CardResources(ULONG ioBase, ULONG ioLength, ULONG vector) {
        std::memset(list, 0, sizeof list);
        list[0].Count = 1;
        CM_PARTIAL_RESOURCE_LIST &p = list[0].List[0].PartialResourceList;
        p.Count = 2;
        p.PartialDescriptors[0].Type = CmResourceTypePort;
        p.PartialDescriptors[0].Flags = CM_RESOURCE_PORT_IO;
        p.PartialDescriptors[0].u.Port.Start.QuadPart = ioBase;
        p.PartialDescriptors[0].u.Port.Length = ioLength;
        p.PartialDescriptors[1].Type = CmResourceTypeInterrupt;
        p.PartialDescriptors[1].u.Interrupt.Vector = vector;
    }
};

using ResourceList = toy::AdapterTest;

TEST_F(ResourceList, SublistTakesEntriesFromItsParentAndFeedsTheUartMiniport) {
    CardResources card(0xE000, 0x100, 17);
    PRESOURCELIST parent = nullptr;
    ASSERT_EQ(PcNewResourceList(&parent, nullptr, PagedPool, card.list, card.list), STATUS_SUCCESS);
    EXPECT_EQ(parent->NumberOfEntries(), 2u);
    EXPECT_EQ(parent->NumberOfEntriesOfType(CmResourceTypePort), 1u);
    EXPECT_EQ(parent->FindTranslatedEntry(CmResourceTypeInterrupt, 0)->u.Interrupt.Vector, 17u);
    EXPECT_EQ(parent->FindTranslatedEntry(CmResourceTypeInterrupt, 1), nullptr);

    // The MIDI UART's list: the first port and interrupt of the parent, the port moved to +0xA0.
    PRESOURCELIST uart = nullptr;
    ASSERT_EQ(PcNewResourceSublist(&uart, nullptr, PagedPool, parent, 2), STATUS_SUCCESS);
    EXPECT_EQ(uart->NumberOfEntries(), 0u);
    ASSERT_EQ(uart->AddEntryFromParent(parent, CmResourceTypePort, 0), STATUS_SUCCESS);
    ASSERT_EQ(uart->AddEntryFromParent(parent, CmResourceTypeInterrupt, 0), STATUS_SUCCESS);
    EXPECT_EQ(uart->AddEntryFromParent(parent, CmResourceTypePort, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(uart->AddEntryFromParent(parent, CmResourceTypePort, 0), STATUS_INSUFFICIENT_RESOURCES);  // full
    for (PCM_RESOURCE_LIST l : {uart->TranslatedList(), uart->UntranslatedList()}) {
        CM_PARTIAL_RESOURCE_DESCRIPTOR &d = l->List[0].PartialResourceList.PartialDescriptors[0];
        ASSERT_EQ(d.Type, CmResourceTypePort);
        d.u.Port.Start.QuadPart = 0xE0A0;
        d.u.Port.Length = 2;
    }
    EXPECT_EQ(uart->FindUntranslatedEntry(CmResourceTypePort, 0)->u.Port.Start.QuadPart, 0xE0A0);
    EXPECT_EQ(parent->FindTranslatedEntry(CmResourceTypePort, 0)->u.Port.Start.QuadPart, 0xE000);

    // The system's UART miniport takes what the list gives it.
    PPORT port = nullptr;
    PMINIPORT miniport = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortDMus), STATUS_SUCCESS);
    ASSERT_EQ(PcNewMiniport(&miniport, CLSID_MiniportDriverDMusUART), STATUS_SUCCESS);
    PDEVICE_OBJECT dev = Device();
    ASSERT_EQ(port->Init(dev, nullptr, miniport, nullptr, uart), STATUS_SUCCESS);
    ASSERT_EQ(PcRegisterSubdevice(dev, const_cast<PWSTR>(L"Uart"), port), STATUS_SUCCESS);
    pcsim::UartResources r{};
    ASSERT_TRUE(pcsim::GetUartResources(pcsim::MiniportOf(dev, u"Uart"), &r));
    EXPECT_EQ(r.ioBase, 0xE0A0u);
    EXPECT_EQ(r.ioLength, 2u);
    EXPECT_TRUE(r.hasInterrupt);
    EXPECT_EQ(r.vector, 17u);
    miniport->Release();
    port->Release();
    uart->Release();
    parent->Release();
    // TearDown removes the device: the port, the miniport and its service group go with it.
}

struct Isr {
    NTSTATUS answer;
    int calls = 0;
    bool clearsLine = false;
};

NTSTATUS Routine(IInterruptSync *, PVOID context) {
    auto *isr = static_cast<Isr *>(context);
    ++isr->calls;
    if (isr->clearsLine) machine::InterruptController::Current().SetLine(17, false);
    return isr->answer;
}

TEST(InterruptSync, NormalModeCallsRoutinesInOrderUntilOneClaimsTheInterrupt) {
    machine::Scheduler scheduler;
    machine::ScopedScheduler scoped(scheduler);
    machine::InterruptController::Current().Reset();
    size_t base = pcsim::LiveObjects();
    CardResources card(0xE000, 0x100, 17);
    PRESOURCELIST resources = nullptr;
    ASSERT_EQ(PcNewResourceList(&resources, nullptr, PagedPool, card.list, card.list), STATUS_SUCCESS);
    PINTERRUPTSYNC sync = nullptr;
    EXPECT_EQ(PcNewInterruptSync(&sync, nullptr, resources, 1, InterruptSyncModeNormal),
              STATUS_INSUFFICIENT_RESOURCES);  // no second interrupt
    ASSERT_EQ(PcNewInterruptSync(&sync, nullptr, resources, 0, InterruptSyncModeNormal), STATUS_SUCCESS);

    Isr notMine{STATUS_UNSUCCESSFUL}, mine{STATUS_SUCCESS, 0, true}, never{STATUS_SUCCESS};
    ASSERT_EQ(sync->RegisterServiceRoutine(Routine, &mine, FALSE), STATUS_SUCCESS);
    ASSERT_EQ(sync->RegisterServiceRoutine(Routine, &never, FALSE), STATUS_SUCCESS);
    ASSERT_EQ(sync->RegisterServiceRoutine(Routine, &notMine, TRUE), STATUS_SUCCESS);  // goes first
    ASSERT_EQ(sync->Connect(), STATUS_SUCCESS);

    machine::InterruptController::Current().SetLine(17, true);
    scheduler.Advance(kMillisecond);
    EXPECT_EQ(notMine.calls, 1);
    EXPECT_EQ(mine.calls, 1);
    EXPECT_EQ(never.calls, 0);
    EXPECT_FALSE(machine::InterruptController::Current().IsRaised(17));

    // Driver code shares the interrupt's lock and sees the routine's answer.
    Isr synced{STATUS_TIMEOUT};
    EXPECT_EQ(sync->CallSynchronizedRoutine(Routine, &synced), STATUS_TIMEOUT);
    EXPECT_EQ(synced.calls, 1);

    // After Disconnect the line reaches nobody.
    sync->Disconnect();
    machine::InterruptController::Current().SetLine(17, true);
    scheduler.Advance(kMillisecond);
    EXPECT_EQ(mine.calls, 1);
    machine::InterruptController::Current().SetLine(17, false);

    sync->Release();
    resources->Release();
    EXPECT_EQ(pcsim::LiveObjects(), base);
}

class Counter : public IServiceSink {
public:
    NTSTATUS QueryInterface(REFIID, PVOID *out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    void RequestService() override { times.push_back(machine::Scheduler::Current().Now()); }
    ULONG refs = 1;
    std::vector<machine::Nanoseconds> times;
};

TEST(ServiceGroup, MembersAreServicedOnRequestAndAfterADelay) {
    machine::Scheduler scheduler;
    machine::ScopedScheduler scoped(scheduler);
    PSERVICEGROUP group = nullptr;
    ASSERT_EQ(PcNewServiceGroup(&group, nullptr), STATUS_SUCCESS);
    Counter a, b;
    group->AddMember(&a);
    group->AddMember(&b);
    EXPECT_EQ(a.refs, 2u);
    group->RequestService();
    EXPECT_EQ(a.times.size(), 1u);
    EXPECT_EQ(b.times.size(), 1u);

    group->RemoveMember(&b);
    EXPECT_EQ(b.refs, 1u);
    group->SupportDelayedService();
    group->RequestDelayedService(static_cast<ULONGLONG>(-20000));  // 2 ms from now, in 100-ns units
    scheduler.Advance(kMillisecond);
    EXPECT_EQ(a.times.size(), 1u);
    scheduler.Advance(kMillisecond);
    ASSERT_EQ(a.times.size(), 2u);
    EXPECT_EQ(a.times[1], 2 * kMillisecond);
    EXPECT_EQ(b.times.size(), 1u);

    group->RequestDelayedService(static_cast<ULONGLONG>(-20000));
    group->CancelDelayedService();
    scheduler.Advance(5 * kMillisecond);
    EXPECT_EQ(a.times.size(), 2u);
    group->Release();
    EXPECT_EQ(a.refs, 1u);  // the group let its member go
}

}  // namespace

namespace {

// Every factory answers an exhausted pool with STATUS_INSUFFICIENT_RESOURCES and a null object.
TEST(PortClsFactories, ExhaustedPoolGivesInsufficientResourcesAndNoObject) {
    CardResources card(0xE000, 0x100, 17);
    struct Case {
        const char *name;
        std::function<NTSTATUS(PUNKNOWN *)> make;
    } cases[] = {
        {"port", [](PUNKNOWN *out) { return PcNewPort(reinterpret_cast<PPORT *>(out), CLSID_PortWaveCyclic); }},
        {"miniport",
         [](PUNKNOWN *out) { return PcNewMiniport(reinterpret_cast<PMINIPORT *>(out), CLSID_MiniportDriverUart); }},
        {"service group",
         [](PUNKNOWN *out) { return PcNewServiceGroup(reinterpret_cast<PSERVICEGROUP *>(out), nullptr); }},
        {"resource list",
         [&](PUNKNOWN *out) {
             return PcNewResourceList(reinterpret_cast<PRESOURCELIST *>(out), nullptr, PagedPool, card.list, card.list);
         }},
    };
    for (const Case &c : cases) {
        km::pool::FailNthAllocation(1);
        PUNKNOWN object = reinterpret_cast<PUNKNOWN>(&card);  // must be cleared
        EXPECT_EQ(c.make(&object), STATUS_INSUFFICIENT_RESOURCES) << c.name;
        EXPECT_EQ(object, nullptr) << c.name;
        km::pool::ClearFaults();
    }
    // A resource list whose second block fails lets the first one go too (the test frame checks).
    km::pool::FailNthAllocation(2);
    PRESOURCELIST list = nullptr;
    EXPECT_EQ(PcNewResourceList(&list, nullptr, PagedPool, card.list, card.list), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(list, nullptr);
    km::pool::ClearFaults();
}

}  // namespace
