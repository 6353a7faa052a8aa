#include "format.h"

#include <cstdint>
#include <cstdio>

#include "ntdef.h"

namespace km {
namespace {

enum class Size { kDefault, kShort, kChar, kLong, kLongLong, kPointer, kWide };

template <class C>
void AppendNarrow(std::basic_string<C> &out, const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) out += C(static_cast<unsigned char>(s[i]));
}

template <class C>
void AppendWide(std::basic_string<C> &out, const char16_t *s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (sizeof(C) == 1)
            out += C(c < 0x100 ? c : u'?');
        else
            out += C(c);
    }
}

template <class C>
void Pad(std::basic_string<C> &out, size_t count, C fill) {
    out.append(count, fill);
}

// Appends text of n characters (given by append) within width, left or right justified.
template <class C, class F>
void Justified(std::basic_string<C> &out, size_t n, int width, bool left, F append) {
    size_t pad = width > 0 && size_t(width) > n ? size_t(width) - n : 0;
    if (!left) Pad(out, pad, C(' '));
    append();
    if (left) Pad(out, pad, C(' '));
}

struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    Size size = Size::kDefault;
};

template <class C>
void AppendInteger(std::basic_string<C> &out, const Directive &directive, char conv, uint64_t magnitude, bool negative) {
    unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char *digits = (conv == 'X' || conv == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[72];
    int n = 0;
    for (uint64_t v = magnitude; v; v /= base) buffer[n++] = digits[v % base];
    int min_digits = directive.precision >= 0 ? directive.precision : 1;
    if (conv == 'p') min_digits = 16;
    while (n < min_digits) buffer[n++] = '0';
    std::string prefix;
    if (negative)
        prefix = "-";
    else if ((conv == 'd' || conv == 'i') && directive.plus)
        prefix = "+";
    else if ((conv == 'd' || conv == 'i') && directive.space)
        prefix = " ";
    if (directive.alt && magnitude != 0) {
        if (conv == 'x') prefix += "0x";
        if (conv == 'X') prefix += "0X";
        if (conv == 'o' && buffer[n - 1] != '0') prefix += "0";
    }
    size_t length = prefix.size() + size_t(n);
    size_t pad = directive.width > 0 && size_t(directive.width) > length ? size_t(directive.width) - length : 0;
    bool zero_pad = directive.zero && !directive.left && directive.precision < 0;
    if (!directive.left && !zero_pad) Pad(out, pad, C(' '));
    AppendNarrow(out, prefix.data(), prefix.size());
    if (zero_pad) Pad(out, pad, C('0'));
    while (n > 0) out += C(buffer[--n]);
    if (directive.left) Pad(out, pad, C(' '));
}

template <class C>
void AppendFloat(std::basic_string<C> &out, const Directive &directive, char conv, double value) {
    char format[32];
    int i = 0;
    format[i++] = '%';
    if (directive.left) format[i++] = '-';
    if (directive.plus) format[i++] = '+';
    if (directive.space) format[i++] = ' ';
    if (directive.alt) format[i++] = '#';
    if (directive.zero) format[i++] = '0';
    format[i++] = '*';
    format[i++] = '.';
    format[i++] = '*';
    format[i++] = conv;
    format[i] = 0;
    char text[512];
    int n = snprintf(text, sizeof text, format, directive.width < 0 ? 0 : directive.width,
                     directive.precision < 0 ? 6 : directive.precision, value);
    if (n < 0) return;
    AppendNarrow(out, text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

size_t NarrowLength(const char *s, int precision) {
    size_t n = 0;
    while (s[n] && (precision < 0 || n < size_t(precision))) ++n;
    return n;
}

size_t WideLength(const char16_t *s, int precision) {
    size_t n = 0;
    while (s[n] && (precision < 0 || n < size_t(precision))) ++n;
    return n;
}

template <class C>
std::basic_string<C> Format(const C *format, va_list args) {
    std::basic_string<C> out;
    constexpr bool kWideFormat = sizeof(C) == 2;
    if (!format) return out;
    const C *p = format;
    while (*p) {
        if (*p != C('%')) {
            out += *p++;
            continue;
        }
        const C *start = p++;
        if (*p == C('%')) {
            out += C('%');
            ++p;
            continue;
        }
        Directive directive;
        for (;; ++p) {
            if (*p == C('-')) directive.left = true;
            else if (*p == C('+')) directive.plus = true;
            else if (*p == C(' ')) directive.space = true;
            else if (*p == C('#')) directive.alt = true;
            else if (*p == C('0')) directive.zero = true;
            else break;
        }
        if (*p == C('*')) {
            directive.width = va_arg(args, int);
            if (directive.width < 0) {
                directive.left = true;
                directive.width = -directive.width;
            }
            ++p;
        } else {
            while (*p >= C('0') && *p <= C('9')) directive.width = (directive.width < 0 ? 0 : directive.width * 10) + int(*p++ - C('0'));
        }
        if (*p == C('.')) {
            ++p;
            directive.precision = 0;
            if (*p == C('*')) {
                directive.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= C('0') && *p <= C('9')) directive.precision = directive.precision * 10 + int(*p++ - C('0'));
            }
        }
        // Size prefixes of the kernel's dialect.
        if (*p == C('I') && p[1] == C('6') && p[2] == C('4')) {
            directive.size = Size::kLongLong;
            p += 3;
        } else if (*p == C('I') && p[1] == C('3') && p[2] == C('2')) {
            directive.size = Size::kDefault;
            p += 3;
        } else if (*p == C('I')) {
            directive.size = Size::kPointer;
            ++p;
        } else if (*p == C('l') && p[1] == C('l')) {
            directive.size = Size::kLongLong;
            p += 2;
        } else if (*p == C('l')) {
            directive.size = Size::kLong;
            ++p;
        } else if (*p == C('h') && p[1] == C('h')) {
            directive.size = Size::kChar;
            p += 2;
        } else if (*p == C('h')) {
            directive.size = Size::kShort;
            ++p;
        } else if (*p == C('w')) {
            directive.size = Size::kWide;
            ++p;
        } else if (*p == C('z') || *p == C('j') || *p == C('t')) {
            directive.size = Size::kPointer;
            ++p;
        } else if (*p == C('L')) {
            ++p;
        }
        C conv = *p;
        if (!conv) {
            out.append(start, p);
            break;
        }
        ++p;
        switch (conv) {
        case C('d'):
        case C('i'): {
            int64_t v;
            switch (directive.size) {
            case Size::kLongLong:
            case Size::kPointer: v = va_arg(args, long long); break;
            case Size::kShort: v = short(va_arg(args, int)); break;
            case Size::kChar: v = static_cast<signed char>(va_arg(args, int)); break;
            default: v = va_arg(args, int); break;
            }
            uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            AppendInteger(out, directive, 'd', magnitude, v < 0);
            break;
        }
        case C('u'):
        case C('x'):
        case C('X'):
        case C('o'): {
            uint64_t v;
            switch (directive.size) {
            case Size::kLongLong:
            case Size::kPointer: v = va_arg(args, unsigned long long); break;
            case Size::kShort: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Size::kChar: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            default: v = va_arg(args, unsigned); break;
            }
            AppendInteger(out, directive, char(conv), v, false);
            break;
        }
        case C('p'): {
            auto v = reinterpret_cast<uintptr_t>(va_arg(args, void *));
            Directive pointer = directive;
            pointer.precision = -1;
            pointer.zero = false;
            pointer.alt = false;
            AppendInteger(out, pointer, 'p', v, false);
            break;
        }
        case C('c'):
        case C('C'): {
            bool wide_char = directive.size == Size::kWide || directive.size == Size::kLong ||
                             (directive.size != Size::kShort && ((conv == C('c')) == kWideFormat));
            int v = va_arg(args, int);
            Justified(out, 1, directive.width, directive.left, [&] {
                if (wide_char) {
                    char16_t c = char16_t(v);
                    AppendWide(out, &c, 1);
                } else {
                    char c = char(v);
                    AppendNarrow(out, &c, 1);
                }
            });
            break;
        }
        case C('s'):
        case C('S'): {
            bool wide = directive.size == Size::kWide || directive.size == Size::kLong ||
                        (directive.size != Size::kShort && ((conv == C('s')) == kWideFormat));
            if (wide) {
                auto *s = va_arg(args, const char16_t *);
                if (!s) s = u"(null)";
                size_t n = WideLength(s, directive.precision);
                Justified(out, n, directive.width, directive.left, [&] { AppendWide(out, s, n); });
            } else {
                auto *s = va_arg(args, const char *);
                if (!s) s = "(null)";
                size_t n = NarrowLength(s, directive.precision);
                Justified(out, n, directive.width, directive.left, [&] { AppendNarrow(out, s, n); });
            }
            break;
        }
        case C('Z'): {
            if (directive.size == Size::kWide) {
                auto *s = va_arg(args, const UNICODE_STRING *);
                if (!s || !s->Buffer) {
                    AppendNarrow(out, "(null)", 6);
                    break;
                }
                size_t n = s->Length / sizeof(WCHAR);
                if (directive.precision >= 0 && n > size_t(directive.precision)) n = size_t(directive.precision);
                auto *chars = reinterpret_cast<const char16_t *>(s->Buffer);
                Justified(out, n, directive.width, directive.left, [&] { AppendWide(out, chars, n); });
            } else {
                auto *s = va_arg(args, const ANSI_STRING *);
                if (!s || !s->Buffer) {
                    AppendNarrow(out, "(null)", 6);
                    break;
                }
                size_t n = s->Length;
                if (directive.precision >= 0 && n > size_t(directive.precision)) n = size_t(directive.precision);
                Justified(out, n, directive.width, directive.left, [&] { AppendNarrow(out, s->Buffer, n); });
            }
            break;
        }
        case C('e'):
        case C('E'):
        case C('f'):
        case C('F'):
        case C('g'):
        case C('G'):
        case C('a'):
        case C('A'): AppendFloat(out, directive, char(conv), va_arg(args, double)); break;
        case C('n'): (void)va_arg(args, void *); break;  // never written to, as the kernel refuses it
        default: out.append(start, p); break;
        }
    }
    return out;
}

}  // namespace

std::string FormatNarrow(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    std::string s = Format<char>(format, copy);
    va_end(copy);
    return s;
}

std::u16string FormatWide(const char16_t *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    std::u16string s = Format<char16_t>(format, copy);
    va_end(copy);
    return s;
}

}  // namespace km
