// Rtl counted strings and conversions.
#include <gtest/gtest.h>
#include <wdm.h>

#include "km/control.h"

namespace {

UNICODE_STRING Counted(PCWSTR s) {
    UNICODE_STRING u;
    RtlInitUnicodeString(&u, s);
    return u;
}

TEST(RtlString, InitCopyAndAppendRespectTheBuffer) {
    UNICODE_STRING source = Counted(L"Settings");
    EXPECT_EQ(source.Length, 16);
    EXPECT_EQ(source.MaximumLength, 18);

    WCHAR storage[6];
    UNICODE_STRING dest = {0, sizeof storage, storage};
    RtlCopyUnicodeString(&dest, &source);
    EXPECT_EQ(dest.Length, 12);  // what fits
    EXPECT_EQ(wcsncmp(storage, L"Settin", 6), 0);

    WCHAR big[16];
    UNICODE_STRING path = {0, sizeof big, big};
    EXPECT_EQ(RtlAppendUnicodeToString(&path, L"\\Key"), STATUS_SUCCESS);
    UNICODE_STRING more = Counted(L"\\Sub");
    EXPECT_EQ(RtlAppendUnicodeStringToString(&path, &more), STATUS_SUCCESS);
    EXPECT_EQ(wcscmp(big, L"\\Key\\Sub"), 0);
    EXPECT_EQ(RtlAppendUnicodeToString(&path, L"TooLongForTheRest"), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(path.Length, 16);
}

TEST(RtlString, CompareWithAndWithoutCase) {
    UNICODE_STRING a = Counted(L"DisableALT"), b = Counted(L"DisableAlt"), c = Counted(L"Disable");
    EXPECT_FALSE(RtlEqualUnicodeString(&a, &b, FALSE));
    EXPECT_TRUE(RtlEqualUnicodeString(&a, &b, TRUE));
    EXPECT_LT(RtlCompareUnicodeString(&a, &b, FALSE), 0);
    EXPECT_GT(RtlCompareUnicodeString(&a, &c, TRUE), 0);
    EXPECT_EQ(RtlUpcaseUnicodeChar(L'\x00e9'), L'\x00c9');
}

TEST(RtlString, StringToIntegerBases) {
    struct {
        PCWSTR text;
        ULONG base;
        NTSTATUS status;
        ULONG value;
    } const cases[] = {
        {L"1102", 16, STATUS_SUCCESS, 0x1102},  {L"00aB", 16, STATUS_SUCCESS, 0xAB},
        {L"0x1F", 0, STATUS_SUCCESS, 0x1F},     {L"0x1F", 16, STATUS_SUCCESS, 0},
        {L"  -12", 10, STATUS_SUCCESS, ULONG(-12)}, {L"0b101", 0, STATUS_SUCCESS, 5},
        {L"17&DEV", 10, STATUS_SUCCESS, 17},    {L"", 10, STATUS_SUCCESS, 0},
        {L"12", 7, STATUS_INVALID_PARAMETER, 0xDEAD},
    };
    for (const auto &c : cases) {
        UNICODE_STRING s = Counted(c.text);
        ULONG value = 0xDEAD;
        EXPECT_EQ(RtlUnicodeStringToInteger(&s, c.base, &value), c.status) << "text " << c.base;
        EXPECT_EQ(value, c.value) << c.base;
    }
    WCHAR digits[4];
    UNICODE_STRING out = {0, sizeof digits, digits};
    EXPECT_EQ(RtlIntegerToUnicodeString(0xABC, 16, &out), STATUS_SUCCESS);
    EXPECT_EQ(wcsncmp(digits, L"ABC", 3), 0);
    EXPECT_EQ(out.Length, 6);
    EXPECT_EQ(RtlIntegerToUnicodeString(12345, 10, &out), STATUS_BUFFER_OVERFLOW);
}

TEST(RtlString, AnsiUnicodeConversionsAllocateFromPool) {
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "WI_Wave");
    UNICODE_STRING wide;
    ASSERT_EQ(RtlAnsiStringToUnicodeString(&wide, &ansi, TRUE), STATUS_SUCCESS);
    EXPECT_EQ(wide.Length, 14);
    EXPECT_EQ(wcscmp(wide.Buffer, L"WI_Wave"), 0);
    EXPECT_EQ(km::pool::LiveBlocksTotal() > 0, true);
    ANSI_STRING back;
    ASSERT_EQ(RtlUnicodeStringToAnsiString(&back, &wide, TRUE), STATUS_SUCCESS);
    EXPECT_STREQ(back.Buffer, "WI_Wave");
    RtlFreeUnicodeString(&wide);
    RtlFreeAnsiString(&back);
    EXPECT_EQ(wide.Buffer, nullptr);

    WCHAR small[3];
    UNICODE_STRING fixed = {0, sizeof small, small};
    EXPECT_EQ(RtlAnsiStringToUnicodeString(&fixed, &ansi, FALSE), STATUS_BUFFER_OVERFLOW);
}

TEST(RtlMemory, CompareCountsMatchingBytes) {
    const char a[] = "abcdef", b[] = "abcxef";
    EXPECT_EQ(RtlCompareMemory(a, b, 6), 3u);
    EXPECT_EQ(RtlCompareMemory(a, a, 6), 6u);
    EXPECT_TRUE(RtlEqualMemory(a, b, 3));
    char buffer[4];
    RtlFillMemory(buffer, 4, 0x5A);
    EXPECT_EQ(buffer[3], 0x5A);
    RtlZeroMemory(buffer, 4);
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
