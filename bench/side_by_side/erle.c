/* Echo return loss enhancement of the side-by-side echo runs: the power of the microphone signal
 * against the power of a canceller's output, both 16 kHz mono 16-bit raw files already
 * band-limited alike, over whole seconds FROM to TO. Prints the ratio in dB.
 *
 * usage: erle MIC.raw OUT.raw FROM TO */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static double Power(const char *path, long from, long to) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(1);
    }
    fseek(f, from * 2, SEEK_SET);
    double sum = 0;
    short s;
    for (long n = from; n < to && fread(&s, 2, 1, f) == 1; ++n) sum += (double)s * s;
    fclose(f);
    return sum;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: erle MIC.raw OUT.raw FROM TO\n");
        return 2;
    }
    const long from = (long)(atof(argv[3]) * 16000), to = (long)(atof(argv[4]) * 16000);
    const double mic = Power(argv[1], from, to), out = Power(argv[2], from, to);
    printf("%.1f\n", 10 * log10(mic / (out > 0 ? out : 1e-9)));
    return 0;
}
