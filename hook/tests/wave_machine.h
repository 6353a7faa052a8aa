// A measurement program on the machine with the hook attached: its callback window, the window
// messages its wave handles post, and its wave headers.
#pragma once
#include <windows.h>

#include <mmsystem.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsound_machine.h"
#include "hook_attach.h"
#include "hook_machine.h"

namespace hooktest {

struct Posted {
    UINT message;
    WPARAM handle;
    LPARAM param;
};

// Headers over one block of 16-bit stereo samples, each its own length in frames.
class HeaderChain {
public:
    HeaderChain(const std::vector<int16_t> &samples, const std::vector<size_t> &frames) : data_(samples) {
        size_t at = 0;
        headers_.resize(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            headers_[i].lpData = reinterpret_cast<LPSTR>(data_.data() + at * 2);
            headers_[i].dwBufferLength = DWORD(frames[i] * 4);
            at += frames[i];
        }
    }
    WAVEHDR &operator[](size_t i) { return headers_[i]; }
    size_t size() const { return headers_.size(); }
    const std::vector<int16_t> &Samples() const { return data_; }

private:
    std::vector<int16_t> data_;
    std::vector<WAVEHDR> headers_;
};

// A sine on both channels of 16-bit stereo.
inline std::vector<int16_t> StereoSine(double hz, double amplitude, size_t frames, uint32_t rate) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(i) / rate)));
        s[2 * i] = s[2 * i + 1] = v;
    }
    return s;
}

class WaveProgramTest : public HookMachineTest {
protected:
    void TearDown() override {
        Detach();
        HookMachineTest::TearDown();
    }
    // The test thread as the program at exe, hooked, with a callback window of its own.
    void Attach(const std::string &exe, const std::string &tags = "[WAV][HKD][FOC]") {
        Detach();
        LogTags(tags);
        RunAs(exe);
        HookProcessAttach(nullptr);
        MakeCallbackWindow();
        watch_ = std::make_unique<HookMessageWatch>();
    }
    // The program's window that records the wave messages (its creation is what maps the hook DLL
    // into a program once the desktop hook is installed).
    void MakeCallbackWindow() {
        WNDCLASSA type{};
        type.lpfnWndProc = Record;
        type.lpszClassName = "WaveCallback";
        RegisterClassA(&type);
        window_ = CreateWindowExA(0, "WaveCallback", "", WS_OVERLAPPED, 0, 0, 20, 20, NULL, NULL, NULL, NULL);
        ASSERT_NE(window_, nullptr);
        posted_.clear();
    }
    void Detach() {
        watch_.reset();
        HookProcessDetach();
        window_ = NULL;
    }
    // The messages of that kind the window got so far.
    static std::vector<Posted> Got(UINT message) {
        std::vector<Posted> out;
        for (const Posted &p : posted_)
            if (p.message == message) out.push_back(p);
        return out;
    }
    // The buffer-init messages the process sent, with their flags.
    std::vector<ULONG> InitFlags() const {
        std::vector<ULONG> flags;
        for (const auto &m : watch_->Of(kHookInit)) flags.push_back(m.data.empty() ? 0 : m.data[0]);
        return flags;
    }

    HWND window_ = NULL;
    std::unique_ptr<HookMessageWatch> watch_;
    static inline std::vector<Posted> posted_;

private:
    static LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message >= MM_WOM_OPEN && message <= MM_WIM_DATA) posted_.push_back({message, wparam, lparam});
        return DefWindowProcA(window, message, wparam, lparam);
    }
};

}  // namespace hooktest
