# The 60 s 5.1 48 kHz music-like signal of the side-by-side encoder runs (plucked melody, chords,
# drums, bass, a voiced formant line and ambience, made with sox, the same on every run), written
# as signal.raw (16-bit, interleaved L R C LFE Ls Rs) into the current folder. Sourced.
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
