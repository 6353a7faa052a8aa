#!/usr/bin/env python3
"""The link check itself, on two pairs of fixture libraries: silent when the lower library calls
nothing above it, naming the one symbol when it calls the higher library's function.

Usage: test_check_links.py <low library> <low library calling up> <high library>."""
import os
import subprocess
import sys

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "check_links.py")


def run(*layers):
    result = subprocess.run([sys.executable, CHECK] + ["%s=%s" % layer for layer in layers],
                            capture_output=True, text=True)
    return result.returncode, [line for line in result.stdout.splitlines() if line.endswith(" above it")]


def main(argv):
    low, low_upward, high = argv[1:4]
    failures = []
    status, lines = run(("core", low), ("miniports", high))
    if status != 0 or lines:
        failures.append("downward calls: status %d, offenders %r" % (status, lines))
    status, lines = run(("core", low_upward), ("miniports", high))
    expected = ["core uses HighService(int), defined in miniports above it"]
    if status != 1 or lines != expected:
        failures.append("upward call: status %d, offenders %r, expected %r" % (status, lines, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
