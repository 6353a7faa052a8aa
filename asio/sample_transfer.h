// The frame loops of the buffer thread: host double-buffer halves to a playback ring and a
// recording ring to host halves, with the sample-width conversions. Plain arrays only, so that
// they take no lock and allocate nothing on the worker's path.
#pragma once
#include <cstddef>
#include <cstdint>

// Samples are little-endian and signed. A width change keeps the most significant bytes: wider
// targets get zero low bytes, narrower ones lose the low bytes (truncation, no rounding or
// dithering).

struct OutputFrames {
    const uint8_t *source[10];  // each output buffer's next host sample
    int slot[10];               // its sample slot in a ring frame
    int count;                  // output buffers, in creation order
    int hostBytes;              // 2, 3 or 4
    uint8_t *data;              // ring data
    uint32_t dataSize;          // a whole number of frames
    uint32_t blockAlign;
    int ringBytes;  // 2, 3 or 4
    int ringChannels;
};

struct InputFrames {
    uint8_t *target[4];  // the k-th input buffer's next host sample
    int count;
    int hostBytes;
    const uint8_t *data;
    uint32_t dataSize;
    uint32_t blockAlign;
    int ringBytes;
    int ringChannels;
};

// Writes `frames` frames starting at ring byte `position` (wrapping at the ring end) and returns
// the position after them. Slots beyond the ring's channels are skipped; of two buffers on one
// slot the later one wins. The sources advance by the frames written.
uint32_t WriteOutputFrames(OutputFrames &out, uint32_t position, long frames);
// Reads `frames` frames from ring byte `position`: the k-th input buffer receives ring channel k,
// zeros when the ring has fewer channels. Returns the position after them.
uint32_t ReadInputFrames(InputFrames &in, uint32_t position, long frames);
