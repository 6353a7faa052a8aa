// The wave formats tests ask streams and channels for.
#pragma once
#include <mmreg.h>

namespace testnodes {

// Integer PCM (or tag) of channels at rate, bits a sample, frames packed.
inline WAVEFORMATEX Pcm(ULONG rate, USHORT bits, USHORT channels, USHORT tag = WAVE_FORMAT_PCM) {
    WAVEFORMATEX f = {};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = USHORT(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

}  // namespace testnodes
