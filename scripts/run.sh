#!/usr/bin/env bash
# The main job: builds klevra-play (Release) and runs it with the arguments given, e.g.
#   scripts/run.sh sound.wav -o card_output.wav
# With no input file it plays a built-in test signal; --help lists the options.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-run --target klevra-play
exec build-run/tools/klevra-play "$@"
