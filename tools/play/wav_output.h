// Writing the card's output as it comes: a RIFF/WAVE file whose sizes are filled in at the end,
// so that memory does not grow with the length of the run. The file replaces what was at its path
// only once it is finished (see OutputFile).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"

namespace klevra::play {

class WavWriter {
public:
    // Opens the output (allowDevice: see OutputFile::Open). False with the reason.
    bool Create(const std::string &path, bool allowDevice, std::string *error);
    // The first Append fixes the format (16 or 32 bits); a different format starts the file anew
    // with that one.
    bool Append(uint32_t rate, unsigned channels, unsigned bits, const std::vector<int32_t> &samples,
                std::string *error);
    // Fills in the sizes and puts the file in place. False with the reason.
    bool Finish(std::string *error);

    uint64_t Frames() const { return frames_; }
    uint32_t Rate() const { return rate_; }
    unsigned Channels() const { return channels_; }
    unsigned Bits() const { return bits_; }
    // The most data bytes a WAV file can describe.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

private:
    // The header for that many data bytes; a pipe, which cannot go back to it, gets the largest
    // sizes (players read such a file to its end).
    std::vector<uint8_t> Header(uint64_t dataBytes) const;

    OutputFile file_;
    uint32_t rate_ = 0;
    unsigned channels_ = 0;
    unsigned bits_ = 0;
    uint64_t frames_ = 0;
    bool started_ = false;
    std::vector<uint8_t> buffer_;
};

}  // namespace klevra::play
