#include "wav_input.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace klevra::play {

namespace {

uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The PCM sub-format GUID's first bytes; its other 14 bytes are the fixed audio-family tail.
const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool Fail(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

}  // namespace

bool ParsePcmWav(const std::vector<uint8_t> &file, PcmSound *sound, std::string *error) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a WAVE file (no RIFF/WAVE header)");
    PcmSound out;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const uint8_t *id = file.data() + pos;
        const uint32_t length = Get32(id + 4);
        const size_t body = pos + 8;
        const size_t available = file.size() - body;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (length < 16 || length > available) return Fail(error, "the format chunk is damaged");
            const uint8_t *f = file.data() + body;
            const uint16_t tag = uint16_t(Get16(f));
            out.channels = uint16_t(Get16(f + 2));
            out.rate = Get32(f + 4);
            const uint16_t blockAlign = uint16_t(Get16(f + 12));
            out.bits = uint16_t(Get16(f + 14));
            if (tag == kFormatExtensible) {
                if (length < 40 || Get16(f + 16) < 22) return Fail(error, "the extensible format chunk is too short");
                if (Get16(f + 18) != out.bits) return Fail(error, "only fully used sample containers are supported");
                out.channelMask = Get32(f + 20);
                if (std::memcmp(f + 24, kPcmSubFormat, 16) != 0)
                    return Fail(error, "only integer PCM is supported (the file's sub-format is another)");
            } else if (tag != kFormatPcm) {
                return Fail(error, "only integer PCM is supported (format tag " + std::to_string(tag) + ")");
            }
            if (out.bits != 8 && out.bits != 16 && out.bits != 24 && out.bits != 32)
                return Fail(error, "unsupported sample width of " + std::to_string(out.bits) + " bits");
            if (out.channels < 1 || out.channels > 8)
                return Fail(error, "unsupported channel count " + std::to_string(out.channels));
            if (out.rate < 8000 || out.rate > 192000)
                return Fail(error, "unsupported sample rate " + std::to_string(out.rate) + " Hz");
            if (blockAlign != out.FrameBytes()) return Fail(error, "the block alignment does not match the format");
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return Fail(error, "the data chunk comes before the format chunk");
            // A file cut short keeps what it has: players do the same.
            size_t bytes = length < available ? length : available;
            bytes -= bytes % out.FrameBytes();
            if (bytes == 0) return Fail(error, "the file holds no sound");
            out.data.assign(file.begin() + long(body), file.begin() + long(body + bytes));
            *sound = std::move(out);
            return true;
        }
        if (length > available) break;
        pos = body + length + (length & 1);
    }
    return Fail(error, haveFormat ? "the file has no data chunk" : "the file has no format chunk");
}

bool ReadPcmWav(const std::string &path, PcmSound *sound, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open " + path);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, "cannot read " + path);
    if (!ParsePcmWav(file, sound, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

PcmSound TestSignal(double seconds) {
    PcmSound sound;
    sound.channels = 2;
    sound.rate = 48000;
    sound.bits = 16;
    const uint64_t frames = uint64_t(seconds * sound.rate);
    sound.data.resize(frames * sound.FrameBytes());
    const double kTwoPi = 6.283185307179586;
    for (uint64_t i = 0; i < frames; ++i) {
        const double t = double(i) / sound.rate;
        const int16_t left = int16_t(std::lround(8192.0 * std::sin(kTwoPi * 440.0 * t)));
        const int16_t right = int16_t(std::lround(8192.0 * std::sin(kTwoPi * 1000.0 * t)));
        std::memcpy(&sound.data[i * 4], &left, 2);
        std::memcpy(&sound.data[i * 4 + 2], &right, 2);
    }
    return sound;
}

}  // namespace klevra::play
