// The buffer size of a stream that is its own DMA channel (see the header).
#include "own_buffer_stream.h"

#include "device_extension.h"

namespace {

const ULONG kFramesPer48kStep = 2048;
const ULONG kShortBufferBytes = 3072;

}  // namespace

ULONG OwnBufferBytes(const WAVEFORMATEX &Format) {
    const LONG osLevel = GetOsVersionLevel();
    if (osLevel == 5 || osLevel == 6) return kShortBufferBytes;
    const ULONG frameBytes = ULONG(Format.wBitsPerSample / 8) * Format.nChannels;
    const ULONG steps = Format.nSamplesPerSec > 48000 ? Format.nSamplesPerSec / 48000 : 1;
    return frameBytes * kFramesPer48kStep * steps;
}
