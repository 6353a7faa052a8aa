// links: pelvox_transfer
// Cost of the ASIO driver's worker per buffer switch: the copies of one host half, a stereo
// recording ring into two input buffers and eight output buffers into an eight-channel playback
// ring, both rings of 50 ms at 48 kHz as the card maps them. range(0): buffer size in frames;
// range(1): host sample bytes; range(2): ring sample bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sample_transfer.h"

namespace {

const uint32_t kRingFrames = 2400;

void BM_WorkerBufferSwitch(benchmark::State &state) {
    const long size = long(state.range(0));
    const int hostBytes = int(state.range(1)), ringBytes = int(state.range(2));
    const int outputs = 8, inputs = 2;
    std::vector<uint8_t> outHalves(size_t(outputs) * size_t(size) * size_t(hostBytes), 0x11);
    std::vector<uint8_t> inHalves(size_t(inputs) * size_t(size) * size_t(hostBytes));
    std::vector<uint8_t> playRing(kRingFrames * uint32_t(outputs * ringBytes));
    std::vector<uint8_t> recordRing(kRingFrames * uint32_t(inputs * ringBytes), 0x22);
    const int slots[outputs] = {0, 1, 4, 5, 2, 3, 6, 7};

    uint32_t playAt = 0, recordAt = 0;
    for (auto _ : state) {
        OutputFrames out{};
        for (int k = 0; k < outputs; ++k) {
            out.source[k] = outHalves.data() + size_t(k) * size_t(size) * size_t(hostBytes);
            out.slot[k] = slots[k];
        }
        out.count = outputs;
        out.hostBytes = hostBytes;
        out.data = playRing.data();
        out.dataSize = uint32_t(playRing.size());
        out.blockAlign = uint32_t(outputs * ringBytes);
        out.ringBytes = ringBytes;
        out.ringChannels = outputs;
        playAt = WriteOutputFrames(out, playAt, size);

        InputFrames in{};
        for (int k = 0; k < inputs; ++k) in.target[k] = inHalves.data() + size_t(k) * size_t(size) * size_t(hostBytes);
        in.count = inputs;
        in.hostBytes = hostBytes;
        in.data = recordRing.data();
        in.dataSize = uint32_t(recordRing.size());
        in.blockAlign = uint32_t(inputs * ringBytes);
        in.ringBytes = ringBytes;
        in.ringChannels = inputs;
        recordAt = ReadInputFrames(in, recordAt, size);
        benchmark::DoNotOptimize(playRing.data());
        benchmark::DoNotOptimize(inHalves.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(size), benchmark::Counter::kIsRate);
}

// The smallest size, the 1 ms and the 10 ms latency entries at 48 kHz; host widths on the ring
// widths the card grants them (16 on 16, 24 and 32 on 32).
BENCHMARK(BM_WorkerBufferSwitch)
    ->ArgNames({"frames", "host", "ring"})
    ->Args({4, 2, 2})
    ->Args({48, 2, 2})
    ->Args({480, 2, 2})
    ->Args({48, 3, 4})
    ->Args({480, 3, 4})
    ->Args({48, 4, 4})
    ->Args({480, 4, 4});

}  // namespace
