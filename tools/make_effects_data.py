#!/usr/bin/env python3
"""Makes the effects data file: the room filters of the headphone and two-speaker virtualisers.

Usage: tools/make_effects_data.py <output folder>

Writes, into the output folder:
  VtlFltr.dll          the data file every owner loads by default
  KessoFltr.dll        the same file under the name this board's analog device asks for
  effects_blocks.plain the 13 blocks back to back before scrambling (what the driver must hold
                       after loading; tests compare against it)

File layout: 24752 bytes the driver skips (a short text note, then zeros), then 13 blocks back to
back, every byte XOR-ed with (KEY[i % 29] + i // 29) % 256, i counted from the first byte of block 0.

Block layout (little-endian): u8 format 2, u32 size (header included), u16/u8/u8 reserved, u8 key,
u8 rate code, u8 presence mask, u8 maximum width, u8 scale exponent E, 5 x i16 tail send gains (Q14),
12 x i16 tail partition widths, 10 x i16 direct matrix (Q14), u8 reserved, i8 label length - 1,
the label, then the coefficient stream: chunks of 512 taps, each 32 groups of a 5-bit width w and
16 two's-complement values of min(w, maximum width) bits, LSB first; a value is
raw * 2^(w - m) * 2^-(E - 1). Chunk order: when presence bit 0 is set 24 tail chunks (left ear
partitions 0-11, right ear 0-11), then for each channel (left, centre, right, left surround,
right surround) whose presence bit is set (left and right share bit 1; centre 2; surrounds 3, 4)
left ear taps 0-511, 512-1023, right ear taps 0-511, 512-1023. The virtualiser's convolution
plays the decoded taps at unit gain; the tail chunk j holds taps 1024 + 512 j onwards.

The thirteen blocks (key = headphone room or two-speaker mode; rate code 0 = 48000 Hz,
1 = 44100 Hz, 255 = any rate, designed at 48000 Hz):
   0  key 1 @ 48000  headphones, small studio room (the block every virtualiser starts with)
   1  key 2 @ 48000  headphones, living room
   2  key 3 @ 48000  headphones, concert hall
   3  key 5 @ 48000  two speakers close together (+-10 deg), surrounds and fronts widened
   4  key 6 @ 48000  two speakers at +-30 deg, surrounds virtualised, small room
   5-9               the same five at 44100 Hz
  10  key 0 @ any    headphones without room: the direct 5-to-2 matrix only
  11  key 4 @ any    two speakers without virtualisation: the direct matrix only
  12  key 1 @ any    the small studio for every other rate

The models are deliberately simple. Each virtual loudspeaker reaches each ear through a spherical
head: an interaural delay after Woodworth's formula and the one-pole/one-zero head-shadow filter of
Brown and Duda (head radius 8.75 cm); sources behind the head lose some treble (first-order
low-pass at 8 kHz). A room adds four first-order reflections per loudspeaker (floor, near and far
side wall, front/back wall), each a head-filtered arrival from its mirrored direction, dulled by a
wall low-pass, inside the 1024-tap early part; and a late tail of exponentially decaying
decorrelated noise per ear whose bandwidth shrinks partition by partition. Every tail partition
is written with the full width (256 bins at each end): a narrower width makes the virtualiser drop
bins of the partition, which no longer plays the decoded taps exactly. The two-speaker blocks pass the binaural pair of each
virtual source through a first-order crosstalk canceller (series of the inverse of the 2 x 2
speaker-to-ear matrix, crosstalk path = head shadow and interaural delay of the real speakers).
Noise comes from a fixed linear congruential generator, so the file is the same on every build.
"""
import math
import struct
import sys
from pathlib import Path

KEY = b"Klevra room filters: 13 sets!"
DATA_OFFSET = 24752
CHUNK = 512
EARLY_TAPS = 2 * CHUNK
TAIL_PARTITIONS = 12
FULL_WIDTHS = (256,) * TAIL_PARTITIONS
MAX_WIDTH = 16
SCALE_EXPONENT = 20  # 2^-19 steps for quiet groups; loud groups keep 16 significant bits
RATE_CODES = {0: 48000, 1: 44100, 255: 48000}
SPEED_OF_SOUND = 343.0
HEAD_RADIUS = 0.0875
BASE_DELAY = 12  # samples before the earliest arrival, room for the fractional-delay kernel

# Channel order of the block: left, centre, right, left surround, right surround.
SPEAKER_AZIMUTHS = (-30.0, 0.0, 30.0, -110.0, 110.0)
CHANNEL_BITS = (2, 4, 2, 8, 16)
# ITU-R BS.775 stereo fold-down (left, right gain per channel), used by the matrix-only keys.
DOWNMIX = ((1.0, 0.0), (0.7071, 0.7071), (0.0, 1.0), (0.7071, 0.0), (0.0, 0.7071))

ROOMS = {
    # name: reflection delays (ms) and gains (floor, near wall, far wall, front/back wall),
    # wall low-pass (Hz), RT60 (s), direct-to-reverberant ratio (dB), and per tail partition the
    # bandwidth of its noise (in bins of 256 at each end of the spectrum)
    "small": dict(delays=(1.9, 3.2, 5.7, 8.1), gains=(0.45, 0.40, 0.28, 0.30), wall=9000.0,
                  rt60=0.30, drr=12.0,
                  bands=(256, 240, 224, 192, 160, 128, 112, 96, 80, 64, 48, 32)),
    "living": dict(delays=(3.1, 5.3, 9.6, 12.8), gains=(0.50, 0.45, 0.33, 0.32), wall=7000.0,
                   rt60=0.50, drr=8.0,
                   bands=(256, 256, 240, 224, 192, 176, 160, 144, 128, 112, 96, 80)),
    "hall": dict(delays=(5.4, 9.7, 13.9, 18.2), gains=(0.55, 0.50, 0.42, 0.40), wall=5000.0,
                 rt60=1.10, drr=4.0,
                 bands=(256, 256, 256, 240, 224, 208, 192, 176, 160, 144, 128, 112)),
    "speaker": dict(delays=(2.4, 4.1, 7.0, 9.5), gains=(0.30, 0.25, 0.18, 0.18), wall=8000.0,
                    rt60=0.25, drr=14.0,
                    bands=(256, 224, 192, 160, 128, 112, 96, 80, 64, 48, 32, 16)),
}


class Noise:
    """32-bit linear congruential generator: uniform values in [-1, 1)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def add_delayed_impulse(h, delay, gain):
    """Adds a Hann-windowed sinc impulse of 16 taps centred on a fractional delay."""
    base = math.floor(delay)
    for n in range(base - 7, base + 9):
        if 0 <= n < len(h):
            x = n - delay
            sinc = 1.0 if abs(x) < 1e-12 else math.sin(math.pi * x) / (math.pi * x)
            window = 0.5 * (1.0 + math.cos(math.pi * x / 8.0)) if abs(x) < 8.0 else 0.0
            h[n] += gain * sinc * window


def one_pole_lowpass(h, cutoff, rate):
    a = math.exp(-2.0 * math.pi * min(cutoff, 0.45 * rate) / rate)
    out, y = [], 0.0
    for x in h:
        y = (1.0 - a) * x + a * y
        out.append(y)
    return out


def head_shadow(h, incidence, rate):
    """Brown-Duda head shadow for an ear that sees the source at `incidence` degrees off its axis:
    H(s) = (2 w0 + alpha s) / (2 w0 + s), w0 = c / a, bilinear transform."""
    alpha = 1.05 + 0.95 * math.cos(math.radians(incidence) / math.radians(150.0) * math.pi)
    w0 = SPEED_OF_SOUND / HEAD_RADIUS
    k = 2.0 * rate
    b0 = (2.0 * w0 + alpha * k) / (2.0 * w0 + k)
    b1 = (2.0 * w0 - alpha * k) / (2.0 * w0 + k)
    a1 = (2.0 * w0 - k) / (2.0 * w0 + k)
    out, x1, y1 = [], 0.0, 0.0
    for x in h:
        y = b0 * x + b1 * x1 - a1 * y1
        out.append(y)
        x1, y1 = x, y
    return out


def ear_incidence(azimuth, ear):
    """Angle (0-180 degrees) between a horizontal source direction and the ear's axis (ear -90 or +90)."""
    d = abs((azimuth - ear + 180.0) % 360.0 - 180.0)
    return d


def ear_delay(incidence):
    """Woodworth's arrival time at one ear relative to the head centre, plus a / c so it is >= 0."""
    t = math.radians(incidence)
    ac = HEAD_RADIUS / SPEED_OF_SOUND
    extra = -ac * math.cos(t) if t < math.pi / 2 else ac * (t - math.pi / 2)
    return ac + extra


def hrir(azimuth, ear, rate, length, delay=0.0, gain=1.0):
    """One ear's response to a source at `azimuth` degrees (0 front, positive right)."""
    incidence = ear_incidence(azimuth, ear)
    h = [0.0] * length
    add_delayed_impulse(h, BASE_DELAY + delay + ear_delay(incidence) * rate, gain)
    h = head_shadow(h, incidence, rate)
    if abs(azimuth) > 90.0:
        h = one_pole_lowpass(h, 8000.0, rate)
    return h


def add_into(target, source, gain=1.0):
    for i, v in enumerate(source):
        target[i] += gain * v


def convolve(a, b, length):
    """Linear convolution truncated to `length` taps (b is the short or sparse one)."""
    out = [0.0] * length
    for j, bj in enumerate(b):
        if bj == 0.0 or j >= length:
            continue
        for i in range(length - j):
            out[i + j] += a[i] * bj
    return out


def reflections(azimuth, params):
    """(direction, delay ms, gain) of the floor, near-wall, far-wall and front/back-wall
    reflections, from their mirrored directions; the centre loudspeaker sees both side walls alike."""
    d, g = params["delays"], params["gains"]
    if azimuth == 0.0:
        return ((0.0, d[0], g[0]), (-70.0, d[1], g[1]), (70.0, d[1], g[1]), (180.0, d[3], g[3]))
    side = 1.0 if azimuth > 0.0 else -1.0
    return ((azimuth, d[0], g[0]), (side * 75.0, d[1], g[1]), (-side * 60.0, d[2], g[2]),
            (side * 180.0 - azimuth, d[3], g[3]))


def binaural_early(azimuth, room, rate, gain):
    """Left and right ear responses (EARLY_TAPS each) of one virtual loudspeaker in a room."""
    ears = []
    for ear in (-90.0, 90.0):
        h = hrir(azimuth, ear, rate, EARLY_TAPS, gain=gain)
        if room is not None:
            params = ROOMS[room]
            for direction, delay_ms, g in reflections(azimuth, params):
                r = hrir(direction, ear, rate, EARLY_TAPS, delay=delay_ms * 1e-3 * rate, gain=gain * g)
                add_into(h, one_pole_lowpass(r, params["wall"], rate))
        ears.append(h)
    return ears


def crosstalk_cancel(left, right, speaker_angle, rate, strength):
    """Speaker feeds that present the binaural pair (left, right) at the ears of a listener in front
    of two loudspeakers at +-speaker_angle: C = (I - X)^-1 for the symmetric 2 x 2 path matrix
    [[1, X], [X, 1]], taken as (1 + X^2 + X^4) [[1, -X], [-X, 1]]."""
    near = ear_delay(ear_incidence(speaker_angle, 90.0))
    far = ear_delay(ear_incidence(-speaker_angle, 90.0))
    # Crosstalk path relative to the direct one: the interaural delay, a gain and the shadow's
    # low-pass (the kernel's taps before time 0 are dropped; they are below 3 % of its peak).
    x = [0.0] * 96
    add_delayed_impulse(x, (far - near) * rate, strength)
    x = one_pole_lowpass(x, 2500.0, rate)
    x2 = convolve(x, x, len(x))
    x4 = convolve(x2, x2, len(x))
    series = [0.0] * len(x)
    series[0] = 1.0
    add_into(series, x2)
    add_into(series, x4)
    feed_left = [a - b for a, b in zip(left, convolve(right, x, EARLY_TAPS))]
    feed_right = [a - b for a, b in zip(right, convolve(left, x, EARLY_TAPS))]
    return convolve(feed_left, series, EARLY_TAPS), convolve(feed_right, series, EARLY_TAPS)


def direct_pair(left_gain, right_gain):
    left = [0.0] * EARLY_TAPS
    right = [0.0] * EARLY_TAPS
    add_delayed_impulse(left, BASE_DELAY, left_gain)
    add_delayed_impulse(right, BASE_DELAY, right_gain)
    return left, right


def speaker_early(mode, rate, gain):
    """Early responses of the five channels for a two-speaker mode (5: close speakers, 6: +-30 deg)."""
    speaker_angle = 10.0 if mode == 5 else 30.0
    out = []
    for k, azimuth in enumerate(SPEAKER_AZIMUTHS):
        if k == 1:
            out.append(direct_pair(gain * 0.7071, gain * 0.7071))  # phantom centre
        elif k in (0, 2) and mode == 6:
            out.append(direct_pair(gain, 0.0) if k == 0 else direct_pair(0.0, gain))  # fronts in place
        else:
            left, right = binaural_early(azimuth, "speaker" if mode == 6 else None, rate, gain)
            out.append(crosstalk_cancel(left, right, speaker_angle, rate, 0.6))
    return out


def tail(room, rate, seed, direct_energy):
    """Late tail per ear: 12 partitions of decaying, progressively darker noise, faded out over the
    last partition, scaled so that its energy is the direct energy less the room's DRR."""
    params = ROOMS[room]
    ears = []
    for ear in range(2):
        noise = Noise(seed * 2 + ear + 1)
        taps, y = [], 0.0
        for j, width in enumerate(params["bands"]):
            cutoff = 0.8 * (width / 256.0) * rate / 2.0
            a = math.exp(-2.0 * math.pi * min(cutoff, 0.45 * rate) / rate)
            for n in range(CHUNK):
                t = (EARLY_TAPS + j * CHUNK + n) / rate
                y = (1.0 - a) * noise.next() + a * y
                fade = 1.0
                if j == TAIL_PARTITIONS - 1:
                    fade = 0.5 * (1.0 + math.cos(math.pi * n / CHUNK))
                taps.append(y * 10.0 ** (-3.0 * t / params["rt60"]) * fade)
        ears.append(taps)
    energy = sum(v * v for ear in ears for v in ear) / 2.0
    scale = math.sqrt(direct_energy * 10.0 ** (-params["drr"] / 10.0) / energy)
    return [[v * scale for v in ear] for ear in ears]


class BitWriter:
    """Little-endian bit stream: a field's least significant bit goes first, into the lowest free
    bit of the current byte."""

    def __init__(self):
        self.data = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, width):
        self.acc |= (value & ((1 << width) - 1)) << self.count
        self.count += width
        while self.count >= 8:
            self.data.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def finish(self):
        if self.count:
            self.data.append(self.acc & 0xFF)
            self.acc = self.count = 0
        return self.data


def encode_chunk(writer, taps):
    """32 groups of 16: the smallest width whose values hold every tap of the group."""
    assert len(taps) == CHUNK
    unit = 2.0 ** (SCALE_EXPONENT - 1)
    for g in range(0, CHUNK, 16):
        group = taps[g:g + 16]
        peak = max(abs(v) for v in group) * unit
        for w in range(max(0, math.ceil(math.log2(peak + 1.0)) - 1), 32):
            m = min(w, MAX_WIDTH)
            raw = [math.floor(v * unit / 2.0 ** (w - m) + 0.5) for v in group]
            if m == 0:
                fits = all(r == 0 for r in raw)
            else:
                fits = all(-(1 << (m - 1)) <= r < (1 << (m - 1)) for r in raw)
            if fits:
                break
        else:
            raise ValueError("coefficient too large for the stream")
        writer.put(w, 5)
        for r in raw:
            writer.put(r, m)


def q14(x):
    return max(-32768, min(32767, math.floor(x * 16384.0 + 0.5)))


def make_block(key, rate_code, label, send_gains, widths, tail_ears, early):
    """early: five (left, right) pairs or None per channel; tail_ears: (left, right) or None."""
    presence = 1 if tail_ears is not None else 0
    for k, pair in enumerate(early):
        if pair is not None:
            presence |= CHANNEL_BITS[k]
    writer = BitWriter()
    if tail_ears is not None:
        for ear in tail_ears:
            for j in range(TAIL_PARTITIONS):
                encode_chunk(writer, ear[j * CHUNK:(j + 1) * CHUNK])
    for k, pair in enumerate(early):
        if pair is None:
            continue
        # Left and right share a presence bit: both are written when it is set.
        for ear in pair:
            encode_chunk(writer, ear[:CHUNK])
            encode_chunk(writer, ear[CHUNK:EARLY_TAPS])
    label_bytes = label.encode("ascii")
    assert 1 <= len(label_bytes) <= 68
    body = bytearray()
    body += bytes([presence, MAX_WIDTH, SCALE_EXPONENT])
    body += struct.pack("<5h", *(q14(g) for g in send_gains))
    body += struct.pack("<12h", *widths)
    body += struct.pack("<10h", *(q14(g) for pair in DOWNMIX for g in pair))
    body += bytes([0])
    body += struct.pack("<b", len(label_bytes) - 1) + label_bytes
    body += writer.finish()
    size = 11 + len(body)
    header = struct.pack("<BIHBBBB", 2, size, 0, 0, 0, key, rate_code)
    return header + bytes(body)


def headphone_block(key, rate_code, room, seed):
    rate = RATE_CODES[rate_code]
    gain = 0.5
    early = [binaural_early(az, room, rate, gain) for az in SPEAKER_AZIMUTHS]
    sends = (0.5, 0.35, 0.5, 0.6, 0.6)
    # The tail is driven by the sum of the sends; its energy follows one loudspeaker's direct sound.
    tail_ears = tail(room, rate, seed, gain * gain)
    label = {"small": "Headphones: small studio", "living": "Headphones: living room",
             "hall": "Headphones: concert hall"}[room]
    rate_text = "any rate (made for 48000 Hz)" if rate_code == 255 else f"{rate} Hz"
    return make_block(key, rate_code, f"{label}, {rate_text}", sends, FULL_WIDTHS, tail_ears, early)


def speaker_block(mode, rate_code, seed):
    rate = RATE_CODES[rate_code]
    gain = 0.7
    early = speaker_early(mode, rate, gain)
    if mode == 6:
        tail_ears = tail("speaker", rate, seed, gain * gain)
        return make_block(mode, rate_code, f"Speakers at 30 deg: virtual surround, small room, {rate} Hz",
                          (0.3, 0.2, 0.3, 0.45, 0.45), FULL_WIDTHS, tail_ears, early)
    return make_block(mode, rate_code, f"Speakers close together: wide virtual surround, {rate} Hz",
                      (0, 0, 0, 0, 0), (0,) * TAIL_PARTITIONS, None, early)


def matrix_block(key, label):
    return make_block(key, 255, label, (0, 0, 0, 0, 0), (0,) * TAIL_PARTITIONS, None, [None] * 5)


def blocks():
    out = []
    for index, rate_code in ((0, 0), (5, 1)):
        out.append(headphone_block(1, rate_code, "small", index + 0))
        out.append(headphone_block(2, rate_code, "living", index + 1))
        out.append(headphone_block(3, rate_code, "hall", index + 2))
        out.append(speaker_block(5, rate_code, index + 3))
        out.append(speaker_block(6, rate_code, index + 4))
    out.append(matrix_block(0, "Headphones without room: stereo fold-down"))
    out.append(matrix_block(4, "Speakers without virtualisation: stereo fold-down"))
    out.append(headphone_block(1, 255, "small", 12))
    return out


def scramble(data):
    return bytes(b ^ ((KEY[i % len(KEY)] + i // len(KEY)) & 0xFF) for i, b in enumerate(data))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    assert len(KEY) == 29
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    plain = b"".join(blocks())
    note = (b"Klevra effects data: room filters of the headphone and two-speaker virtualisers.\r\n"
            b"Made by tools/make_effects_data.py. The driver reads from byte 24752 on.\r\n")
    data = note + bytes(DATA_OFFSET - len(note)) + scramble(plain)
    for name in ("VtlFltr.dll", "KessoFltr.dll"):
        (folder / name).write_bytes(data)
    (folder / "effects_blocks.plain").write_bytes(plain)


if __name__ == "__main__":
    main()
