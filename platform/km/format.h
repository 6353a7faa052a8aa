// The kernel's printf dialect (DbgPrint, RtlStringCbPrintf): l is 32 bits, I64 and ll are 64,
// %p prints 16 upper-case hex digits, %Z and %wZ print counted strings. In the narrow form %s is
// narrow and %S wide; in the wide form the other way round; %hs and %ls/%ws are fixed.
#pragma once
#include <cstdarg>
#include <string>

namespace km {

std::string FormatNarrow(const char *format, va_list args);
std::u16string FormatWide(const char16_t *format, va_list args);

}  // namespace km
