#!/usr/bin/env python3
"""The constant check itself: silent on a tree whose repeated names agree (other spellings of one
value, names that a namespace or a function scopes), naming exactly the names that disagree in a
tree that has some."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from check_fixture import expect, finish, run  # noqa: E402

CHECK = os.path.join(HERE, "..", "..", "check_constants.py")


def check(tree):
    return run(CHECK, [os.path.join(HERE, tree)], lambda line: line.startswith("k"))


def main():
    failures = []
    expect(failures, "clean tree", check("clean"), 0, [])
    expected = [
        "kNodeMasterVol: core/registers.h:5 = 20, miniports/topology.cpp:3 = 21",
        "kRegRate: core/registers.h:2 = 20, miniports/codec.cpp:2 = 2",
    ]
    expect(failures, "wrong tree", check("wrong"), 1, expected)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
