// A game's property-set requests through a hooked buffer's IKsPropertySet: values and support
// questions go to the driver's engine on the buffer's connection, EAX support is claimed where the
// process's policy fakes it, and a buffer without a ring gets one for the request only.
#include <eax.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "direct_sound_buffer.h"
#include "dsound_machine.h"
#include "engine_property_sets.h"
#include "hook_log.h"

namespace hooktest {
namespace {

// The engine's own EAX 2.0 listener set; its item 2 is the room level.
const GUID &kEax20Listener = DSPROPSETID_EAX20_ListenerProperties;
const ULONG kRoom = 2;

CQuorControl &ControlOf(IDirectSoundBuffer *buffer) { return static_cast<myDirectSoundBuffer *>(buffer)->Control(); }

IKsPropertySet *PropertySet(IDirectSoundBuffer *buffer) {
    IKsPropertySet *set = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&set)), S_OK);
    return set;
}

std::vector<ULONG> GuidWords(const GUID &g) {
    std::vector<ULONG> words(4);
    std::memcpy(words.data(), &g, sizeof g);
    return words;
}

class DirectSoundPropertyTest : public DirectSoundGameTest {
protected:
    void SetUp() override {
        DirectSoundGameTest::SetUp();
        if (HasFatalFailure()) return;
        LogTags("[DSB][KSP][OSC]");
    }
    // The game's device and a buffer of it; the buffer is released at the end of work.
    struct Game {
        GameProgram *program = nullptr;
        std::unique_ptr<HookMessageWatch> watch;
        IDirectSound8 *sound = nullptr;
        std::vector<IUnknown *> held;
    };
    Game StartGame(const std::string &path) {
        Game game;
        game.program = &Start(path);
        game.program->Run([&] {
            game.watch = std::make_unique<HookMessageWatch>();
            game.sound = HookedCardDirectSound();
        });
        EXPECT_NE(game.sound, nullptr);
        return game;
    }
    IDirectSoundBuffer *Buffer(Game &game, DWORD flags, DWORD bytes, WORD channels = 2) {
        IDirectSoundBuffer *buffer = nullptr;
        game.program->Run([&] {
            WAVEFORMATEX format = PcmFormat(channels, 48000, 16);
            DSBUFFERDESC d = BufferDesc(flags, bytes, (flags & DSBCAPS_PRIMARYBUFFER) ? nullptr : &format);
            ASSERT_EQ(game.sound->CreateSoundBuffer(&d, &buffer, nullptr), S_OK);
        });
        if (buffer != nullptr) game.held.push_back(buffer);
        return buffer;
    }
    void EndGame(Game &game) {
        game.program->Run([&] {
            for (auto it = game.held.rbegin(); it != game.held.rend(); ++it) (*it)->Release();
            if (game.sound != nullptr) game.sound->Release();
            game.watch.reset();
        });
        game.program->Quit();
    }
    static void Settings(std::initializer_list<std::pair<const char *, DWORD>> values) {
        for (const char *name : {"OverwritePolicy", "FakeEAX50Support", "FakeEAX40Support", "FakeEAX30Support",
                                 "TranslateEAX30", "TranslateEAX40", "TranslateEAX50"})
            SetHookValue(name, 0);
        for (const auto &[name, value] : values) SetHookValue(name, value);
    }
};

// The support a game is told, per policy: the driver's own answer unless the policy fakes the
// set's EAX version; the request's result is the driver's either way. Only Context, FXSlot0 and
// Source are EAX 5.0 sets; "bioshock" keeps the driver's answer unless EAX 5.0 is translated; the
// 3-D benchmark's fake EAX 5.0 also fakes 4.0 and 3.0.
TEST_F(DirectSoundPropertyTest, QuerySupportAnswersPerPolicy) {
    const GUID *const sets[] = {
        &EAXPROPERTYID_EAX50_Context,         &EAXPROPERTYID_EAX50_FXSlot0,       &EAXPROPERTYID_EAX50_FXSlot1,
        &EAXPROPERTYID_EAX50_Source,          &EAXPROPERTYID_EAX40_Context,       &EAXPROPERTYID_EAX40_FXSlot3,
        &EAXPROPERTYID_EAX40_Source,          &DSPROPSETID_EAX3_ListenerProperties, &DSPROPSETID_EAX3_BufferProperties,
        &kEax20Listener,
    };
    const size_t kSets = std::size(sets);
    // F: faked to get and set; D: the driver's own answer.
    enum Answer { D, F };
    struct Case {
        const char *what;
        const char *path;
        std::initializer_list<std::pair<const char *, DWORD>> settings;
        std::vector<Answer> expected;  // per set above
        bool noEax5Line;
    };
    const Case cases[] = {
        {"nothing faked", "C:\\Games\\Racer.exe", {{"OverwritePolicy", 1}}, {D, D, D, D, D, D, D, D, D, D}, false},
        {"the driver's policy fakes 5.0", "C:\\Games\\Racer.exe", {}, {F, F, D, F, D, D, D, D, D, D}, false},
        {"fake 4.0", "C:\\Games\\Racer.exe", {{"OverwritePolicy", 1}, {"FakeEAX40Support", 1}},
         {D, D, D, D, F, F, F, D, D, D}, false},
        {"translate 3.0", "C:\\Games\\Racer.exe", {{"OverwritePolicy", 1}, {"TranslateEAX30", 1}},
         {D, D, D, D, D, D, D, F, F, D}, false},
        {"bioshock with fake 5.0", "C:\\Games\\BioShock.exe", {{"OverwritePolicy", 1}, {"FakeEAX50Support", 1}},
         {D, D, D, D, D, D, D, D, D, D}, true},
        {"bioshock with 5.0 translated", "C:\\Games\\BioShock.exe",
         {{"OverwritePolicy", 1}, {"TranslateEAX50", 1}}, {F, F, D, F, D, D, D, D, D, D}, false},
        {"the benchmark with fake 5.0", "C:\\Bench\\RightMark3DSoundBench.exe",
         {{"OverwritePolicy", 1}, {"FakeEAX50Support", 1}}, {F, F, D, F, F, F, F, F, F, D}, false},
    };
    std::vector<ULONG> driverSupport;
    std::vector<HRESULT> driverResult;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        Game game = StartGame(c.path);
        IDirectSoundBuffer *buffer = Buffer(game, DSBCAPS_CTRL3D | DSBCAPS_GLOBALFOCUS, 9600, 1);
        ASSERT_NE(buffer, nullptr);
        std::vector<ULONG> support(kSets, 0xEEEE);
        std::vector<HRESULT> result(kSets);
        game.program->Run([&] {
            IKsPropertySet *set = PropertySet(buffer);
            for (size_t i = 0; i < kSets; ++i) result[i] = set->QuerySupport(*sets[i], kRoom, &support[i]);
            set->Release();
        });
        const auto asked = game.watch->Of(kHookEaxSupport);
        ASSERT_EQ(asked.size(), kSets) << "every question reaches the driver";
        for (size_t i = 0; i < kSets; ++i) {
            EXPECT_EQ(std::vector<ULONG>(asked[i].data.begin(), asked[i].data.begin() + 4), GuidWords(*sets[i]));
            EXPECT_EQ(asked[i].data[5], 0u) << "support goes out as 0";
        }
        if (driverSupport.empty()) {
            driverSupport = support;
            driverResult = result;
            EXPECT_EQ(driverSupport.back(), ULONG(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET))
                << "the engine serves EAX 2.0 itself";
            EXPECT_EQ(driverSupport[0], 0u) << "and not EAX 5.0";
        }
        for (size_t i = 0; i < kSets; ++i) {
            SCOPED_TRACE(AudioGuidNameTable(sets[i]));
            EXPECT_EQ(support[i], c.expected[i] == F ? 3u : driverSupport[i]);
            EXPECT_EQ(result[i], driverResult[i]) << "a faked support leaves the request's answer";
        }
        const std::string process = c.path == std::string("C:\\Games\\Racer.exe")        ? "racer"
                                    : c.path == std::string("C:\\Games\\BioShock.exe") ? "bioshock"
                                                                                         : "rightmark3dsoundbench";
        EXPECT_EQ(LogOf(process).find("[KSP] No EAX5!!!") != std::string::npos, c.noEax5Line);
        EndGame(game);
        std::filesystem::remove(Host(kLogFolder + "\\HookLog_" + process + ".txt"));
    }
}

// Property values go out as message 304 and come back from the engine, with the count of bytes
// returned; a value that does not fit the request, or a null value with a length, is refused
// before anything is sent; a failed Get leaves the caller's value and reports 0 bytes.
TEST_F(DirectSoundPropertyTest, PropertyValuesRoundTripAndMalformedOnesAreRefused) {
    Game game = StartGame("C:\\Games\\Racer.exe");
    IDirectSoundBuffer *buffer = Buffer(game, DSBCAPS_CTRL3D | DSBCAPS_GLOBALFOCUS, 9600, 1);
    ASSERT_NE(buffer, nullptr);
    IKsPropertySet *set = nullptr;
    game.program->Run([&] { set = PropertySet(buffer); });
    game.held.push_back(set);

    LONG room = -1000, back = 0x5555;
    ULONG returned = 99;
    ULONG instance[2] = {7, 7};
    game.program->Run([&] {
        EXPECT_EQ(set->Set(kEax20Listener, kRoom, instance, sizeof instance, &room, sizeof room), S_OK);
        EXPECT_EQ(set->Get(kEax20Listener, kRoom, instance, sizeof instance, &back, sizeof back, &returned), S_OK);
    });
    EXPECT_EQ(back, -1000);
    EXPECT_EQ(returned, 4u);
    const auto sent = game.watch->Of(kHookEaxProperty);
    ASSERT_EQ(sent.size(), 2u);
    std::vector<ULONG> expected = GuidWords(kEax20Listener);
    expected.insert(expected.end(), {kRoom, 4, ULONG(-1000)});
    EXPECT_EQ(sent[0].op, ULONG(kHookOpWrite));
    EXPECT_EQ(sent[0].data, expected) << "no instance data";
    EXPECT_EQ(sent[1].op, ULONG(kHookOpRead));
    EXPECT_EQ(sent[1].reply, expected);

    // The driver refuses a set it does not serve.
    returned = 99;
    back = 0x5555;
    game.program->Run([&] {
        EXPECT_EQ(set->Get(EAXPROPERTYID_EAX50_FXSlot1, 1, nullptr, 0, &back, sizeof back, &returned), E_FAIL);
    });
    EXPECT_EQ(back, 0x5555);
    EXPECT_EQ(returned, 0u);
    EXPECT_NE(LogOf("racer").find("[KSP] KsProperty::Get(EAXPROPERTYID_EAX50_FXSlot1) returns 0x80004005"),
              std::string::npos);

    // Refused before anything is sent.
    std::vector<BYTE> large(4096, 1);
    struct Bad {
        const char *what;
        void *data;
        ULONG bytes;
    };
    const Bad bad[] = {{"null value with a length", nullptr, 4}, {"a value past the request", large.data(), 4096},
                       {"just past the request", large.data(), 477}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        game.watch->Clear();
        returned = 99;
        game.program->Run([&] {
            EXPECT_EQ(set->Get(kEax20Listener, kRoom, nullptr, 0, b.data, b.bytes, &returned), E_INVALIDARG);
            EXPECT_EQ(set->Set(kEax20Listener, kRoom, nullptr, 0, b.data, b.bytes), E_INVALIDARG);
        });
        EXPECT_EQ(returned, 0u);
        EXPECT_TRUE(game.watch->Of(kHookEaxProperty).empty());
        EXPECT_EQ(large[0], 1) << "nothing written";
    }
    // The largest value that fits goes out whole (the driver refuses it for the room item).
    game.watch->Clear();
    game.program->Run([&] { set->Set(kEax20Listener, kRoom, nullptr, 0, large.data(), 476); });
    ASSERT_EQ(game.watch->Of(kHookEaxProperty).size(), 1u);
    EXPECT_EQ(game.watch->Of(kHookEaxProperty)[0].data.size(), (24u + 476u) / 4);

    // Without a connection: nothing is asked.
    IDirectSound8 *lone = nullptr;
    game.watch->Clear();
    game.program->Run([&] {
        ASSERT_EQ(HookDirectSound(nullptr, &lone, nullptr), S_OK);
        WAVEFORMATEX format = PcmFormat(1, 48000, 16);
        DSBUFFERDESC d = BufferDesc(DSBCAPS_CTRL3D, 9600, &format);
        IDirectSoundBuffer *unconnected = nullptr;
        ASSERT_EQ(lone->CreateSoundBuffer(&d, &unconnected, nullptr), S_OK);
        IKsPropertySet *none = PropertySet(unconnected);
        ULONG support = 0xEEEE;
        returned = 99;
        EXPECT_EQ(none->Get(kEax20Listener, kRoom, nullptr, 0, &back, sizeof back, &returned), DSERR_CONTROLUNAVAIL);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(none->Set(kEax20Listener, kRoom, nullptr, 0, &room, sizeof room), DSERR_CONTROLUNAVAIL);
        EXPECT_EQ(none->QuerySupport(kEax20Listener, kRoom, &support), DSERR_CONTROLUNAVAIL);
        EXPECT_EQ(support, 0xEEEEu) << "not written";
        none->Release();
        EXPECT_EQ(unconnected->Release(), 0u);
        EXPECT_EQ(lone->Release(), 0u);
    });
    EXPECT_TRUE(game.watch->Commands().empty());
    EndGame(game);
}

// A buffer without a ring gets one for a property request and gives it back after; a buffer that
// already has one (here after SetVolume) keeps it. A ring given back can be had again: the buffer
// still plays. A Play that starts the ring while a request holds it keeps it playing.
TEST_F(DirectSoundPropertyTest, ARequestsOwnRingIsGivenBackUnlessTheBufferStartedMeanwhile) {
    Game game = StartGame("C:\\Games\\Racer.exe");
    IDirectSoundBuffer *primary = Buffer(game, DSBCAPS_PRIMARYBUFFER, 0);
    ASSERT_NE(primary, nullptr);
    ASSERT_FALSE(ControlOf(primary).HasDma()) << "a primary buffer of no size has no ring";
    IKsPropertySet *set = nullptr;
    game.program->Run([&] { set = PropertySet(primary); });
    game.held.push_back(set);

    game.watch->Clear();
    ULONG support = 0;
    game.program->Run([&] { set->QuerySupport(kEax20Listener, kRoom, &support); });
    EXPECT_EQ(game.watch->Commands(), (std::vector<ULONG>{kRequestCreateDma, kRequestGetBuffer, kRequestMessage,
                                                          kRequestReleaseDma}));
    EXPECT_FALSE(ControlOf(primary).HasDma());
    EXPECT_NE(LogOf("racer").find("[KSP] Warning... QuorDma = NULL!"), std::string::npos);

    LONG room = -500;
    game.program->Run([&] {
        EXPECT_EQ(primary->SetVolume(-100), S_OK);
        game.watch->Clear();
        set->Set(kEax20Listener, kRoom, nullptr, 0, &room, sizeof room);
    });
    EXPECT_EQ(game.watch->Commands(), std::vector<ULONG>{kRequestMessage}) << "the ring stays";
    EXPECT_TRUE(ControlOf(primary).HasDma());

    // A secondary buffer whose ring was given back (as every buffer's is at a device's forced stop).
    IDirectSoundBuffer *buffer = Buffer(game, DSBCAPS_GLOBALFOCUS, 48000 * 4);
    ASSERT_NE(buffer, nullptr);
    game.program->Run([&] {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
        int16_t *samples = static_cast<int16_t *>(p1);
        for (DWORD i = 0; i < n1 / 4; ++i)
            samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), S_OK);
        ControlOf(buffer).ReleaseDma();
    });
    IKsPropertySet *bufferSet = nullptr;
    game.program->Run([&] {
        bufferSet = PropertySet(buffer);
        bufferSet->QuerySupport(kEax20Listener, kRoom, &support);
    });
    game.held.push_back(bufferSet);
    EXPECT_FALSE(ControlOf(buffer).HasDma());
    game.program->Run([&] { ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), S_OK); });
    CardPair heard = Listen(200);
    EXPECT_GT(Rms(heard.left), 8000 * 0.5) << "played on a ring acquired again";
    game.program->Run([&] {
        EXPECT_EQ(buffer->Stop(), S_OK);
        ControlOf(buffer).ReleaseDma();
    });

    // Play while the request holds the ring: the ring is the stream's from then on.
    game.watch->Clear();
    game.watch->Before(kHookEaxSupport, [&] { EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), S_OK); });
    game.program->Run([&] { bufferSet->QuerySupport(kEax20Listener, kRoom, &support); });
    const std::vector<ULONG> commands = game.watch->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kRequestCreateDma), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kRequestReleaseDma), 0);
    EXPECT_TRUE(ControlOf(buffer).HasDma());
    EXPECT_TRUE(ControlOf(buffer).IsStarted());
    heard = Listen(200);
    EXPECT_GT(Rms(heard.left), 8000 * 0.5) << "still playing";
    game.program->Run([&] { buffer->Stop(); });
    EndGame(game);
}

}  // namespace
}  // namespace hooktest
