#include "wav_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace klevra::play {

namespace {

void Put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

constexpr long kHeaderBytes = 44;

}  // namespace

WavWriter::~WavWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

bool WavWriter::Fail(std::string *error) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
}

bool WavWriter::Create(const std::string &path, std::string *error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return Fail(error);
    return true;
}

bool WavWriter::WriteHeader(uint64_t dataBytes) {
    uint8_t h[kHeaderBytes];
    const unsigned sampleBytes = bits_ / 8;
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, uint32_t(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, channels_);
    Put32(h + 24, rate_);
    Put32(h + 28, rate_ * channels_ * sampleBytes);
    Put16(h + 32, channels_ * sampleBytes);
    Put16(h + 34, bits_);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, uint32_t(dataBytes));
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof(h), file_) == sizeof(h) &&
           std::fseek(file_, 0, SEEK_END) == 0;
}

bool WavWriter::Append(uint32_t rate, unsigned channels, unsigned bits, const std::vector<int32_t> &samples,
                       std::string *error) {
    if (file_ == nullptr) return Fail(error);
    if (rate != rate_ || channels != channels_ || bits != bits_) {
        rate_ = rate;
        channels_ = channels;
        bits_ = bits;
        frames_ = 0;
        std::fflush(file_);
        if (ftruncate(fileno(file_), 0) != 0 || !WriteHeader(0)) return Fail(error);
    }
    const unsigned sampleBytes = bits / 8;
    const size_t count = samples.size() - samples.size() % channels;
    if ((frames_ + count / channels) * channels * sampleBytes > kMaxDataBytes) {
        *error = "the output would not fit in a WAV file (at most 4 GiB)";
        return false;
    }
    buffer_.resize(count * sampleBytes);
    uint8_t *p = buffer_.data();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(samples[i]) >> (32 - bits);
        for (unsigned b = 0; b < sampleBytes; ++b) *p++ = uint8_t(v >> (8 * b));
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return Fail(error);
    frames_ += count / channels;
    return true;
}

bool WavWriter::Finish(std::string *error) {
    if (file_ == nullptr) return Fail(error);
    if (!WriteHeader(frames_ * channels_ * (bits_ / 8))) return Fail(error);
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) {
        std::remove(path_.c_str());
        return Fail(error);
    }
    return true;
}

}  // namespace klevra::play
