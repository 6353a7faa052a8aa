#!/usr/bin/env bash
# Builds everything (with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors) and
# runs the tests: what CI runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KLEVRA_TEST_BUILD:-$root/build-test}
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLEVRA_SANITIZE=ON -DKLEVRA_WERROR=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs"
