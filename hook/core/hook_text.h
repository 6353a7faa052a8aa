// Small text helpers of the hook: bounded copies and comparisons that ignore ASCII case.
#pragma once
#include <stddef.h>

// Copies at most size - 1 characters and always terminates (size > 0).
void CopyBounded(char *to, size_t size, const char *from);
bool EqualNoCase(const char *a, const char *b);
void LowerCaseText(char *text);
void UpperCaseText(char *text);
