// Sessions on the driver's hook channel: messages, the stream's description, a DMA ring that a
// program fills while the driver plays it to the card's output, and a card that goes away while a
// program still holds its session.
#include <cmath>
#include <cstring>
#include <vector>

#include "machine/card/card.h"
#include "machine/card/controller.h"
#include "quor_device.h"
#include "quor_test_machine.h"

namespace {

using quortest::IoControlGate;
using quortest::PathRecord;
using quortest::QuorMachineTest;

const ULONG kHookChannelType = 1;
const QuorDmaFormat kStereo48k = {2, 48000, 4, 16, 1};
const double kToneHz = 1000.0;
const double kToneAmplitude = 12000.0;

// A hook-channel message: id, op, data length 4, the data word.
struct HookMessage {
    ULONG id, op, length, data;
};

// The amplitude of one frequency in samples [from, to) (a single-bin DFT).
double Amplitude(const std::vector<double> &x, double hz, double rate, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        re += x[i] * std::cos(2 * M_PI * hz * double(i) / rate);
        im += x[i] * std::sin(2 * M_PI * hz * double(i) / rate);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

double Rms(const std::vector<double> &x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / double(to - from));
}

class QuorConnectionTest : public QuorMachineTest {
protected:
    void SetUp() override {
        QuorMachineTest::SetUp();
        if (HasFatalFailure()) return;
        QuorDevicePathRecord record = PathRecord(path_);
        ASSERT_EQ(CreateQUORDevice(&device_, &record), S_OK);
        ASSERT_EQ(device_->AcquireQuorConnection(&connection_, kHookChannelType), S_OK);
    }
    void TearDown() override {
        if (dma_) dma_->Release();
        if (connection_) connection_->Release();
        if (device_) device_->Release();
        QuorMachineTest::TearDown();
    }
    // A render stream of the session, as a hooked program makes one: what its buffer is, then the
    // stream and its ring.
    HRESULT AcquireRender(ULONG ringFrames, QuorDmaFormat *format) {
        HookMessage init{kHookInit, kHookOpWrite, 4, 0};
        EXPECT_EQ(connection_->SendRequest(&init, sizeof init), S_OK);
        *format = kStereo48k;
        return connection_->AcquireDma(1, format, ringFrames, &dma_, nullptr, nullptr);
    }
    // The tone's frames [first, first + count), both channels.
    static std::vector<SHORT> Tone(size_t first, size_t count) {
        std::vector<SHORT> frames(2 * count);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(first + i) / 48000.0;
            frames[2 * i] = frames[2 * i + 1] = SHORT(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneHz * t)));
        }
        return frames;
    }
    // The card's front-left output since the captures were cleared.
    std::vector<double> PlayedLeft(double *rate) {
        const machine::card::PcmCapture played = CardController().Capture(machine::card::Engine::kMultiPlay);
        *rate = played.rate;
        std::vector<double> left;
        for (size_t i = 0; i < played.Frames(); ++i) {
            int32_t v = played.samples[i * played.channels];
            left.push_back(played.container_bits == 32 ? double(v >> 16) : double(v));
        }
        return left;
    }

    IQuorDevice *device_ = nullptr;
    IQuorConnection *connection_ = nullptr;
    IQuorDma *dma_ = nullptr;
};

TEST_F(QuorConnectionTest, MessagesAndTheStreamDescriptionGoToTheSession) {
    HookMessage version{kHookVersion, kHookOpRead, 4, 0};
    ASSERT_EQ(connection_->SendRequest(&version, sizeof version), S_OK);
    const BYTE expected[4] = {1, 0, 0, 8};
    EXPECT_EQ(std::memcmp(&version.data, expected, 4), 0) << "the reply overwrites the message";

    ULONG words[3] = {};
    ASSERT_EQ(connection_->QueryDma(0, words), S_OK);
    EXPECT_EQ(std::vector<ULONG>(words, words + 3), (std::vector<ULONG>{0x78, 0x03, 0x06}));
    ASSERT_EQ(connection_->QueryDma(1, words), S_OK);
    EXPECT_EQ(std::vector<ULONG>(words, words + 3), (std::vector<ULONG>{0x7F, 0x1F, 0x17}));

    IoControlGate gate;
    EXPECT_EQ(connection_->SendRequest(nullptr, 16), E_FAIL);
    EXPECT_EQ(connection_->SendRequest(&version, 0), E_FAIL);
    EXPECT_EQ(connection_->QueryDma(1, nullptr), E_FAIL);
    QuorDmaFormat format = kStereo48k;
    EXPECT_EQ(connection_->AcquireDma(1, nullptr, 0, &dma_, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(connection_->AcquireDma(1, &format, 0, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(gate.Requests(), 0) << "missing arguments send nothing";
    // An unknown message is the driver's refusal.
    HookMessage unknown{77, kHookOpRead, 4, 0};
    EXPECT_EQ(connection_->SendRequest(&unknown, sizeof unknown), E_FAIL);
}

// A ring of N frames takes at most N - 1 at once; written behind the driver's position as it
// moves (across the ring's end), it plays the tone through the driver to the card's output.
TEST_F(QuorConnectionTest, ARingFilledBehindTheDriverPlaysTheToneToTheCard) {
    const ULONG kRing = 2400;
    QuorDmaFormat format{};
    ASSERT_EQ(AcquireRender(kRing, &format), S_OK);
    ASSERT_NE(dma_, nullptr);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bytesPerFrame, 4u) << "the driver's format comes back";
    const ULONG n = dma_->GetDmaSize();
    ASSERT_GE(n, kRing);
    EXPECT_EQ(dma_->GetAvailableFrames(), 0u) << "nothing to write before the driver moves";

    std::vector<SHORT> tone = Tone(0, n);
    EXPECT_EQ(dma_->CopyFrames(tone.data(), n), E_FAIL);
    EXPECT_EQ(dma_->CopyFrames(tone.data(), 0), E_FAIL);
    EXPECT_EQ(dma_->CopyFrames(nullptr, 1), E_FAIL);
    ASSERT_EQ(dma_->CopyFrames(tone.data(), n - 1), S_OK);
    size_t written = n - 1;

    IoControlGate gate;
    ASSERT_EQ(dma_->Start(), S_OK);
    ASSERT_EQ(dma_->Start(), S_OK);
    EXPECT_EQ(gate.Commands(), std::vector<ULONG>{kRequestRunState}) << "one request for two starts";

    CardController().ClearCaptures();
    bool wrapped = false;
    for (int step = 0; step < 60; ++step) {
        RunFor(10);
        const ULONG available = dma_->GetAvailableFrames();
        ASSERT_LT(available, n);
        if (available == 0) continue;
        const size_t at = written % n;
        wrapped = wrapped || at + available > n;
        std::vector<SHORT> more = Tone(written, available);
        ASSERT_EQ(dma_->CopyFrames(more.data(), available), S_OK);
        written += available;
    }
    EXPECT_TRUE(wrapped) << "some copies crossed the ring's end";
    EXPECT_GT(written, size_t(4 * n)) << "the ring went round several times";

    double rate = 0;
    std::vector<double> left = PlayedLeft(&rate);
    ASSERT_GT(left.size(), size_t(rate * 0.4));
    // The last 300 ms: the tone, whole; a frame written in the wrong place would spread energy
    // away from it.
    const size_t from = left.size() - size_t(rate * 0.3);
    const double amplitude = Amplitude(left, kToneHz, rate, from, left.size());
    EXPECT_GT(amplitude, 1000.0) << "the card plays the program's tone";
    const double tonePower = amplitude * amplitude / 2;
    const double rms = Rms(left, from, left.size());
    EXPECT_GT(tonePower / (rms * rms), 0.999) << "and nothing else";

    ASSERT_EQ(dma_->Stop(), S_OK);
    const std::vector<ULONG> afterStop = gate.Commands();
    ASSERT_EQ(dma_->Stop(), S_OK);
    EXPECT_EQ(gate.Commands(), afterStop) << "stopping a stopped stream sends nothing";
    EXPECT_EQ(afterStop.back(), kRequestRunState);
}

TEST_F(QuorConnectionTest, ASessionYieldsOneDmaObject) {
    QuorDmaFormat format{};
    ASSERT_EQ(AcquireRender(0, &format), S_OK);
    EXPECT_GT(dma_->GetDmaSize(), 0u) << "the driver's default ring";
    IQuorDma *second = nullptr;
    EXPECT_EQ(connection_->AcquireDma(1, &format, 0, &second, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(second, nullptr);
    // Releasing the DMA object closes the stream and unmaps its ring, even while it runs.
    ASSERT_EQ(dma_->Start(), S_OK);
    const size_t views = machine::CurrentProcess().ViewCount();
    IoControlGate gate;
    dma_->Release();
    dma_ = nullptr;
    EXPECT_EQ(gate.Commands(), (std::vector<ULONG>{kRequestRunState, kRequestReleaseDma}));
    EXPECT_EQ(machine::CurrentProcess().ViewCount(), views - 1);
    // Given back, the session takes a new one.
    ASSERT_EQ(connection_->AcquireDma(1, &format, 0, &dma_, nullptr, nullptr), S_OK);
    EXPECT_GT(dma_->GetDmaSize(), 0u);
    dma_->Release();
    dma_ = nullptr;
    // Releasing the connection closes the session.
    connection_->Release();
    connection_ = nullptr;
    EXPECT_EQ(gate.Commands().back(), kRequestCloseSession);
}

// A capture stream: the frames the driver recorded from the card's inputs since the program last
// read are there to copy out, the card's tone in them.
TEST_F(QuorConnectionTest, ACaptureRingGivesWhatTheCardRecorded) {
    Card().SetJack(machine::card::InputJack::kMic, machine::card::Signal::Tone(kToneHz, 0.5));
    Card().SetJack(machine::card::InputJack::kLineIn, machine::card::Signal::Tone(kToneHz, 0.5));
    HookMessage init{kHookInit, kHookOpWrite, 4, 0};
    ASSERT_EQ(connection_->SendRequest(&init, sizeof init), S_OK);
    QuorDmaFormat format = kStereo48k;
    ASSERT_EQ(connection_->AcquireDma(0, &format, 0, &dma_, nullptr, nullptr), S_OK);
    const ULONG n = dma_->GetDmaSize();
    ASSERT_GT(n, 4800u);
    RunFor(30);
    EXPECT_EQ(dma_->GetAvailableFrames(), 0u) << "nothing is recorded before the stream runs";
    ASSERT_EQ(dma_->Start(), S_OK);
    RunFor(60);
    const ULONG available = dma_->GetAvailableFrames();
    ASSERT_GT(available, 960u);
    ASSERT_LT(available, n);
    std::vector<SHORT> frames(2 * available);
    ASSERT_EQ(dma_->CopyFrames(frames.data(), available), S_OK);
    EXPECT_EQ(dma_->GetAvailableFrames(), 0u) << "all read";
    std::vector<double> left;
    for (ULONG i = 0; i < available; ++i) left.push_back(frames[2 * i]);
    const size_t from = left.size() - 960;
    const double amplitude = Amplitude(left, kToneHz, 48000, from, left.size());
    EXPECT_GT(amplitude, 1000.0) << "the card's tone";
    EXPECT_GT(amplitude * amplitude / 2 / (Rms(left, from, left.size()) * Rms(left, from, left.size())), 0.99);
}

// The card goes while the program holds a device, a session and a running stream: every request
// after it fails, and everything is released without harm.
TEST_F(QuorConnectionTest, ACardThatGoesWhileASessionIsOpenIsReportedNotCrashedOn) {
    QuorDmaFormat format{};
    ASSERT_EQ(AcquireRender(0, &format), S_OK);
    ASSERT_EQ(dma_->Start(), S_OK);
    RunFor(50);

    ASSERT_EQ(RemoveCard(), STATUS_SUCCESS);
    RunFor(10);
    HookMessage version{kHookVersion, kHookOpRead, 4, 0};
    EXPECT_EQ(connection_->SendRequest(&version, sizeof version), E_FAIL);
    ULONG words[3] = {};
    EXPECT_EQ(connection_->QueryDma(1, words), E_FAIL);
    ULONG state = 0;
    EXPECT_EQ(static_cast<QuorDevice *>(device_)->QueryState(&state), E_FAIL);
    EXPECT_EQ(dma_->Stop(), E_FAIL);
    IQuorConnection *another = nullptr;
    EXPECT_EQ(device_->AcquireQuorConnection(&another, kHookChannelType), E_FAIL);
    QuorDevicePathRecord record = PathRecord(path_);
    IQuorDevice *again = nullptr;
    EXPECT_EQ(CreateQUORDevice(&again, &record), E_FAIL);
}

}  // namespace
