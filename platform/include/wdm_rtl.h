// Rtl string and memory helpers, and the wide-character C library functions drivers call.
#pragma once
#include <string.h>

#include "ntdef.h"
#include "ntstatus.h"

// ---- Memory -----------------------------------------------------------------------------------

#define RtlZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define RtlFillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#define RtlCopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
#define RtlMoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
#define RtlEqualMemory(Source1, Source2, Length) (!memcmp((Source1), (Source2), (Length)))
// The number of leading bytes that match.
SIZE_T RtlCompareMemory(const void *Source1, const void *Source2, SIZE_T Length);

// ---- Random numbers ---------------------------------------------------------------------------

// A pseudo-random number from 0 to MAXLONG - 1 drawn from *Seed, which it advances.
ULONG RtlRandomEx(PULONG Seed);

// ---- Counted strings --------------------------------------------------------------------------

void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
void RtlInitAnsiString(PANSI_STRING DestinationString, PCSZ SourceString);
// Copies what fits; terminates when there is room.
void RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString);
// STATUS_BUFFER_TOO_SMALL (destination unchanged) when the result does not fit.
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source);
LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
// Base 0 reads a 0x, 0o or 0b prefix (else decimal); 2, 8, 10 and 16 read no prefix. Leading
// blanks and a sign are accepted; digits are read up to the first that does not belong.
NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING String, ULONG Base, PULONG Value);
// STATUS_BUFFER_OVERFLOW when the digits do not fit.
NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String);
// With AllocateDestinationString the buffer comes from paged pool and is freed with the matching
// RtlFree*String; otherwise STATUS_BUFFER_OVERFLOW when it does not fit.
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                      BOOLEAN AllocateDestinationString);
NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString, PCUNICODE_STRING SourceString,
                                      BOOLEAN AllocateDestinationString);
void RtlFreeUnicodeString(PUNICODE_STRING UnicodeString);
void RtlFreeAnsiString(PANSI_STRING AnsiString);
WCHAR RtlUpcaseUnicodeChar(WCHAR SourceCharacter);
WCHAR RtlDowncaseUnicodeChar(WCHAR SourceCharacter);

// ---- Wide-character library -------------------------------------------------------------------

// The C library's wide functions work on its own 4-byte characters; WCHAR here is 2 bytes. These
// work on WCHAR and take the usual names through the macros below. Code that needs the C
// library's <wchar.h> for itself defines KLEVRA_NO_WIDE_NAMES before including this header.
SIZE_T KmWcslen(PCWSTR s);
PWSTR KmWcscpy(PWSTR dst, PCWSTR src);
PWSTR KmWcsncpy(PWSTR dst, PCWSTR src, SIZE_T count);
PWSTR KmWcscat(PWSTR dst, PCWSTR src);
int KmWcscmp(PCWSTR a, PCWSTR b);
int KmWcsncmp(PCWSTR a, PCWSTR b, SIZE_T count);
int KmWcsicmp(PCWSTR a, PCWSTR b);
int KmWcsnicmp(PCWSTR a, PCWSTR b, SIZE_T count);
PWSTR KmWcsstr(PCWSTR haystack, PCWSTR needle);
PWSTR KmWcschr(PCWSTR s, WCHAR c);
PWSTR KmWcsrchr(PCWSTR s, WCHAR c);
PWSTR KmWcslwr(PWSTR s);
PWSTR KmWcsupr(PWSTR s);
WCHAR KmTowlower(WCHAR c);
WCHAR KmTowupper(WCHAR c);

#ifndef KLEVRA_NO_WIDE_NAMES
#ifdef __cplusplus
// Declared first so that a later <cwchar> (which undefines these names) changes nothing.
#include <cwchar>
#include <cwctype>
#endif
#define wcslen KmWcslen
#define wcscpy KmWcscpy
#define wcsncpy KmWcsncpy
#define wcscat KmWcscat
#define wcscmp KmWcscmp
#define wcsncmp KmWcsncmp
#define _wcsicmp KmWcsicmp
#define _wcsnicmp KmWcsnicmp
#define wcsstr KmWcsstr
#define wcschr KmWcschr
#define wcsrchr KmWcsrchr
#define _wcslwr KmWcslwr
#define _wcsupr KmWcsupr
#define towlower KmTowlower
#define towupper KmTowupper
#ifdef __cplusplus
// Library code that names them std::wcslen and so on reaches the same functions.
namespace std {
using ::KmTowlower;
using ::KmTowupper;
using ::KmWcscat;
using ::KmWcschr;
using ::KmWcscmp;
using ::KmWcscpy;
using ::KmWcslen;
using ::KmWcsncmp;
using ::KmWcsncpy;
using ::KmWcsrchr;
using ::KmWcsstr;
}  // namespace std
#endif
#endif
