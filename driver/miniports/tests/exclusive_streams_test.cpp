// Exclusive streams from a user-mode process on the started driver: a session on request channel
// 5, its capability words, one DMA object with its format, the ring mapped into the client, and the
// ring's data reaching the card's output the configured latency ahead of the play position, packed
// 24-bit samples as 32-bit containers. Refused formats, the capture direction, and a client that
// goes away.
#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <vector>

#include "booted_card_fixture.h"
#include "excl_stream_support.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "machine/fault_log.h"
#include "periodic_timer.h"
#include "request_client.h"
#include "shared_buffer.h"
#include "user_ks_client.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using machine::card::Engine;
using machine::card::PcmCapture;
using Bytes = RequestBytes;

const DmaFormatRecord kStereo16 = {2, 48000, 4, 16, WAVE_FORMAT_PCM};
const DmaFormatRecord kStereo24 = {2, 48000, 6, 24, WAVE_FORMAT_PCM};
const ULONG kRender = 1;
const ULONG kCapture = 0;

class ExclusiveStreams : public BootedCard {
protected:
    ~ExclusiveStreams() override {
        for (RequestClient &client : clients_) {
            if (client.handle != nullptr) km::io::UserClose(*client.process, client.handle);
        }
    }

    void Start() { ASSERT_EQ(Boot(), STATUS_SUCCESS); }
    RequestClient &Client(const char *name) {
        clients_.reserve(8);
        return clients_.emplace_back(StartRequestClient(name, CardFilterPath(u"AA_Topology"), kExclStreamChannel));
    }
    // A session of the client, 0 when refused.
    static ULONG64 Session(RequestClient &client) { return client.Open("exclusive"); }
    static NTSTATUS CreateDma(RequestClient &client, ULONG64 session, ULONG kind, DmaFormatRecord format,
                              ULONG frames = 0) {
        return client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(kind, format, frames));
    }
    // The ring's data as the client sees it.
    static volatile UCHAR *Data(volatile ULONG *ring) {
        return reinterpret_cast<volatile UCHAR *>(ring) + kSharedBufferHeaderBytes;
    }
    ULONG FreeTimerSlots() {
        PPERIODICTIMER timer = nullptr;
        EXPECT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)),
                  STATUS_SUCCESS);
        const size_t slots = FreeSlots(timer);
        timer->Release();
        return ULONG(slots);
    }

    std::vector<RequestClient> clients_;
};

// The value of frame f, channel c, that the tests write into rings: never zero.
int32_t Pattern(ULONG f, ULONG c) {
    const int32_t v = int32_t((f * 37 + 11) % 20000) + 1;
    return c == 0 ? v * 97 : -v * 89;
}

// Fills a ring of frames with the pattern in 16-bit samples or packed 24-bit ones.
void FillRing(volatile UCHAR *data, ULONG frames, ULONG bits) {
    const ULONG width = bits / 8;
    for (ULONG f = 0; f < frames; ++f) {
        for (ULONG c = 0; c < 2; ++c) {
            const int32_t v = bits == 16 ? int32_t(int16_t(Pattern(f, c) / 97)) : Pattern(f, c);
            for (ULONG b = 0; b < width; ++b) data[(f * 2 + c) * width + b] = UCHAR(uint32_t(v) >> (8 * b));
        }
    }
}

// What the engine played of the pattern's frame f, channel c: 32-bit left-justified.
int32_t Played(ULONG f, ULONG c, ULONG bits) {
    if (bits == 16) return int32_t(uint32_t(int32_t(int16_t(Pattern(f, c) / 97))) << 16);
    // A packed 24-bit sample in a 32-bit container {0, b0, b1, b2}.
    return int32_t(uint32_t(Pattern(f, c)) << 8);
}

size_t LeadingSilence(const PcmCapture &played) {
    size_t frame = 0;
    while (frame < played.Frames() && played.samples[2 * frame] == 0 && played.samples[2 * frame + 1] == 0) ++frame;
    return frame;
}

// Frames from `from` on that hold the ring's frames in order, the ring read round and round.
size_t RingFramesPlayed(const PcmCapture &played, size_t from, ULONG ringFrames, ULONG bits) {
    size_t n = 0;
    for (size_t f = from; f < played.Frames(); ++f, ++n) {
        const ULONG r = ULONG(n % ringFrames);
        if (played.samples[2 * f] != Played(r, 0, bits) || played.samples[2 * f + 1] != Played(r, 1, bits)) break;
    }
    return n;
}

TEST_F(ExclusiveStreams, ASessionAnswersTheCapabilityWordsOfEachDirection) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_NE(session, 0u);
    struct Case {
        ULONG kind;
        ULONG words[3];
    } cases[] = {{kCapture, {0x78, 0x03, 0x17}}, {kRender, {0x7F, 0x1F, 0x17}}, {7, {0x7F, 0x1F, 0x17}}};
    for (const Case &c : cases) {
        Bytes payload(16, 0xEE);
        PutAt<ULONG>(payload, 0, c.kind);
        ASSERT_EQ(client.Command(session, kRequestQueryCaps, kRequestRead, &payload), STATUS_SUCCESS) << c.kind;
        for (ULONG i = 0; i < 3; ++i) EXPECT_EQ(GetAt<ULONG>(payload, 4 * (i + 1)), c.words[i]) << c.kind;
    }
    Bytes message(4, 0);
    EXPECT_EQ(client.Command(session, kRequestMessage, kRequestWrite, &message), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(client.Command(session, kRequestOpenSession, kRequestWrite), STATUS_INVALID_PARAMETER)
        << "sessions are opened by command 18 only";
}

// Formats command 33 refuses: nothing is made and the channel stays free for the next request.
TEST_F(ExclusiveStreams, RefusedFormatsLeaveNoDmaObjectAndNoChannelBehind) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_NE(session, 0u);
    auto with = [](DmaFormatRecord f, void (*change)(DmaFormatRecord &)) {
        change(f);
        return f;
    };
    struct Case {
        const char *name;
        DmaFormatRecord format;
        ULONG frames;
        NTSTATUS status;
    } cases[] = {
        {"IEEE float tag", with(kStereo16, [](DmaFormatRecord &f) { f.FormatTag = 3; }), 0, STATUS_INVALID_PARAMETER},
        {"AC-3 tag", with(kStereo16, [](DmaFormatRecord &f) { f.FormatTag = 0x92; }), 0, STATUS_INVALID_PARAMETER},
        {"no channels", with(kStereo16, [](DmaFormatRecord &f) { f.Channels = 0; }), 0, STATUS_UNSUCCESSFUL},
        {"no rate", with(kStereo16, [](DmaFormatRecord &f) { f.SamplesPerSecond = 0; }), 0, STATUS_UNSUCCESSFUL},
        {"no block align", with(kStereo16, [](DmaFormatRecord &f) { f.BlockAlign = 0; }), 0, STATUS_UNSUCCESSFUL},
        // Numbers that do not fit a wave format, or sizes that would wrap.
        {"channels past 16 bits", with(kStereo16, [](DmaFormatRecord &f) { f.Channels = 0x10002; }), 0,
         STATUS_INVALID_PARAMETER},
        {"block align past 16 bits", with(kStereo16, [](DmaFormatRecord &f) { f.BlockAlign = 0x10004; }), 0,
         STATUS_INVALID_PARAMETER},
        {"ring that wraps 32 bits", kStereo24, 0x80000000u, STATUS_INSUFFICIENT_RESOURCES},
        {"rate too high for a buffer", with(kStereo16, [](DmaFormatRecord &f) { f.SamplesPerSecond = 0x40000000; }),
         0, STATUS_INSUFFICIENT_RESOURCES},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CreateDma(client, session, kRender, c.format, c.frames), c.status) << c.name;
        EXPECT_EQ(client.Map(session), nullptr) << c.name << ": no DMA object";
        EXPECT_EQ(km::pool::LiveBlocks(kExclStreamDmaPoolTag), 0u) << c.name;
        EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u) << c.name;
    }
    DmaFormatRecord extensible = kStereo16;
    extensible.FormatTag = 0xFFFE;
    EXPECT_EQ(CreateDma(client, session, kRender, extensible), STATUS_SUCCESS) << "the channel is free";
}

TEST_F(ExclusiveStreams, TheRingHoldsThePeriodUnlessTheClientAsksForASize) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_NE(session, 0u);
    struct Case {
        const char *name;
        DmaFormatRecord format;
        ULONG frames;
        ULONG ringFrames;
    } cases[] = {
        {"48 kHz default", kStereo16, 0, 2048},
        {"96 kHz default", {2, 96000, 4, 16, 1}, 0, 4096},
        {"192 kHz default", {2, 192000, 4, 16, 1}, 0, 8192},
        {"44.1 kHz default", {2, 44100, 4, 16, 1}, 0, 2048},
        {"asked for", kStereo24, 1000, 1000},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(CreateDma(client, session, kRender, c.format, c.frames), STATUS_SUCCESS) << c.name;
        ULONG frames = 0;
        volatile ULONG *ring = client.Map(session, &frames);
        ASSERT_NE(ring, nullptr) << c.name;
        EXPECT_EQ(frames, c.ringFrames) << c.name;
        EXPECT_TRUE(client.process->OwnsView(const_cast<ULONG *>(ring))) << c.name;
        // The last byte of the ring is the client's to write, in client block align.
        Data(ring)[c.ringFrames * c.format.BlockAlign - 1] = 0x5A;
        EXPECT_EQ(client.Map(session), ring) << c.name << ": mapped once";
        ASSERT_EQ(client.Command(session, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS) << c.name;
        EXPECT_EQ(client.process->ViewCount(), 0u) << c.name;
    }
}

struct LatencyCase {
    const char *name;
    LONG latency;  // "Latency" in ms; -1: not set
    DmaFormatRecord format;
    size_t silence;  // frames of the hardware buffer's initial silence
};

class ExclusiveLatency : public ExclusiveStreams, public ::testing::WithParamInterface<LatencyCase> {};

// The ring's data goes into the hardware buffer the latency ahead of the play position: the first
// frames played are the buffer's initial silence, then the ring, read round and round.
TEST_P(ExclusiveLatency, TheRingReachesTheCardTheLatencyAheadOfThePlayPosition) {
    const LatencyCase &c = GetParam();
    if (c.latency >= 0) Preset(u"Latency", ULONG(c.latency));
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_EQ(CreateDma(client, session, kRender, c.format), STATUS_SUCCESS);
    ULONG frames = 0;
    volatile ULONG *ring = client.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    FillRing(Data(ring), frames, c.format.BitsPerSample);
    card_->controller().ClearCaptures();
    const ULONG idle = FreeTimerSlots();
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    EXPECT_EQ(FreeTimerSlots(), idle - 1);
    scheduler_.Advance(150 * kMillisecond);

    const PcmCapture played = card_->controller().Capture(Engine::kMultiPlay);
    ASSERT_EQ(played.rate, c.format.SamplesPerSecond);
    EXPECT_EQ(played.channels, 2u);
    EXPECT_EQ(played.container_bits, c.format.BitsPerSample == 24 ? 32u : 16u);
    ASSERT_GT(played.Frames(), c.silence + frames);
    EXPECT_EQ(LeadingSilence(played), c.silence);
    EXPECT_EQ(RingFramesPlayed(played, c.silence, frames, c.format.BitsPerSample), played.Frames() - c.silence);
    // The position word follows the read offset.
    const ULONG position = ring[1];
    EXPECT_LT(position, frames);
    scheduler_.Advance(4 * kMillisecond);
    EXPECT_NE(ring[1], position);
}

INSTANTIATE_TEST_SUITE_P(
    Latencies, ExclusiveLatency,
    ::testing::Values(LatencyCase{"Default20ms", -1, kStereo16, 960}, LatencyCase{"Set10ms", 10, kStereo16, 480},
                      LatencyCase{"Packed24BitIn32BitContainers", -1, kStereo24, 960},
                      // Without latency the first writes land behind the play position: they are
                      // heard one buffer (2048 frames) later.
                      LatencyCase{"NoLatency", 0, kStereo16, 2048}),
    [](const ::testing::TestParamInfo<LatencyCase> &info) { return std::string(info.param.name); });

// A client whose address space has no room for the ring: the mapping's raise comes back as the
// request's status and nothing is mapped; the buffer stays unmapped, so the next request maps it,
// and the ring plays.
TEST_F(ExclusiveStreams, ARingTheClientHasNoRoomForIsRefusedWithTheRaisedStatusAndMapsLater) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_EQ(CreateDma(client, session, kRender, kStereo16, 3000), STATUS_SUCCESS);
    km::mm::FailUserMappings(1, STATUS_COMMITMENT_LIMIT);
    Bytes reply(kRequestGetBufferBytes, 0);
    EXPECT_EQ(client.Command(session, kRequestGetBuffer, kRequestRead, &reply), STATUS_COMMITMENT_LIMIT);
    EXPECT_EQ(km::mm::RaisedUserMappings(), 1u) << "the mapping raised";
    EXPECT_EQ(GetAt<ULONG64>(reply, 8), 0u);
    EXPECT_EQ(client.process->ViewCount(), 0u);

    ULONG frames = 0;
    volatile ULONG *ring = client.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(client.process->ViewCount(), 1u);
    FillRing(Data(ring), frames, 16);
    card_->controller().ClearCaptures();
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(100 * kMillisecond);
    const PcmCapture played = card_->controller().Capture(Engine::kMultiPlay);
    ASSERT_GT(played.Frames(), 960u + frames);
    EXPECT_EQ(RingFramesPlayed(played, 960, frames, 16), played.Frames() - 960);
    ASSERT_EQ(client.Command(session, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

// Stop silences the card, gives the timer slot back and rewinds the ring; a new run starts again at
// the ring's first frame.
TEST_F(ExclusiveStreams, StopRewindsTheRingAndRunStartsAgainAtItsFirstFrame) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_EQ(CreateDma(client, session, kRender, kStereo16, 3000), STATUS_SUCCESS);
    ULONG frames = 0;
    volatile ULONG *ring = client.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    FillRing(Data(ring), frames, 16);
    const ULONG idle = FreeTimerSlots();
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(40 * kMillisecond);
    EXPECT_NE(ring[1], 0u);
    ASSERT_EQ(client.Run(session, false), STATUS_SUCCESS);
    EXPECT_EQ(ring[1], 0u);
    EXPECT_EQ(FreeTimerSlots(), idle);
    Bytes state(4, 0);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestStopped);
    card_->controller().ClearCaptures();
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(card_->controller().Capture(Engine::kMultiPlay).Frames(), 0u) << "the engine stopped";

    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(100 * kMillisecond);
    const PcmCapture played = card_->controller().Capture(Engine::kMultiPlay);
    EXPECT_EQ(LeadingSilence(played), 960u);
    EXPECT_EQ(RingFramesPlayed(played, 960, frames, 16), played.Frames() - 960);
}

// With every timer slot taken nothing would move the ring: the run is refused and the engine stays
// still; once a slot is free the run succeeds.
TEST_F(ExclusiveStreams, ARunWithoutATimerSlotIsRefused) {
    Start();
    RequestClient &client = Client("player.exe");
    const ULONG64 session = Session(client);
    ASSERT_EQ(CreateDma(client, session, kRender, kStereo16), STATUS_SUCCESS);
    ASSERT_NE(client.Map(session), nullptr);
    PPERIODICTIMER timer = nullptr;
    ASSERT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)), STATUS_SUCCESS);
    PeriodicTimerEntry entry = {0, nullptr, [](PVOID, PVOID, PVOID) { return STATUS_SUCCESS; }};
    std::vector<ULONG> taken(FreeTimerSlots());
    for (ULONG &index : taken) ASSERT_EQ(timer->RegisterCallback(&entry, &index), STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    EXPECT_EQ(client.Run(session, true), STATUS_INVALID_PARAMETER);
    Bytes state(4, 0);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestStopped);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(card_->controller().Capture(Engine::kMultiPlay).Frames(), 0u);
    for (ULONG index : taken) timer->UnregisterCallback(index);
    timer->Release();
    EXPECT_EQ(client.Run(session, true), STATUS_SUCCESS);
}

// The capture direction opens a capture channel and runs it; only one client has it at a time.
TEST_F(ExclusiveStreams, ACaptureObjectHoldsTheCaptureChannelWhileItLives) {
    Start();
    RequestClient &first = Client("recorder.exe");
    RequestClient &second = Client("other.exe");
    const ULONG64 a = Session(first);
    const ULONG64 b = Session(second);
    ASSERT_EQ(CreateDma(first, a, kCapture, kStereo16), STATUS_SUCCESS);
    ASSERT_NE(first.Map(a), nullptr);
    ASSERT_EQ(first.Run(a, true), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);
    Bytes state(4, 0);
    ASSERT_EQ(first.Command(a, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestRunning);
    EXPECT_EQ(CreateDma(second, b, kCapture, kStereo16), STATUS_UNSUCCESSFUL) << "the channel is busy";
    EXPECT_EQ(CreateDma(second, b, kRender, kStereo16), STATUS_SUCCESS) << "playback is another channel";
    ASSERT_EQ(first.Command(a, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS);
    ASSERT_EQ(second.Command(b, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(CreateDma(second, b, kCapture, kStereo16), STATUS_SUCCESS);
}

// A client that ends while it plays: the clean-up of its handle closes its session in its own
// process, the engine stops, and the channel is free for the next client. Closing at device
// removal ends a session that still plays; then nothing is left.
TEST_F(ExclusiveStreams, AClientThatEndsWhilePlayingLeavesNothingBehind) {
    const uint64_t mark = km::pool::Mark();
    Start();
    const ULONG idle = FreeTimerSlots();
    RequestClient &dying = Client("player.exe");
    const ULONG64 session = Session(dying);
    ASSERT_EQ(CreateDma(dying, session, kRender, kStereo24), STATUS_SUCCESS);
    ULONG frames = 0;
    volatile ULONG *ring = dying.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    FillRing(Data(ring), frames, 24);
    ASSERT_EQ(dying.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(30 * kMillisecond);
    EXPECT_GT(card_->controller().Capture(Engine::kMultiPlay).Frames(), 0u);

    machine::ProcessTable::Current().End(*dying.process);
    dying.handle = nullptr;
    EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>()) << "no view was left mapped";
    EXPECT_EQ(FreeTimerSlots(), idle);
    for (ULONG tag : {kExclStreamSessionPoolTag, kExclStreamDmaPoolTag, kSharedBufferPoolTag})
        EXPECT_EQ(km::pool::LiveBlocks(tag), 0u) << std::hex << tag;
    card_->controller().ClearCaptures();
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(card_->controller().Capture(Engine::kMultiPlay).Frames(), 0u) << "the engine stopped";

    RequestClient &next = Client("next.exe");
    const ULONG64 again = Session(next);
    ASSERT_EQ(CreateDma(next, again, kRender, kStereo16), STATUS_SUCCESS);
    ASSERT_NE(next.Map(again), nullptr);
    ASSERT_EQ(next.Run(again, true), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);

    // Device removal closes the sessions that are still open, each ring in its client's process.
    PREQUESTHANDLER router = Record()->ControlRouter;
    router->AddRef();
    EXPECT_EQ(router->Close(), STATUS_SUCCESS);
    router->Release();
    EXPECT_EQ(next.process->ViewCount(), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kExclStreamDmaPoolTag), 0u);
    EXPECT_EQ(FreeTimerSlots(), idle);
    ASSERT_EQ(km::io::UserClose(*next.process, next.handle), STATUS_SUCCESS);
    next.handle = nullptr;
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>());
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

TEST_F(ExclusiveStreams, WithExclStreamSupportZeroChannelFiveHasNoHandler) {
    Preset(u"ExclStreamSupport", 0);
    Start();
    RequestClient &client = Client("player.exe");
    NTSTATUS status = STATUS_SUCCESS;
    EXPECT_EQ(client.Open("exclusive", &status), 0u);
    EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(km::pool::LiveBlocks(kExclStreamSupportPoolTag), 0u);
}

}  // namespace
}  // namespace miniportstest
