#include "wav.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace machine::card {

namespace {

void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

}  // namespace

bool WriteWav(const std::string &path, const PcmCapture &pcm, unsigned bits) {
    if ((bits != 16 && bits != 24 && bits != 32) || pcm.channels == 0 || pcm.rate == 0) return false;
    const unsigned sample_bytes = bits / 8;
    const uint64_t data_bytes = uint64_t(pcm.Frames()) * pcm.channels * sample_bytes;
    if (data_bytes > 0xFFFFFFFFull - 36) return false;

    std::vector<uint8_t> out;
    out.reserve(size_t(44 + data_bytes));
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, uint32_t(36 + data_bytes));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, pcm.channels);
    Put32(out, pcm.rate);
    Put32(out, pcm.rate * pcm.channels * sample_bytes);
    Put16(out, pcm.channels * sample_bytes);
    Put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, uint32_t(data_bytes));
    const size_t count = pcm.Frames() * pcm.channels;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = uint32_t(pcm.samples[i]) >> (32 - bits);
        for (unsigned b = 0; b < sample_bytes; ++b) out.push_back(uint8_t(v >> (8 * b)));
    }

    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

std::optional<PcmCapture> ReadWav(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> in;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) in.insert(in.end(), chunk, chunk + n);
    std::fclose(f);

    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 || std::memcmp(in.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    PcmCapture pcm;
    unsigned bits = 0;
    bool have_format = false;
    size_t pos = 12;
    while (pos + 8 <= in.size()) {
        const uint8_t *id = in.data() + pos;
        const uint32_t length = Get32(id + 4);
        const size_t body = pos + 8;
        if (length > in.size() - body) return std::nullopt;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (length < 16 || Get16(in.data() + body) != 1) return std::nullopt;
            pcm.channels = Get16(in.data() + body + 2);
            pcm.rate = Get32(in.data() + body + 4);
            bits = Get16(in.data() + body + 14);
            if (pcm.channels == 0 || (bits != 16 && bits != 24 && bits != 32)) return std::nullopt;
            pcm.container_bits = bits;
            have_format = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!have_format) return std::nullopt;
            const unsigned sample_bytes = bits / 8;
            const size_t count = length / sample_bytes / pcm.channels * pcm.channels;
            pcm.samples.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                uint32_t v = 0;
                for (unsigned b = 0; b < sample_bytes; ++b) v |= uint32_t(in[body + i * sample_bytes + b]) << (8 * b);
                pcm.samples.push_back(int32_t(v << (32 - bits)));
            }
            return pcm;
        }
        pos = body + length + (length & 1);
    }
    return std::nullopt;
}

}  // namespace machine::card
