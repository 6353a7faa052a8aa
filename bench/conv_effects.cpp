// links: driver_effects driver_engine driver_core platform_dsp platform_km platform_machine
// Cost of the converter device's effects chain with every effect on: input trim, matrix decoder,
// room virtualiser (headphone room 3 or two-speaker mode 6 of the generated data file) and the
// level processor in automatic mode, on 48 kHz 16-bit stereo in the converter stream's 2048-frame
// buffers, in place. Reports the real-time factor (audio time / compute time).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "machine/machine_root.h"

#include "conv_effects.h"
#include "dsp_memory.h"

namespace {

std::vector<char> GeneratedFile() {
    std::ifstream in(std::string(KLEVRA_BENCH_EFFECTS_DATA) + "/VtlFltr.dll", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A machine whose Windows "System" folder holds the generated data file.
struct DataMachine {
    DataMachine() : root(std::filesystem::temp_directory_path() / "klevra_bench_conv_effects"), scoped(root) {
        const std::vector<char> file = GeneratedFile();
        const auto host = root.HostPath(u"C:\\Windows\\System\\VtlFltr.dll");
        std::filesystem::create_directories(host->parent_path());
        std::ofstream(*host, std::ios::binary).write(file.data(), std::streamsize(file.size()));
        ok = !file.empty();
    }
    machine::MachineRoot root;
    machine::ScopedMachineRoot scoped;
    bool ok = false;
};

constexpr ULONG kBufferFrames = 2048;

void ConvEffectsChain(benchmark::State &state) {
    const bool headphones = state.range(0) == 0;
    InstallDspMemoryCallbacks();
    DataMachine machine;
    if (!machine.ok) {
        state.SkipWithError("no data file");
        return;
    }
    CConvEffects *chain = new (NonPagedPool, kConvEffectsPoolTag) CConvEffects;
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
    if (chain == nullptr || !chain->HasDataSet() || chain->SetFormats(&format, &format, kBufferFrames, 1) != 0) {
        state.SkipWithError("no chain");
        delete chain;
        return;
    }
    Pl2xParam pl2x = {1, 3, 7, 3, 0};
    chain->MatrixDecoderParam(&pl2x, FALSE);
    if (headphones) {
        DolbyHeadphone record = {1, {}, 3};
        chain->HeadphoneParam(&record, FALSE);
    } else {
        DolbyVirtualSpeaker record = {1, {}, 6};
        chain->VirtualSpeakerParam(&record, FALSE);
    }
    ULONG automatic = 1;
    chain->CalviraParam(&automatic, FALSE);
    ChannelLevelRecord trim = {1, {0.9f, 0.9f, 1, 1, 1, 1, 1, 1}, {}};
    chain->ChannelLevelParam(&trim, FALSE);

    std::mt19937 random(1);
    std::uniform_int_distribution<int> level(-12000, 12000);
    std::vector<int16_t> source(kBufferFrames * 2);
    for (int16_t &s : source) s = int16_t(level(random));
    std::vector<int16_t> buffer(source.size());

    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    uint64_t frames = 0;
    for (auto _ : state) {
        // The client's fresh samples each period; the chain works in place on them.
        std::copy(source.begin(), source.end(), buffer.begin());
        chain->Process(buffer.data(), buffer.data(), kBufferFrames * 4);
        benchmark::DoNotOptimize(buffer.data());
        frames += kBufferFrames;
    }
    KeLowerIrql(old);
    state.counters["realtime_x"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
    delete chain;
}

// 0: headphones, 1: two loudspeakers.
BENCHMARK(ConvEffectsChain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
