#!/usr/bin/env bash
# Side by side on one core: the capture path's echo canceller (klevra-aec, its linear filter alone:
# option bits 0x1, no suppression gains) and speexdsp's echo canceller (bench/side_by_side/speex_echo.c,
# its adaptive filter alone) cancel the same echo: a speech-like far end (a gliding buzz and breath
# noise through two formants, with syllable rhythm and pauses between phrases) through a room of
# RT60 100 ms (direct path 5 ms late, then exponentially decaying reflections), with a quiet near
# end. Both filters have the same length (TAPS at 16 kHz, default 2048). Runs alternate in pairs
# so both see the same machine load; prints the median speed of each (times real time, by the
# processor time each used), their ratio (ours / speexdsp), and the echo return loss enhancement
# of each over second 1-2 (convergence) and over the last 10 s, measured on 16 kHz copies
# band-limited alike (300 Hz to 7 kHz). The signals are the same on every run (sox -R).
#
# usage: bench/echo_side_by_side.sh [BUILD_DIR] [PAIRS] [CPU] [TAPS]
#   BUILD_DIR  a Release build (default build-rel), PAIRS default 7, CPU the core to pin to
#   (default the last one), TAPS the filter length (default 2048).
# Needs sox, a C compiler and speexdsp's headers (scripts/setup.sh --bench installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
pairs=${2:-7}
cpu=${3:-$(($(nproc) - 1))}
taps=${4:-2048}
ours=$build/tools/klevra-aec
for tool in sox cc taskset awk; do
  command -v $tool > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f /usr/include/speex/speex_echo.h ] || { echo "missing speexdsp: scripts/setup.sh --bench" >&2; exit 1; }
[ -x "$ours" ] || cmake --build "$build" --target klevra-aec -j4

work=$(mktemp -d "${TMPDIR:-/tmp}/klevra-echo-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/speex_echo" "$root/bench/side_by_side/speex_echo.c" -lspeexdsp
cc -O2 -o "$work/erle" "$root/bench/side_by_side/erle.c" -lm
cd "$work"

# ---- the signals ----------------------------------------------------------------------------
seconds=30
R="-r 48000 -b 16 -c 1"
# Phrases of 2.4 s (syllables at 4 Hz, the pitch gliding) with 0.6 s pauses.
sox -R -V1 -n $R buzz.wav synth 2.4 sawtooth 110-160 vol 0.5
sox -R -V1 -n $R breath.wav synth 2.4 pinknoise vol 0.5
sox -R -V1 -m buzz.wav breath.wav $R phrase.wav bandpass 600 400h bandpass 1500 800h tremolo 4 90 \
  fade 0.05 2.4 0.1 pad 0 0.6
sox -R -V1 phrase.wav $R far.wav repeat $((seconds / 3 - 1)) norm -6
# The room: 5 ms of flight, then reflections decaying by 60 dB in 100 ms, 150 ms long. sox's fir
# takes a filter as centred on its middle tap, so the taps follow as many zeros as there are taps
# less one, which keeps the room causal.
awk 'BEGIN { srand(17); fs = 48000; d = int(0.005 * fs); n = 0;
  for (i = 0; i < d; ++i) h[n++] = 0; h[n++] = 0.6;
  for (i = 1; i < 0.150 * fs; ++i) { t = i / fs; h[n++] = 0.025 * (2 * rand() - 1) * exp(-6.9078 * t / 0.100) }
  for (i = 0; i < n - 1; ++i) print 0;
  for (i = 0; i < n; ++i) print h[i] }' > room.txt
sox -R -V1 far.wav $R echo.wav fir room.txt
sox -R -V1 -n $R near.wav synth $seconds whitenoise vol 0.0003
sox -R -V1 -m echo.wav near.wav $R mic.wav trim 0 $seconds
sox -R -V1 -M far.wav mic.wav -t s16 -r 48000 -c 2 capture.raw trim 0 $seconds
for s in far mic; do sox -R -V1 $s.wav -t s16 -r 16000 -c 1 $s.16k.raw; done

band() { sox -R -V1 -t s16 -r "$2" -c 1 "$1" -t s16 -r 16000 -c 1 "$3" sinc 300-7000; }
band mic.16k.raw 16000 mic.band.raw

# ---- the runs -------------------------------------------------------------------------------
run_ours() { taskset -c "$cpu" "$ours" "$taps" 0x1 capture.raw ours.raw; }
run_speex() { taskset -c "$cpu" ./speex_echo far.16k.raw mic.16k.raw theirs.raw "$taps" 160; }
ours_x=()
speex_x=()
for ((p = 0; p < pairs; ++p)); do
  if ((p % 2 == 0)); then
    ours_x+=("$(run_ours)"); speex_x+=("$(run_speex)")
  else
    speex_x+=("$(run_speex)"); ours_x+=("$(run_ours)")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
x_ours=$(median "${ours_x[@]}")
x_speex=$(median "${speex_x[@]}")

# The processed microphone of ours is channel 0 of its 48 kHz output.
sox -R -V1 -t s16 -r 48000 -c 2 ours.raw -t s16 -r 48000 -c 1 ours.mono.raw remix 1
band ours.mono.raw 48000 ours.band.raw
band theirs.raw 16000 theirs.band.raw

printf 'signal: %d s of speech-like echo, RT60 100 ms, %d taps at 16 kHz; core %s; %d paired runs, medians\n' \
  $seconds "$taps" "$cpu" "$pairs"
printf 'ours     (klevra-aec, linear):  %7.1f x real time   ERLE s1-2 %5.1f dB, last 10 s %5.1f dB\n' "$x_ours" \
  "$(./erle mic.band.raw ours.band.raw 1 2)" "$(./erle mic.band.raw ours.band.raw $((seconds - 10)) $seconds)"
printf 'speexdsp (echo canceller):      %7.1f x real time   ERLE s1-2 %5.1f dB, last 10 s %5.1f dB\n' "$x_speex" \
  "$(./erle mic.band.raw theirs.band.raw 1 2)" "$(./erle mic.band.raw theirs.band.raw $((seconds - 10)) $seconds)"
printf 'speed ratio ours/speexdsp: %.2f\n' "$(echo "$x_ours / $x_speex" | bc -l)"
