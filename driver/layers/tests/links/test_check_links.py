#!/usr/bin/env python3
"""The link check itself, on two pairs of fixture libraries: silent when the lower library calls
nothing above it, naming the one symbol when it calls the higher library's function.

Usage: test_check_links.py <low library> <low library calling up> <high library>."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from check_fixture import expect, finish, run  # noqa: E402

CHECK = os.path.join(HERE, "..", "..", "check_links.py")


def check(*layers):
    return run(CHECK, ["%s=%s" % layer for layer in layers], lambda line: line.endswith(" above it"))


def main(argv):
    low, low_upward, high = argv[1:4]
    failures = []
    expect(failures, "downward calls", check(("core", low), ("miniports", high)), 0, [])
    expected = ["core uses HighService(int), defined in miniports above it"]
    expect(failures, "upward call", check(("core", low_upward), ("miniports", high)), 1, expected)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
