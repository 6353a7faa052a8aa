// A file built as driver code (no exceptions, no RTTI) against wdm.h and stdunk.h: its object on
// CUnknown, its pool operators, spin lock and wide-string calls behave as kernel code expects.
// wdm.h comes before the C++ library here on purpose: the wide-string names must survive it.
#include "driver_tu/kernel_api_user.h"

#include <gtest/gtest.h>

#include <string>

#include "km/control.h"

namespace {

TEST(DriverCode, CUnknownObjectCountsReferencesAndFreesItsPoolAtZero) {
    PUNKNOWN unknown = NULL;
    ASSERT_EQ(NewCounter(&unknown, NULL, NonPagedPool), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LiveBlocks(CounterTag()), 1u);

    PCOUNTER counter = NULL;
    ASSERT_EQ(unknown->QueryInterface(IID_ICounter, reinterpret_cast<PVOID *>(&counter)), STATUS_SUCCESS);
    EXPECT_EQ(counter->Bump(), 1);  // the member started at zero: the operator zeroed the block
    EXPECT_EQ(counter->Bump(), 2);

    // {11111111-...}: an interface it does not have.
    GUID unknown_iid = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
    PVOID none = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(unknown->QueryInterface(unknown_iid, &none), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);

    PUNKNOWN again = NULL;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(&again)), STATUS_SUCCESS);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(km::pool::LiveBlocks(CounterTag()), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(CounterTag()), 0u);
}

TEST(DriverCode, FactoryReportsExhaustedPool) {
    km::pool::FailTag(CounterTag());
    PUNKNOWN unknown = NULL;
    EXPECT_EQ(NewCounter(&unknown, NULL, NonPagedPool), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(unknown, nullptr);
}

TEST(DriverCode, ArrayNewIsZeroedAndDeleteReturnsIt) {
    EXPECT_TRUE(NewArrayIsZeroed(300));
    EXPECT_EQ(km::pool::LiveBlocks(km::TagFromName("Arry")), 0u);
    km::pool::FailNthAllocation(1);
    EXPECT_FALSE(NewArrayIsZeroed(300));
}

TEST(DriverCode, WideStringCallsWorkOnTwoByteCharacters) {
    WCHAR buffer[8];
    EXPECT_EQ(LowerCopyUnderLock(buffer, 8, L"VEN_1102&DEV"), 7u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer)), u"ven_110");
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_TRUE(ContainsIgnoringCase(L"PCI\\VEN_1102&DEV_0012&SUBSYS_0041", L"subsys_0041"));
    EXPECT_FALSE(ContainsIgnoringCase(L"PCI\\VEN_1102", L"DEV_"));
    // The names reach the two-byte versions in this file too.
    EXPECT_EQ(wcslen(L"abc"), 3u);
    EXPECT_EQ(_wcsicmp(L"Settings", L"SETTINGS"), 0);
    EXPECT_LT(wcscmp(L"abc", L"abd"), 0);
    EXPECT_EQ(wcsstr(L"hello", L"ll") - L"hello", 2);
    EXPECT_EQ(towlower(L'Q'), L'q');
}

}  // namespace
