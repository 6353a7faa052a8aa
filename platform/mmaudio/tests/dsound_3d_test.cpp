// DirectSound 3-D on the klevra driver: a 3-D buffer's position and the listener's reach the
// driver's 3-D node, which places the tone between the card's left and right outputs; deferred
// changes wait for the commit; IKsPropertySet reads the node back; bad calls change nothing.
#include <dsound.h>

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio_api_fixture.h"
#include "machine/os_config.h"

namespace audioapi {
namespace {

constexpr double kToneHz = 500;

struct OnXp {
    machine::ScopedOs Os{machine::OsVersion::kXp};
};

class DirectSound3DTest : private OnXp, public AudioApiTest {
protected:
    void TearDown() override {
        for (IUnknown *u : m_Held) u->Release();
    }
    template <class T>
    T *Hold(T *object) {
        if (object) m_Held.push_back(object);
        return object;
    }

    // The primary buffer with its listener, and a looping mono 3-D buffer of a 500 Hz tone.
    void Open() {
        ASSERT_EQ(DirectSoundCreate8(nullptr, &m_Ds, nullptr), DS_OK);
        Hold(m_Ds);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        LPDIRECTSOUNDBUFFER primary = nullptr;
        ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        Hold(primary);
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&m_Listener)), DS_OK);
        Hold(m_Listener);
        m_Format = Pcm16(1);
        desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = kRate / 10 * 2;
        desc.lpwfxFormat = &m_Format;
        ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &m_Buffer, nullptr), DS_OK);
        Hold(m_Buffer);
        ASSERT_EQ(m_Buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&m_3D)), DS_OK);
        Hold(m_3D);
        const std::vector<int16_t> tone = Sine(kToneHz, 0.5, kRate / 10, 1);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        ASSERT_EQ(m_Buffer->Lock(0, 0, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(p1, tone.data(), b1);
        ASSERT_EQ(m_Buffer->Unlock(p1, b1, p2, b2), DS_OK);
    }

    // The tone's amplitude on the card's left and right outputs over the last 100 ms of `ms`.
    void Listen(unsigned ms, double *left, double *right) {
        card_->controller().ClearCaptures();
        Run(ms);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        ASSERT_GT(played.Frames(), size_t(played.rate / 10));
        for (unsigned c = 0; c < 2; ++c) {
            std::vector<int32_t> all = played.Channel(c);
            std::vector<int32_t> tail(all.end() - played.rate / 10, all.end());
            (c == 0 ? *left : *right) = klevra::play::ToneAmplitude(tail, played.rate, kToneHz);
        }
    }

    LPDIRECTSOUND8 m_Ds = nullptr;
    LPDIRECTSOUND3DLISTENER m_Listener = nullptr;
    LPDIRECTSOUNDBUFFER m_Buffer = nullptr;
    LPDIRECTSOUND3DBUFFER m_3D = nullptr;
    WAVEFORMATEX m_Format{};
    std::vector<IUnknown *> m_Held;
};

TEST_F(DirectSound3DTest, PositionReachesTheDrivers3DNodeAndMovesTheTone) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(m_3D->SetPosition(-10, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(m_Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    double left = 0, right = 0;
    ASSERT_NO_FATAL_FAILURE(Listen(300, &left, &right));
    EXPECT_GT(left, 0.003) << "hard left";
    EXPECT_LT(right, left * 0.01);

    // Read back from the driver's node through the buffer's property set.
    LPKSPROPERTYSET properties = nullptr;
    ASSERT_EQ(m_Buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&properties)), DS_OK);
    Hold(properties);
    float at[3] = {};
    ULONG got = 0;
    ASSERT_EQ(properties->Get(KSPROPSETID_DirectSound3DBuffer, 1, nullptr, 0, at, sizeof at, &got), DS_OK);
    EXPECT_EQ(got, sizeof at);
    EXPECT_EQ(at[0], -10.0f);
    ULONG support = 0;
    ASSERT_EQ(properties->QuerySupport(KSPROPSETID_DirectSound3DBuffer, 1, &support), DS_OK);
    EXPECT_EQ(support, ULONG(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));

    // A deferred move waits for the listener's commit.
    ASSERT_EQ(m_3D->SetPosition(10, 0, 0, DS3D_DEFERRED), DS_OK);
    ASSERT_NO_FATAL_FAILURE(Listen(200, &left, &right));
    EXPECT_LT(right, left * 0.01) << "still left before the commit";
    D3DVECTOR position{};
    ASSERT_EQ(m_3D->GetPosition(&position), DS_OK);
    EXPECT_EQ(position.x, -10.0f) << "the applied position";
    ASSERT_EQ(m_Listener->CommitDeferredSettings(), DS_OK);
    ASSERT_NO_FATAL_FAILURE(Listen(200, &left, &right));
    EXPECT_GT(right, 0.003) << "hard right";
    EXPECT_LT(left, right * 0.01);
    ASSERT_EQ(properties->Get(KSPROPSETID_DirectSound3DBuffer, 1, nullptr, 0, at, sizeof at, &got), DS_OK);
    EXPECT_EQ(at[0], 10.0f);

    // The listener moves past the buffer: the buffer is now on its left.
    ASSERT_EQ(m_Listener->SetPosition(20, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_NO_FATAL_FAILURE(Listen(200, &left, &right));
    EXPECT_GT(left, 0.003);
    EXPECT_LT(right, left * 0.01);
    ASSERT_EQ(m_Buffer->Stop(), DS_OK);
}

TEST_F(DirectSound3DTest, BadCallsAnswerTheirCodesAndLeaveThePlacementAlone) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(m_3D->SetPosition(-10, 0, 0, DS3D_IMMEDIATE), DS_OK);
    DS3DBUFFER before{};
    before.dwSize = sizeof before;
    ASSERT_EQ(m_3D->GetAllParameters(&before), DS_OK);

    struct Case {
        const char *What;
        HRESULT Got, Expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DS3DBUFFER wrongSize = before;
    wrongSize.dwSize = 60;
    const Case cases[] = {
        {"min distance below zero", m_3D->SetMinDistance(-1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"max below min", m_3D->SetMaxDistance(0.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"inside cone wider than outside", m_3D->SetConeAngles(200, 100, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"cone past 360", m_3D->SetConeAngles(90, 400, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"position not a number", m_3D->SetPosition(nan, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"unknown apply flag", m_3D->SetPosition(10, 0, 0, 7), DSERR_INVALIDPARAM},
        {"unknown mode", m_3D->SetMode(9, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"record of the wrong size", m_3D->SetAllParameters(&wrongSize, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
        {"listener roll-off past 10", m_Listener->SetRolloffFactor(11, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
    };
    for (const Case &c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
    DS3DBUFFER after{};
    after.dwSize = sizeof after;
    ASSERT_EQ(m_3D->GetAllParameters(&after), DS_OK);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);

    // No 3-D interface without the 3-D control, and none for a stereo buffer at all.
    WAVEFORMATEX stereo = Pcm16(2);
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_CTRL3D, 9600, 0, &stereo, {}};
    LPDIRECTSOUNDBUFFER other = reinterpret_cast<LPDIRECTSOUNDBUFFER>(0x1);
    EXPECT_EQ(m_Ds->CreateSoundBuffer(&desc, &other, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(other, nullptr);
    desc.dwFlags = DSBCAPS_GLOBALFOCUS;
    desc.lpwfxFormat = &m_Format;
    ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &other, nullptr), DS_OK);
    void *no3D = nullptr;
    EXPECT_EQ(other->QueryInterface(IID_IDirectSound3DBuffer, &no3D), E_NOINTERFACE);
    EXPECT_EQ(other->Release(), 0u);

    // The placement still holds: the tone plays on the left.
    ASSERT_EQ(m_Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    double left = 0, right = 0;
    ASSERT_NO_FATAL_FAILURE(Listen(300, &left, &right));
    EXPECT_GT(left, 0.003);
    EXPECT_LT(right, left * 0.01);
    ASSERT_EQ(m_Buffer->Stop(), DS_OK);

    // A released 3-D interface answers nothing and touches nothing.
    LPDIRECTSOUND3DBUFFER extra = nullptr;
    ASSERT_EQ(m_Buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&extra)), DS_OK);
    for (IUnknown *&u : m_Held)
        if (u == m_Buffer || u == m_3D) u = nullptr;
    while (extra->Release() > 0) {
    }
    EXPECT_EQ(extra->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDCALL);
    D3DVECTOR v{};
    EXPECT_EQ(extra->GetPosition(&v), DSERR_INVALIDCALL);
    m_Held.erase(std::remove(m_Held.begin(), m_Held.end(), nullptr), m_Held.end());
}

}  // namespace
}  // namespace audioapi
