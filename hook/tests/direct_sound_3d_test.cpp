// A game positions its sounds through the hook's 3-D buffer and listener: every value goes to the
// driver's 3-D engine on the buffer's own connection, at once or on the listener's commit, and the
// card's outputs follow the sound's position.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "direct_sound_buffer.h"
#include "dsound_machine.h"

namespace hooktest {
namespace {

const int kAmplitude = 8000;

std::vector<ULONG> Words(std::initializer_list<float> values) {
    std::vector<ULONG> words;
    for (float v : values) {
        ULONG w;
        std::memcpy(&w, &v, sizeof w);
        words.push_back(w);
    }
    return words;
}

template <class T>
std::vector<ULONG> WordsOf(const T &record) {
    std::vector<ULONG> words(sizeof(T) / 4);
    std::memcpy(words.data(), &record, sizeof(T));
    return words;
}

// The buffer filled with a 1 kHz tone, 48 kHz 16-bit mono: whole periods, so it loops without a seam.
void FillMonoTone(IDirectSoundBuffer *buffer) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
    int16_t *samples = static_cast<int16_t *>(p1);
    for (DWORD i = 0; i < n1 / 2; ++i)
        samples[i] = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), S_OK);
}

template <class I>
I *Face(IUnknown *object, REFIID iid) {
    I *face = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void **>(&face)), S_OK);
    return face;
}

bool Deferred(IDirectSoundBuffer *buffer) { return static_cast<myDirectSoundBuffer *>(buffer)->Deferred3D(); }

class DirectSound3DTest : public DirectSoundGameTest {
protected:
    void SetUp() override {
        DirectSoundGameTest::SetUp();
        if (HasFatalFailure()) return;
        LogTags("[DSB][D3B][D3L][KSP]");
    }
    void TearDown() override {
        if (game_ != nullptr) {
            game_->Run([&] {
                for (IUnknown *face : faces_) face->Release();
                for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it) (*it)->Release();
                if (sound_ != nullptr) sound_->Release();
                watch_.reset();
            });
        }
        DirectSoundGameTest::TearDown();
    }
    // The game with the card's DirectSound, a primary 3-D buffer and the primary's listener.
    void StartGame(const std::string &path = "C:\\Games\\Racer.exe") {
        game_ = &Start(path);
        game_->Run([&] {
            watch_ = std::make_unique<HookMessageWatch>();
            sound_ = HookedCardDirectSound();
            ASSERT_NE(sound_, nullptr);
            DSBUFFERDESC p = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
            IDirectSoundBuffer *primary = nullptr;
            ASSERT_EQ(sound_->CreateSoundBuffer(&p, &primary, nullptr), S_OK);
            buffers_.push_back(primary);
            listener_ = Face<IDirectSound3DListener>(primary, IID_IDirectSound3DListener);
            faces_.push_back(listener_);
        });
    }
    // A secondary buffer of the game's device holding one second of the mono tone.
    IDirectSoundBuffer *Secondary(DWORD flags = DSBCAPS_CTRL3D | DSBCAPS_GLOBALFOCUS) {
        IDirectSoundBuffer *buffer = nullptr;
        game_->Run([&] {
            WAVEFORMATEX format = PcmFormat(1, 48000, 16);
            DSBUFFERDESC d = BufferDesc(flags, 96000, &format);
            ASSERT_EQ(sound_->CreateSoundBuffer(&d, &buffer, nullptr), S_OK);
            FillMonoTone(buffer);
        });
        if (buffer != nullptr) buffers_.push_back(buffer);
        return buffer;
    }
    IDirectSound3DBuffer *ThreeD(IDirectSoundBuffer *buffer) {
        IDirectSound3DBuffer *face = Face<IDirectSound3DBuffer>(buffer, IID_IDirectSound3DBuffer);
        if (face != nullptr) faces_.push_back(face);
        return face;
    }
    // The last message of that id and whether it is the only one since the watch was cleared.
    HookMessageWatch::Message Sent(ULONG id) {
        const auto sent = watch_->Of(id);
        EXPECT_EQ(sent.size(), 1u) << "message " << id;
        return sent.empty() ? HookMessageWatch::Message{} : sent.back();
    }

    GameProgram *game_ = nullptr;
    std::unique_ptr<HookMessageWatch> watch_;
    IDirectSound8 *sound_ = nullptr;
    IDirectSound3DListener *listener_ = nullptr;
    std::vector<IDirectSoundBuffer *> buffers_;
    std::vector<IUnknown *> faces_;
};

// A sound placed to the listener's left plays on the card's left output, one placed to the right
// on the right; a deferred move is heard only after the listener's commit, which also clears the
// deferred mark of every buffer of the device.
TEST_F(DirectSound3DTest, PositionMovesTheSoundBetweenTheCardsOutputsAtOnceOrOnCommit) {
    StartGame();
    IDirectSoundBuffer *buffer = Secondary();
    IDirectSoundBuffer *other = Secondary();
    ASSERT_NE(other, nullptr);
    IDirectSound3DBuffer *sound3D = ThreeD(buffer);
    IDirectSound3DBuffer *other3D = ThreeD(other);
    game_->Run([&] { ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), S_OK); });

    struct Place {
        const char *where;
        float x, z;
        bool leftLouder;
    };
    const Place places[] = {{"left", -2, 0, true}, {"right", 2, 0, false}, {"front left", -1, 1, true}};
    for (const Place &p : places) {
        SCOPED_TRACE(p.where);
        watch_->Clear();
        game_->Run([&] { EXPECT_EQ(sound3D->SetPosition(p.x, 0, p.z, DS3D_IMMEDIATE), S_OK); });
        const auto m = Sent(273);
        EXPECT_EQ(m.op, ULONG(kHookOpWrite));
        EXPECT_EQ(m.data, Words({p.x, 0, p.z}));
        const CardPair heard = Listen(200);
        const double left = Rms(heard.left), right = Rms(heard.right);
        EXPECT_GT(std::max(left, right), kAmplitude * 0.05) << "the tone is heard";
        EXPECT_GT(p.leftLouder ? left / right : right / left, 1.4) << left << " " << right;
        EXPECT_FALSE(Deferred(buffer));
    }

    // Deferred: to the right, but the card keeps playing it on the left until the commit.
    game_->Run([&] { EXPECT_EQ(sound3D->SetPosition(-2, 0, 0, DS3D_IMMEDIATE), S_OK); });
    watch_->Clear();
    game_->Run([&] {
        EXPECT_EQ(sound3D->SetPosition(2, 0, 0, DS3D_DEFERRED), S_OK);
        EXPECT_EQ(other3D->SetMinDistance(3, DS3D_DEFERRED), S_OK);
    });
    const auto deferred = Sent(273);
    EXPECT_EQ(deferred.op, ULONG(kHookOpDeferred));
    EXPECT_EQ(deferred.data, Words({2, 0, 0}));
    EXPECT_EQ(Sent(278).op, ULONG(kHookOpDeferred));
    EXPECT_TRUE(Deferred(buffer));
    EXPECT_TRUE(Deferred(other));
    CardPair heard = Listen(200);
    EXPECT_GT(Rms(heard.left) / Rms(heard.right), 1.4) << "still on the left";
    D3DVECTOR position{};
    game_->Run([&] { EXPECT_EQ(sound3D->GetPosition(&position), S_OK); });
    EXPECT_EQ(position.x, -2.0f) << "the engine has not moved it yet";

    watch_->Clear();
    game_->Run([&] { EXPECT_EQ(listener_->CommitDeferredSettings(), S_OK); });
    const auto commit = Sent(kHookCommit);
    EXPECT_EQ(commit.op, ULONG(kHookOpWrite));
    EXPECT_TRUE(commit.data.empty());
    EXPECT_FALSE(Deferred(buffer));
    EXPECT_FALSE(Deferred(other));
    heard = Listen(200);
    EXPECT_GT(Rms(heard.right) / Rms(heard.left), 1.4) << "moved right";
    game_->Run([&] {
        EXPECT_EQ(sound3D->GetPosition(&position), S_OK);
        D3DVALUE distance = 0;
        EXPECT_EQ(other3D->GetMinDistance(&distance), S_OK);
        EXPECT_EQ(distance, 3.0f);
    });
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_NE(LogOf("racer").find("[D3L] IDirectSound3DListener::CommitDeferredSettings() returns 0x0"),
              std::string::npos);
}

// What each call sends: its message id, the operation its apply argument asks for and the data,
// with the cone orientation normalised and the listener's orientation as given; values set come
// back from the engine.
TEST_F(DirectSound3DTest, EachCallSendsItsMessageAndTheEngineKeepsTheValues) {
    StartGame();
    IDirectSoundBuffer *buffer = Secondary();
    IDirectSound3DBuffer *b = ThreeD(buffer);
    IDirectSound3DListener *l = listener_;
    game_->Run([&] {
        // The face is the buffer's: one count, one identity.
        const ULONG viaFace = b->AddRef();
        EXPECT_EQ(buffer->AddRef(), viaFace + 1);
        IDirectSoundBuffer *same = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundBuffer, reinterpret_cast<void **>(&same)), S_OK);
        EXPECT_EQ(same, buffer);
        EXPECT_EQ(same->Release(), viaFace + 1);
        buffer->Release();
        b->Release();
    });
    struct Case {
        const char *call;
        std::function<HRESULT()> run;
        ULONG id, op;
        std::vector<ULONG> data;
    };
    const std::vector<ULONG> angles = {30, 90};
    const Case cases[] = {
        {"SetVelocity", [&] { return b->SetVelocity(1, 2, 3, DS3D_IMMEDIATE); }, 274, kHookOpWrite, Words({1, 2, 3})},
        {"SetConeAngles", [&] { return b->SetConeAngles(30, 90, DS3D_IMMEDIATE); }, 275, kHookOpWrite, angles},
        {"SetConeOrientation longer than 1",
         [&] { return b->SetConeOrientation(0, 0, 2, DS3D_IMMEDIATE); }, 276, kHookOpWrite, Words({0, 0, 1})},
        {"SetConeOrientation shorter than 1",
         [&] { return b->SetConeOrientation(0, 0, 0.5f, DS3D_IMMEDIATE); }, 276, kHookOpWrite, Words({0, 0, 0.5f})},
        {"SetConeOutsideVolume", [&] { return b->SetConeOutsideVolume(-600, DS3D_IMMEDIATE); }, 277, kHookOpWrite,
         {ULONG(-600)}},
        {"SetMaxDistance", [&] { return b->SetMaxDistance(50, DS3D_IMMEDIATE); }, 279, kHookOpWrite, Words({50})},
        {"SetMode", [&] { return b->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE); }, 280, kHookOpWrite, {1}},
        {"listener SetPosition deferred", [&] { return l->SetPosition(0, 0, -1, DS3D_DEFERRED); }, 289,
         kHookOpDeferred, Words({0, 0, -1})},
        {"listener SetVelocity", [&] { return l->SetVelocity(4, 0, 0, DS3D_IMMEDIATE); }, 290, kHookOpWrite,
         Words({4, 0, 0})},
        {"listener SetOrientation unnormalised",
         [&] { return l->SetOrientation(0, 0, 2, 0, 3, 0, DS3D_IMMEDIATE); }, 291, kHookOpWrite,
         Words({0, 0, 2, 0, 3, 0})},
        {"listener SetDistanceFactor", [&] { return l->SetDistanceFactor(2, DS3D_IMMEDIATE); }, 292, kHookOpWrite,
         Words({2})},
        {"listener SetRolloffFactor", [&] { return l->SetRolloffFactor(3, DS3D_IMMEDIATE); }, 293, kHookOpWrite,
         Words({3})},
        {"listener SetDopplerFactor deferred", [&] { return l->SetDopplerFactor(4, DS3D_DEFERRED); }, 294,
         kHookOpDeferred, Words({4})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        watch_->Clear();
        game_->Run([&] { EXPECT_EQ(c.run(), S_OK); });
        const auto m = Sent(c.id);
        EXPECT_EQ(m.op, c.op);
        EXPECT_EQ(m.data, c.data);
    }
    EXPECT_FALSE(Deferred(buffer)) << "a listener's deferred set marks no buffer";
    EXPECT_FALSE(Deferred(buffers_[0]));

    // The whole buffer record: the caller's cone orientation is normalised in place and sent with
    // the record's size word.
    DS3DBUFFER all{};
    all.dwSize = sizeof all;
    all.vPosition = {1, 0, 0};
    all.dwInsideConeAngle = 40;
    all.dwOutsideConeAngle = 120;
    all.vConeOrientation = {0, 2, 0};
    all.lConeOutsideVolume = -300;
    all.flMinDistance = 2;
    all.flMaxDistance = 80;
    all.dwMode = DS3DMODE_NORMAL;
    watch_->Clear();
    game_->Run([&] { EXPECT_EQ(b->SetAllParameters(&all, DS3D_IMMEDIATE), S_OK); });
    EXPECT_EQ(all.vConeOrientation.y, 1.0f) << "the caller's record is normalised";
    EXPECT_EQ(Sent(272).data, WordsOf(all));

    // Back from the engine.
    DS3DBUFFER back{};
    back.dwSize = sizeof back;
    DWORD inside = 0, outside = 0;
    D3DVECTOR front{}, top{}, velocity{};
    D3DVALUE doppler = 0, rolloff = 0;
    game_->Run([&] {
        EXPECT_EQ(b->GetAllParameters(&back), S_OK);
        EXPECT_EQ(b->GetConeAngles(&inside, &outside), S_OK);
        EXPECT_EQ(l->GetOrientation(&front, &top), S_OK);
        EXPECT_EQ(l->GetVelocity(&velocity), S_OK);
        EXPECT_EQ(l->GetRolloffFactor(&rolloff), S_OK);
        EXPECT_EQ(l->CommitDeferredSettings(), S_OK);
        EXPECT_EQ(l->GetDopplerFactor(&doppler), S_OK);
    });
    EXPECT_EQ(WordsOf(back), WordsOf(all));
    EXPECT_EQ(inside, 40u);
    EXPECT_EQ(outside, 120u);
    EXPECT_EQ(WordsOf(front), Words({0, 0, 2}));
    EXPECT_EQ(WordsOf(top), Words({0, 3, 0}));
    EXPECT_EQ(velocity.x, 4.0f);
    EXPECT_EQ(rolloff, 3.0f);
    EXPECT_EQ(doppler, 4.0f) << "applied by the commit";
    const std::string log = LogOf("racer");
    EXPECT_NE(log.find("[D3B]   ConeOrientation=[0.000000 1.000000 0.000000] MinDist=2.000000 MaxDist=80.000000"),
              std::string::npos);
    EXPECT_NE(log.find("[D3B] IDirectSound3DBuffer::GetAllParameters()...(0x0)"), std::string::npos);
}

// The two-output Gets leave both outputs alone when the driver refuses (a buffer without 3-D
// control has no 3-D voice); a commit that the driver refuses still clears every deferred mark;
// a buffer without a connection answers S_FALSE and sends nothing.
TEST_F(DirectSound3DTest, RefusedAndUnconnectedRequestsLeaveTheOutputs) {
    StartGame();
    IDirectSoundBuffer *threeD = Secondary();
    IDirectSoundBuffer *flat = Secondary(DSBCAPS_GLOBALFOCUS);
    IDirectSound3DBuffer *flat3D = ThreeD(flat);
    IDirectSound3DListener *flatListener = Face<IDirectSound3DListener>(flat, IID_IDirectSound3DListener);
    faces_.push_back(flatListener);
    game_->Run([&] { EXPECT_EQ(ThreeD(threeD)->SetPosition(0, 0, 1, DS3D_DEFERRED), S_OK); });
    ASSERT_TRUE(Deferred(threeD));

    watch_->Clear();
    DWORD inside = 77, outside = 78;
    D3DVECTOR front = {7, 7, 7}, top = {8, 8, 8};
    game_->Run([&] {
        EXPECT_EQ(flat3D->GetConeAngles(&inside, &outside), E_FAIL);
        EXPECT_EQ(flatListener->GetOrientation(&front, &top), E_FAIL);
        EXPECT_EQ(flatListener->CommitDeferredSettings(), E_FAIL);
    });
    EXPECT_EQ(Sent(275).op, ULONG(kHookOpRead));
    EXPECT_EQ(Sent(291).op, ULONG(kHookOpRead));
    EXPECT_EQ(Sent(kHookCommit).op, ULONG(kHookOpWrite)) << "on the flat buffer's own connection";
    EXPECT_EQ(inside, 77u);
    EXPECT_EQ(outside, 78u);
    EXPECT_EQ(front.x, 7.0f);
    EXPECT_EQ(top.z, 8.0f);
    EXPECT_FALSE(Deferred(threeD)) << "cleared whatever the answer";

    // A DirectSound object without the driver behind it: its buffers have no connection.
    IDirectSound8 *lone = nullptr;
    IDirectSoundBuffer *unconnected = nullptr;
    watch_->Clear();
    game_->Run([&] {
        ASSERT_EQ(HookDirectSound(nullptr, &lone, nullptr), S_OK);
        WAVEFORMATEX format = PcmFormat(1, 48000, 16);
        DSBUFFERDESC d = BufferDesc(DSBCAPS_CTRL3D, 9600, &format);
        ASSERT_EQ(lone->CreateSoundBuffer(&d, &unconnected, nullptr), S_OK);
        IDirectSound3DBuffer *b = Face<IDirectSound3DBuffer>(unconnected, IID_IDirectSound3DBuffer);
        IDirectSound3DListener *l = Face<IDirectSound3DListener>(unconnected, IID_IDirectSound3DListener);
        D3DVECTOR position = {5, 5, 5};
        D3DVALUE factor = 9;
        EXPECT_EQ(b->SetPosition(1, 1, 1, DS3D_DEFERRED), S_FALSE);
        EXPECT_FALSE(Deferred(unconnected)) << "nothing else";
        EXPECT_EQ(b->GetPosition(&position), S_FALSE);
        EXPECT_EQ(l->GetDistanceFactor(&factor), S_FALSE);
        EXPECT_EQ(l->CommitDeferredSettings(), S_FALSE);
        EXPECT_EQ(position.y, 5.0f);
        EXPECT_EQ(factor, 9.0f);
        l->Release();
        b->Release();
        EXPECT_EQ(unconnected->Release(), 0u);
        EXPECT_EQ(lone->Release(), 0u);
    });
    EXPECT_TRUE(watch_->Commands().empty());
}

}  // namespace
}  // namespace hooktest
