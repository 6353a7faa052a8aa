#!/usr/bin/env python3
"""Writes the game-audio page's demo sound, "Vorn30\\3D_Helicopter.wav": a helicopter passing by,
mono, 16-bit, 48000 Hz, 3.5 seconds (the page's player plays files in that form).

usage: make_demo_sound.py <output folder>

The sound is built from its parts so that it reads as a helicopter on any speaker: the main rotor's
blade slaps (bursts of band-limited noise at the blade-pass rate), the tail rotor's faster buzz, the
turbine's whine, and a level that swells and fades as the machine flies past."""
import math
import os
import random
import struct
import sys

RATE = 48000
SECONDS = 3.5
PEAK = 20000
BLADE_PASS_HZ = 17.0    # four blades at 255 rpm
TAIL_HZ = 86.0
TURBINE_HZ = 1480.0


def lowpass(values, cutoff):
    """One-pole low-pass: turns white noise into the thud of a blade."""
    a = math.exp(-2 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for v in values:
        y = (1 - a) * v + a * y
        out.append(y)
    return out


def samples():
    n = int(RATE * SECONDS)
    rnd = random.Random(1125)
    thud = lowpass([rnd.uniform(-1, 1) for _ in range(n)], 420.0)
    hiss = [rnd.uniform(-1, 1) for _ in range(n)]
    out = []
    for i in range(n):
        t = i / RATE
        # Each blade slap rises fast and dies away before the next.
        phase = (t * BLADE_PASS_HZ) % 1.0
        slap = math.exp(-phase * 9.0) * (1.0 - math.exp(-phase * 400.0))
        tail = 0.5 + 0.5 * math.sin(2 * math.pi * TAIL_HZ * t)
        v = 3.2 * thud[i] * slap
        v += 0.10 * hiss[i] * tail
        v += 0.06 * math.sin(2 * math.pi * TURBINE_HZ * t + 0.8 * math.sin(2 * math.pi * 0.7 * t))
        # Flying past: loudest a little after the middle, never silent.
        swell = 0.35 + 0.65 * math.exp(-((t - 1.9) / 1.0) ** 2)
        fade = min(1.0, t / 0.05, (SECONDS - t) / 0.05)
        out.append(v * swell * fade)
    peak = max(abs(v) for v in out) or 1.0
    return [int(round(PEAK * v / peak)) for v in out]


def wave_image(frames):
    data = struct.pack('<%dh' % len(frames), *frames)
    fmt = struct.pack('<HHIIHH', 1, 1, RATE, RATE * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    with open(os.path.join(argv[1], '3D_Helicopter.wav'), 'wb') as f:
        f.write(wave_image(samples()))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
