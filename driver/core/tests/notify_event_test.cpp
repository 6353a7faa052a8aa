#include <gtest/gtest.h>

#include <wdm.h>

#include "km/io/user_client.h"
#include "machine/process.h"
#include "notify_event_list.h"
#include "user_events.h"

namespace {

class NotifyEventTest : public ::testing::Test {
protected:
    NotifyEventTest() : panel_(machine::ProcessTable::Current().Create("panel")), scope_(panel_) {
        list_ = CreateNotifyEventList();
    }
    ~NotifyEventTest() override {
        DestroyNotifyEventList(list_);
        ExFreePool(list_);
        machine::ProcessTable::Current().End(panel_);
    }

    HANDLE NewEvent() { return km::io::CreateUserEvent(panel_, true, false); }
    // Whether the process's event is set; clears it for the next look.
    bool TakeSet(HANDLE handle) { return testnodes::TakeUserEventSet(panel_, handle); }
    NTSTATUS Property(HANDLE handle, ULONG flag, ULONG group, ULONG kind, ULONG size = 24) {
        EventRegistrationProperty value = {ULONGLONG(ULONG_PTR(handle)), flag, 0, kind, group};
        return HandleEventRegistration(list_, &value, size);
    }

    machine::Process &panel_;
    machine::ProcessScope scope_;
    CNotifyEventList *list_ = nullptr;
};

TEST_F(NotifyEventTest, SignalSetsOnlyTheEventsOfItsKey) {
    HANDLE jackSense = NewEvent();
    HANDLE dma = NewEvent();
    ASSERT_EQ(Property(jackSense, 1, 1, 4), STATUS_SUCCESS);
    ASSERT_EQ(Property(dma, 1, 1, 10), STATUS_SUCCESS);

    ASSERT_EQ(list_->SignalEvents(4, 1), STATUS_SUCCESS);  // group and kind swapped
    EXPECT_FALSE(TakeSet(jackSense));
    EXPECT_FALSE(TakeSet(dma));
    ASSERT_EQ(list_->SignalEvents(1, 4), STATUS_SUCCESS);
    EXPECT_TRUE(TakeSet(jackSense));
    EXPECT_FALSE(TakeSet(dma));
    ASSERT_EQ(list_->SignalEvents(1, 10), STATUS_SUCCESS);
    EXPECT_FALSE(TakeSet(jackSense));
    EXPECT_TRUE(TakeSet(dma));
}

TEST_F(NotifyEventTest, RegistrationValuesThatAreRefused) {
    HANDLE event = NewEvent();
    EXPECT_EQ(Property(event, 1, 1, 4, 20), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(HandleEventRegistration(list_, nullptr, 24), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Property(event, 2, 1, 4), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Property(nullptr, 1, 1, 4), STATUS_UNSUCCESSFUL);
    // A handle the calling process does not hold.
    EXPECT_EQ(Property(HANDLE(ULONG_PTR(0x7000)), 1, 1, 4), STATUS_INVALID_HANDLE);
    // Unregistering what was never registered changes nothing.
    EXPECT_EQ(Property(event, 0, 0, 0), STATUS_SUCCESS);
    list_->SignalEvents(1, 4);
    EXPECT_FALSE(TakeSet(event));
}

TEST_F(NotifyEventTest, OneHandleForTwoKindsIsSignalledPerKindAndUnregisteringDropsTheOlder) {
    HANDLE event = NewEvent();
    ASSERT_EQ(RegisterEvent(list_, event, 1, 3), STATUS_SUCCESS);
    ASSERT_EQ(RegisterEvent(list_, event, 1, 5), STATUS_SUCCESS);
    list_->SignalEvents(1, 3);
    EXPECT_TRUE(TakeSet(event));
    list_->SignalEvents(1, 5);
    EXPECT_TRUE(TakeSet(event));

    ASSERT_EQ(UnregisterEvent(list_, event), STATUS_SUCCESS);
    list_->SignalEvents(1, 3);
    EXPECT_FALSE(TakeSet(event));
    list_->SignalEvents(1, 5);
    EXPECT_TRUE(TakeSet(event));
}

TEST_F(NotifyEventTest, TheListKeepsTheEventAliveAfterTheProcessClosesItsHandle) {
    HANDLE event = NewEvent();
    ASSERT_EQ(RegisterEvent(list_, event, 1, 4), STATUS_SUCCESS);
    PKEVENT object = km::io::ReferenceUserEvent(panel_, event);
    ASSERT_NE(object, nullptr);
    const long withList = km::io::ReferenceCountOf(object);
    ASSERT_TRUE(km::io::CloseUserHandle(panel_, event));
    EXPECT_EQ(km::io::ReferenceCountOf(object), withList - 1);
    list_->SignalEvents(1, 4);
    EXPECT_NE(KeReadStateEvent(object), 0);
    DestroyNotifyEventList(list_);
    // Only the test's own reference is left once the list is emptied.
    EXPECT_EQ(km::io::ReferenceCountOf(object), 1);
    ObDereferenceObject(object);
}

}  // namespace
