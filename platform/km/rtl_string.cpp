// Rtl counted strings, memory comparison and the WCHAR string functions.
#include "kernel_internal.h"

namespace {

constexpr ULONG kStringTag = 0x67727453;  // "Strg"
constexpr USHORT kMaxUnicodeBytes = 0xFFFE;

USHORT Chars(PCUNICODE_STRING s) { return USHORT(s->Length / sizeof(WCHAR)); }

}  // namespace

SIZE_T RtlCompareMemory(const void *Source1, const void *Source2, SIZE_T Length) {
    auto *a = static_cast<const UCHAR *>(Source1);
    auto *b = static_cast<const UCHAR *>(Source2);
    SIZE_T i = 0;
    while (i < Length && a[i] == b[i]) ++i;
    return i;
}

WCHAR RtlUpcaseUnicodeChar(WCHAR c) {
    if (c >= L'a' && c <= L'z') return WCHAR(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return WCHAR(c - 32);
    return c;
}

WCHAR RtlDowncaseUnicodeChar(WCHAR c) {
    if (c >= L'A' && c <= L'Z') return WCHAR(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return WCHAR(c + 32);
    return c;
}

void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
    if (!SourceString) {
        DestinationString->Length = DestinationString->MaximumLength = 0;
        DestinationString->Buffer = NULL;
        return;
    }
    SIZE_T bytes = KmWcslen(SourceString) * sizeof(WCHAR);
    if (bytes > kMaxUnicodeBytes - sizeof(WCHAR)) bytes = kMaxUnicodeBytes - sizeof(WCHAR);
    DestinationString->Length = USHORT(bytes);
    DestinationString->MaximumLength = USHORT(bytes + sizeof(WCHAR));
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
}

void RtlInitAnsiString(PANSI_STRING DestinationString, PCSZ SourceString) {
    if (!SourceString) {
        DestinationString->Length = DestinationString->MaximumLength = 0;
        DestinationString->Buffer = NULL;
        return;
    }
    SIZE_T bytes = strlen(SourceString);
    if (bytes > 0xFFFE) bytes = 0xFFFE;
    DestinationString->Length = USHORT(bytes);
    DestinationString->MaximumLength = USHORT(bytes + 1);
    DestinationString->Buffer = const_cast<PCHAR>(SourceString);
}

void RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString) {
    if (!SourceString || !SourceString->Buffer) {
        DestinationString->Length = 0;
        return;
    }
    USHORT bytes = SourceString->Length < DestinationString->MaximumLength ? SourceString->Length
                                                                           : DestinationString->MaximumLength;
    bytes &= USHORT(~1u);
    memmove(DestinationString->Buffer, SourceString->Buffer, bytes);
    DestinationString->Length = bytes;
    if (bytes + sizeof(WCHAR) <= DestinationString->MaximumLength) DestinationString->Buffer[bytes / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source) {
    if (!Source || Source->Length == 0) return STATUS_SUCCESS;
    ULONG total = ULONG(Destination->Length) + Source->Length;
    if (total > Destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
    memmove(reinterpret_cast<PUCHAR>(Destination->Buffer) + Destination->Length, Source->Buffer, Source->Length);
    Destination->Length = USHORT(total);
    if (total + sizeof(WCHAR) <= Destination->MaximumLength) Destination->Buffer[total / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source) {
    if (!Source) return STATUS_SUCCESS;
    UNICODE_STRING source;
    SIZE_T bytes = KmWcslen(Source) * sizeof(WCHAR);
    if (bytes > kMaxUnicodeBytes) return STATUS_BUFFER_TOO_SMALL;
    source.Length = source.MaximumLength = USHORT(bytes);
    source.Buffer = const_cast<PWSTR>(Source);
    return RtlAppendUnicodeStringToString(Destination, &source);
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
    USHORT n1 = Chars(String1), n2 = Chars(String2);
    USHORT n = n1 < n2 ? n1 : n2;
    for (USHORT i = 0; i < n; ++i) {
        WCHAR a = String1->Buffer[i], b = String2->Buffer[i];
        if (CaseInSensitive) {
            a = RtlUpcaseUnicodeChar(a);
            b = RtlUpcaseUnicodeChar(b);
        }
        if (a != b) return LONG(a) - LONG(b);
    }
    return LONG(n1) - LONG(n2);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
    return String1->Length == String2->Length && RtlCompareUnicodeString(String1, String2, CaseInSensitive) == 0;
}

NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING String, ULONG Base, PULONG Value) {
    if (!Value) return STATUS_ACCESS_VIOLATION;
    USHORT n = Chars(String), i = 0;
    const WCHAR *s = String->Buffer;
    while (i < n && (s[i] == L' ' || s[i] == L'\t')) ++i;
    bool negative = false;
    if (i < n && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    if (Base == 0) {
        Base = 10;
        if (i + 1 < n && s[i] == L'0') {
            WCHAR p = RtlDowncaseUnicodeChar(s[i + 1]);
            if (p == L'x') Base = 16;
            if (p == L'o') Base = 8;
            if (p == L'b') Base = 2;
            if (Base != 10) i += 2;
        }
    } else if (Base != 2 && Base != 8 && Base != 10 && Base != 16) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG result = 0;
    for (; i < n; ++i) {
        WCHAR c = s[i];
        ULONG digit;
        if (c >= L'0' && c <= L'9') digit = ULONG(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = ULONG(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = ULONG(c - L'A' + 10);
        else break;
        if (digit >= Base) break;
        result = result * Base + digit;
    }
    *Value = negative ? ULONG(0u - result) : result;
    return STATUS_SUCCESS;
}

NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String) {
    if (Base == 0) Base = 10;
    if (Base != 2 && Base != 8 && Base != 10 && Base != 16) return STATUS_INVALID_PARAMETER;
    WCHAR digits[33];
    int n = 0;
    do {
        ULONG d = Value % Base;
        digits[n++] = WCHAR(d < 10 ? L'0' + d : L'A' + d - 10);
        Value /= Base;
    } while (Value);
    if (ULONG(n) * sizeof(WCHAR) > String->MaximumLength) return STATUS_BUFFER_OVERFLOW;
    for (int i = 0; i < n; ++i) String->Buffer[i] = digits[n - 1 - i];
    String->Length = USHORT(n * sizeof(WCHAR));
    if (String->Length + sizeof(WCHAR) <= String->MaximumLength) String->Buffer[n] = 0;
    return STATUS_SUCCESS;
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                      BOOLEAN AllocateDestinationString) {
    ULONG bytes = ULONG(SourceString->Length) * sizeof(WCHAR);
    if (bytes > kMaxUnicodeBytes - sizeof(WCHAR)) return STATUS_INVALID_PARAMETER_2;
    if (AllocateDestinationString) {
        auto *buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), kStringTag));
        if (!buffer) return STATUS_NO_MEMORY;
        DestinationString->Buffer = buffer;
        DestinationString->MaximumLength = USHORT(bytes + sizeof(WCHAR));
    } else if (bytes > DestinationString->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;
    }
    for (USHORT i = 0; i < SourceString->Length; ++i)
        DestinationString->Buffer[i] = WCHAR(static_cast<UCHAR>(SourceString->Buffer[i]));
    DestinationString->Length = USHORT(bytes);
    if (bytes + sizeof(WCHAR) <= DestinationString->MaximumLength) DestinationString->Buffer[bytes / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString, PCUNICODE_STRING SourceString,
                                      BOOLEAN AllocateDestinationString) {
    USHORT n = Chars(SourceString);
    if (AllocateDestinationString) {
        auto *buffer = static_cast<PCHAR>(ExAllocatePoolWithTag(PagedPool, ULONG(n) + 1, kStringTag));
        if (!buffer) return STATUS_NO_MEMORY;
        DestinationString->Buffer = buffer;
        DestinationString->MaximumLength = USHORT(n + 1);
    } else if (n > DestinationString->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;
    }
    for (USHORT i = 0; i < n; ++i) {
        WCHAR c = SourceString->Buffer[i];
        DestinationString->Buffer[i] = CHAR(c < 0x100 ? c : '?');
    }
    DestinationString->Length = n;
    if (n + 1u <= DestinationString->MaximumLength) DestinationString->Buffer[n] = 0;
    return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
    if (UnicodeString->Buffer) ExFreePoolWithTag(UnicodeString->Buffer, kStringTag);
    UnicodeString->Buffer = NULL;
    UnicodeString->Length = UnicodeString->MaximumLength = 0;
}

void RtlFreeAnsiString(PANSI_STRING AnsiString) {
    if (AnsiString->Buffer) ExFreePoolWithTag(AnsiString->Buffer, kStringTag);
    AnsiString->Buffer = NULL;
    AnsiString->Length = AnsiString->MaximumLength = 0;
}

// ---- WCHAR string functions ---------------------------------------------------------------------

SIZE_T KmWcslen(PCWSTR s) {
    SIZE_T n = 0;
    while (s[n]) ++n;
    return n;
}

PWSTR KmWcscpy(PWSTR dst, PCWSTR src) {
    SIZE_T i = 0;
    while ((dst[i] = src[i]) != 0) ++i;
    return dst;
}

PWSTR KmWcsncpy(PWSTR dst, PCWSTR src, SIZE_T count) {
    SIZE_T i = 0;
    for (; i < count && src[i]; ++i) dst[i] = src[i];
    for (; i < count; ++i) dst[i] = 0;
    return dst;
}

PWSTR KmWcscat(PWSTR dst, PCWSTR src) {
    KmWcscpy(dst + KmWcslen(dst), src);
    return dst;
}

int KmWcscmp(PCWSTR a, PCWSTR b) {
    while (*a && *a == *b) ++a, ++b;
    return int(*a) - int(*b);
}

int KmWcsncmp(PCWSTR a, PCWSTR b, SIZE_T count) {
    for (SIZE_T i = 0; i < count; ++i) {
        if (a[i] != b[i] || !a[i]) return int(a[i]) - int(b[i]);
    }
    return 0;
}

WCHAR KmTowlower(WCHAR c) { return RtlDowncaseUnicodeChar(c); }
WCHAR KmTowupper(WCHAR c) { return RtlUpcaseUnicodeChar(c); }

int KmWcsnicmp(PCWSTR a, PCWSTR b, SIZE_T count) {
    for (SIZE_T i = 0; i < count; ++i) {
        WCHAR x = KmTowlower(a[i]), y = KmTowlower(b[i]);
        if (x != y || !x) return int(x) - int(y);
    }
    return 0;
}

int KmWcsicmp(PCWSTR a, PCWSTR b) { return KmWcsnicmp(a, b, SIZE_T(-1)); }

PWSTR KmWcsstr(PCWSTR haystack, PCWSTR needle) {
    SIZE_T n = KmWcslen(needle);
    for (PCWSTR p = haystack;; ++p) {
        if (KmWcsncmp(p, needle, n) == 0) return const_cast<PWSTR>(p);
        if (!*p) return NULL;
    }
}

PWSTR KmWcschr(PCWSTR s, WCHAR c) {
    for (;; ++s) {
        if (*s == c) return const_cast<PWSTR>(s);
        if (!*s) return NULL;
    }
}

PWSTR KmWcsrchr(PCWSTR s, WCHAR c) {
    PCWSTR found = NULL;
    for (;; ++s) {
        if (*s == c) found = s;
        if (!*s) return const_cast<PWSTR>(found);
    }
}

PWSTR KmWcslwr(PWSTR s) {
    for (PWSTR p = s; *p; ++p) *p = KmTowlower(*p);
    return s;
}

PWSTR KmWcsupr(PWSTR s) {
    for (PWSTR p = s; *p; ++p) *p = KmTowupper(*p);
    return s;
}
