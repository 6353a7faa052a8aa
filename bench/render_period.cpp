// links: driver_effects driver_engine driver_testing platform_dsp platform_km platform_machine
// Cost of one render period of the effects filter at 48 kHz: K sources feed the main mixer through
// taps (as voices will), and the period pumps whole blocks through the output stream into a
// device of 2 or 6 channels until it holds the 10 ms latency again (the device has played what
// it held). Reports the frames per period and the real-time factor (audio time / compute time).
// RenderPeriodVoices does the same with K sound buffers played through real mixer voices: 3-D
// mono buffers at 22.05 kHz off unit step (delayed path on the 44.1 kHz mixer), or 2-D stereo
// buffers at 44.1 kHz (direct path on the high-rate mixer, converted to 48 kHz).
// RenderPeriodStages is RenderPeriod with the equaliser, bass management and dither switched on.
// RenderPeriodMoving3D plays K mono 48 kHz 3-D buffers around one listener, static or with every
// buffer's position sent through its property handler before each period (the period's cost
// includes those updates).
// RenderPeriodUpmix plays 8 2-D stereo 48 kHz buffers on 5.1, so their voices reach the stereo
// upmix node, with the simple upmix (0), the matrix decoder (1) or the Neo decoder (2); it reports
// the node's blocks per period, so the difference to the simple upmix gives a decoder's cost per
// 128-frame block.
// RenderPeriodReverb is RenderPeriodMoving3D on 5.1 with the EAX 2.0 generic room: every buffer
// feeds its reverb send, the reverb processor runs behind the reverb-send mixer and its four
// channels go back into the mix before the output chain.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "machine/machine_root.h"

#include "period_device.h"

#include "effects_filter.h"
#include "buffer_property_handler.h"
#include "mixer.h"
#include "upmix_node.h"
#include "pattern_source.h"
#include "sound_buffer.h"

namespace {

// Sources feeding the main mixer's front pair.
using testnodes::CPatternSource;

// A folder of this process's own for the machine's files, removed afterwards, so that benchmark
// runs side by side do not share a registry hive.
class OwnMachineFolder {
public:
    OwnMachineFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "klevra_bench_render_period.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~OwnMachineFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

using bench::Device;
using bench::Host;

void RenderPeriod(benchmark::State &state) {
    const ULONG channels = ULONG(state.range(0));
    const int sources = int(state.range(1));
    // The filter looks for its data file on the machine; without it the virtualisers stay off.
    OwnMachineFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temp folder");
        return;
    }
    machine::MachineRoot root(folder.Path());
    machine::ScopedMachineRoot scoped(root);
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    CEffectsFilter *filter = static_cast<CEffectsFilter *>(control);
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    if (control->Initialize(48000, channels == 6 ? kSpeakerMode51 : kSpeakerModeStereo, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    std::vector<CPatternSource> feeds(sources, CPatternSource(true));
    for (CPatternSource &feed : feeds) filter->AddMainMixTap(&feed, 48000);

    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    uint64_t frames = 0;
    for (auto _ : state) {
        host.device->m_Queued = 0;  // the device played the period
        control->RenderPeriod();
        frames += host.device->m_Queued;
    }
    KeLowerIrql(old);
    const double seconds = double(frames) / 48000.0;
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (CPatternSource &feed : feeds) feed.Connect(nullptr);
    control->Shutdown();
    control->Release();
}

BENCHMARK(RenderPeriod)->ArgsProduct({{2, 6}, {0, 8, 32, 64}})->Unit(benchmark::kMicrosecond);

// A client stream: a looping 16-bit pattern, every frame it is asked for. The pattern is made
// once, so serving it is a copy and the time measured stays the driver's.
class PatternStream final : public IEngineStreamSource {
public:
    static constexpr ULONG kPeriod = 199;
    explicit PatternStream(ULONG channels) : channels_(channels), pattern_(kPeriod + kLongestRead) {
        for (size_t i = 0; i < pattern_.size(); ++i) pattern_[i] = SHORT((i % kPeriod) * 100 - 9900);
    }
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) ReadFrames(PVOID destination, ULONG frames) override {
        SHORT *out = static_cast<SHORT *>(destination);
        for (ULONG left = frames * channels_; left;) {
            const ULONG piece = left < kLongestRead ? left : kLongestRead;
            std::memcpy(out, pattern_.data() + phase_, piece * sizeof(SHORT));
            phase_ = (phase_ + piece) % kPeriod;
            out += piece;
            left -= piece;
        }
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) ConnectEngineBuffer(PUNKNOWN buffer) override {
        if (buffer) buffer->AddRef();
        if (buffer_) buffer_->Release();
        buffer_ = buffer;
        return STATUS_SUCCESS;
    }

private:
    static constexpr ULONG kLongestRead = 1 << 14;
    ULONG channels_;
    std::vector<SHORT> pattern_;
    ULONG phase_ = 0;
    PUNKNOWN buffer_ = nullptr;
};

void RenderPeriodVoices(benchmark::State &state) {
    const ULONG channels = ULONG(state.range(0));
    const int voices = int(state.range(1));
    const bool threeD = state.range(2) == 0;
    OwnMachineFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temp folder");
        return;
    }
    machine::MachineRoot root(folder.Path());
    machine::ScopedMachineRoot scoped(root);
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    control->SetForceHighRate(1);
    if (control->Initialize(48000, channels == 6 ? kSpeakerMode51 : kSpeakerModeStereo, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, WORD(threeD ? 1 : 2), threeD ? 22050u : 44100u, 0,
                           WORD(threeD ? 2 : 4), 16, 0};
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    std::vector<std::unique_ptr<PatternStream>> streams;
    std::vector<PVOICECONTROL> buffers;
    for (int i = 0; i < voices; ++i) {
        streams.push_back(std::make_unique<PatternStream>(format.nChannels));
        PVOID buffer = nullptr;
        const HRESULT hr = threeD ? control->CreateSoundBuffer(&buffer, streams.back().get(), &format, 1, 0, nullptr)
                                  : control->CreateStereoBuffer(&buffer, streams.back().get(), &format, nullptr);
        if (FAILED(hr)) {
            state.SkipWithError("no buffer");
            break;
        }
        PVOICECONTROL played = static_cast<PVOICECONTROL>(buffer);
        buffers.push_back(played);
        if (threeD) played->SetFrequency(21000);
        played->Start();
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
    const double seconds = double(frames) / 48000.0;
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (size_t i = 0; i < buffers.size(); ++i) {
        buffers[i]->Stop();
        streams[i]->ConnectEngineBuffer(nullptr);
        buffers[i]->Release();
    }
    control->Shutdown();
    control->Release();
}

// Channels, voices, 0 for 3-D mono buffers or 1 for 2-D stereo buffers.
BENCHMARK(RenderPeriodVoices)->ArgsProduct({{2, 6}, {8, 32, 64, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

// RenderPeriod with the output stream's own stages at work: the equaliser on with every band
// moved, bass management on with every speaker small (each split by its crossover), and dither on
// the 16-bit output.
void RenderPeriodStages(benchmark::State &state) {
    const ULONG channels = ULONG(state.range(0));
    const int sources = int(state.range(1));
    machine::MachineRoot root(std::filesystem::temp_directory_path() / "klevra_bench_render_period");
    machine::ScopedMachineRoot scoped(root);
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    CEffectsFilter *filter = static_cast<CEffectsFilter *>(control);
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    control->SetDither(1);
    CEngineParams *engine = filter->EngineParams();
    engine->EqEnable = 1;
    for (ULONG c = 0; c < kEngineChannels; ++c)
        for (ULONG band = 0; band < kEngineEqBands; ++band) engine->EqApplied[c][band] = LONG(band % 3) * 3 * 65536;
    engine->BassMode = 1;
    for (ULONG &size : engine->SpeakerSize) size = 0;
    engine->RaiseBassChange(kBassChangeModes | kBassChangeSpeakerSizes);
    if (control->Initialize(48000, channels == 6 ? kSpeakerMode51 : kSpeakerModeStereo, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    std::vector<CPatternSource> feeds(sources, CPatternSource(true));
    for (CPatternSource &feed : feeds) filter->AddMainMixTap(&feed, 48000);

    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    uint64_t frames = 0;
    for (auto _ : state) {
        host.device->m_Queued = 0;
        control->RenderPeriod();
        frames += host.device->m_Queued;
    }
    KeLowerIrql(old);
    const double seconds = double(frames) / 48000.0;
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (CPatternSource &feed : feeds) feed.Connect(nullptr);
    control->Shutdown();
    control->Release();
}

void RenderPeriodUpmix(benchmark::State &state) {
    const int decoder = int(state.range(0));
    constexpr int kVoices = 8;
    OwnMachineFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temp folder");
        return;
    }
    machine::MachineRoot root(folder.Path());
    machine::ScopedMachineRoot scoped(root);
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    control->SetForceHighRate(1);
    if (control->Initialize(48000, kSpeakerMode51, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    if (decoder == 1) {
        IMatrixDecoder *matrix = nullptr;
        Pl2xParam record = {1, 2, 7, 3, 0};
        if (SUCCEEDED(control->QueryInterface(IID_IMatrixDecoder, reinterpret_cast<PVOID *>(&matrix)))) {
            matrix->SetParams(&record);
            matrix->Release();
        }
    } else if (decoder == 2) {
        INeoDecoder *neo = nullptr;
        const NeoParam record = {1, 1, 0.5f, 7};
        if (SUCCEEDED(control->QueryInterface(IID_INeoDecoder, reinterpret_cast<PVOID *>(&neo)))) {
            neo->SetParams(&record);
            neo->Release();
        }
    }
    CUpmixNode *node = static_cast<CEffectsFilter *>(control)->StereoUpmix();
    if (node == nullptr || (decoder == 1 && !node->HasMatrixDecoder()) || (decoder == 2 && !node->HasNeoDecoder())) {
        state.SkipWithError("no decoder");
        control->Shutdown();
        control->Release();
        return;
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
    std::vector<std::unique_ptr<PatternStream>> streams;
    std::vector<PVOICECONTROL> buffers;
    for (int i = 0; i < kVoices; ++i) {
        streams.push_back(std::make_unique<PatternStream>(2));
        PVOID buffer = nullptr;
        if (FAILED(control->CreateSoundBuffer(&buffer, streams.back().get(), &format, 0, 0, nullptr))) {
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
    const double seconds = double(frames) / 48000.0;
    state.counters["blocks_per_period"] = double(frames) / 128.0 / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (size_t i = 0; i < buffers.size(); ++i) {
        buffers[i]->Stop();
        streams[i]->ConnectEngineBuffer(nullptr);
        buffers[i]->Release();
    }
    control->Shutdown();
    control->Release();
}

BENCHMARK(RenderPeriodUpmix)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK(RenderPeriodStages)->ArgsProduct({{2, 6}, {8}})->Unit(benchmark::kMicrosecond);

void RenderPeriod3D(benchmark::State &state, ULONG channels, int voices, bool moving, bool reverb) {
    machine::MachineRoot root(std::filesystem::temp_directory_path() / "klevra_bench_render_period");
    machine::ScopedMachineRoot scoped(root);
    Host host;
    PEFFECTSFILTER control = nullptr;
    if (CreateEffectsFilter(&control, &host, nullptr) != S_OK) {
        state.SkipWithError("no filter");
        return;
    }
    control->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 10);
    control->SetMaxChannels(6);
    if (control->Initialize(48000, channels == 6 ? kSpeakerMode51 : kSpeakerModeStereo, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    const ULONG key = 1;
    std::vector<std::unique_ptr<PatternStream>> streams;
    std::vector<PVOICECONTROL> buffers;
    std::vector<PBUFFERPROPERTYSET> handlers;
    for (int i = 0; i < voices; ++i) {
        streams.push_back(std::make_unique<PatternStream>(1));
        PVOID buffer = nullptr;
        PBUFFERPROPERTYSET handler = nullptr;
        if (FAILED(control->CreateSoundBuffer(&buffer, streams.back().get(), &format, 1, 0, nullptr)) ||
            FAILED(static_cast<PVOICECONTROL>(buffer)->QueryInterface(IID_IBufferPropertySet,
                                                                      reinterpret_cast<void **>(&handler)))) {
            state.SkipWithError("no buffer");
            break;
        }
        buffers.push_back(static_cast<PVOICECONTROL>(buffer));
        handlers.push_back(handler);
        if (i == 0) {
            ULONG one = 1;
            const EnginePropertyRequest make = {Engine3DListenerPropertySet, 8, 0, key};
            handler->Set(&make, nullptr, 0, &one, 4);
        }
        if (i == 0 && reverb) {
            ULONG generic = 0;
            const EnginePropertyRequest room = {DSPROPSETID_EAX20_ListenerProperties, 11, 0, key};
            if (FAILED(handler->Set(&room, nullptr, 0, &generic, 4))) {
                state.SkipWithError("no reverb");
                break;
            }
        }
        buffers.back()->Start();
    }
    // Each buffer on its own point of a circle around the listener, turning a little per period.
    auto place = [&](double turn) {
        for (size_t i = 0; i < handlers.size(); ++i) {
            const double a = turn + 6.283185307179586 * double(i) / double(handlers.size());
            float at[3] = {float(3.0 * std::sin(a)), 0.0f, float(3.0 * std::cos(a))};
            const EnginePropertyRequest request = {Engine3DBufferPropertySet, 1, 0, key};
            handlers[i]->Set(&request, nullptr, 0, at, sizeof(at));
        }
    };
    place(0.0);

    uint64_t frames = 0;
    double turn = 0.0;
    for (auto _ : state) {
        if (moving) place(turn += 0.01);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        host.device->m_Queued = 0;
        control->RenderPeriod();
        frames += host.device->m_Queued;
        KeLowerIrql(old);
    }
    const double seconds = double(frames) / 48000.0;
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (size_t i = 0; i < buffers.size(); ++i) {
        handlers[i]->Release();
        buffers[i]->Stop();
        streams[i]->ConnectEngineBuffer(nullptr);
        buffers[i]->Release();
    }
    control->Shutdown();
    control->Release();
}

void RenderPeriodMoving3D(benchmark::State &state) {
    RenderPeriod3D(state, ULONG(state.range(0)), int(state.range(1)), state.range(2) != 0, false);
}

void RenderPeriodReverb(benchmark::State &state) {
    RenderPeriod3D(state, 6, int(state.range(0)), state.range(1) != 0, true);
}

// Voices with reverb sends, 0 static or 1 moving every period, 48 kHz 5.1.
BENCHMARK(RenderPeriodReverb)->ArgsProduct({{1, 32, 129}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Channels, voices, 0 static or 1 moving every period. bench/mixer_side_by_side.sh runs the static
// 5.1 cases beside OpenAL Soft; 0 and 1 voice show the period's fixed cost and what the first 3-D
// voice adds to it.
BENCHMARK(RenderPeriodMoving3D)->ArgsProduct({{2, 6}, {0, 1, 16, 64, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
