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
R="-r 48000 -b 16 -c 1"
mono() { sox -R -V1 "$@"; }
i=0
for n in C4 E4 G4 B4 A4 F4 D4 G3 E4 C5 A4 F4 G4 D4 B3 C4; do
  mono -n $R m$(printf %02d $i).wav synth 0.25 pluck $n vol 0.6; i=$((i + 1))
done
mono m*.wav mel4.wav
mono mel4.wav $R melody.wav repeat 14 reverb 40 remix - trim 0 60
i=0
for chord in "C3 E3 G3" "A2 C3 E3" "F2 A2 C3" "G2 B2 D3"; do
  set -- $chord
  sox -R -V1 -n -r 48000 -b 16 -c 3 p$i.wav synth 2 pluck $1 pluck $2 pluck $3 remix - vol 0.7; i=$((i + 1))
done
mono p0.wav p1.wav p2.wav p3.wav pad8.wav
mono pad8.wav $R pad.wav repeat 7 chorus 0.7 0.9 55 0.4 0.25 2 -t trim 0 60
mono -n $R kick.wav synth 0.125 sine 120-40 fade 0 0.125 0.11
mono -n $R snare.wav synth 0.125 whitenoise highpass 1200 fade 0 0.125 0.1 vol 0.5
mono -n $R hat.wav synth 0.125 whitenoise highpass 7000 fade 0 0.125 0.1 vol 0.25
mono -n $R rest.wav trim 0 0.125
mono kick.wav hat.wav snare.wav hat.wav kick.wav kick.wav snare.wav hat.wav \
     kick.wav hat.wav snare.wav hat.wav kick.wav rest.wav snare.wav snare.wav drums2.wav
mono drums2.wav drums.wav repeat 29
i=0
for n in C2 C2 A1 A1 F1 F1 G1 G1; do
  mono -n $R b$i.wav synth 0.25 sine $n fade 0 0.25 0.05 vol 0.8; i=$((i + 1))
done
mono b0.wav b1.wav b2.wav b3.wav b4.wav b5.wav b6.wav b7.wav bass2.wav
mono bass2.wav bass.wav repeat 29
mono -n $R voice.wav synth 60 sawtooth 180 vol 0.3 bandpass 700 300h bandpass 1200 400h tremolo 5 40
mono -n $R amb.wav synth 60 pinknoise vol 0.08
mono -m -v 0.5 melody.wav -v 0.3 pad.wav -v 0.4 drums.wav $R L.wav
mono -m -v 0.4 melody.wav -v 0.4 pad.wav -v 0.4 drums.wav $R R.wav delay 0.011 trim 0 60
mono -m -v 0.8 voice.wav -v 0.3 melody.wav $R C.wav
mono -m -v 0.6 bass.wav -v 0.4 drums.wav $R LFE.wav lowpass 120
mono -m -v 0.8 amb.wav -v 0.4 melody.wav $R Ls.wav reverb 80 remix -
mono -m -v 0.8 amb.wav -v 0.4 pad.wav $R Rs.wav reverb 80 remix - delay 0.02 trim 0 60
# Interleaved in the order both take: L R C LFE Ls Rs.
sox -R -V1 -M L.wav R.wav C.wav LFE.wav Ls.wav Rs.wav -t s16 -r 48000 -c 6 signal.raw trim 0 60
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
