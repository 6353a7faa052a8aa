// Test signals that feed the record engines: silence, a sine tone, stored samples, or what a loop
// cable brings from an output jack.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace machine::card {

class LoopCable;

// Samples are 32-bit, full scale left-justified (a 16-bit engine keeps the upper half).
class Signal {
public:
    static Signal Silence();
    // A sine of hz on both channels, amplitude as a fraction of full scale (0..1).
    static Signal Tone(double hz, double amplitude);
    // Interleaved samples of 1 or 2 channels, repeated from the start when they run out.
    static Signal Samples(std::vector<int32_t> interleaved, unsigned channels);
    // A recording of 1 or 2 channels at its own rate, played once (the nearest earlier frame at
    // the reader's rate), then silence.
    static Signal Recording(std::vector<int32_t> interleaved, unsigned channels, uint32_t rate);
    // What the cable carries at the time its reader set (frame index and rate are not used).
    static Signal Loop(std::shared_ptr<const LoopCable> cable);

    // The stereo frame with index n at the given rate.
    void Frame(uint64_t n, uint32_t rate, int32_t out[2]) const;

private:
    enum class Kind { kSilence, kTone, kSamples, kRecording, kLoop };
    Kind kind_ = Kind::kSilence;
    double hz_ = 0;
    double amplitude_ = 0;
    std::vector<int32_t> samples_;
    unsigned channels_ = 2;
    uint32_t rate_ = 0;
    std::shared_ptr<const LoopCable> cable_;
};

}  // namespace machine::card
