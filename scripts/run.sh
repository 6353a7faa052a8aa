#!/usr/bin/env bash
# The main job: builds klevra-play (Release) when it is missing or out of date and runs it with the
# arguments given, e.g.
#   scripts/run.sh sound.wav -o card_output.wav
# Paths are taken from where the command is typed. With no input file it plays a built-in test
# signal; --help lists the options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KLEVRA_RUN_BUILD:-$root/build-run}
# Configure once; afterwards the build itself re-runs CMake when a CMake file changed.
if [ ! -f "$build/build.ninja" ]; then
  echo "run: configuring the Release build in $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
  echo "run: building klevra-play (the first build takes a few minutes)" >&2
fi
log="$build/klevra-play.build.log"
if ! cmake --build "$build" --target klevra-play > "$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exec "$build/tools/klevra-play" "$@"
