#!/usr/bin/env python3
"""Resource compiler: turns a resource script (.rc) into a C++ source holding the module's
resource table (see win32/resource_table.h), in the binary forms programs expect of
FindResource/LoadResource: icon and cursor groups with their images, bitmaps without the file
header, menu and dialog templates, string blocks of sixteen counted UTF-16 strings, version
information (VS_VERSIONINFO with its string and variable blocks), and raw user-type data.

Usage: resource_compiler.py --module NAME --kind exe|dll [-I DIR]... [--depfile FILE] IN.rc OUT.cpp
"""
import argparse
import os
import re
import struct
import sys

RT_CURSOR, RT_BITMAP, RT_ICON, RT_MENU, RT_DIALOG, RT_STRING = 1, 2, 3, 4, 5, 6
RT_RCDATA, RT_GROUP_CURSOR, RT_GROUP_ICON, RT_VERSION = 10, 12, 14, 16
LANG_DEFAULT = 0x0409
VERSION_SECTION = '.klevra_version'


class RcError(Exception):
    pass


# ---- Preprocessing ---------------------------------------------------------------------------
class Preprocessor:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.defines = {'RC_INVOKED': '1'}
        self.seen = set()
        self.dependencies = []

    def find(self, name, current_dir, system):
        dirs = ([] if system else [current_dir]) + self.include_dirs
        for d in dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                return os.path.abspath(path)
        return None

    def run(self, path):
        """The script text with directives applied; headers contribute their #defines only."""
        out = []
        self._file(os.path.abspath(path), out, script=True)
        return '\n'.join(out)

    def _file(self, path, out, script):
        self.dependencies.append(path)
        with open(path, 'rb') as f:
            raw = f.read()
        try:
            text = raw.decode('utf-8')
        except UnicodeDecodeError:
            text = raw.decode('cp1252')
        text = re.sub(r'\\\r?\n', ' ', text)
        text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
        active = [True]
        taken = [True]
        for line in text.splitlines():
            stripped = re.sub(r'//.*', '', line).strip() if line.lstrip().startswith('#') else line.strip()
            if stripped.startswith('#'):
                m = re.match(r'#\s*(\w+)\s*(.*)', stripped)
                if not m:
                    continue
                directive, rest = m.group(1), m.group(2).strip()
                if directive in ('ifdef', 'ifndef', 'if'):
                    if not all(active):
                        active.append(False)
                        taken.append(True)
                        continue
                    if directive == 'ifdef':
                        cond = rest.split()[0] in self.defines if rest else False
                    elif directive == 'ifndef':
                        cond = rest.split()[0] not in self.defines if rest else True
                    else:
                        cond = self._condition(rest, os.path.dirname(path))
                    active.append(cond)
                    taken.append(cond)
                elif directive == 'elif':
                    if taken[-1]:
                        active[-1] = False
                    else:
                        cond = all(active[:-1]) and self._condition(rest, os.path.dirname(path))
                        active[-1] = cond
                        taken[-1] = cond
                elif directive == 'else':
                    active[-1] = not taken[-1]
                    taken[-1] = True
                elif directive == 'endif':
                    if len(active) > 1:
                        active.pop()
                        taken.pop()
                elif not all(active):
                    continue
                elif directive == 'include':
                    im = re.match(r'(["<])([^">]+)[">]', rest)
                    if im:
                        found = self.find(im.group(2), os.path.dirname(path), im.group(1) == '<')
                        if found and found not in self.seen:
                            self.seen.add(found)
                            inner_script = not found.lower().endswith(('.h', '.hpp'))
                            self._file(found, out if inner_script else [], inner_script)
                        elif not found and (im.group(1) == '"' or script):
                            raise RcError('%s: cannot open include file "%s"' % (path, im.group(2)))
                elif directive == 'define':
                    dm = re.match(r'(\w+)(\(?)\s*(.*)', rest)
                    if dm and not dm.group(2):
                        self.defines[dm.group(1)] = dm.group(3).strip()
                elif directive == 'undef':
                    self.defines.pop(rest.split()[0] if rest else '', None)
                out.append('') if script else None
                continue
            if script:
                out.append(line if all(active) else '')

    def _condition(self, text, current_dir):
        text = re.sub(r'__has_include\s*\(\s*(["<])([^">]+)[">]\s*\)',
                      lambda m: '1' if self.find(m.group(2), current_dir, m.group(1) == '<') else '0', text)
        text = re.sub(r'defined\s*\(\s*(\w+)\s*\)', lambda m: '1' if m.group(1) in self.defines else '0', text)
        text = re.sub(r'defined\s+(\w+)', lambda m: '1' if m.group(1) in self.defines else '0', text)
        try:
            return evaluate(tokenize(text), self.defines, lenient=True) != 0
        except RcError:
            return False


# ---- Tokens and expressions ------------------------------------------------------------------
TOKEN = re.compile(r'''\s*(?:(L?"(?:[^"]|"")*")|(0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*)|([A-Za-z_][\w.]*)|(<<|>>|[-+|&~(),{}!*/^]))''')


def tokenize(text):
    tokens = []
    pos = 0
    while pos < len(text):
        if text[pos:].strip() == '':
            break
        m = TOKEN.match(text, pos)
        if not m:
            raise RcError('unexpected text: %r' % text[pos:pos + 20])
        pos = m.end()
        s, n, w, p = m.groups()
        if s is not None:
            tokens.append(('str', unescape(s[2:-1] if s.startswith('L') else s[1:-1])))
        elif n is not None:
            tokens.append(('num', int(n.rstrip('uUlL'), 0)))
        elif w is not None:
            tokens.append(('id', w))
        else:
            tokens.append(('op', p))
    return tokens


def unescape(s):
    out = []
    i = 0
    while i < len(s):
        c = s[i]
        if c == '"' and i + 1 < len(s) and s[i + 1] == '"':
            out.append('"')
            i += 2
            continue
        if c == '\\' and i + 1 < len(s):
            e = s[i + 1]
            simple = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\x08', '\\': '\\', '"': '"', '0': '\0'}
            if e in simple:
                out.append(simple[e])
                i += 2
                continue
            if e in 'xX':
                m = re.match(r'[0-9a-fA-F]{1,4}', s[i + 2:])
                if m:
                    out.append(chr(int(m.group(0), 16)))
                    i += 2 + len(m.group(0))
                    continue
        out.append(c)
        i += 1
    return ''.join(out)


CASTS = {'DWORD', 'UINT', 'LONG', 'ULONG', 'WORD', 'BYTE', 'INT', 'int', 'unsigned', 'short', 'long', 'LPCSTR',
         'LPSTR', 'ULONG_PTR', 'LONG_PTR', 'UINT_PTR', 'INT_PTR', 'WPARAM', 'LPARAM', 'HWND', 'HMENU', 'ATOM'}


def evaluate(tokens, defines, lenient=False, depth=0):
    """Value of a C constant expression (|, &, ^, +, -, *, /, <<, >>, ~, !, NOT, casts)."""
    if depth > 64:
        raise RcError('macro recursion')
    toks = list(tokens)
    pos = [0]

    def peek():
        return toks[pos[0]] if pos[0] < len(toks) else (None, None)

    def take():
        t = peek()
        pos[0] += 1
        return t

    def primary():
        kind, value = take()
        if kind == 'num':
            return value
        if kind == 'op' and value == '(':
            # A cast: (TYPE) expr
            if peek()[0] == 'id' and peek()[1] in CASTS and pos[0] + 1 < len(toks) and toks[pos[0] + 1] == ('op', ')'):
                pos[0] += 2
                return unary()
            v = binary(0)
            if take() != ('op', ')'):
                raise RcError('missing )')
            return v
        if kind == 'op' and value in ('-', '~', '!', '+'):
            v = unary()
            return {'-': -v, '~': ~v, '!': int(not v), '+': v}[value]
        if kind == 'id':
            if value == 'NOT':
                return ~unary()
            if value in defines:
                return evaluate(tokenize(defines[value]), defines, lenient, depth + 1)
            if lenient:
                return 0
            raise RcError('undefined symbol %s' % value)
        raise RcError('bad expression')

    def unary():
        return primary()

    levels = [('|',), ('^',), ('&',), ('<<', '>>'), ('+', '-'), ('*', '/')]

    def binary(level):
        if level == len(levels):
            return unary()
        v = binary(level + 1)
        while peek()[0] == 'op' and peek()[1] in levels[level]:
            op = take()[1]
            r = binary(level + 1)
            v = {'|': lambda a, b: a | b, '^': lambda a, b: a ^ b, '&': lambda a, b: a & b,
                 '<<': lambda a, b: a << b, '>>': lambda a, b: a >> b, '+': lambda a, b: a + b,
                 '-': lambda a, b: a - b, '*': lambda a, b: a * b, '/': lambda a, b: a // b if b else 0}[op](v, r)
        return v

    v = binary(0)
    if pos[0] != len(toks):
        raise RcError('bad expression')
    return v


# ---- Parsing the script ----------------------------------------------------------------------
MEMORY_OPTIONS = {'DISCARDABLE', 'PRELOAD', 'MOVEABLE', 'PURE', 'LOADONCALL', 'FIXED', 'IMPURE', 'SHARED',
                  'NONSHARED'}

CONTROL_CLASSES = {'BUTTON': 0x80, 'EDIT': 0x81, 'STATIC': 0x82, 'LISTBOX': 0x83, 'SCROLLBAR': 0x84,
                   'COMBOBOX': 0x85}

# Short control statements: class, default style (besides WS_CHILD | WS_VISIBLE), whether text leads.
SHORT_CONTROLS = {
    'LTEXT': ('STATIC', 'SS_LEFT | WS_GROUP', True),
    'CTEXT': ('STATIC', 'SS_CENTER | WS_GROUP', True),
    'RTEXT': ('STATIC', 'SS_RIGHT | WS_GROUP', True),
    'PUSHBUTTON': ('BUTTON', 'BS_PUSHBUTTON | WS_TABSTOP', True),
    'DEFPUSHBUTTON': ('BUTTON', 'BS_DEFPUSHBUTTON | WS_TABSTOP', True),
    'PUSHBOX': ('BUTTON', 'BS_PUSHBOX | WS_TABSTOP', True),
    'GROUPBOX': ('BUTTON', 'BS_GROUPBOX', True),
    'CHECKBOX': ('BUTTON', 'BS_CHECKBOX | WS_TABSTOP', True),
    'AUTOCHECKBOX': ('BUTTON', 'BS_AUTOCHECKBOX | WS_TABSTOP', True),
    'STATE3': ('BUTTON', 'BS_3STATE | WS_TABSTOP', True),
    'AUTO3STATE': ('BUTTON', 'BS_AUTO3STATE | WS_TABSTOP', True),
    'RADIOBUTTON': ('BUTTON', 'BS_RADIOBUTTON', True),
    'AUTORADIOBUTTON': ('BUTTON', 'BS_AUTORADIOBUTTON', True),
    'EDITTEXT': ('EDIT', 'ES_LEFT | WS_BORDER | WS_TABSTOP', False),
    'COMBOBOX': ('COMBOBOX', 'CBS_SIMPLE | WS_TABSTOP', False),
    'LISTBOX': ('LISTBOX', 'LBS_NOTIFY | WS_BORDER', False),
    'SCROLLBAR': ('SCROLLBAR', 'SBS_HORZ', False),
}


class Parser:
    def __init__(self, text, defines, base_dir, include_dirs):
        self.defines = defines
        self.base_dir = base_dir
        self.include_dirs = include_dirs
        self.toks = []
        for n, line in enumerate(text.splitlines(), 1):
            line = re.sub(r'//.*$', '', line) if '"' not in line else strip_line_comment(line)
            try:
                self.toks.extend((k, v, n) for k, v in tokenize(line))
            except RcError as e:
                raise RcError('line %d: %s' % (n, e))
        self.pos = 0
        self.resources = []  # (type, name, language, bytes)
        self.strings = {}    # (language, id) -> text
        self.language = LANG_DEFAULT
        self.files = []

    # Token helpers
    def peek(self, ahead=0):
        i = self.pos + ahead
        return self.toks[i][:2] if i < len(self.toks) else (None, None)

    def line(self):
        return self.toks[min(self.pos, len(self.toks) - 1)][2] if self.toks else 0

    def take(self):
        t = self.peek()
        self.pos += 1
        return t

    def error(self, message):
        raise RcError('line %d: %s' % (self.line(), message))

    def expect_op(self, op):
        if self.take() != ('op', op):
            self.error('expected "%s"' % op)

    def skip_comma(self):
        if self.peek() == ('op', ','):
            self.pos += 1

    def is_word(self, *words):
        k, v = self.peek()
        return k == 'id' and v.upper() in words

    def begin(self):
        k, v = self.take()
        if not ((k == 'id' and v.upper() == 'BEGIN') or (k == 'op' and v == '{')):
            self.error('expected BEGIN')

    def at_end(self):
        k, v = self.peek()
        return (k == 'id' and v.upper() == 'END') or (k == 'op' and v == '}')

    def expression(self):
        """Tokens up to the next comma (or statement end) evaluated; NOT binds to the next term."""
        start = self.pos
        depth = 0
        while self.pos < len(self.toks):
            k, v = self.peek()
            if k == 'op' and v == '(':
                depth += 1
            elif k == 'op' and v == ')':
                if depth == 0:
                    break
                depth -= 1
            elif depth == 0 and k == 'op' and v == ',':
                break
            elif depth == 0 and self.pos > start and k in ('num', 'id', 'str'):
                pk, pv = self.toks[self.pos - 1][:2]
                if not (pk == 'op' and pv in '|&^+-~!*/(<<>>') and not (pk == 'id' and pv == 'NOT'):
                    break
            elif k == 'str':
                break
            self.pos += 1
        if self.pos == start:
            self.error('expected a value')
        return self._evaluate_style(self.toks[start:self.pos])

    def _evaluate_style(self, toks):
        # "A | NOT B" clears B: rc's own rule.
        items = [(k, v) for k, v, _ in toks]
        try:
            if any(k == 'id' and v == 'NOT' for k, v in items):
                value = 0
                negate = False
                term = []
                for k, v in items + [('op', '|')]:
                    if k == 'id' and v == 'NOT':
                        negate = True
                    elif k == 'op' and v == '|':
                        if term:
                            t = evaluate(term, self.defines)
                            value = (value & ~t) if negate else (value | t)
                        term = []
                        negate = False
                    else:
                        term.append((k, v))
                return value
            return evaluate(items, self.defines)
        except RcError as e:
            self.error(str(e))

    def name(self):
        k, v = self.peek()
        if k == 'str':
            self.pos += 1
            return v.upper()
        if k == 'id' and v not in self.defines:
            self.pos += 1
            return v.upper()
        return self.expression() & 0xFFFF

    def string(self):
        k, v = self.take()
        if k != 'str':
            self.error('expected a string')
        return v

    def file_data(self, name):
        for d in [self.base_dir] + self.include_dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                self.files.append(os.path.abspath(path))
                with open(path, 'rb') as f:
                    return f.read()
        self.error('cannot find file "%s"' % name)

    def add(self, rtype, name, data):
        for t, n, lang, _ in self.resources:
            if t == rtype and n == name and lang == self.language:
                self.error('duplicate resource %r of type %r' % (name, rtype))
        self.resources.append((rtype, name, self.language, bytes(data)))

    def next_image_id(self, rtype):
        used = [n for t, n, _, _ in self.resources if t == rtype and isinstance(n, int)]
        return max(used, default=0) + 1

    # Statements
    def parse(self):
        while self.pos < len(self.toks):
            if self.is_word('STRINGTABLE'):
                self.pos += 1
                self.stringtable()
                continue
            if self.is_word('LANGUAGE'):
                self.pos += 1
                primary = self.expression()
                self.skip_comma()
                sub = self.expression()
                self.language = (sub << 10) | primary
                continue
            name = self.name()
            k, v = self.take()
            if k is None:
                self.error('missing resource type')
            kind = v.upper() if k == 'id' else v
            while self.is_word(*MEMORY_OPTIONS):
                self.pos += 1
            if kind == 'ICON':
                self.icon_group(name, self.string(), cursor=False)
            elif kind == 'CURSOR':
                self.icon_group(name, self.string(), cursor=True)
            elif kind == 'BITMAP':
                data = self.file_data(self.string())
                if data[:2] != b'BM':
                    self.error('not a BMP file')
                self.add(RT_BITMAP, name, data[14:])
            elif kind == 'MENU':
                self.menu(name)
            elif kind in ('DIALOG', 'DIALOGEX'):
                self.dialog(name, kind == 'DIALOGEX')
            elif kind == 'VERSIONINFO':
                self.version_info(name)
            else:
                rtype = RT_RCDATA if kind == 'RCDATA' else (v if k == 'num' else str(v).upper())
                if self.peek()[0] == 'str':
                    self.add(rtype, name, self.file_data(self.string()))
                else:
                    self.add(rtype, name, self.raw_block())
        self.emit_strings()

    def raw_block(self):
        self.begin()
        data = bytearray()
        while not self.at_end():
            k, v = self.peek()
            if k == 'str':
                self.pos += 1
                data += v.encode('cp1252', 'replace')
            else:
                data += struct.pack('<H', self.expression() & 0xFFFF)
            self.skip_comma()
        self.take()
        return data

    def icon_group(self, name, file_name, cursor):
        data = self.file_data(file_name)
        reserved, kind, count = struct.unpack_from('<HHH', data, 0)
        if reserved != 0 or kind != (2 if cursor else 1) or count == 0:
            self.error('"%s" is not an %s file' % (file_name, 'cursor' if cursor else 'icon'))
        group = bytearray(struct.pack('<HHH', 0, 2 if cursor else 1, count))
        image_type = RT_CURSOR if cursor else RT_ICON
        for i in range(count):
            w, h, colors, _, a, b, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
            image = data[offset:offset + size]
            image_id = self.next_image_id(image_type)
            if cursor:
                # A cursor image carries its hot spot (from the file's planes/bit-count fields).
                self.add(image_type, image_id, struct.pack('<HH', a, b) + image)
                bits = struct.unpack_from('<H', image, 14)[0] if image[:4] != b'\x89PNG' else 32
                group += struct.pack('<HHHHIH', w or 256, 2 * (h or 256), 1, bits, size + 4, image_id)
            else:
                self.add(image_type, image_id, image)
                group += struct.pack('<BBBBHHIH', w, h, colors, 0, a, b, size, image_id)
        self.add(RT_GROUP_CURSOR if cursor else RT_GROUP_ICON, name, group)

    def menu(self, name):
        data = bytearray(struct.pack('<HH', 0, 0))
        self.begin()
        self.menu_items(data)
        self.add(RT_MENU, name, data)

    def menu_items(self, data):
        items = []
        while not self.at_end():
            if self.is_word('POPUP'):
                self.pos += 1
                text = self.string()
                flags = self.menu_options() | 0x0010  # MF_POPUP
                sub = bytearray()
                self.begin()
                self.menu_items(sub)
                items.append((flags, None, text, sub))
            elif self.is_word('MENUITEM'):
                self.pos += 1
                if self.is_word('SEPARATOR'):
                    self.pos += 1
                    items.append((0x0800, 0, '', None))  # MF_SEPARATOR
                    continue
                text = self.string()
                self.skip_comma()
                item_id = self.expression() & 0xFFFF
                items.append((self.menu_options(), item_id, text, None))
            else:
                self.error('expected POPUP or MENUITEM')
        self.take()
        for i, (flags, item_id, text, sub) in enumerate(items):
            if i == len(items) - 1:
                flags |= 0x0080  # MF_END
            data += struct.pack('<H', flags)
            if item_id is not None:
                data += struct.pack('<H', item_id)
            data += wstr(text)
            if sub is not None:
                data += sub

    def menu_options(self):
        options = {'CHECKED': 0x0008, 'GRAYED': 0x0001, 'INACTIVE': 0x0002, 'MENUBARBREAK': 0x0020,
                   'MENUBREAK': 0x0040, 'HELP': 0x4000}
        flags = 0
        while True:
            self.skip_comma()
            if self.is_word(*options):
                flags |= options[self.take()[1].upper()]
            else:
                return flags

    def dialog(self, name, extended):
        x = self.expression(); self.skip_comma()
        y = self.expression(); self.skip_comma()
        cx = self.expression(); self.skip_comma()
        cy = self.expression()
        help_id = 0
        if extended and self.peek() == ('op', ','):
            self.pos += 1
            help_id = self.expression()
        style = None
        ex_style = 0
        caption = ''
        menu = None
        klass = None
        font = None
        while not (self.is_word('BEGIN') or self.peek() == ('op', '{')):
            word = self.take()[1]
            word = word.upper() if isinstance(word, str) else word
            if word == 'STYLE':
                style = self.expression()
            elif word == 'EXSTYLE':
                ex_style = self.expression()
            elif word == 'CAPTION':
                caption = self.string()
            elif word == 'MENU':
                menu = self.name()
            elif word == 'CLASS':
                klass = self.string() if self.peek()[0] == 'str' else self.expression()
            elif word == 'FONT':
                size = self.expression(); self.skip_comma()
                face = self.string()
                weight, italic, charset = 0, 0, 1
                if self.peek() == ('op', ','):
                    self.pos += 1; weight = self.expression()
                if self.peek() == ('op', ','):
                    self.pos += 1; italic = self.expression()
                if self.peek() == ('op', ','):
                    self.pos += 1; charset = self.expression()
                font = (size, face, weight, italic, charset)
            elif word == 'LANGUAGE':
                self.expression(); self.skip_comma(); self.expression()
            elif word in ('CHARACTERISTICS', 'VERSION'):
                self.expression()
            else:
                self.error('unknown dialog option %s' % word)
        if style is None:
            style = 0x80000000 | 0x00800000 | 0x00080000  # WS_POPUP | WS_BORDER | WS_SYSMENU
        if caption:
            style |= 0x00C00000  # WS_CAPTION
        if font:
            style |= 0x40  # DS_SETFONT
        self.begin()
        controls = []
        while not self.at_end():
            controls.append(self.control())
        self.take()

        data = bytearray()
        if extended:
            data += struct.pack('<HHIIIHhhhh', 1, 0xFFFF, help_id, ex_style, style, len(controls), x, y, cx, cy)
        else:
            data += struct.pack('<IIHhhhh', style, ex_style, len(controls), x, y, cx, cy)
        data += sz_or_ord(menu)
        data += sz_or_ord(klass)
        data += wstr(caption)
        if font:
            size, face, weight, italic, charset = font
            data += struct.pack('<H', size)
            if extended:
                data += struct.pack('<HBB', weight, italic, charset)
            data += wstr(face)
        for c in controls:
            while len(data) % 4:
                data += b'\0'
            text, cid, klass_c, cstyle, cx_, cy_, cw, ch, cex, chelp = c
            if extended:
                data += struct.pack('<IIIhhhhI', chelp, cex, cstyle, cx_, cy_, cw, ch, cid & 0xFFFFFFFF)
            else:
                data += struct.pack('<IIhhhhH', cstyle, cex, cx_, cy_, cw, ch, cid & 0xFFFF)
            data += sz_or_ord(CONTROL_CLASSES.get(klass_c.upper(), klass_c) if isinstance(klass_c, str) else klass_c)
            data += sz_or_ord(text)
            data += struct.pack('<H', 0)
        self.add(RT_DIALOG, name, data)

    def control_text(self):
        k, v = self.peek()
        if k == 'str':
            self.pos += 1
            return v
        value = self.expression()
        return value & 0xFFFF

    def control(self):
        k, word = self.take()
        word = word.upper() if k == 'id' else word
        visible = 0x50000000  # WS_CHILD | WS_VISIBLE
        ex_style = 0
        help_id = 0
        if word == 'CONTROL':
            text = self.control_text(); self.skip_comma()
            cid = self.expression(); self.skip_comma()
            if self.peek()[0] == 'str':
                klass = self.string()
            elif self.peek()[0] == 'id' and self.peek()[1].upper() in CONTROL_CLASSES:
                klass = self.take()[1].upper()
            else:
                klass = self.expression()
            self.skip_comma()
            style = self.expression() | visible; self.skip_comma()
            x = self.expression(); self.skip_comma()
            y = self.expression(); self.skip_comma()
            w = self.expression(); self.skip_comma()
            h = self.expression()
            if self.peek() == ('op', ','):
                self.pos += 1; ex_style = self.expression()
            if self.peek() == ('op', ','):
                self.pos += 1; help_id = self.expression()
            return (text, cid, klass, style, x, y, w, h, ex_style, help_id)
        if word == 'ICON':
            text = self.control_text(); self.skip_comma()
            cid = self.expression(); self.skip_comma()
            x = self.expression(); self.skip_comma()
            y = self.expression()
            w = h = 0
            style = 0x3 | visible  # SS_ICON
            if self.peek() == ('op', ','):
                self.pos += 1; w = self.expression(); self.skip_comma(); h = self.expression()
            if self.peek() == ('op', ','):
                self.pos += 1; style = self.expression() | visible
            if self.peek() == ('op', ','):
                self.pos += 1; ex_style = self.expression()
            return (text, cid, 'STATIC', style, x, y, w, h, ex_style, 0)
        if word not in SHORT_CONTROLS:
            self.error('unknown control statement %s' % word)
        klass, default_style, has_text = SHORT_CONTROLS[word]
        text = ''
        if has_text:
            text = self.control_text(); self.skip_comma()
        cid = self.expression(); self.skip_comma()
        x = self.expression(); self.skip_comma()
        y = self.expression(); self.skip_comma()
        w = self.expression(); self.skip_comma()
        h = self.expression()
        style = evaluate(tokenize(default_style), self.defines) | visible
        if self.peek() == ('op', ','):
            self.pos += 1
            start = self.pos
            self.expression()
            # NOT terms clear bits of the default style; the rest add to it.
            style = self._apply_not(style, self.toks[start:self.pos])
            if self.peek() == ('op', ','):
                self.pos += 1; ex_style = self.expression()
        return (text, cid, klass, style, x, y, w, h, ex_style, 0)

    def _apply_not(self, style, toks):
        negate = False
        term = []
        for k, v, _ in list(toks) + [('op', '|', 0)]:
            if k == 'id' and v == 'NOT':
                negate = True
            elif k == 'op' and v == '|':
                if term:
                    t = evaluate(term, self.defines)
                    style = (style & ~t) if negate else (style | t)
                term = []
                negate = False
            else:
                term.append((k, v))
        return style

    def version_info(self, name):
        fixed = {'FILEVERSION': [0, 0, 0, 0], 'PRODUCTVERSION': [0, 0, 0, 0], 'FILEFLAGSMASK': 0, 'FILEFLAGS': 0,
                 'FILEOS': 0, 'FILETYPE': 0, 'FILESUBTYPE': 0}
        while not (self.is_word('BEGIN') or self.peek() == ('op', '{')):
            k, word = self.take()
            word = word.upper() if k == 'id' else word
            if word not in fixed:
                self.error('unknown version option %s' % word)
            if isinstance(fixed[word], list):
                parts = [self.expression() & 0xFFFF]
                while self.peek() == ('op', ',') and len(parts) < 4:
                    self.pos += 1
                    parts.append(self.expression() & 0xFFFF)
                fixed[word] = parts + [0] * (4 - len(parts))
            else:
                fixed[word] = self.expression() & 0xFFFFFFFF
        fv, pv = fixed['FILEVERSION'], fixed['PRODUCTVERSION']
        value = struct.pack('<13I', 0xFEEF04BD, 0x00010000, fv[0] << 16 | fv[1], fv[2] << 16 | fv[3],
                            pv[0] << 16 | pv[1], pv[2] << 16 | pv[3], fixed['FILEFLAGSMASK'], fixed['FILEFLAGS'],
                            fixed['FILEOS'], fixed['FILETYPE'], fixed['FILESUBTYPE'], 0, 0)
        self.begin()
        children = self.version_children()
        self.add(RT_VERSION, name, version_node('VS_VERSION_INFO', value, len(value), 0, children))

    def version_children(self):
        """The BLOCK and VALUE statements up to END, each as its binary node."""
        nodes = []
        while not self.at_end():
            if self.is_word('BLOCK'):
                self.pos += 1
                key = self.string()
                self.begin()
                nodes.append(version_node(key, b'', 0, 1, self.version_children()))
            elif self.is_word('VALUE'):
                self.pos += 1
                key = self.string()
                text, words = None, bytearray()
                while self.peek() == ('op', ','):
                    self.pos += 1
                    if self.peek()[0] == 'str' and text is None and not words:
                        text = self.string()
                    elif self.peek()[0] != 'str' and text is None:
                        words += struct.pack('<H', self.expression() & 0xFFFF)
                    else:
                        self.error('VALUE "%s" takes one text or a list of numbers' % key)
                if text is not None:
                    # A text value counts its characters with the terminator.
                    nodes.append(version_node(key, wstr(text), len(text) + 1, 1, []))
                else:
                    nodes.append(version_node(key, bytes(words), len(words), 0, []))
            else:
                self.error('expected BLOCK or VALUE')
        self.take()
        return nodes

    def stringtable(self):
        while self.is_word(*MEMORY_OPTIONS):
            self.pos += 1
        language = self.language
        if self.is_word('LANGUAGE'):
            self.pos += 1
            primary = self.expression(); self.skip_comma(); sub = self.expression()
            language = (sub << 10) | primary
        self.begin()
        while not self.at_end():
            sid = self.expression() & 0xFFFF
            self.skip_comma()
            text = self.string()
            if (language, sid) in self.strings:
                self.error('duplicate string id %d' % sid)
            self.strings[(language, sid)] = text
        self.take()

    def emit_strings(self):
        blocks = {}
        for (language, sid), text in self.strings.items():
            blocks.setdefault((language, sid // 16 + 1), {})[sid % 16] = text
        for (language, block), texts in sorted(blocks.items()):
            data = bytearray()
            for i in range(16):
                encoded = texts.get(i, '').encode('utf-16-le')
                data += struct.pack('<H', len(encoded) // 2) + encoded
            saved = self.language
            self.language = language
            self.add(RT_STRING, block, data)
            self.language = saved


def strip_line_comment(line):
    out = []
    in_string = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == '"':
            in_string = not in_string
        elif not in_string and line.startswith('//', i):
            break
        out.append(c)
        i += 1
    return ''.join(out)


def wstr(text):
    return text.encode('utf-16-le') + b'\0\0'


def sz_or_ord(value):
    if value is None:
        return b'\0\0'
    if isinstance(value, int):
        return struct.pack('<HH', 0xFFFF, value & 0xFFFF)
    return wstr(value)


def version_node(key, value, value_length, kind, children):
    """One node of a version resource: wLength, wValueLength, wType, the key, the value and the
    children, each of the last three starting on a 32-bit boundary."""
    data = bytearray(struct.pack('<HHH', 0, value_length, kind)) + wstr(key)
    while len(data) % 4:
        data += b'\0'
    data += value
    for child in children:
        while len(data) % 4:
            data += b'\0'
        data += child
    struct.pack_into('<H', data, 0, len(data))
    return bytes(data)


# ---- Output ----------------------------------------------------------------------------------
def c_string(text):
    return '"' + ''.join(c if 32 <= ord(c) < 127 and c not in '"\\' else '\\%03o' % ord(c)
                         for c in text) + '"'


def emit(resources, module, kind):
    lines = ['// Generated by the resource compiler from the module\'s resource script. Do not edit.',
             '#include "win32/resource_table.h"', '', 'namespace {']
    version_placed = False
    for i, (rtype, _, _, data) in enumerate(resources):
        body = ','.join('0x%02x' % b for b in data) if data else '0'
        placement = ''
        if kind == 'dll' and rtype == RT_VERSION and not version_placed:
            # The version block also lies in a section of its own, where the version functions
            # read it from the file without loading the library.
            placement = ' __attribute__((section("%s"), used))' % VERSION_SECTION
            version_placed = True
        lines.append('const unsigned char kData%d[]%s = {%s};' % (i, placement, body))
    lines.append('const win32::ResourceEntry kEntries[] = {')
    for i, (rtype, name, language, data) in enumerate(resources):
        tname = c_string(rtype) if isinstance(rtype, str) else 'nullptr'
        tid = 0 if isinstance(rtype, str) else rtype
        nname = c_string(name) if isinstance(name, str) else 'nullptr'
        nid = 0 if isinstance(name, str) else name
        lines.append('    {%s, %d, %s, %d, 0x%04x, kData%d, %d},' % (tname, tid, nname, nid, language, i, len(data)))
    if not resources:
        lines.append('    {nullptr, 0, nullptr, 0, 0, nullptr, 0},')
    lines.append('};')
    lines.append('const win32::ResourceTable kTable = {%s, kEntries, %d};' % (c_string(module), len(resources)))
    lines.append('}  // namespace')
    lines.append('')
    if kind == 'dll':
        lines.append('extern "C" __attribute__((visibility("default"))) const win32::ResourceTable *%s() {'
                     % 'KlevraModuleResources')
        lines.append('    return &kTable;')
        lines.append('}')
    else:
        lines.append('static const win32::ResourceRegistration kRegistration(&kTable);')
    return '\n'.join(lines) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--module', required=True)
    ap.add_argument('--kind', choices=('exe', 'dll'), required=True)
    ap.add_argument('-I', dest='include', action='append', default=[])
    ap.add_argument('--depfile')
    ap.add_argument('script')
    ap.add_argument('output')
    args = ap.parse_args()
    try:
        pre = Preprocessor(args.include)
        text = pre.run(args.script)
        parser = Parser(text, pre.defines, os.path.dirname(os.path.abspath(args.script)), args.include)
        parser.parse()
    except (RcError, OSError, struct.error) as e:
        sys.stderr.write('%s: error: %s\n' % (args.script, e))
        return 1
    source = emit(parser.resources, args.module, args.kind)
    with open(args.output, 'w') as f:
        f.write(source)
    if args.depfile:
        with open(args.depfile, 'w') as f:
            deps = ' '.join(p.replace(' ', '\\ ') for p in pre.dependencies + parser.files)
            f.write('%s: %s\n' % (args.output, deps))
    return 0


if __name__ == '__main__':
    sys.exit(main())
