#!/usr/bin/env python3
# Prints the two FIR tables of echo_canceller_tables.cpp.
#   rate filter (71 taps, 48 kHz): sinc low-pass at a sixth of the rate, gain 1/3, Kaiser window
#     beta 5; every third tap from the centre is zero, so the polyphase interpolator reuses it;
#   high-pass (201 taps, 16 kHz): unit impulse minus a sinc low-pass at 165.8 Hz under a Kaiser
#     window beta 2 (about -28 dB at DC, -9 dB at 150 Hz, -1.8 dB at 200 Hz, flat above 300 Hz).
# Run from this folder: python3 echo_canceller_tables.py
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine"))
from bessel_window import bessel_i0  # noqa: E402


def kaiser(n, length, beta):
    middle = (length - 1) / 2
    r = (n - middle) / middle
    return bessel_i0(beta * math.sqrt(max(0.0, 1 - r * r))) / bessel_i0(beta)


def sinc(x):
    return 1.0 if x == 0 else math.sin(math.pi * x) / (math.pi * x)


def rate_filter():
    return [0.0 if (n - 35) % 3 == 0 and n != 35 else sinc((n - 35) / 3) / 3 * kaiser(n, 71, 5.0)
            for n in range(71)]


def high_pass():
    f = 2 * 165.8 / 16000
    taps = [-f * sinc(f * (n - 100)) * kaiser(n, 201, 2.0) for n in range(201)]
    taps[100] += 1.0
    return taps


def literal(t):
    text = f"{t:.9g}"
    return text + ("f" if "." in text or "e" in text else ".0f")


def show(name, taps):
    print(f"const float {name}[{len(taps)}] = {{")
    for i in range(0, len(taps), 6):
        print("    " + " ".join(literal(t) + "," for t in taps[i:i + 6]))
    print("};")


show("kAecRateFilter", rate_filter())
show("kAecHighPass", high_pass())
