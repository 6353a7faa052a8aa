// The bounded string functions of ntstrsafe.h.
#include "ntstrsafe.h"

#include <cstdarg>

#include "format.h"
#include "kernel_internal.h"

namespace {

template <class C>
NTSTATUS CopyBounded(C *dest, SIZE_T cch, const C *src, SIZE_T length) {
    SIZE_T n = length < cch - 1 ? length : cch - 1;
    memmove(dest, src, n * sizeof(C));
    dest[n] = 0;
    return n < length ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

bool ValidCch(SIZE_T cch) { return cch != 0 && cch <= NTSTRSAFE_MAX_CCH; }

NTSTATUS PrintfA(PSTR dest, SIZE_T cch, PCSTR format, va_list args) {
    if (!ValidCch(cch)) return STATUS_INVALID_PARAMETER;
    std::string text = km::FormatNarrow(format, args);
    return CopyBounded(dest, cch, text.data(), text.size());
}

NTSTATUS PrintfW(PWSTR dest, SIZE_T cch, PCWSTR format, va_list args) {
    if (!ValidCch(cch)) return STATUS_INVALID_PARAMETER;
    std::u16string text = km::FormatWide(reinterpret_cast<const char16_t *>(format), args);
    return CopyBounded(dest, cch, reinterpret_cast<const WCHAR *>(text.data()), text.size());
}

}  // namespace

NTSTATUS RtlStringCbPrintfA(PSTR pszDest, SIZE_T cbDest, PCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    NTSTATUS status = PrintfA(pszDest, cbDest, pszFormat, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCbVPrintfA(PSTR pszDest, SIZE_T cbDest, PCSTR pszFormat, va_list argList) {
    return PrintfA(pszDest, cbDest, pszFormat, argList);
}

NTSTATUS RtlStringCchPrintfA(PSTR pszDest, SIZE_T cchDest, PCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    NTSTATUS status = PrintfA(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCbPrintfW(PWSTR pszDest, SIZE_T cbDest, PCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    NTSTATUS status = PrintfW(pszDest, cbDest / sizeof(WCHAR), pszFormat, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCchPrintfW(PWSTR pszDest, SIZE_T cchDest, PCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    NTSTATUS status = PrintfW(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCbCopyA(PSTR pszDest, SIZE_T cbDest, PCSTR pszSrc) {
    if (!ValidCch(cbDest)) return STATUS_INVALID_PARAMETER;
    return CopyBounded(pszDest, cbDest, pszSrc, strlen(pszSrc));
}

NTSTATUS RtlStringCbCopyW(PWSTR pszDest, SIZE_T cbDest, PCWSTR pszSrc) {
    SIZE_T cch = cbDest / sizeof(WCHAR);
    if (!ValidCch(cch)) return STATUS_INVALID_PARAMETER;
    return CopyBounded(pszDest, cch, pszSrc, KmWcslen(pszSrc));
}

NTSTATUS RtlStringCbCatW(PWSTR pszDest, SIZE_T cbDest, PCWSTR pszSrc) {
    SIZE_T cch = cbDest / sizeof(WCHAR);
    if (!ValidCch(cch)) return STATUS_INVALID_PARAMETER;
    SIZE_T used = 0;
    while (used < cch && pszDest[used]) ++used;
    if (used == cch) return STATUS_INVALID_PARAMETER;  // the destination is not terminated
    return CopyBounded(pszDest + used, cch - used, pszSrc, KmWcslen(pszSrc));
}

NTSTATUS RtlStringCbLengthW(PCWSTR psz, SIZE_T cbMax, PSIZE_T pcbLength) {
    SIZE_T cch = cbMax / sizeof(WCHAR);
    if (!psz || !ValidCch(cch)) {
        if (pcbLength) *pcbLength = 0;
        return STATUS_INVALID_PARAMETER;
    }
    SIZE_T n = 0;
    while (n < cch && psz[n]) ++n;
    if (n == cch) {
        if (pcbLength) *pcbLength = 0;
        return STATUS_INVALID_PARAMETER;
    }
    if (pcbLength) *pcbLength = n * sizeof(WCHAR);
    return STATUS_SUCCESS;
}
