// ASIO hosts on the started card: user processes that open the topology path with "\ASIO",
// drive IOCTL_ASIO_STREAM, write and read the mapped rings while the card's engines run them,
// and close or lose their handles.
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_common.h"
#include "asio_buffer_manager.h"
#include "booted_card_fixture.h"
#include "card_registers.h"
#include "dsp_object.h"
#include "hardware_channel.h"
#include "interrupt_service.h"
#include "klevra_control.h"
#include "klevra_ioctl.h"
#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/card/dma_engine.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/process.h"
#include "packet_fields.h"
#include "user_ks_client.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using machine::card::Engine;
using Bytes = RequestBytes;

// The request as the ASIO driver sends it: 256 bytes, header then payload.
Bytes Request(ULONG stream, ULONG command, ULONG op, ULONG payloadLength) {
    Bytes request(256, 0);
    PutAt<ULONG>(request, 0, stream);
    PutAt<ULONG>(request, 4, command);
    PutAt<ULONG>(request, 8, op);
    PutAt<ULONG>(request, 12, payloadLength);
    return request;
}

AsioFormatRecord Pcm(ULONG rate, USHORT bits, USHORT channels = 2, USHORT tag = WAVE_FORMAT_PCM) {
    const USHORT block = USHORT(channels * bits / 8);
    return {tag, channels, rate, rate * block, block, bits};
}

struct Ring {
    volatile ULONG *header = nullptr;  // {ring bytes, position}, then the ring
    ULONG mappedSize = 0;
    PUCHAR Data() const { return reinterpret_cast<PUCHAR>(const_cast<ULONG *>(header)) + 8; }
};

// A user-mode ASIO host with its handle to the card's "\ASIO" path.
struct Host {
    machine::Process *process = nullptr;
    HANDLE handle = nullptr;

    NTSTATUS Send(Bytes &request, ULONG_PTR *returned = nullptr) {
        ULONG_PTR bytes = 0;
        const NTSTATUS status =
            km::io::UserDeviceIoControl(*process, handle, IOCTL_ASIO_STREAM, request.data(), ULONG(request.size()),
                                        request.data(), ULONG(request.size()), &bytes);
        if (returned != nullptr) *returned = bytes;
        return status;
    }
    NTSTATUS Open(bool capture, bool digital, Bytes *reply = nullptr) {
        Bytes request = Request(0, kAsioOpenStream, 1, 24);
        PutAt<ULONG>(request, 16, capture);
        PutAt<ULONG>(request, 20, digital);
        const NTSTATUS status = Send(request);
        if (reply != nullptr) *reply = request;
        return status;
    }
    NTSTATUS Close(ULONG stream) {
        Bytes request = Request(stream, kAsioCloseStream, 0, 0);
        return Send(request);
    }
    NTSTATUS Format(ULONG stream, ULONG op, AsioFormatRecord format) {
        Bytes request = Request(stream, kAsioFormat, op, 16);
        PutAt(request, 16, format);
        return Send(request);
    }
    AsioFormatRecord CurrentFormat(ULONG stream) {
        Bytes request = Request(stream, kAsioFormat, kAsioRead, 16);
        EXPECT_EQ(Send(request), STATUS_SUCCESS);
        return GetAt<AsioFormatRecord>(request, 16);
    }
    NTSTATUS Map(ULONG stream, Ring *ring) {
        Bytes request = Request(stream, kAsioRing, kAsioRead, 16);
        const NTSTATUS status = Send(request);
        ring->mappedSize = GetAt<ULONG>(request, 16);
        ring->header = reinterpret_cast<volatile ULONG *>(uintptr_t(GetAt<ULONG64>(request, 24)));
        return status;
    }
    NTSTATUS Unmap(ULONG stream, ULONG word = 0) {
        Bytes request = Request(stream, kAsioRing, kAsioWrite, 16);
        PutAt<ULONG>(request, 16, word);
        return Send(request);
    }
    NTSTATUS Run(ULONG value, ULONG op = kAsioWrite) {
        Bytes request = Request(0, kAsioRunState, op, 4);
        PutAt<ULONG>(request, 16, value);
        return Send(request);
    }
    // The usual order: open, test and set the format, map the ring.
    Ring Prepare(ULONG stream, AsioFormatRecord format) {
        Ring ring;
        EXPECT_EQ(Open(stream & 1, stream >> 1), STATUS_SUCCESS);
        EXPECT_EQ(Format(stream, kAsioTest, format), STATUS_SUCCESS);
        EXPECT_EQ(Format(stream, kAsioWrite, format), STATUS_SUCCESS);
        EXPECT_EQ(Map(stream, &ring), STATUS_SUCCESS);
        return ring;
    }
};

class AsioStreams : public BootedCard {
protected:
    ~AsioStreams() override {
        for (Host &host : hosts_) {
            if (host.handle != nullptr) km::io::UserClose(*host.process, host.handle);
        }
    }

    Host &OpenHost(const char *name) {
        hosts_.reserve(4);
        Host &host = hosts_.emplace_back();
        host.process = &machine::ProcessTable::Current().Create(name);
        host.handle = OpenCardTopology(*host.process, u"\\ASIO");
        return host;
    }
    void CloseHost(Host &host) {
        ASSERT_EQ(km::io::UserClose(*host.process, host.handle), STATUS_SUCCESS);
        host.handle = nullptr;
    }

    // A (1, 10) event of the host's, registered as the ASIO driver does, through item 109.
    HANDLE RegisterDmaEvent(Host &host) {
        machine::ProcessScope scope(*host.process);
        HANDLE handle = km::io::CreateUserEvent(*host.process, false, false);
        std::unique_ptr<pcsim::KsFilter> filter = OpenFilter(u"AA_Topology");
        ::EventRegistrationProperty value = {ULONGLONG(ULONG_PTR(handle)), 1, 0, kEventKindDmaWork, kEventGroupDevice};
        EXPECT_EQ(testnodes::SendControlItem(*filter, ControlItem::EventRegistrationProperty, KSPROPERTY_TYPE_SET,
                                             &value, sizeof(value)),
                  STATUS_SUCCESS);
        return handle;
    }

    CAdapterCommon *Adapter() { return static_cast<CAdapterCommon *>(Record()->Adapter); }
    void Run(uint64_t ms) { scheduler_.Advance(machine::Nanoseconds(ms) * kMillisecond); }

    std::vector<Host> hosts_;
};

// A 1 kHz tone whose cycle divides the 50 ms ring, so the ring loops without a seam.
int16_t ToneSample(size_t frame, unsigned channel) {
    const double phase = 2 * M_PI * 1000.0 * double(frame) / 48000.0;
    return int16_t(std::lround((channel == 0 ? 12000.0 : -8000.0) * std::sin(phase)));
}

struct PlaybackBoard {
    const char *board;
    Engine engine;  // the engine that plays analog playback on this board
    ULONG engineSlot;
};

class AsioPlayback : public AsioStreams, public ::testing::WithParamInterface<PlaybackBoard> {};

TEST_P(AsioPlayback, AToneWrittenIntoTheRingLeavesTheCardWhileTheHeaderFollowsTheEngine) {
    const PlaybackBoard &c = GetParam();
    Plug(c.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    ASSERT_NE(Record()->AsioHandler, nullptr);
    Host &host = OpenHost("host.exe");
    HANDLE tick = RegisterDmaEvent(host);

    Ring ring = host.Prepare(0, Pcm(48000, 16));
    ASSERT_NE(ring.header, nullptr);
    EXPECT_TRUE(host.process->OwnsView(const_cast<ULONG *>(ring.header)));
    const ULONG ringBytes = 48000 * 4 / 20;
    EXPECT_EQ(ring.mappedSize, ringBytes + 8);
    EXPECT_EQ(ring.header[0], ringBytes);
    const AsioFormatRecord current = host.CurrentFormat(0);
    EXPECT_EQ(current.Tag, 0x777A) << "the channel's format as it runs";
    EXPECT_EQ(current.SamplesPerSec, 48000u);
    EXPECT_EQ(current.Bits, 16u);

    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    int16_t *data = reinterpret_cast<int16_t *>(ring.Data());
    for (size_t frame = 0; frame < ringBytes / 4; ++frame)
        for (unsigned ch = 0; ch < 2; ++ch) data[frame * 2 + ch] = ToneSample(frame, ch);
    card_->controller().ClearCaptures();

    PKEVENT event = km::io::ReferenceUserEvent(*host.process, tick);
    ASSERT_NE(event, nullptr);
    IDmaChannel *engine = nullptr;
    ASSERT_EQ(
        Adapter()->HardwareChannel(c.engineSlot)->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&engine)),
        STATUS_SUCCESS);
    const ULONG base = engine->PhysicalAddress().LowPart;
    engine->Release();
    const uint8_t addressRegister = machine::card::kDmaBlocks[size_t(c.engine)].address;
    std::vector<ULONG> positions;
    for (int period = 0; period < 20; ++period) {
        KeClearEvent(event);
        Run(1);
        EXPECT_NE(KeReadStateEvent(event), 0) << "the (1, 10) event in period " << period;
        const ULONG position = ring.header[1];
        const ULONG hardware = ULONG(card_->controller().PortRead(addressRegister, 4)) - base;
        EXPECT_EQ(position % 4, 0u) << "whole frames";
        EXPECT_LT(position, ringBytes);
        EXPECT_LE((hardware + ringBytes - position) % ringBytes, 48u * 4) << "within a period of the engine";
        positions.push_back(position);
    }
    ObDereferenceObject(event);
    EXPECT_NE(positions.front(), positions.back());
    Run(60);

    const machine::card::PcmCapture played = card_->controller().Capture(c.engine);
    ASSERT_EQ(played.Frames(), 80u * 48) << "80 ms at 48 kHz";
    ASSERT_GE(played.channels, 2u);
    // From the tenth period on, find the ring frame the engine was at and follow it.
    size_t matched = 0;
    const size_t first = 480;
    size_t start = 0;
    for (; start < ringBytes / 4; ++start) {
        bool same = true;
        for (size_t k = 0; k < 8 && same; ++k)
            same = (played.samples[(first + k) * played.channels] >> 16) == ToneSample(start + k, 0);
        if (same) break;
    }
    ASSERT_LT(start, ringBytes / 4) << "the tone is in what the card played";
    for (size_t i = first; i < played.Frames(); ++i) {
        const size_t frame = (start + i - first) % (ringBytes / 4);
        matched += (played.samples[i * played.channels] >> 16) == ToneSample(frame, 0) &&
                   (played.samples[i * played.channels + 1] >> 16) == ToneSample(frame, 1);
    }
    EXPECT_EQ(matched, played.Frames() - first) << "every frame after the first period is the tone";

    ASSERT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);
    const ULONG stopped = ring.header[1];
    Run(10);
    EXPECT_EQ(ring.header[1], stopped) << "the header stands with the engine";
    ASSERT_EQ(host.Unmap(0), STATUS_SUCCESS);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    ASSERT_EQ(host.Close(0), STATUS_SUCCESS);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, AsioPlayback,
                         ::testing::Values(PlaybackBoard{"A", Engine::kMultiPlay, kChannelSlotPlaybackEngine},
                                           PlaybackBoard{"B", Engine::kMultiPlay, kChannelSlotPlaybackEngine},
                                           PlaybackBoard{"D", Engine::kMultiPlay, kChannelSlotPlaybackEngine},
                                           PlaybackBoard{"K", Engine::kMultiPlay, kChannelSlotPlaybackEngine},
                                           PlaybackBoard{"L", Engine::kMultiPlay, kChannelSlotPlaybackEngine}),
                         [](const auto &info) { return std::string(info.param.board); });

// The digital playback stream plays on the S/PDIF engine: a tone written into its ring is what the
// card's S/PDIF output sends, as PCM at the stream's rate, while the header follows that engine.
class AsioDigitalPlayback : public AsioStreams, public ::testing::WithParamInterface<const char *> {};

TEST_P(AsioDigitalPlayback, AToneWrittenIntoTheDigitalRingLeavesTheSpdifOutput) {
    Plug(GetParam());
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Host &host = OpenHost("host.exe");
    const ULONG kDigitalPlayback = 2;
    Ring ring = host.Prepare(kDigitalPlayback, Pcm(48000, 16));
    ASSERT_NE(ring.header, nullptr);
    // The card's ASIO widths are 16 and 32 bits: 24-bit samples are not offered on this stream either.
    EXPECT_EQ(host.Format(kDigitalPlayback, kAsioTest, Pcm(48000, 24)), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(host.Format(kDigitalPlayback, kAsioTest, Pcm(48000, 32)), STATUS_SUCCESS);
    const ULONG ringBytes = 48000 * 4 / 20;
    ASSERT_EQ(ring.header[0], ringBytes);
    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    int16_t *data = reinterpret_cast<int16_t *>(ring.Data());
    for (size_t frame = 0; frame < ringBytes / 4; ++frame)
        for (unsigned ch = 0; ch < 2; ++ch) data[frame * 2 + ch] = ToneSample(frame, ch);
    card_->controller().ClearCaptures();
    std::vector<ULONG> positions;
    for (int i = 0; i < 4; ++i) {
        Run(20);
        positions.push_back(ULONG(ring.header[1]));
    }
    ASSERT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);

    const machine::card::SpdifCapture out = card_->controller().SpdifOutput();
    ASSERT_FALSE(out.segments.empty()) << "the S/PDIF output sent something";
    for (const auto &segment : out.segments) {
        EXPECT_EQ(segment.rate, 48000u);
        EXPECT_FALSE(segment.non_audio);
    }
    const size_t frames = out.bytes.size() / 4;
    EXPECT_NEAR(double(frames), 80.0 * 48, 48.0 * 2) << "80 ms at 48 kHz";
    ASSERT_GT(frames, 48u * 20);
    auto sample = [&out](size_t frame, unsigned ch) {
        int16_t v;
        std::memcpy(&v, out.bytes.data() + frame * 4 + ch * 2, 2);
        return v;
    };
    size_t start = 0;
    for (; start < ringBytes / 4; ++start) {
        bool same = true;
        for (size_t k = 0; k < 8 && same; ++k) same = sample(k, 0) == ToneSample(start + k, 0);
        if (same) break;
    }
    ASSERT_LT(start, ringBytes / 4) << "the tone is what the S/PDIF output sent";
    size_t matched = 0;
    for (size_t i = 0; i < frames; ++i) {
        const size_t frame = (start + i) % (ringBytes / 4);
        matched += sample(i, 0) == ToneSample(frame, 0) && sample(i, 1) == ToneSample(frame, 1);
    }
    EXPECT_EQ(matched, frames) << "every frame, in order";
    for (ULONG p : positions) EXPECT_EQ(p % 4, 0u);
    EXPECT_NE(positions.front(), positions.back()) << "the header follows the S/PDIF engine";
    CloseHost(host);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, AsioDigitalPlayback, ::testing::Values("A", "B", "D", "K", "L"),
                         [](const auto &info) { return std::string(info.param); });

// Recorded frame n of the fed signal carries n % 200 + 1 on the left and its negative on the right.
std::vector<int32_t> RampSignal() {
    std::vector<int32_t> samples;
    for (int32_t n = 0; n < 200; ++n) {
        samples.push_back((n + 1) << 16);
        samples.push_back(-((n + 1) << 16));
    }
    return samples;
}

class AsioRecord : public AsioStreams, public ::testing::WithParamInterface<const char *> {};

TEST_P(AsioRecord, WhatTheCardRecordsAppearsInTheCaptureRingWhilePlaybackRuns) {
    Plug(GetParam());
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    for (Engine e : {Engine::kRecord1, Engine::kRecord2, Engine::kRecord3})
        card_->controller().SetRecordSource(e, machine::card::Signal::Samples(RampSignal(), 2));
    Host &host = OpenHost("host.exe");
    Ring output = host.Prepare(0, Pcm(48000, 16));
    Ring input = host.Prepare(1, Pcm(48000, 16));
    ASSERT_NE(output.header, nullptr);
    ASSERT_NE(input.header, nullptr);
    EXPECT_NE(input.header, output.header);
    const ULONG ringBytes = 48000 * 4 / 20;
    EXPECT_EQ(input.header[0], ringBytes);
    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    Run(30);
    const ULONG position = input.header[1];
    EXPECT_GE(position, 28u * 48 * 4) << "the header follows the record engine";
    EXPECT_LE(position, 31u * 48 * 4);
    const int16_t *data = reinterpret_cast<const int16_t *>(input.Data());
    ASSERT_NE(data[0], 0) << "recorded data from the ring's start";
    size_t wrong = 0;
    for (size_t frame = 0; frame < position / 4; ++frame) {
        const int16_t left = data[frame * 2];
        const int16_t expected = frame == 0 ? left : int16_t(data[(frame - 1) * 2] % 200 + 1);
        wrong += left != expected || data[frame * 2 + 1] != -left || left == 0;
    }
    EXPECT_EQ(wrong, 0u) << "consecutive frames of the fed signal";
    EXPECT_EQ(data[position / 2 + 2], 0) << "nothing beyond what the engine reached";
    ASSERT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);
    CloseHost(host);
    EXPECT_EQ(host.process->ViewCount(), 0u) << "both rings unmapped by the clean-up";
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, AsioRecord, ::testing::Values("A", "D", "K", "L"),
                         [](const auto &info) { return std::string(info.param); });

// The tone's pitch (rising zero crossings per second) and level (the DFT bin at hz, as a fraction of
// full scale) in the first frames of a 16-bit stereo ring; the right side must equal the left.
struct ToneSeen {
    double hz = 0, level = 0, peak = 0;
    bool sidesEqual = true;
};
ToneSeen MeasureRing(const Ring &ring, size_t frames, double rate, double hz) {
    const int16_t *data = reinterpret_cast<const int16_t *>(ring.Data());
    ToneSeen seen;
    size_t crossings = 0;
    double re = 0, im = 0;
    for (size_t n = 0; n < frames; ++n) {
        const double x = data[n * 2] / 32768.0;
        seen.sidesEqual &= data[n * 2] == data[n * 2 + 1];
        seen.peak = std::max(seen.peak, std::fabs(x));
        crossings += n > 0 && data[(n - 1) * 2] < 0 && data[n * 2] >= 0;
        re += x * std::cos(2 * M_PI * hz * double(n) / rate);
        im -= x * std::sin(2 * M_PI * hz * double(n) / rate);
    }
    seen.hz = double(crossings) * rate / double(frames);
    seen.level = 2 * std::hypot(re, im) / double(frames);
    return seen;
}

class DigitalCapture : public AsioStreams {
protected:
    void ChooseRecordSource(LONG source) {
        ASSERT_EQ(static_cast<IDspObject *>(Adapter()->MixerControls())->SetValues(&source, nullptr, 23),
                  STATUS_SUCCESS);
    }
    // Runs the ASIO streams for ms and stops them; the capture ring's position at the end.
    ULONG RunCapture(Host &host, const Ring &ring, uint64_t ms) {
        EXPECT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
        Run(ms);
        const ULONG position = ring.header[1];
        EXPECT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);
        return position;
    }
};

struct SpdifBoard {
    const char *board;
    ULONG rate;  // the S/PDIF input's rate, and the stream's
};

class DigitalCaptureOfSpdif : public DigitalCapture, public ::testing::WithParamInterface<SpdifBoard> {};

// With the S/PDIF input as the record source, the digital capture stream records what the input
// carries, on the record engine the receiver clocks.
TEST_P(DigitalCaptureOfSpdif, TheInputsToneReachesTheDigitalCaptureRing) {
    const SpdifBoard &b = GetParam();
    Plug(b.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    card_->controller().SetSpdifInput(0, {true, b.rate});
    card_->controller().SetSpdifSignal(0, machine::card::Signal::Tone(1000, 0.5));
    card_->controller().SetRecordSource(Engine::kRecord2, machine::card::Signal::Tone(440, 0.25));
    ChooseRecordSource(7);
    Host &host = OpenHost("host.exe");
    const ULONG kDigitalCapture = 3;
    Ring ring = host.Prepare(kDigitalCapture, Pcm(b.rate, 16));
    ASSERT_NE(ring.header, nullptr);
    const ULONG ringBytes = b.rate * 4 / 20;
    ASSERT_EQ(ring.header[0], ringBytes);
    const ULONG position = RunCapture(host, ring, 30);
    EXPECT_NEAR(double(position), 30.0 * b.rate / 1000 * 4, 2 * 4.0 * b.rate / 1000)
        << "the header follows the engine at the input's rate";
    EXPECT_EQ(position % 4, 0u);
    const size_t frames = position / 4;
    ASSERT_GT(frames, size_t(b.rate / 50));
    const ToneSeen seen = MeasureRing(ring, frames, b.rate, 1000);
    EXPECT_TRUE(seen.sidesEqual);
    EXPECT_NEAR(seen.hz, 1000, 60) << "the input's tone, not the analog source's 440 Hz";
    EXPECT_NEAR(seen.level, 0.5, 0.02);
    EXPECT_NEAR(seen.peak, 0.5, 0.02);
    EXPECT_EQ(card_->controller().EngineError(Engine::kRecord3), machine::card::DmaError::kNone);
    CloseHost(host);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, DigitalCaptureOfSpdif,
                         ::testing::Values(SpdifBoard{"A", 48000}, SpdifBoard{"D", 44100}, SpdifBoard{"L", 96000},
                                           SpdifBoard{"7284:9783", 48000}),
                         [](const auto &info) {
                             std::string name = info.param.board;
                             std::replace(name.begin(), name.end(), ':', '_');
                             return name + "_" + std::to_string(info.param.rate);
                         });

// The digital capture stream opens the same exclusive capture channel as the analog one and records
// what the record source selects: a board without an S/PDIF input is not refused; it records the
// analog source, and with the S/PDIF input chosen, the receiver's silence.
TEST_F(DigitalCapture, FollowsTheRecordSourceOnABoardWithoutSpdifInput) {
    Plug("B");
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    card_->controller().SetRecordSource(Engine::kRecord2, machine::card::Signal::Tone(500, 0.25));
    struct Case {
        LONG source;
        double hz, level;
    } cases[] = {{1, 500, 0.25}, {7, 0, 0}};
    Host &host = OpenHost("host.exe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        ChooseRecordSource(c.source);
        Ring ring = host.Prepare(3, Pcm(48000, 16));
        ASSERT_NE(ring.header, nullptr);
        const ULONG position = RunCapture(host, ring, 30);
        EXPECT_NEAR(double(position), 30.0 * 48 * 4, 2 * 48 * 4) << "the ring runs either way";
        const ToneSeen seen = MeasureRing(ring, position / 4, 48000, 500);
        if (c.level == 0) {
            EXPECT_EQ(seen.peak, 0.0);
        } else {
            EXPECT_NEAR(seen.hz, c.hz, 60);
            EXPECT_NEAR(seen.level, c.level, 0.02);
        }
        ASSERT_EQ(host.Close(3), STATUS_SUCCESS);
    }
    CloseHost(host);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

// Analog and digital capture share the exclusive capture channel: whichever maps its ring second is
// refused with the channel's status, and the first keeps recording.
TEST_F(DigitalCapture, AnalogAndDigitalCaptureCannotRunTogether) {
    Plug("A");
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    card_->controller().SetSpdifInput(0, {true, 48000});
    card_->controller().SetSpdifSignal(0, machine::card::Signal::Tone(1000, 0.5));
    ChooseRecordSource(7);
    const ULONG kAnalogCapture = 1, kDigitalCapture = 3;
    for (ULONG first : {kAnalogCapture, kDigitalCapture}) {
        const ULONG second = first == kAnalogCapture ? kDigitalCapture : kAnalogCapture;
        SCOPED_TRACE(first);
        Host &host = OpenHost("host.exe");
        Ring ring = host.Prepare(first, Pcm(48000, 16));
        ASSERT_NE(ring.header, nullptr);
        ASSERT_EQ(host.Open(true, second >> 1), STATUS_SUCCESS) << "the stream record itself is free";
        ASSERT_EQ(host.Format(second, kAsioWrite, Pcm(48000, 16)), STATUS_SUCCESS);
        Ring refused;
        EXPECT_EQ(host.Map(second, &refused), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(refused.header, nullptr);
        EXPECT_EQ(host.process->ViewCount(), 1u) << "only the first ring is mapped";
        const ULONG position = RunCapture(host, ring, 30);
        EXPECT_NEAR(double(position), 30.0 * 48 * 4, 2 * 48 * 4);
        const ToneSeen seen = MeasureRing(ring, position / 4, 48000, 1000);
        EXPECT_NEAR(seen.level, 0.5, 0.02) << "the first stream still records the input";
        CloseHost(host);
        EXPECT_EQ(host.process->ViewCount(), 0u);
    }
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

// The open reply from the card's ASIO capabilities (rate words 0x6F0, widths 16 and 32 bits, all
// ten channel bits), then every request the manager refuses, in the host's usual order.
TEST_F(AsioStreams, OpenRepliesTheCapabilitiesAndMalformedOrUnsupportedRequestsAreRefused) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Host &host = OpenHost("host.exe");
    struct OpenCase {
        bool capture, digital;
        USHORT channels;
    } opens[] = {{false, false, 8}, {true, false, 2}, {false, true, 2}, {true, true, 2}};
    for (const OpenCase &o : opens) {
        Bytes reply;
        ASSERT_EQ(host.Open(o.capture, o.digital, &reply), STATUS_SUCCESS);
        const ULONG stream = ULONG(o.capture) + 2 * ULONG(o.digital);
        SCOPED_TRACE(stream);
        EXPECT_EQ(GetAt<ULONG>(reply, 0), stream);
        EXPECT_EQ(GetAt<ULONG>(reply, 24), 192000u);
        EXPECT_EQ(GetAt<ULONG>(reply, 28), 44100u);
        EXPECT_EQ(GetAt<USHORT>(reply, 32), o.channels);
        EXPECT_EQ(GetAt<USHORT>(reply, 34), 2u);
        EXPECT_EQ(GetAt<USHORT>(reply, 36), 32u);
        EXPECT_EQ(GetAt<USHORT>(reply, 38), 16u);
        EXPECT_EQ(host.Open(o.capture, o.digital), STATUS_INVALID_DEVICE_REQUEST) << "taken";
    }
    ASSERT_EQ(host.Close(3), STATUS_SUCCESS);

    Bytes shortPayload = Request(0, kAsioFormat, kAsioTest, 15);
    Bytes pastInput = Request(0, kAsioRunState, kAsioWrite, 241);
    Bytes wrapping = Request(0, kAsioRunState, kAsioWrite, 0xFFFFFFF8);
    Bytes unknown = Request(0, 7, kAsioWrite, 4);
    Bytes badRingWord = Request(0, kAsioRing, kAsioWrite, 16);
    PutAt<ULONG>(badRingWord, 16, 1);
    Bytes stopAsOp1 = Request(0, kAsioRunState, kAsioRead, 4);
    PutAt<ULONG>(stopAsOp1, 16, kAsioRunStop);
    Bytes startNoRing = Request(0, kAsioRunState, kAsioWrite, 4);
    PutAt<ULONG>(startNoRing, 16, kAsioRunStart);
    auto test = [](ULONG stream, AsioFormatRecord format) {
        Bytes request = Request(stream, kAsioFormat, kAsioTest, 16);
        PutAt(request, 16, format);
        return request;
    };
    struct Case {
        const char *name;
        Bytes request;
        NTSTATUS status;
    } cases[] = {
        {"payload shorter than the format", shortPayload, STATUS_INVALID_PARAMETER},
        {"payload past the input", pastInput, STATUS_INVALID_PARAMETER},
        {"payload length that wraps", wrapping, STATUS_INVALID_PARAMETER},
        {"unknown command", unknown, STATUS_INVALID_PARAMETER},
        {"stream 4", Request(4, kAsioCloseStream, 0, 0), STATUS_INVALID_PARAMETER},
        {"closing a free stream", Request(3, kAsioCloseStream, 0, 0), STATUS_INVALID_DEVICE_REQUEST},
        {"format of a free stream", Request(3, kAsioFormat, kAsioRead, 16), STATUS_INVALID_DEVICE_REQUEST},
        {"format op 4", Request(0, kAsioFormat, 4, 16), STATUS_INVALID_PARAMETER},
        {"24 bits without the width", test(0, Pcm(44100, 24)), STATUS_NOT_IMPLEMENTED},
        {"one channel", test(0, Pcm(44100, 16, 1)), STATUS_NOT_IMPLEMENTED},
        {"ten channels", test(0, Pcm(44100, 16, 10)), STATUS_NOT_IMPLEMENTED},
        {"four capture channels", test(1, Pcm(44100, 16, 4)), STATUS_NOT_IMPLEMENTED},
        {"20 bits", test(0, Pcm(44100, 20)), STATUS_INVALID_PARAMETER},
        {"tag 3", test(0, Pcm(44100, 32, 2, 3)), STATUS_NOT_IMPLEMENTED},
        {"32000 Hz not offered", test(0, Pcm(32000, 16)), STATUS_NOT_IMPLEMENTED},
        {"12345 Hz", test(0, Pcm(12345, 16)), STATUS_NOT_IMPLEMENTED},
        {"release with a non-zero word", badRingWord, STATUS_INVALID_PARAMETER},
        {"run state as op 1", stopAsOp1, STATUS_INVALID_PARAMETER},
        {"start with no ring", startNoRing, STATUS_INVALID_PARAMETER},
        {"ring op 3", Request(0, kAsioRing, kAsioTest, 16), STATUS_INVALID_PARAMETER},
    };
    for (Case &c : cases) {
        ULONG_PTR returned = 99;
        EXPECT_EQ(host.Send(c.request, &returned), c.status) << c.name;
        EXPECT_EQ(returned, 0u) << c.name;
    }
    for (AsioFormatRecord ok : {Pcm(44100, 16), Pcm(192000, 32, 8), Pcm(88200, 32, 6)})
        EXPECT_EQ(host.Format(0, kAsioTest, ok), STATUS_SUCCESS) << ok.SamplesPerSec;

    // The channel parameter: stored and read back; a ring still opens whatever it holds.
    Bytes write = Request(0, kAsioChannelParameter, kAsioWrite, 4);
    PutAt<ULONG>(write, 16, 960);
    ASSERT_EQ(host.Send(write), STATUS_SUCCESS);
    Bytes read = Request(0, kAsioChannelParameter, kAsioRead, 4);
    ULONG_PTR returned = 0;
    ASSERT_EQ(host.Send(read, &returned), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(read, 16), 960u);
    EXPECT_EQ(returned, 256u) << "the whole buffer on success";

    km::debug::Clear();
    ASSERT_EQ(host.Format(0, kAsioWrite, Pcm(96000, 32, 8)), STATUS_SUCCESS);
    Ring ring, again;
    ASSERT_EQ(host.Map(0, &ring), STATUS_SUCCESS);
    ASSERT_NE(ring.header, nullptr);
    EXPECT_EQ(ring.header[0], 96000u * 32 / 20);
    EXPECT_NE(km::debug::Output().find("CAsioDma5161::NonDelegatingQueryInterface() outputs "), std::string::npos);
    ASSERT_EQ(host.Map(0, &again), STATUS_SUCCESS);
    EXPECT_EQ(again.header, ring.header) << "the mapping that exists";
    EXPECT_EQ(host.process->ViewCount(), 1u) << "no second channel, no second view";
    EXPECT_EQ(host.Unmap(0, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(host.process->ViewCount(), 1u) << "nothing released";
    ASSERT_EQ(host.Unmap(0), STATUS_SUCCESS);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    const AsioFormatRecord kept = host.CurrentFormat(0);
    EXPECT_EQ(kept.SamplesPerSec, 96000u) << "the stream stays open with its formats";
    ASSERT_EQ(host.Map(0, &again), STATUS_SUCCESS) << "the channel was closed and opens again";
    ASSERT_NE(again.header, nullptr);
    ASSERT_EQ(host.Close(0), STATUS_SUCCESS);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    EXPECT_EQ(host.Close(0), STATUS_INVALID_DEVICE_REQUEST);
}

// A second host neither takes, drives nor releases the first one's streams; the first one's
// handle closed, its rings are gone from its own process and the streams are free again.
TEST_F(AsioStreams, ASecondHostCannotTakeTheStreamsTheFirstHolds) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Host &first = OpenHost("first.exe");
    Host &second = OpenHost("second.exe");
    Ring ring = first.Prepare(0, Pcm(48000, 16));
    ASSERT_NE(ring.header, nullptr);
    ASSERT_EQ(first.Open(true, false), STATUS_SUCCESS);  // opened, no ring yet
    ASSERT_EQ(first.Run(kAsioRunStart), STATUS_SUCCESS);
    Run(5);

    EXPECT_EQ(second.Open(false, false), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(second.Open(true, false), STATUS_INVALID_DEVICE_REQUEST);
    Ring foreign;
    EXPECT_EQ(second.Map(0, &foreign), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(foreign.header, nullptr) << "no address of another process";
    EXPECT_EQ(second.Format(0, kAsioWrite, Pcm(96000, 16)), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(second.Unmap(0), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(second.Close(0), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(second.Run(kAsioRunStop), STATUS_INVALID_PARAMETER) << "none of its streams runs";
    CloseHost(second);
    const ULONG before = ring.header[1];
    Run(5);
    EXPECT_NE(ring.header[1], before) << "the first host's stream still runs";
    EXPECT_EQ(first.process->ViewCount(), 1u);

    CloseHost(first);
    EXPECT_EQ(first.process->ViewCount(), 0u) << "unmapped in its own process";
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    Host &third = OpenHost("third.exe");
    Ring next = third.Prepare(0, Pcm(44100, 32));
    EXPECT_NE(next.header, nullptr);
    EXPECT_EQ(third.Open(true, false), STATUS_SUCCESS);
    EXPECT_EQ(third.Run(kAsioRunStart), STATUS_SUCCESS);
}

// The manager lets go of its streams when it goes, unmapping the host's ring from where it is
// mapped, and no request reaches it afterwards.
TEST_F(AsioStreams, NothingReachesAManagerThatIsGone) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    const PVOID driverManager = Record()->AsioContext;
    ASSERT_NE(driverManager, nullptr);
    PUNKNOWN manager = nullptr;
    ASSERT_EQ(CreateAsioBufferManager(&manager, Fdo(), Record()->Adapter), STATUS_SUCCESS);
    EXPECT_NE(Record()->AsioContext, driverManager);
    Host &host = OpenHost("host.exe");
    Ring ring = host.Prepare(0, Pcm(48000, 16));
    ASSERT_NE(ring.header, nullptr);
    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    Run(3);
    EXPECT_EQ(manager->Release(), 0u);  // from the system process
    EXPECT_EQ(host.process->ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    EXPECT_EQ(Record()->AsioContext, nullptr);
    EXPECT_EQ(Record()->AsioHandler, nullptr);
    ULONG_PTR returned = 1;
    Bytes request = Request(0, kAsioChannelParameter, kAsioRead, 4);
    EXPECT_EQ(host.Send(request, &returned), STATUS_INVALID_PARAMETER);
    CloseHost(host);
    EXPECT_EQ(Remove(), STATUS_SUCCESS) << "the driver's own manager goes with the analog device";
    EXPECT_EQ(km::pool::LiveBlocks(kAsioManagerPoolTag), 0u);
}

// A host whose address space has no room for the ring: the mapping's raise is taken, the reply
// keeps the ring's size with address 0 and nothing is mapped; the channel stays open, so the next
// request maps the ring, and the stream runs.
TEST_F(AsioStreams, ARingTheHostHasNoRoomForIsRepliedWithoutAnAddressAndMapsLater) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Host &host = OpenHost("host.exe");
    ASSERT_EQ(host.Open(false, false), STATUS_SUCCESS);
    ASSERT_EQ(host.Format(0, kAsioWrite, Pcm(48000, 16)), STATUS_SUCCESS);
    const ULONG ringBytes = 48000 * 4 / 20;
    km::mm::FailUserMappings(1);
    Ring ring;
    EXPECT_EQ(host.Map(0, &ring), STATUS_SUCCESS);
    EXPECT_EQ(km::mm::RaisedUserMappings(), 1u) << "the mapping raised";
    EXPECT_EQ(ring.header, nullptr);
    EXPECT_EQ(ring.mappedSize, ringBytes + 8);
    EXPECT_EQ(host.process->ViewCount(), 0u);

    ASSERT_EQ(host.Map(0, &ring), STATUS_SUCCESS);
    ASSERT_NE(ring.header, nullptr);
    EXPECT_TRUE(host.process->OwnsView(const_cast<ULONG *>(ring.header)));
    EXPECT_EQ(ring.header[0], ringBytes);
    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    const ULONG start = ring.header[1];
    Run(7);
    EXPECT_NE(ring.header[1], start) << "the engine runs the mapped ring";
    ASSERT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);
    ASSERT_EQ(host.Unmap(0), STATUS_SUCCESS);
    ASSERT_EQ(host.Close(0), STATUS_SUCCESS);
    EXPECT_EQ(host.process->ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

// The adapter's ASIO channel: a preparation that fails closes the channel again, so the next
// open finds it free; the channel's ASIO object answers only its own interface.
TEST_F(AsioStreams, AFailedChannelPreparationClosesTheChannelAgain) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    IAdapterAsioChannel *adapter = nullptr;
    ASSERT_EQ(Record()->Adapter->QueryInterface(IID_IAdapterAsioChannel, reinterpret_cast<PVOID *>(&adapter)),
              STATUS_SUCCESS);
    HardwareChannelRequest tooLarge = {};
    tooLarge.Format = {WAVE_FORMAT_PCM, 8, 192000, 192000 * 64, 64, 64, 0};  // 50 ms beyond the DMA buffer
    PVOID channel = nullptr;
    EXPECT_EQ(adapter->OpenAsioChannel(&tooLarge, &channel), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(channel, nullptr);

    HardwareChannelRequest request = {};
    request.Format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    ASSERT_EQ(adapter->OpenAsioChannel(&request, &channel), STATUS_SUCCESS) << "the slot is free again";
    IAsioDmaChannel *asio = static_cast<IAsioDmaChannel *>(channel);
    PVOID other = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(asio->QueryInterface(IID_IDmaChannel, &other), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(other, nullptr);
    HardwareChannelRequest second = request;
    EXPECT_EQ(adapter->OpenAsioChannel(&second, &other), STATUS_UNSUCCESSFUL) << "one ASIO playback channel";
    asio->Release();
    ASSERT_EQ(adapter->OpenAsioChannel(&second, &channel), STATUS_SUCCESS) << "released, so closed";
    static_cast<IAsioDmaChannel *>(channel)->Release();
    adapter->Release();
    EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("516a")), 0u);
}

// Every interrupt source the driver enables is one its service routine takes. The jack selection
// (item 40, byte 8 = 1: the front panel) moves analog ASIO playback onto the front-panel engine on
// the boards that route it there; the stream enables that engine's interrupt, which must be taken,
// acknowledged and enabled again like the others, or its latched event would hold the line raised
// for good. With ASIO playback and capture running, each source then enabled in the mask word is
// latched once more by hand: each is taken, and each is enabled again once its work is done.
struct SourceBoard {
    const char *board;
    Engine playback;  // the engine analog ASIO playback runs on with the front jack selected
};

class InterruptSources : public AsioStreams, public ::testing::WithParamInterface<SourceBoard> {};

TEST_P(InterruptSources, EverySourceTheDriverEnablesIsTakenAndEnabledAgain) {
    const SourceBoard &b = GetParam();
    Plug(b.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    UserKsClient panel("panel.exe", CardFilterPath(u"AA_Topology"));
    ASSERT_EQ(panel.Opened(), STATUS_SUCCESS);
    UCHAR jack[12] = {};
    jack[8] = 1;
    ASSERT_EQ(panel.Control(ControlItem::JackSelectProperty, KSPROPERTY_TYPE_SET, jack, sizeof(jack)),
              STATUS_SUCCESS);

    Host &host = OpenHost("host.exe");
    Ring play = host.Prepare(0, Pcm(48000, 16));
    Ring record = host.Prepare(1, Pcm(48000, 16));
    ASSERT_NE(play.header, nullptr);
    ASSERT_NE(record.header, nullptr);
    const ULONG ringBytes = 48000 * 4 / 20;
    int16_t *data = reinterpret_cast<int16_t *>(play.Data());
    for (size_t frame = 0; frame < ringBytes / 4; ++frame)
        for (unsigned ch = 0; ch < 2; ++ch) data[frame * 2 + ch] = ToneSample(frame, ch);
    ASSERT_EQ(host.Run(kAsioRunStart), STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    Run(100);

    InterruptCounters counters = {};
    ASSERT_EQ(GetInterruptCounters(Adapter(), &counters), STATUS_SUCCESS);
    EXPECT_GT(counters.PlaybackInterrupts, 50u) << "the playback engine's periods are taken";
    EXPECT_GT(counters.DmaWork, 50u);
    EXPECT_NEAR(double(card_->controller().Capture(b.playback).Frames()), 100.0 * 48, 48.0 * 2)
        << "the engine the jack selects plays the stream";
    const USHORT engineBit = machine::card::BlockOf(b.playback).bit;
    const USHORT enabled = USHORT(card_->controller().PortRead(kRegIrqMask, 2));
    EXPECT_EQ(enabled & engineBit, engineBit) << "the engine's source is enabled while the stream runs";

    // Each source raised once more, by the outside world where it has one: the routine takes it
    // (a source it left latched would stop the machine with an interrupt storm). The DMA sources
    // come and go with their engines' periods; the others are enabled again once their work is
    // done.
    const USHORT kDmaSources =
        kIrqRecordA | kIrqRecordB | kIrqRecordC | kIrqSpdifPlay | kIrqMultiPlay | kIrqFrontPlay;
    for (USHORT bit = 1; bit != 0; bit = USHORT(bit << 1)) {
        if ((enabled & bit) == 0) continue;
        SCOPED_TRACE(testing::Message() << "source 0x" << std::hex << bit);
        if (bit == kIrqSpdifIn)
            card_->controller().SetSpdifInput(0, {true, 44100});
        else
            card_->controller().LatchStatus(bit);
        Run(30);
        EXPECT_FALSE(card_->controller().LineRaised());
        if ((bit & kDmaSources) == 0) {
            EXPECT_EQ(card_->controller().PortRead(kRegIrqMask, 2) & bit, bit) << "enabled again after its work";
        }
    }
    ASSERT_EQ(host.Run(kAsioRunStop), STATUS_SUCCESS);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, InterruptSources,
                         ::testing::Values(SourceBoard{"A", Engine::kFrontPlay}, SourceBoard{"D", Engine::kMultiPlay},
                                           SourceBoard{"H", Engine::kMultiPlay}, SourceBoard{"L", Engine::kMultiPlay}),
                         [](const auto &info) { return std::string(info.param.board); });

}  // namespace
}  // namespace miniportstest
