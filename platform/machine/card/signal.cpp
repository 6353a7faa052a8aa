#include "signal.h"

#include "loop_cable.h"

#include <cmath>
#include <numbers>

namespace machine::card {

Signal Signal::Silence() { return Signal(); }

Signal Signal::Tone(double hz, double amplitude) {
    Signal s;
    s.kind_ = Kind::kTone;
    s.hz_ = hz;
    s.amplitude_ = amplitude < 0 ? 0 : amplitude > 1 ? 1 : amplitude;
    return s;
}

Signal Signal::Samples(std::vector<int32_t> interleaved, unsigned channels) {
    Signal s;
    s.channels_ = channels == 1 ? 1 : 2;
    if (interleaved.size() < s.channels_) return s;  // nothing to play: silence
    interleaved.resize(interleaved.size() / s.channels_ * s.channels_);
    s.kind_ = Kind::kSamples;
    s.samples_ = std::move(interleaved);
    return s;
}

Signal Signal::Recording(std::vector<int32_t> interleaved, unsigned channels, uint32_t rate) {
    Signal s = Samples(std::move(interleaved), channels);
    if (s.kind_ == Kind::kSamples && rate != 0) {
        s.kind_ = Kind::kRecording;
        s.rate_ = rate;
    }
    return s;
}

Signal Signal::Loop(std::shared_ptr<const LoopCable> cable) {
    Signal s;
    if (!cable) return s;
    s.kind_ = Kind::kLoop;
    s.cable_ = std::move(cable);
    return s;
}

void Signal::Frame(uint64_t n, uint32_t rate, int32_t out[2]) const {
    switch (kind_) {
        case Kind::kLoop:
            cable_->Frame(out);
            return;
        case Kind::kSilence:
            out[0] = out[1] = 0;
            return;
        case Kind::kTone: {
            // The cycle fraction is taken from n mod rate first so long runs keep their precision.
            double cycles = hz_ * double(n % rate) / rate + hz_ * double(n / rate);
            double phase = 2 * std::numbers::pi * (cycles - std::floor(cycles));
            double v = std::round(amplitude_ * 2147483647.0 * std::sin(phase));
            out[0] = out[1] = int32_t(v);
            return;
        }
        case Kind::kRecording: {
            const uint64_t frames = samples_.size() / channels_;
            const uint64_t at = rate == rate_ ? n : uint64_t((unsigned __int128)n * rate_ / rate);
            if (at >= frames) {
                out[0] = out[1] = 0;
                return;
            }
            out[0] = samples_[size_t(at) * channels_];
            out[1] = samples_[size_t(at) * channels_ + channels_ - 1];
            return;
        }
        case Kind::kSamples: {
            uint64_t frames = samples_.size() / channels_;
            size_t i = size_t(n % frames) * channels_;
            out[0] = samples_[i];
            out[1] = samples_[i + channels_ - 1];
            return;
        }
    }
}

}  // namespace machine::card
