// UTF-16 text as the Windows side keeps it, and the conversions the machine needs at its edges
// (host file names, persisted registry text). Case folding follows the file system and registry:
// ASCII and Latin-1 letters compare without case.
#pragma once
#include <string>
#include <string_view>

namespace machine {

// One code point onto the end of a UTF-8 string.
void AppendUtf8(std::string &out, char32_t c);
std::string Utf16ToUtf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// Orders as the registry enumerates sub keys: by the upper-case form.
bool LessNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace machine
