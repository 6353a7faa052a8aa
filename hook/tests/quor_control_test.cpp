// A hooked buffer's DMA controller on the started driver: the store a program filled through Lock
// and Unlock goes into the driver's ring and out of the card byte for byte, the play cursor and the
// position events follow every 10 ms pump step, a one-shot play stops at its end, a looping one
// goes round without a seam, and a program that is not in front plays silence.
#include <detours.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data_buffer.h"
#include "device_discovery.h"
#include "hook_attach.h"
#include "hook_machine.h"
#include "process_policy.h"
#include "klevra_ioctl.h"
#include "machine/card/card.h"
#include "machine/card/controller.h"
#include "machine/process.h"
#include "quor_control.h"
#include "request_packets.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace hooktest {
namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Bytes that differ from frame to frame and never look like silence for long.
std::vector<BYTE> Pattern(size_t bytes, uint32_t seed = 0x1234567) {
    std::vector<BYTE> data(bytes);
    uint32_t x = seed;
    for (BYTE &b : data) {
        x = x * 1664525u + 1013904223u;
        b = BYTE(x >> 24);
    }
    return data;
}

// The program's ring requests on their way to the driver: the frames each stream creation asked
// for, and the ring each buffer request mapped into the program.
class RingWatch {
public:
    struct Ring {
        ULONG frames;
        BYTE *base;  // the ring's header; the frames follow it
    };
    RingWatch() {
        current_ = this;
        EXPECT_EQ(Change(false), NO_ERROR);
    }
    ~RingWatch() {
        EXPECT_EQ(Change(true), NO_ERROR);
        current_ = nullptr;
    }
    RingWatch(const RingWatch &) = delete;
    RingWatch &operator=(const RingWatch &) = delete;
    struct Init {
        ULONG flags;
        ULONG token[2];
    };
    std::vector<ULONG> asked;
    std::vector<Ring> rings;
    std::vector<Init> inits;  // the buffer-init messages as sent

private:
    static BOOL WINAPI Watch(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                             LPDWORD returned, LPOVERLAPPED overlapped) {
        RequestPacketHeader header{};
        const bool ours = code == IOCTL_CONTROL_REQUEST && in != nullptr && inSize >= sizeof header;
        if (ours) std::memcpy(&header, in, sizeof header);
        if (ours && header.ChannelIndex == kHookChannel && header.Command == kRequestCreateDma &&
            inSize >= sizeof header + sizeof(QuorDmaOpenRecord)) {
            QuorDmaOpenRecord record;
            std::memcpy(&record, static_cast<BYTE *>(in) + sizeof header, sizeof record);
            current_->asked.push_back(record.ringFrames);
        }
        if (ours && header.ChannelIndex == kHookChannel && header.Command == kRequestMessage &&
            inSize >= sizeof header + 28) {
            ULONG words[7];
            std::memcpy(words, static_cast<BYTE *>(in) + sizeof header, sizeof words);
            if (words[0] == kHookInit) current_->inits.push_back({words[3], {words[5], words[6]}});
        }
        const BOOL result = real_(device, code, in, inSize, out, outSize, returned, overlapped);
        if (result && ours && header.ChannelIndex == kHookChannel && header.Command == kRequestGetBuffer &&
            out != nullptr && outSize >= sizeof header + kRequestGetBufferBytes) {
            ULONG words[4];
            std::memcpy(words, static_cast<BYTE *>(out) + sizeof header, sizeof words);
            ULONG64 address;
            std::memcpy(&address, &words[2], sizeof address);
            current_->rings.push_back({words[0], reinterpret_cast<BYTE *>(static_cast<uintptr_t>(address))});
        }
        return result;
    }
    static LONG Change(bool detach) { return ChangeDetour(&real_, &Watch, detach); }
    static inline RingWatch *current_ = nullptr;
    static inline decltype(&DeviceIoControl) real_ = &DeviceIoControl;
};

// A hooked buffer as its DirectSound wrapper holds it: the store the program writes, the controller
// that plays it, and the wrapper's Stop (stop the controller, then set the stop events), which the
// pump calls at the end of a one-shot play.
class TestBuffer final : public IDirectSoundBuffer {
public:
    TestBuffer(IQuorDevice *device, const WAVEFORMATEX &format, DWORD bytes, bool is3D = false, bool primary = false,
               ULONG *token = nullptr)
        : bytes_(bytes) {
        EXPECT_EQ(NewDataBuffer(&store_), S_OK);
        EXPECT_EQ(store_->Allocate(bytes, format.wBitsPerSample), S_OK);
        IDataTransfer *transfer = nullptr;
        EXPECT_EQ(store_->QueryInterface(IID_IDataTransfer, reinterpret_cast<void **>(&transfer)), S_OK);
        control.SetOwner(this);
        control.SetSource(transfer, bytes);
        ULONG none[2] = {0, 0};
        initResult = control.Init(device, &format, is3D, primary, token ? token : none);
    }
    ~TestBuffer() { store_->Release(); }

    // The program's write of the whole store through Lock and Unlock.
    void Write(const std::vector<BYTE> &data) {
        ASSERT_EQ(data.size(), bytes_);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(store_->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
        ASSERT_EQ(n1, bytes_);
        std::memcpy(p1, data.data(), n1);
        ASSERT_EQ(store_->Unlock(p1, n1, p2, n2), S_OK);
        data_ = data;
    }
    const std::vector<BYTE> &Data() const { return data_; }
    DWORD Play() {
        DWORD play = 0;
        control.GetPosition(&play, nullptr);
        return play;
    }
    int Stops() const { return stops_.load(); }

    CQuorControl control;
    HRESULT initResult = E_FAIL;

    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Stop() override {
        ++stops_;
        control.Stop();
        control.CheckNotificationPositionAtStop();
        return S_OK;
    }
    STDMETHODIMP GetCaps(LPDSBCAPS) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetVolume(LPLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPan(LPLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetFrequency(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetStatus(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    STDMETHODIMP Lock(DWORD, DWORD, LPVOID *, LPDWORD, LPVOID *, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Play(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetCurrentPosition(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetFormat(LPCWAVEFORMATEX) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetPan(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetFrequency(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Restore() override { return E_NOTIMPL; }

private:
    DWORD bytes_;
    IDataBuffer *store_ = nullptr;
    std::vector<BYTE> data_;
    std::atomic<int> stops_{0};
};

// The frames the controller has put in a ring since the last look, from where its writing began.
class RingReader {
public:
    RingReader(const RingWatch::Ring &ring, ULONG frameBytes)
        : ring_(ring), frameBytes_(frameBytes), write_(DriverPosition()) {}
    // The driver's position in the ring, in frames.
    ULONG DriverPosition() const {
        QuorDmaRingHeader header;
        std::memcpy(&header, ring_.base, sizeof header);
        return header.position % ring_.frames;
    }
    // What the controller wrote up to the driver's position: right after a step it has filled the
    // ring up to there.
    std::vector<BYTE> UpToDriver() {
        return Next(size_t((DriverPosition() + ring_.frames - write_) % ring_.frames) * frameBytes_);
    }
    // The next `bytes` bytes the controller wrote.
    std::vector<BYTE> Next(size_t bytes) {
        std::vector<BYTE> out(bytes);
        const size_t ringBytes = size_t(ring_.frames) * frameBytes_;
        size_t at = size_t(write_) * frameBytes_;
        for (size_t i = 0; i < bytes; ++i) out[i] = ring_.base[sizeof(QuorDmaRingHeader) + (at + i) % ringBytes];
        write_ = ULONG((write_ + bytes / frameBytes_) % ring_.frames);
        return out;
    }

private:
    RingWatch::Ring ring_;
    ULONG frameBytes_;
    ULONG write_;
};

// `count` bytes of a store from `from` on, going round its end as often as needed.
std::vector<BYTE> StoreSpan(const std::vector<BYTE> &store, size_t from, size_t count) {
    std::vector<BYTE> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = store[(from + i) % store.size()];
    return out;
}

class QuorControlTest : public HookMachineTest {
protected:
    void SetUp() override {
        HookMachineTest::SetUp();
        if (HasFatalFailure()) return;
        LogTags("[OSC]");
        Attach("C:\\Games\\Racer.exe");
    }
    void TearDown() override {
        watch_.reset();
        ReleaseDevice();
        HookProcessDetach();
        HookMachineTest::TearDown();
    }
    // The program at that path with the hook attached, and the card's device as discovery gives it
    // for DirectSound or (as a measurement program can have it) for a wave device.
    void Attach(const std::string &exe, bool byWave = false) {
        watch_.reset();
        ReleaseDevice();
        HookProcessDetach();
        RunAs(exe);
        HookProcessAttach(nullptr);
        const GUID guid = CardGuid(true);
        device_ = byWave ? GetQuorDeviceForWave(WaveId(), true) : GetQuorDeviceForDirectSound(true, &guid);
        ASSERT_NE(device_, nullptr);
        watch_ = std::make_unique<RingWatch>();
    }
    void ReleaseDevice() {
        if (device_) device_->Release();
        device_ = nullptr;
    }
    // The controller's ring: the one the last buffer request mapped.
    RingWatch::Ring LastRing() {
        EXPECT_FALSE(watch_->rings.empty());
        return watch_->rings.empty() ? RingWatch::Ring{1, nullptr} : watch_->rings.back();
    }
    // The lengths the program's controllers sent ahead at their starts, from its log.
    std::vector<DWORD> PreSent(const std::string &process = "racer") const {
        const std::string log = LogOf(process);
        const std::string line = "[OSC] CQuorControl:: Got presend data length ";
        std::vector<DWORD> lengths;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            lengths.push_back(DWORD(std::stoul(log.substr(at + line.size()))));
        return lengths;
    }
    // Lets the program's threads run until they wait (a pump thread's first step runs at once).
    static void Settle() { user::RunUntilIdle(); }
    static void Step(int ms = 10) { user::RunFor(machine::Nanoseconds(ms) * machine::kMillisecond); }
    machine::card::Controller &CardController() { return Session().Card().controller(); }
    // The card's front pair, in 16-bit steps (the engine's 32-bit container carries a sample in
    // its top half).
    std::vector<double> CardFront() {
        const machine::card::PcmCapture played = CardController().Capture(machine::card::Engine::kMultiPlay);
        std::vector<double> samples;
        for (size_t i = 0; i < played.Frames(); ++i)
            for (unsigned c = 0; c < 2; ++c)
                samples.push_back(double(played.samples[i * played.channels + c]) /
                                  (played.container_bits == 32 ? 65536.0 : 1.0));
        return samples;
    }

    IQuorDevice *device_ = nullptr;
    std::unique_ptr<RingWatch> watch_;  // the program's, once it runs
};

// The 16-bit samples of stereo store bytes.
std::vector<double> Samples16(const std::vector<BYTE> &bytes) {
    std::vector<double> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = double(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

// The engine plays a buffer at its own level a hair under unity: a sample arrives within one step.
bool Same(double card, double sample) { return std::fabs(card - sample) <= 1.0; }

// Where the card begins to play `sound` (its first 64 frames); npos when it does not.
size_t Find(const std::vector<double> &card, const std::vector<double> &sound) {
    const size_t n = std::min<size_t>(128, sound.size());
    for (size_t at = 0; at + n <= card.size(); at += 2) {
        size_t k = 0;
        while (k < n && Same(card[at + k], sound[k])) ++k;
        if (k == n) return at;
    }
    return std::string::npos;
}

// How many samples of `sound` the card played in a row from `at` on.
size_t Matching(const std::vector<double> &card, size_t at, const std::vector<double> &sound) {
    size_t k = 0;
    while (at + k < card.size() && k < sound.size() && Same(card[at + k], sound[k])) ++k;
    return k;
}

// A one-shot play: what the program wrote goes ahead 30 ms, then step by step into the ring byte
// for byte and out of the card sample for sample; the step that reaches the end stops the owner.
TEST_F(QuorControlTest, OneShotPlayGoesThroughRingAndCardUnchangedAndStopsAtItsEnd) {
    const WAVEFORMATEX format = Pcm(2, 96000, 16);
    const DWORD bytes = 96000 * 4 / 5;  // 200 ms
    TestBuffer buffer(device_, format, bytes);
    ASSERT_EQ(buffer.initResult, S_OK);
    buffer.Write(Pattern(bytes));
    buffer.control.EnsureDma();
    ASSERT_EQ(watch_->asked, std::vector<ULONG>{4096});
    RingReader ring(LastRing(), 4);

    CardController().ClearCaptures();
    buffer.control.Start(0, DSBCAPS_GLOBALFOCUS);
    Settle();
    EXPECT_EQ(PreSent(), std::vector<DWORD>{96 * 4 * 30}) << "30 ms went ahead before the stream ran";
    // The pump's first step may have run before the play counted as started: what went into the
    // ring so far is the store's start either way.
    DWORD play = buffer.Play();
    EXPECT_GE(play, 96u * 4 * 30);
    EXPECT_EQ(ring.Next(play), StoreSpan(buffer.Data(), 0, play));

    // Each step tops the ring up with what the driver played since the last one: once the ring is
    // full, 10 ms a step, give or take the driver's period.
    const DWORD tenMs = 96 * 4 * 10;
    DWORD sinceFirst = 0;
    int steps = 0;
    while (buffer.control.IsStarted() && steps < 40) {
        Step();
        ++steps;
        const DWORD now = buffer.Play();
        if (!buffer.control.IsStarted()) {
            EXPECT_EQ(now, 0u) << "the last step ends at the store's end and leaves the cursor at its start";
            break;
        }
        const DWORD moved = now - play;
        EXPECT_GT(moved, 0u) << "every step moves the cursor";
        EXPECT_EQ(moved % 4, 0u);
        EXPECT_EQ(ring.Next(moved), StoreSpan(buffer.Data(), play, moved)) << "step " << steps;
        if (steps > 1) {
            sinceFirst += moved;
            EXPECT_NEAR(double(sinceFirst), double(tenMs) * (steps - 1), 1024 * 4) << "step " << steps;
        }
        play = now;
    }
    EXPECT_EQ(buffer.Stops(), 1) << "the owner was stopped once, at the end";
    EXPECT_GT(steps, 10);
    Step(100);
    EXPECT_EQ(buffer.Play(), 0u);
    EXPECT_EQ(buffer.Stops(), 1);

    // The card played the store from its start, sample for sample, until the stop silenced the
    // ring with what was still in it; then nothing.
    const std::vector<double> card = CardFront();
    const std::vector<double> sound = Samples16(buffer.Data());
    const size_t at = Find(card, sound);
    ASSERT_NE(at, std::string::npos) << "the store's start is on the card";
    const size_t same = Matching(card, at, sound);
    EXPECT_GE(same, (play - 4096 * 4) / 2) << "all but what was still in the ring";
    const size_t after = std::min(card.size(), at + same + 2);
    EXPECT_TRUE(std::all_of(card.begin() + ptrdiff_t(after), card.end(), [](double v) { return v == 0; }))
        << "then silence";
}

// Auto-reset events for position notices, and which of them were set since the last look.
class NoticeEvents {
public:
    explicit NoticeEvents(size_t count) {
        for (size_t i = 0; i < count; ++i) events_.push_back(CreateEventA(NULL, FALSE, FALSE, NULL));
    }
    ~NoticeEvents() {
        for (HANDLE e : events_) CloseHandle(e);
    }
    HANDLE operator[](size_t i) const { return events_[i]; }
    std::vector<bool> Taken() {
        std::vector<bool> set;
        for (HANDLE e : events_) set.push_back(WaitForSingleObject(e, 0) == WAIT_OBJECT_0);
        return set;
    }

private:
    std::vector<HANDLE> events_;
};

// A looping buffer: nothing goes ahead, the cursor goes round the store's end step after step
// without the owner ever being stopped, the card plays the store over and over without a seam, and
// each position notice fires in the step whose span passed its offset: the end (offset 0), a
// point just past the end (reached in the part of a step that went on from the start), the
// middle. The stop notice waits for the stop.
TEST_F(QuorControlTest, LoopingPlayWrapsWithoutASeamAndFiresEveryPassedNotice) {
    const DWORD bytes = 96000 * 4 / 10;  // 100 ms
    TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
    ASSERT_EQ(buffer.initResult, S_OK);
    buffer.Write(Pattern(bytes, 99));
    buffer.control.EnsureDma();
    RingReader ring(LastRing(), 4);
    NoticeEvents events(4);
    const DWORD offsets[4] = {0, 4, bytes / 2, DSBPN_OFFSETSTOP};
    const DWORD firesAt[4] = {bytes, 4, bytes / 2, DSBPN_OFFSETSTOP};
    DSBPOSITIONNOTIFY notices[4];
    for (int i = 0; i < 4; ++i) notices[i] = {offsets[i], events[size_t(i)]};
    buffer.control.SetNotificationPositions(4, notices);

    CardController().ClearCaptures();
    buffer.control.Start(DSBPLAY_LOOPING, DSBCAPS_GLOBALFOCUS);
    EXPECT_EQ(buffer.Play(), 0u) << "nothing goes ahead of a looping play";
    EXPECT_TRUE(ring.Next(0).empty());

    DWORD play = 0;
    int wraps = 0;
    std::vector<int> fired(4, 0);
    for (int step = 1; step <= 35; ++step) {
        Step();
        const DWORD now = buffer.Play();
        const std::vector<BYTE> written = ring.UpToDriver();
        const DWORD moved = DWORD(written.size());
        ASSERT_EQ((play + moved) % bytes, now) << "step " << step;
        EXPECT_EQ(written, StoreSpan(buffer.Data(), play, moved)) << "step " << step;
        const std::vector<bool> taken = events.Taken();
        for (size_t i = 0; i < 4; ++i) {
            const uint64_t at = firesAt[i];
            const bool passed = at != DSBPN_OFFSETSTOP &&
                                ((play < at && at <= uint64_t(play) + moved) || at + bytes <= uint64_t(play) + moved);
            EXPECT_EQ(taken[i], passed) << "notice " << i << " in step " << step << " from " << play << " by " << moved;
            fired[i] += taken[i];
        }
        if (now < play) ++wraps;
        play = now;
    }
    EXPECT_GE(wraps, 3);
    EXPECT_EQ(fired[0], wraps);
    EXPECT_EQ(fired[1], wraps + 1) << "the notice just past the end fires on the way out and once a lap";
    EXPECT_GE(fired[2], wraps);
    EXPECT_EQ(fired[3], 0);
    EXPECT_TRUE(buffer.control.IsStarted());
    EXPECT_EQ(buffer.Stops(), 0);

    const std::vector<double> card = CardFront();
    const std::vector<double> sound = Samples16(buffer.Data());
    const size_t at = Find(card, sound);
    ASSERT_NE(at, std::string::npos);
    std::vector<double> laps;
    for (int lap = 0; lap < wraps + 1; ++lap) laps.insert(laps.end(), sound.begin(), sound.end());
    const size_t played = card.size() - at;
    EXPECT_GT(played, 2 * sound.size());
    EXPECT_EQ(Matching(card, at, laps), std::min(played, laps.size())) << "lap after lap, sample for sample";

    buffer.Stop();
    EXPECT_EQ(events.Taken(), (std::vector<bool>{false, false, false, true})) << "the stop notice, on the stop";
    EXPECT_FALSE(buffer.control.IsStarted());
}

// A looping store shorter than one step: each step copies it round as often as the ring takes,
// never more and never from outside it, and its notice fires every step.
TEST_F(QuorControlTest, ALoopingStoreShorterThanAStepGoesRoundAsOftenAsNeeded) {
    const DWORD bytes = 64;
    TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
    ASSERT_EQ(buffer.initResult, S_OK);
    buffer.Write(Pattern(bytes, 5));
    buffer.control.EnsureDma();
    RingReader ring(LastRing(), 4);
    NoticeEvents events(1);
    const DSBPOSITIONNOTIFY notice = {32, events[0]};
    buffer.control.SetNotificationPositions(1, &notice);

    CardController().ClearCaptures();
    buffer.control.Start(DSBPLAY_LOOPING, DSBCAPS_GLOBALFOCUS);
    DWORD play = 0;
    for (int step = 1; step <= 20; ++step) {
        Step();
        const std::vector<BYTE> written = ring.UpToDriver();
        ASSERT_GT(written.size(), 10u * bytes) << "step " << step;
        EXPECT_EQ(written, StoreSpan(buffer.Data(), play, written.size())) << "step " << step;
        play = DWORD((play + written.size()) % bytes);
        EXPECT_EQ(buffer.Play(), play);
        EXPECT_EQ(events.Taken(), std::vector<bool>{true}) << "step " << step;
    }
    const std::vector<double> card = CardFront();
    std::vector<double> sound;
    for (int lap = 0; lap < 2000; ++lap) {
        const std::vector<double> once = Samples16(buffer.Data());
        sound.insert(sound.end(), once.begin(), once.end());
    }
    const size_t at = Find(card, sound);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(card.size() - at, size_t(2 * 9600)) << "100 ms and more";
    EXPECT_EQ(Matching(card, at, sound), std::min(card.size() - at, sound.size()));
    buffer.Stop();
}

// Another program with a window of its own, which it brings to the front; it ends when the
// window is closed.
class FrontProgram {
public:
    FrontProgram() {
        win32::RegisterProgram(kPath, [](HINSTANCE, LPSTR, int) {
            HWND window = CreateWindowExA(0, "Static", "Notes", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL,
                                          NULL, NULL);
            SetForegroundWindow(window);
            MSG message;
            while (IsWindow(window) && GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
            return 0;
        });
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        char line[] = "Notes.exe";
        EXPECT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info_));
        for (int ms = 0; ms < 1000 && window_ == NULL; ms += 10) {
            user::RunFor(10 * machine::kMillisecond);
            window_ = FindWindowA("Static", "Notes");
        }
        EXPECT_NE(window_, nullptr);
    }
    ~FrontProgram() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(info_.hProcess, 1000);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    HWND Window() const { return window_; }
    DWORD Id() const { return info_.dwProcessId; }

private:
    static inline const char *kPath = "C:\\Tools\\Notes.exe";
    PROCESS_INFORMATION info_{};
    HWND window_ = NULL;
};

// Focus: a buffer without DSBCAPS_GLOBALFOCUS plays silence (in its sample width's silence) while
// another program is in front, its cursor still moving and its PCM dump still holding the sound;
// in front, or with the flag, it plays.
TEST_F(QuorControlTest, ABufferWithoutGlobalFocusIsSilentWhileAnotherProgramIsInFront) {
    SetHookValue("DumpOSCPCM", 1);
    LogTags("[OSC]");
    Attach("C:\\Games\\Racer.exe");
    FrontProgram other;
    HWND own = CreateWindowExA(0, "Static", "Racer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    struct Case {
        bool inFront;
        DWORD bufferFlags;
        WORD bits;
        bool heard;
    };
    const Case cases[] = {
        {true, 0, 16, true},
        {false, 0, 16, false},
        {false, DSBCAPS_GLOBALFOCUS, 16, true},
        {false, 0, 8, false},
        {true, 0, 8, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.inFront ? "in front" : "behind") + " flags " + std::to_string(c.bufferFlags) +
                     " bits " + std::to_string(c.bits));
        SetForegroundWindow(c.inFront ? own : other.Window());
        DWORD front = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &front);
        ASSERT_EQ(front == GetCurrentProcessId(), c.inFront);
        std::filesystem::remove_all(Host(kLogFolder));
        std::filesystem::create_directories(Host(kLogFolder));

        const DWORD frameBytes = 2 * c.bits / 8;
        const DWORD bytes = 96000 * frameBytes / 10;
        std::vector<BYTE> sent;
        {
            TestBuffer buffer(device_, Pcm(2, 96000, c.bits), bytes);
            ASSERT_EQ(buffer.initResult, S_OK);
            buffer.Write(Pattern(bytes, c.bits));
            buffer.control.EnsureDma();
            RingReader ring(LastRing(), frameBytes);
            buffer.control.Start(DSBPLAY_LOOPING, c.bufferFlags);
            DWORD play = 0;
            for (int step = 1; step <= 4; ++step) {
                Step();
                const std::vector<BYTE> written = ring.UpToDriver();
                ASSERT_FALSE(written.empty());
                const std::vector<BYTE> sound = StoreSpan(buffer.Data(), play, written.size());
                const std::vector<BYTE> silence(written.size(), SilenceByte(c.bits));
                EXPECT_EQ(written, c.heard ? sound : silence) << "step " << step;
                play = DWORD((play + written.size()) % bytes);
                EXPECT_EQ(buffer.Play(), play) << "the cursor moves all the same";
                sent.insert(sent.end(), sound.begin(), sound.end());
            }
            buffer.control.Stop();
        }
        std::vector<std::filesystem::path> dumps;
        for (const auto &entry : std::filesystem::directory_iterator(Host(kLogFolder)))
            if (entry.path().filename().string().rfind("DumpOSC_", 0) == 0) dumps.push_back(entry.path());
        ASSERT_EQ(dumps.size(), 1u);
        const std::string suffix = "_96000_2_" + std::to_string(c.bits) + ".pcm";
        const std::string name = dumps[0].filename().string();
        EXPECT_EQ(name.compare(name.size() - suffix.size(), suffix.size(), suffix), 0) << name;
        const std::optional<std::string> dump = ReadFile(kLogFolder + "\\" + name);
        ASSERT_TRUE(dump);
        EXPECT_EQ(std::vector<BYTE>(dump->begin(), dump->end()), sent) << "the dump holds the sound, muted or not";
        EXPECT_NE(LogOf("racer").find("[OSC] Dump file [C:\\HookLogs\\DumpOSC_"), std::string::npos);
    }
    DestroyWindow(own);
}

// The announcement and the ring: what each buffer tells the driver it is, the token a primary
// buffer receives and its secondaries send, the ring length by rate; without a device nothing is
// asked and nothing plays.
TEST_F(QuorControlTest, InitAnnouncesTheBufferAndTheRingFollowsTheRate) {
    ULONG token[2] = {0, 0};
    TestBuffer primary(device_, Pcm(2, 48000, 16), 32768, true, true, token);
    ASSERT_EQ(primary.initResult, S_OK);
    EXPECT_NE(token[0] | token[1], 0u) << "the driver's token for the device";
    const ULONG held[2] = {token[0], token[1]};
    TestBuffer secondary(device_, Pcm(1, 22050, 8), 4410, false, false, token);
    ASSERT_EQ(secondary.initResult, S_OK);
    EXPECT_EQ(std::vector<ULONG>(token, token + 2), std::vector<ULONG>(held, held + 2)) << "sent, not changed";
    ASSERT_EQ(watch_->inits.size(), 2u);
    EXPECT_EQ(watch_->inits[0].flags, ULONG(kHookInit3D | kHookInitPrimary));
    EXPECT_EQ(watch_->inits[0].token[0] | watch_->inits[0].token[1], 0u);
    EXPECT_EQ(watch_->inits[1].flags, 0u);
    EXPECT_EQ(std::vector<ULONG>(watch_->inits[1].token, watch_->inits[1].token + 2),
              std::vector<ULONG>(held, held + 2));
    EXPECT_NE(primary.control.Connection(), secondary.control.Connection()) << "a connection each";

    struct Rate {
        DWORD hz;
        ULONG frames;
    };
    const Rate rates[] = {{22050, 2048}, {48000, 2048}, {88200, 2048}, {96000, 4096}, {192000, 8192}};
    for (const Rate &r : rates) {
        watch_->asked.clear();
        TestBuffer buffer(device_, Pcm(2, r.hz, 16), 8192);
        ASSERT_EQ(buffer.initResult, S_OK);
        buffer.control.EnsureDma();
        buffer.control.EnsureDma();
        EXPECT_EQ(watch_->asked, std::vector<ULONG>{r.frames}) << r.hz << " Hz, asked once";
    }

    watch_->asked.clear();
    TestBuffer none(nullptr, Pcm(2, 48000, 16), 8192);
    EXPECT_EQ(none.initResult, E_INVALIDARG);
    EXPECT_EQ(none.control.Connection(), nullptr);
    none.Write(Pattern(8192));
    none.control.EnsureDma();
    none.control.Start(0, DSBCAPS_GLOBALFOCUS);
    Step(30);
    EXPECT_FALSE(none.control.IsStarted());
    EXPECT_EQ(none.Play(), 0u);
    EXPECT_TRUE(watch_->asked.empty());
}

// What goes ahead at Start: 30 ms for a one-shot play, nothing for a looping one, at most half the
// ring when 30 ms at the current rate would fill it. A second Start changes nothing; a Stop on a
// stopped buffer only clears its flags, and the next Start goes on from the cursor.
TEST_F(QuorControlTest, StartSendsAheadForOneShotPlaysOnly) {
    struct Case {
        const char *what;
        WAVEFORMATEX format;
        DWORD rate;  // 0: the format's
        DWORD playFlags;
        DWORD ahead;  // bytes sent ahead, 0 for none
    };
    const DWORD bytes = 96000;
    const Case cases[] = {
        {"one-shot", Pcm(2, 48000, 16), 0, 0, 5760},
        {"looping", Pcm(2, 48000, 16), 0, DSBPLAY_LOOPING, 0},
        {"one-shot mono 8-bit", Pcm(1, 44100, 8), 0, 0, 1323},
        {"one-shot at half rate", Pcm(2, 48000, 16), 24000, 0, 2880},
        // 30 ms at 200 kHz is more than the 2048-frame ring.
        {"one-shot at 200 kHz", Pcm(2, 48000, 16), 200000, 0, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestBuffer buffer(device_, c.format, bytes);
        ASSERT_EQ(buffer.initResult, S_OK);
        buffer.Write(Pattern(bytes));
        if (c.rate) buffer.control.SetRate(c.rate);
        buffer.control.EnsureDma();
        RingReader ring(LastRing(), c.format.nBlockAlign);
        std::vector<DWORD> sent = PreSent();
        buffer.control.Start(c.playFlags, DSBCAPS_GLOBALFOCUS);
        Settle();
        if (c.ahead) sent.push_back(c.ahead);
        EXPECT_EQ(PreSent(), sent);
        const DWORD play = buffer.Play();
        EXPECT_GE(play, c.ahead);
        EXPECT_EQ(ring.Next(play), StoreSpan(buffer.Data(), 0, play)) << "the store's start, ahead of the stream";

        buffer.control.Start(c.playFlags, DSBCAPS_GLOBALFOCUS);
        Settle();
        EXPECT_EQ(PreSent(), sent) << "a second Start sends nothing";
        EXPECT_EQ(buffer.Play(), play);
        buffer.control.Stop();
        buffer.control.Stop();
        EXPECT_FALSE(buffer.control.IsStarted());
        Step(30);
        EXPECT_EQ(buffer.Play(), play) << "a stopped buffer does not move";
        buffer.control.Start(c.playFlags, DSBCAPS_GLOBALFOCUS);
        Settle();
        EXPECT_TRUE(buffer.control.IsStarted());
        if (c.ahead) sent.push_back(c.ahead);
        EXPECT_EQ(PreSent(), sent) << "sent ahead again";
        Step(20);
        EXPECT_NE(buffer.Play(), play) << "the pump it had goes on from there";
        buffer.control.Stop();
    }
}

// The write cursor is the frame boundary after the point 30 ms (at the current rate) ahead of the
// play cursor, round the store's end.
TEST_F(QuorControlTest, TheWriteCursorLeadsThePlayCursorBy30Ms) {
    struct Case {
        WAVEFORMATEX format;
        DWORD rate;  // 0: the format's
        DWORD play;
        DWORD write;
    };
    const DWORD bytes = 96000;
    const Case cases[] = {
        {Pcm(2, 48000, 16), 0, 0, 5764},
        {Pcm(2, 48000, 16), 0, 5760, 11524},
        {Pcm(1, 44100, 8), 0, 0, 1324},
        {Pcm(1, 44100, 8), 0, 1323, 2647},
        {Pcm(2, 48000, 16), 24000, 0, 2884},
        {Pcm(2, 48000, 16), 200000, 4096, 28100},
        {Pcm(2, 48000, 16), 0, bytes - 100, 5664},
    };
    for (const Case &c : cases) {
        TestBuffer buffer(device_, c.format, bytes);
        ASSERT_EQ(buffer.initResult, S_OK);
        if (c.rate) buffer.control.SetRate(c.rate);
        buffer.control.SetPosition(c.play);
        DWORD play = 1, write = 1;
        buffer.control.GetPosition(&play, &write);
        EXPECT_EQ(play, c.play);
        EXPECT_EQ(write, c.write) << c.format.nSamplesPerSec << " Hz at " << c.rate << " from " << c.play;
    }
}

// In a measurement program a looping play also goes ahead, and a one-shot play waits for the ring
// to drain before it stops, so that the card plays the store to its last sample.
TEST_F(QuorControlTest, AMeasurementProgramHearsAOneShotPlayToItsEnd) {
    Attach("C:\\Bench\\RMAA.exe", true);
    ASSERT_TRUE(g_ProcessPolicy.isMeasurementProgram);
    const DWORD bytes = 96000 * 4 / 10;
    {
        TestBuffer looping(device_, Pcm(2, 96000, 16), bytes);
        ASSERT_EQ(looping.initResult, S_OK);
        looping.Write(Pattern(bytes, 7));
        looping.control.Start(DSBPLAY_LOOPING, DSBCAPS_GLOBALFOCUS);
        Settle();
        EXPECT_EQ(PreSent("rmaa"), std::vector<DWORD>{96 * 4 * 30});
        looping.control.Stop();
    }
    ASSERT_EQ(watch_->inits.size(), 1u);
    EXPECT_EQ(watch_->inits[0].flags, ULONG(kHookInitMeasurement));

    TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
    ASSERT_EQ(buffer.initResult, S_OK);
    buffer.Write(Pattern(bytes, 8));
    CardController().ClearCaptures();
    buffer.control.Start(0, DSBCAPS_GLOBALFOCUS);
    // The cursor stands still while the last step waits for the ring.
    int ms = 0, lastMove = 0;
    DWORD play = buffer.Play();
    while (buffer.Stops() == 0 && ms < 1000) {
        Step();
        ms += 10;
        if (buffer.Stops() == 0 && buffer.Play() != play) {
            play = buffer.Play();
            lastMove = ms;
        }
    }
    ASSERT_EQ(buffer.Stops(), 1);
    EXPECT_EQ(buffer.Play(), 0u);
    // The ring is 4096 frames, 43 ms, rounded up to five steps, and one more; then the step that
    // reached the end.
    EXPECT_GE(ms - lastMove, 70);
    EXPECT_LE(ms - lastMove, 80);
    Step(50);
    const std::vector<double> card = CardFront();
    const std::vector<double> sound = Samples16(buffer.Data());
    const size_t at = Find(card, sound);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Matching(card, at, sound), sound.size()) << "every sample of the store";
}

// The program replaces its position notices from a thread of its own while the pump walks them:
// once a replacement has returned, only the new notices fire, and an empty list fires none.
TEST_F(QuorControlTest, NoticesReplacedWhileThePumpRunsFireOnlyAsReplaced) {
    const DWORD bytes = 9600;  // 25 ms at 96 kHz: several notices pass each step
    TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
    ASSERT_EQ(buffer.initResult, S_OK);
    buffer.Write(Pattern(bytes));
    NoticeEvents events(3);
    auto listOf = [&](size_t event) {
        std::vector<DSBPOSITIONNOTIFY> list;
        for (DWORD offset = 0; offset < bytes; offset += 400) list.push_back({offset, events[event]});
        return list;
    };
    struct Replacer {
        CQuorControl *control;
        std::vector<DSBPOSITIONNOTIFY> lists[2];
        std::atomic<int> done{0};
    } replacer{&buffer.control, {listOf(0), listOf(1)}};
    buffer.control.Start(DSBPLAY_LOOPING, DSBCAPS_GLOBALFOCUS);
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID context) -> DWORD {
            Replacer *r = static_cast<Replacer *>(context);
            for (int i = 0; i < 400; ++i) {
                const std::vector<DSBPOSITIONNOTIFY> &list = r->lists[i % 2];
                r->control->SetNotificationPositions(DWORD(list.size()), list.data());
                if (i % 4 == 0) Sleep(1);
            }
            r->done = 1;
            return 0;
        },
        &replacer, 0, NULL);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_EQ(replacer.done.load(), 1);

    const std::vector<DSBPOSITIONNOTIFY> last = listOf(2);
    buffer.control.SetNotificationPositions(DWORD(last.size()), last.data());
    events.Taken();
    for (int step = 0; step < 5; ++step) {
        Step();
        EXPECT_EQ(events.Taken(), (std::vector<bool>{false, false, true})) << "step " << step;
    }
    buffer.control.SetNotificationPositions(0, nullptr);
    Step(30);
    EXPECT_EQ(events.Taken(), (std::vector<bool>{false, false, false}));
    buffer.control.Stop();
}

// Releasing the DMA ends the pump and gives the ring back to the driver; so does destroying a
// controller while it plays.
TEST_F(QuorControlTest, ReleasingTheDmaEndsThePumpAndUnmapsTheRing) {
    const DWORD bytes = 38400;
    const size_t views = machine::CurrentProcess().ViewCount();
    {
        TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
        ASSERT_EQ(buffer.initResult, S_OK);
        buffer.Write(Pattern(bytes));
        buffer.control.Start(DSBPLAY_LOOPING, DSBCAPS_GLOBALFOCUS);
        Step(30);
        EXPECT_EQ(machine::CurrentProcess().ViewCount(), views + 1);
        buffer.control.ReleaseDma();
        EXPECT_EQ(machine::CurrentProcess().ViewCount(), views);
        EXPECT_FALSE(buffer.control.IsStarted());
        const DWORD play = buffer.Play();
        Step(30);
        EXPECT_EQ(buffer.Play(), play) << "no pump any more";

    }
    {
        TestBuffer buffer(device_, Pcm(2, 96000, 16), bytes);
        ASSERT_EQ(buffer.initResult, S_OK);
        buffer.Write(Pattern(bytes));
        buffer.control.Start(0, DSBCAPS_GLOBALFOCUS);
        Step(20);
        EXPECT_TRUE(buffer.control.IsStarted());
        EXPECT_EQ(machine::CurrentProcess().ViewCount(), views + 1);
    }
    EXPECT_EQ(machine::CurrentProcess().ViewCount(), views);
}

}  // namespace
}  // namespace hooktest
