#!/usr/bin/env python3
"""Fails when one k-prefixed constant name is given different values in two driver files.

A constant of the driver's vocabulary (a node id, a register, a chip address, a size) is declared
once, in a shared header; a second declaration with another value is a reader's trap. Counted:
`const`/`constexpr` scalars and enumerators with an explicit value, by their name qualified with
the named namespaces and classes around them (`ac3::kBurstBytes` and `dts::kBurstBytes` are two
names; two anonymous namespaces are one). Values are compared as numbers where they are number
literals or arithmetic on them (0x17 and 23 agree, as do 1.0f/32768.0f and 1.0/32768), as text
otherwise. Files under tests/ folders are left out: a test's own constants name its cases.

Usage: check_constants.py <driver folder>. Prints one line per name with its places and values;
exit status 1 when there is any.
"""
import os
import re
import sys

from check_common import check_folder, source_files

SCALAR = re.compile(r'\b(?:constexpr|const)\b[^=;(){}]*?\b(k[A-Z]\w*)\s*(?:=\s*([^;{}]+?)|\{\s*([^;{}]+?)\s*\})\s*;')
ENUMERATOR = re.compile(r'(?:^|[{,])\s*(k[A-Z]\w*)\s*=\s*([^,;{}]+?)\s*(?=[,}])')
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
SCOPE_OPENER = re.compile(r'\b(namespace|class|struct|union|enum)\b\s*(class\b|struct\b)?\s*(\w*)[^;{}()]*$')
ARITHMETIC = re.compile(r'[0-9.xXa-fA-F+\-*/() ]+')


def blank(match):
    text = match.group(0)
    if text.startswith(("'", '"')):
        return text  # a character or string value is compared as written
    return re.sub(r'[^\n]', ' ', text)


def normalise(value):
    text = re.sub(r'\s+', '', value)
    numeric = re.sub(r'(?<=[0-9.])[fF]\b|(?<=[0-9])[uUlL]+\b', '', text)
    numeric = re.sub(r'\b(?:static_cast<\w+>|ULONG|LONG|UCHAR|USHORT|float|double)\((.*?)\)', r'(\1)', numeric)
    if ARITHMETIC.fullmatch(numeric) and re.search(r'\d', numeric):
        try:
            number = eval(numeric, {"__builtins__": {}})
            return repr(float(number)) if isinstance(number, float) and not number.is_integer() else str(int(number))
        except Exception:
            pass
    return text


def scopes(text):
    """The qualified scope at each '{' position's end, as a list of (offset, prefix)."""
    marks = [(0, "")]
    stack = []
    last = 0
    for at, char in enumerate(text):
        if char == "{":
            head = text[last:at]
            opener = SCOPE_OPENER.search(head)
            if opener and opener.group(1) == "enum":
                name = opener.group(3) if opener.group(2) else None  # enum class scopes its names
                stack.append(name)
            elif opener:
                stack.append(opener.group(3) or None)
            else:
                stack.append(False)  # a function body or initialiser: no constants counted as vocabulary
            marks.append((at + 1, scope_name(stack)))
            last = at + 1
        elif char == "}":
            if stack:
                stack.pop()
            marks.append((at + 1, scope_name(stack)))
            last = at + 1
        elif char == ";":
            last = at + 1
    return marks


def scope_name(stack):
    if False in stack:
        return None
    return "::".join(name for name in stack if name)


def scope_at(marks, offset):
    prefix = ""
    for at, name in marks:
        if at > offset:
            break
        prefix = name
    return prefix


def declarations(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        text = COMMENT_OR_TEXT.sub(blank, source.read())
    marks = scopes(text)
    found = []
    for pattern in (SCALAR, ENUMERATOR):
        for match in pattern.finditer(text):
            value = match.group(2)
            if pattern is SCALAR and value is None:
                value = match.group(3)
            if value is None or value.lstrip().startswith("{"):
                continue
            prefix = scope_at(marks, match.start(1))
            if prefix is None:
                continue
            name = prefix + "::" + match.group(1) if prefix else match.group(1)
            line = text.count("\n", 0, match.start(1)) + 1
            found.append((name, normalise(value), line))
    return found


def conflicts(root):
    places = {}
    for _, path in source_files(root, skip=("tests",)):
        for name, value, line in declarations(path):
            places.setdefault(name, []).append((value, "%s:%d" % (os.path.relpath(path, root), line)))
    found = []
    for name in sorted(places):
        if len({value for value, _ in places[name]}) > 1:
            found.append("%s: %s" % (name, ", ".join("%s = %s" % (where, value) for value, where in places[name])))
    return found


if __name__ == "__main__":
    sys.exit(check_folder(sys.argv, conflicts, "constant name(s) with more than one value",
                        "constants: every name has one value"))
