// The 3-D side of a sound buffer: its listener, its calculation and what reaches its voice (pan,
// far-ear delays, front/rear gains, the Doppler-shifted step), and the property requests through
// which a client stream sets all of that.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "buffer_property_handler.h"
#include "km/control.h"
#include "sound_buffer_test_support.h"

using namespace buftest;

namespace {

constexpr LONG kKey = 0x1234;

class SoundBuffer3D : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        Build();
    }
    // A playing mono 3-D buffer at Rate and its property handler.
    CSoundBuffer *Make(ULONG rate) {
        const WAVEFORMATEXTENSIBLE format = MakeFormat(1, 16, rate);
        CSoundBuffer *buffer = nullptr;
        EXPECT_EQ(Create(&format.Format, NewStream(2), 1, &buffer), S_OK);
        if (buffer == nullptr) return nullptr;
        EXPECT_EQ(buffer->Play(), S_OK);
        PBUFFERPROPERTYSET set = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IBufferPropertySet, reinterpret_cast<void **>(&set)), S_OK);
        if (set != nullptr) {
            props = set;
            set->Release();  // the buffer holds it; the test's buffer reference outlives it
        }
        return buffer;
    }
    HRESULT Set(const GUID &set, ULONG id, const void *value, ULONG size, LONG key = kKey) {
        EnginePropertyRequest r = {set, id, 0, ULONG(key)};
        return props->Set(&r, nullptr, 0, const_cast<void *>(value), size);
    }
    HRESULT Get(const GUID &set, ULONG id, void *value, ULONG size, ULONG *returned, LONG key = kKey) {
        EnginePropertyRequest r = {set, id, 0, ULONG(key)};
        return props->Get(&r, nullptr, 0, value, size, returned);
    }
    HRESULT MakeListener(LONG key = kKey) {
        const ULONG one = 1;
        return Set(Engine3DListenerPropertySet, 8, &one, 4, key);
    }
    HRESULT Place(float x, float y, float z) {
        const Ds3dVector at = {x, y, z};
        return Set(Engine3DBufferPropertySet, 1, &at, 12);
    }
    ULONG StepAfterARead(CSoundBuffer *buffer) {
        std::vector<float> out(SoundBufferBlockFrames(buffer->MixingRate()));
        graphtest::AtDispatch dispatch;
        LatestVoice()->source->ReadBlock(out.data(), ULONG(out.size()));
        return buffer->Step();
    }
    const Pan &LastPan() { return LatestVoice()->log.pans.back(); }

    PBUFFERPROPERTYSET props = nullptr;
};

TEST_F(SoundBuffer3D, PositionsReachTheVoiceAsAzimuthFarEarDelayAndGains) {
    struct Case {
        const char *name;
        ULONG rate;
        Ds3dVector at;
        LONG azimuth;
        USHORT leftDelay, rightDelay;
    } cases[] = {
        {"right at 44100", 44100, {10, 0, 0}, 90, 29, 0},
        {"left at 44100", 44100, {-10, 0, 0}, -90, 0, 29},
        {"right at 22050", 22050, {10, 0, 0}, 90, 15, 0},
        {"left at 11025", 11025, {-10, 0, 0}, -90, 0, 8},
        {"ahead", 44100, {0, 0, 10}, 0, 0, 0},
        {"behind", 44100, {0, 0, -10}, 180, 0, 0},
        {"front right", 44100, {10, 0, 10}, 45, 15, 0},
        {"at the listener", 44100, {0, 0, 0}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        CSoundBuffer *buffer = Make(c.rate);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(MakeListener(), S_OK) << c.name;
        ASSERT_EQ(Place(c.at.X, c.at.Y, c.at.Z), S_OK) << c.name;
        EXPECT_EQ(buffer->ListenerKey(), kKey) << c.name;
        const C3DCalculator &calc = buffer->Calculator();
        const Pan &p = LastPan();
        EXPECT_EQ(p.azimuth, c.azimuth) << c.name;
        EXPECT_EQ(p.leftDelay, c.leftDelay) << c.name;
        EXPECT_EQ(p.rightDelay, c.rightDelay) << c.name;
        EXPECT_EQ(p.leftVolume, 0xFFFFu) << c.name;
        EXPECT_EQ(p.rightVolume, 0xFFFFu) << c.name;
        EXPECT_EQ(p.front, calc.Gain() * calc.FrontWeight() >> 16) << c.name;
        EXPECT_EQ(p.rear, calc.Gain() * calc.RearWeight() >> 16) << c.name;
        EXPECT_EQ(buffer->Applied3DGain(), calc.Gain()) << c.name;
        TearDown();
        SetUp();
    }
}

// The far-ear delay by |azimuth| / 3 at the three 3-D mixing rates, as the delay table gives it.
const SHORT kFarEarDelay[3][64] = {
    {0, 1, 0, 0, 2, 2, 1, 1, 3, 3, 2, 2, 4, 4, 3, 3, 5, 5, 4, 4, 6, 6, 5, 5, 7, 7, 7, 6, 6, 8, 8, 6,
     6, 6, 7, 7, 7, 5, 5, 6, 6, 6, 4, 4, 5, 5, 3, 3, 4, 4, 2, 2, 3, 3, 1, 2, 2, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9, 8, 10, 9, 11, 10, 12, 11, 13, 12, 12, 13, 13, 15, 15, 13,
     13, 14, 12, 13, 13, 11, 12, 10, 10, 11, 9, 10, 8, 9, 7, 8, 6, 7, 5, 6, 4, 5, 3, 2, 3, 1, 2, 0, 0, 0, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 25, 28, 27, 29, 29, 27,
     28, 27, 25, 24, 25, 24, 22, 21, 22, 21, 20, 19, 18, 17, 16, 15, 13, 12, 12, 11, 10, 9, 8, 5, 4, 3, 3, 2, 0, 0, 0, 0},
};

TEST(InterauralDelay, EveryEntryOfTheThreeRatesIsTheTables) {
    for (ULONG rate = 0; rate < kInterauralRates; ++rate)
        for (ULONG i = 0; i < kInterauralEntries; ++i)
            EXPECT_EQ(InterauralDelayTable[rate][i], kFarEarDelay[rate][i]) << "rate " << rate << " entry " << i;
}

// A source walked round the listener in 1-degree steps at each 3-D mixing rate: for every azimuth
// the voice is given, the far ear (left for a source on the right) gets the table's delay and the
// near ear none, and the walk reaches every entry the azimuths can index on both sides.
TEST_F(SoundBuffer3D, FarEarDelayAtEveryAzimuthAndRate) {
    const ULONG rates[3] = {11025, 22050, 44100};
    for (ULONG r = 0; r < 3; ++r) {
        CSoundBuffer *buffer = Make(rates[r]);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(MakeListener(), S_OK);
        std::set<LONG> reached;
        for (int degrees = -180; degrees < 180; ++degrees) {
            const double radians = degrees * 3.14159265358979323846 / 180.0;
            ASSERT_EQ(Place(float(10 * std::sin(radians)), 0, float(10 * std::cos(radians))), S_OK);
            const Pan &p = LastPan();
            reached.insert(p.azimuth);
            const USHORT delay = USHORT(kFarEarDelay[r][(p.azimuth < 0 ? -p.azimuth : p.azimuth) / 3]);
            EXPECT_EQ(p.leftDelay, p.azimuth > 0 ? delay : 0) << rates[r] << " Hz, azimuth " << p.azimuth;
            EXPECT_EQ(p.rightDelay, p.azimuth > 0 ? 0 : delay) << rates[r] << " Hz, azimuth " << p.azimuth;
        }
        for (LONG azimuth = -177; azimuth <= 180; azimuth += 3)
            EXPECT_EQ(reached.count(azimuth), 1u) << rates[r] << " Hz never reached azimuth " << azimuth;
        TearDown();
        SetUp();
    }
}

TEST_F(SoundBuffer3D, LouderSideVolumeGoesToBothSidesAndDisabledModeCentres) {
    CSoundBuffer *buffer = Make(44100);
    ASSERT_EQ(MakeListener(), S_OK);
    ULONG volumes[2] = {0x8000, 0xFFFF};
    ASSERT_EQ(buffer->SetVolume(volumes), S_OK);
    ASSERT_EQ(Place(-10, 0, 0), S_OK);
    EXPECT_EQ(LastPan().leftVolume, 0xFFFFu);
    EXPECT_EQ(LastPan().rightVolume, 0xFFFFu);
    EXPECT_EQ(LastPan().rightDelay, 29);

    const ULONG disabled = DS3D_MODE_DISABLED;
    ASSERT_EQ(Set(Engine3DBufferPropertySet, 8, &disabled, 4), S_OK);
    const Pan &p = LastPan();
    EXPECT_EQ(p.azimuth, 0);
    EXPECT_EQ(p.elevation, 0);
    EXPECT_EQ(p.leftDelay, 0);
    EXPECT_EQ(p.rightDelay, 0);
    EXPECT_EQ(p.leftVolume, 0x8000u) << "the stored volumes, each its own";
    EXPECT_EQ(p.rightVolume, 0xFFFFu);
    EXPECT_EQ(p.front, 0x10000u);
    EXPECT_EQ(p.rear, 0x10000u);
}

TEST_F(SoundBuffer3D, DopplerShiftedRateStaysBetween100HzAnd100kHz) {
    struct Case {
        const char *name;
        ULONG frequency;
        float velocity;  // along the source's axis away from the listener
        double shiftedRate;
    } cases[] = {
        {"200 kHz unshifted", 200000, 0.0f, 100000},
        {"110 kHz approaching ten times: the product passes 32 bits", 110000, -4000.0f, 100000},
        {"50 Hz raised", 50, 0.0f, 100},
        {"22050 Hz as it is", 22050, 0.0f, 22050},
        {"22050 Hz receding at the speed of sound", 22050, 342.0f, 22050.0 * 0x1000 / 0x10000},
    };
    for (const Case &c : cases) {
        CSoundBuffer *buffer = Make(44100);
        ASSERT_EQ(MakeListener(), S_OK);
        ASSERT_EQ(buffer->SetFrequency(c.frequency), S_OK);
        ASSERT_EQ(Place(0, 0, 10), S_OK);
        const Ds3dVector velocity = {0, 0, c.velocity};
        ASSERT_EQ(Set(Engine3DBufferPropertySet, 2, &velocity, 12), S_OK);
        const double shifted = double(buffer->DopplerFactor()) * c.frequency / 65536.0;
        EXPECT_NEAR(shifted, c.shiftedRate, c.shiftedRate * 0.002) << c.name;
        const double step = StepAfterARead(buffer) / 65536.0;
        EXPECT_NEAR(step, shifted / buffer->MixingRate(), 0.002) << c.name;
        TearDown();
        SetUp();
    }
}

TEST_F(SoundBuffer3D, ExtremeDopplerAtTheLowestFrequenciesDividesByNothing) {
    const float velocities[] = {-4000.0f, 0.0f, 342.0f, 1.0e9f, -1.0e9f};
    const float factors[] = {10.0f, 0.0f};
    for (ULONG frequency : {0u, 1u, 8u, 15u, 16u}) {
        for (float v : velocities) {
            for (float factor : factors) {
                CSoundBuffer *buffer = Make(11025);
                ASSERT_EQ(MakeListener(), S_OK);
                ASSERT_EQ(Set(Engine3DListenerPropertySet, 6, &factor, 4), S_OK);
                ASSERT_EQ(buffer->SetFrequency(frequency), S_OK);
                ASSERT_EQ(Place(0, 0, 10), S_OK);
                const Ds3dVector velocity = {0, 0, v};
                ASSERT_EQ(Set(Engine3DBufferPropertySet, 2, &velocity, 12), S_OK);
                const ULONG step = StepAfterARead(buffer);
                EXPECT_LE(step, SOUND_BUFFER_STEP_LIMIT) << frequency << " Hz at " << v;
                if (frequency != 0) {
                    const double shifted = double(buffer->DopplerFactor()) * frequency / 65536.0;
                    EXPECT_GE(shifted, 99.0) << frequency << " Hz at " << v;
                }
                TearDown();
                SetUp();
            }
        }
    }
}

TEST_F(SoundBuffer3D, An8000HzBufferTracesEveryUpdate) {
    CSoundBuffer *buffer = Make(8000);
    ASSERT_EQ(MakeListener(), S_OK);
    km::debug::Clear();
    ASSERT_EQ(Place(3, 0, 0), S_OK);
    const std::string out = km::debug::Output();
    EXPECT_NE(out.find("frequency is 8000.\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dwDoppler is " + std::to_string(buffer->DopplerFactor()) + ".\r\n"), std::string::npos) << out;
    const ULONG disabled = DS3D_MODE_DISABLED;
    km::debug::Clear();
    ASSERT_EQ(Set(Engine3DBufferPropertySet, 8, &disabled, 4), S_OK);
    EXPECT_NE(km::debug::Output().find("DS3DMODE_DISABLE.\r\n"), std::string::npos);
}

TEST_F(SoundBuffer3D, ABufferFollowsTheListenerItBoundAndForgetsItWhenRemoved) {
    CSoundBuffer *buffer = Make(44100);
    ASSERT_EQ(Place(10, 0, 0), S_OK) << "the value is stored although no listener has the key";
    EXPECT_EQ(buffer->ListenerKey(), 0);
    EXPECT_TRUE(LatestVoice()->log.pans.size() <= 1u) << "no calculation without a listener";

    ASSERT_EQ(MakeListener(), S_OK);
    ASSERT_EQ(Place(10, 0, 0), S_OK);
    EXPECT_EQ(LastPan().azimuth, 90);
    // The listener turns to face +x: the source is now ahead.
    const Ds3dVector orientation[2] = {{1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 3, orientation, 24), S_OK);
    EXPECT_EQ(LastPan().azimuth, 0);

    // Batched listener changes wait for the batch to end.
    const ULONG batch = 1, unbatch = 0;
    const Ds3dVector back[2] = {{-1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 7, &batch, 4), S_OK);
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 3, back, 24), S_OK);
    EXPECT_EQ(LastPan().azimuth, 0);
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 7, &unbatch, 4), S_OK);
    EXPECT_EQ(LastPan().azimuth, 180);

    // Removing the last listener frees it; the buffer no longer points at it.
    const ULONG zero = 0;
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 8, &zero, 4), S_OK);
    EXPECT_EQ(filter->ListenerCount(), 0u);
    EXPECT_EQ(buffer->BoundListener(), nullptr);
    EXPECT_EQ(buffer->ListenerKey(), 0);
    EXPECT_TRUE(filter->LastListenerRemoved());
    Ds3dVector at = {};
    ULONG returned = 0;
    EXPECT_EQ(Get(Engine3DListenerPropertySet, 1, &at, 12, &returned), E_NOTIMPL) << "the listener is gone";
    EXPECT_EQ(Place(-10, 0, 0), S_OK) << "stored, calculated against nothing";
}

// {DA0F0520-300A-11D3-8A2B-0060970DB011}, {DA0F0521-...}, {CD5368E0-3450-11D3-8B6E-00105A9B7BBC}
const GUID kI3dl2Listener = {0xDA0F0520, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kI3dl2Buffer = {0xDA0F0521, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kZoomFx = {0xCD5368E0, 0x3450, 0x11D3, {0x8B, 0x6E, 0x00, 0x10, 0x5A, 0x9B, 0x7B, 0xBC}};

class BufferProperties : public SoundBuffer3D {};

TEST_F(BufferProperties, SupportAndRefusalBySetAndId) {
    CSoundBuffer *buffer = Make(22050);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(MakeListener(), S_OK);
    struct Case {
        const char *name;
        const GUID *set;
        ULONG id, support;
        bool refused;  // Get and Set both answer E_NOTIMPL
    } cases[] = {
        {"listener position", &Engine3DListenerPropertySet, 1, 3, false},
        {"listener allocation", &Engine3DListenerPropertySet, 8, 2, false},
        {"listener id 9", &Engine3DListenerPropertySet, 9, 0, true},
        {"speaker configuration", &EngineSpeakerConfigPropertySet, 0, 3, false},
        {"speaker configuration id 1", &EngineSpeakerConfigPropertySet, 1, 0, true},
        {"buffer mode", &Engine3DBufferPropertySet, 8, 3, false},
        {"buffer id 9", &Engine3DBufferPropertySet, 9, 0, true},
        {"voice state", &PROPSETID_VoiceManager, 2, 1, false},
        {"voice manager id 3", &PROPSETID_VoiceManager, 3, 0, true},
        {"engine information 2", &EngineInfoPropertySet, 2, 2, true},
        {"engine information 3", &EngineInfoPropertySet, 3, 1, true},
        {"engine information 4", &EngineInfoPropertySet, 4, 0, true},
        {"engine information 5", &EngineInfoPropertySet, 5, 3, true},
        {"engine information 9", &EngineInfoPropertySet, 9, 3, false},
        {"EAX 2.0 listener flags", &DSPROPSETID_EAX20_ListenerProperties, 15, 3, false},
        {"EAX 2.0 listener id 16", &DSPROPSETID_EAX20_ListenerProperties, 16, 0, true},
        {"EAX 2.0 buffer flags", &DSPROPSETID_EAX20_BufferProperties, 14, 3, false},
        {"EAX 2.0 buffer id 15", &DSPROPSETID_EAX20_BufferProperties, 15, 0, true},
        {"EAX 1.0 listener damping", &DSPROPSETID_EAX_ReverbProperties, 4, 3, false},
        {"EAX 1.0 listener id 5", &DSPROPSETID_EAX_ReverbProperties, 5, 0, true},
        {"EAX 1.0 buffer mix", &DSPROPSETID_EAXBUFFER_ReverbProperties, 1, 3, false},
        {"EAX 1.0 buffer id 2", &DSPROPSETID_EAXBUFFER_ReverbProperties, 2, 0, true},
        {"I3DL2 listener", &kI3dl2Listener, 1, 0, true},
        {"I3DL2 buffer", &kI3dl2Buffer, 1, 0, true},
        {"ZoomFX buffer", &kZoomFx, 0, 0, true},
    };
    for (const Case &c : cases) {
        ULONG support = 99;
        EXPECT_EQ(props->QuerySupport(*c.set, c.id, &support), S_OK) << c.name;
        EXPECT_EQ(support, c.support) << c.name;
        if (!c.refused) continue;
        ULONG value[16] = {}, returned = 7;
        EXPECT_EQ(Get(*c.set, c.id, value, 4, &returned), E_NOTIMPL) << c.name;
        EXPECT_EQ(returned, 0u) << c.name;
        EXPECT_EQ(Set(*c.set, c.id, value, 4), E_NOTIMPL) << c.name;
    }
}

TEST_F(BufferProperties, EaxSetsAreReportedOnlyWhileTheOutputGraphExists) {
    CSoundBuffer *buffer = Make(22050);
    ASSERT_NE(buffer, nullptr);
    ULONG support = 0;
    ASSERT_EQ(props->QuerySupport(DSPROPSETID_EAX20_ListenerProperties, 1, &support), S_OK);
    EXPECT_EQ(support, 3u);
    ASSERT_EQ(control->Shutdown(), S_OK);
    ASSERT_EQ(props->QuerySupport(DSPROPSETID_EAX20_ListenerProperties, 1, &support), S_OK);
    EXPECT_EQ(support, 0u);
    ASSERT_EQ(props->QuerySupport(DSPROPSETID_EAX_ReverbProperties, 0, &support), S_OK);
    EXPECT_EQ(support, 0u);
    float decay = 2.0f;
    EXPECT_EQ(Set(DSPROPSETID_EAX20_ListenerProperties, 5, &decay, 4), E_NOTIMPL) << "no model to select";
    EXPECT_EQ(filter->EnvironmentListener(), nullptr);
    ASSERT_EQ(control->Initialize(48000, 2, 0), S_OK);
}

TEST_F(BufferProperties, ListenersAreMadeAddressedAndRemovedByKey) {
    Make(22050);
    const Ds3dVector at = {1, 2, 3};
    EXPECT_EQ(Set(Engine3DListenerPropertySet, 1, &at, 12, 5), E_NOTIMPL) << "no listener 5 yet";
    ASSERT_EQ(MakeListener(5), S_OK);
    EXPECT_EQ(filter->Current3DListenerKey(), 5);
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 1, &at, 12, 5), S_OK);
    Ds3dListenerRecord record = {};
    ULONG returned = 0;
    ASSERT_EQ(Get(Engine3DListenerPropertySet, 0, &record, 64, &returned, 5), S_OK);
    EXPECT_EQ(returned, 64u);
    EXPECT_EQ(record.Size, 64u);
    EXPECT_EQ(record.Position.Z, 3.0f);
    EXPECT_EQ(record.Front.Z, 1.0f) << "the rest keeps its defaults";
    float rolloff = 0;
    ASSERT_EQ(Get(Engine3DListenerPropertySet, 5, &rolloff, 4, &returned, 5), S_OK);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(Get(Engine3DListenerPropertySet, 8, &rolloff, 4, &returned, 5), E_NOTIMPL);
    EXPECT_EQ(Get(Engine3DListenerPropertySet, 1, &record, 8, &returned, 5), E_NOTIMPL) << "too short";

    ASSERT_EQ(MakeListener(6), S_OK);
    const ULONG zero = 0;
    ASSERT_EQ(Set(Engine3DListenerPropertySet, 8, &zero, 4, 5), S_OK);
    EXPECT_EQ(filter->ListenerCount(), 1u);
    EXPECT_FALSE(filter->LastListenerRemoved());
    EXPECT_EQ(Set(Engine3DListenerPropertySet, 8, &zero, 4, 5), E_NOTIMPL) << "removed already";
    EXPECT_EQ(Set(Engine3DListenerPropertySet, 1, &at, 12, 5), E_NOTIMPL);
    EXPECT_EQ(Set(Engine3DListenerPropertySet, 1, &at, 12, 6), S_OK);
}

TEST_F(BufferProperties, BufferRecordIsStoredWithTheConeVolumeChecked) {
    CSoundBuffer *buffer = Make(22050);
    LONG volume = -10001;
    EXPECT_EQ(Set(Engine3DBufferPropertySet, 5, &volume, 4), E_INVALIDARG);
    EXPECT_EQ(buffer->Calculator().Requested().ConeOutsideVolume, 0);
    volume = -10000;
    ASSERT_EQ(Set(Engine3DBufferPropertySet, 5, &volume, 4), S_OK);
    const ULONG cone[2] = {90, 180};
    ASSERT_EQ(Set(Engine3DBufferPropertySet, 3, cone, 8), S_OK);
    const float maximum = 50.0f;
    ASSERT_EQ(Set(Engine3DBufferPropertySet, 7, &maximum, 4), S_OK);
    Ds3dBufferRecord record = {};
    ULONG returned = 0;
    ASSERT_EQ(Get(Engine3DBufferPropertySet, 0, &record, 64, &returned), S_OK);
    EXPECT_EQ(returned, 64u);
    EXPECT_EQ(record.ConeOutsideVolume, -10000);
    EXPECT_EQ(record.InsideConeAngle, 90u);
    EXPECT_EQ(record.OutsideConeAngle, 180u);
    EXPECT_EQ(record.MaxDistance, 50.0f);
    EXPECT_EQ(record.MinDistance, 1.0f);
    ULONG angles[3] = {};
    ASSERT_EQ(Get(Engine3DBufferPropertySet, 3, angles, 12, &returned), S_OK);
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(angles[1], 180u);
    EXPECT_EQ(Get(Engine3DBufferPropertySet, 0, &record, 60, &returned), E_INVALIDARG);
    EXPECT_EQ(returned, 0u);
}

TEST_F(BufferProperties, VoiceManagerAndEngineInformation) {
    CSoundBuffer *buffer = Make(22050);
    UCHAR byte = 3;
    ASSERT_EQ(Set(PROPSETID_VoiceManager, 0, &byte, 1), S_OK);
    EXPECT_EQ(filter->VoiceManagementMode(), 3u);
    byte = 0;
    ULONG returned = 0;
    ASSERT_EQ(Get(PROPSETID_VoiceManager, 0, &byte, 1, &returned), S_OK);
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(byte, 3);
    ULONG value = 4;
    EXPECT_EQ(Set(PROPSETID_VoiceManager, 0, &value, 4), E_INVALIDARG);
    EXPECT_EQ(filter->VoiceManagementMode(), 3u);
    value = 0;
    ASSERT_EQ(Set(PROPSETID_VoiceManager, 0, &value, 4), S_OK);
    EXPECT_EQ(filter->VoiceManagementMode(), 0u);
    value = 77;
    ASSERT_EQ(Set(PROPSETID_VoiceManager, 1, &value, 4), S_OK);
    EXPECT_EQ(buffer->Priority(), 77u);
    EXPECT_EQ(Set(PROPSETID_VoiceManager, 1, &value, 2), E_INVALIDARG);
    ASSERT_EQ(Get(PROPSETID_VoiceManager, 2, &value, 4, &returned), S_OK);
    EXPECT_EQ(value, buffer->StopReason());
    EXPECT_EQ(Set(PROPSETID_VoiceManager, 2, &value, 4), E_NOTIMPL);

    ASSERT_EQ(Get(EngineInfoPropertySet, 1, &value, 4, &returned), S_OK);
    EXPECT_EQ(value, 0x3F800000u) << "the bits of 1.0";
    value = 0x40000000;
    EXPECT_EQ(Set(EngineInfoPropertySet, 1, &value, 8), E_INVALIDARG);
    ASSERT_EQ(Set(EngineInfoPropertySet, 1, &value, 4), S_OK);
    EXPECT_EQ(filter->EngineInfoValue(), 0x40000000u);
    EXPECT_EQ(Get(EngineInfoPropertySet, 1, &value, 3, &returned), E_INVALIDARG);
    EXPECT_EQ(returned, 0u);
    UCHAR version[84] = {}, expected[84] = {};
    ASSERT_EQ(Get(EngineInfoPropertySet, 0, version, 84, &returned), S_OK);
    EXPECT_EQ(returned, 84u);
    filter->GetVersionInfo(expected);
    EXPECT_EQ(std::memcmp(version, expected, 84), 0);
    EXPECT_EQ(Set(EngineInfoPropertySet, 0, version, 83), E_INVALIDARG);
    ASSERT_EQ(Get(EngineInfoPropertySet, 9, &value, 4, &returned), S_OK);
    EXPECT_EQ(value, filter->ActiveSpeakerConfig());
    value = 6;
    ASSERT_EQ(Set(EngineInfoPropertySet, 9, &value, 4), S_OK);
    EXPECT_EQ(filter->RequestedSpeakerConfig(), 6u);
}

TEST_F(BufferProperties, DeferredEax2ListenerChangesApplyOnCommit) {
    Make(22050);
    const float decay = 3.5f;
    ASSERT_EQ(Set(DSPROPSETID_EAX20_ListenerProperties, 0x80000005, &decay, 4), S_OK);
    CEnvironmentListener *listener = filter->EnvironmentListener();
    ASSERT_NE(listener, nullptr) << "the request selects the EAX 2.0 model";
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_EAX2));
    EXPECT_EQ(listener->Eax2().DecayTime, 3.5f) << "stored";
    EXPECT_NE(listener->Eax2Pending(), 0u) << "not applied";
    const float before = listener->Params().DecayTime;
    EXPECT_NE(before, 3.5f);
    float read = 0;
    ULONG returned = 0;
    EXPECT_EQ(Get(DSPROPSETID_EAX20_ListenerProperties, 0x80000005, &read, 4, &returned), E_NOTIMPL);
    ASSERT_EQ(Get(DSPROPSETID_EAX20_ListenerProperties, 5, &read, 4, &returned), S_OK);
    EXPECT_EQ(read, 3.5f);
    EXPECT_EQ(Set(DSPROPSETID_EAX20_ListenerProperties, 5, &read, 8), E_INVALIDARG) << "exactly the value's size";

    ASSERT_EQ(Set(DSPROPSETID_EAX20_ListenerProperties, 0, nullptr, 0), S_OK);
    EXPECT_EQ(listener->Eax2Pending(), 0u);
    EXPECT_FLOAT_EQ(listener->Params().DecayTime, 3.5f) << "applied on commit";

    EaxListenerBlock block = {};
    ASSERT_EQ(Get(DSPROPSETID_EAX20_ListenerProperties, 1, &block, sizeof(block), &returned), S_OK);
    EXPECT_EQ(returned, sizeof(block));
    EXPECT_EQ(block.DecayTime, 3.5f);

    // The EAX 1.0 listener set switches the model and takes an environment with its preset.
    const ULONG environment = 5;
    ASSERT_EQ(Set(DSPROPSETID_EAX_ReverbProperties, 1, &environment, 4), S_OK);
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_EAX1));
    Eax1ListenerRecord eax1 = {};
    ASSERT_EQ(Get(DSPROPSETID_EAX_ReverbProperties, 0, &eax1, sizeof(eax1), &returned), S_OK);
    EXPECT_EQ(eax1.Environment, 5u);
    EXPECT_EQ(std::memcmp(&eax1, &listener->Eax1(), sizeof(eax1)), 0);
}

}  // namespace
