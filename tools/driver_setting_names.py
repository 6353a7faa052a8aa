#!/usr/bin/env python3
"""Lists the names the driver gives its "Settings" values, for klevra-play to warn about a name
the driver never uses.

Usage: tools/driver_setting_names.py <driver folder> <output file>

Every wide literal L"Name" (letters, digits, underscores) in the driver's sources, tests left out,
becomes one line "Name", of the output: a C++ initializer list. Literals that are not setting
names (pin or device names) only make the list longer; a setting name is never missed.
"""
import pathlib
import re
import sys


def main():
    driver, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    names = set()
    for path in driver.rglob("*"):
        if path.suffix not in (".cpp", ".h") or "tests" in path.relative_to(driver).parts:
            continue
        names.update(re.findall(r'\bL"([A-Za-z0-9_]+)"', path.read_text(errors="replace")))
    text = "".join('"%s",\n' % name for name in sorted(names))
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main()
