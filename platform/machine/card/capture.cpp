#include "capture.h"

namespace machine::card {

std::vector<int32_t> PcmCapture::Channel(unsigned channel) const {
    std::vector<int32_t> out;
    if (channel >= channels) return out;
    out.reserve(Frames());
    for (size_t i = channel; i < samples.size(); i += channels) out.push_back(samples[i]);
    return out;
}

}  // namespace machine::card
