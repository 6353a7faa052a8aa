// A game in its own process plays through the hook's DirectSound: its buffers reach the card through
// the driver with the volume, frequency and pan it sets, and the driver hears from the game's focus
// timer whenever the game leaves or regains the foreground.
#include <algorithm>
#include <memory>

#include "direct_sound_buffer.h"
#include "dsound_machine.h"
#include "process_policy.h"

namespace hooktest {
namespace {

const int kAmplitude = 8000;

// One second of a 1 kHz tone in 48 kHz 16-bit stereo: it loops without a seam.
void FillTone(IDirectSoundBuffer *buffer, DWORD bytes) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
    ASSERT_EQ(n1, bytes);
    int16_t *samples = static_cast<int16_t *>(p1);
    for (DWORD i = 0; i < bytes / 4; ++i) {
        const int16_t v = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), S_OK);
}

// A secondary buffer under the device's primary plays its tone on the card; each setting goes to
// the driver as its message and is heard: the level falls by the decibels asked, the pitch follows
// the frequency, a pan to one side silences the other; the driver reads the values back.
TEST_F(DirectSoundGameTest, SecondaryBufferPlaysWithTheVolumeFrequencyAndPanItSets) {
    GameProgram &game = Start("C:\\Games\\Racer.exe");
    std::unique_ptr<HookMessageWatch> watch;
    IDirectSound8 *sound = nullptr;
    IDirectSoundBuffer *primary = nullptr, *buffer = nullptr;
    WAVEFORMATEX format = PcmFormat(2, 48000, 16);
    const DWORD bytes = 48000 * 4;
    game.Run([&] {
        watch = std::make_unique<HookMessageWatch>();
        sound = HookedCardDirectSound();
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->SetCooperativeLevel(game.Window(), DSSCL_PRIORITY), S_OK);
        DSBUFFERDESC p = BufferDesc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
        ASSERT_EQ(sound->CreateSoundBuffer(&p, &primary, nullptr), S_OK);
        DSBUFFERDESC s = BufferDesc(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GLOBALFOCUS,
                                    bytes, &format);
        ASSERT_EQ(sound->CreateSoundBuffer(&s, &buffer, nullptr), S_OK);
        FillTone(buffer, bytes);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    });
    ASSERT_NE(buffer, nullptr);

    // The primary announced itself and got the device's token; the secondary sent that token.
    const auto inits = watch->Of(kHookInit);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].data[0], ULONG(kHookInitPrimary));
    EXPECT_EQ(inits[1].data[0], 0u);
    EXPECT_EQ(std::vector<ULONG>(inits[1].data.begin() + 2, inits[1].data.end()),
              std::vector<ULONG>(inits[0].reply.begin() + 2, inits[0].reply.end()));

    const CardPair plain = Listen(300);
    const double level = Rms(plain.left);
    EXPECT_NEAR(level, kAmplitude / std::sqrt(2.0), kAmplitude * 0.05);
    EXPECT_NEAR(Rms(plain.right), level, level * 0.02);
    EXPECT_NEAR(Pitch(plain.left, plain.rate), 1000, 30);

    struct Case {
        const char *what;
        ULONG id;
        LONG value;
        double left, right, pitch;  // level against the plain tone's, and pitch
    };
    const Case cases[] = {
        {"volume -6 dB", kHookVolume, -600, 0.501, 0.501, 1000},
        {"volume -20 dB", kHookVolume, -2000, 0.1, 0.1, 1000},
        {"pan left", kHookPan, DSBPAN_LEFT, 1, 0, 1000},
        {"pan right", kHookPan, DSBPAN_RIGHT, 0, 1, 1000},
        {"half the frequency", kHookFrequency, 24000, 1, 1, 500},
        {"twice the frequency", kHookFrequency, 96000, 1, 1, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        watch->Clear();
        LONG readBack = 0;
        game.Run([&] {
            if (c.id == kHookVolume) {
                ASSERT_EQ(buffer->SetVolume(c.value), S_OK);
                ASSERT_EQ(buffer->GetVolume(&readBack), S_OK);
            } else if (c.id == kHookPan) {
                ASSERT_EQ(buffer->SetPan(c.value), S_OK);
                ASSERT_EQ(buffer->GetPan(&readBack), S_OK);
            } else {
                ASSERT_EQ(buffer->SetFrequency(DWORD(c.value)), S_OK);
                DWORD hz = 0;
                ASSERT_EQ(buffer->GetFrequency(&hz), S_OK);
                readBack = LONG(hz);
            }
        });
        EXPECT_EQ(readBack, c.value) << "the driver keeps what was set";
        const auto sent = watch->Of(c.id);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].op, ULONG(kHookOpWrite));
        EXPECT_EQ(sent[0].data, std::vector<ULONG>{ULONG(c.value)});
        EXPECT_EQ(sent[1].op, ULONG(kHookOpRead));

        const CardPair heard = Listen(300);
        EXPECT_NEAR(Rms(heard.left) / level, c.left, 0.03);
        EXPECT_NEAR(Rms(heard.right) / level, c.right, 0.03);
        const std::vector<double> &side = c.left > 0 ? heard.left : heard.right;
        EXPECT_NEAR(Pitch(side, heard.rate), c.pitch, c.pitch * 0.03);

        game.Run([&] {
            buffer->SetVolume(0);
            buffer->SetPan(0);
            buffer->SetFrequency(DSBFREQUENCY_ORIGINAL);
        });
    }
    // Frequency 0 is the buffer's own rate.
    EXPECT_EQ(watch->Of(kHookFrequency).back().data, std::vector<ULONG>{48000});

    game.Run([&] {
        DWORD status = 0;
        buffer->GetStatus(&status);
        EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
        EXPECT_EQ(buffer->Stop(), S_OK);
        buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
    });
    const CardPair stopped = Listen(200);
    EXPECT_LT(Rms(stopped.left), 1.0) << "a stopped buffer is silent";
    game.Run([&] {
        EXPECT_EQ(buffer->Release(), 0u);
        EXPECT_EQ(primary->Release(), 0u);
        EXPECT_EQ(sound->Release(), 0u);
        watch.reset();
    });
}

// The focus notices: a game with two hooked devices, each with a primary 3-D buffer, sends one
// notice per device with state 3 when another program comes to the front, one with state 0 when
// the game comes back, each with its device's token, and nothing while the foreground stays; a
// destroyed primary buffer sends state 3 for its device.
TEST_F(DirectSoundGameTest, FocusTimerTellsTheDriverPerDeviceWhenTheGameLeavesAndRegainsTheFront) {
    GameProgram &game = Start("C:\\Games\\Racer.exe");
    GameProgram &notes = Start("C:\\Tools\\Notes.exe", false);
    game.ComeToFront();
    std::unique_ptr<HookMessageWatch> watch;
    IDirectSound8 *sound[2] = {};
    IDirectSoundBuffer *primary[2] = {};
    game.Run([&] {
        watch = std::make_unique<HookMessageWatch>();
        for (int i = 0; i < 2; ++i) {
            sound[i] = HookedCardDirectSound();
            ASSERT_NE(sound[i], nullptr);
            DSBUFFERDESC p = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
            ASSERT_EQ(sound[i]->CreateSoundBuffer(&p, &primary[i], nullptr), S_OK);
        }
    });
    const auto inits = watch->Of(kHookInit);
    ASSERT_EQ(inits.size(), 2u);
    std::vector<ULONG> token[2];
    for (int i = 0; i < 2; ++i) token[i].assign(inits[i].reply.begin() + 2, inits[i].reply.end());
    ASSERT_NE(token[0], token[1]);
    EXPECT_NE(LogOf("racer").find("[FOC] Focus timer set ("), std::string::npos);

    auto notices = [&] {
        std::vector<std::vector<ULONG>> out;
        for (const auto &m : watch->Of(kHookVocalEffect)) {
            EXPECT_EQ(m.op, ULONG(kHookOpWrite));
            out.push_back(m.data);
        }
        watch->Clear();
        return out;
    };
    auto notice = [](ULONG state, const std::vector<ULONG> &t) { return std::vector<ULONG>{6, state, t[0], t[1]}; };

    RunMs(300);
    EXPECT_TRUE(notices().empty()) << "nothing while the game stays in front";

    notes.ComeToFront();
    RunMs(250);
    std::vector<std::vector<ULONG>> sent = notices();
    std::sort(sent.begin(), sent.end());
    std::vector<std::vector<ULONG>> expected = {notice(3, token[0]), notice(3, token[1])};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    RunMs(300);
    EXPECT_TRUE(notices().empty()) << "once per change";

    game.ComeToFront();
    RunMs(250);
    sent = notices();
    std::sort(sent.begin(), sent.end());
    expected = {notice(0, token[0]), notice(0, token[1])};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);

    game.Run([&] { EXPECT_EQ(primary[0]->Release(), 0u); });
    EXPECT_EQ(notices(), std::vector<std::vector<ULONG>>{notice(3, token[0])});
    EXPECT_NE(LogOf("racer").find("[FOC] Focus timer "), std::string::npos);

    game.Run([&] {
        EXPECT_EQ(primary[1]->Release(), 0u);
        for (IDirectSound8 *s : sound) EXPECT_EQ(s->Release(), 0u);
    });
    EXPECT_EQ(notices(), std::vector<std::vector<ULONG>>{notice(3, token[1])});
    // Both timers are gone: a change of the foreground sends nothing more.
    notes.ComeToFront();
    RunMs(300);
    EXPECT_TRUE(notices().empty());
    game.Run([&] { watch.reset(); });
}

// The timer is for primary 3-D buffers of games only: a primary buffer without 3-D control, or one
// in a measurement or voice-chat program, sends nothing when the foreground changes; destroying the
// primary buffer still tells the driver the device is in the background.
TEST_F(DirectSoundGameTest, NoFocusTimerWithout3DOrInMeasurementAndVoiceChatPrograms) {
    struct Case {
        const char *path;
        const char *process;
        DWORD flags;
        bool measurement, voiceChat;
    };
    const Case cases[] = {
        {"C:\\Games\\Racer.exe", "racer", DSBCAPS_PRIMARYBUFFER, false, false},
        {"C:\\Tools\\RMAA.exe", "rmaa", DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, true, false},
        {"C:\\Chat\\Skype.exe", "skype", DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, false, true},
    };
    GameProgram &notes = Start("C:\\Tools\\Notes.exe", false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.process);
        GameProgram game(c.path);
        game.ComeToFront();
        std::unique_ptr<HookMessageWatch> watch;
        IDirectSound8 *sound = nullptr;
        IDirectSoundBuffer *primary = nullptr;
        game.Run([&] {
            watch = std::make_unique<HookMessageWatch>();
            sound = HookedCardDirectSound();
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(g_ProcessPolicy.isMeasurementProgram, c.measurement);
            EXPECT_EQ(g_ProcessPolicy.isVoipApp, c.voiceChat);
            DSBUFFERDESC p = BufferDesc(c.flags, 0, nullptr);
            ASSERT_EQ(sound->CreateSoundBuffer(&p, &primary, nullptr), S_OK);
        });
        ASSERT_NE(primary, nullptr);
        EXPECT_EQ(LogOf(c.process).find("[FOC] Focus timer set"), std::string::npos);
        notes.ComeToFront();
        RunMs(300);
        game.ComeToFront();
        RunMs(300);
        EXPECT_TRUE(watch->Of(kHookVocalEffect).empty());
        const auto inits = watch->Of(kHookInit);
        ASSERT_EQ(inits.size(), 1u);
        game.Run([&] {
            EXPECT_EQ(primary->Release(), 0u);
            EXPECT_EQ(sound->Release(), 0u);
        });
        const auto sent = watch->Of(kHookVocalEffect);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data, (std::vector<ULONG>{6, 3, inits[0].reply[2], inits[0].reply[3]}));
        game.Run([&] { watch.reset(); });
        game.Quit();
    }
}

}  // namespace
}  // namespace hooktest
