#!/usr/bin/env python3
"""Fails when a driver library uses a symbol that only a library of a higher layer defines.

The include check sees headers; this one sees what the linker would resolve. Given the static
libraries lowest layer first (NAME=PATH ...), it reads each one's defined and undefined symbols
with nm: every symbol a library leaves undefined must be defined in that library or one below it,
or in none of them (the platform, the C++ runtime). A symbol found only above is an upward call.

Usage: check_links.py [--nm NM] NAME=LIBRARY... Prints one line per offending symbol (demangled);
exit status 1 when there is any.
"""
import subprocess
import sys

from check_common import report


def symbols(nm, library):
    """(defined, undefined) symbol sets of a static library."""
    listing = subprocess.run([nm, "-g", "-P", library],
                             capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue  # a member's heading ("lib.a[obj.o]:")
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        else:
            defined.add(name)
    return defined, undefined


def demangle(names):
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    lines = result.stdout.splitlines() if result.returncode == 0 else []
    return lines if len(lines) == len(names) else list(names)


def offenders(nm, layers):
    tables = [(name, *symbols(nm, path)) for name, path in layers]
    found = []
    for index, (name, defined, undefined) in enumerate(tables):
        below = set(defined)
        for _, lower, _ in tables[:index]:
            below |= lower
        for symbol in sorted(undefined - below):
            above = [upper for upper, up_defined, _ in tables[index + 1:] if symbol in up_defined]
            if above:
                found.append((name, symbol, above[0]))
    pretty = demangle([symbol for _, symbol, _ in found])
    return ["%s uses %s, defined in %s above it" % (name, text, above)
            for (name, _, above), text in zip(found, pretty)]


def main(argv):
    nm = "nm"
    args = argv[1:]
    if len(args) >= 2 and args[0] == "--nm":
        nm, args = args[1], args[2:]
    layers = []
    for arg in args:
        name, _, path = arg.partition("=")
        if not name or not path:
            sys.stderr.write("usage: check_links.py [--nm NM] NAME=LIBRARY...\n")
            return 2
        layers.append((name, path))
    if not layers:
        sys.stderr.write("usage: check_links.py [--nm NM] NAME=LIBRARY...\n")
        return 2
    return report(offenders(nm, layers), "symbol(s) used below the layer that defines them",
                  "links: every symbol a layer uses is defined in it or below")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
