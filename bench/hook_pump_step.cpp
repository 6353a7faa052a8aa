// links: hook_core klevra_session platform_outside platform_mmaudio platform_win32 platform_intercept
// Cost of the hook's pump step per 10 ms for N hooked DirectSound buffers playing at once: each
// buffer's controller copies 10 ms (480 frames of 48 kHz stereo 16-bit) from its looping sample
// store at the play cursor into its ring, checks the foreground window (the buffers lack global
// focus; the program is in front) and walks four position notices. The rings are plain memory
// written as the driver-client library writes a mapped ring (the same copy, wrapping at the end),
// so that the figure is the controller's own work; the machine is booted, and the controllers
// started on their pump threads (which then wait on the virtual clock, which the bench does not
// move), outside the timing. range(0): buffers.
#include <benchmark/benchmark.h>

#include <windows.h>
#include <dsound.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quor_control.h"
#include "sim_session.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace {

const ULONG kRingFrames = 2048;
const ULONG kStepFrames = 480;
const ULONG kFrameBytes = 4;
const DWORD kStoreBytes = 48000 * kFrameBytes;  // one second

// The stand-ins' reference count: they delete themselves when the last reference goes.
template <class Interface>
class Counted : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return ULONG(n);
    }
    virtual ~Counted() = default;

private:
    LONG refs_ = 1;
};

// A ring that always has 10 ms to take, copied into as QuorDma copies into a mapped ring.
class RingDma final : public Counted<IQuorDma> {
public:
    RingDma() : ring_(kRingFrames * kFrameBytes) {}
    STDMETHODIMP Start() override { return S_OK; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP_(ULONG) GetDmaSize() override { return kRingFrames; }
    STDMETHODIMP_(ULONG) GetAvailableFrames() override { return kStepFrames; }
    STDMETHODIMP CopyFrames(PVOID data, ULONG frames) override {
        if (data == NULL || frames == 0 || frames >= kRingFrames) return E_FAIL;
        const ULONG next = (write_ + frames) % kRingFrames;
        const ULONG first = next < write_ ? kRingFrames - write_ : frames;
        const BYTE *bytes = static_cast<const BYTE *>(data);
        std::memcpy(&ring_[write_ * kFrameBytes], bytes, size_t(first) * kFrameBytes);
        if (frames > first) std::memcpy(&ring_[0], bytes + first * kFrameBytes, size_t(frames - first) * kFrameBytes);
        write_ = next;
        return S_OK;
    }

private:
    std::vector<BYTE> ring_;
    ULONG write_ = 0;
};

class RingConnection final : public Counted<IQuorConnection> {
public:
    STDMETHODIMP QueryDma(ULONG, ULONG *) override { return E_NOTIMPL; }
    STDMETHODIMP AcquireDma(ULONG, QuorDmaFormat *, ULONG, IQuorDma **dma, PVOID, QuorCallback) override {
        *dma = new RingDma();
        return S_OK;
    }
    STDMETHODIMP SendRequest(PVOID, ULONG) override { return S_OK; }
};

class RingDevice final : public IQuorDevice {
public:
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP AcquireQuorConnection(IQuorConnection **connection, ULONG) override {
        *connection = new RingConnection();
        return S_OK;
    }
};

// One hooked buffer: its store and its controller, playing.
struct Buffer {
    explicit Buffer(IQuorDevice *device, const std::vector<HANDLE> &events) {
        NewDataBuffer(&store);
        store->Allocate(kStoreBytes, 16);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        store->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        for (DWORD i = 0; i < n1; ++i) static_cast<BYTE *>(p1)[i] = BYTE(i * 31);
        store->Unlock(p1, n1, p2, n2);
        IDataTransfer *transfer = nullptr;
        store->QueryInterface(IID_IDataTransfer, reinterpret_cast<void **>(&transfer));
        control.SetSource(transfer, kStoreBytes);
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 48000 * kFrameBytes, WORD(kFrameBytes), 16, 0};
        ULONG token[2] = {0, 0};
        control.Init(device, &format, false, false, token);
        DSBPOSITIONNOTIFY notices[4];
        for (DWORD i = 0; i < 4; ++i) notices[i] = {i * kStoreBytes / 4, events[i]};
        control.SetNotificationPositions(4, notices);
        control.Start(DSBPLAY_LOOPING, 0);
    }
    ~Buffer() { store->Release(); }
    IDataBuffer *store = nullptr;
    CQuorControl control;
};

void BM_HookPumpStep(benchmark::State &state) {
    klevra::sim::SimSession session;
    std::string error;
    if (!session.Ready(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        win32::ProcessContext program("C:\\Games\\Racer.exe");
        HWND front = CreateWindowExA(0, "Static", "Racer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL, NULL,
                                     NULL);
        SetForegroundWindow(front);
        std::vector<HANDLE> events;
        for (int i = 0; i < 4; ++i) events.push_back(CreateEventA(NULL, FALSE, FALSE, NULL));
        RingDevice device;
        std::vector<std::unique_ptr<Buffer>> buffers;
        for (int64_t i = 0; i < state.range(0); ++i) buffers.push_back(std::make_unique<Buffer>(&device, events));
        // The pump threads' first steps are done; they wait for the clock from here on.
        user::RunUntilIdle();
        for (auto _ : state) {
            for (auto &b : buffers) b->control.Pump();
        }
        state.counters["per_buffer_ns"] = benchmark::Counter(
            double(state.iterations()) * double(state.range(0)),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        buffers.clear();
        for (HANDLE e : events) CloseHandle(e);
        DestroyWindow(front);
    }
    win32::ResetUserMode();
    user::ResetWindowing();
}

BENCHMARK(BM_HookPumpStep)->ArgName("buffers")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
