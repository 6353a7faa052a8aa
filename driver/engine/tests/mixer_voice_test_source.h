// A stand-in for the sound buffer behind a voice, and test formats.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mixer_test_nodes.h"
#include "sample_source.h"

namespace mixertest {

using testnodes::FakeSource;

inline WAVEFORMATEX Format(ULONG rate, ULONG channels, ULONG bits = 16) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = WORD(bits);
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

}  // namespace mixertest
