#!/usr/bin/env bash
# Side by side on one core: the driver's AC-3 encoder (klevra-ac3-encode) and ffmpeg's "ac3"
# encoder at 640 kbit/s code the same 60 s 5.1 48 kHz music-like signal (plucked melody, chords,
# drums, bass, a voiced formant line and ambience, made with sox, the same on every run). Runs
# alternate in pairs so both see the same machine load; prints the median encoding speed of each
# (times real time) and their ratio (ours / ffmpeg), from wall time and, less disturbed by other
# work on a shared machine, from the processor time each run used (user and system); and how
# closely each decoded stream follows the input (bench/side_by_side/waveform_snr.c: one delay,
# the five main channels' signal-to-error ratio over the whole band and below 15 kHz).
#
# usage: bench/ac3_side_by_side.sh [BUILD_DIR] [PAIRS] [CPU]
#   BUILD_DIR  a Release build (default build-rel), PAIRS default 7, CPU the core to pin to
#   (default the last one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
pairs=${2:-7}
cpu=${3:-$(($(nproc) - 1))}
ours=$build/tools/klevra-ac3-encode
for tool in sox ffmpeg taskset; do
  command -v $tool > /dev/null || { echo "missing: $tool (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$ours" ] || cmake --build "$build" --target klevra-ac3-encode -j4

work=$(mktemp -d "${TMPDIR:-/tmp}/klevra-ac3-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/waveform_snr" "$root/bench/side_by_side/waveform_snr.c" -lm
cd "$work"

# ---- the signal -----------------------------------------------------------------------------
. "$root/bench/side_by_side/music_signal.sh"
seconds=60

# ---- the runs -------------------------------------------------------------------------------
run_ours() { taskset -c "$cpu" "$ours" 6 signal.raw ours.ac3 2> /dev/null; }
run_ffmpeg() {
  taskset -c "$cpu" ffmpeg -nostdin -hide_banner -v error -threads 1 -f s16le -ar 48000 -ac 6 \
    -channel_layout 5.1 -i signal.raw -threads 1 -c:a ac3 -b:a 640k -f ac3 -y theirs.ac3
}
elapsed() {  # seconds of wall time and of processor time (user and system) of one command
  local TIMEFORMAT='%R %U %S'
  { time "$@"; } 2> times.txt
  awk '{ print $1, $2 + $3 }' times.txt
}
run_ours; run_ffmpeg  # warm the caches; check both decode
for f in ours theirs; do
  ffmpeg -nostdin -v error -err_detect crccheck -i $f.ac3 -f f32le -acodec pcm_f32le -y $f.f32 2> decode.log
  [ ! -s decode.log ] || { echo "$f.ac3 does not decode cleanly:" >&2; cat decode.log >&2; exit 1; }
done
quality_ours=($(./waveform_snr signal.raw ours.f32))
quality_ffmpeg=($(./waveform_snr signal.raw theirs.f32))

ours_wall=(); ours_cpu=()
ffmpeg_wall=(); ffmpeg_cpu=()
measure() {  # array prefix, command
  local t
  t=($(elapsed "${@:2}"))
  eval "$1_wall+=(${t[0]}); $1_cpu+=(${t[1]})"
}
for ((p = 0; p < pairs; ++p)); do
  if ((p % 2 == 0)); then
    measure ours run_ours; measure ffmpeg run_ffmpeg
  else
    measure ffmpeg run_ffmpeg; measure ours run_ours
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
t_ours=$(median "${ours_wall[@]}")
t_ffmpeg=$(median "${ffmpeg_wall[@]}")
c_ours=$(median "${ours_cpu[@]}")
c_ffmpeg=$(median "${ffmpeg_cpu[@]}")
printf 'signal: %d s of 5.1 at 48 kHz; core %s; %d paired runs, medians\n' $seconds "$cpu" "$pairs"
printf 'ours   (klevra-ac3-encode): %.3f s  %6.1f x real time (processor time %.2f s)\n' "$t_ours" \
  "$(echo "$seconds / $t_ours" | bc -l)" "$c_ours"
printf 'ffmpeg (ac3, 640k, 1 thread): %.3f s  %6.1f x real time (processor time %.2f s)\n' "$t_ffmpeg" \
  "$(echo "$seconds / $t_ffmpeg" | bc -l)" "$c_ffmpeg"
printf 'speed ratio ours/ffmpeg: %.2f (processor time: %.2f)\n' "$(echo "$t_ffmpeg / $t_ours" | bc -l)" \
  "$(echo "$c_ffmpeg / $c_ours" | bc -l)"
printf 'quality, five main channels: ours SNR %s dB, below 15 kHz %s dB; ffmpeg SNR %s dB, below 15 kHz %s dB\n' \
  "${quality_ours[1]}" "${quality_ours[2]}" "${quality_ffmpeg[1]}" "${quality_ffmpeg[2]}"
