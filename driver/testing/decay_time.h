// The decay time of a reverberant tail, as the reverb tests measure it.
#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

namespace testnodes {

// RT60 in seconds from the energy of each sample: the T20 slope (-5 to -25 dB) of the Schroeder
// integral, extrapolated to 60 dB. 0 when there is no tail or it never falls by 25 dB.
inline double DecayTimeRt60(const std::vector<double> &energy, double rate) {
    std::vector<double> edc(energy.size() + 1, 0.0);
    for (size_t i = energy.size(); i-- > 0;) edc[i] = edc[i + 1] + energy[i];
    if (edc[0] <= 0) return 0;
    size_t t5 = 0, t25 = 0;
    for (size_t i = 0; i < energy.size(); ++i) {
        const double db = 10 * std::log10(edc[i] / edc[0]);
        if (t5 == 0 && db <= -5) t5 = i;
        if (db <= -25) {
            t25 = i;
            break;
        }
    }
    return t25 > t5 ? 3.0 * double(t25 - t5) / rate : 0;
}

}  // namespace testnodes
