// links: driver_effects driver_engine platform_dsp platform_km platform_machine
// Cost of one render period of the effects filter at 48 kHz: K sources feed the main mixer through
// taps (as voices will), and the period pumps whole blocks through the output stream into a
// device of 2 or 6 channels until it holds the 10 ms latency again (the device has played what
// it held). Reports the frames per period and the real-time factor (audio time / compute time).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "machine/machine_root.h"

#include "effects_filter.h"
#include "mixer.h"

namespace {

class PatternSource final : public IBlockSink {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) {
            node->AddRef();
            node->Start();
        }
        if (tap_) tap_->Release();
        tap_ = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG) override {
        for (ULONG i = 0; i < frames; ++i) {
            const float v = float((phase_ + i) % 97) - 48.0f;
            l[i] = *has ? l[i] + v : v;
            r[i] = *has ? r[i] - v : -v;
        }
        phase_ += frames;
        *has = 1;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, ULONG f, ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG,
                                   ULONG f, ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG,
                                     PFLOAT, PFLOAT, PULONG, ULONG f, ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }
    ~PatternSource() { Connect(nullptr); }

private:
    PNODECONTROL tap_ = nullptr;
    ULONG phase_ = 0;
};

// The device: plays all it holds between periods; each block it takes is rendered into its ring.
class Device final : public INodeControl {
public:
    explicit Device(PBLOCKSINK source) : source_(source), ring_(1 << 16) {}
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP Start() override { return S_OK; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = queued;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG) override { return S_OK; }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override {
        source_->Render(ring_.data(), ULONG(ring_.size()), &position_);
        queued += frames;
        return TRUE;
    }
    ULONG queued = 0;

private:
    ULONG refs_ = 0;
    PBLOCKSINK source_;
    std::vector<UCHAR> ring_;
    ULONG position_ = 0;
};

class Host final : public IAnalogEngineHost {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) OpenRenderOutput(ULONG, PVOID *out, PUNKNOWN source, PVOID, ULONG_PTR) override {
        PBLOCKSINK sink = nullptr;
        source->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink));
        sink->Release();
        device = new Device(sink);
        sink->Connect(device);
        *out = device;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) NotifySpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Render() override { return STATUS_SUCCESS; }
    Device *device = nullptr;
};

void RenderPeriod(benchmark::State &state) {
    const ULONG channels = ULONG(state.range(0));
    const int sources = int(state.range(1));
    // The filter looks for its data file on the machine; without it the virtualisers stay off.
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
    if (control->Initialize(48000, channels == 6 ? SPEAKER_MODE_5_1 : SPEAKER_MODE_STEREO, 0) != S_OK) {
        state.SkipWithError("no graph");
        control->Release();
        return;
    }
    std::vector<PatternSource> feeds(sources);
    for (PatternSource &feed : feeds) filter->AddMainMixTap(&feed, 48000);

    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    uint64_t frames = 0;
    for (auto _ : state) {
        host.device->queued = 0;  // the device played the period
        control->RenderPeriod();
        frames += host.device->queued;
    }
    KeLowerIrql(old);
    const double seconds = double(frames) / 48000.0;
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);

    for (PatternSource &feed : feeds) feed.Connect(nullptr);
    control->Shutdown();
    control->Release();
}

BENCHMARK(RenderPeriod)->ArgsProduct({{2, 6}, {0, 8, 32, 64}})->Unit(benchmark::kMicrosecond);

}  // namespace
