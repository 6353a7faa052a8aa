// Reading the sound to play: a PCM WAVE file, checked closely enough that a malformed file gives
// a reason instead of a crash or noise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace klevra::play {

struct PcmSound {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;           // 8, 16, 24 or 32
    uint32_t channelMask = 0;    // from an extensible header; 0 when the file gives none
    std::vector<uint8_t> data;   // interleaved frames as the file holds them

    uint32_t FrameBytes() const { return uint32_t(channels) * (bits / 8); }
    uint64_t Frames() const { return FrameBytes() ? data.size() / FrameBytes() : 0; }
};

// Reads a WAVE file of integer PCM (8, 16, 24 or 32 bits, 1 to 8 channels, 8 to 192 kHz), plain
// or extensible. False with *error saying what is wrong.
bool ReadPcmWav(const std::string &path, PcmSound *sound, std::string *error);
bool ParsePcmWav(const std::vector<uint8_t> &file, PcmSound *sound, std::string *error);

// The built-in test signal: 48 kHz 16-bit stereo, 440 Hz on the left and 1 kHz on the right, each
// at a quarter of full scale.
PcmSound TestSignal(double seconds);

// The speaker mask WAVEFORMATEXTENSIBLE gives a count of channels when the file names none.
uint32_t DefaultChannelMask(uint16_t channels);

}  // namespace klevra::play
