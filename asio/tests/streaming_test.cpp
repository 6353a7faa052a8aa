// A host streaming through the driver on the started card: the kernel link that init opens, the
// rings that createBuffers maps, the worker that moves samples between them and the host's halves,
// and what the card plays and records meanwhile.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asio/host.h"
#include "machine/card/card.h"
#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

using machine::card::Engine;
using machine::card::InputJack;
using machine::card::OutputJack;
using machine::card::Signal;

const char *const kBoards[] = {"A", "B", "D", "K", "L"};

// The first index from `from` on whose magnitude passes `threshold`; SIZE_MAX when none.
size_t Onset(const std::vector<int32_t> &samples, int64_t threshold, size_t from = 0) {
    for (size_t i = from; i < samples.size(); ++i)
        if (std::abs(int64_t(samples[i])) > threshold) return i;
    return SIZE_MAX;
}

int64_t Peak(const std::vector<int32_t> &samples, size_t from) {
    int64_t peak = 0;
    for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(int64_t(samples[i])));
    return peak;
}

// Rising zero crossings per second.
double Pitch(const std::vector<int32_t> &samples, size_t from, double rate) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

// A stereo line-input signal: a sine of `level` on the left, silence on the right.
Signal LeftOnlyTone(double level) {
    std::vector<int32_t> samples;
    for (int k = 0; k < 48; ++k) {
        samples.push_back(int32_t(std::lround(level * 2147483647.0 * std::sin(2 * M_PI * k / 48))));
        samples.push_back(0);
    }
    return Signal::Samples(samples, 2);
}

class StreamingTest : public PelvoxTest {
protected:
    // The card of `board` with its driver started, and the driver installed and registered.
    void Install(const std::string &board = "") {
        std::string error;
        ASSERT_TRUE(session_.Plug(board, &error)) << error;
        ASSERT_EQ(session_.LoadAndStart(), STATUS_SUCCESS);
        InstallDriverOnly();
    }
    void InstallDriverOnly() {
        Start();
        WriteFile(kFolder + "pelvox.ini", "[Register]\r\nType=KESSO\r\nDescription=Kesso Card ASIO\r\n");
        auto reg =
            reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module(), "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    void SetAsioParam(const char *name, DWORD value) { WriteDword(HKEY_CURRENT_USER, kKessoParams, name, value); }
    static asio::HostOptions Options() {
        asio::HostOptions o;
        o.driver = "pelvoxKESSO";
        return o;
    }
    machine::card::Card &Card() { return session_.Card(); }
    machine::card::PcmCapture Played() { return Card().controller().Capture(Engine::kMultiPlay); }
    // Lets the machine run while this thread, the host's, handles its messages.
    static void Pump(DWORD ms) {
        Sleep(ms);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    static int Count(const std::string &text, const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// ---- Finding the card ----------------------------------------------------------------------------

TEST_F(StreamingTest, InitFailsWithTheTypeWordWhereNoDeviceAnswersTheVariantsSet) {
    struct Case {
        bool card;
        CLSID clsid;
        const char *text;
    };
    const CLSID vad = {0x71E563B9, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};
    const Case cases[] = {
        {false, kKessoClsid, "Could not find kernel driver for KESSO"},
        {true, vad, "Could not find kernel driver for VAD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.card && !session_.Pdo()) Install();
        if (!c.card) InstallDriverOnly();
        IASIO *driver = CreateDriver(Module(), c.clsid);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->init(nullptr), ASIOFalse);
        char text[124] = {};
        driver->getErrorMessage(text);
        EXPECT_STREQ(text, c.text);
        LONG inputs = -1, outputs = -1;
        EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs + outputs, 0);
        EXPECT_EQ(driver->start(), ASE_NotPresent);
        driver->Release();
        program_.reset();
        if (module_) FreeLibrary(module_);
        module_ = NULL;
    }
}

// The card lists its analog topology filter after another one that does not answer the set.
TEST_F(StreamingTest, InitOpensTheChannelOfTheTopologyFilterThatAnswersAndQueriesBothStreams) {
    Install();
    IASIO *driver = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->init(nullptr), ASIOTrue);
    char text[124] = {"unchanged"};
    driver->getErrorMessage(text);
    EXPECT_STREQ(text, "");
    LONG inputs = 0, outputs = 0;
    EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 8);
    EXPECT_EQ(driver->canSampleRate(48000.0), ASE_OK);
    EXPECT_EQ(driver->canSampleRate(12345.0), ASE_NoClock);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport"), 7u) << "the card offers 32 bits";

    // A second host, in a process of its own, finds the streams taken.
    HostProgram second("second", kKessoClsid);
    std::string error;
    ASIOBool opened = ASIOTrue;
    second.Run([&](IASIO *d) {
        opened = d->init(nullptr);
        char message[124] = {};
        d->getErrorMessage(message);
        error = message;
    });
    EXPECT_EQ(opened, ASIOFalse);
    EXPECT_TRUE(error == "no available stream" || error.rfind("Create File Error! (", 0) == 0) << error;
    EXPECT_EQ(driver->Release(), 0u);
}

// ---- Playing and recording ------------------------------------------------------------------------

class StreamingBoards : public StreamingTest, public ::testing::WithParamInterface<const char *> {};

// Each host width against the ring width the card grants: 16 -> 16 bits; 24 -> 32 bits (the card
// refuses packed 24-bit, the driver falls back to 32); 32 -> 32 bits.
TEST_P(StreamingBoards, HostPlaysTheToneAtEachWidthAndRecordsTheLineInput) {
    Install(GetParam());
    struct Width {
        DWORD bits;
        ASIOSampleType type;
        unsigned ringBits;
        int shift;  // host sample to the card's 32-bit sample: left shift, after truncation to the ring
    };
    const Width widths[] = {
        {16, ASIOSTInt16LSB, 16, 16},
        {24, ASIOSTInt24LSB, 32, 8},
        {32, ASIOSTInt32LSB, 32, 0},
    };
    for (const Width &w : widths) {
        SCOPED_TRACE(w.bits);
        SetAsioParam("BitDepth", w.bits);
        Card().controller().ClearCaptures();
        Card().SetJack(InputJack::kLineIn, Signal::Tone(440, 0.25));
        asio::HostOptions o = Options();
        o.switches = 40;
        o.tone_hz = 1000;
        o.tone_level = 0.5;
        const asio::HostReport r = asio::RunHost(o);
        ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
        EXPECT_EQ(r.input_channels, 2);
        EXPECT_EQ(r.output_channels, 8);
        ASSERT_EQ(r.channels.size(), 4u);
        for (const ASIOChannelInfo &info : r.channels) EXPECT_EQ(info.type, w.type);

        const machine::card::PcmCapture played = Played();
        EXPECT_EQ(played.container_bits, w.ringBits);
        ASSERT_EQ(played.channels, 8u);
        const std::vector<int32_t> left = played.Channel(0), right = played.Channel(1);
        // The host's samples, truncated to the ring and widened to the card's 32 bits.
        auto expected = [&](int32_t v) -> int32_t {
            const uint32_t left_justified = uint32_t(v) << (32 - w.bits);
            return int32_t(left_justified & (w.ringBits == 16 ? 0xFFFF0000u : 0xFFFFFFFFu));
        };
        const std::vector<int32_t> &host = r.output[0];
        const size_t onset = Onset(left, 0);
        ASSERT_NE(onset, SIZE_MAX) << "the tone reached the card";
        // Follow the host's output from its first sample through what the card played.
        size_t mismatches = 0, compared = 0;
        for (size_t k = 0; onset + k < left.size() && k < host.size(); ++k, ++compared) {
            mismatches += left[onset + k] != expected(host[k + 1]) || right[onset + k] != expected(r.output[1][k + 1]);
        }
        EXPECT_GT(compared, size_t(48000 / 5));
        EXPECT_EQ(mismatches, 0u);
        EXPECT_NEAR(double(Peak(left, onset)) / 2147483648.0, 0.5, 0.001);
        for (unsigned ch = 2; ch < 8; ++ch) EXPECT_EQ(Peak(played.Channel(ch), 0), 0) << "channel " << ch;

        // The line input, on both inputs, at its level in the host's width.
        const double full = double(int64_t(1) << (w.bits - 1));
        for (const std::vector<int32_t> &in : r.input) {
            EXPECT_NEAR(double(Peak(in, in.size() / 2)) / full, 0.25, 0.01);
            EXPECT_NEAR(Pitch(in, in.size() / 2, 48000), 440, 5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, StreamingBoards, ::testing::ValuesIn(kBoards),
                         [](const auto &info) { return std::string(info.param); });

// The host's ramp (switch x size + frame + 1) comes out of the card frame after frame: a lost half
// leaves a gap, a repeated one a step back.
TEST_F(StreamingTest, SwitchesAlternateWithoutALostOrRepeatedHalfAtTheSmallestSizes) {
    Install();
    struct Size {
        const char *what;
        DWORD latencySel;
        LONG bufferSize;  // 0: the preferred size
        LONG frames;
    };
    const Size sizes[] = {
        {"the 1 ms latency entry", 0, 0, 48},
        {"the minimum size", 5, 4, 4},
    };
    for (const Size &s : sizes) {
        SCOPED_TRACE(s.what);
        SetAsioParam("LatencySel", s.latencySel);
        Card().controller().ClearCaptures();
        asio::HostOptions o = Options();
        o.inputs = 0;
        o.outputs = 1;
        o.buffer_size = s.bufferSize;
        o.switches = int(60 * 48000 / s.frames);  // a minute of virtual time
        o.timeout_ms = 70000;
        const asio::HostReport r = asio::RunHost(o);
        ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
        if (s.bufferSize == 0) {
            EXPECT_EQ(r.preferred_size, s.frames);
        }
        ASSERT_EQ(r.indices.size(), size_t(o.switches));
        size_t wrong_index = 0;
        for (size_t i = 0; i < r.indices.size(); ++i) wrong_index += r.indices[i] != LONG(i % 2);
        EXPECT_EQ(wrong_index, 0u);

        const std::vector<int32_t> left = Played().Channel(0);
        const size_t onset = Onset(left, 0);
        ASSERT_NE(onset, SIZE_MAX);
        size_t end = left.size();
        while (end > onset && left[end - 1] == 0) --end;
        size_t breaks = 0, ramp = 0;
        for (size_t i = onset + 1; i < end; ++i, ++ramp) {
            // 16-bit samples: the ramp wraps at 2^16.
            breaks += uint16_t((left[i] >> 16) - (left[i - 1] >> 16)) != 1;
        }
        EXPECT_EQ(breaks, 0u);
        EXPECT_GE(ramp, size_t(59 * 48000)) << "the ramp ran for the whole minute";
    }
}

// The card's line output looped into its line input: the host's tone comes back in its inputs,
// late by the halves the host fills ahead, the playback write-ahead and the card's own path. The
// latencies the driver reports add up to that round trip: hosts place recorded takes by them.
TEST_F(StreamingTest, RoundTripThroughTheCardsLoopCableIsTheReportedLatencies) {
    Install();
    Card().PlugLoopCable(OutputJack::kLineOut, InputJack::kLineIn);
    struct Size {
        DWORD latencySel;
        LONG bufferSize;  // 0: the preferred size
        LONG frames;
    };
    // 1 ms (a 5 ms write-ahead), and 10 ms (a 10 ms write-ahead) with a smaller and the preferred size.
    for (const Size &s : {Size{0, 0, 48}, Size{5, 64, 64}, Size{5, 0, 480}}) {
        SCOPED_TRACE(s.frames);
        SetAsioParam("LatencySel", s.latencySel);
        asio::HostOptions o = Options();
        o.buffer_size = s.bufferSize;
        o.switches = int(48000 / s.frames);  // a second
        o.tone_hz = 1000;
        o.tone_level = 0.5;
        const asio::HostReport r = asio::RunHost(o);
        ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
        if (s.bufferSize == 0) {
            ASSERT_EQ(r.preferred_size, s.frames);
        }
        const int64_t threshold = int64_t(0.05 * 32768);
        const size_t out = Onset(r.output[0], threshold), in = Onset(r.input[0], threshold);
        ASSERT_NE(in, SIZE_MAX) << "the tone came back";
        const long frames = long(in) - long(out);
        std::printf("round trip host output -> host input at %ld-frame buffers: %ld frames, reported %ld + %ld\n",
                    long(s.frames), frames, long(r.input_latency), long(r.output_latency));
        RecordProperty("round_trip_frames_" + std::to_string(s.frames), std::to_string(frames));
        EXPECT_GT(frames, 2 * s.frames) << "at least the two halves the host fills ahead";
        EXPECT_LT(frames, 48000 / 5);
        EXPECT_NEAR(double(r.input_latency + r.output_latency), double(frames), double(s.frames))
            << "input " << r.input_latency << ", output " << r.output_latency;
        EXPECT_EQ(r.input_latency, s.frames) << "a recorded frame waits for its half";
        EXPECT_NEAR(Pitch(r.input[0], in + 480, 48000), 1000, 10);
    }
}

// A new rate while streaming: the driver stops, takes the rate, starts again and asks the host to
// reset once; the host's new buffers play at the new rate.
TEST_F(StreamingTest, ANewRateWhileStreamingRestartsAndAsksForOneReset) {
    Install();
    IASIO *probe = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(probe->init(nullptr), ASIOTrue);
    ASSERT_EQ(probe->canSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(probe->setSampleRate(12345.0), ASE_NoClock);
    probe->Release();

    asio::HostOptions o = Options();
    o.switches = 60;
    o.tone_hz = 1000;
    o.change_rate_to = 44100.0;
    Card().controller().ClearCaptures();
    const asio::HostReport r = asio::RunHost(o);
    ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
    EXPECT_EQ(r.reset_requests, 1);
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.rate, 44100.0);
    EXPECT_EQ(r.preferred_size, 444) << "10 ms at 44.1 kHz";
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "SamplingRate"), 44100u);
    EXPECT_EQ(Played().rate, 44100u);
}

// ---- A host of its own: channel layout, start, stop, dispose, removal ----------------------------

// What the test's own host saw and does in its callbacks: each output writes its constant into the
// half the driver hands back; each input's halves are kept.
struct OwnHost {
    std::vector<ASIOBufferInfo> infos;
    std::vector<int16_t> constants;  // per output, in order
    std::vector<std::vector<int16_t>> inputs;
    LONG size = 0;
    std::atomic<int> switches{0};
    std::atomic<int> resets{0};
};
OwnHost *g_own = nullptr;

ASIOCallbacks *OwnCallbacks() {
    static ASIOCallbacks callbacks = {
        [](LONG index, ASIOBool) {
            OwnHost &h = *g_own;
            size_t output = 0, input = 0;
            for (ASIOBufferInfo &info : h.infos) {
                auto *half = static_cast<int16_t *>(info.buffers[index]);
                if (info.isInput) {
                    std::vector<int16_t> &kept = h.inputs[input++];
                    kept.insert(kept.end(), half, half + h.size);
                } else {
                    std::fill(half, half + h.size, h.constants[output++]);
                }
            }
            ++h.switches;
        },
        [](ASIOSampleRate) {},
        [](LONG selector, LONG, void *, double *) -> LONG {
            if (selector == kAsioResetRequest) ++g_own->resets;
            return 1;
        },
        nullptr,
    };
    return &callbacks;
}

class OwnHostTest : public StreamingTest {
protected:
    OwnHostTest() { g_own = &host_; }
    ~OwnHostTest() override {
        if (driver_) driver_->Release();
        g_own = nullptr;
    }
    IASIO *Open() {
        Install();
        driver_ = CreateDriver(Module(), kKessoClsid);
        EXPECT_NE(driver_, nullptr);
        if (driver_) {
            EXPECT_EQ(driver_->init(nullptr), ASIOTrue);
        }
        return driver_;
    }
    ASIOError Create(std::vector<ASIOBufferInfo> infos, std::vector<int16_t> constants, LONG size = 48) {
        host_.infos = std::move(infos);
        host_.constants = std::move(constants);
        host_.size = size;
        host_.inputs.clear();
        for (const ASIOBufferInfo &info : host_.infos)
            if (info.isInput) host_.inputs.emplace_back();
        return driver_->createBuffers(host_.infos.data(), LONG(host_.infos.size()), size, OwnCallbacks());
    }
    // Threads of this host's process, as a process list shows them.
    static int Threads() {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        int n = -1;
        const DWORD me = GetCurrentProcessId();
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            if (entry.th32ProcessID == me) n = int(entry.cntThreads);
        CloseHandle(snapshot);
        return n;
    }

    OwnHost host_;
    IASIO *driver_ = nullptr;
};

// Outputs land on their slots of the playback frame (2 and 3 are the rear pair, ring slots 4 and
// 5; 8 shares slot 0 with 0 and, created later, wins it); the only input, whatever its number,
// gets the ring's first channel.
TEST_F(OwnHostTest, OutputsLandOnTheirSlotsAndTheOnlyInputGetsTheRingsFirstChannel) {
    ASSERT_NE(Open(), nullptr);
    Card().SetJack(InputJack::kLineIn, LeftOnlyTone(0.25));
    std::vector<ASIOBufferInfo> infos = {
        {ASIOTrue, 1, {}},  {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}},
        {ASIOFalse, 2, {}}, {ASIOFalse, 3, {}}, {ASIOFalse, 8, {}},
    };
    ASSERT_EQ(Create(infos, {1000, 2000, 3000, 4000, 5000}), ASE_OK);
    Card().controller().ClearCaptures();
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(300);
    ASSERT_EQ(driver_->stop(), ASE_OK);
    EXPECT_GT(host_.switches.load(), 250);

    const machine::card::PcmCapture played = Played();
    const int16_t expected[8] = {5000, 2000, 0, 0, 3000, 4000, 0, 0};
    for (unsigned ch = 0; ch < 8; ++ch) {
        const std::vector<int32_t> samples = played.Channel(ch);
        ASSERT_GT(samples.size(), 4800u);
        EXPECT_EQ(samples[samples.size() - 100] >> 16, expected[ch]) << "slot " << ch;
    }
    const std::vector<int16_t> &in = host_.inputs[0];
    ASSERT_GT(in.size(), 4800u);
    int peak = 0;
    for (size_t i = in.size() / 2; i < in.size(); ++i) peak = std::max(peak, std::abs(int(in[i])));
    EXPECT_NEAR(peak / 32768.0, 0.25, 0.01) << "the left line input, not the silent right";
}

TEST_F(OwnHostTest, StartWhileRunningMakesNoSecondWorkerAndStopEndsItWithoutForce) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Create({{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}}, {100, 200}), ASE_OK);
    win32::DebugOutput();
    const int before = Threads();
    ASSERT_EQ(driver_->start(), ASE_OK);
    EXPECT_EQ(Threads(), before + 1);
    EXPECT_EQ(driver_->start(), ASE_OK);
    EXPECT_EQ(Threads(), before + 1) << "still one worker";
    Pump(50);
    EXPECT_GT(host_.switches.load(), 0);
    ASSERT_EQ(driver_->stop(), ASE_OK);
    EXPECT_EQ(Threads(), before);
    const std::string log = win32::DebugOutput();
    EXPECT_EQ(Count(log, "theDriver->done = true.\n"), 1) << "the worker saw done and ended by itself";
    const int switches = host_.switches.load();
    Pump(50);
    EXPECT_EQ(host_.switches.load(), switches) << "no switch after stop";

    // Streaming again after a stop works as the first time.
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(50);
    EXPECT_GT(host_.switches.load(), switches);
    ASSERT_EQ(driver_->stop(), ASE_OK);
}

// init does not look at whether its three events were made; start must, or the worker would
// wait on nothing and spin at real-time priority.
TEST_F(OwnHostTest, WithoutItsEventsStartRefusesAndNoWorkerRuns) {
    Install();
    driver_ = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver_, nullptr);
    win32::SetEventsExhausted(true);
    const ASIOBool opened = driver_->init(nullptr);
    win32::SetEventsExhausted(false);
    ASSERT_EQ(opened, ASIOTrue);
    ASSERT_EQ(Create({{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}}, {100, 200}), ASE_OK);
    const int before = Threads();
    EXPECT_EQ(driver_->start(), ASE_NotPresent);
    char text[124] = {"unchanged"};
    driver_->getErrorMessage(text);
    EXPECT_STREQ(text, "[start] no driver events");
    EXPECT_EQ(Threads(), before) << "no worker";
    Pump(50);
    EXPECT_EQ(host_.switches.load(), 0);
}

// A new rate while the host streams with buffers smaller than the preferred size (and more inputs
// than the card records): the host's buffers keep their size, the worker switches them at that
// size and stays inside them; the new rate's preferred size comes once they are gone.
TEST_F(OwnHostTest, ANewRateKeepsTheHostsBufferSizeWhileItsBuffersExist) {
    ASSERT_NE(Open(), nullptr);
    std::vector<ASIOBufferInfo> infos = {{ASIOTrue, 0, {}},  {ASIOTrue, 1, {}},  {ASIOTrue, 2, {}},
                                         {ASIOTrue, 3, {}},  {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    ASSERT_EQ(Create(infos, {100, 200}, 48), ASE_OK);
    LONG min = 0, max = 0, pref = 0, gran = 0;
    ASSERT_EQ(driver_->getBufferSize(&min, &max, &pref, &gran), ASE_OK);
    ASSERT_EQ(pref, 48);
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(50);
    ASSERT_EQ(driver_->setSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(host_.resets.load(), 1);
    ASSERT_EQ(driver_->getBufferSize(&min, &max, &pref, &gran), ASE_OK);
    EXPECT_EQ(pref, 48) << "the host's buffers are still 48 frames";
    LONG inputLatency = 0, outputLatency = 0;
    ASSERT_EQ(driver_->getLatencies(&inputLatency, &outputLatency), ASE_OK);
    EXPECT_EQ(inputLatency, 48);

    // The host keeps streaming until it gets to its reset: a switch per 48 frames.
    const int switches = host_.switches.load();
    Pump(200);
    const int during = host_.switches.load() - switches;
    EXPECT_GE(during, 200 * 44100 / 48 / 1000 - 10) << during << " switches in 200 ms";
    EXPECT_LE(during, 200 * 48000 / 48 / 1000 + 10) << during << " switches in 200 ms";
    for (const std::vector<int16_t> &in : host_.inputs) EXPECT_EQ(in.size() % 48, 0u);

    ASSERT_EQ(driver_->stop(), ASE_OK);
    ASSERT_EQ(driver_->disposeBuffers(), ASE_OK);
    ASSERT_EQ(driver_->getBufferSize(&min, &max, &pref, &gran), ASE_OK);
    EXPECT_EQ(pref, 444) << "10 ms at 44.1 kHz, now that the buffers are gone";
    ASSERT_EQ(Create(infos, {100, 200}, pref), ASE_OK);
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(50);
    EXPECT_GT(host_.switches.load(), switches + during);
    ASSERT_EQ(driver_->stop(), ASE_OK);
}

// createBuffers while streaming is refused and leaves the streaming buffers as they are.
TEST_F(OwnHostTest, CreateBuffersWhileStreamingIsRefusedAndStreamingGoesOn) {
    ASSERT_NE(Open(), nullptr);
    std::vector<ASIOBufferInfo> infos = {{ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos, {1234}), ASE_OK);
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(20);
    std::vector<ASIOBufferInfo> other = {{ASIOFalse, 1, {}}, {ASIOTrue, 0, {}}};
    EXPECT_EQ(driver_->createBuffers(other.data(), 2, 96, OwnCallbacks()), ASE_InvalidParameter);
    EXPECT_EQ(other[0].buffers[0], nullptr);
    Card().controller().ClearCaptures();
    const int switches = host_.switches.load();
    Pump(50);
    EXPECT_GT(host_.switches.load(), switches + 40);
    const std::vector<int32_t> left = Played().Channel(0);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back() >> 16, 1234) << "the first buffers still play";
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    ASSERT_EQ(driver_->stop(), ASE_OK);
}

TEST_F(OwnHostTest, DisposeWhileStreamingStopsFirst) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Create({{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}}, {300}), ASE_OK);
    const int before = Threads();
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(50);
    ASSERT_EQ(driver_->disposeBuffers(), ASE_OK);
    EXPECT_EQ(Threads(), before) << "the worker ended";
    const int switches = host_.switches.load();
    Pump(50);
    EXPECT_EQ(host_.switches.load(), switches);
    EXPECT_EQ(driver_->start(), ASE_NotPresent);
    char text[124] = {};
    driver_->getErrorMessage(text);
    EXPECT_STREQ(text, "[start] no available streams");
}

TEST_F(OwnHostTest, RemovingTheCardWhileStreamingStopsAndAsksTheHostToReset) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Create({{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}}, {100, 200}), ASE_OK);
    const int before = Threads();
    ASSERT_EQ(driver_->start(), ASE_OK);
    Pump(50);
    ASSERT_GT(host_.switches.load(), 0);
    ASSERT_EQ(session_.Remove(), STATUS_SUCCESS);
    Pump(10);
    // Once when the removal is announced, once when it is complete.
    EXPECT_EQ(host_.resets.load(), 2);
    EXPECT_EQ(Threads(), before) << "the worker ended";
    const int switches = host_.switches.load();
    Pump(50);
    EXPECT_EQ(host_.switches.load(), switches);
}

}  // namespace
}  // namespace pelvoxtest
