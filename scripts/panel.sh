#!/usr/bin/env bash
# The control panel as a person meets it: builds klevra-panel (Release) when it is missing or out of
# date and runs it with the arguments given, e.g.
#   scripts/panel.sh -e "drag Volume to 80%" -e "play" -o shots
#   scripts/panel.sh actions.txt --board D --os xp
# Paths are taken from where the command is typed; --help explains the options and the actions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KLEVRA_RUN_BUILD:-$root/build-run}
if [ ! -f "$build/build.ninja" ]; then
  echo "panel: configuring the Release build in $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
  echo "panel: building klevra-panel (the first build takes a few minutes)" >&2
fi
log="$build/klevra-panel.build.log"
if ! cmake --build "$build" --target klevra-panel > "$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exec "$build/tools/klevra-panel" "$@"
