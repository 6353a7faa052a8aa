#!/usr/bin/env python3
# Prints the rows of MatrixRateTable for the rates whose constants are designed here (32, 64,
# 88.2, 96, 176.4 and 192 kHz); the 44.1 and 48 kHz rows are the tuned originals, held in
# matrix_decoder_tables.cpp as they stand. Every row follows the design of those two:
#   surround low-pass: RBJ low-pass at 7 kHz, Q 1/sqrt(2), unity DC gain;
#   detection low-pass: RBJ low-pass at 13466.007 Hz, Q 0.71773912, flat gain 0.5;
#   detection weighting: bilinear transform (no pre-warp) of s (s + 4029.1228) /
#     ((s + 495.13697) (s + 11798.449)), unity gain at half the sample rate;
#   shelf: first order, pole at 3493.6 Hz (pre-warped), unity DC gain, 0.5771 at half the rate;
#   envelope: 0.8 s; smoothing: 2.5 ms per update of eight samples; trim step 0.016053 per
#   second; trim hold 60 s of updates; look-ahead 5 ms in interleaved entries, even.
# Coefficients are a1, a2, b0, b1, b2 for y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
# Run from this folder: python3 matrix_rate_tables.py
import math

RATES = (32000, 64000, 88200, 96000, 176400, 192000)


def rbj_lowpass(f0, q, gain, fs):
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2 * q)
    a0 = 1 + alpha
    b = (1 - math.cos(w0)) / 2
    return (-2 * math.cos(w0) / a0, (1 - alpha) / a0, gain * b / a0, gain * 2 * b / a0, gain * b / a0)


def weighting(fs):
    c = 2.0 * fs
    wz, wp1, wp2 = 4029.1228, 495.13697, 11798.449
    # numerator (c(1-u) )(c(1-u) + wz(1+u)), u = z^-1; denominator likewise with the poles
    def quad(p, q):
        # (p0 + p1 u)(q0 + q1 u)
        return (p[0] * q[0], p[0] * q[1] + p[1] * q[0], p[1] * q[1])
    num = quad((c, -c), (c + wz, wz - c))
    den = quad((c + wp1, wp1 - c), (c + wp2, wp2 - c))
    return (den[1] / den[0], den[2] / den[0], num[0] / den[0], num[1] / den[0], num[2] / den[0])


def shelf(fs):
    t = math.tan(math.pi * 3493.6 / fs)
    p = (1 - t) / (1 + t)
    # g (1 - q) = 1 - p and g (1 + q) = 0.5771 (1 + p)
    lo, hi = 1 - p, 0.5771 * (1 + p)
    g = (lo + hi) / 2
    q = (hi - lo) / (2 * g)
    return (-p, g, -g * q)


def row(fs):
    kd = math.exp(-8 / (0.0025 * fs))
    w = 1 / (0.8 * fs)
    return {
        "surround": rbj_lowpass(7000.0, 1 / math.sqrt(2), 1.0, fs),
        "lowpass": rbj_lowpass(13466.007, 0.71773912, 0.5, fs),
        "weighting": weighting(fs),
        "shelf": shelf(fs),
        "envelope": (w, 1 - w),
        "smoothing": (1 - kd, kd),
        "step": 0.0160530 * 8 / fs,
        "hold": int(7.5 * fs),
        "delay": (10 * fs // 1000) // 2 * 2,
    }


def fmt(values):
    return ", ".join("%.10g" % v for v in values)


for fs in RATES:
    r = row(fs)
    print("    // %d Hz" % fs)
    print("    {{%s},\n     {%s},\n     {%s},\n     {%s},\n     {%s},\n     {%s},\n     %.17g, %d, %d},"
          % (fmt(r["surround"]), fmt(r["lowpass"]), fmt(r["weighting"]), fmt(r["shelf"]), fmt(r["envelope"]),
             fmt(r["smoothing"]), r["step"], r["hold"], r["delay"]))
