#!/usr/bin/env python3
# Writes fft512_tables.cpp: the bit-reversal pairs and the twiddle factors of the 512-point
# transform. Run from this folder: python3 fft512_tables.py > fft512_tables.cpp
import math

N = 512
BITS = 9


def literal(x):
    text = "%.9g" % x
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def reverse(i):
    return int(format(i, "09b")[::-1], 2)


pairs = [(i, reverse(i)) for i in range(N) if i < reverse(i)]
assert len(pairs) == 240

print("// Made by fft512_tables.py.")
print('#include "fft512.h"')
print()
print("const USHORT g_Fft512Reversal[kFft512ReversalPairs][2] = {")
for k in range(0, len(pairs), 8):
    print("    " + " ".join("{%d, %d}," % p for p in pairs[k:k + 8]))
print("};")
print()
print("// e^(-2 pi i k / 512) as (cos, -sin).")
print("const float g_Fft512Twiddle[kFft512Points / 2][2] = {")
for k in range(0, N // 2, 4):
    row = []
    for j in range(k, k + 4):
        a = 2 * math.pi * j / N
        row.append("{%s, %s}," % (literal(math.cos(a)), literal(-math.sin(a))))
    print("    " + " ".join(row))
print("};")
