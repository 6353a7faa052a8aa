// The private request channel from user-mode processes on the booted card: identity, handshake,
// sessions with mapped rings, refused packets, handles, and clients that go away.
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "control_channels.h"
#include "control_router.h"
#include "excl_stream_support.h"
#include "klevra_control.h"
#include "klevra_ioctl.h"
#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/process.h"
#include "quor_system.h"
#include "request_client.h"
#include "request_channel.h"
#include "request_packets.h"
#include "shared_buffer.h"
#include "tone_channel.h"
#include "user_ks_client.h"

namespace miniportstest {
namespace {

const ULONG kToneChannel = 3;  // a slot no channel of the driver takes
const ULONG kToneRingFrames = 480;
const ULONG64 kDefaultKey = (ULONG64(kQuorDefaultKeyHigh) << 32) | kQuorDefaultKeyLow;

using Bytes = RequestBytes;

Bytes HandshakeData(LONG64 stamp, ULONG64 key) {
    Bytes data;
    PutAt<LONG64>(data, 0, stamp);
    PutAt<ULONG64>(data, 8, ULONG64(stamp) ^ key);
    return data;
}

// A render ring of 16-bit stereo at 48 kHz.
Bytes CreateDmaPayload(ULONG frames) {
    return RequestCreateDma(1, DmaFormatRecord{2, 48000, 4, 16, 1}, frames);
}

LONG64 Now() {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    return now.QuadPart;
}

// A user-mode client with a handle to the card's topology interface, on the tone channel.
struct Client : RequestClient {
    Client() { channel = kToneChannel; }

    NTSTATUS Identify(Bytes *reply = nullptr) {
        Bytes data(kQuorIdentityBytes, 0);
        std::memcpy(data.data(), kQuorTag, sizeof(kQuorTag));
        Bytes packet =
            RequestPacket(0, kRequestMessage, 0, kRequestWrite, RequestMessage(kQuorIdentity, kRequestRead, data));
        NTSTATUS status = Send(packet);
        if (reply != nullptr) *reply = packet;
        return status;
    }
    NTSTATUS Handshake(LONG64 stamp, ULONG64 key) {
        Bytes packet = RequestPacket(0, kRequestMessage, 0, kRequestWrite,
                                     RequestMessage(kQuorHandshake, kRequestWrite, HandshakeData(stamp, key)));
        return Send(packet);
    }
};

PREQUESTCHANNEL g_ToneChannel = nullptr;

// The tone channel goes with the driver's own handlers, before the router.
void ReleaseChannelsWithTone(CAnalogMiniport *Miniport) {
    if (g_ToneChannel != nullptr) g_ToneChannel->Release();
    g_ToneChannel = nullptr;
    RealReleaseAnalogControlChannels(Miniport);
}

class ControlRequests : public BootedCard {
protected:
    ~ControlRequests() override {
        for (Client &client : clients_) {
            if (client.handle != nullptr) km::io::UserClose(*client.process, client.handle);
        }
    }

    void BootWithToneChannel() {
        g_analogPieces.ReleaseControlChannels = ReleaseChannelsWithTone;
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        ASSERT_NE(Record()->ControlRouter, nullptr);
        PREQUESTROUTER router = nullptr;
        ASSERT_EQ(Record()->ControlRouter->QueryInterface(IID_IRequestRouter, reinterpret_cast<PVOID *>(&router)),
                  STATUS_SUCCESS);
        EXPECT_EQ(CreateToneChannel(&g_ToneChannel, router, kToneChannel, Record()->Timer), STATUS_SUCCESS);
        tone_ = g_ToneChannel;
        router->Release();
    }

    Client &OpenClient(const char *name) {
        clients_.reserve(8);
        Client &client = clients_.emplace_back();
        client.process = &machine::ProcessTable::Current().Create(name);
        client.handle = OpenCardTopology(*client.process);
        return client;
    }

    void AdvanceMs(uint64_t ms) { session_->Advance(ms * 1000000); }

    PREQUESTCHANNEL tone_ = nullptr;  // no reference of its own
    std::vector<Client> clients_;
};

TEST_F(ControlRequests, AClientIdentifiesTheDriverAndStreamsThroughAMappedRing) {
    BootWithToneChannel();
    Client &client = OpenClient("panel.exe");

    Bytes reply;
    ASSERT_EQ(client.Identify(&reply), STATUS_SUCCESS);
    const size_t data = sizeof(RequestPacketHeader) + sizeof(QuorDeviceMessage);
    EXPECT_EQ(std::memcmp(&reply[data], "QUOR", 4), 0);
    EXPECT_EQ(std::memcmp(&reply[data + 4], "\x01\x00\x00\x05", 4), 0);
    EXPECT_EQ(std::memcmp(&reply[data + 8], &DriverControlPropertySet, 16), 0);
    EXPECT_EQ(client.Handshake(Now(), kDefaultKey), STATUS_SUCCESS);

    Bytes activity = RequestPacket(0, kRequestMessage, 0, kRequestWrite,
                                   RequestMessage(kQuorActivity, kRequestRead, Bytes(4, 0xEE)));
    ASSERT_EQ(client.Send(activity), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(activity, data), 0u) << "no stream runs";

    const ULONG64 session = client.Open("tone");
    ASSERT_NE(session, 0u);
    EXPECT_EQ(client.Open("chime"), 0u) << "a name the channel does not serve";
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, CreateDmaPayload(kToneRingFrames)),
              STATUS_SUCCESS);
    ULONG frames = 0;
    volatile ULONG *ring = client.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(frames, kToneRingFrames);
    EXPECT_TRUE(client.process->OwnsView(const_cast<ULONG *>(ring)));
    EXPECT_EQ(client.Map(session), ring) << "mapped once";
    EXPECT_EQ(client.process->ViewCount(), 1u);
    EXPECT_EQ(ring[0], 0u);
    EXPECT_EQ(ring[1], 0u);

    Bytes state(4, 0);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestStopped);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestWrite, Bytes{2, 0, 0, 0}), STATUS_SUCCESS);
    AdvanceMs(10);
    EXPECT_EQ(ring[0], kToneRunningStatus);
    const ULONG first = ring[1];
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first % kToneFramesPerTick, 0u);
    AdvanceMs(4);
    EXPECT_NE(ring[1], first) << "the position moves while the stream runs";
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestRunning);

    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestWrite, Bytes{3, 0, 0, 0}), STATUS_SUCCESS);
    EXPECT_EQ(ring[0], 0u);
    const ULONG stopped = ring[1];
    AdvanceMs(10);
    EXPECT_EQ(ring[1], stopped);

    ASSERT_EQ(client.Command(session, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 0u) << "the ring is unmapped with its DMA object";
    EXPECT_EQ(client.Map(session), nullptr);
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, CreateDmaPayload(0)), STATUS_SUCCESS);
    ASSERT_NE(client.Map(session, &frames), nullptr);
    EXPECT_EQ(frames, 256u) << "the stream's default";
    ASSERT_EQ(client.Command(session, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 0u);
    EXPECT_EQ(ToneChannelSessions(tone_), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
}

// A ring is whole pages of its own, so a mapping shows the client nothing but its ring.
TEST_F(ControlRequests, AMappedRingSharesNoPageWithOtherKernelMemory) {
    BootWithToneChannel();
    Client &client = OpenClient("panel.exe");
    const ULONG64 session = client.Open("tone");
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, CreateDmaPayload(10)), STATUS_SUCCESS);
    volatile ULONG *ring = client.Map(session);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(uintptr_t(ring) % PAGE_SIZE, 0u);
    const volatile UCHAR *bytes = reinterpret_cast<const volatile UCHAR *>(ring);
    bool zero = true;
    for (ULONG i = 0; i < PAGE_SIZE; ++i) zero = zero && bytes[i] == 0;
    EXPECT_TRUE(zero) << "beyond the 48 ring bytes the page holds nothing but zeros";
}

// Every refusal: the status the packet's checker gives, no bytes back, and no change anywhere.
TEST_F(ControlRequests, MalformedPacketsAreRefusedAndChangeNothing) {
    BootWithToneChannel();
    Client &client = OpenClient("panel.exe");
    Client &other = OpenClient("other.exe");
    const ULONG64 session = client.Open("tone");
    ASSERT_NE(session, 0u);
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, CreateDmaPayload(kToneRingFrames)),
              STATUS_SUCCESS);
    volatile ULONG *ring = client.Map(session);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestWrite, Bytes{2, 0, 0, 0}), STATUS_SUCCESS);
    const ULONG64 foreign = other.Open("tone");
    ASSERT_NE(foreign, 0u);
    const ULONG64 stale = client.Open("tone");
    ASSERT_EQ(client.Command(stale, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);

    auto withLength = [](Bytes packet, ULONG payloadLength) {
        PutAt<ULONG>(packet, 20, payloadLength);
        return packet;
    };
    Bytes unterminated(kRequestSessionNameBytes, 'n');
    Bytes identity(kQuorIdentityBytes, 0);
    std::memcpy(identity.data(), "QUOR", 4);
    Bytes shortIdentity = RequestMessage(kQuorIdentity, kRequestRead, Bytes(identity.begin(), identity.end() - 1));
    Bytes wrongTag = RequestMessage(kQuorIdentity, kRequestRead, Bytes(kQuorIdentityBytes, 'X'));
    Bytes dataPastPayload = RequestMessage(kQuorIdentity, kRequestRead, identity);
    PutAt<ULONG>(dataPastPayload, 8, 200);

    struct Case {
        const char *name;
        Bytes packet;
        NTSTATUS status;
    } cases[] = {
        {"short header", Bytes(23, 0), STATUS_UNSUCCESSFUL},
        {"payload past the buffer", withLength(RequestPacket(kToneChannel, kRequestRunState, session, 1, {}), 1),
         STATUS_UNSUCCESSFUL},
        {"payload length that wraps", withLength(RequestPacket(kToneChannel, 36, session, 1, Bytes(16, 0)), 0xFFFFFFF0),
         STATUS_UNSUCCESSFUL},
        {"channel index 6", RequestPacket(6, kRequestRunState, session, 1, Bytes(4, 0)), STATUS_UNSUCCESSFUL},
        {"channel index far out", RequestPacket(0xFFFFFFFF, 0, 0, 2, Bytes(4, 0)), STATUS_UNSUCCESSFUL},
        {"channel without a handler", RequestPacket(2, kRequestRunState, session, 1, Bytes(4, 0)), STATUS_UNSUCCESSFUL},
        {"unknown session command", RequestPacket(kToneChannel, 99, session, 2, Bytes(4, 0)), STATUS_INVALID_PARAMETER},
        {"unnamed session", RequestPacket(kToneChannel, kRequestOpenSession, 0, 2, {}), STATUS_INVALID_PARAMETER},
        {"command on channel 0", RequestPacket(0, 1, 0, 2, RequestMessage(kQuorIdentity, 1, identity)),
         STATUS_INVALID_PARAMETER},
        {"read on channel 0", RequestPacket(0, 0, 0, 1, RequestMessage(kQuorIdentity, 1, identity)),
         STATUS_INVALID_PARAMETER},
        {"unknown message", RequestPacket(0, 0, 0, 2, RequestMessage(4, 1, identity)), STATUS_INVALID_PARAMETER},
        {"short identity", RequestPacket(0, 0, 0, 2, shortIdentity), STATUS_INVALID_PARAMETER},
        {"wrong tag", RequestPacket(0, 0, 0, 2, wrongTag), STATUS_INVALID_PARAMETER},
        {"message data past the payload", RequestPacket(0, 0, 0, 2, dataPastPayload), STATUS_INVALID_PARAMETER},
        {"foreign session", RequestPacket(kToneChannel, kRequestRunState, foreign, 2, Bytes{3, 0, 0, 0}),
         STATUS_INVALID_PARAMETER},
        {"foreign session closed", RequestPacket(kToneChannel, kRequestCloseSession, foreign, 2, {}),
         STATUS_INVALID_PARAMETER},
        {"stale session", RequestPacket(kToneChannel, kRequestGetBuffer, stale, 1, Bytes(16, 0)),
         STATUS_INVALID_PARAMETER},
        {"stale session closed again", RequestPacket(kToneChannel, kRequestCloseSession, stale, 2, {}),
         STATUS_INVALID_PARAMETER},
        {"zero session", RequestPacket(kToneChannel, kRequestRunState, 0, 2, Bytes{3, 0, 0, 0}),
         STATUS_INVALID_PARAMETER},
        {"session handle of another channel",
         RequestPacket(kToneChannel, 36, session ^ (ULONG64(7) << 48), 2, Bytes(4, 0)), STATUS_INVALID_PARAMETER},
        {"short session name", RequestPacket(kToneChannel, kRequestOpenNamedSession, 0, 2, Bytes(511, 0)),
         STATUS_INVALID_PARAMETER},
        {"session name without its end", RequestPacket(kToneChannel, kRequestOpenNamedSession, 0, 2, unterminated),
         STATUS_INVALID_PARAMETER},
        {"second DMA object", RequestPacket(kToneChannel, kRequestCreateDma, session, 2, CreateDmaPayload(16)),
         STATUS_INVALID_PARAMETER},
        {"map with the write direction", RequestPacket(kToneChannel, kRequestGetBuffer, session, 2, Bytes(16, 0)),
         STATUS_INVALID_PARAMETER},
        {"short map reply", RequestPacket(kToneChannel, kRequestGetBuffer, session, 1, Bytes(15, 0)),
         STATUS_INVALID_PARAMETER},
        {"empty run state", RequestPacket(kToneChannel, kRequestRunState, session, 2, {}), STATUS_INVALID_PARAMETER},
        {"empty message", RequestPacket(kToneChannel, kRequestMessage, session, 2, {}), STATUS_INVALID_PARAMETER},
    };

    const uint64_t blocks = km::pool::LiveBlocksTotal();
    const ULONG sessions = ToneChannelSessions(tone_);
    for (Case &c : cases) {
        const Bytes sent = c.packet;
        ULONG_PTR returned = 99;
        EXPECT_EQ(client.Send(c.packet, &returned), c.status) << c.name;
        EXPECT_EQ(returned, 0u) << c.name;
        EXPECT_EQ(c.packet, sent) << c.name << ": the client's buffer was written";
        EXPECT_EQ(km::pool::LiveBlocksTotal(), blocks) << c.name;
        EXPECT_EQ(ToneChannelSessions(tone_), sessions) << c.name;
        EXPECT_EQ(client.process->ViewCount(), 1u) << c.name;
        EXPECT_EQ(other.process->ViewCount(), 0u) << c.name;
        Bytes state(4, 0);
        EXPECT_EQ(client.Command(session, kRequestRunState, kRequestRead, &state), STATUS_SUCCESS);
        EXPECT_EQ(GetAt<ULONG>(state, 0), kRequestRunning) << c.name;
    }
    // The foreign session is still its owner's.
    EXPECT_EQ(other.Command(foreign, kRequestCreateDma, kRequestWrite, CreateDmaPayload(16)), STATUS_SUCCESS);
    EXPECT_EQ(tone_->IsSession(foreign, nullptr), STATUS_INVALID_PARAMETER);
}

// Handles are serial numbers: no kernel address, never the same twice, refused once closed.
TEST_F(ControlRequests, SessionHandlesAreOpaqueAndNeverReused) {
    BootWithToneChannel();
    Client &client = OpenClient("panel.exe");
    std::vector<ULONG64> handles;
    for (int i = 0; i < 4; ++i) {
        const ULONG64 handle = client.Open("tone");
        ASSERT_NE(handle, 0u);
        EXPECT_FALSE(km::pool::Contains(reinterpret_cast<const void *>(uintptr_t(handle)))) << std::hex << handle;
        for (ULONG64 earlier : handles) EXPECT_NE(handle, earlier);
        handles.push_back(handle);
        // Closed at once: the next session may take the same memory, never the same handle.
        if (i % 2 == 0) {
            ASSERT_EQ(client.Command(handle, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);
        }
    }
    EXPECT_EQ(client.Command(handles[0], kRequestQueryCaps, kRequestRead, Bytes(16, 0)), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(client.Command(handles[1], kRequestQueryCaps, kRequestRead, Bytes(16, 0)), STATUS_SUCCESS);
}

TEST_F(ControlRequests, TheHandshakeKeyIsASettingAndTheStampMustBeFresh) {
    const ULONG64 key = 0x0123456789ABCDEFull;
    Preset(u"QuorKeyLow", ULONG(key));
    Preset(u"QuorKeyHigh", ULONG(key >> 32));
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Client &client = OpenClient("panel.exe");
    const LONG64 now = Now();
    const LONG64 ms = 10000;
    struct Case {
        const char *name;
        LONG64 stamp;
        ULONG64 key;
        NTSTATUS status;
    } cases[] = {
        {"the installation's key", now, key, STATUS_SUCCESS},
        {"the default key", now, kDefaultKey, STATUS_INVALID_PARAMETER},
        {"a stamp 4 ms old", now - 4 * ms, key, STATUS_SUCCESS},
        {"a stamp 6 ms old", now - 6 * ms, key, STATUS_INVALID_PARAMETER},
        {"a stamp 1 ms ahead", now + ms, key, STATUS_INVALID_PARAMETER},
    };
    for (const Case &c : cases) EXPECT_EQ(client.Handshake(c.stamp, c.key), c.status) << c.name;
}

// The activity count adds up what every miniport reports of its streams.
TEST_F(ControlRequests, TheActivityCountFollowsThePlayingStreams) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Client &client = OpenClient("panel.exe");
    auto count = [&client]() {
        Bytes packet = RequestPacket(0, kRequestMessage, 0, kRequestWrite,
                                     RequestMessage(kQuorActivity, kRequestRead, Bytes(4, 0xEE)));
        EXPECT_EQ(client.Send(packet), STATUS_SUCCESS);
        return GetAt<ULONG>(packet, sizeof(RequestPacketHeader) + sizeof(QuorDeviceMessage));
    };
    EXPECT_EQ(count(), 0u);

    std::unique_ptr<pcsim::KsFilter> filter = OpenFilter(u"AA_Wave");
    ASSERT_NE(filter, nullptr);
    const ULONG renderPin = RenderPin(*filter);
    ASSERT_NE(renderPin, ULONG(-1));
    const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
    std::unique_ptr<pcsim::KsPin> pin;
    ASSERT_EQ(filter->OpenPin(renderPin, &f.DataFormat, &pin), STATUS_SUCCESS);
    ULONG pcm = 0, capture = 0, hardware = 0;
    ASSERT_EQ(Analog()->GetStreamState(&pcm, &capture, &hardware), STATUS_SUCCESS);
    EXPECT_EQ(pcm, 1u);
    EXPECT_EQ(count(), pcm + capture + hardware);
    pin.reset();
    EXPECT_EQ(count(), 0u);
}

TEST_F(ControlRequests, WithoutTheSystemObjectChannelZeroIsRefused) {
    Preset(u"QuorSys", 0);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Client &client = OpenClient("panel.exe");
    EXPECT_EQ(client.Identify(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(km::pool::LiveBlocks(kQuorSystemPoolTag), 0u);
}

// A process that ends with sessions open, one of them streaming through its mapped ring: the
// clean-up of its handle closes them in the process, before its address space goes.
TEST_F(ControlRequests, AProcessThatDiesWithSessionsOpenLeavesNothingBehind) {
    const uint64_t mark = km::pool::Mark();
    BootWithToneChannel();
    Client &dying = OpenClient("hooked.exe");
    Client &staying = OpenClient("panel.exe");
    const ULONG64 streaming = dying.Open("tone");
    ASSERT_NE(dying.Open("tone"), 0u);
    ASSERT_EQ(dying.Command(streaming, kRequestCreateDma, kRequestWrite, CreateDmaPayload(kToneRingFrames)),
              STATUS_SUCCESS);
    ASSERT_NE(dying.Map(streaming), nullptr);
    ASSERT_EQ(dying.Command(streaming, kRequestRunState, kRequestWrite, Bytes{2, 0, 0, 0}), STATUS_SUCCESS);
    const ULONG64 kept = staying.Open("tone");
    ASSERT_EQ(staying.Command(kept, kRequestCreateDma, kRequestWrite, CreateDmaPayload(64)), STATUS_SUCCESS);
    volatile ULONG *keptRing = staying.Map(kept);
    ASSERT_NE(keptRing, nullptr);
    AdvanceMs(6);

    machine::ProcessTable::Current().End(*dying.process);
    dying.handle = nullptr;
    EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>()) << "no view was left mapped";
    EXPECT_EQ(ToneChannelSessions(tone_), 1u);
    EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 2u) << "one buffer object and its block";
    EXPECT_EQ(staying.Map(kept), keptRing) << "the other client's session lives on";
    AdvanceMs(6);

    ASSERT_EQ(km::io::UserClose(*staying.process, staying.handle), STATUS_SUCCESS);
    staying.handle = nullptr;
    EXPECT_EQ(staying.process->ViewCount(), 0u);
    EXPECT_EQ(ToneChannelSessions(tone_), 0u);
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>());
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

// Sessions are bounded per process and per channel, as event registrations are: a flood of opens
// through one handle ends at the process's bound on each request channel, another process still
// opens its own up to the channel's bound, and the flood's sessions go with its handle.
TEST_F(ControlRequests, SessionsAreBoundedPerProcessAndPerChannel) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    const std::u16string wave = CardFilterPath(u"AA_Wave");
    const std::string waveName(wave.begin(), wave.end());
    struct Channel {
        ULONG index;
        std::string name;
    };
    const Channel channels[] = {
        {kExclStreamChannel, "exclusive"}, {kHookChannel, waveName}, {kHookSecondChannel, waveName}};
    const uint64_t before = km::pool::LiveBlocks(kRequestSessionNodePoolTag);
    Client &flood = OpenClient("flood.exe");
    for (const Channel &c : channels) {
        ULONG accepted = 0;
        for (int i = 0; i < 2000; ++i) accepted += flood.OpenOn(c.index, c.name) != 0 ? 1 : 0;
        EXPECT_EQ(accepted, kMaxRequestSessionsPerProcess) << "channel " << c.index;
        Bytes packet = RequestPacket(c.index, kRequestOpenNamedSession, 0, kRequestWrite, RequestSessionName(c.name));
        ULONG_PTR returned = 99;
        EXPECT_EQ(flood.Send(packet, &returned), STATUS_INSUFFICIENT_RESOURCES) << "channel " << c.index;
        EXPECT_EQ(returned, 0u);
    }
    EXPECT_EQ(km::pool::LiveBlocks(kRequestSessionNodePoolTag) - before, 3 * kMaxRequestSessionsPerProcess);

    // Another process fills the exclusive channel up to its bound; a third finds it full.
    ULONG others = 0;
    for (const char *name : {"other.exe", "third.exe"}) {
        Client &other = OpenClient(name);
        for (ULONG i = 0; i < kMaxRequestSessionsPerProcess; ++i)
            others += other.OpenOn(kExclStreamChannel, "exclusive") != 0 ? 1 : 0;
    }
    EXPECT_EQ(kMaxRequestSessionsPerProcess + others, kMaxRequestSessionsPerChannel);

    ASSERT_EQ(km::io::UserClose(*flood.process, flood.handle), STATUS_SUCCESS);
    flood.handle = nullptr;
    EXPECT_EQ(km::pool::LiveBlocks(kRequestSessionNodePoolTag) - before, others) << "the flood's sessions are gone";
    EXPECT_NE(clients_.back().OpenOn(kExclStreamChannel, "exclusive"), 0u) << "and their room is free again";
}

// At device removal the router closes every session; a ring is unmapped in its client's process,
// not in the thread's.
TEST_F(ControlRequests, ClosingAllSessionsUnmapsEachRingInItsOwnProcess) {
    BootWithToneChannel();
    Client &client = OpenClient("panel.exe");
    const ULONG64 session = client.Open("tone");
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, CreateDmaPayload(64)), STATUS_SUCCESS);
    ASSERT_NE(client.Map(session), nullptr);
    ASSERT_EQ(client.Command(session, kRequestRunState, kRequestWrite, Bytes{2, 0, 0, 0}), STATUS_SUCCESS);

    PREQUESTHANDLER router = Record()->ControlRouter;
    router->AddRef();
    EXPECT_EQ(router->Close(), STATUS_SUCCESS);
    router->Release();
    EXPECT_EQ(client.process->ViewCount(), 0u);
    EXPECT_EQ(ToneChannelSessions(tone_), 0u);
    EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>());
    EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u);
    // The channels stay registered and open new sessions.
    EXPECT_EQ(client.Command(session, kRequestQueryCaps, kRequestRead, Bytes(16, 0)), STATUS_INVALID_PARAMETER);
    EXPECT_NE(client.Open("tone"), 0u);
    Bytes reply;
    EXPECT_EQ(client.Identify(&reply), STATUS_SUCCESS);
}

}  // namespace
}  // namespace miniportstest
