#!/usr/bin/env python3
"""The layer check itself: it passes on a tree whose includes point down and names exactly the
includes that point up in a tree that has some."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check_layers.py")


def run(tree):
    result = subprocess.run([sys.executable, CHECK, os.path.join(HERE, tree)], capture_output=True, text=True)
    return result.returncode, [line for line in result.stdout.splitlines() if ": " in line and " layer includes " in line]


def main():
    failures = []
    status, lines = run("clean")
    if status != 0 or lines:
        failures.append("clean tree: status %d, offenders %r" % (status, lines))
    status, lines = run("wrong")
    expected = [
        "core/settings.h:3: core layer includes filter.h (effects layer)",
        "engine/tests/mixer_test.h:2: engine layer includes ../../miniports/tests/booted.h (miniports layer)",
        "core/uses_fake.h:2: core layer includes fake_node.h (testing layer, for tests only)",
    ]
    if status != 1 or sorted(lines) != sorted(expected):
        failures.append("wrong tree: status %d, offenders %r, expected %r" % (status, lines, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
