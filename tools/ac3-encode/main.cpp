// klevra-ac3-encode: runs the driver's AC-3 encoder over a raw PCM file (interleaved 16-bit
// little-endian, 48 kHz, 2, 4 or 6 channels in the driver's order L R C LFE Ls Rs) and writes
// the AC-3 frames as a plain .ac3 stream, or the IEC 61937 bursts with --bursts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ac3_encoder.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: klevra-ac3-encode [--bursts] CHANNELS INPUT.raw OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    bool bursts = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--bursts") == 0) {
        bursts = true;
        ++arg;
    }
    if (argc - arg != 3) {
        return Usage();
    }
    const int channels = std::atoi(argv[arg]);
    if (channels != 2 && channels != 4 && channels != 6) {
        return Usage();
    }
    FILE *in = std::fopen(argv[arg + 1], "rb");
    if (in == nullptr) {
        std::perror(argv[arg + 1]);
        return 1;
    }
    FILE *out = std::fopen(argv[arg + 2], "wb");
    if (out == nullptr) {
        std::perror(argv[arg + 2]);
        std::fclose(in);
        return 1;
    }
    ac3::CAc3Encoder *encoder = nullptr;
    if (ac3::CAc3Encoder::Create(&encoder) != STATUS_SUCCESS) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    // One frame of input at a time; a short last frame is padded with silence.
    const size_t frameValues = static_cast<size_t>(ac3::kBlocksPerFrame) * ac3::kBlockSamples * channels;
    std::vector<SHORT> pcm(frameValues);
    std::vector<unsigned char> bytes(ac3::kBurstBytes);
    int burst = 1;
    size_t frames = 0;
    for (;;) {
        const size_t got = std::fread(pcm.data(), sizeof(SHORT), frameValues, in);
        if (got == 0) {
            break;
        }
        std::memset(pcm.data() + got, 0, (frameValues - got) * sizeof(SHORT));
        for (ULONG b = 0; b < ac3::kBlocksPerFrame; ++b) {
            encoder->EncodeBlock(pcm.data() + b * ac3::kBlockSamples * channels, static_cast<ULONG>(channels));
        }
        const UCHAR *area = encoder->OutputArea() + burst * ac3::kBurstBytes;
        burst ^= 1;
        if (bursts) {
            std::fwrite(area, 1, ac3::kBurstBytes, out);
        } else {
            // The frame's 16-bit words, most significant byte first.
            const size_t words = (area[6] | (area[7] << 8)) / 16u;
            for (size_t w = 0; w < words; ++w) {
                bytes[2 * w] = area[8 + 2 * w + 1];
                bytes[2 * w + 1] = area[8 + 2 * w];
            }
            std::fwrite(bytes.data(), 1, 2 * words, out);
        }
        ++frames;
        if (got < frameValues) {
            break;
        }
    }
    ac3::CAc3Encoder::Destroy(encoder);
    std::fclose(in);
    const bool written = std::fclose(out) == 0;
    std::fprintf(stderr, "%zu frames\n", frames);
    return written ? 0 : 1;
}
