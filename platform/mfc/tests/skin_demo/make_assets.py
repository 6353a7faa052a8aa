#!/usr/bin/env python3
"""Writes the skin demo's resource files (icon, cursor, bitmap, sound) into a folder."""
import math
import os
import struct
import sys


def dib32(size, pixel):
    """A 32-bit icon image: header of twice the height, bottom-up colour rows, then the AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(struct.pack('<I', pixel(x, y)) for y in reversed(range(size)) for x in range(size))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray(mask_stride * size)
    for row, y in enumerate(reversed(range(size))):
        for x in range(size):
            if pixel(x, y) >> 24 == 0:
                mask[row * mask_stride + x // 8] |= 0x80 >> (x % 8)
    return header + rows + bytes(mask)


def disc(size):
    def pixel(x, y):
        r = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        return 0xFF2060E0 if r < size / 2 - 1 else 0
    return pixel


def group(kind, images):
    """An .ico (kind 1) or .cur (kind 2) file; each image (size, a, b, data)."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for size, a, b, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, a, b, len(data), offset + len(body))
        body += data
    return out + body


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) // 4 * 4
    rows = b''
    for y in reversed(range(height)):
        row = b''.join(struct.pack('<BBB', *reversed(pixel(x, y))) for x in range(width))
        rows += row + b'\0' * (stride - len(row))
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + 40 + len(rows), 0, 0, 14 + 40) + header + rows


def wav(samples):
    data = b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * 440 * i / 8000))) for i in range(samples))
    fmt = struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    files = {
        'app.ico': group(1, [(32, 1, 32, dib32(32, disc(32))), (16, 1, 32, dib32(16, disc(16)))]),
        # A cursor's planes and bit-count fields hold its hot spot.
        'hand.cur': group(2, [(32, 5, 2, dib32(32, lambda x, y: 0xFF000000 if x < 12 and y < 20 else 0))]),
        'logo.bmp': bmp24(40, 20, lambda x, y: (255, 200, 0) if (x // 10 + y // 10) % 2 == 0 else (0, 120, 40)),
        'click.wav': wav(400),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
