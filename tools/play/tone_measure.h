// Measuring what came out: level and strongest frequency of one channel of left-justified 32-bit
// samples (full scale = 2^31), as the main job reports and the end-to-end tests check.
#pragma once
#include <cstdint>
#include <vector>

namespace klevra::play {

struct ToneEstimate {
    double frequency = 0;  // Hz of the strongest spectral peak, interpolated between bins
    double rmsDbfs = -200;
};

ToneEstimate MeasureTone(const std::vector<int32_t> &samples, uint32_t rate);

// Amplitude (fraction of full scale) of the sine of that frequency in the samples, by a least-
// squares fit of a sine and a cosine.
double ToneAmplitude(const std::vector<int32_t> &samples, uint32_t rate, double frequency);

}  // namespace klevra::play
