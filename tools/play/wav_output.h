// Writing the card's output as it comes: a RIFF/WAVE file whose sizes are filled in at the end,
// so that memory does not grow with the length of the run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace klevra::play {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();  // an unfinished file is removed
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates (or empties) the file. False with the system's reason.
    bool Create(const std::string &path, std::string *error);
    // The first Append fixes the format (16 or 32 bits); a different format empties the file and
    // starts it anew with that one.
    bool Append(uint32_t rate, unsigned channels, unsigned bits, const std::vector<int32_t> &samples,
                std::string *error);
    // Fills in the sizes and closes. False with the reason.
    bool Finish(std::string *error);

    uint64_t Frames() const { return frames_; }
    uint32_t Rate() const { return rate_; }
    unsigned Channels() const { return channels_; }
    unsigned Bits() const { return bits_; }
    // The most data bytes a WAV file can describe.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

private:
    bool WriteHeader(uint64_t dataBytes);
    bool Fail(std::string *error);

    std::string path_;
    FILE *file_ = nullptr;
    uint32_t rate_ = 0;
    unsigned channels_ = 0;
    unsigned bits_ = 0;
    uint64_t frames_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace klevra::play
