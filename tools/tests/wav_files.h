// WAV files as other programs write them, for the tests of the main job.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace klevra::play::testing {

// One sine per channel. mask 0 writes plain PCM; otherwise WAVE_FORMAT_EXTENSIBLE with that mask.
inline std::vector<uint8_t> SineWav(uint32_t rate, uint16_t bits, const std::vector<double> &frequencies,
                                    double seconds, double amplitude, uint32_t mask = 0) {
    const uint16_t channels = uint16_t(frequencies.size());
    const unsigned bytes = bits / 8;
    const uint64_t frames = uint64_t(seconds * rate);
    std::vector<uint8_t> data(frames * channels * bytes);
    for (uint64_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < channels; ++c) {
            const double x = amplitude * std::sin(2 * M_PI * frequencies[c] * double(i) / rate);
            const int32_t v = int32_t(std::lround(x * std::ldexp(1.0, bits - 1)));
            for (unsigned b = 0; b < bytes; ++b) data[(i * channels + c) * bytes + b] = uint8_t(v >> (8 * b));
        }
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    auto put = [&file](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    put(mask != 0 ? 40 : 16, 4);
    put(mask != 0 ? 0xFFFE : 1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * bytes, 4);
    put(channels * bytes, 2);
    put(bits, 2);
    if (mask != 0) {
        put(22, 2);
        put(bits, 2);
        put(mask, 4);
        const uint8_t pcm[16] = {0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        file.insert(file.end(), pcm, pcm + 16);
    }
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t riff = uint32_t(file.size() - 8);
    std::memcpy(&file[4], &riff, 4);
    return file;
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

}  // namespace klevra::play::testing
