#include "wav_output.h"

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

constexpr size_t kHeaderBytes = 44;

}  // namespace

bool WavWriter::Create(const std::string &path, bool allowDevice, std::string *error) {
    return file_.Open(path, allowDevice, error);
}

std::vector<uint8_t> WavWriter::Header(uint64_t dataBytes) const {
    std::vector<uint8_t> h(kHeaderBytes);
    const unsigned sampleBytes = bits_ / 8;
    const bool known = file_.Seekable();
    std::memcpy(&h[0], "RIFF", 4);
    Put32(&h[4], known ? uint32_t(36 + dataBytes) : 0xFFFFFFFFu);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put32(&h[16], 16);
    Put16(&h[20], 1);  // PCM
    Put16(&h[22], channels_);
    Put32(&h[24], rate_);
    Put32(&h[28], rate_ * channels_ * sampleBytes);
    Put16(&h[32], channels_ * sampleBytes);
    Put16(&h[34], bits_);
    std::memcpy(&h[36], "data", 4);
    Put32(&h[40], known ? uint32_t(dataBytes) : 0xFFFFFFFFu);
    return h;
}

bool WavWriter::Append(uint32_t rate, unsigned channels, unsigned bits, const std::vector<int32_t> &samples,
                       std::string *error) {
    if (!started_ || rate != rate_ || channels != channels_ || bits != bits_) {
        if (started_ && !file_.Seekable()) {
            *error = "cannot write " + file_.Path() + ": the card's output format changed during the run and a " +
                     "pipe cannot start anew";
            return false;
        }
        rate_ = rate;
        channels_ = channels;
        bits_ = bits;
        frames_ = 0;
        if (started_ && !file_.Truncate(error)) return false;
        started_ = true;
        const std::vector<uint8_t> header = Header(0);
        if (!file_.Write(header.data(), header.size(), error)) return false;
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
    if (!file_.Write(buffer_.data(), buffer_.size(), error)) return false;
    frames_ += count / channels;
    return true;
}

bool WavWriter::Finish(std::string *error) {
    if (file_.Seekable()) {
        const std::vector<uint8_t> header = Header(frames_ * channels_ * (bits_ / 8));
        if (!file_.WriteAt(0, header.data(), header.size(), error)) return false;
    }
    return file_.Commit(error);
}

}  // namespace klevra::play
