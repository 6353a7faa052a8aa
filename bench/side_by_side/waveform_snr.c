/* How closely a decoded 5.1 stream follows its input, for the side-by-side encoder runs: the input
 * as 48 kHz 16-bit raw (L R C LFE Ls Rs), the decoded stream as 32-bit float raw in the same
 * order. One delay for all channels (the best cross-correlation of the five main channels over
 * lags 0 to 4095), then the signal-to-error ratio of the five main channels together, over the
 * whole band and below 15 kHz (both sides through the same 511-tap low-pass). Prints
 * "DELAY SNR SNR_BELOW_15K".
 *
 * usage: waveform_snr INPUT.s16 DECODED.f32 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static void *ReadAll(const char *path, long *bytes) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(1);
    }
    fseek(f, 0, SEEK_END);
    *bytes = ftell(f);
    fseek(f, 0, SEEK_SET);
    void *data = malloc((size_t)*bytes + 16);
    *bytes = (long)fread(data, 1, (size_t)*bytes, f);
    fclose(f);
    return data;
}

int main(int argc, char **argv) {
    static const int kMain[5] = {0, 1, 2, 4, 5};
    enum { kTaps = 511, kHalf = kTaps / 2 };
    if (argc != 3) {
        fprintf(stderr, "usage: waveform_snr INPUT.s16 DECODED.f32\n");
        return 2;
    }
    long inBytes = 0, outBytes = 0;
    const short *in = ReadAll(argv[1], &inBytes);
    const float *out = ReadAll(argv[2], &outBytes);
    const long frames = inBytes / 12, decoded = outBytes / 24;
    if (frames < 96000 + 4096 || decoded < 96000 + 4096) {
        fprintf(stderr, "too short\n");
        return 1;
    }
    int delay = 0;
    double best = -1e300;
    for (int lag = 0; lag < 4096; ++lag) {
        double sum = 0;
        for (long n = 48000; n < 48000 + 48000 && n + lag < decoded; n += 2)
            for (int c = 0; c < 5; ++c) sum += (double)out[(n + lag) * 6 + kMain[c]] * in[n * 6 + kMain[c]];
        if (sum > best) best = sum, delay = lag;
    }
    double h[kTaps];
    for (int k = 0; k < kTaps; ++k) {
        const double t = k - kHalf, pi = 3.14159265358979323846;
        const double window = 0.42 - 0.5 * cos(2 * pi * k / (kTaps - 1)) + 0.08 * cos(4 * pi * k / (kTaps - 1));
        h[k] = window * (t == 0 ? 2 * 15000.0 / 48000 : sin(2 * pi * 15000.0 / 48000 * t) / (pi * t));
    }
    const long from = 4096, to = (frames < decoded - delay ? frames : decoded - delay) - 4096;
    double *x = malloc(sizeof(double) * (size_t)(to - from)), *e = malloc(sizeof(double) * (size_t)(to - from));
    double signal = 0, error = 0, signal15 = 0, error15 = 0;
    for (int c = 0; c < 5; ++c) {
        for (long n = from; n < to; ++n) {
            x[n - from] = in[n * 6 + kMain[c]] / 32768.0;
            e[n - from] = out[(n + delay) * 6 + kMain[c]] - x[n - from];
            signal += x[n - from] * x[n - from];
            error += e[n - from] * e[n - from];
        }
        for (long n = kHalf; n < to - from - kHalf; ++n) {
            double xs = 0, es = 0;
            for (int k = 0; k < kTaps; ++k) xs += h[k] * x[n + k - kHalf], es += h[k] * e[n + k - kHalf];
            signal15 += xs * xs;
            error15 += es * es;
        }
    }
    printf("%d %.2f %.2f\n", delay, 10 * log10(signal / error), 10 * log10(signal15 / error15));
    return 0;
}
