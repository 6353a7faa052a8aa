// DirectSound on the klevra driver: the card's device found by its driver module, a hardware
// buffer played once beside a waveOut stream (the card's outputs carry both), cursors and notices,
// and bad calls that answer their codes and leave the buffer as it was.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio_api_fixture.h"
#include "machine/os_config.h"

namespace audioapi {
namespace {

constexpr DWORD kHardwareFlags = 0x181A4;  // hardware, frequency, volume, notify, global focus, cursor 2

struct Found {
    std::vector<std::string> Descriptions, Modules;
    std::vector<GUID> Guids;
    bool DefaultFirst = false;
};

BOOL CALLBACK Collect(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
    auto *found = static_cast<Found *>(context);
    if (guid == nullptr) {
        found->DefaultFirst = found->Descriptions.empty();
        return TRUE;
    }
    found->Guids.push_back(*guid);
    found->Descriptions.push_back(description);
    found->Modules.push_back(module);
    return TRUE;
}

// The machine runs the Windows release given before the driver starts.
template <machine::OsVersion kVersion>
struct OnOs {
    machine::ScopedOs Os{kVersion};
};

// Before Vista the driver's pin takes a stream per DirectSound hardware buffer.
template <machine::OsVersion kVersion>
class DirectSoundOn : private OnOs<kVersion>, public AudioApiTest {
protected:
    void TearDown() override {
        if (m_Buffer) m_Buffer->Release();
        if (m_Primary) m_Primary->Release();
        if (m_Ds) m_Ds->Release();
    }

    // What a program does to play on the card: the device by its module, the primary buffer set
    // to the format at priority level, then a hardware secondary buffer of `bytes`.
    void Open(const WAVEFORMATEX &format, DWORD bytes, DWORD flags = kHardwareFlags) {
        Found found;
        ASSERT_EQ(DirectSoundEnumerateA(&Collect, &found), DS_OK);
        auto card = std::find(found.Modules.begin(), found.Modules.end(), "klevra.sys");
        ASSERT_NE(card, found.Modules.end());
        const GUID guid = found.Guids[card - found.Modules.begin()];
        ASSERT_EQ(DirectSoundCreate(&guid, &m_Ds, nullptr), DS_OK);
        ASSERT_EQ(m_Ds->SetSpeakerConfig(DSSPEAKER_STEREO), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &m_Primary, nullptr), DS_OK);
        ASSERT_EQ(m_Ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        ASSERT_EQ(m_Primary->SetFormat(&format), DS_OK);
        ASSERT_EQ(m_Ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(&format);
        ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &m_Buffer, nullptr), DS_OK);
    }

    // Writes the samples at an offset through Lock/Unlock, both parts of a wrapping region.
    void Write(DWORD offset, const std::vector<int16_t> &samples) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        const DWORD bytes = DWORD(samples.size() * sizeof(int16_t));
        ASSERT_EQ(m_Buffer->Lock(offset, bytes, &p1, &b1, &p2, &b2, 0), DS_OK);
        ASSERT_EQ(b1 + b2, bytes);
        std::memcpy(p1, samples.data(), b1);
        if (b2) std::memcpy(p2, reinterpret_cast<const BYTE *>(samples.data()) + b1, b2);
        ASSERT_EQ(m_Buffer->Unlock(p1, b1, p2, b2), DS_OK);
    }
    std::vector<BYTE> Contents() {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        EXPECT_EQ(m_Buffer->Lock(0, 0, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::vector<BYTE> bytes(static_cast<BYTE *>(p1), static_cast<BYTE *>(p1) + b1);
        EXPECT_EQ(m_Buffer->Unlock(p1, b1, p2, b2), DS_OK);
        return bytes;
    }
    DWORD Status() {
        DWORD status = 0;
        EXPECT_EQ(m_Buffer->GetStatus(&status), DS_OK);
        return status;
    }

    // An output channel's amplitude at one frequency over the stretch it carried sound.
    double AmplitudeAt(unsigned channel, double hz, double *seconds = nullptr) {
        const machine::card::PcmCapture capture = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        std::vector<int32_t> all = capture.Channel(channel);
        size_t first = 0, last = all.size();
        while (first < last && std::abs(int64_t(all[first])) <= kQuiet) ++first;
        while (last > first && std::abs(int64_t(all[last - 1])) <= kQuiet) --last;
        if (seconds) *seconds = double(last - first) / capture.rate;
        const size_t margin = capture.rate / 200;
        if (last - first <= 2 * margin) return 0;
        std::vector<int32_t> sound(all.begin() + first + margin, all.begin() + last - margin);
        return klevra::play::ToneAmplitude(sound, capture.rate, hz);
    }

    LPDIRECTSOUND m_Ds = nullptr;
    LPDIRECTSOUNDBUFFER m_Primary = nullptr;
    LPDIRECTSOUNDBUFFER m_Buffer = nullptr;
};
using DirectSoundTest = DirectSoundOn<machine::OsVersion::kXp>;

TEST_F(DirectSoundTest, EnumerationNamesTheCardsDeviceAndItsModule) {
    Found found;
    ASSERT_EQ(DirectSoundEnumerateA(&Collect, &found), DS_OK);
    EXPECT_TRUE(found.DefaultFirst) << "the default device comes first, without a GUID";
    ASSERT_EQ(found.Guids.size(), waveOutGetNumDevs());
    EXPECT_EQ(found.Descriptions[0], "AA_Wave");
    EXPECT_EQ(found.Modules[0], "klevra.sys");
    // The same device keeps its GUID; an unknown one opens nothing.
    Found again;
    ASSERT_EQ(DirectSoundEnumerateA(&Collect, &again), DS_OK);
    EXPECT_TRUE(IsEqualGUID(found.Guids[0], again.Guids[0]));
    GUID unknown = found.Guids[0];
    unknown.Data1 ^= 1;
    LPDIRECTSOUND ds = reinterpret_cast<LPDIRECTSOUND>(0x1);
    EXPECT_EQ(DirectSoundCreate(&unknown, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(DirectSoundEnumerateA(nullptr, nullptr), DSERR_INVALIDPARAM);

    // Programs that bind "dsound.dll" at run time reach the same functions.
    HMODULE dsound = LoadLibraryA("dsound.dll");
    ASSERT_NE(dsound, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(dsound, "DirectSoundCreate")),
              reinterpret_cast<void *>(&DirectSoundCreate));
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(dsound, "DirectSoundEnumerateA")),
              reinterpret_cast<void *>(&DirectSoundEnumerateA));
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(dsound, "DirectSoundCreate8")),
              reinterpret_cast<void *>(&DirectSoundCreate8));
    FreeLibrary(dsound);

    // The card mixes in hardware: its pin takes a stream per buffer.
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_Ds, nullptr), DS_OK);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(m_Ds->GetCaps(&caps), DS_OK);
    EXPECT_GT(caps.dwMaxHwMixingAllBuffers, 1u);
    EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwMaxHwMixingAllBuffers);
}

TEST_F(DirectSoundTest, HardwareBufferAndWaveOutBothReachTheAnalogOutputs) {
    const WAVEFORMATEX format = Pcm16();
    const DWORD frames = kRate * 3 / 10;  // 300 ms, played once
    ASSERT_NO_FATAL_FAILURE(Open(format, frames * format.nBlockAlign));
    HANDLE stopped = CreateEventA(nullptr, FALSE, FALSE, "VT_DSOUNDPLAY_0");
    LPDIRECTSOUNDNOTIFY notify = nullptr;
    ASSERT_EQ(m_Buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)), DS_OK);
    DSBPOSITIONNOTIFY stop{DSBPN_OFFSETSTOP, stopped};
    ASSERT_EQ(notify->SetNotificationPositions(1, &stop), DS_OK);
    notify->Release();
    // Two writes, the second wrapping round the end of the buffer.
    const std::vector<int16_t> tone = Sine(1000, 0.3, frames);
    const size_t half = tone.size() / 2;
    ASSERT_NO_FATAL_FAILURE(Write(0, std::vector<int16_t>(tone.begin(), tone.begin() + half)));
    ASSERT_NO_FATAL_FAILURE(Write(DWORD(half * 2), std::vector<int16_t>(tone.begin() + half, tone.end())));
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(m_Ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwMaxHwMixingAllBuffers - 1) << "one hardware buffer in use";

    // waveOut plays 440 Hz alongside, for as long.
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<int16_t> other = Sine(440, 0.3, frames);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(other.data());
    header.dwBufferLength = DWORD(other.size() * sizeof(int16_t));
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);

    card_->controller().ClearCaptures();
    ASSERT_EQ(m_Buffer->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(m_Buffer->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(Status() & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCHARDWARE),
              DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOCHARDWARE));
    Run(150);
    DWORD play = 0, write = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_NEAR(double(play) / format.nAvgBytesPerSec, 0.15, 0.03) << "the card has played half of it";
    EXPECT_GT(write, play) << "the stack reads ahead of the card";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_TIMEOUT));

    Run(350);
    EXPECT_EQ(Status() & DSBSTATUS_PLAYING, 0u) << "a play-once buffer stops at its end";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_OBJECT_0)) << "and says so";
    ASSERT_EQ(header.dwFlags & WHDR_DONE, DWORD(WHDR_DONE));
    ASSERT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(stopped);

    for (unsigned channel : {0u, 1u}) {
        double seconds = 0;
        EXPECT_NEAR(AmplitudeAt(channel, 1000, &seconds), 0.3, 0.03) << "DirectSound, channel " << channel;
        EXPECT_NEAR(AmplitudeAt(channel, 440), 0.3, 0.03) << "waveOut, channel " << channel;
        EXPECT_NEAR(seconds, 0.3, 0.02) << "channel " << channel;
    }
}

TEST_F(DirectSoundTest, LoopingBufferWrapsPassesItsPositionsAndStopsOnRequest) {
    const WAVEFORMATEX format = Pcm16();
    const DWORD bytes = kRate / 10 * format.nBlockAlign;  // 100 ms
    ASSERT_NO_FATAL_FAILURE(Open(format, bytes));
    HANDLE half = CreateEventA(nullptr, FALSE, FALSE, nullptr), stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LPDIRECTSOUNDNOTIFY notify = nullptr;
    ASSERT_EQ(m_Buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)), DS_OK);
    const DSBPOSITIONNOTIFY positions[] = {{bytes / 2, half}, {DSBPN_OFFSETSTOP, stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_NO_FATAL_FAILURE(Write(0, Sine(500, 0.4, kRate / 10)));  // 50 whole periods: loops join

    card_->controller().ClearCaptures();
    ASSERT_EQ(m_Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(2, positions), DSERR_INVALIDCALL) << "not while playing";
    EXPECT_EQ(Status() & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    Run(30);
    EXPECT_EQ(WaitForSingleObject(half, 0), DWORD(WAIT_TIMEOUT)) << "not passed yet";
    Run(40);
    EXPECT_EQ(WaitForSingleObject(half, 0), DWORD(WAIT_OBJECT_0)) << "passed the middle";
    Run(180);  // 250 ms in: twice round and half way again
    DWORD play = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_LT(play, bytes);
    EXPECT_NEAR(double(play) / bytes, 0.5, 0.15) << "wrapped round";
    EXPECT_EQ(WaitForSingleObject(half, 0), DWORD(WAIT_OBJECT_0)) << "passed again on the second lap";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_EQ(m_Buffer->Stop(), DS_OK);
    Run(1);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(Status() & DSBSTATUS_PLAYING, 0u);
    DWORD after = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&after, nullptr), DS_OK);
    EXPECT_NEAR(double(after), double(play), 0.05 * bytes) << "the cursor stays where it stopped";
    notify->Release();
    Run(100);
    double seconds = 0;
    EXPECT_NEAR(AmplitudeAt(0, 500, &seconds), 0.4, 0.03);
    EXPECT_NEAR(seconds, 0.25, 0.02);
    CloseHandle(half);
    CloseHandle(stopped);
}

TEST_F(DirectSoundTest, VolumeAttenuatesInHundredthsOfADecibel) {
    const WAVEFORMATEX format = Pcm16();
    ASSERT_NO_FATAL_FAILURE(Open(format, kRate / 5 * format.nBlockAlign));
    ASSERT_NO_FATAL_FAILURE(Write(0, Sine(1000, 0.8, kRate / 5)));
    ASSERT_EQ(m_Buffer->SetVolume(-600), DS_OK);  // -6 dB
    LONG volume = 0;
    ASSERT_EQ(m_Buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -600);
    EXPECT_EQ(m_Buffer->SetPan(0), DSERR_CONTROLUNAVAIL) << "no pan control asked for";
    card_->controller().ClearCaptures();
    ASSERT_EQ(m_Buffer->Play(0, 0, 0), DS_OK);
    Run(300);
    EXPECT_NEAR(AmplitudeAt(0, 1000), 0.8 * 0.501, 0.03);
}

DWORD Size(LPDIRECTSOUNDBUFFER b) {
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    b->GetCaps(&caps);
    return caps.dwBufferBytes;
}

using DirectSoundOnSeven = DirectSoundOn<machine::OsVersion::kSeven>;

// From Vista on the driver's pin takes one stream: no hardware buffers, a software one plays.
TEST_F(DirectSoundOnSeven, HardwareBufferIsRefusedAndASoftwareBufferPlays) {
    const WAVEFORMATEX format = Pcm16();
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_Ds, nullptr), DS_OK);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(m_Ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 0u);
    DSBUFFERDESC desc{sizeof desc, kHardwareFlags, kRate / 5 * 4, 0, const_cast<LPWAVEFORMATEX>(&format), {}};
    LPDIRECTSOUNDBUFFER b = reinterpret_cast<LPDIRECTSOUNDBUFFER>(0x1);
    EXPECT_EQ(m_Ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDCALL);
    EXPECT_EQ(b, nullptr);
    desc.dwFlags = DSBCAPS_GLOBALFOCUS;
    ASSERT_EQ(m_Ds->CreateSoundBuffer(&desc, &m_Buffer, nullptr), DS_OK);
    EXPECT_EQ(Status(), DWORD(DSBSTATUS_LOCSOFTWARE));
    ASSERT_NO_FATAL_FAILURE(Write(0, Sine(1000, 0.5, kRate / 5)));
    card_->controller().ClearCaptures();
    ASSERT_EQ(m_Buffer->Play(0, 0, 0), DS_OK);
    Run(300);
    double seconds = 0;
    EXPECT_NEAR(AmplitudeAt(1, 1000, &seconds), 0.5, 0.03);
    EXPECT_NEAR(seconds, 0.2, 0.02);
}

struct BadCall {
    const char *Name;
    HRESULT (*Call)(LPDIRECTSOUND ds, LPDIRECTSOUNDBUFFER buffer, LPDIRECTSOUNDBUFFER primary);
    HRESULT Expected;
};

HRESULT LockPastTheEnd(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    const DWORD size = Size(b);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    return b->Lock(size, 4, &p1, &b1, &p2, &b2, 0);
}
HRESULT LockLargerThanTheBuffer(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    const DWORD size = Size(b);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    return b->Lock(0, size + 4, &p1, &b1, &p2, &b2, 0);
}
HRESULT WrappingLockWithoutSecondPart(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    const DWORD size = Size(b);
    void *p1 = nullptr;
    DWORD b1 = 0;
    return b->Lock(size - 4, 8, &p1, &b1, nullptr, nullptr, 0);
}
HRESULT UnlockForeignMemory(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    static BYTE elsewhere[16];
    return b->Unlock(elsewhere, sizeof elsewhere, nullptr, 0);
}
HRESULT UnlockLongerThanLocked(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    if (b->Lock(0, 8, &p1, &b1, &p2, &b2, 0) != DS_OK) return E_FAIL;
    const HRESULT hr = b->Unlock(p1, b1 + 8, nullptr, 0);
    b->Unlock(p1, b1, nullptr, 0);
    return hr;
}
HRESULT PrimaryFormatTheDeviceRefuses(LPDIRECTSOUND ds, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER primary) {
    WAVEFORMATEX f = Pcm16(2, 1000000);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    const HRESULT hr = primary->SetFormat(&f);
    ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
    return hr;
}
HRESULT PrimaryFormatAtNormalLevel(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER primary) {
    WAVEFORMATEX f = Pcm16();
    return primary->SetFormat(&f);
}
HRESULT SecondaryFormatTheDeviceRefuses(LPDIRECTSOUND ds, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER) {
    WAVEFORMATEX f = Pcm16(2, 1000000);
    DSBUFFERDESC desc{sizeof desc, kHardwareFlags, 4096, 0, &f, {}};
    LPDIRECTSOUNDBUFFER b = reinterpret_cast<LPDIRECTSOUNDBUFFER>(0x1);
    const HRESULT hr = ds->CreateSoundBuffer(&desc, &b, nullptr);
    return b == nullptr ? hr : E_FAIL;
}
HRESULT MalformedSecondaryFormat(LPDIRECTSOUND ds, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER) {
    WAVEFORMATEX f = Pcm16();
    f.nBlockAlign = 3;
    DSBUFFERDESC desc{sizeof desc, kHardwareFlags, 4096, 0, &f, {}};
    LPDIRECTSOUNDBUFFER b = nullptr;
    return ds->CreateSoundBuffer(&desc, &b, nullptr);
}
HRESULT PrimaryWithAFormat(LPDIRECTSOUND ds, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER) {
    WAVEFORMATEX f = Pcm16();
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, &f, {}};
    LPDIRECTSOUNDBUFFER b = nullptr;
    return ds->CreateSoundBuffer(&desc, &b, nullptr);
}
HRESULT LockThePrimaryWithoutWritePrimary(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER primary) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    return primary->Lock(0, 4, &p1, &b1, &p2, &b2, 0);
}
HRESULT PlayWithPriority(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) { return b->Play(0, 1, 0); }
HRESULT CursorPastTheEnd(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    return b->SetCurrentPosition(1 << 20);
}
HRESULT VolumeAboveZero(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) { return b->SetVolume(1); }
HRESULT NotifyPastTheEnd(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    LPDIRECTSOUNDNOTIFY notify = nullptr;
    if (b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)) != DS_OK) return E_FAIL;
    DSBPOSITIONNOTIFY p{1 << 20, reinterpret_cast<HANDLE>(0x1)};
    const HRESULT hr = notify->SetNotificationPositions(1, &p);
    notify->Release();
    return hr;
}
HRESULT UnknownInterface(LPDIRECTSOUND, LPDIRECTSOUNDBUFFER b, LPDIRECTSOUNDBUFFER) {
    void *out = nullptr;
    return b->QueryInterface(IID_IDirectSound, &out);
}

const BadCall kBadCalls[] = {
    {"LockPastTheEnd", LockPastTheEnd, DSERR_INVALIDPARAM},
    {"LockLargerThanTheBuffer", LockLargerThanTheBuffer, DSERR_INVALIDPARAM},
    {"WrappingLockWithoutSecondPart", WrappingLockWithoutSecondPart, DSERR_INVALIDPARAM},
    {"UnlockForeignMemory", UnlockForeignMemory, DSERR_INVALIDPARAM},
    {"UnlockLongerThanLocked", UnlockLongerThanLocked, DSERR_INVALIDPARAM},
    {"PrimaryFormatTheDeviceRefuses", PrimaryFormatTheDeviceRefuses, DSERR_BADFORMAT},
    {"PrimaryFormatAtNormalLevel", PrimaryFormatAtNormalLevel, DSERR_PRIOLEVELNEEDED},
    {"SecondaryFormatTheDeviceRefuses", SecondaryFormatTheDeviceRefuses, DSERR_BADFORMAT},
    {"MalformedSecondaryFormat", MalformedSecondaryFormat, DSERR_BADFORMAT},
    {"PrimaryWithAFormat", PrimaryWithAFormat, DSERR_INVALIDPARAM},
    {"LockThePrimaryWithoutWritePrimary", LockThePrimaryWithoutWritePrimary, DSERR_PRIOLEVELNEEDED},
    {"PlayWithPriority", PlayWithPriority, DSERR_INVALIDPARAM},
    {"CursorPastTheEnd", CursorPastTheEnd, DSERR_INVALIDPARAM},
    {"VolumeAboveZero", VolumeAboveZero, DSERR_INVALIDPARAM},
    {"NotifyPastTheEnd", NotifyPastTheEnd, DSERR_INVALIDPARAM},
    {"UnknownInterface", UnknownInterface, E_NOINTERFACE},
};

class DirectSoundBadCall : public DirectSoundTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(DirectSoundBadCall, AnswersItsCodeAndLeavesTheBufferAsItWas) {
    const WAVEFORMATEX format = Pcm16();
    ASSERT_NO_FATAL_FAILURE(Open(format, 4800));
    ASSERT_NO_FATAL_FAILURE(Write(0, Sine(1000, 0.5, 1200)));
    const std::vector<BYTE> before = Contents();
    DWORD play = 0, write = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&play, &write), DS_OK);

    EXPECT_EQ(GetParam().Call(m_Ds, m_Buffer, m_Primary), GetParam().Expected);

    EXPECT_EQ(Contents(), before);
    DWORD play2 = 1, write2 = 1;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&play2, &write2), DS_OK);
    EXPECT_EQ(play2, play);
    EXPECT_EQ(write2, write);
    EXPECT_EQ(Status() & DSBSTATUS_PLAYING, 0u);
    // The buffer still plays.
    ASSERT_EQ(m_Buffer->Play(0, 0, 0), DS_OK);
    Run(60);
    EXPECT_EQ(Status() & DSBSTATUS_PLAYING, 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, DirectSoundBadCall, ::testing::ValuesIn(kBadCalls),
                         [](const ::testing::TestParamInfo<BadCall> &i) { return std::string(i.param.Name); });

TEST_F(DirectSoundTest, ReleasedInterfacesAnswerInvalidCallAndTheOthersPlayOn) {
    const WAVEFORMATEX format = Pcm16();
    ASSERT_NO_FATAL_FAILURE(Open(format, kRate / 5 * format.nBlockAlign));
    ASSERT_NO_FATAL_FAILURE(Write(0, Sine(1000, 0.5, kRate / 5)));
    LPDIRECTSOUNDBUFFER second = nullptr;
    ASSERT_EQ(m_Ds->DuplicateSoundBuffer(m_Buffer, &second), DS_OK);
    ASSERT_EQ(m_Buffer->AddRef(), 2u);
    EXPECT_EQ(m_Buffer->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);

    // The released duplicate answers every call with an error and touches nothing.
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0, status = 0;
    EXPECT_EQ(second->Lock(0, 4, &p1, &b1, &p2, &b2, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(second->Play(0, 0, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(second->GetStatus(&status), DSERR_INVALIDCALL);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(second->AddRef(), 0u);

    // The original shares the sound and still plays it.
    card_->controller().ClearCaptures();
    ASSERT_EQ(m_Buffer->Play(0, 0, 0), DS_OK);
    Run(300);
    EXPECT_NEAR(AmplitudeAt(0, 1000), 0.5, 0.03);

    // Released in order; the device object then answers nothing either.
    EXPECT_EQ(m_Buffer->Release(), 0u);
    EXPECT_EQ(m_Buffer->Stop(), DSERR_INVALIDCALL);
    m_Buffer = nullptr;
    EXPECT_EQ(m_Primary->Release(), 0u);
    m_Primary = nullptr;
    EXPECT_EQ(m_Ds->Release(), 0u);
    DSBUFFERDESC desc{sizeof desc, kHardwareFlags, 4096, 0, const_cast<LPWAVEFORMATEX>(&format), {}};
    LPDIRECTSOUNDBUFFER b = nullptr;
    EXPECT_EQ(m_Ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDCALL);
    EXPECT_EQ(b, nullptr);
    m_Ds = nullptr;
}

}  // namespace
}  // namespace audioapi
