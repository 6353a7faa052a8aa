// Reading the sound to play: a PCM WAVE file, checked closely enough that a malformed file gives
// a reason instead of a crash or noise, and read a piece at a time so that memory does not grow
// with its length.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace klevra::play {

struct PcmFormat {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;         // 8, 16, 24 or 32
    uint32_t channelMask = 0;  // from an extensible header; 0 when the file gives none
    bool extensible = false;   // the file's header is WAVE_FORMAT_EXTENSIBLE

    uint32_t FrameBytes() const { return uint32_t(channels) * (bits / 8); }
};

// Interleaved frames as the file holds them, handed out in pieces.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    const PcmFormat &Format() const { return format_; }
    // The frames still to come (at most; a pipe may end sooner).
    uint64_t Frames() const { return frames_; }
    // Frames() is exact (a regular file or a made signal), not a pipe's claim.
    bool Exact() const { return exact_; }
    // Plays no more than that many frames from here.
    void Limit(uint64_t frames) {
        if (frames < frames_) frames_ = frames;
    }
    // Up to bytes (whole frames) into data; fewer at the end. *error is set when the file failed.
    virtual size_t Read(uint8_t *data, size_t bytes, std::string *error) = 0;

protected:
    PcmFormat format_;
    uint64_t frames_ = 0;
    bool exact_ = true;
};

// Opens a WAVE file of integer PCM (8, 16, 24 or 32 bits, 1 to 8 channels, 8 to 192 kHz), plain
// or extensible. nullptr with *error saying what is wrong (for a file the system refuses, its
// reason).
std::unique_ptr<SoundSource> OpenPcmWav(const std::string &path, std::string *error);

// The built-in test signal: 48 kHz 16-bit stereo, 440 Hz on the left and 1 kHz on the right, each
// at a quarter of full scale.
std::unique_ptr<SoundSource> TestSignal(double seconds);

// The speaker mask WAVEFORMATEXTENSIBLE gives a count of channels when the file names none.
uint32_t DefaultChannelMask(uint16_t channels);

}  // namespace klevra::play
