#!/usr/bin/env python3
"""The constant check itself: silent on a tree whose repeated names agree (other spellings of one
value, names that a namespace or a function scopes), naming exactly the names that disagree in a
tree that has some."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "check_constants.py")


def run(tree):
    result = subprocess.run([sys.executable, CHECK, os.path.join(HERE, tree)], capture_output=True, text=True)
    return result.returncode, [line for line in result.stdout.splitlines() if line.startswith("k")]


def main():
    failures = []
    status, lines = run("clean")
    if status != 0 or lines:
        failures.append("clean tree: status %d, offenders %r" % (status, lines))
    status, lines = run("wrong")
    expected = [
        "kNodeMasterVol: core/registers.h:5 = 20, miniports/topology.cpp:3 = 21",
        "kRegRate: core/registers.h:2 = 20, miniports/codec.cpp:2 = 2",
    ]
    if status != 1 or lines != expected:
        failures.append("wrong tree: status %d, offenders %r, expected %r" % (status, lines, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
