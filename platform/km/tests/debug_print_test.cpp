// DbgPrint's format dialect and capture, and the bounded string functions that share it.
#include <gtest/gtest.h>
#include <ntstrsafe.h>
#include <wdm.h>

#include "km/control.h"

namespace {

std::string Printed(void (*print)()) {
    km::debug::Clear();
    print();
    return km::debug::Output();
}

struct Case {
    const char *name;
    void (*print)();
    const char *expected;
};

UNICODE_STRING g_unicode;
ANSI_STRING g_ansi;

const Case kCases[] = {
    {"plain", [] { DbgPrint("plain text\n"); }, "plain text\n"},
    {"narrow string", [] { DbgPrint("[%s]", "abc"); }, "[abc]"},
    {"null string", [] { DbgPrint("%s", (const char *)NULL); }, "(null)"},
    {"wide %S", [] { DbgPrint("%S", L"wide"); }, "wide"},
    {"wide %ws", [] { DbgPrint("<%ws>", L"\x00e9t\x00e9"); }, "<\xe9t\xe9>"},
    {"wide beyond latin-1", [] { DbgPrint("%ws", L"a\x4e2d" L"b"); }, "a?b"},
    {"counted ansi %Z", [] { DbgPrint("%Z!", &g_ansi); }, "count!"},
    {"counted unicode %wZ", [] { DbgPrint("%wZ!", &g_unicode); }, "Settings!"},
    {"char", [] { DbgPrint("%c%c", 'o', 'k'); }, "ok"},
    {"signed", [] { DbgPrint("%d %i %d", 42, -7, INT32_MIN); }, "42 -7 -2147483648"},
    {"unsigned", [] { DbgPrint("%u", 0xFFFFFFFFu); }, "4294967295"},
    {"hex", [] { DbgPrint("%x %X", 0xbeefu, 0xbeefu); }, "beef BEEF"},
    {"l is 32 bits", [] { DbgPrint("%ld %lu %lx %lX", (LONG)-1, (ULONG)7, (ULONG)0xabc, (ULONG)0xabc); },
     "-1 7 abc ABC"},
    {"status", [] { DbgPrint("0x%08X", (ULONG)STATUS_INSUFFICIENT_RESOURCES); }, "0xC000009A"},
    {"I64", [] { DbgPrint("%I64d %I64u", -5ll, 18446744073709551615ull); }, "-5 18446744073709551615"},
    {"I64 hex padded", [] { DbgPrint("%016I64X|%I64x", 0xABCDull, 0x1234567890ull); }, "000000000000ABCD|1234567890"},
    {"pointer", [] { DbgPrint("%p", (void *)0x1234abcdull); }, "000000001234ABCD"},
    {"width", [] { DbgPrint("[%5d][%-5d][%05d][%5s]", 42, 42, -42, "ab"); }, "[   42][42   ][-0042][   ab]"},
    {"precision", [] { DbgPrint("[%.3s][%.4d]", "abcdef", 7); }, "[abc][0007]"},
    {"star width", [] { DbgPrint("[%*d]", 4, 9); }, "[   9]"},
    {"alternate hex", [] { DbgPrint("%#x", 255u); }, "0xff"},
    {"percent", [] { DbgPrint("100%%"); }, "100%"},
    {"float", [] { DbgPrint("%.2f", 3.14159); }, "3.14"},
};

TEST(DbgPrint, FormatsTheKernelDialect) {
    RtlInitUnicodeString(&g_unicode, L"Settings");
    RtlInitAnsiString(&g_ansi, "counted");
    g_ansi.Length = 5;  // counted: no terminator needed
    for (const Case &c : kCases) EXPECT_EQ(Printed(c.print), c.expected) << c.name;
}

TEST(DbgPrint, CapturesInOrderUntilCleared) {
    km::debug::Clear();
    DbgPrint("one\n");
    DbgPrintEx(DPFLTR_IHVAUDIO_ID, DPFLTR_ERROR_LEVEL, "two %d\n", 2);
    KdPrint(("three\n"));
    EXPECT_EQ(km::debug::Output(), "one\ntwo 2\nthree\n");
    km::debug::Clear();
    EXPECT_EQ(km::debug::Output(), "");
    std::string longest(600, 'x');
    DbgPrint("%s", longest.c_str());
    EXPECT_EQ(km::debug::Output().size(), 511u);
}

TEST(StrSafe, PrintfTruncatesAndTerminates) {
    char narrow[8];
    EXPECT_EQ(RtlStringCbPrintfA(narrow, sizeof narrow, "%s-%d", "ab", 12), STATUS_SUCCESS);
    EXPECT_STREQ(narrow, "ab-12");
    EXPECT_EQ(RtlStringCbPrintfA(narrow, sizeof narrow, "%s", "0123456789"), STATUS_BUFFER_OVERFLOW);
    EXPECT_STREQ(narrow, "0123456");
    EXPECT_EQ(RtlStringCbPrintfA(narrow, 0, "x"), STATUS_INVALID_PARAMETER);

    WCHAR wide[6];
    EXPECT_EQ(RtlStringCchPrintfW(wide, 6, L"%s%S%d", L"w", "n", 5), STATUS_SUCCESS);
    EXPECT_EQ(wcscmp(wide, L"wn5"), 0);
    EXPECT_EQ(RtlStringCbPrintfW(wide, sizeof wide, L"%ws", L"toolong"), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(wcscmp(wide, L"toolo"), 0);

    WCHAR path[12];
    EXPECT_EQ(RtlStringCbCopyW(path, sizeof path, L"\\Device"), STATUS_SUCCESS);
    EXPECT_EQ(RtlStringCbCatW(path, sizeof path, L"\\Du"), STATUS_SUCCESS);
    EXPECT_EQ(RtlStringCbCatW(path, sizeof path, L"lvo"), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(wcscmp(path, L"\\Device\\Dul"), 0);
    SIZE_T bytes = 0;
    EXPECT_EQ(RtlStringCbLengthW(path, sizeof path, &bytes), STATUS_SUCCESS);
    EXPECT_EQ(bytes, 22u);
    WCHAR unterminated[3] = {L'a', L'b', L'c'};
    EXPECT_EQ(RtlStringCbLengthW(unterminated, sizeof unterminated, &bytes), STATUS_INVALID_PARAMETER);
    char copy[4];
    EXPECT_EQ(RtlStringCbCopyA(copy, sizeof copy, "abcd"), STATUS_BUFFER_OVERFLOW);
    EXPECT_STREQ(copy, "abc");
}

}  // namespace
