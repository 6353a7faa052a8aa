#!/usr/bin/env bash
# Side by side on one core: the driver's DTS encoder (bench_dts_encoder) and ffmpeg's "dca"
# encoder at 1536 kbit/s. Quality: BM_DtsWaveform codes each signal with both, decodes both with
# ffmpeg and prints, per encoder, the five main channels' signal-to-error ratio over the whole band
# and below 15 kHz (signal 0 noise low-passed at 20 kHz, 1 full-band noise, 2 clicks, 3 the 60 s
# music-like signal of bench/side_by_side/music_signal.sh). Speed, in pairs that alternate so both
# see the same machine load: our frames (BM_DtsEncodeFrame, 16-bit input) and ffmpeg coding the
# music, both as times real time, medians and their ratio.
#
# usage: bench/dts_side_by_side.sh [BUILD_DIR] [PAIRS] [CPU]
#   BUILD_DIR  a Release build (default build-rel), PAIRS default 5, CPU the core to pin to
#   (default the last one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
pairs=${2:-5}
cpu=${3:-$(($(nproc) - 1))}
bench=$build/bench/bench_dts_encoder
for tool in sox ffmpeg taskset; do
  command -v $tool > /dev/null || { echo "missing: $tool (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$bench" ] || cmake --build "$build" --target bench_dts_encoder -j4

work=$(mktemp -d "${TMPDIR:-/tmp}/klevra-dts-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$root/bench/side_by_side/music_signal.sh"
seconds=60

# One run per signal: CSV output needs the same counters in every row.
for signal in 0 1 2 3; do
  KLEVRA_DTS_SIGNAL=$work/signal.raw taskset -c "$cpu" "$bench" \
    --benchmark_filter="BM_DtsWaveform/$signal/" --benchmark_format=csv 2> /dev/null |
    awk -F, -v signal=$signal '
      /^name,/ { for (i = 1; i <= NF; ++i) col[$i] = i; next }
      /BM_DtsWaveform/ && signal == 2 {
        printf "signal 2 (clicks): within two samples ours %.1f %%, ffmpeg %.1f %%\n",
          $col["\"ours_click_pct\""], $col["\"ffmpeg_click_pct\""]
      }
      /BM_DtsWaveform/ && signal != 2 {
        printf "signal %s: ours SNR %.1f dB, below 15 kHz %.1f dB; ffmpeg SNR %.1f dB, below 15 kHz %.1f dB\n",
          signal, $col["\"ours_snr\""], $col["\"ours_snr_below15k\""], $col["\"ffmpeg_snr\""],
          $col["\"ffmpeg_snr_below15k\""]
      }'
done

run_ours() {
  taskset -c "$cpu" "$bench" --benchmark_filter='BM_DtsEncodeFrame/16' --benchmark_format=csv \
    2> /dev/null | awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"x_realtime\"") c = i }
                            /BM_DtsEncodeFrame/ { print $c }'
}
run_ffmpeg() {
  local TIMEFORMAT='%R'
  { time taskset -c "$cpu" ffmpeg -nostdin -hide_banner -v error -f s16le -ar 48000 -ac 6 \
      -channel_layout 5.1 -i signal.raw -threads 1 -strict -2 -c:a dca -b:a 1536k -f dts \
      -y theirs.dts; } 2>&1 | awk -v s=$seconds '{ print s / $1 }'
}
ours=(); theirs=()
for ((p = 0; p < pairs; ++p)); do
  if ((p % 2 == 0)); then
    ours+=($(run_ours)); theirs+=($(run_ffmpeg))
  else
    theirs+=($(run_ffmpeg)); ours+=($(run_ours))
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
x_ours=$(median "${ours[@]}")
x_theirs=$(median "${theirs[@]}")
printf 'speed on core %s, %d paired runs, medians: ours %.1f x real time, ffmpeg (dca, 1 thread) %.1f x real time, ratio %.2f\n' \
  "$cpu" "$pairs" "$x_ours" "$x_theirs" "$(echo "$x_ours / $x_theirs" | bc -l)"
