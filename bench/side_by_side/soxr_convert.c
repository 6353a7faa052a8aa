/* The peer of the processing library's sample-rate converter in bench/src_side_by_side.sh: soxr
 * at its high quality (SOXR_HQ, one thread) converting interleaved stereo 16-bit frames, 10 ms
 * of input a call, as bench_sample_rate_converter feeds ours: a 1 kHz tone at -6 dBFS, the right
 * channel its negation. Prints how many times real time the conversion ran, by the processor
 * time it used.
 *
 * usage: soxr_convert IN_RATE OUT_RATE [SECONDS] */
#include <math.h>
#include <soxr.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double ProcessorTime(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: soxr_convert IN_RATE OUT_RATE [SECONDS]\n");
        return 2;
    }
    const double in_rate = atof(argv[1]), out_rate = atof(argv[2]);
    const double seconds = argc > 3 ? atof(argv[3]) : 20.0;
    const size_t block = (size_t)(in_rate / 100);
    const size_t room = (size_t)(block * out_rate / in_rate) + 64;
    short *in = malloc(block * 2 * sizeof(short)), *out = malloc(room * 2 * sizeof(short));
    for (size_t i = 0; i < block; ++i) {
        in[2 * i] = (short)(16384 * sin(2 * M_PI * 1000.0 * (double)i / in_rate));
        in[2 * i + 1] = (short)-in[2 * i];
    }
    soxr_error_t error = NULL;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t converter = soxr_create(in_rate, out_rate, 2, &error, &io, &quality, &runtime);
    if (error) {
        fprintf(stderr, "soxr: %s\n", error);
        return 1;
    }
    const size_t blocks = (size_t)(seconds * 100);
    size_t produced = 0;
    const double start = ProcessorTime();
    for (size_t b = 0; b < blocks; ++b) {
        size_t used = 0, made = 0;
        soxr_process(converter, in, block, &used, out, room, &made);
        produced += made;
    }
    const double used = ProcessorTime() - start;
    soxr_delete(converter);
    if (produced < (size_t)(seconds * out_rate * 0.9)) {
        fprintf(stderr, "soxr made %zu frames of about %.0f\n", produced, seconds * out_rate);
        return 1;
    }
    printf("%.1f\n", seconds / used);
    free(in);
    free(out);
    return 0;
}
