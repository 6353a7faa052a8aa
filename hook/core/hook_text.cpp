#include "hook_text.h"

#include <string.h>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

void CopyBounded(char *to, size_t size, const char *from) {
    if (size == 0) return;
    size_t n = 0;
    if (from != NULL) {
        while (n + 1 < size && from[n] != 0) {
            to[n] = from[n];
            ++n;
        }
    }
    to[n] = 0;
}

bool EqualNoCase(const char *a, const char *b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
    }
    return *a == *b;
}

void LowerCaseText(char *text) {
    for (; *text != 0; ++text) *text = Lower(*text);
}

void UpperCaseText(char *text) {
    for (; *text != 0; ++text) *text = Upper(*text);
}
