// The platform's printf rules on the host's: each conversion is parsed, its argument taken with
// the platform's size (long is 32 bits there, and %S is a 16-bit string in an ANSI program), and
// the host's snprintf formats the value with a size that matches it.
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "atlstr.h"

namespace {

enum class Size { kDefault, kChar, kShort, k32, k64 };

struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::kDefault;
    bool wide = false;    // l/w on c and s
    bool narrow = false;  // h on c and s
};

std::string HostSpec(const Directive &s, const char *length, char conversion) {
    std::string out = "%" + s.flags;
    if (s.width >= 0) out += std::to_string(s.width);
    if (s.precision >= 0) out += "." + std::to_string(s.precision);
    out += length;
    out += conversion;
    return out;
}

template <typename... Args>
void Append(std::string &out, const std::string &directive, Args... args) {
    int n = snprintf(nullptr, 0, directive.c_str(), args...);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + n + 1);
    snprintf(&out[at], n + 1, directive.c_str(), args...);
    out.resize(at + n);
}

std::string Narrow(const WCHAR *text, int max_chars) {
    std::string out;
    for (int i = 0; text[i] && (max_chars < 0 || i < max_chars); ++i) {
        unsigned c = static_cast<unsigned short>(text[i]);
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace

std::string AfxFormatPlatformV(LPCSTR format, va_list args_in) {
    std::string out;
    if (!format) return out;
    va_list args;
    va_copy(args, args_in);
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        const char *start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        Directive s;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') s.flags.push_back(*p++);
        if (*p == '*') {
            s.width = va_arg(args, int);
            if (s.width < 0) {
                s.flags.push_back('-');
                s.width = -s.width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            s.width = 0;
            while (*p >= '0' && *p <= '9') s.width = s.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            s.precision = 0;
            if (*p == '*') {
                s.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') s.precision = s.precision * 10 + (*p++ - '0');
            }
        }
        // Size prefixes with the platform's meaning.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            s.size = Size::k64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            s.size = Size::k32;
            p += 3;
        } else if (*p == 'I' || *p == 'z' || *p == 't' || *p == 'j') {
            s.size = Size::k64;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            s.size = Size::k64;
            p += 2;
        } else if (p[0] == 'h' && p[1] == 'h') {
            s.size = Size::kChar;
            p += 2;
        } else if (*p == 'l' || *p == 'w') {
            s.size = Size::k32;
            s.wide = true;
            ++p;
        } else if (*p == 'h') {
            s.size = Size::kShort;
            s.narrow = true;
            ++p;
        } else if (*p == 'L') {
            ++p;  // long double is double on the platform
        }
        char c = *p;
        if (!c) {
            out.append(start);
            break;
        }
        ++p;
        switch (c) {
        case 'd':
        case 'i': {
            long long v;
            if (s.size == Size::k64)
                v = va_arg(args, long long);
            else
                v = va_arg(args, int);
            if (s.size == Size::kShort) v = static_cast<short>(v);
            if (s.size == Size::kChar) v = static_cast<signed char>(v);
            Append(out, HostSpec(s, "ll", c), v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v;
            if (s.size == Size::k64)
                v = va_arg(args, unsigned long long);
            else
                v = va_arg(args, unsigned int);
            if (s.size == Size::kShort) v = static_cast<unsigned short>(v);
            if (s.size == Size::kChar) v = static_cast<unsigned char>(v);
            Append(out, HostSpec(s, "ll", c), v);
            break;
        }
        case 'c':
        case 'C': {
            int v = va_arg(args, int);
            bool wide = (c == 'C' && !s.narrow) || (c == 'c' && s.wide);
            char ch = wide ? (static_cast<unsigned>(v & 0xFFFF) <= 0xFF ? static_cast<char>(v) : '?')
                           : static_cast<char>(v);
            Directive text = s;
            text.precision = -1;
            Append(out, HostSpec(text, "", 'c'), static_cast<int>(static_cast<unsigned char>(ch)));
            break;
        }
        case 's':
        case 'S': {
            bool wide = (c == 'S' && !s.narrow) || (c == 's' && s.wide);
            std::string text;
            if (wide) {
                const WCHAR *w = va_arg(args, const WCHAR *);
                text = w ? Narrow(w, s.precision) : "(null)";
            } else {
                const char *a = va_arg(args, const char *);
                text = a ? a : "(null)";
            }
            Append(out, HostSpec(s, "", 's'), text.c_str());
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            Append(out, HostSpec(s, "", c), va_arg(args, double));
            break;
        case 'p': {
            // The platform prints a pointer as 16 upper-case hex digits.
            uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void *));
            Directive ptr = s;
            ptr.precision = 16;
            Append(out, HostSpec(ptr, "ll", 'X'), static_cast<unsigned long long>(v));
            break;
        }
        case 'n':
            // Writing through a format argument is refused; the pointer is consumed.
            (void)va_arg(args, void *);
            break;
        default:
            out.append(start, p);
            break;
        }
    }
    va_end(args);
    return out;
}
