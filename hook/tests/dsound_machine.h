// The hooked DirectSound of a game on the machine: a game program in its own process (its window
// in front, the hook attached, its thread pumping messages), the hook messages its process sends
// the driver, and what the card plays.
#pragma once
#include <windows.h>

#include <dsound.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_discovery.h"
#include "direct_sound.h"
#include "hook_attach.h"
#include "hook_machine.h"
#include "klevra_ioctl.h"
#include "machine/card/card.h"
#include "machine/card/controller.h"
#include "request_packets.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace hooktest {

inline WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

inline DSBUFFERDESC BufferDesc(DWORD flags, DWORD bytes, WAVEFORMATEX *format) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = format;
    return d;
}

inline void RunMs(int ms) { user::RunFor(machine::Nanoseconds(ms) * machine::kMillisecond); }

// The hook messages the process sends on the driver's hook channel, with the driver's replies.
class HookMessageWatch {
public:
    struct Message {
        ULONG id;
        ULONG op;
        std::vector<ULONG> data;   // as sent
        std::vector<ULONG> reply;  // as the driver left it
    };
    // Attached in the calling process.
    HookMessageWatch() {
        current_ = this;
        EXPECT_EQ(ChangeDetour(&real_, &Watch, false), NO_ERROR);
    }
    ~HookMessageWatch() {
        EXPECT_EQ(ChangeDetour(&real_, &Watch, true), NO_ERROR);
        current_ = nullptr;
    }
    HookMessageWatch(const HookMessageWatch &) = delete;
    HookMessageWatch &operator=(const HookMessageWatch &) = delete;

    std::vector<Message> All() const {
        std::lock_guard<std::mutex> g(lock_);
        return messages_;
    }
    std::vector<Message> Of(ULONG id) const {
        std::vector<Message> out;
        for (const Message &m : All())
            if (m.id == id) out.push_back(m);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        messages_.clear();
        commands_.clear();
    }
    // The commands of the hook channel's packets (messages, DMA creation and release, ...).
    std::vector<ULONG> Commands() const {
        std::lock_guard<std::mutex> g(lock_);
        return commands_;
    }
    // Work done once, on the sending thread, just before the next message of that id goes out.
    void Before(ULONG id, std::function<void()> work) {
        std::lock_guard<std::mutex> g(lock_);
        beforeId_ = id;
        before_ = std::move(work);
    }

private:
    static BOOL WINAPI Watch(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                             LPDWORD returned, LPOVERLAPPED overlapped) {
        RequestPacketHeader header{};
        const bool packet = code == IOCTL_CONTROL_REQUEST && in != nullptr && inSize >= sizeof header;
        if (packet) std::memcpy(&header, in, sizeof header);
        const bool message = packet && inSize >= sizeof header + 12 && header.ChannelIndex == kHookChannel &&
                             header.Command == kRequestMessage;
        if (packet && header.ChannelIndex == kHookChannel) {
            std::lock_guard<std::mutex> g(current_->lock_);
            current_->commands_.push_back(header.Command);
        }
        Message m{};
        size_t words = 0;
        if (message) {
            ULONG head[3];
            std::memcpy(head, static_cast<BYTE *>(in) + sizeof header, sizeof head);
            m.id = head[0];
            m.op = head[1];
            words = std::min<size_t>(head[2], inSize - sizeof header - 12) / 4;
            m.data.resize(words);
            if (words != 0) std::memcpy(m.data.data(), static_cast<BYTE *>(in) + sizeof header + 12, words * 4);
        }
        std::function<void()> before;
        if (message) {
            std::lock_guard<std::mutex> g(current_->lock_);
            if (current_->before_ && current_->beforeId_ == m.id) std::swap(before, current_->before_);
        }
        if (before) before();
        const BOOL result = real_(device, code, in, inSize, out, outSize, returned, overlapped);
        if (message) {
            const BYTE *back = out != nullptr && outSize >= sizeof header + 12 + words * 4 ? static_cast<BYTE *>(out)
                                                                                          : static_cast<BYTE *>(in);
            m.reply.resize(words);
            if (words != 0) std::memcpy(m.reply.data(), back + sizeof header + 12, words * 4);
            std::lock_guard<std::mutex> g(current_->lock_);
            current_->messages_.push_back(m);
        }
        return result;
    }
    static inline HookMessageWatch *current_ = nullptr;
    static inline decltype(&DeviceIoControl) real_ = &DeviceIoControl;
    mutable std::mutex lock_;
    std::vector<Message> messages_;
    std::vector<ULONG> commands_;
    ULONG beforeId_ = 0;
    std::function<void()> before_;
};

// A program of the machine in its own process: a window of its own, brought to the front at start,
// and a thread that pumps messages until the window closes. Hooked, it attaches the hook at start
// (as the DLL's process attach does) and detaches it at its end. The test hands it work, which runs
// on the program's thread between two messages.
class GameProgram {
public:
    explicit GameProgram(const std::string &path, bool hooked = true) : path_(path), hooked_(hooked) {
        win32::RegisterProgram(path_, [this](HINSTANCE, LPSTR, int) { return Main(); });
        const std::string file = path_.substr(path_.find_last_of('\\') + 1);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::vector<char> line(file.begin(), file.end());
        line.push_back(0);
        EXPECT_TRUE(CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info_));
        for (int ms = 0; ms < 2000 && !ready_; ms += 10) RunMs(10);
        EXPECT_TRUE(ready_) << path_ << " did not start";
    }
    ~GameProgram() { Quit(); }
    GameProgram(const GameProgram &) = delete;
    GameProgram &operator=(const GameProgram &) = delete;

    // Runs work on the program's thread and waits (moving the clock) until it is done.
    void Run(const std::function<void()> &work) {
        std::atomic<bool> done{false};
        Job job{&work, &done};
        ASSERT_TRUE(PostMessageA(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(&job)));
        for (int ms = 0; ms < 20000 && !done; ++ms) RunMs(1);
        ASSERT_TRUE(done) << "the work did not end";
    }
    // Brings the program's window to the front, from its own thread.
    void ComeToFront() {
        Run([this] { SetForegroundWindow(window_); });
    }
    void Quit() {
        if (info_.hProcess == NULL) return;
        if (window_ != NULL) PostMessageA(window_, WM_CLOSE, 0, 0);
        for (int ms = 0; ms < 2000 && WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0; ms += 10) RunMs(10);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
        info_ = {};
    }
    HWND Window() const { return window_; }
    DWORD Id() const { return info_.dwProcessId; }

private:
    static constexpr UINT kRunMessage = WM_APP + 7;
    struct Job {
        const std::function<void()> *work;
        std::atomic<bool> *done;
    };
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kRunMessage) {
            Job *job = reinterpret_cast<Job *>(lparam);
            (*job->work)();
            *job->done = true;
            return 0;
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcA(window, message, wparam, lparam);
    }
    int Main() {
        WNDCLASSA type{};
        type.lpfnWndProc = Procedure;
        type.lpszClassName = "GameWindow";
        RegisterClassA(&type);
        window_ = CreateWindowExA(0, "GameWindow", path_.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, NULL, NULL,
                                  NULL, NULL);
        SetForegroundWindow(window_);
        if (hooked_) HookProcessAttach(nullptr);
        ready_ = true;
        MSG message;
        while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
        if (hooked_) HookProcessDetach();
        return 0;
    }

    std::string path_;
    bool hooked_;
    PROCESS_INFORMATION info_{};
    HWND window_ = NULL;
    std::atomic<bool> ready_{false};
};

// The card's DirectSound object as the game gets it from the hook, for the card's device of that
// wave filter; null when the hook did not make one.
inline IDirectSound8 *HookedCardDirectSound(const std::string &filter = "AA_Wave") {
    const GUID guid = CardGuid(true, filter);
    IQuorDevice *device = GetQuorDeviceForDirectSound(true, &guid);
    EXPECT_NE(device, nullptr);
    if (device == nullptr) return nullptr;
    IDirectSound8 *sound = nullptr;
    EXPECT_EQ(HookDirectSound(device, &sound, &guid), S_OK);
    device->Release();
    return sound;
}

// The card's front pair as the engine played it since the captures were cleared: left and right in
// 16-bit steps.
struct CardPair {
    std::vector<double> left, right;
    uint32_t rate = 0;
};
inline CardPair CardFrontPair(klevra::sim::SimSession &session) {
    const machine::card::PcmCapture played =
        session.Card().controller().Capture(machine::card::Engine::kMultiPlay);
    CardPair pair;
    pair.rate = played.rate;
    const double scale = played.container_bits == 32 ? 65536.0 : 1.0;
    for (size_t i = 0; i < played.Frames(); ++i) {
        pair.left.push_back(double(played.samples[i * played.channels]) / scale);
        pair.right.push_back(double(played.samples[i * played.channels + 1]) / scale);
    }
    return pair;
}

inline double Rms(const std::vector<double> &samples, size_t from = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < samples.size(); ++i, ++n) sum += samples[i] * samples[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Upward zero crossings per second.
inline double Pitch(const std::vector<double> &samples, uint32_t rate, size_t from = 0) {
    size_t crossings = 0;
    for (size_t i = from + 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    const size_t n = samples.size() > from ? samples.size() - from : 0;
    return n ? double(crossings) * rate / double(n) : 0;
}

// A test of games on the machine: each started game is quit at the end, before the machine goes.
class DirectSoundGameTest : public HookMachineTest {
protected:
    void SetUp() override {
        HookMachineTest::SetUp();
        if (HasFatalFailure()) return;
        LogTags("[DSI][DSB][FOC]");
    }
    void TearDown() override {
        games_.clear();
        HookMachineTest::TearDown();
    }
    GameProgram &Start(const std::string &path, bool hooked = true) {
        games_.push_back(std::make_unique<GameProgram>(path, hooked));
        return *games_.back();
    }
    // What the card played over `ms`, after letting a change settle.
    CardPair Listen(int ms) {
        RunMs(60);
        Session().Card().controller().ClearCaptures();
        RunMs(ms);
        return CardFrontPair(Session());
    }
    std::vector<std::unique_ptr<GameProgram>> games_;
};

}  // namespace hooktest
