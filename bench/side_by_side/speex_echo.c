/* The peer of the capture path's echo canceller in bench/echo_side_by_side.sh: speexdsp's echo
 * canceller (its linear adaptive filter alone, no residual-echo suppression) on 16 kHz mono
 * 16-bit raw files, FRAME samples at a time with a filter of TAPS samples. Writes the output
 * and prints how many times real time the cancelling ran, by the processor time it used (file
 * reading and writing not timed).
 *
 * usage: speex_echo FAR.raw MIC.raw OUT.raw TAPS [FRAME] */
#include <speex/speex_echo.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static short *ReadAll(const char *path, long *count) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *count = ftell(f) / 2;
    fseek(f, 0, SEEK_SET);
    short *data = malloc((size_t)*count * 2 + 2);
    *count = (long)fread(data, 2, (size_t)*count, f);
    fclose(f);
    return data;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: speex_echo FAR.raw MIC.raw OUT.raw TAPS [FRAME]\n");
        return 2;
    }
    const int taps = atoi(argv[4]);
    const int frame = argc > 5 ? atoi(argv[5]) : 160;
    long farCount = 0, micCount = 0;
    short *far = ReadAll(argv[1], &farCount);
    short *mic = ReadAll(argv[2], &micCount);
    if (!far || !mic) {
        fprintf(stderr, "cannot read the input\n");
        return 1;
    }
    const long count = (farCount < micCount ? farCount : micCount) / frame * frame;
    short *out = malloc((size_t)count * 2 + 2);
    SpeexEchoState *echo = speex_echo_state_init(frame, taps);
    int rate = 16000;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    const double start = Now();
    for (long n = 0; n < count; n += frame) speex_echo_cancellation(echo, mic + n, far + n, out + n);
    const double elapsed = Now() - start;
    speex_echo_state_destroy(echo);
    FILE *f = fopen(argv[3], "wb");
    if (!f || fwrite(out, 2, (size_t)count, f) != (size_t)count) return 1;
    fclose(f);
    printf("%.1f\n", (double)count / 16000.0 / elapsed);
    free(far);
    free(mic);
    free(out);
    return 0;
}
