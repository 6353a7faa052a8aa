// The mixer monitor Delvaro as a program of the machine with the card and the driver started:
// other programs change the card's Windows mixer, and what the device server hands the driver,
// and what the card then plays, follow the Wave line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "machine/card/capture.h"
#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"
#include "mmaudio/audio_service.h"
#include "driver_control.h"
#include "outside.h"
#include "quor_client.h"
#include "request_packets.h"
#include "tonvale_machine.h"

namespace outside {

// What tests compare of a record: the four words, not the driver's answer.
bool operator==(const VtLineLevels &a, const VtLineLevels &b) {
    return a.line == b.line && a.left == b.left && a.right == b.right && a.mute == b.mute;
}
std::ostream &operator<<(std::ostream &out, const VtLineLevels &r) {
    return out << "{line 0x" << std::hex << r.line << std::dec << ", " << r.left << ", " << r.right << ", mute "
               << r.mute << "}";
}
}  // namespace outside

namespace {

using paneltest::kDelvaroPath;
using paneltest::kGenericTitle;
using paneltest::MachineOptions;

const DWORD kWaveLine = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
const DWORD kFull = 0xFFFF;

outside::VtLineLevels Wave(DWORD left, DWORD right, DWORD mute) { return {kWaveLine, left, right, mute, S_OK}; }

// The card's Windows mixer as another program uses it: lines found by component type, their
// controls set and read.
class OtherProgramsMixer {
public:
    OtherProgramsMixer() { EXPECT_EQ(mixerOpen(&mixer_, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR); }
    ~OtherProgramsMixer() {
        if (mixer_) mixerClose(mixer_);
    }
    bool HasControl(DWORD component, DWORD type) {
        MIXERCONTROLA control{};
        return Find(component, type, &control);
    }
    void Set(DWORD component, DWORD type, DWORD left, DWORD right) {
        MIXERCONTROLA control{};
        ASSERT_TRUE(Find(component, type, &control)) << std::hex << component << " " << type;
        DWORD values[2] = {left, right};
        MIXERCONTROLDETAILS details = Details(control, type, values);
        ASSERT_EQ(mixerSetControlDetails(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    }
    void SetVolume(DWORD component, DWORD left, DWORD right) {
        Set(component, MIXERCONTROL_CONTROLTYPE_VOLUME, left, right);
    }
    // The two channel values the mixer holds now.
    std::pair<DWORD, DWORD> Volume(DWORD component) {
        MIXERCONTROLA control{};
        DWORD values[2] = {};
        EXPECT_TRUE(Find(component, MIXERCONTROL_CONTROLTYPE_VOLUME, &control));
        MIXERCONTROLDETAILS details = Details(control, MIXERCONTROL_CONTROLTYPE_VOLUME, values);
        EXPECT_EQ(mixerGetControlDetailsA(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
        return {values[0], values[1]};
    }

private:
    bool Find(DWORD component, DWORD type, MIXERCONTROLA *control) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = component;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer_), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) !=
            MMSYSERR_NOERROR)
            return false;
        channels_ = line.cChannels >= 2 && type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 2 : 1;
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line.dwLineID;
        controls.dwControlType = type;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof *control;
        controls.pamxctrl = control;
        return mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls,
                                     MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
    }
    MIXERCONTROLDETAILS Details(const MIXERCONTROLA &control, DWORD, DWORD *values) {
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control.dwControlID;
        details.cChannels = channels_;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = values;
        return details;
    }

    HMIXER mixer_ = nullptr;
    DWORD channels_ = 1;
};


// A program whose stream the driver's engine takes over (a hooked game): a 1 kHz tone at a fixed
// level on both channels through its own DMA ring on the card's hook channel, kept filled while
// the machine runs.
class HookedTone {
public:
    static constexpr double kAmplitude = 12000.0;

    explicit HookedTone(const std::string &topologyPath) {
        QuorDevicePathRecord record{};
        record.size = kQuorDevicePathRecordSize;
        std::memcpy(record.path, topologyPath.data(), std::min(topologyPath.size(), sizeof record.path - 1));
        EXPECT_EQ(CreateQUORDevice(&device_, &record), S_OK);
        if (!device_) return;
        EXPECT_EQ(device_->AcquireQuorConnection(&connection_, kHookChannel), S_OK);
        if (!connection_) return;
        HookMessage init{kHookInit, kHookOpWrite, 4, 0};
        EXPECT_EQ(connection_->SendRequest(&init, sizeof init), S_OK);
        QuorDmaFormat format = {2, kRate, 4, 16, 1};
        EXPECT_EQ(connection_->AcquireDma(1, &format, kRing, &dma_, nullptr, nullptr), S_OK);
        if (!dma_) return;
        Fill(dma_->GetDmaSize() - 1);
        EXPECT_EQ(dma_->Start(), S_OK);
    }
    ~HookedTone() {
        if (dma_) {
            dma_->Stop();
            dma_->Release();
        }
        if (connection_) connection_->Release();
        if (device_) device_->Release();
    }
    bool Playing() const { return dma_ != nullptr; }
    // Runs the machine for that long in 10 ms steps, writing what the driver has taken.
    template <class Run>
    void Play(Run run, DWORD ms) {
        for (DWORD t = 0; t < ms; t += 10) {
            run(10);
            if (ULONG available = dma_->GetAvailableFrames()) Fill(available);
        }
    }

private:
    struct HookMessage {
        ULONG id, op, length, data;
    };
    static constexpr ULONG kHookChannel = 1;
    static constexpr ULONG kRate = 48000;
    static constexpr ULONG kRing = 4800;

    void Fill(ULONG frames) {
        std::vector<SHORT> samples(2 * frames);
        for (ULONG i = 0; i < frames; ++i, ++written_)
            samples[2 * i] = samples[2 * i + 1] =
                SHORT(std::lround(kAmplitude * std::sin(2 * M_PI * 1000.0 * double(written_) / kRate)));
        EXPECT_EQ(dma_->CopyFrames(samples.data(), frames), S_OK);
    }

    IQuorDevice *device_ = nullptr;
    IQuorConnection *connection_ = nullptr;
    IQuorDma *dma_ = nullptr;
    size_t written_ = 0;
};

// The RMS of each of the first two channels the card's main playback engine carried, over its
// last `ms`.
std::pair<double, double> Heard(const machine::card::PcmCapture &played, DWORD ms) {
    const size_t frames = played.Frames(), last = std::min(frames, size_t(played.rate) * ms / 1000);
    double sums[2] = {};
    for (size_t f = frames - last; f < frames; ++f)
        for (unsigned c = 0; c < 2; ++c) {
            int32_t v = played.samples[f * played.channels + c];
            const double x = played.container_bits == 32 ? double(v >> 16) : double(v);
            sums[c] += x * x;
        }
    return {std::sqrt(sums[0] / double(last ? last : 1)), std::sqrt(sums[1] / double(last ? last : 1))};
}

double Db(double ratio) { return 20 * std::log10(ratio); }

class MonitorMachine : public paneltest::TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        // The control panel runs the monitor before Vista.
        options.os = machine::OsVersion::kXp;
        options.device_server = deviceServer_;
        return options;
    }
    void TearDown() override {
        for (HANDLE process : monitors_) {
            if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
                if (HWND window = Window()) PostMessageA(window, WM_CLOSE, 1, 1);
                RunUntilExited(process, 2000);
            }
            CloseHandle(process);
        }
        paneltest::TonvaleMachineTest::TearDown();
    }

    // Starts the monitor as the control panel does (its quoted path, shown).
    HANDLE StartMonitor() {
        std::string line = "\"" + kDelvaroPath + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
            ADD_FAILURE() << "Delvaro did not start: " << GetLastError();
            return NULL;
        }
        if (info.hThread) CloseHandle(info.hThread);
        monitors_.push_back(info.hProcess);
        RunFor(200);
        return info.hProcess;
    }
    static HWND Window() { return FindWindowA("#32770", "Delvaro"); }
    static bool Running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    // What the device server handed the driver since the given count of records.
    static std::vector<outside::VtLineLevels> RecordsFrom(size_t from) {
        auto all = outside::VtWaveLineRecords();
        return std::vector<outside::VtLineLevels>(all.begin() + long(std::min(from, all.size())), all.end());
    }

    bool deviceServer_ = true;
    std::vector<HANDLE> monitors_;
};

// What the monitor sends for the channel values the mixer holds: volume and a whole-number balance
// (0-100, 50 centred), then back to channel values, truncating.
outside::VtLineLevels Expected(DWORD left, DWORD right) {
    double volume = double(std::max(left, right)), balance = 50;
    if (left > right)
        balance = std::trunc(double(right) / double(left) * 50 + 0.5);
    else if (right > 0)
        balance = std::trunc((2 - double(left) / double(right)) * 50);
    if (balance >= 50) return Wave(DWORD((2 - balance / 50) * volume), DWORD(volume), 0);
    return Wave(DWORD(volume), DWORD(double(int(volume * balance)) / 50), 0);
}

// The Wave line as it stands goes to the driver once at start, then once per change another
// program makes in the mixer, whatever line or control changed. The card's Wave volume steps in
// whole decibels down to its floor, so the values sent are worked out from what the mixer holds.
TEST_F(MonitorMachine, SendsTheWaveLineAtStartAndOnEveryMixerChange) {
    OtherProgramsMixer mixer;
    ASSERT_TRUE(mixer.HasControl(kWaveLine, MIXERCONTROL_CONTROLTYPE_VOLUME));
    mixer.SetVolume(kWaveLine, kFull, kFull);

    HANDLE monitor = StartMonitor();
    ASSERT_TRUE(Running(monitor));
    auto records = RecordsFrom(0);
    ASSERT_EQ(records.size(), 1u) << "one sync right after start";
    EXPECT_EQ(records[0], Wave(kFull, kFull, 0));
    EXPECT_EQ(records[0].result, S_OK) << "the driver took it";

    struct Change {
        const char *what;
        DWORD left, right;
    };
    const Change kChanges[] = {
        {"balance fully right at full volume", 0, kFull},
        {"balance fully left", kFull, 0},
        {"centred", 0x8000, 0x8000},
        {"right-heavy", 20000, 30000},
        {"left-heavy", kFull, 32768},
        {"full", kFull, kFull},
    };
    for (const Change &c : kChanges) {
        SCOPED_TRACE(c.what);
        const size_t before = outside::VtWaveLineRecords().size();
        mixer.SetVolume(kWaveLine, c.left, c.right);
        RunFor(50);
        auto [left, right] = mixer.Volume(kWaveLine);
        records = RecordsFrom(before);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], Expected(left, right)) << "mixer " << left << ", " << right;
        if (left == right) {
            EXPECT_EQ(records[0].left, records[0].right);
        }
    }

    // Another line's change sends the unchanged Wave values again.
    const size_t before = outside::VtWaveLineRecords().size();
    ASSERT_TRUE(mixer.HasControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME));
    mixer.SetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0x9000, 0x9000);
    RunFor(50);
    records = RecordsFrom(before);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Wave(kFull, kFull, 0));
}

// A Wave line that cannot be read is not sent (there is nothing true to send), and the next
// change after the mixer answers again sends the line as it stands.
TEST_F(MonitorMachine, AWaveLineThatCannotBeReadIsNotSent) {
    OtherProgramsMixer mixer;
    HANDLE monitor = StartMonitor();
    ASSERT_TRUE(Running(monitor));
    const size_t before = outside::VtWaveLineRecords().size();
    mmaudio::SetMixerReadsFail(true);
    mixer.SetVolume(kWaveLine, kFull, 0x8000);
    RunFor(50);
    EXPECT_EQ(outside::VtWaveLineRecords().size(), before);
    EXPECT_TRUE(Running(monitor));

    mmaudio::SetMixerReadsFail(false);
    mixer.SetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0x9000, 0x9000);
    RunFor(50);
    auto [left, right] = mixer.Volume(kWaveLine);
    auto records = RecordsFrom(before);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Expected(left, right));
}

// What the monitor sends sets the level of streams the driver's engine plays: the card's output
// follows the Wave line a program changes in the Windows mixer.
TEST_F(MonitorMachine, TheCardOutputFollowsTheWaveLine) {
    OtherProgramsMixer mixer;
    mixer.SetVolume(kWaveLine, kFull, kFull);
    HANDLE monitor = StartMonitor();
    ASSERT_TRUE(Running(monitor));
    HookedTone game(paneltest::DriverControl().Path());
    ASSERT_TRUE(game.Playing());
    auto run = [this](DWORD ms) { RunFor(ms); };
    game.Play(run, 200);
    CardController().ClearCaptures();
    game.Play(run, 200);
    const auto [fullLeft, fullRight] = Heard(CardController().Capture(machine::card::Engine::kMultiPlay), 100);
    ASSERT_GT(fullLeft, 1000.0);
    ASSERT_GT(fullRight, 1000.0);

    struct Change {
        const char *what;
        DWORD left, right;
    };
    const Change kChanges[] = {
        {"left 12 dB down", kFull * 84 / 96, kFull},
        {"balance fully right", 0, kFull},
        {"right 6 dB down", kFull, kFull * 90 / 96},
    };
    for (const Change &c : kChanges) {
        SCOPED_TRACE(c.what);
        const size_t before = outside::VtWaveLineRecords().size();
        mixer.SetVolume(kWaveLine, c.left, c.right);
        CardController().ClearCaptures();
        game.Play(run, 300);
        auto records = RecordsFrom(before);
        ASSERT_EQ(records.size(), 1u);
        const auto [left, right] = Heard(CardController().Capture(machine::card::Engine::kMultiPlay), 100);
        EXPECT_NEAR(Db(left / fullLeft), Db(records[0].left / double(kFull)), 0.3) << records[0];
        EXPECT_NEAR(Db(right / fullRight), Db(records[0].right / double(kFull)), 0.3) << records[0];
    }
}

TEST_F(MonitorMachine, ASecondStartEndsAtOnceAndTheFirstKeepsWorking) {
    OtherProgramsMixer mixer;
    HANDLE first = StartMonitor();
    ASSERT_TRUE(Running(first));
    const size_t afterFirst = outside::VtWaveLineRecords().size();
    HANDLE second = StartMonitor();
    EXPECT_TRUE(RunUntilExited(second, 100)) << "the second start ended at once";
    EXPECT_TRUE(Running(first));
    EXPECT_EQ(outside::VtWaveLineRecords().size(), afterFirst) << "the second sent nothing";
    EXPECT_EQ(paneltest::TonvaleMachineTest::MonitorStarts().size(), 2u);
    int windows = 0;
    for (HWND h = FindWindowExA(NULL, NULL, "#32770", "Delvaro"); h; h = FindWindowExA(NULL, h, "#32770", "Delvaro"))
        ++windows;
    EXPECT_EQ(windows, 1);

    mixer.SetVolume(kWaveLine, 0x8000, kFull);
    RunFor(50);
    auto [left, right] = mixer.Volume(kWaveLine);
    auto records = RecordsFrom(afterFirst);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Expected(left, right));
}

// The window is a 1 x 1 tool window (no taskbar button), hidden at its first paint; Enter and
// Escape (IDOK, IDCANCEL) do not end it, WM_CLOSE does, and the server's objects go with it.
TEST_F(MonitorMachine, StaysHiddenIgnoresEnterAndEscapeAndEndsOnClose) {
    const int serverObjects = outside::VtDeviceObjects();
    HANDLE monitor = StartMonitor();
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 1);
    EXPECT_EQ(rect.bottom - rect.top, 1);
    const LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_GT(outside::VtDeviceObjects(), serverObjects) << "connected to the server";

    EXPECT_EQ(SendMessageA(window, WM_COMMAND, IDOK, 0), 1);
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, IDCANCEL, 0), 1);
    RunFor(50);
    EXPECT_TRUE(Running(monitor));
    EXPECT_EQ(Window(), window);

    PostMessageA(window, WM_CLOSE, 1, 1);
    EXPECT_TRUE(RunUntilExited(monitor, 1000));
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(outside::VtDeviceObjects(), serverObjects) << "the server client was released";
    HANDLE mutex = CreateMutexA(NULL, FALSE, "Q7_DELVARO");
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the mutex went with the process";
    CloseHandle(mutex);
}

class MonitorWithoutServer : public MonitorMachine {
protected:
    MonitorWithoutServer() { deviceServer_ = false; }
};

TEST_F(MonitorWithoutServer, ItEndsAtOnce) {
    HANDLE monitor = StartMonitor();
    EXPECT_TRUE(RunUntilExited(monitor, 100));
    EXPECT_EQ(Window(), nullptr);
}

// The control panel starts the monitor before Vista and ends it when it exits.
TEST_F(MonitorMachine, RunsBesideTheControlPanelAndEndsWithIt) {
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    RunFor(200);
    ASSERT_NE(Window(), nullptr);
    ASSERT_EQ(MonitorStarts().size(), 1u);
    EXPECT_EQ(outside::VtWaveLineRecords().size(), 1u) << "the monitor's sync at start";
    HANDLE monitor = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, MonitorStarts()[0]);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
    EXPECT_TRUE(RunUntilExited(monitor, 1000));
    EXPECT_EQ(Window(), nullptr);
    CloseHandle(monitor);
}

}  // namespace
