#include "sample_transfer.h"

#include <cstring>

namespace {

// One sample from a From-byte to a To-byte width, both left-justified in 32 bits.
template <int From, int To>
inline void Convert(const uint8_t *from, uint8_t *to) {
    for (int i = 0; i < To; ++i) {
        const int j = i + From - To;
        to[i] = j >= 0 ? from[j] : 0;
    }
}

template <int Host, int Ring>
uint32_t WriteOutput(OutputFrames &out, uint32_t position, long frames) {
    for (long f = 0; f < frames; ++f) {
        uint8_t *frame = out.data + position;
        for (int k = 0; k < out.count; ++k) {
            if (out.slot[k] < out.ringChannels) Convert<Host, Ring>(out.source[k], frame + out.slot[k] * Ring);
            out.source[k] += Host;
        }
        position += out.blockAlign;
        if (position >= out.dataSize) position = 0;
    }
    return position;
}

template <int Ring, int Host>
uint32_t ReadInput(InputFrames &in, uint32_t position, long frames) {
    for (long f = 0; f < frames; ++f) {
        const uint8_t *frame = in.data + position;
        for (int k = 0; k < in.count; ++k) {
            if (k < in.ringChannels)
                Convert<Ring, Host>(frame + k * Ring, in.target[k]);
            else
                std::memset(in.target[k], 0, Host);
            in.target[k] += Host;
        }
        position += in.blockAlign;
        if (position >= in.dataSize) position = 0;
    }
    return position;
}

template <template <int, int> class Pick, class Fn>
Fn Select(int a, int b) {
    switch (a * 8 + b) {
    case 2 * 8 + 2: return Pick<2, 2>::fn;
    case 2 * 8 + 3: return Pick<2, 3>::fn;
    case 2 * 8 + 4: return Pick<2, 4>::fn;
    case 3 * 8 + 2: return Pick<3, 2>::fn;
    case 3 * 8 + 3: return Pick<3, 3>::fn;
    case 3 * 8 + 4: return Pick<3, 4>::fn;
    case 4 * 8 + 2: return Pick<4, 2>::fn;
    case 4 * 8 + 3: return Pick<4, 3>::fn;
    case 4 * 8 + 4: return Pick<4, 4>::fn;
    default: return nullptr;
    }
}

using OutputFn = uint32_t (*)(OutputFrames &, uint32_t, long);
using InputFn = uint32_t (*)(InputFrames &, uint32_t, long);
template <int Host, int Ring>
struct PickOutput {
    static constexpr OutputFn fn = WriteOutput<Host, Ring>;
};
template <int Ring, int Host>
struct PickInput {
    static constexpr InputFn fn = ReadInput<Ring, Host>;
};

}  // namespace

uint32_t WriteOutputFrames(OutputFrames &out, uint32_t position, long frames) {
    const OutputFn fn = Select<PickOutput, OutputFn>(out.hostBytes, out.ringBytes);
    return fn ? fn(out, position, frames) : position;
}

uint32_t ReadInputFrames(InputFrames &in, uint32_t position, long frames) {
    const InputFn fn = Select<PickInput, InputFn>(in.ringBytes, in.hostBytes);
    return fn ? fn(in, position, frames) : position;
}
