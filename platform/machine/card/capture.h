// What the playback engines read, kept for tests and for writing to WAV.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine::card {

// PCM as an engine read it: interleaved, each sample 32-bit full scale left-justified (a 16-bit
// engine's samples are shifted up by 16). One capture holds one format: a change of rate or
// channel count starts it anew.
struct PcmCapture {
    uint32_t rate = 0;
    unsigned channels = 0;
    unsigned container_bits = 0;  // 16 or 32: what the engine moved per sample
    std::vector<int32_t> samples;

    size_t Frames() const { return channels ? samples.size() / channels : 0; }
    std::vector<int32_t> Channel(unsigned channel) const;
};

// The S/PDIF stream as bytes, with the stretches marked non-audio (compressed data) noted.
struct SpdifCapture {
    struct Segment {
        size_t offset;  // first byte of the stretch
        uint32_t rate;
        bool non_audio;
    };
    std::vector<uint8_t> bytes;
    std::vector<Segment> segments;
};

}  // namespace machine::card
