#!/usr/bin/env bash
# Side by side on one core: the engine's mixer (bench_render_period) and OpenAL Soft
# (bench/side_by_side/openal_mixer.c, Debian's libopenal, loopback device) render the same scene: VOICES
# looping mono 48 kHz sources, each on its own point of a circle of 3 m around the listener, into
# 48 kHz 5.1 in 10 ms periods; and the same with 32 voices feeding an EAX reverb (the generic room)
# on both sides. Runs alternate in pairs so both see the same machine load; prints the median
# speed of each (times real time, by the processor time each used) and their ratio (ours /
# OpenAL Soft) per case.
#
# usage: bench/mixer_side_by_side.sh [BUILD_DIR] [PAIRS] [CPU]
#   BUILD_DIR  a Release build (default build-rel), PAIRS default 7, CPU the core to pin to
#   (default the last one).
# Needs a C compiler and OpenAL Soft's headers (scripts/setup.sh --bench installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
pairs=${2:-7}
cpu=${3:-$(($(nproc) - 1))}
ours=$build/bench/bench_render_period
for tool in cc taskset awk; do
  command -v $tool > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f /usr/include/AL/alext.h ] || { echo "missing OpenAL Soft: scripts/setup.sh --bench" >&2; exit 1; }
[ -x "$ours" ] || cmake --build "$build" --target bench_render_period -j4

work=$(mktemp -d "${TMPDIR:-/tmp}/klevra-mixer-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/openal_mixer" "$root/bench/side_by_side/openal_mixer.c" -lopenal -lm

# Ours: one benchmark case for about a second; its realtime_x counter.
run_ours() {
  taskset -c "$cpu" "$ours" --benchmark_filter="^$1\$" --benchmark_min_time=1 --benchmark_format=json 2> /dev/null |
    awk -F': ' '/"realtime_x"/ { gsub(/[ ,]/, "", $2); printf "%.1f\n", $2 + 0; exit }'
}
run_openal() { taskset -c "$cpu" "$work/openal_mixer" "$@"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '48 kHz 5.1, 10 ms periods; core %s; %d paired runs, medians (times real time)\n' "$cpu" "$pairs"
printf '%-24s %10s %12s %8s\n' case ours 'OpenAL Soft' ratio
compare() {  # name, our benchmark case, OpenAL arguments...
  local name=$1 case=$2
  shift 2
  local a=() b=()
  for ((p = 0; p < pairs; ++p)); do
    if ((p % 2 == 0)); then
      a+=("$(run_ours "$case")"); b+=("$(run_openal "$@")")
    else
      b+=("$(run_openal "$@")"); a+=("$(run_ours "$case")")
    fi
  done
  local x y
  x=$(median "${a[@]}")
  y=$(median "${b[@]}")
  printf '%-24s %10.1f %12.1f %8.2f\n' "$name" "$x" "$y" "$(awk -v x="$x" -v y="$y" 'BEGIN { print x / y }')"
}
for voices in 16 64 128; do
  compare "$voices 3-D voices" "RenderPeriodMoving3D/6/$voices/0" "$voices" 10 480
done
compare "32 voices with reverb" "RenderPeriodReverb/32/0" 32 10 480 reverb
