#!/usr/bin/env python3
"""Writes the application-mode preset files ("AppMode\\<name>.dat") in the archive form of the
control panel's parameter record (version 15): one file per mode and speaker configuration, and
one Hi-Fi file for every configuration.

usage: make_app_mode_presets.py <output folder>
"""
import os
import struct
import sys

VERSION = 15
DB = 65536  # 16.16 fixed-point decibels

# Speaker configuration: file suffix, speaker code.
SPEAKERS = (('Headphone', 1), ('2CH', 4), ('4CH', 5), ('6CH', 6), ('8CH', 7))

# Equaliser curves, whole dB, band 1 (31 Hz) first; band 6 is 1 kHz.
CURVES = {
    'DVD': (5, 4, 2, 0, 1, 2, 2, 1, 0, -1),    # weight under explosions, clear dialogue
    'Music': (4, 3, 1, 0, -1, -1, 0, 1, 3, 4),  # a gentle loudness curve
    'Game': (2, 3, 0, -2, 2, 6, 5, 3, 1, 0),    # footsteps and voices forward
}


def record(spk, **fields):
    """The record's fields in file order; anything not given is 0 (off)."""
    f = dict(env_enable=0, env_mode=1, env_size=1, eq_enable=0, eq_preset=0, bands=(0,) * 10,
             dh_enable=0, dh_room=3, pl_enable=0, pl_mode=0, vs_enable=0, vs_mode=5, dts_enable=0,
             dts_mode=0, shift=0)
    f.update(fields)
    # A room without the switch would turn the reverb on anyway: an unused room reads "off" (28),
    # as in a file the panel saves.
    if not f['env_enable']:
        f['env_mode'] = 28
    out = bytearray()
    i = lambda *v: out.extend(struct.pack('<%di' % len(v), *v))
    fl = lambda *v: out.extend(struct.pack('<%df' % len(v), *v))
    i(VERSION)
    out.append(0)  # device id: empty text
    i(spk, 0, f['shift'])
    fl(0.0, 0.0, 0.0)  # listener
    fl(*([0.0] * 24))  # virtual speakers
    i(f['env_enable'], f['env_mode'], f['env_size'], f['eq_enable'], f['eq_preset'])
    i(*[b * DB for b in f['bands']])
    i(0, 0, 0, 0, 0)  # karaoke and its reserved words
    i(0, 0, 0, 0)  # microphone effect
    i(f['dh_enable'], f['dh_room'])
    i(0, 0)  # effect unit A
    i(f['dts_enable'], f['dts_mode'])
    fl(0.5)  # DTS Neo centre gain
    i(0)  # DTS Neo dimension
    i(f['pl_enable'], f['pl_mode'], 3, 3, 0)  # Pro Logic IIx: switch, mode, width, dimension, panorama
    i(f['vs_enable'], f['vs_mode'])
    i(0, 0)  # effect unit B
    i(0, 0)  # bass
    i(*([0] * 8))  # reserved
    i(*([0] * 8))  # speaker levels
    i(*([0] * 9))  # reserved
    i(0)  # reserved word
    out.append(0)  # second text: empty
    return bytes(out)


def presets():
    for suffix, spk in SPEAKERS:
        headphone, two = spk == 1, spk == 4
        many = not headphone and not two
        # Movie: Dolby Headphone on headphones, the virtual speaker on two, Pro Logic IIx
        # (movie mode) to fill more.
        yield 'DVD' + suffix, record(spk, eq_enable=1, bands=CURVES['DVD'], dh_enable=int(headphone),
                                     vs_enable=int(two), pl_enable=int(many), pl_mode=1)
        # Music: the curve and, to fill more speakers, Pro Logic IIx in music mode.
        yield 'Music' + suffix, record(spk, eq_enable=1, bands=CURVES['Music'], pl_enable=int(many), pl_mode=2)
        # Game: the curve that brings steps and voices forward; with more speakers, a small room.
        yield 'Game' + suffix, record(spk, eq_enable=1, bands=CURVES['Game'], env_enable=int(many), env_mode=12,
                                      env_size=1)
    # Hi-Fi: the signal as it is.
    yield 'Hifi', record(0)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in presets():
        with open(os.path.join(folder, name + '.dat'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
