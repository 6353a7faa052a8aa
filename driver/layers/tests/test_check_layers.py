#!/usr/bin/env python3
"""The layer check itself: it passes on a tree whose includes point down and names exactly the
includes that point up in a tree that has some."""
import os
import sys

from check_fixture import expect, finish, run

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check_layers.py")


def check(tree):
    return run(CHECK, [os.path.join(HERE, tree)], lambda line: ": " in line and " layer includes " in line)


def main():
    failures = []
    expect(failures, "clean tree", check("clean"), 0, [])
    expected = [
        "core/settings.h:3: core layer includes filter.h (effects layer)",
        "engine/tests/mixer_test.h:2: engine layer includes ../../miniports/tests/booted.h (miniports layer)",
        "core/uses_fake.h:2: core layer includes fake_node.h (testing layer, for tests only)",
    ]
    expect(failures, "wrong tree", check("wrong"), 1, expected, any_order=True)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
