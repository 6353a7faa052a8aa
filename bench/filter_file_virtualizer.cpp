// links: driver_effects driver_engine driver_core driver_testing platform_dsp platform_km platform_machine
// Cost of the room virtualiser. HeadphonePeriod: one render period of the effects filter at 48 kHz
// on headphones, K stereo sound buffers at 44.1 kHz played through real mixer voices, with the
// headphone virtualiser on (room 1 of the generated data file) or off; reports the real-time
// factor (audio time / compute time). VirtualizerBlock: the stage alone on 128-frame render blocks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "machine/machine_root.h"

#include "period_device.h"

#include "dsp_memory.h"
#include "effects_filter.h"
#include "engine_params.h"
#include "filter_data.h"
#include "filter_file_virtualizer.h"
#include "sound_buffer.h"

namespace {

using bench::Device;
using bench::Host;

class PatternStream final : public IEngineStreamSource {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) ReadFrames(PVOID destination, ULONG frames) override {
        SHORT *out = static_cast<SHORT *>(destination);
        for (ULONG i = 0; i < frames * 2; ++i) out[i] = SHORT(((phase_++) % 199) * 100 - 9900);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) ConnectEngineBuffer(PUNKNOWN buffer) override {
        if (buffer) buffer->AddRef();
        if (buffer_) buffer_->Release();
        buffer_ = buffer;
        return STATUS_SUCCESS;
    }

private:
    ULONG phase_ = 0;
    PUNKNOWN buffer_ = nullptr;
};

std::vector<char> GeneratedFile() {
    std::ifstream in(std::string(KLEVRA_BENCH_EFFECTS_DATA) + "/VtlFltr.dll", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A machine whose Windows "System" folder holds the generated data file.
struct DataMachine {
    DataMachine() : root(std::filesystem::temp_directory_path() / "klevra_bench_virtualizer"), scoped(root) {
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

void HeadphonePeriod(benchmark::State &state) {
    const bool virtualizer = state.range(0) != 0;
    const int voices = int(state.range(1));
    InstallDspMemoryCallbacks();
    DataMachine machine;
    if (!machine.ok) {
        state.SkipWithError("no data file");
        return;
    }
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    CEffectsFilter *filter = static_cast<CEffectsFilter *>(control);
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    control->SetForceHighRate(1);
    filter->EngineParams()->SetDHEnable(virtualizer ? 1 : 0);
    filter->EngineParams()->SetDHRoom(1);
    if (control->Initialize(48000, kSpeakerModeHeadphones, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    std::vector<std::unique_ptr<PatternStream>> streams;
    std::vector<PVOICECONTROL> buffers;
    for (int i = 0; i < voices; ++i) {
        streams.push_back(std::make_unique<PatternStream>());
        PVOID buffer = nullptr;
        if (FAILED(control->CreateStereoBuffer(&buffer, streams.back().get(), &format, nullptr))) {
            state.SkipWithError("no buffer");
            break;
        }
        buffers.push_back(static_cast<PVOICECONTROL>(buffer));
        buffers.back()->Start();
    }

    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    uint64_t frames = 0;
    for (auto _ : state) {
        host.device->m_Queued = 0;
        control->RenderPeriod();
        frames += host.device->m_Queued;
    }
    KeLowerIrql(old);
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);

    for (size_t i = 0; i < buffers.size(); ++i) {
        buffers[i]->Stop();
        streams[i]->ConnectEngineBuffer(nullptr);
        buffers[i]->Release();
    }
    control->Shutdown();
    control->Release();
}

// Virtualiser off or on, voices.
BENCHMARK(HeadphonePeriod)->ArgsProduct({{0, 1}, {64}})->Unit(benchmark::kMicrosecond);

// The stage alone: a 5.1 block of 128 frames per call through room 1.
void VirtualizerBlock(benchmark::State &state) {
    InstallDspMemoryCallbacks();
    DataMachine machine;
    CFilterData data = {};
    if (!machine.ok || !data.Load("VtlFltr.dll")) {
        state.SkipWithError("no data file");
        return;
    }
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        data.Free();
        return;
    }
    CEffectsFilter *filter = static_cast<CEffectsFilter *>(control);
    filter->EngineParams()->SpeakerMode = kSpeakerModeHeadphones;
    filter->EngineParams()->DHEnable = 1;
    IVirtualizerStage *stage = CreateFilterFileVirtualizer(&data, filter);
    if (!stage) {
        state.SkipWithError("no virtualiser");
    } else {
        stage->SetRoomAndMode(1, 48000);
        std::vector<std::vector<float>> planes(8, std::vector<float>(128));
        std::mt19937 random(1);
        std::uniform_real_distribution<float> level(-8000.0f, 8000.0f);
        PFLOAT p[8];
        for (int i = 0; i < 8; ++i) p[i] = planes[i].data();
        for (auto &plane : planes)
            for (float &v : plane) v = level(random);
        // The work does not depend on the signal; the front pair it leaves goes round again.
        uint64_t frames = 0;
        for (auto _ : state) {
            stage->Process(p, 128);
            frames += 128;
        }
        state.counters["realtime_x"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
        stage->Destroy();
    }
    control->Release();
    data.Free();
}

BENCHMARK(VirtualizerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
