#!/usr/bin/env python3
"""Fails when a driver file includes a header of a layer above its own.

The layers, lowest first: include, testing, core, engine, effects, miniports, entry. A file under
driver/<layer>/ (its tests/ included) may include headers of its own layer and of the layers below.
testing holds the node fakes of the tests and benchmarks: it sits on include alone, and only
tests/ folders may include it.
A quoted include is looked up next to the including file first, then in every layer folder and the
folders below it (tests/, sub folders), lowest layer first; the layer of the header found is the one checked. Headers found
nowhere in the driver (platform, system, tools) are not the check's concern.

Usage: check_layers.py <driver folder>. Prints one line per offending include; exit status 1 when
there is any.
"""
import os
import re
import sys

from check_common import check_folder, source_files

LAYERS = ["include", "testing", "core", "engine", "effects", "miniports", "entry"]
TEST_SUPPORT = "testing"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(root, path):
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(root))
    first = rel.split(os.sep)[0]
    return first if first in LAYERS else None


def in_tests(root, path):
    return "tests" in os.path.relpath(path, root).split(os.sep)[:-1]


def folders_of(root, layer):
    """A layer's folder and every folder below it (its tests/ and the sub folders it groups its
    files in), its own first."""
    top = os.path.join(root, layer)
    found = []
    for folder, dirs, _ in os.walk(top):
        dirs.sort()
        found.append(folder)
    return found


def resolve(root, including_dir, name):
    candidate = os.path.join(including_dir, name)
    if os.path.isfile(candidate):
        return candidate
    for layer in LAYERS:
        for folder in folders_of(root, layer):
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate):
                return candidate
    return None


def offenders(root):
    found = []
    for layer in LAYERS:
        for folder, path in source_files(os.path.join(root, layer)):
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = resolve(root, folder, match.group(1))
                    target = layer_of(root, header) if header else None
                    if target and LAYERS.index(target) > LAYERS.index(layer):
                        found.append("%s:%d: %s layer includes %s (%s layer)" % (
                            os.path.relpath(path, root), number, layer, match.group(1), target))
                    elif target == TEST_SUPPORT and layer != TEST_SUPPORT and not in_tests(root, path):
                        found.append("%s:%d: %s layer includes %s (testing layer, for tests only)" % (
                            os.path.relpath(path, root), number, layer, match.group(1)))
    return found


if __name__ == "__main__":
    sys.exit(check_folder(sys.argv, offenders, "include(s) of a higher layer",
                        "layers: no include of a higher layer"))
