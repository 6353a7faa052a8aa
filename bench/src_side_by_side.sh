#!/usr/bin/env bash
# Side by side on one core: the processing library's sample-rate converter (bench_sample_rate_converter,
# stereo 16-bit in 10 ms blocks) and soxr at its high quality (bench/side_by_side/soxr_convert.c,
# Debian's libsoxr, one thread, the same blocks and tone) at 44.1 -> 48 kHz and 48 -> 44.1 kHz. Both
# figures are seconds of input converted per second of processor time. Runs alternate in pairs so
# both see the same machine load; prints the median speed of each (times real time) and their
# ratio (ours / soxr) per rate pair.
#
# usage: bench/src_side_by_side.sh [BUILD_DIR] [PAIRS] [CPU]
#   BUILD_DIR  a Release build (default build-rel), PAIRS default 7, CPU the core to pin to
#   (default the last one).
# Needs a C compiler and soxr's headers (scripts/setup.sh --bench installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
pairs=${2:-7}
cpu=${3:-$(($(nproc) - 1))}
ours=$build/bench/bench_sample_rate_converter
for tool in cc taskset awk; do
  command -v $tool > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f /usr/include/soxr.h ] || { echo "missing soxr: scripts/setup.sh --bench" >&2; exit 1; }
[ -x "$ours" ] || cmake --build "$build" --target bench_sample_rate_converter -j4

work=$(mktemp -d "${TMPDIR:-/tmp}/klevra-src-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/soxr_convert" "$root/bench/side_by_side/soxr_convert.c" -lsoxr -lm

# Ours: one benchmark case for about a second; its realtime counter (processor time).
run_ours() {
  taskset -c "$cpu" "$ours" --benchmark_filter="^ConvertChain/in:$1/out:$2\$" --benchmark_min_time=1 \
    --benchmark_format=json 2> /dev/null |
    awk -F': ' '/"realtime"/ { gsub(/[ ,]/, "", $2); printf "%.1f\n", $2 + 0; exit }'
}
run_soxr() { taskset -c "$cpu" "$work/soxr_convert" "$1" "$2" 10; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf 'stereo 16-bit, 10 ms blocks; core %s; %d paired runs, medians (times real time, processor time)\n' "$cpu" "$pairs"
printf '%-18s %10s %10s %8s\n' rates ours 'soxr HQ' ratio
for rates in "44100 48000" "48000 44100"; do
  set -- $rates
  a=() b=()
  for ((p = 0; p < pairs; ++p)); do
    if ((p % 2 == 0)); then
      a+=("$(run_ours "$1" "$2")"); b+=("$(run_soxr "$1" "$2")")
    else
      b+=("$(run_soxr "$1" "$2")"); a+=("$(run_ours "$1" "$2")")
    fi
  done
  x=$(median "${a[@]}")
  y=$(median "${b[@]}")
  printf '%-18s %10.1f %10.1f %8.2f\n' "$1 -> $2" "$x" "$y" "$(awk -v x="$x" -v y="$y" 'BEGIN { print x / y }')"
done
