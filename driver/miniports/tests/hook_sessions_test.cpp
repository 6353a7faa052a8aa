// Hooked applications on the booted card: a user-mode process opens hook sessions named after the
// device interface it opened, plays PCM through a mapped ring into the engine with its buffer's
// volume, frequency and pan, steers 3-D and EAX parameters, records from the card into a mapped
// ring, and goes away without closing. The Windows mixer's Wave line reaches every hooked buffer
// through control item 110.
#include <ks.h>
#include <ksmedia.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "buffer_property_handler.h"
#include "hook_streams.h"
#include "hook_support.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "machine/fault_log.h"
#include "request_client.h"
#include "shared_buffer.h"
#include "signal_measure.h"
#include "user_ks_client.h"
#include "played_channel.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using Bytes = RequestBytes;

constexpr double kToneHz = 500.0;
constexpr double kAmplitude = 12000.0;
constexpr ULONG kRingFrames = 4800;  // 50 periods of the tone: the ring plays it for ever
const DmaFormatRecord kStereo48k = {2, 48000, 4, 16, WAVE_FORMAT_PCM};

std::string Narrow(const std::u16string &text) {
    return std::string(text.begin(), text.end());
}

Bytes Words(std::initializer_list<ULONG> words) {
    Bytes bytes;
    for (ULONG w : words) PutAt(bytes, bytes.size(), w);
    return bytes;
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes bytes;
    for (float v : values) PutAt(bytes, bytes.size(), v);
    return bytes;
}

class HookSessions : public BootedCard {
protected:
    ~HookSessions() override {
        for (RequestClient &client : clients_) {
            if (client.handle != nullptr) km::io::UserClose(*client.process, client.handle);
        }
    }

    void Start() {
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", 16);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
    }
    // A process with the card's analog wave filter open, on the hook channel.
    RequestClient &Client(const char *name, ULONG channel = kHookChannel) {
        clients_.reserve(8);
        return clients_.emplace_back(StartRequestClient(name, CardFilterPath(u"AA_Wave"), channel));
    }
    static std::string WavePath() { return Narrow(CardFilterPath(u"AA_Wave")); }

    // A render session with its ring mapped: init (4 bytes: flags), create, map.
    ULONG64 RenderSession(RequestClient &client, ULONG flags, volatile ULONG **ring, ULONG frames = kRingFrames) {
        const ULONG64 session = client.Open(WavePath());
        EXPECT_NE(session, 0u);
        EXPECT_EQ(client.Message(session, kHookInit, kHookOpWrite, Words({flags})), STATUS_SUCCESS);
        EXPECT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(1, kStereo48k, frames)),
                  STATUS_SUCCESS);
        *ring = client.Map(session);
        EXPECT_NE(*ring, nullptr);
        return session;
    }
    // The tone on both channels of the ring, written through the client's view.
    static void FillTone(volatile ULONG *ring, ULONG frames) {
        volatile SHORT *samples = reinterpret_cast<volatile SHORT *>(ring + 2);
        for (ULONG i = 0; i < frames; ++i) {
            const SHORT s = SHORT(std::lround(kAmplitude * std::sin(2 * testnodes::kPi * kToneHz * i / 48000.0)));
            samples[2 * i] = s;
            samples[2 * i + 1] = s;
        }
    }
    // The card's front left and right outputs over the last 100 ms of ms played: amplitude at hz.
    void Listen(ULONG ms, double hz, double *left, double *right) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        const std::vector<int> l = testnodes::PlayedChannel(played, 0), r = testnodes::PlayedChannel(played, 1);
        ASSERT_GT(l.size(), 4800u);
        *left = testnodes::Amplitude(l, hz, played.rate, l.size() - 4800, l.size());
        *right = testnodes::Amplitude(r, hz, played.rate, r.size() - 4800, r.size());
    }

    std::vector<RequestClient> clients_;
};

double Db(double ratio) {
    return 20 * std::log10(ratio);
}

// The path the client opened names this card's analog device (wave or topology); anything that
// is not a path of this card's allowed devices is refused.
TEST_F(HookSessions, SessionNamesAreMatchedAgainstTheCardsIds) {
    Start();
    RequestClient &client = Client("game.exe");
    const std::string wave = WavePath();
    const std::string topology = Narrow(CardFilterPath(u"AA_Topology"));
    ASSERT_FALSE(wave.empty());
    std::string otherCard = wave;
    const size_t instance = otherCard.find("2E5A1B3C&0&");
    ASSERT_NE(instance, std::string::npos) << wave;
    otherCard.replace(instance + 11, 4, "0018");
    std::string upper = wave;
    for (char &c : upper) c = char(std::toupper(c));
    struct Case {
        const char *what;
        std::string name;
        bool opens;
    } cases[] = {
        {"the wave path the client opened", wave, true},
        {"the analog topology path", topology, true},
        {"the same path in capitals", upper, true},
        {"another card's instance", otherCard, false},
        {"no subdevice name", wave.substr(0, wave.rfind('\\')), false},
        {"a subdevice the card does not have", wave.substr(0, wave.rfind('\\')) + "\\CP_Wave", false},
        {"a plain name", "tone", false},
    };
    for (const Case &c : cases) {
        NTSTATUS status = STATUS_SUCCESS;
        const ULONG64 session = client.Open(c.name, &status);
        EXPECT_EQ(session != 0, c.opens) << c.what << ": " << c.name;
        if (!c.opens) {
            EXPECT_EQ(status, STATUS_INVALID_PARAMETER) << c.what;
        }
    }
    // The second hook channel serves the same protocol.
    RequestClient &second = Client("game.exe", kHookSecondChannel);
    EXPECT_NE(second.Open(wave), 0u);
}

TEST_F(HookSessions, HookOnPortZeroRefusesEveryName) {
    Preset(u"HookOnPort", 0);
    Start();
    RequestClient &client = Client("game.exe");
    NTSTATUS status = STATUS_SUCCESS;
    EXPECT_EQ(client.Open(WavePath(), &status), 0u);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER);
}

// The messages of a session before and after its DMA object, as a hooked program sends them.
TEST_F(HookSessions, MessagesAnswerOrRefuseByTheSessionsState) {
    Start();
    RequestClient &client = Client("game.exe");
    const ULONG64 session = client.Open(WavePath());
    ASSERT_NE(session, 0u);

    Bytes version(4, 0);
    ASSERT_EQ(client.Message(session, kHookVersion, kHookOpRead, &version), STATUS_SUCCESS);
    EXPECT_EQ(version, (Bytes{1, 0, 0, 8}));
    Bytes caps = Words({0, 0, 0, 0});
    ASSERT_EQ(client.Command(session, kRequestQueryCaps, kRequestRead, &caps), STATUS_SUCCESS);
    EXPECT_EQ(caps, Words({0, 0x78, 0x03, 0x06}));
    caps = Words({1, 0, 0, 0});
    ASSERT_EQ(client.Command(session, kRequestQueryCaps, kRequestRead, &caps), STATUS_SUCCESS);
    EXPECT_EQ(caps, Words({1, 0x7F, 0x1F, 0x17}));

    // The hook switch on a fresh installation: on, and now stored.
    EXPECT_FALSE(Setting(u"HsSwitch").has_value());
    Bytes hookSwitch(4, 0xEE);
    ASSERT_EQ(client.Message(session, kHookSwitch, kHookOpRead, &hookSwitch), STATUS_SUCCESS);
    EXPECT_EQ(hookSwitch, Words({1}));
    ASSERT_TRUE(Setting(u"HsSwitch").has_value());
    EXPECT_EQ(Setting(u"HsSwitch")->data, Words({1}));
    ASSERT_EQ(client.Message(session, kHookSwitch, kHookOpWrite, Words({0})), STATUS_SUCCESS);
    EXPECT_EQ(Setting(u"HsSwitch")->data, Words({0}));

    struct Case {
        const char *what;
        ULONG id;
        ULONG op;
        Bytes data;
    } beforeDma[] = {
        {"volume before a stream", kHookVolume, kHookOpWrite, Words({0})},
        {"frequency before a stream", kHookFrequency, kHookOpRead, Words({0})},
        {"3-D position before a stream", 273, kHookOpWrite, Floats({0, 0, 1})},
        {"commit before a stream", kHookCommit, kHookOpWrite, {}},
        {"version written", kHookVersion, kHookOpWrite, Words({0})},
        {"short init", kHookInit, kHookOpWrite, Bytes(3, 0)},
        {"unknown id", 300, kHookOpRead, Words({0})},
    };
    for (Case &c : beforeDma) EXPECT_EQ(client.Message(session, c.id, c.op, c.data), STATUS_INVALID_PARAMETER) << c.what;

    // A 3-D session takes neither a capture ring nor a compressed one.
    ASSERT_EQ(client.Message(session, kHookInit, kHookOpWrite, Words({kHookInit3D})), STATUS_SUCCESS);
    EXPECT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(0, kStereo48k, 0)),
              STATUS_INVALID_PARAMETER);
    DmaFormatRecord ac3 = kStereo48k;
    ac3.FormatTag = 0x92;
    EXPECT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(1, ac3, 0)),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(1, kStereo48k, 0x40000000)),
              STATUS_INVALID_PARAMETER)
        << "a frame count whose ring size would wrap";
    // An extensible client format plays as the PCM it describes.
    DmaFormatRecord extensible = kStereo48k;
    extensible.FormatTag = WAVE_FORMAT_EXTENSIBLE;
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(1, extensible, 0)),
              STATUS_SUCCESS);
    ULONG frames = 0;
    ASSERT_NE(client.Map(session, &frames), nullptr);
    EXPECT_EQ(frames, 2048u) << "the default at 48000 Hz";
    EXPECT_EQ(client.Message(session, kHookInit, kHookOpWrite, Words({0})), STATUS_INVALID_PARAMETER)
        << "init after the DMA object";
    Bytes volume(4, 0xEE);
    ASSERT_EQ(client.Message(session, kHookVolume, kHookOpRead, &volume), STATUS_SUCCESS);
    EXPECT_EQ(volume, Words({0}));
}

// 4-byte inits make primaries; a 16-byte init names its primary, which must be a live session of
// the same client; a closed one or itself leaves the buffer its own primary.
TEST_F(HookSessions, SecondaryBuffersNameALivePrimary) {
    Start();
    RequestClient &client = Client("game.exe");
    const ULONG64 primary = client.Open(WavePath());
    Bytes init = Words({kHookInit3D});
    ASSERT_EQ(client.Message(primary, kHookInit, kHookOpWrite, &init), STATUS_SUCCESS);
    EXPECT_EQ(init, Words({kHookInit3D}));

    auto initWith = [&](ULONG64 session, ULONG64 linked) {
        Bytes record;
        PutAt<ULONG>(record, 0, kHookInit3D);
        PutAt<ULONG>(record, 4, 0);
        PutAt<ULONG64>(record, 8, linked);
        EXPECT_EQ(client.Message(session, kHookInit, kHookOpWrite, &record), STATUS_SUCCESS);
        return record;
    };
    const ULONG64 secondary = client.Open(WavePath());
    Bytes reply = initWith(secondary, primary);
    EXPECT_EQ(GetAt<ULONG>(reply, 0), kHookInit3D) << "secondary";
    EXPECT_EQ(GetAt<ULONG64>(reply, 8), primary);

    const ULONG64 closed = client.Open(WavePath());
    ASSERT_EQ(client.Command(closed, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);
    const ULONG64 orphan = client.Open(WavePath());
    reply = initWith(orphan, closed);
    EXPECT_EQ(GetAt<ULONG>(reply, 0), kHookInit3D | kHookInitPrimary);
    EXPECT_EQ(GetAt<ULONG64>(reply, 8), 0u) << "no primary to follow";

    // Links never close a circle: a session that follows another cannot lead, nor can one follow
    // itself.
    reply = initWith(primary, secondary);
    EXPECT_EQ(GetAt<ULONG>(reply, 0), kHookInit3D | kHookInitPrimary);
    reply = initWith(orphan, orphan);
    EXPECT_EQ(GetAt<ULONG>(reply, 0), kHookInit3D | kHookInitPrimary);

    // Every session goes with the client's handle, linked or not.
    km::io::UserClose(*client.process, client.handle);
    client.handle = nullptr;
    EXPECT_EQ(km::pool::LiveBlocks(kHookSessionPoolTag), 0u);
}

// A hooked buffer plays through the engine: the card outputs the client's tone, the buffer's
// volume and pan attenuate it by their hundredths of a decibel, -10000 is silence, and its
// frequency plays the same samples faster or slower.
TEST_F(HookSessions, AHookedBufferPlaysThroughTheEngineWithItsLevels) {
    Start();
    RequestClient &client = Client("game.exe");
    volatile ULONG *ring = nullptr;
    const ULONG64 session = RenderSession(client, 0, &ring);
    ASSERT_NE(ring, nullptr);
    FillTone(ring, kRingFrames);
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    double left = 0, right = 0;
    Listen(300, kToneHz, &left, &right);
    ASSERT_GT(left, 1000.0) << "the card plays the client's tone";
    EXPECT_NEAR(Db(right / left), 0.0, 0.1);
    const double full = left;
    const ULONG position = ring[1];
    scheduler_.Advance(7 * kMillisecond);
    EXPECT_NE(ring[1], position) << "the position word follows the engine's reads";
    EXPECT_LT(ring[1], kRingFrames);

    struct Case {
        const char *what;
        LONG volume;
        LONG pan;
        double leftDb;
        double rightDb;
    } cases[] = {
        {"volume -6 dB", -600, 0, -6.0, -6.0},
        {"pan to the left", 0, -1000, 0.0, -10.0},
        {"pan to the right", 0, 1500, -15.0, 0.0},
        {"volume and pan", -300, 600, -9.0, -3.0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(client.Message(session, kHookVolume, kHookOpWrite, Words({ULONG(c.volume)})), STATUS_SUCCESS);
        ASSERT_EQ(client.Message(session, kHookPan, kHookOpWrite, Words({ULONG(c.pan)})), STATUS_SUCCESS);
        Listen(200, kToneHz, &left, &right);
        EXPECT_NEAR(Db(left / full), c.leftDb, 0.3) << c.what;
        EXPECT_NEAR(Db(right / full), c.rightDb, 0.3) << c.what;
    }
    Bytes pan(4, 0);
    ASSERT_EQ(client.Message(session, kHookPan, kHookOpRead, &pan), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<LONG>(pan, 0), 600);

    ASSERT_EQ(client.Message(session, kHookPan, kHookOpWrite, Words({0})), STATUS_SUCCESS);
    ASSERT_EQ(client.Message(session, kHookVolume, kHookOpWrite, Words({ULONG(-10000)})), STATUS_SUCCESS);
    Listen(200, kToneHz, &left, &right);
    EXPECT_LT(left, 1.0) << "-10000 is silence";
    EXPECT_LT(right, 1.0);

    ASSERT_EQ(client.Message(session, kHookVolume, kHookOpWrite, Words({0})), STATUS_SUCCESS);
    Bytes frequency(4, 0);
    ASSERT_EQ(client.Message(session, kHookFrequency, kHookOpRead, &frequency), STATUS_SUCCESS);
    EXPECT_EQ(frequency, Words({48000}));
    ASSERT_EQ(client.Message(session, kHookFrequency, kHookOpWrite, Words({24000})), STATUS_SUCCESS);
    Listen(300, kToneHz / 2, &left, &right);
    EXPECT_GT(left, full / 2) << "half the rate plays the tone an octave down";

    // Stopped: the card outputs nothing of it and the position word goes back.
    ASSERT_EQ(client.Run(session, false), STATUS_SUCCESS);
    EXPECT_EQ(ring[1], 0u);
    Listen(200, kToneHz / 2, &left, &right);
    EXPECT_LT(left, 1.0);
    ASSERT_EQ(client.Command(session, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LiveBlocks(kHookRenderStreamPoolTag), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u);
}

// The Wave line of the Windows mixer (control item 110) reaches every hooked buffer, those
// playing and those made later; a muted or zero side is silent.
TEST_F(HookSessions, WaveLineLevelsReachEveryHookedBuffer) {
    Start();
    UserKsClient panel("mixer.exe", CardFilterPath(u"AA_Topology"));
    ASSERT_EQ(panel.Opened(), STATUS_SUCCESS);
    auto setLine = [&panel](ULONG left, ULONG right, ULONG mute) {
        ULONG record[4] = {0x1008, left, right, mute};
        return panel.Control(ControlItem::WaveLineLevelProperty, KSPROPERTY_TYPE_SET, record, sizeof(record));
    };
    RequestClient &client = Client("game.exe");
    volatile ULONG *ring = nullptr;
    const ULONG64 session = RenderSession(client, 0, &ring);
    FillTone(ring, kRingFrames);
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    double left = 0, right = 0;
    Listen(300, kToneHz, &left, &right);
    const double full = left;
    ASSERT_GT(full, 1000.0);

    // Half the line's scale on the left, the right off.
    ASSERT_EQ(setLine(0x7FFF, 0, 0), STATUS_SUCCESS);
    Listen(200, kToneHz, &left, &right);
    EXPECT_NEAR(Db(left / full), -6.0, 0.3);
    EXPECT_LT(right, 1.0);
    // Above the scale's top counts as the top.
    ASSERT_EQ(setLine(0x12345, 0x12345, 0), STATUS_SUCCESS);
    Listen(200, kToneHz, &left, &right);
    EXPECT_NEAR(Db(left / full), 0.0, 0.2);
    EXPECT_NEAR(Db(right / full), 0.0, 0.2);
    ASSERT_EQ(setLine(0xFFFF, 0xFFFF, 1), STATUS_SUCCESS);
    Listen(200, kToneHz, &left, &right);
    EXPECT_LT(left, 1.0) << "muted";

    // A buffer made later starts with the line as it stands.
    ASSERT_EQ(setLine(0xFFFF, 0x7FFF, 0), STATUS_SUCCESS);
    ASSERT_EQ(client.Command(session, kRequestCloseSession, kRequestWrite), STATUS_SUCCESS);
    const ULONG64 later = RenderSession(client, 0, &ring);
    FillTone(ring, kRingFrames);
    ASSERT_EQ(client.Run(later, true), STATUS_SUCCESS);
    Listen(300, kToneHz, &left, &right);
    EXPECT_NEAR(Db(left / full), 0.0, 0.2);
    EXPECT_NEAR(Db(right / full), -6.0, 0.3);

    ULONG wrongLine[4] = {0x1009, 0, 0, 0};
    EXPECT_EQ(panel.Control(ControlItem::WaveLineLevelProperty, KSPROPERTY_TYPE_SET, wrongLine, sizeof(wrongLine)),
              STATUS_INVALID_PARAMETER);
}

TEST_F(HookSessions, WithoutHookSupportItem110IsRefused) {
    Preset(u"HookSupport", 0);
    Preset(u"HsSupport", 0);
    Start();
    UserKsClient panel("mixer.exe", CardFilterPath(u"AA_Topology"));
    ULONG record[4] = {0x1008, 0xFFFF, 0xFFFF, 0};
    EXPECT_EQ(panel.Control(ControlItem::WaveLineLevelProperty, KSPROPERTY_TYPE_SET, record, sizeof(record)),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(km::pool::LiveBlocks(kHookSupportPoolTag), 0u);
    RequestClient &client = Client("game.exe");
    EXPECT_EQ(client.Open(WavePath()), 0u) << "no handler on the hook channel";
}

// 3-D parameters reach the engine at once (op 2), or wait for the commit (op 4, then 295), which
// writes the listener before the buffer; EAX requests go to the engine's property sets.
TEST_F(HookSessions, ThreeDAndEaxMessagesReachTheEngineAtOnceOrOnCommit) {
    Start();
    RequestClient &client = Client("game.exe");
    volatile ULONG *ring = nullptr;
    const ULONG64 session = RenderSession(client, kHookInit3D, &ring);
    FillTone(ring, kRingFrames);
    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(20 * kMillisecond);

    auto read = [&](ULONG id, size_t bytes) {
        Bytes data(bytes, 0xEE);
        EXPECT_EQ(client.Message(session, id, kHookOpRead, &data), STATUS_SUCCESS) << id;
        return data;
    };
    // At once.
    ASSERT_EQ(client.Message(session, 289, kHookOpWrite, Floats({0, 0, -2})), STATUS_SUCCESS);
    EXPECT_EQ(read(289, 12), Floats({0, 0, -2})) << "the engine's listener moved";
    ASSERT_EQ(client.Message(session, 273, kHookOpWrite, Floats({3, 0, 4})), STATUS_SUCCESS);
    EXPECT_EQ(read(273, 12), Floats({3, 0, 4}));

    // Deferred: nothing changes in the engine until the commit.
    ASSERT_EQ(client.Message(session, 273, kHookOpDeferred, Floats({-5, 0, 0})), STATUS_SUCCESS);
    ASSERT_EQ(client.Message(session, 278, kHookOpDeferred, Floats({2.5f})), STATUS_SUCCESS);
    ASSERT_EQ(client.Message(session, 293, kHookOpDeferred, Floats({3.0f})), STATUS_SUCCESS);
    EXPECT_EQ(read(273, 12), Floats({3, 0, 4}));
    EXPECT_EQ(read(278, 4), Floats({1.0f}));
    EXPECT_EQ(read(293, 4), Floats({1.0f}));
    ASSERT_EQ(client.Message(session, kHookCommit, kHookOpWrite, Bytes()), STATUS_SUCCESS);
    EXPECT_EQ(read(273, 12), Floats({-5, 0, 0}));
    EXPECT_EQ(read(278, 4), Floats({2.5f}));
    EXPECT_EQ(read(293, 4), Floats({3.0f}));

    // The whole listener record: a size word, then the 60 bytes; a read answers a size of 64.
    Bytes all = read(kHookListenerAll, 64);
    EXPECT_EQ(GetAt<ULONG>(all, 0), 64u);
    EXPECT_EQ(GetAt<float>(all, 4 + 8), -2.0f) << "position z";
    EXPECT_EQ(GetAt<float>(all, 4 + 52), 3.0f) << "rolloff";
    EXPECT_EQ(client.Message(session, kHookListenerAll, kHookOpRead, Bytes(40, 0)), STATUS_INVALID_PARAMETER)
        << "too short for the record";
    EXPECT_EQ(client.Message(session, 273, 3, Floats({0, 0, 0})), STATUS_INVALID_PARAMETER) << "op 3";

    // EAX: the listener's room level through the engine's EAX 2.0 set.
    Bytes support;
    PutAt(support, 0, DSPROPSETID_EAX20_ListenerProperties);
    PutAt<ULONG>(support, 16, 2);  // room
    PutAt<ULONG>(support, 20, 0);
    ASSERT_EQ(client.Message(session, kHookEaxSupport, kHookOpRead, &support), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<ULONG>(support, 20) & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET),
              ULONG(KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET));
    Bytes environment = support;
    PutAt<ULONG>(environment, 20, 4);
    PutAt<LONG>(environment, 24, -1000);
    ASSERT_EQ(client.Message(session, kHookEaxProperty, kHookOpWrite, environment), STATUS_SUCCESS);
    Bytes back = environment;
    PutAt<ULONG>(back, 24, 0xEEEE);
    ASSERT_EQ(client.Message(session, kHookEaxProperty, kHookOpRead, &back), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<LONG>(back, 24), -1000);
    Bytes tooLong = environment;
    PutAt<ULONG>(tooLong, 20, 5);
    EXPECT_EQ(client.Message(session, kHookEaxProperty, kHookOpWrite, tooLong), STATUS_INVALID_PARAMETER)
        << "a value size past the data";
}

// A hooked recording: the ring fills from the card's record engine while it runs and its position
// word advances; stopped, it rewinds to silence.
TEST_F(HookSessions, AHookedRecordingFillsItsRingFromTheCard) {
    Start();
    card_->SetJack(machine::card::InputJack::kMic, machine::card::Signal::Tone(kToneHz, 0.5));
    card_->SetJack(machine::card::InputJack::kLineIn, machine::card::Signal::Tone(kToneHz, 0.5));
    RequestClient &client = Client("voice.exe");
    const ULONG64 session = client.Open(WavePath());
    ASSERT_NE(session, 0u);
    ASSERT_EQ(client.Message(session, kHookInit, kHookOpWrite, Words({0})), STATUS_SUCCESS);
    ASSERT_EQ(client.Command(session, kRequestCreateDma, kRequestWrite, RequestCreateDma(0, kStereo48k, 0)),
              STATUS_SUCCESS);
    ULONG frames = 0;
    volatile ULONG *ring = client.Map(session, &frames);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(frames, 9600u) << "the default at 48000 Hz, 16-bit stereo";
    scheduler_.Advance(30 * kMillisecond);
    EXPECT_EQ(ring[1], 0u) << "nothing arrives before it runs";

    ASSERT_EQ(client.Run(session, true), STATUS_SUCCESS);
    scheduler_.Advance(30 * kMillisecond);
    const ULONG first = ring[1];
    EXPECT_GT(first, 0u);
    scheduler_.Advance(40 * kMillisecond);
    const ULONG second = ring[1];
    EXPECT_GT(second, first) << "the position word advances";
    // What was written before the position is the card's tone.
    const volatile SHORT *samples = reinterpret_cast<const volatile SHORT *>(ring + 2);
    std::vector<int> left;
    for (ULONG i = 0; i < second; ++i) left.push_back(samples[2 * i]);
    ASSERT_GT(left.size(), 960u);
    EXPECT_NEAR(testnodes::ToneFrequency(left, 48000, left.size() - 960, left.size()), kToneHz, 2.0);

    ASSERT_EQ(client.Run(session, false), STATUS_SUCCESS);
    EXPECT_EQ(ring[1], 0u);
    EXPECT_EQ(samples[10], 0);
    ASSERT_EQ(client.Command(session, kRequestReleaseDma, kRequestWrite), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LiveBlocks(kHookCaptureStreamPoolTag), 0u);
}

// A hooked program that ends without closing: its sessions, streams and rings go with its
// handle, however often it happens.
TEST_F(HookSessions, ProcessesThatDieWithoutClosingLeaveNoSessionsBehind) {
    const uint64_t mark = km::pool::Mark();
    Start();
    for (int round = 0; round < 20; ++round) {
        RequestClient &client = Client("game.exe");
        volatile ULONG *ring = nullptr;
        const ULONG64 render = RenderSession(client, kHookInit3D, &ring);
        ASSERT_EQ(client.Run(render, true), STATUS_SUCCESS);
        const ULONG64 capture = client.Open(WavePath());
        ASSERT_EQ(client.Command(capture, kRequestCreateDma, kRequestWrite, RequestCreateDma(0, kStereo48k, 0)),
                  STATUS_SUCCESS);
        ASSERT_NE(client.Map(capture), nullptr);
        ASSERT_EQ(client.Run(capture, true), STATUS_SUCCESS);
        ASSERT_NE(client.Open(WavePath()), 0u);
        scheduler_.Advance(6 * kMillisecond);
        EXPECT_EQ(km::pool::LiveBlocks(kHookSessionPoolTag), 3u);

        machine::ProcessTable::Current().End(*client.process);
        client.handle = nullptr;
        EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>()) << "no view was left mapped";
        EXPECT_EQ(km::pool::LiveBlocks(kHookSessionPoolTag), 0u) << "round " << round;
        EXPECT_EQ(km::pool::LiveBlocks(kHookBufferStreamPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kHookCaptureStreamPoolTag), 0u);
        EXPECT_EQ(km::pool::LiveBlocks(kSharedBufferPoolTag), 0u);
    }
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

}  // namespace
}  // namespace miniportstest
