"""Writes the speaker test's built-in sounds: one short tone per speaker (mono, 16-bit,
8000 Hz) and a two-second noise (mono, 16-bit, 48000 Hz), each a canonical 44-byte RIFF/WAVE
image followed by an INFO list naming it.

    make_test_sounds.py <output folder>

Each speaker has its own pitch, so that a listener (or a test) can tell them apart; the
low-frequency channel gets a low hum."""
import math
import os
import random
import struct
import sys

# name, data bytes, rate, pitch in Hz (0: noise), title
SOUNDS = (
    ('spk_front_left.wav', 18432, 8000, 440.0, 'Front left'),
    ('spk_front_right.wav', 18976, 8000, 494.0, 'Front right'),
    ('spk_center.wav', 9072, 8000, 523.0, 'Centre'),
    ('spk_bass.wav', 12864, 8000, 62.5, 'Subwoofer'),
    ('spk_back_left.wav', 30528, 8000, 587.0, 'Back left'),
    ('spk_back_right.wav', 24480, 8000, 659.0, 'Back right'),
    ('spk_side_left.wav', 20608, 8000, 698.0, 'Side left'),
    ('spk_side_right.wav', 20192, 8000, 784.0, 'Side right'),
    ('spk_noise.wav', 192000, 48000, 0.0, 'Noise'),
)

AMPLITUDE = 12000
FADE_S = 0.004


def envelope(i, n, rate):
    fade = max(1, int(FADE_S * rate))
    return min(1.0, (i + 1) / fade, (n - i) / fade)


def samples(n, rate, pitch, seed):
    rnd = random.Random(seed)
    out = []
    for i in range(n):
        t = i / rate
        if pitch == 0.0:
            v = rnd.uniform(-1.0, 1.0) * 0.6
        else:
            # A touch of the octave makes the tone rounder than a bare sine.
            v = math.sin(2 * math.pi * pitch * t) + 0.25 * math.sin(4 * math.pi * pitch * t)
            v /= 1.25
        out.append(int(round(AMPLITUDE * v * envelope(i, n, rate))))
    return out


def wave_image(data_bytes, rate, pitch, title, seed):
    frames = samples(data_bytes // 2, rate, pitch, seed)
    data = struct.pack('<%dh' % len(frames), *frames)
    data += b'\0' * (data_bytes - len(data))
    text = title.encode('ascii') + b'\0'
    if len(text) % 2:
        text += b'\0'
    info = b'INFO' + b'INAM' + struct.pack('<I', len(text)) + text
    info_chunk = b'LIST' + struct.pack('<I', len(info)) + info
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', data_bytes) + data
    body += info_chunk
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for seed, (name, size, rate, pitch, title) in enumerate(SOUNDS):
        with open(os.path.join(argv[1], name), 'wb') as f:
            f.write(wave_image(size, rate, pitch, title, seed))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
