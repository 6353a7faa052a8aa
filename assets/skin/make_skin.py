"""Draws the control panel's skin: every image the program's windows name, at the sizes their
layouts give them, for the default skin and the board folders "SorvaUI" and "Trusk", the window
masks, the two layout files and the program's pointing-hand cursor.

    make_skin.py <skin folder> <resource folder>

The look: a dark graphite panel with soft gradients, rounded shapes and one accent colour per
style (cyan for the default skin, red for Sorva, amber for Trusk)."""
import math
import os
import struct
import sys

import cairo
from PIL import Image

PI = math.pi

# ---- Palette ---------------------------------------------------------------------------------

ACCENTS = {'default': (0.18, 0.72, 0.92), 'sorva': (0.91, 0.26, 0.24), 'trusk': (0.96, 0.64, 0.20)}
BODY_TOP = (0.17, 0.19, 0.23)
BODY_BOTTOM = (0.10, 0.11, 0.14)
INSET = (0.06, 0.07, 0.09)
EDGE = (0.32, 0.35, 0.41)
TEXT = (0.86, 0.88, 0.91)
DIM = (0.48, 0.51, 0.56)
PAPER_INK = (0.12, 0.13, 0.16)  # text on the light sheet of the information dialogs
FONT = 'DejaVu Sans'


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def lighter(c, t):
    return mix(c, (1, 1, 1), t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


# ---- Files -----------------------------------------------------------------------------------

def new(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def ensure_folder(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)


def to_pil(surface):
    w, h = surface.get_width(), surface.get_height()
    surface.flush()
    img = Image.frombuffer('RGBA', (w, h), bytes(surface.get_data()), 'raw', 'BGRa',
                           surface.get_stride(), 1)
    return img


def save(surface, path):
    ensure_folder(path)
    if path.lower().endswith('.jpg'):
        img = to_pil(surface)
        flat = Image.new('RGB', img.size, (0, 0, 0))
        flat.paste(img, mask=img.split()[3])
        flat.save(path, 'JPEG', quality=92)
    elif path.lower().endswith('.bmp'):
        to_pil(surface).convert('RGB').save(path, 'BMP')
    else:
        surface.write_to_png(path)


def write_mask(path, w, h, shape):
    """A 24-bit mask: black where the window is, pure white where it is cut out."""
    s, cr = new(w, h)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_antialias(cairo.ANTIALIAS_NONE)
    shape(cr)
    cr.set_source_rgb(0, 0, 0)
    cr.fill()
    save(s, path)


# ---- Shapes ----------------------------------------------------------------------------------

def rounded(cr, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -PI / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, PI / 2)
    cr.arc(x + r, y + h - r, r, PI / 2, PI)
    cr.arc(x + r, y + r, r, PI, 3 * PI / 2)
    cr.close_path()


def vgrad(cr, y0, y1, top, bottom, alpha=1.0):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, *top, alpha)
    g.add_color_stop_rgba(1, *bottom, alpha)
    cr.set_source(g)


def text(cr, s, x, y, size, colour, bold=False, align='left', alpha=1.0):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    ext = cr.text_extents(s)
    if align == 'center':
        x -= ext.x_advance / 2
    elif align == 'right':
        x -= ext.x_advance
    cr.move_to(x, y)
    cr.set_source_rgba(*colour, alpha)
    cr.show_text(s)


def inset_panel(cr, x, y, w, h, r=6, accent=None):
    rounded(cr, x, y, w, h, r)
    vgrad(cr, y, y + h, INSET, darker(BODY_BOTTOM, 0.2))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.6)
    cr.stroke()
    rounded(cr, x + 0.5, y + h - 1.5, w - 1, 1, 0)
    cr.set_source_rgba(1, 1, 1, 0.05)
    cr.fill()
    if accent:
        cr.rectangle(x + r, y, w - 2 * r, 1)
        cr.set_source_rgba(*accent, 0.35)
        cr.fill()


def body(cr, w, h, r, accent, header=26):
    rounded(cr, 0.5, 0.5, w - 1, h - 1, r)
    vgrad(cr, 0, h, BODY_TOP, BODY_BOTTOM)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgb(*EDGE)
    cr.stroke()
    # A faint diagonal brushing gives the surface some life.
    cr.save()
    rounded(cr, 1, 1, w - 2, h - 2, r)
    cr.clip()
    cr.set_line_width(1)
    for i in range(-h, w, 6):
        cr.move_to(i, 0)
        cr.line_to(i + h, h)
    cr.set_source_rgba(1, 1, 1, 0.012)
    cr.stroke()
    if header:
        g = cairo.LinearGradient(0, 0, 0, header)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.07)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        cr.set_source(g)
        cr.rectangle(0, 0, w, header)
        cr.fill()
        g = cairo.LinearGradient(0, 0, w, 0)
        g.add_color_stop_rgba(0, *accent, 0.0)
        g.add_color_stop_rgba(0.5, *accent, 0.9)
        g.add_color_stop_rgba(1, *accent, 0.0)
        cr.set_source(g)
        cr.rectangle(r, header, w - 2 * r, 1.5)
        cr.fill()
    cr.restore()


# ---- Glyphs ----------------------------------------------------------------------------------
# Each draws into the unit box (0..1) scaled by the caller, in the current source colour.

def g_close(cr):
    cr.move_to(0.25, 0.25); cr.line_to(0.75, 0.75)
    cr.move_to(0.75, 0.25); cr.line_to(0.25, 0.75)
    cr.stroke()


def g_minimize(cr):
    cr.move_to(0.25, 0.68); cr.line_to(0.75, 0.68)
    cr.stroke()


def g_info(cr):
    cr.arc(0.5, 0.5, 0.36, 0, 2 * PI); cr.stroke()
    cr.arc(0.5, 0.3, 0.05, 0, 2 * PI); cr.fill()
    cr.move_to(0.5, 0.44); cr.line_to(0.5, 0.72); cr.stroke()


def g_arrow_up(cr):
    cr.move_to(0.25, 0.62); cr.line_to(0.5, 0.36); cr.line_to(0.75, 0.62); cr.stroke()


def g_arrow_down(cr):
    cr.move_to(0.25, 0.38); cr.line_to(0.5, 0.64); cr.line_to(0.75, 0.38); cr.stroke()


def g_plus(cr):
    cr.move_to(0.2, 0.5); cr.line_to(0.8, 0.5); cr.move_to(0.5, 0.2); cr.line_to(0.5, 0.8); cr.stroke()


def g_minus(cr):
    cr.move_to(0.2, 0.5); cr.line_to(0.8, 0.5); cr.stroke()


def g_rotate(direction):
    def draw(cr):
        a0, a1 = (PI * 0.9, PI * 2.3) if direction > 0 else (PI * 0.7, PI * 2.1)
        cr.arc(0.5, 0.5, 0.3, a0, a1); cr.stroke()
        end = a1 if direction > 0 else a0
        x, y = 0.5 + 0.3 * math.cos(end), 0.5 + 0.3 * math.sin(end)
        t = end + direction * PI / 2
        cr.move_to(x + 0.16 * math.cos(t), y + 0.16 * math.sin(t))
        cr.line_to(x + 0.12 * math.cos(end), y + 0.12 * math.sin(end))
        cr.line_to(x - 0.12 * math.cos(end), y - 0.12 * math.sin(end))
        cr.close_path(); cr.fill()
    return draw


def g_rotate_auto(cr):
    g_rotate(1)(cr)
    cr.arc(0.5, 0.5, 0.08, 0, 2 * PI); cr.fill()


def g_rotate_free(cr):
    for a in range(8):
        t = a * PI / 4
        cr.arc(0.5 + 0.3 * math.cos(t), 0.5 + 0.3 * math.sin(t), 0.05, 0, 2 * PI); cr.fill()
    cr.arc(0.5, 0.5, 0.1, 0, 2 * PI); cr.fill()


def g_speaker(cr):
    cr.move_to(0.18, 0.4); cr.line_to(0.32, 0.4); cr.line_to(0.5, 0.24); cr.line_to(0.5, 0.76)
    cr.line_to(0.32, 0.6); cr.line_to(0.18, 0.6); cr.close_path(); cr.fill()
    cr.arc(0.5, 0.5, 0.16, -PI / 4, PI / 4); cr.stroke()
    cr.arc(0.5, 0.5, 0.28, -PI / 4, PI / 4); cr.stroke()


def g_headphone(cr):
    cr.arc(0.5, 0.55, 0.3, PI, 2 * PI); cr.stroke()
    rounded(cr, 0.15, 0.5, 0.14, 0.28, 0.05); cr.fill()
    rounded(cr, 0.71, 0.5, 0.14, 0.28, 0.05); cr.fill()


def g_music(cr):
    cr.arc(0.33, 0.72, 0.1, 0, 2 * PI); cr.fill()
    cr.arc(0.7, 0.64, 0.1, 0, 2 * PI); cr.fill()
    cr.move_to(0.42, 0.72); cr.line_to(0.42, 0.26); cr.line_to(0.79, 0.18); cr.line_to(0.79, 0.64)
    cr.stroke()


def g_movie(cr):
    rounded(cr, 0.16, 0.3, 0.5, 0.42, 0.06); cr.fill()
    cr.move_to(0.68, 0.44); cr.line_to(0.86, 0.32); cr.line_to(0.86, 0.7); cr.line_to(0.68, 0.58)
    cr.close_path(); cr.fill()


def g_game(cr):
    rounded(cr, 0.12, 0.34, 0.76, 0.36, 0.16); cr.stroke()
    cr.move_to(0.26, 0.52); cr.line_to(0.4, 0.52); cr.move_to(0.33, 0.45); cr.line_to(0.33, 0.59)
    cr.stroke()
    cr.arc(0.62, 0.48, 0.04, 0, 2 * PI); cr.fill()
    cr.arc(0.72, 0.56, 0.04, 0, 2 * PI); cr.fill()


def g_hifi(cr):
    cr.move_to(0.12, 0.5)
    for i in range(1, 41):
        x = 0.12 + 0.76 * i / 40
        cr.line_to(x, 0.5 - 0.26 * math.sin(i / 40 * 4 * PI) * (1 - abs(i - 20) / 24))
    cr.stroke()


def g_bolt(cr):
    cr.move_to(0.56, 0.12); cr.line_to(0.3, 0.54); cr.line_to(0.48, 0.54); cr.line_to(0.42, 0.88)
    cr.line_to(0.7, 0.44); cr.line_to(0.52, 0.44); cr.close_path(); cr.fill()


def g_disc(cr):
    cr.arc(0.5, 0.5, 0.34, 0, 2 * PI); cr.stroke()
    cr.arc(0.5, 0.5, 0.08, 0, 2 * PI); cr.fill()
    cr.arc(0.5, 0.5, 0.22, -PI / 3, 0); cr.stroke()


def g_keys(cr):
    rounded(cr, 0.14, 0.28, 0.72, 0.46, 0.05); cr.stroke()
    for i in range(1, 5):
        x = 0.14 + 0.72 * i / 5
        cr.move_to(x, 0.28); cr.line_to(x, 0.74); cr.stroke()
    for i in (1, 2, 4):
        x = 0.14 + 0.72 * i / 5
        cr.rectangle(x - 0.04, 0.28, 0.08, 0.24); cr.fill()


def g_notice(cr):
    cr.move_to(0.5, 0.14); cr.line_to(0.86, 0.8); cr.line_to(0.14, 0.8); cr.close_path(); cr.stroke()
    cr.move_to(0.5, 0.38); cr.line_to(0.5, 0.6); cr.stroke()
    cr.arc(0.5, 0.7, 0.035, 0, 2 * PI); cr.fill()


def g_gear(cr):
    for i in range(8):
        t = i * PI / 4
        cr.move_to(0.5 + 0.24 * math.cos(t), 0.5 + 0.24 * math.sin(t))
        cr.line_to(0.5 + 0.36 * math.cos(t), 0.5 + 0.36 * math.sin(t))
    cr.stroke()
    cr.arc(0.5, 0.5, 0.22, 0, 2 * PI); cr.stroke()
    cr.arc(0.5, 0.5, 0.08, 0, 2 * PI); cr.fill()


def g_optical(cr):
    rounded(cr, 0.2, 0.3, 0.6, 0.4, 0.08); cr.stroke()
    cr.arc(0.5, 0.5, 0.08, 0, 2 * PI); cr.fill()
    cr.move_to(0.5, 0.7); cr.line_to(0.5, 0.86); cr.stroke()


def g_monitor(cr):
    rounded(cr, 0.14, 0.2, 0.72, 0.46, 0.04); cr.stroke()
    cr.move_to(0.5, 0.66); cr.line_to(0.5, 0.78); cr.move_to(0.34, 0.8); cr.line_to(0.66, 0.8); cr.stroke()


def g_tv(cr):
    rounded(cr, 0.1, 0.22, 0.8, 0.5, 0.06); cr.stroke()
    cr.move_to(0.36, 0.84); cr.line_to(0.64, 0.84); cr.stroke()


def g_mic(cr):
    rounded(cr, 0.4, 0.14, 0.2, 0.42, 0.1); cr.fill()
    cr.arc(0.5, 0.46, 0.2, 0, PI); cr.stroke()
    cr.move_to(0.5, 0.66); cr.line_to(0.5, 0.84); cr.stroke()


def g_volume(cr):
    g_speaker(cr)


def g_record(cr):
    cr.arc(0.5, 0.5, 0.22, 0, 2 * PI); cr.fill()


def g_check(cr):
    cr.move_to(0.24, 0.52); cr.line_to(0.42, 0.7); cr.line_to(0.78, 0.3); cr.stroke()


def g_play(cr):
    cr.move_to(0.34, 0.24); cr.line_to(0.76, 0.5); cr.line_to(0.34, 0.76); cr.close_path(); cr.fill()


def g_stop(cr):
    rounded(cr, 0.3, 0.3, 0.4, 0.4, 0.05); cr.fill()


def g_room(n):
    def draw(cr):
        # A room seen from above, growing with n, with a listener in it.
        s = 0.18 + 0.1 * n
        cr.rectangle(0.5 - s, 0.5 - s * 0.75, 2 * s, 1.5 * s); cr.stroke()
        cr.arc(0.5, 0.5, 0.06, 0, 2 * PI); cr.fill()
    return draw


def g_face(kind):
    def draw(cr):
        cr.arc(0.5, 0.52, 0.32, 0, 2 * PI); cr.stroke()
        if kind == 'monster':
            cr.move_to(0.26, 0.26); cr.line_to(0.18, 0.08); cr.line_to(0.36, 0.2)
            cr.move_to(0.74, 0.26); cr.line_to(0.82, 0.08); cr.line_to(0.64, 0.2); cr.stroke()
            cr.move_to(0.34, 0.66); cr.line_to(0.42, 0.6); cr.line_to(0.5, 0.68); cr.line_to(0.58, 0.6)
            cr.line_to(0.66, 0.66); cr.stroke()
        elif kind == 'cartoon':
            cr.arc(0.4, 0.44, 0.08, 0, 2 * PI); cr.stroke()
            cr.arc(0.6, 0.44, 0.08, 0, 2 * PI); cr.stroke()
            cr.arc(0.5, 0.6, 0.12, 0.2, PI - 0.2); cr.stroke()
        elif kind == 'male':
            cr.move_to(0.3, 0.3); cr.line_to(0.7, 0.3); cr.stroke()
            cr.move_to(0.4, 0.66); cr.line_to(0.6, 0.66); cr.stroke()
        else:
            cr.arc(0.5, 0.4, 0.34, PI, 2 * PI); cr.stroke()
            cr.arc(0.5, 0.62, 0.1, 0.3, PI - 0.3); cr.stroke()
        if kind != 'cartoon':
            cr.arc(0.4, 0.46, 0.035, 0, 2 * PI); cr.fill()
            cr.arc(0.6, 0.46, 0.035, 0, 2 * PI); cr.fill()
    return draw


GLYPHS = {
    'close': g_close, 'minimize': g_minimize, 'info': g_info, 'up': g_arrow_up, 'down': g_arrow_down,
    'plus': g_plus, 'minus': g_minus, 'rot_left': g_rotate(-1), 'rot_right': g_rotate(1),
    'rot_auto': g_rotate_auto, 'rot_free': g_rotate_free, 'speaker': g_speaker, 'headphone': g_headphone,
    'music': g_music, 'movie': g_movie, 'game': g_game, 'hifi': g_hifi, 'bolt': g_bolt, 'disc': g_disc,
    'keys': g_keys, 'notice': g_notice, 'gear': g_gear, 'optical': g_optical, 'monitor': g_monitor,
    'tv': g_tv, 'mic': g_mic, 'volume': g_volume, 'record': g_record, 'check': g_check, 'play': g_play,
    'stop': g_stop, 'room1': g_room(1), 'room2': g_room(2), 'room3': g_room(3), 'room4': g_room(4),
    'monster': g_face('monster'), 'cartoon': g_face('cartoon'), 'male': g_face('male'),
    'female': g_face('female'),
}


def glyph(cr, name, x, y, w, h, colour, alpha=1.0, width=None):
    side = min(w, h)
    cr.save()
    cr.translate(x + (w - side) / 2.0, y + (h - side) / 2.0)
    cr.scale(side, side)
    cr.set_line_width(width if width else max(1.4, side * 0.09) / side)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_source_rgba(*colour, alpha)
    GLYPHS[name](cr)
    cr.restore()


# ---- Pieces ----------------------------------------------------------------------------------

def button(w, h, state, accent, radius=None):
    """A push-button face whose rounded ends fit in 15-pixel caps (three-slice safe)."""
    s, cr = new(w, h)
    r = radius if radius is not None else min(6, h / 2.0 - 1)
    face = {
        'normal': ((0.27, 0.30, 0.35), (0.18, 0.20, 0.24)),
        'over': ((0.33, 0.37, 0.43), (0.22, 0.25, 0.30)),
        'down': ((0.11, 0.12, 0.15), (0.17, 0.19, 0.23)),
        'disable': ((0.16, 0.17, 0.20), (0.14, 0.15, 0.17)),
        'power': (lighter(accent, 0.15), darker(accent, 0.35)),
    }[state]
    rounded(cr, 0.5, 0.5, w - 1, h - 1, r)
    vgrad(cr, 0, h, *face)
    cr.fill_preserve()
    cr.set_line_width(1)
    border = {'over': accent, 'down': darker(accent, 0.2), 'power': lighter(accent, 0.3)}.get(state, EDGE)
    cr.set_source_rgba(*border, 0.9 if state in ('over', 'down', 'power') else 1.0)
    cr.stroke()
    if state not in ('down', 'disable'):
        rounded(cr, 1.5, 1.5, w - 3, max(1, h / 2.0 - 1), max(0, r - 1))
        cr.set_source_rgba(1, 1, 1, 0.07 if state != 'power' else 0.18)
        cr.fill()
    if state == 'down':
        rounded(cr, 1.5, h - 3, w - 3, 1.5, 0)
        cr.set_source_rgba(*accent, 0.6)
        cr.fill()
    return s


def light_button(w, h, state, accent):
    """A pale push-button face for black captions (the message boxes of the board styles)."""
    s, cr = new(w, h)
    r = min(6, h / 2.0 - 1)
    face = {
        'normal': ((0.93, 0.94, 0.96), (0.78, 0.80, 0.84)),
        'over': ((0.98, 0.98, 0.99), (0.85, 0.87, 0.90)),
        'down': ((0.70, 0.72, 0.76), (0.84, 0.86, 0.89)),
    }[state]
    rounded(cr, 0.5, 0.5, w - 1, h - 1, r)
    vgrad(cr, 0, h, *face)
    cr.fill_preserve()
    cr.set_line_width(1.5 if state != 'normal' else 1)
    cr.set_source_rgba(*(accent if state != 'normal' else (0.25, 0.27, 0.31)), 1.0)
    cr.stroke()
    return s


def icon(w, h, name, colour, alpha=1.0, pad=0.18):
    s, cr = new(w, h)
    px, py = w * pad, h * pad
    glyph(cr, name, px, py, w - 2 * px, h - 2 * py, colour, alpha)
    return s


def icon_button(w, h, name, state, accent):
    s = button(w, h, 'power' if state == 'on' else state, accent, radius=min(w, h) / 2.0 - 1)
    cr = cairo.Context(s)
    colour = {'normal': TEXT, 'over': lighter(accent, 0.4), 'down': accent, 'on': (1, 1, 1),
              'disable': DIM}[state]
    pad = min(w, h) * 0.2
    glyph(cr, name, pad, pad, w - 2 * pad, h - 2 * pad, colour)
    return s


def check_box(size, checked, accent, big=False):
    s, cr = new(size, size)
    m = 2 if big else 1.5
    rounded(cr, m, m, size - 2 * m, size - 2 * m, 3)
    if checked:
        vgrad(cr, 0, size, lighter(accent, 0.1), darker(accent, 0.3))
    else:
        vgrad(cr, 0, size, INSET, (0.14, 0.15, 0.18))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgb(*(lighter(accent, 0.3) if checked else EDGE))
    cr.stroke()
    if checked:
        glyph(cr, 'check', 2, 2, size - 4, size - 4, (1, 1, 1), width=0.14)
    return s


def row_check(size, checked, accent):
    """The small square check box of a list row: white when off, filled with the accent and ticked
    when on."""
    s, cr = new(size, size)
    rounded(cr, 0.5, 0.5, size - 1, size - 1, 2)
    if checked:
        vgrad(cr, 0, size, lighter(accent, 0.15), darker(accent, 0.25))
    else:
        vgrad(cr, 0, size, (0.99, 0.99, 1.0), (0.86, 0.87, 0.9))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgb(*(darker(accent, 0.4) if checked else (0.38, 0.4, 0.45)))
    cr.stroke()
    if checked:
        glyph(cr, 'check', 1.5, 1.5, size - 3, size - 3, (1, 1, 1), width=0.18)
    return s


def radio(size, checked, accent):
    s, cr = new(size, size)
    c = size / 2.0
    cr.arc(c, c, c - 1.5, 0, 2 * PI)
    vgrad(cr, 0, size, INSET, (0.14, 0.15, 0.18))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgb(*(accent if checked else EDGE))
    cr.stroke()
    if checked:
        g = cairo.RadialGradient(c - 1, c - 1, 0, c, c, c * 0.5)
        g.add_color_stop_rgb(0, *lighter(accent, 0.5))
        g.add_color_stop_rgb(1, *accent)
        cr.set_source(g)
        cr.arc(c, c, c * 0.45, 0, 2 * PI)
        cr.fill()
    return s


def led(size, colour, lit=True):
    s, cr = new(size, size)
    c = size / 2.0
    if lit:
        g = cairo.RadialGradient(c, c, 0, c, c, c)
        g.add_color_stop_rgba(0, *lighter(colour, 0.6), 1)
        g.add_color_stop_rgba(0.55, *colour, 1)
        g.add_color_stop_rgba(1, *colour, 0)
        cr.set_source(g)
    else:
        cr.set_source_rgb(0.05, 0.05, 0.06)
    cr.arc(c, c, c - 0.5, 0, 2 * PI)
    cr.fill()
    cr.arc(c, c, c - 0.5, 0, 2 * PI)
    cr.set_line_width(0.8)
    cr.set_source_rgba(0, 0, 0, 0.7)
    cr.stroke()
    return s


def track(w, h, vertical, colour=None):
    """A slider groove; with a colour, the lit part of the same groove."""
    s, cr = new(w, h)
    if vertical:
        tw = min(w, 6)
        x = (w - tw) / 2.0
        rounded(cr, x, 0.5, tw, h - 1, tw / 2.0)
    else:
        th = min(h, 6)
        y = (h - th) / 2.0
        rounded(cr, 0.5, y, w - 1, th, th / 2.0)
    if colour:
        g = cairo.LinearGradient(0, 0, w, 0) if vertical else cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgb(0, *darker(colour, 0.2))
        g.add_color_stop_rgb(0.5, *lighter(colour, 0.25))
        g.add_color_stop_rgb(1, *darker(colour, 0.2))
        cr.set_source(g)
    else:
        cr.set_source_rgb(*INSET)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.7)
    cr.stroke()
    return s


def thumb(w, h, colour, vertical, state='normal'):
    s, cr = new(w, h)
    rounded(cr, 0.5, 0.5, w - 1, h - 1, min(w, h) / 2.5)
    top = (0.80, 0.82, 0.86) if state != 'over' else (0.93, 0.95, 0.98)
    vgrad(cr, 0, h, top, (0.45, 0.48, 0.53))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.6)
    cr.stroke()
    cr.set_source_rgb(*colour)
    if vertical:
        cr.rectangle(2, h / 2.0 - 1, w - 4, 2)
    else:
        cr.rectangle(w / 2.0 - 1, 2, 2, h - 4)
    cr.fill()
    return s


def knob_dot(size, colour):
    """The thumb that runs round the volume wheel."""
    s, cr = new(size, size)
    c = size / 2.0
    g = cairo.RadialGradient(c, c, 0, c, c, c)
    g.add_color_stop_rgba(0, *lighter(colour, 0.7), 1)
    g.add_color_stop_rgba(0.45, *colour, 1)
    g.add_color_stop_rgba(1, *colour, 0)
    cr.set_source(g)
    cr.arc(c, c, c, 0, 2 * PI)
    cr.fill()
    return s


def knob(cr, cx, cy, r, accent):
    """The volume wheel painted on the window: a ring of ticks around a brushed cap."""
    for i in range(31):
        t = PI * 0.75 + i * PI * 1.5 / 30
        cr.move_to(cx + (r + 4) * math.cos(t), cy + (r + 4) * math.sin(t))
        cr.line_to(cx + (r + 9) * math.cos(t), cy + (r + 9) * math.sin(t))
        cr.set_source_rgba(*mix(DIM, accent, i / 30), 0.9)
        cr.set_line_width(1.5)
        cr.stroke()
    cr.arc(cx, cy, r + 1, 0, 2 * PI)
    cr.set_source_rgb(0.03, 0.03, 0.04)
    cr.fill()
    g = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.4, r * 0.1, cx, cy, r)
    g.add_color_stop_rgb(0, 0.42, 0.45, 0.5)
    g.add_color_stop_rgb(1, 0.13, 0.14, 0.17)
    cr.set_source(g)
    cr.arc(cx, cy, r - 2, 0, 2 * PI)
    cr.fill()
    for i in range(0, 360, 6):
        t = math.radians(i)
        cr.move_to(cx + (r - 6) * math.cos(t), cy + (r - 6) * math.sin(t))
        cr.line_to(cx + (r - 3) * math.cos(t), cy + (r - 3) * math.sin(t))
    cr.set_source_rgba(0, 0, 0, 0.35)
    cr.set_line_width(1)
    cr.stroke()
    cr.arc(cx, cy, r - 2, 0, 2 * PI)
    cr.set_source_rgba(*accent, 0.35)
    cr.stroke()


def logo(w, h, label, accent, sub=None, ink=TEXT):
    s, cr = new(w, h)
    size = h * (0.55 if sub else 0.7)
    text(cr, label, 2, h * (0.62 if sub else 0.78), size, ink, bold=True)
    ext_w = cr.text_extents(label).x_advance
    cr.rectangle(2, h - 2, min(w - 4, ext_w), 1.5)
    cr.set_source_rgba(*accent, 0.9)
    cr.fill()
    if sub:
        text(cr, sub, 2 + ext_w + 6, h * 0.62, size * 0.6, accent, bold=False)
    return s


def badge(w, h, label, accent):
    s, cr = new(w, h)
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 4)
    vgrad(cr, 0, h, (0.22, 0.24, 0.28), (0.13, 0.14, 0.17))
    cr.fill_preserve()
    cr.set_source_rgba(*accent, 0.8)
    cr.set_line_width(1)
    cr.stroke()
    size = h * 0.42
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    width = cr.text_extents(label).x_advance
    if width > w - 10:
        size *= (w - 10) / width
    text(cr, label, w / 2.0, h / 2.0 + size * 0.4, size, TEXT, bold=True, align='center')
    return s


def speaker_picture(w, h, label, state, accent):
    """A speaker cabinet seen from the front, its name under the cone."""
    s, cr = new(w, h)
    lit = state in ('click', 'large')
    dim = state in ('disable',)
    rounded(cr, 1, 1, w - 2, h - 2, min(w, h) * 0.18)
    vgrad(cr, 0, h, (0.28, 0.30, 0.35) if not dim else (0.2, 0.2, 0.22), (0.12, 0.13, 0.16))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgb(*(accent if lit else EDGE))
    cr.stroke()
    r = min(w, h) * 0.3
    cx, cy = w / 2.0, h * 0.45
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
    g.add_color_stop_rgb(0, *(lighter(accent, 0.3) if lit else (0.12, 0.12, 0.13) if dim else (0.35, 0.37, 0.42)))
    g.add_color_stop_rgb(1, 0.05, 0.05, 0.07)
    cr.set_source(g)
    cr.arc(cx, cy, r, 0, 2 * PI)
    cr.fill()
    if label and h >= 18:
        text(cr, label, w / 2.0, h - 3, max(6, min(h * 0.22, w * 0.4)), TEXT if not dim else DIM,
             bold=True, align='center')
    return s


def head(w, h, accent):
    """The listener seen from above: head, ears and nose pointing forward."""
    s, cr = new(w, h)
    cx, cy, r = w / 2.0, h / 2.0 + 1, min(w, h) * 0.36
    for side in (-1, 1):
        cr.arc(cx + side * r, cy, r * 0.28, 0, 2 * PI)
        cr.set_source_rgb(0.7, 0.72, 0.76)
        cr.fill()
    g = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.3, 0, cx, cy, r)
    g.add_color_stop_rgb(0, 0.9, 0.91, 0.94)
    g.add_color_stop_rgb(1, 0.55, 0.58, 0.63)
    cr.set_source(g)
    cr.arc(cx, cy, r, 0, 2 * PI)
    cr.fill()
    cr.move_to(cx - r * 0.25, cy - r * 0.9)
    cr.line_to(cx, cy - r * 1.3)
    cr.line_to(cx + r * 0.25, cy - r * 0.9)
    cr.close_path()
    cr.set_source_rgb(*accent)
    cr.fill()
    return s


def room_scene(w, h, accent, tint=None, label=None):
    s, cr = new(w, h)
    inset_panel(cr, 0, 0, w, h, 8)
    cr.save()
    rounded(cr, 1, 1, w - 2, h - 2, 8)
    cr.clip()
    cx, cy = w / 2.0, h / 2.0
    for i in range(1, 6):
        cr.arc(cx, cy, min(w, h) * 0.09 * i, 0, 2 * PI)
        cr.set_source_rgba(*(tint or accent), 0.22 - i * 0.03)
        cr.set_line_width(1)
        cr.stroke()
    cr.move_to(cx, 6); cr.line_to(cx, h - 6)
    cr.move_to(6, cy); cr.line_to(w - 6, cy)
    cr.set_source_rgba(1, 1, 1, 0.05)
    cr.stroke()
    if tint:
        g = cairo.RadialGradient(cx, cy, 0, cx, cy, max(w, h) / 2)
        g.add_color_stop_rgba(0, *tint, 0.25)
        g.add_color_stop_rgba(1, *tint, 0.0)
        cr.set_source(g)
        cr.paint()
    cr.restore()
    if label:
        text(cr, label, w - 8, h - 8, 10, tint or accent, bold=True, align='right', alpha=0.8)
    return s


def room_size_picture(w, h, accent, size, caption=0):
    """A room seen from above, its walls closer to or further from the listener by room size; a
    bottom band of `caption` pixels is left free for a name written into the picture's corner."""
    s, cr = new(w, h)
    inset_panel(cr, 0, 0, w, h, 8)
    share = (0.32, 0.58, 0.86)[size]
    room = h - caption
    rw, rh = (w - 8) * share, (room - 8) * share
    x, y = (w - rw) / 2.0, (room - rh) / 2.0
    rounded(cr, x, y, rw, rh, 3)
    cr.set_source_rgba(*accent, 0.30)
    cr.fill_preserve()
    cr.set_source_rgba(*accent, 0.9)
    cr.set_line_width(2)
    cr.stroke()
    for i in range(1, 4):
        cr.arc(w / 2.0, room / 2.0, min(rw, rh) * 0.14 * i, 0, 2 * PI)
        cr.set_source_rgba(1, 1, 1, 0.25 - i * 0.05)
        cr.set_line_width(1)
        cr.stroke()
    cr.arc(w / 2.0, room / 2.0, 3, 0, 2 * PI)
    cr.set_source_rgba(1, 1, 1, 0.9)
    cr.fill()
    return s


def flat(w, h, colour, alpha=1.0):
    s, cr = new(w, h)
    cr.set_source_rgba(*colour, alpha)
    cr.paint()
    return s


def sub_panel(w, h, tint):
    """The dark surface behind the settings pages, with a tint per view."""
    s, cr = new(w, h)
    inset_panel(cr, 0, 0, w, h, 8)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgba(0, *tint, 0.10)
    g.add_color_stop_rgba(1, *tint, 0.0)
    rounded(cr, 1, 1, w - 2, h - 2, 8)
    cr.set_source(g)
    cr.fill()
    return s


def spectrum_screen(w, h, colour, label=None):
    s, cr = new(w, h)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *darker(colour, 0.3))
    g.add_color_stop_rgb(1, *darker(colour, 0.7))
    cr.set_source(g)
    cr.paint()
    for y in range(0, h, 3):
        cr.rectangle(0, y, w, 1)
    cr.set_source_rgba(0, 0, 0, 0.15)
    cr.fill()
    glyph(cr, 'optical' if label else 'monitor', w / 2.0 - 24, h / 2.0 - 34, 48, 48, (1, 1, 1), 0.8)
    if label:
        text(cr, label, w / 2.0, h / 2.0 + 34, 13, (1, 1, 1), bold=True, align='center')
    return s


# ---- Windows ---------------------------------------------------------------------------------

def main_shape(w, h):
    def shape(cr):
        rounded(cr, 0, 0, w, h, 16)
        # A notch in the top edge over the wheel gives the window its outline.
        cr.new_sub_path()
    return shape


def main_window(style, accent, w=600, h=300):
    s, cr = new(w, h)
    body(cr, w, h, 16, accent, header=40)
    # The settings pages' place and the tab strip under it.
    inset_panel(cr, 22, 48, 449, 209, 10, accent)
    # The volume wheel, the balance slot and the mode area on the right.
    inset_panel(cr, 478, 48, 108, 246, 10)
    # The board styles carry the wheel 8 pixels higher. The balance control under it (before Vista
    # only) brings its own track.
    wheel_top = 64 if style else 72
    knob(cr, 531, wheel_top + 36, 30, accent)
    text(cr, 'BRENTA', 24, 28, 15, TEXT, bold=True)
    text(cr, 'AUDIO CENTER', 100, 28, 11, accent)
    for i in range(3):
        cr.arc(w - 80 + i * 10, 24, 2, 0, 2 * PI)
        cr.set_source_rgba(*accent, 0.3 + 0.3 * i)
        cr.fill()
    return s, (lambda cr: rounded(cr, 0, 0, w, h, 16))


def status_panel(accent, w=520, h=300):
    s, cr = new(w, h)
    body(cr, w, h, 14, accent, header=36)
    inset_panel(cr, 166, 44, 328, 195, 8, accent)
    # The level meter's grid.
    for i in range(1, 8):
        y = 44 + 195 * i / 8.0
        cr.move_to(172, y); cr.line_to(488, y)
    cr.set_source_rgba(1, 1, 1, 0.04)
    cr.set_line_width(1)
    cr.stroke()
    inset_panel(cr, 74, 84, 40, 150, 6)
    inset_panel(cr, 24, 255, 160, 36, 6)
    return s, (lambda cr: rounded(cr, 0, 0, w, h, 14))


def paper_panel(cr, x, y, w, h, r=6, accent=None):
    """A light reading surface: message boxes write their body in black on it."""
    rounded(cr, x, y, w, h, r)
    vgrad(cr, y, y + h, (0.94, 0.95, 0.97), (0.84, 0.86, 0.89))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.7)
    cr.stroke()
    if accent:
        cr.rectangle(x + r, y + 1, w - 2 * r, 2)
        cr.set_source_rgba(*accent, 0.55)
        cr.fill()


def dialog_window(w, h, accent, title_bar=30, masked=False, paper=False):
    s, cr = new(w, h)
    body(cr, w, h, 12 if masked else 0, accent, header=title_bar)
    if paper:
        paper_panel(cr, 14, title_bar + 10, w - 28, h - title_bar - 60, 6, accent)
    else:
        inset_panel(cr, 14, title_bar + 10, w - 28, h - title_bar - 60, 6)
    return s, (lambda cr: rounded(cr, 0, 0, w, h, 12))


def application_panel(accent, w=48, h=166):
    s, cr = new(w, h)
    body(cr, w, h, 10, accent, header=0)
    cr.rectangle(w - 14, 10, 1, h - 20)
    cr.set_source_rgba(*accent, 0.5)
    cr.fill()
    return s, (lambda cr: rounded(cr, 0, 0, w, h, 10))


def info_panel(accent, w=480, h=410):
    """The information dialogs' background: the dark title band over a light sheet, on which the
    dialogs write their texts in black."""
    s, cr = new(w, h)
    body(cr, w, h, 12, accent, header=36)
    cr.rectangle(16, 36, w - 32, 1.5)
    cr.set_source_rgba(*accent, 0.8)
    cr.fill()
    rounded(cr, 8, 42, w - 16, h - 52, 8)
    vgrad(cr, 42, h - 10, (0.96, 0.97, 0.98), (0.85, 0.87, 0.91))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.45)
    cr.stroke()
    rounded(cr, 9, 43, w - 18, 1, 0)
    cr.set_source_rgba(1, 1, 1, 0.8)
    cr.fill()
    return s


# ---- The skin --------------------------------------------------------------------------------

class Skin:
    def __init__(self, root):
        self.root = root
        self.written = 0

    def put(self, rel, surface):
        save(surface, os.path.join(self.root, *rel.split('\\')))
        self.written += 1

    def mask(self, rel, w, h, shape):
        write_mask(os.path.join(self.root, *rel.split('\\')), w, h, shape)
        self.written += 1

    def text_file(self, rel, content):
        path = os.path.join(self.root, *rel.split('\\'))
        ensure_folder(path)
        with open(path, 'w', newline='\r\n') as f:
            f.write(content)
        self.written += 1


def button_set(skin, prefix, names, w, h, accent, folder='Common\\'):
    """names: (suffix, state) pairs."""
    for suffix, state in names:
        skin.put(folder + prefix + suffix, button(w, h, state, accent))


def style_folder(skin, folder, accent, statusname):
    """The images a board style carries of its own."""
    m, shape = main_window(folder, accent)
    skin.put(folder + 'main.jpg', m)
    skin.mask(folder + 'main_mask.bmp', 600, 300, shape)
    d, dshape = dialog_window(400, 220, accent, masked=True, paper=True)
    skin.put(folder + 'Dialog.jpg', d)
    skin.mask(folder + 'Dialog_Mask.bmp', 400, 220, dshape)
    d2, _ = dialog_window(400, 260, accent, masked=True, paper=True)
    skin.put(folder + 'Dialog2.jpg', d2)
    skin.put(folder + 'icon_Warning2.png', icon(40, 40, 'notice', accent, pad=0.08))
    skin.put(folder + 'checkbox_on.png', check_box(18, True, accent))
    skin.put(folder + 'checkbox_off.png', check_box(18, False, accent))
    for suffix, state in (('Normal', 'normal'), ('Down', 'down'), ('Over', 'over')):
        skin.put(folder + 'Btn1_' + suffix + '.png', light_button(100, 30, state, accent))
    skin.put(folder + 'Info\\InfoPanel.jpg', info_panel(accent))
    skin.put(folder + 'Info\\Brenta_logo.png', logo(104, 40, 'BRENTA', accent, 'audio', ink=PAPER_INK))
    sp, sshape = status_panel(accent)
    skin.put(folder + 'Status\\' + statusname + '.jpg', sp)
    skin.mask(folder + 'Status\\' + statusname + '_Mask.bmp', 520, 300, sshape)
    skin.put(folder + 'Status\\VolumeStick_on.png', volume_stick(accent, True))
    skin.put(folder + 'Status\\Calvira_Line.png', calvira_line(accent))


def volume_stick(accent, lit):
    w, h = 28, 140
    s, cr = new(w, h)
    for i in range(20):
        y = h - 7 - i * 7
        t = i / 19.0
        colour = mix(accent, (0.95, 0.3, 0.25), max(0, t - 0.6) / 0.4) if lit else (0.2, 0.22, 0.26)
        rounded(cr, 3, y, w - 6, 5, 1.5)
        cr.set_source_rgb(*colour)
        cr.fill()
    return s


def calvira_line(accent):
    s, cr = new(40, 3)
    cr.rectangle(0, 0, 40, 3)
    g = cairo.LinearGradient(0, 0, 40, 0)
    g.add_color_stop_rgba(0, *accent, 0.0)
    g.add_color_stop_rgba(0.5, *lighter(accent, 0.4), 1)
    g.add_color_stop_rgba(1, *accent, 0.0)
    cr.set_source(g)
    cr.fill()
    return s


def hand_cursor(path):
    """The pointing hand of clickable areas: a 32 x 32 32-bit cursor, hot spot at the finger tip."""
    size = 32
    s, cr = new(size, size)
    cr.translate(1.5, 1.5)
    cr.move_to(8, 1); cr.line_to(8, 14)
    cr.curve_to(6, 12, 3, 12, 3, 15)
    cr.line_to(8, 22); cr.line_to(10, 27); cr.line_to(21, 27); cr.line_to(23, 20); cr.line_to(23, 13)
    cr.curve_to(23, 11, 20, 11, 20, 13)
    cr.curve_to(20, 10, 17, 10, 17, 12)
    cr.curve_to(17, 9, 14, 9, 14, 11)
    cr.line_to(14, 1)
    cr.curve_to(14, -1, 8, -1, 8, 1)
    cr.close_path()
    cr.set_source_rgb(1, 1, 1)
    cr.fill_preserve()
    cr.set_source_rgb(0, 0, 0)
    cr.set_line_width(1.2)
    cr.stroke()
    write_icon_file(path, s, size, cursor=(11, 1))


def write_icon_file(path, s, size, cursor=None):
    """One 32-bit image as an icon file, or as a cursor file with its hot spot."""
    s.flush()
    data = bytes(s.get_data())
    stride = s.get_stride()
    rows = b''.join(data[y * stride:y * stride + size * 4] for y in reversed(range(size)))
    mask_stride = 4
    and_mask = bytes(mask_stride * size)
    dib = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(rows) + len(and_mask), 0, 0, 0, 0)
    image = dib + rows + and_mask
    if cursor:
        header = struct.pack('<HHH', 0, 2, 1)
        entry = struct.pack('<BBBBHHII', size, size, 0, 0, cursor[0], cursor[1], len(image), 6 + 16)
    else:
        header = struct.pack('<HHH', 0, 1, 1)
        entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), 6 + 16)
    ensure_folder(path)
    with open(path, 'wb') as f:
        f.write(header + entry + image)


def app_icon(path, accent):
    """The program's window and tray icon: the volume wheel on a rounded badge."""
    size = 32
    s, cr = new(size, size)
    rounded(cr, 1, 1, 30, 30, 7)
    g = cairo.LinearGradient(0, 0, 0, size)
    g.add_color_stop_rgb(0, *BODY_TOP)
    g.add_color_stop_rgb(1, *BODY_BOTTOM)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgb(*accent)
    cr.set_line_width(1.5)
    cr.stroke()
    knob(cr, 16, 16, 8, accent)
    cr.arc(16 - 4, 16 + 4, 1.8, 0, 2 * PI)
    cr.set_source_rgb(*lighter(accent, 0.6))
    cr.fill()
    write_icon_file(path, s, size)


def default_skin(skin):
    a = ACCENTS['default']
    main, shape = main_window('', a)
    skin.put('main.jpg', main)
    skin.mask('Mask.bmp', 600, 300, shape)
    skin.put('subPanel_Black.png', sub_panel(439, 197, (0.5, 0.55, 0.65)))
    skin.put('subPanel_Brown.png', sub_panel(439, 197, (0.75, 0.45, 0.25)))
    skin.put('subPanel_Green.png', sub_panel(439, 197, (0.3, 0.75, 0.45)))
    skin.text_file('Position.ini', '[POS]\nSTATUS_PANEL_EXPAND_Y=253\nSTATUS_PANEL_OFFSET=7,11\n')
    skin.text_file('Status\\Position.ini',
                   '[POS]\nVOLUME_POS=83,90\nDSP_MODE_POS=120,90\nEQ_EFFECT_POS=120,160\n'
                   'OUTPUT_DEVICE_POS=120,206\nAPP_MODE_POS=120,236\nSPECTRUM_POS=170,48,490,235\n')

    # Common buttons: the default set (three-slice faces), styles 3 and 7, and the small ones.
    states = (('Normal', 'normal'), ('Down', 'down'), ('Disable', 'disable'), ('Over', 'over'),
              ('Power', 'power'))
    button_set(skin, 'Btn1_', [(n + '.png', s) for n, s in states], 80, 30, a)
    button_set(skin, 'Btn3_', [(n + '.png', s) for n, s in (('Normal', 'normal'), ('Click', 'down'),
                                                            ('Over', 'over'))], 78, 17, a)
    button_set(skin, 'Btn7_', [(n + '.png', s) for n, s in (('Normal', 'normal'), ('Click', 'power'),
                                                            ('Over', 'over'))], 42, 24, a)
    for prefix, w, h in (('Btn5_', 27, 27), ('Btn6_', 24, 16), ('Btn8_', 19, 20), ('Btn11_', 23, 22)):
        for suffix, state in (('Normal', 'normal'), ('Down', 'down'), ('Click', 'down'), ('Over', 'over')):
            skin.put('Common\\' + prefix + suffix + '.png', button(w, h, state, a, radius=min(w, h) / 2.0 - 1))
    for prefix in ('Btn15_', 'Btn16_'):
        for suffix, state in (('Normal', 'normal'), ('Click', 'power'), ('Over', 'over')):
            face = button(70, 22, state, a if prefix == 'Btn15_' else (0.9, 0.3, 0.3))
            skin.put('Common\\' + prefix + suffix + '.png', face)
            skin.put('Mixer\\' + prefix + suffix + '.png', face)
    skin.put('Common\\IconClose_Normal.png', icon(27, 27, 'close', TEXT, pad=0.26))
    skin.put('Common\\IconMinimize_Normal.png', icon(27, 27, 'minimize', TEXT, pad=0.26))
    for suffix, colour in (('Normal', TEXT), ('Click', a), ('Over', lighter(a, 0.4))):
        skin.put('Common\\IconInfo_' + suffix + '.png', icon(27, 27, 'info', colour, pad=0.22))
    skin.put('Common\\BtnMenuArrow_Up.png', icon(24, 16, 'up', TEXT, pad=0.1))
    skin.put('Common\\BtnMenuArrow_Down.png', icon(24, 16, 'down', TEXT, pad=0.1))
    skin.put('Common\\Btn8_Icon_Plus.png', icon(11, 11, 'plus', TEXT, pad=0.05))
    skin.put('Common\\Btn8_Icon_Minus.png', icon(11, 11, 'minus', TEXT, pad=0.05))
    for name, w, h in (('Dialog.jpg', 400, 220), ('Dialog2.jpg', 400, 260), ('Dialog3.jpg', 400, 220)):
        d, _ = dialog_window(w, h, a, paper=True)
        skin.put('Common\\' + name, d)
    for name, colour in (('gray', (0.7, 0.72, 0.76)), ('light', (0.95, 0.95, 0.97)),
                         ('mute', (0.93, 0.28, 0.25)), ('blue', (0.25, 0.55, 1.0))):
        skin.put('Common\\btnWheel_' + name + '.png', knob_dot(14, colour))
    for prefix, g, w, h in (('BtnSVM_', 'bolt', 46, 26), ('BtnMute_', 'speaker', 46, 26),
                            ('BtnMovie_', 'movie', 28, 28), ('BtnMusic_', 'music', 28, 28),
                            ('BtnGame_', 'game', 28, 28), ('BtnHIFI_', 'hifi', 28, 28),
                            ('BtnVorn_', 'gear', 28, 28)):
        for suffix, state in (('Normal', 'normal'), ('Click', 'on'), ('Over', 'over')):
            skin.put('Common\\' + prefix + suffix + '.png', icon_button(w, h, g, state, a))
    skin.put('Common\\BtnHifi_Click.png', icon_button(28, 28, 'hifi', 'on', a))
    for name, checked in (('CheckBox_Normal', False), ('CheckBox_Checked', True)):
        skin.put('Common\\' + name + '.png', check_box(18, checked, a))
    skin.put('Common\\RadioBtn_Normal.png', radio(18, False, a))
    skin.put('Common\\RadioBtn_Checked.png', radio(18, True, a))

    # Status panel.
    sp, sshape = status_panel(a)
    skin.put('Status\\StatusPanel.jpg', sp)
    skin.mask('Status\\StatusPanel_Mask.bmp', 520, 300, sshape)
    skin.put('Status\\VolumeStick_1.png', volume_stick(a, True))
    skin.put('Status\\VolumeStick_2.png', volume_stick(a, False))
    skin.put('Status\\Calvira_Line.png', calvira_line(a))
    for name, label in (('Logo_db_dts-common', 'DOLBY | DTS'), ('Logo_db', 'DOLBY'), ('Logo_dts', 'DTS'),
                        ('Logo_db_2', 'DOLBY'), ('Logo_db_dts', 'DOLBY | DTS')):
        skin.put('Status\\' + name + '.png', badge(150, 28, label, a))
    for name, label in (('Q7', 'Q7'), ('Q7r', 'Q7R'), ('K4', 'K4'), ('K2', 'K2'), ('M3', 'M3'), ('P5', 'P5'),
                        ('P5w', 'P5W'), ('M3r', 'M3R'), ('P5_VZ', 'P5 VZ'), ('Kesso', 'KESSO'),
                        ('Kesso_Grava', 'KESSO GRAVA'), ('Kesso_Nurel', 'KESSO NUREL')):
        skin.put('Status\\title\\' + name + '.png', logo(220, 28, label, a, 'audio center'))
    skin.put('Convertor\\Blue_screen.jpg', spectrum_screen(320, 187, (0.15, 0.35, 0.85), 'DIGITAL INPUT'))

    # Mixer: every face at the size of its place in a 25-pixel column.
    for name, g, colour in (('Mute', 'speaker', DIM), ('UnMute', 'speaker', a), ('BtnRec_Off', 'record', DIM),
                            ('BtnRec_On', 'record', (0.93, 0.28, 0.25))):
        skin.put('Mixer\\' + name + '.png', icon(13, 12, g, colour, pad=0.02))
    skin.put('Mixer\\Monitor_off.png', icon_button(25, 15, 'headphone', 'normal', a))
    skin.put('Mixer\\Monitor_on.png', icon_button(25, 15, 'headphone', 'on', a))
    skin.put('Mixer\\Advance_Normal.png', icon_button(10, 15, 'plus', 'normal', a))
    skin.put('Mixer\\Advance_Click.png', icon_button(10, 15, 'plus', 'on', a))
    sl = 'Mixer\\Slider\\'
    panel_s, pcr = new(25, 98)
    inset_panel(pcr, 0, 0, 25, 98, 5)
    skin.put(sl + 'SliderPanel.png', panel_s)
    skin.put(sl + 'SliderLED_Black.png', led(8, (0.2, 0.2, 0.2), lit=False))
    skin.put(sl + 'SliderLED_Green.png', led(8, (0.25, 0.9, 0.4)))
    skin.put(sl + 'SliderLED_Red.png', led(8, (0.95, 0.25, 0.22)))
    skin.put(sl + 'SliderTrack_H_Normal.png', track(21, 6, False))
    skin.put(sl + 'ThumbBtn_H.png', thumb(6, 10, a, False))
    skin.put(sl + 'ThumbBtn_H_gray.png', thumb(6, 10, DIM, False))
    skin.put(sl + 'SliderTrack_V_Black.png', track(5, 66, True))
    skin.put(sl + 'SliderTrack_V_Green.png', track(5, 66, True, (0.25, 0.85, 0.4)))
    skin.put(sl + 'SliderTrack_V_Red.png', track(5, 66, True, (0.93, 0.28, 0.25)))
    skin.put(sl + 'ThumbBtn_V_Green.png', thumb(13, 7, (0.25, 0.85, 0.4), True))
    skin.put(sl + 'ThumbBtn_V_Red.png', thumb(13, 7, (0.93, 0.28, 0.25), True))
    skin.put(sl + 'ThumbBtn_V_Gray.png', thumb(13, 7, DIM, True))
    skin.put(sl + 'master_balance.png', track(40, 20, False))
    skin.put(sl + 'master_balance_thumb.png', thumb(8, 16, a, False))

    # Information dialogs.
    skin.put('Info\\InfoPanel.jpg', info_panel(a))
    # The logo column of the information dialog is 108 px wide.
    skin.put('Info\\Brenta.png', logo(104, 40, 'BRENTA', a, 'audio', ink=PAPER_INK))
    for name, label in (('Wexal3D', 'WEXAL 3D'), ('Zindel', 'ZINDEL'), ('Logo_Calvira', 'CALVIRA'),
                        ('Logo_VZ_Surround', 'VZ SURROUND'), ('Logo_VZ_Voice', 'VZ VOICE'),
                        ('Logo_VZ_Studio', 'VZ STUDIO'),
                        ('DB_Live', 'DOLBY LIVE'), ('DB_VS', 'DOLBY VS'), ('DB_Headphone', 'DOLBY HP'),
                        ('DB_PLIIx', 'PRO LOGIC IIx'), ('dts_connect', 'DTS CONNECT'),
                        ('dts_Interactive', 'DTS INTERACTIVE'), ('dts_NeoPC', 'DTS NEO:PC')):
        skin.put('Info\\' + name + '.png', badge(100, 36, label, a))

    # HDMI indicator and output menu.
    skin.put('HDMI\\LabelBg.png', badge(82, 20, '', a))
    skin.put('HDMI\\HDMI.png', badge(40, 14, 'HDMI', (0.3, 0.85, 0.5)))
    skin.put('HDMI\\AudioCard.png', badge(40, 14, 'ANALOG', a))
    skin.put('HDMI\\Menu_HDMI.jpg', badge(100, 30, 'HDMI OUT', (0.3, 0.85, 0.5)))
    skin.put('HDMI\\Menu_AudioCard.jpg', badge(100, 30, 'AUDIO CARD', a))

    # Video agent (Kesso boards).
    k = 'Kesso\\'
    for suffix, state in (('Normal', 'normal'), ('Down', 'down'), ('Over', 'over')):
        skin.put(k + 'Btn4_' + suffix + '.png', button(54, 22, state, a))
        for name, g in (('txtAudio_', 'music'), ('txtVideo_', 'tv')):
            colour = {'normal': TEXT, 'down': a, 'over': lighter(a, 0.4)}[state]
            skin.put(k + name + suffix + '.png', icon(54, 22, g, colour, pad=0.15))
        skin.put(k + 'Btn1_' + suffix + '.png', button(51, 19, state, a))
        skin.put(k + 'Btn3_' + suffix + '.png', button(78, 17, state, a))
        skin.put(k + 'btnInfo_' + suffix + '.png', icon_button(21, 21, 'info', 'normal' if state == 'normal'
                                                                else ('over' if state == 'over' else 'down'), a))
    skin.put(k + 'txtVideo_disable.png', icon(54, 22, 'tv', DIM, pad=0.15))
    kd, _ = dialog_window(480, 320, a)
    skin.put(k + 'Dialog.jpg', kd)
    skin.put(k + 'subPanel.png', sub_panel(445, 273, (0.3, 0.4, 0.9)))
    skin.put(k + 'input.png', badge(44, 19, '', a))
    skin.put(k + 'SlideBar.png', track(206, 21, False))
    skin.put(k + 'SlideBtn_Normal.png', thumb(10, 21, a, False))
    for name, g, on in (('LCD_Off', 'tv', False), ('LCD_On', 'tv', True), ('Monitor_Off', 'monitor', False),
                        ('Monitor_On', 'monitor', True)):
        skin.put(k + name + '.png', icon_button(50, 48, g, 'on' if on else 'normal', a))
    for name, label in (('txt_PhotoMode', 'PHOTO'), ('txt_VideoMode', 'VIDEO'), ('txt_GameMode', 'GAME')):
        skin.put(k + name + '.png', logo(80, 16, label, a))

    # Application panel (boards with the media launchers).
    ap, ashape = application_panel(a)
    skin.put('Application\\ApplicationPanel.jpg', ap)
    skin.mask('Application\\ApplicationPanel_Mask.bmp', 48, 166, ashape)
    for name, g in (('Brenta', 'headphone'), ('DVD', 'disc'), ('Music', 'music'), ('Midi', 'keys')):
        for suffix, state in (('normal', 'normal'), ('click', 'on'), ('over', 'over'), ('disable', 'disable')):
            skin.put('Application\\' + name + '_' + suffix + '.png', icon_button(31, 31, g, state, a))
    skin.put('Application\\icon_collapse.png', icon(9, 11, 'up', TEXT, pad=0.0))
    skin.put('Application\\icon_expand.png', icon(9, 11, 'down', TEXT, pad=0.0))

    # Vocal effects and voice chat.
    skin.put('Melbrin\\btn1.png', button(50, 16, 'normal', a))
    skin.put('Melbrin\\btn2.png', button(50, 16, 'power', a))
    for name, w, h, label in (('Voip_bg', 240, 170, None), ('Voip_Env', 240, 170, 'ENV'),
                              ('MicArray', 240, 170, 'MIC ARRAY'), ('AEC_bg', 240, 170, None),
                              ('AEC_On', 240, 170, 'AEC')):
        if label is None:
            skin.put('Voip\\' + name + '.png', room_scene(w, h, a))
        else:
            s, cr = new(w, h)
            glyph(cr, 'mic' if label != 'ENV' else 'room3', w / 2.0 - 30, h / 2.0 - 40, 60, 60, a, 0.8)
            text(cr, label, w / 2.0, h - 16, 11, a, bold=True, align='center')
            skin.put('Voip\\' + name + '.png', s)

    # DSP-function list.
    d = 'DSP\\List\\'
    skin.put(d + 'Icon_info.png', icon(40, 40, 'info', a, pad=0.08))
    # Rows stand 16 pixels apart on a near-black area: an unselected row is a light strip with dark
    # text, the selected one an accent strip (starting 5 pixels further left) with light text. Both
    # end 5 pixels inside the list page's right edge (the rows start 20 pixels into the 210-pixel page).
    skin.put(d + 'Checkbox_Normal.png', row_check(11, False, a))
    skin.put(d + 'CheckBox_Checked.png', row_check(11, True, a))
    skin.put(d + 'Checkbox_big_0.png', check_box(22, False, a, big=True))
    skin.put(d + 'Checkbox_big_1.png', check_box(22, True, a, big=True))
    for name, selected, w in (('Title_sub1', False, 180), ('Title_sub2', True, 185)):
        s, cr = new(w, 15)
        rounded(cr, 0.5, 0.5, w - 1, 14, 3)
        if selected:
            vgrad(cr, 0, 15, darker(a, 0.25), darker(a, 0.6))
        else:
            vgrad(cr, 0, 15, (0.86, 0.87, 0.89), (0.70, 0.72, 0.76))
        cr.fill_preserve()
        cr.set_source_rgba(*(lighter(a, 0.3) if selected else (0.55, 0.57, 0.62)), 0.9)
        cr.set_line_width(1)
        cr.stroke()
        skin.put(d + name + '.png', s)
    for name, g in (('Icon_custom', 'gear'), ('Icon_FPcustom', 'optical'), ('icon_Notice', 'notice'),
                    ('speaker', 'speaker'), ('SPDIF_Menu', 'optical')):
        skin.put(d + name + '.png', icon(16, 16, g, TEXT, pad=0.0))

    # Upmix and shifter controls.
    f = 'DSP\\2xFunc\\'
    skin.put(f + 'sliderTrack_H.png', track(80, 8, False, darker(a, 0.1)))
    skin.put(f + 'sliderTrack_V.png', track(8, 80, True, darker(a, 0.1)))
    skin.put(f + 'SliderThumbBtn_H_Normal.png', thumb(10, 16, a, False))
    skin.put(f + 'SliderThumbBtn_H_Over.png', thumb(10, 16, a, False, 'over'))
    skin.put(f + 'SliderThumbBtn_V_Normal.png', thumb(16, 10, a, True))
    skin.put(f + 'SliderThumbBtn_V_Over.png', thumb(16, 10, a, True, 'over'))
    for i, g in enumerate(('speaker', 'headphone', 'minus', 'plus')):
        skin.put(f + 'Icon_0%d.png' % i, icon(14, 10, g, DIM, pad=0.0))
        skin.put(f + 'Icon_0%d.png' % (i + 1), icon(14, 10, g, DIM, pad=0.0))
    skin.put(f + 'Music.png', icon(16, 16, 'music', TEXT, pad=0.0))
    skin.put(f + 'Movie.png', icon(16, 16, 'movie', TEXT, pad=0.0))
    h = 'DSP\\DH\\'
    # The headphone rooms grow from a small damped room to a large live one; the title the page
    # draws under each picture names it.
    for i in (1, 2, 3):
        skin.put(h + 'DH%d.png' % i, room_size_picture(160, 100, (0.95, 0.45, 0.40), i - 1))
    for i, tint in ((1, (0.95, 0.85, 0.30)), (2, (0.40, 0.85, 0.95))):
        skin.put(h + 'DVS_%d.png' % i, room_scene(160, 100, a, tint=tint))
        skin.put(h + 'Icon_DVS%d_normal.png' % i, icon(40, 24, 'speaker', TEXT, pad=0.1))
        skin.put(h + 'Icon_DVS%d_checked.png' % i, icon(40, 24, 'speaker', a, pad=0.1))
    sh = 'DSP\\Shifter\\'
    for sub, w, hh, vertical in (('', 120, 12, False), ('vert\\', 12, 120, True), ('circle\\', 90, 90, None)):
        if vertical is None:
            s1, c1 = new(w, hh)
            c1.arc(w / 2.0, hh / 2.0, w / 2.0 - 6, PI * 0.75, PI * 2.25)
            c1.set_line_width(6); c1.set_source_rgb(*INSET); c1.stroke()
            s2, c2 = new(w, hh)
            c2.arc(w / 2.0, hh / 2.0, w / 2.0 - 6, PI * 0.75, PI * 2.25)
            c2.set_line_width(4); c2.set_source_rgb(*a); c2.stroke()
            skin.put(sh + sub + 'slidebar_dB_1.png', s1)
            skin.put(sh + sub + 'slidebar_dB_2.png', s2)
            skin.put(sh + sub + 'Thumb.png', knob_dot(12, (0.9, 0.92, 0.95)))
        else:
            skin.put(sh + sub + 'slidebar_dB_1.png', track(w, hh, vertical))
            skin.put(sh + sub + 'slidebar_dB_2.png', track(w, hh, vertical, a))
            skin.put(sh + sub + 'Thumb.png', thumb(16 if vertical else 10, 10 if vertical else 16, a, vertical))
    # The room is 158 x 157 (its place on the main settings page); the upmix pad inside it is
    # the 126-pixel mask, coloured from a band twice its height that the dimension slides.
    skin.put(sh + 'ShifteBG.png', room_scene(158, 157, a))
    skin.put(sh + 'ShifteBG_blue.png', room_scene(158, 157, a, tint=(0.25, 0.5, 1.0)))
    skin.put(sh + 'ShifteBG_red.png', room_scene(158, 157, a, tint=(0.95, 0.3, 0.25)))
    for name, colour in (('ProLIIx_mask', (0.25, 0.5, 1.0)), ('DTS-NEO_Mask', (0.95, 0.3, 0.25))):
        s, cr = new(158, 157)
        cr.arc(78, 78.5, 63, 0, 2 * PI)
        cr.set_source_rgba(*colour, 0.8)
        cr.set_line_width(1.5)
        cr.stroke()
        for i in range(12):
            t = i * PI / 6
            cr.move_to(78 + 58 * math.cos(t), 78.5 + 58 * math.sin(t))
            cr.line_to(78 + 63 * math.cos(t), 78.5 + 63 * math.sin(t))
        cr.set_source_rgba(1, 1, 1, 0.35)
        cr.set_line_width(1)
        cr.stroke()
        skin.put(sh + name + '.png', s)
    s, cr = new(126, 126)
    g = cairo.RadialGradient(63, 63, 0, 63, 63, 63)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.95)
    g.add_color_stop_rgba(0.85, 1, 1, 1, 0.6)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(g)
    cr.arc(63, 63, 63, 0, 2 * PI)
    cr.fill()
    skin.put(sh + 'mask.png', s)
    for name, colour in (('fliter_blue', (0.25, 0.5, 1.0)), ('fliter_red', (0.95, 0.3, 0.25))):
        s, cr = new(126, 252)
        g = cairo.LinearGradient(0, 0, 0, 252)
        g.add_color_stop_rgb(0, *lighter(colour, 0.55))
        g.add_color_stop_rgb(0.5, *colour)
        g.add_color_stop_rgb(1, *darker(colour, 0.55))
        cr.set_source(g)
        cr.paint()
        skin.put(sh + name + '.png', s)
    skin.put(sh + 'Icon_Vol.png', icon(16, 16, 'volume', TEXT, pad=0.0))
    for name, g in (('Icon_RotateLeft', 'rot_left'), ('Icon_RotateRight', 'rot_right'),
                    ('Icon_RotateAuto', 'rot_auto'), ('Icon_RotateFree', 'rot_free')):
        skin.put(sh + name + '.png', icon(16, 16, g, TEXT, pad=0.0))
    sp_ = sh + 'speaker\\'
    skin.put(sp_ + 'Head_1.png', head(30, 30, a))
    for label in ('L', 'R', 'C', 'Sub', 'Ls', 'Rs', 'Lb', 'Rb'):
        skin.put(sp_ + 'speaker_' + label + '_normal.png', speaker_picture(22, 26, label, 'normal', a))
        skin.put(sp_ + 'speaker_' + label + '_disable.png', speaker_picture(22, 26, label, 'disable', a))
        s, cr = new(22, 26)
        rounded(cr, 2, 2, 18, 22, 5)
        cr.set_source_rgba(1, 1, 1, 0.12)
        cr.fill()
        skin.put(sp_ + 'speaker_' + label + '_base.png', s)

    # Equaliser and environments.
    e = 'SoundEffect\\'
    skin.put(e + 'SliderTrack_Black.png', track(20, 80, True))
    skin.put(e + 'SliderTrack_Blue.png', track(20, 80, True, (0.25, 0.55, 1.0)))
    skin.put(e + 'Thumb.png', thumb(18, 10, a, True))
    # The page stacks its three size radio buttons 28 pixels apart from 5 pixels below the picture's
    # top: 80 pixels keep the lowest one (and its label) inside the page.
    for i in (1, 2, 3):
        skin.put(e + 'EnvSize_%d.bmp' % i, room_size_picture(90, 80, a, i - 1, caption=20))
    for i in (1, 2, 3, 4):
        skin.put(e + 'Env%d.png' % i, icon(40, 24, 'room%d' % i, TEXT, pad=0.1))
        skin.put(e + 'Env%d_click.png' % i, icon(40, 24, 'room%d' % i, a, pad=0.1))

    # Karaoke sliders and voices.
    kk = 'Karaoke\\'
    skin.put(kk + 'ScrollBar.png', track(125, 12, False))
    skin.put(kk + 'ColorBar.png', track(125, 12, False, a))
    skin.put(kk + 'Thumb.png', thumb(10, 20, a, False))
    for name in ('Monster', 'Cartoon', 'Male', 'Female'):
        skin.put(kk + 'Icon' + name + '_Normal.png', icon(50, 24, name.lower(), TEXT, pad=0.08))
        skin.put(kk + 'Icon' + name + '_Click.png', icon(50, 24, name.lower(), a, pad=0.08))

    # Bass management scene.
    b = 'bass\\'
    skin.put(b + 'Durmond_BG.png', room_scene(244, 117, a))
    skin.put(b + 'SceneMask.png', flat(244, 117, (0, 0, 0), 0.55))
    for label, name in (('L', 'L'), ('R', 'R'), ('Ls', 'LS'), ('Rs', 'RS'), ('Lb', 'LB'), ('Rb', 'RB'),
                        ('C', 'Center')):
        skin.put(b + name + '_Small.png', speaker_picture(20, 24, label, 'normal', a))
        skin.put(b + name + '_Large.png', speaker_picture(30, 36, label, 'large', a))
    skin.put(b + 'Subwoofer.png', speaker_picture(30, 30, 'SUB', 'normal', a))
    skin.put(b + 'headphone.png', icon(40, 40, 'headphone', TEXT, pad=0.05))
    skin.put(b + 'Headphone_Large.png', icon(60, 60, 'headphone', a, pad=0.05))
    skin.put(b + 'Thumb.png', thumb(10, 20, a, False))
    skin.put(b + 'ScrollBar.png', track(125, 12, False))
    skin.put(b + 'ColorBar.png', track(125, 12, False, a))

    # Game-audio demo and transport icons.
    skin.put('Vorn30\\DemoBG.png', room_scene(300, 180, a))
    for folder in ('Common\\', 'Vorn30\\'):
        for i, g in ((2, 'play'), (3, 'stop')):
            skin.put(folder + 'Icon_%d_normal.png' % i, icon(36, 18, g, TEXT, pad=0.12))
            skin.put(folder + 'Icon_%d_checked.png' % i, icon(36, 18, g, a, pad=0.12))

    # Speaker test.
    t = 'DSP\\SpeakerTest\\'
    for i, g in ((2, 'play'), (3, 'stop')):
        skin.put(t + 'Icon_%d_normal.png' % i, icon(36, 18, g, TEXT, pad=0.12))
        skin.put(t + 'Icon_%d_checked.png' % i, icon(36, 18, g, a, pad=0.12))
    skin.put(t + 'SpeakerTest_scene.png', room_scene(170, 130, a))
    skin.put(t + 'SPKTest_HP.png', room_scene(170, 130, a, label='HP'))
    skin.put(t + 'HP_top_Normal.png', head(36, 36, a))
    for name, label, w, h in (('L', 'L', 14, 19), ('R', 'R', 13, 19), ('Ls', 'Ls', 32, 38), ('Rs', 'Rs', 32, 38),
                              ('Lb', 'Lb', 28, 48), ('Rb', 'Rb', 28, 48), ('Center', 'C', 22, 10),
                              ('Sub', 'Sub', 21, 18), ('HP_Left', '', 9, 15), ('HP_Right', '', 9, 15)):
        skin.put(t + name + '_Normal.png', speaker_picture(w, h, label, 'normal', a))
        skin.put(t + name + '_Click.png', speaker_picture(w, h, label, 'click', a))

    # The output tab.
    skin.put('subPanel_tab1.png', sub_panel(439, 197, (0.3, 0.85, 0.5)))
    skin.put('subPanel_tab2.png', sub_panel(439, 197, a))
    for name, g, on in (('HDMI_On', 'tv', True), ('HDMI_Off', 'tv', False), ('RCA_On', 'speaker', True),
                        ('RCA_Off', 'speaker', False)):
        skin.put(name + '.png', icon_button(60, 40, g, 'on' if on else 'normal', a))
    # The HDMI / RCA strip at the left edge of the main settings page: a 50-pixel column whose lit
    # half follows the output, the two buttons over it.
    for name, tint in (('subPanel_tab1', (0.3, 0.85, 0.5)), ('subPanel_tab2', a)):
        skin.put('HDMI\\' + name + '.png', sub_panel(50, 197, tint))
    for name, g, on in (('HDMI_On', 'tv', True), ('HDMI_Off', 'tv', False), ('RCA_On', 'speaker', True),
                        ('RCA_Off', 'speaker', False)):
        skin.put('HDMI\\' + name + '.png', icon_button(50, 63, g, 'on' if on else 'normal', a))


def sorva_modes(skin, accent):
    for name, g in (('Movie', 'movie'), ('FPS', 'game'), ('Race', 'bolt'), ('HF', 'hifi'), ('VORN', 'gear')):
        for suffix, state in (('Normal', 'normal'), ('Down', 'on'), ('Over', 'over')):
            skin.put('SorvaUI\\Mode\\' + name + 'Btn_' + suffix + '.png', icon_button(31, 31, g, state, accent))


def dts_logo_strip(path, accent):
    """The legal notice's logo bitmap: DTS CONNECT, DTS INTERACTIVE and DTS NEO:PC, 85 x 50 each,
    at (8, 296), (8, 346) and (8, 398) of one strip."""
    s, cr = new(101, 456)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    for top, label, sub in ((296, 'dts', 'CONNECT'), (346, 'dts', 'INTERACTIVE'), (398, 'dts', 'NEO:PC')):
        rounded(cr, 8.5, top + 0.5, 84, 49, 5)
        vgrad(cr, top, top + 50, (0.16, 0.17, 0.20), (0.06, 0.07, 0.09))
        cr.fill_preserve()
        cr.set_source_rgb(*accent)
        cr.set_line_width(1)
        cr.stroke()
        text(cr, label, 8 + 42.5, top + 27, 20, (1, 1, 1), bold=True, align='center')
        text(cr, sub, 8 + 42.5, top + 43, 9, accent, bold=True, align='center')
    save(s, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    skin = Skin(argv[1])
    default_skin(skin)
    style_folder(skin, 'SorvaUI\\', ACCENTS['sorva'], 'StatusPanel_Red')
    sorva_modes(skin, ACCENTS['sorva'])
    style_folder(skin, 'Trusk\\', ACCENTS['trusk'], 'StatusPanel_Trusk')
    hand_cursor(os.path.join(argv[2], 'hand.cur'))
    dts_logo_strip(os.path.join(argv[2], 'dts_logos.bmp'), ACCENTS['default'])
    # The window icons: the default style's, and the one of the styled boards.
    app_icon(os.path.join(argv[2], 'tonvale.ico'), ACCENTS['default'])
    app_icon(os.path.join(argv[2], 'tonvale_styled.ico'), ACCENTS['trusk'])
    with open(os.path.join(argv[1], '.stamp'), 'w') as f:
        f.write('%d files\n' % skin.written)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
