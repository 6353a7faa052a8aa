// One channel of what the card's playback engine played, in 16-bit scale: the card holds each
// sample left-aligned in 32 bits whatever the engine moved.
#pragma once
#include <vector>

#include "machine/card/capture.h"

namespace testnodes {

inline std::vector<int> PlayedChannel(const machine::card::PcmCapture &played, unsigned channel) {
    std::vector<int> out;
    for (size_t i = 0; i < played.Frames(); ++i) out.push_back(played.samples[i * played.channels + channel] >> 16);
    return out;
}

}  // namespace testnodes
