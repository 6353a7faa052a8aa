// DirectSound capture and full duplex on the klevra driver: the card's capture device found by
// its module, a tone fed to the line input recorded into the buffer with its notices, a full-duplex
// pair recording while it plays, and bad calls that answer their codes and corrupt nothing.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

struct Found {
    std::vector<std::string> Modules;
    std::vector<GUID> Guids;
};

BOOL CALLBACK Collect(LPGUID guid, LPCSTR, LPCSTR module, LPVOID context) {
    auto *found = static_cast<Found *>(context);
    if (guid == nullptr) return TRUE;
    found->Guids.push_back(*guid);
    found->Modules.push_back(module);
    return TRUE;
}

class DirectSoundCaptureTest : public AudioApiTest {
protected:
    void TearDown() override {
        if (m_Buffer) m_Buffer->Release();
        if (m_Capture) m_Capture->Release();
    }

    GUID CardCaptureGuid() {
        Found found;
        EXPECT_EQ(DirectSoundCaptureEnumerateA(&Collect, &found), DS_OK);
        auto card = std::find(found.Modules.begin(), found.Modules.end(), "klevra.sys");
        EXPECT_NE(card, found.Modules.end());
        return card == found.Modules.end() ? GUID{} : found.Guids[card - found.Modules.begin()];
    }

    void Open(DWORD bytes, const WAVEFORMATEX &format = Pcm16()) {
        const GUID guid = CardCaptureGuid();
        ASSERT_EQ(DirectSoundCaptureCreate8(&guid, &m_Capture, nullptr), DS_OK);
        DSCBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(&format);
        ASSERT_EQ(m_Capture->CreateCaptureBuffer(&desc, &m_Buffer, nullptr), DS_OK);
    }

    std::vector<BYTE> Contents(LPDIRECTSOUNDCAPTUREBUFFER buffer = nullptr) {
        if (buffer == nullptr) buffer = m_Buffer;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &b1, &p2, &b2, DSCBLOCK_ENTIREBUFFER), DS_OK);
        std::vector<BYTE> bytes(static_cast<BYTE *>(p1), static_cast<BYTE *>(p1) + b1);
        EXPECT_EQ(buffer->Unlock(p1, b1, p2, b2), DS_OK);
        return bytes;
    }
    static Recorded Tone(const std::vector<BYTE> &bytes, unsigned channel) {
        return MeasureRecorded(reinterpret_cast<const int16_t *>(bytes.data()), bytes.size() / 4, 2, channel);
    }
    DWORD Status() {
        DWORD status = 0;
        EXPECT_EQ(m_Buffer->GetStatus(&status), DS_OK);
        return status;
    }

    LPDIRECTSOUNDCAPTURE m_Capture = nullptr;
    LPDIRECTSOUNDCAPTUREBUFFER m_Buffer = nullptr;
};

TEST_F(DirectSoundCaptureTest, LineInputToneFillsTheBufferAndItStopsWhenFull) {
    FeedLineIn();
    const DWORD bytes = kRate / 2 * 4;  // 500 ms
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
    HANDLE half = CreateEventA(nullptr, FALSE, FALSE, nullptr), stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LPDIRECTSOUNDNOTIFY notify = nullptr;
    ASSERT_EQ(m_Buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)), DS_OK);
    const DSBPOSITIONNOTIFY positions[] = {{bytes / 2, half}, {DSBPN_OFFSETSTOP, stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);

    ASSERT_EQ(m_Buffer->Start(0), DS_OK);
    EXPECT_EQ(Status(), DWORD(DSCBSTATUS_CAPTURING));
    Run(200);
    DWORD capture = 0, read = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&capture, &read), DS_OK);
    EXPECT_NEAR(double(capture), 200.0 * 192, 20.0 * 192);
    EXPECT_EQ(WaitForSingleObject(half, 0), DWORD(WAIT_TIMEOUT));
    Run(100);
    EXPECT_EQ(WaitForSingleObject(half, 0), DWORD(WAIT_OBJECT_0)) << "passed the middle";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_TIMEOUT));
    Run(300);
    EXPECT_EQ(Status(), 0u) << "a buffer started without looping stops once full";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), DWORD(WAIT_OBJECT_0));

    const std::vector<BYTE> recorded = Contents();
    ASSERT_EQ(recorded.size(), bytes);
    for (unsigned channel : {0u, 1u}) {
        const Recorded r = Tone(recorded, channel);
        EXPECT_NEAR(r.frequency, kLineHz, 1.0) << "channel " << channel;
        EXPECT_NEAR(r.amplitude, kLineLevel, kLineLevel * 0.05) << "channel " << channel;
    }
    // Stopped: nothing more lands in the buffer.
    Run(200);
    EXPECT_EQ(Contents(), recorded);
    notify->Release();
    CloseHandle(half);
    CloseHandle(stopped);
}

TEST_F(DirectSoundCaptureTest, FullDuplexRecordsTheLineInputWhileItPlaysToTheOutputs) {
    FeedLineIn();
    const WAVEFORMATEX format = Pcm16();
    const DWORD bytes = kRate / 5 * 4;  // 200 ms, looping on both sides
    DSCBUFFERDESC captureDesc{};
    captureDesc.dwSize = sizeof captureDesc;
    captureDesc.dwBufferBytes = bytes;
    captureDesc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(&format);
    DSBUFFERDESC renderDesc{};
    renderDesc.dwSize = sizeof renderDesc;
    renderDesc.dwFlags = DSBCAPS_GLOBALFOCUS;
    renderDesc.dwBufferBytes = bytes;
    renderDesc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(&format);
    LPDIRECTSOUNDFULLDUPLEX duplex = nullptr;
    LPDIRECTSOUNDCAPTUREBUFFER8 captured = nullptr;
    LPDIRECTSOUNDBUFFER8 played = nullptr;
    ASSERT_EQ(DirectSoundFullDuplexCreate(nullptr, nullptr, &captureDesc, &renderDesc, nullptr, DSSCL_PRIORITY,
                                          &duplex, &captured, &played, nullptr),
              DS_OK);
    LPDIRECTSOUNDCAPTURE capture = nullptr;
    ASSERT_EQ(duplex->QueryInterface(IID_IDirectSoundCapture, reinterpret_cast<void **>(&capture)), DS_OK);
    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(capture->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwChannels, 2u);
    capture->Release();

    // 1 kHz fills the render buffer in whole periods so that its loops join.
    const std::vector<int16_t> tone = Sine(1000, 0.5, kRate / 5);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    ASSERT_EQ(played->Lock(0, bytes, &p1, &b1, &p2, &b2, 0), DS_OK);
    std::memcpy(p1, tone.data(), b1);
    ASSERT_EQ(played->Unlock(p1, b1, p2, b2), DS_OK);
    card_->controller().ClearCaptures();
    ASSERT_EQ(played->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(captured->Start(DSCBSTART_LOOPING), DS_OK);
    Run(500);
    EXPECT_EQ(captured->Stop(), DS_OK);
    EXPECT_EQ(played->Stop(), DS_OK);
    Run(50);

    const Recorded r = Tone(Contents(captured), 0);
    EXPECT_NEAR(r.frequency, kLineHz, 1.0);
    EXPECT_NEAR(r.amplitude, kLineLevel, kLineLevel * 0.05);
    const Heard heard = Output(0);
    EXPECT_NEAR(heard.frequency, 1000, 2);
    EXPECT_NEAR(heard.amplitude, 0.5, 0.03);

    EXPECT_EQ(captured->Release(), 0u);
    EXPECT_EQ(played->Release(), 0u);
    EXPECT_EQ(duplex->Release(), 0u);
    // Everything it opened is closed: the card's recording pin opens again.
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
}

// Bad calls on a recorded buffer: each answers its code, the buffer keeps what it recorded and
// records on afterwards.
struct BadCall {
    const char *Name;
    HRESULT (*Call)(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER);
    HRESULT Expected;
};

HRESULT LockPastTheEnd(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    return b->Lock(9600, 4, &p1, &b1, &p2, &b2, 0);
}
HRESULT LockLargerThanTheBuffer(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    return b->Lock(0, 9604, &p1, &b1, &p2, &b2, 0);
}
HRESULT WrappingLockWithoutSecondPart(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) {
    void *p1 = nullptr;
    DWORD b1 = 0;
    return b->Lock(9000, 1200, &p1, &b1, nullptr, nullptr, 0);
}
HRESULT UnlockForeignMemory(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) {
    static BYTE other[16];
    return b->Unlock(other, sizeof other, nullptr, 0);
}
HRESULT OpenBuffer(LPDIRECTSOUNDCAPTURE c, const WAVEFORMATEX &format) {
    DSCBUFFERDESC desc{sizeof desc, 0, 9600, 0, const_cast<LPWAVEFORMATEX>(&format), 0, nullptr};
    LPDIRECTSOUNDCAPTUREBUFFER out = reinterpret_cast<LPDIRECTSOUNDCAPTUREBUFFER>(0x1);
    const HRESULT hr = c->CreateCaptureBuffer(&desc, &out, nullptr);
    if (SUCCEEDED(hr)) out->Release();
    return SUCCEEDED(hr) || out == nullptr ? hr : E_UNEXPECTED;
}
HRESULT FormatTheDeviceTakes(LPDIRECTSOUNDCAPTURE c, LPDIRECTSOUNDCAPTUREBUFFER) { return OpenBuffer(c, Pcm16()); }
HRESULT MalformedFormat(LPDIRECTSOUNDCAPTURE c, LPDIRECTSOUNDCAPTUREBUFFER) {
    WAVEFORMATEX format = Pcm16();
    format.nBlockAlign = 3;
    DSCBUFFERDESC desc{sizeof desc, 0, 9600, 0, &format, 0, nullptr};
    LPDIRECTSOUNDCAPTUREBUFFER out = nullptr;
    return c->CreateCaptureBuffer(&desc, &out, nullptr);
}
HRESULT StartWithUnknownFlag(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) { return b->Start(2); }
HRESULT NotifyPastTheEnd(LPDIRECTSOUNDCAPTURE, LPDIRECTSOUNDCAPTUREBUFFER b) {
    LPDIRECTSOUNDNOTIFY notify = nullptr;
    if (b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)) != DS_OK) return E_FAIL;
    DSBPOSITIONNOTIFY p{9600, reinterpret_cast<HANDLE>(0x1)};
    const HRESULT hr = notify->SetNotificationPositions(1, &p);
    notify->Release();
    return hr;
}
const BadCall kBadCalls[] = {
    {"LockPastTheEnd", LockPastTheEnd, DSERR_INVALIDPARAM},
    {"LockLargerThanTheBuffer", LockLargerThanTheBuffer, DSERR_INVALIDPARAM},
    {"WrappingLockWithoutSecondPart", WrappingLockWithoutSecondPart, DSERR_INVALIDPARAM},
    {"UnlockForeignMemory", UnlockForeignMemory, DSERR_INVALIDPARAM},
    {"SecondBufferOnTheBusyPin", FormatTheDeviceTakes, DSERR_ALLOCATED},
    {"MalformedFormat", MalformedFormat, DSERR_BADFORMAT},
    {"StartWithUnknownFlag", StartWithUnknownFlag, DSERR_INVALIDPARAM},
    {"NotifyPastTheEnd", NotifyPastTheEnd, DSERR_INVALIDPARAM},
};

class DirectSoundCaptureBadCall : public DirectSoundCaptureTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(DirectSoundCaptureBadCall, AnswersItsCodeAndLeavesTheBufferAsItWas) {
    FeedLineIn();
    ASSERT_NO_FATAL_FAILURE(Open(9600));  // 50 ms
    ASSERT_EQ(m_Buffer->Start(0), DS_OK);
    Run(100);
    ASSERT_EQ(Status(), 0u);
    const std::vector<BYTE> before = Contents();
    DWORD capture = 0;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&capture, nullptr), DS_OK);

    EXPECT_EQ(GetParam().Call(m_Capture, m_Buffer), GetParam().Expected);

    EXPECT_EQ(Contents(), before);
    DWORD after = 1;
    ASSERT_EQ(m_Buffer->GetCurrentPosition(&after, nullptr), DS_OK);
    EXPECT_EQ(after, capture);
    EXPECT_EQ(Status(), 0u);
    // The buffer still records: blanked by the program, it fills with the tone again.
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    ASSERT_EQ(m_Buffer->Lock(0, 0, &p1, &b1, &p2, &b2, DSCBLOCK_ENTIREBUFFER), DS_OK);
    std::memset(p1, 0, b1);
    ASSERT_EQ(m_Buffer->Unlock(p1, b1, p2, b2), DS_OK);
    ASSERT_EQ(m_Buffer->Start(0), DS_OK);
    Run(30);
    EXPECT_EQ(Status(), DWORD(DSCBSTATUS_CAPTURING));
    Run(40);
    EXPECT_NEAR(Tone(Contents(), 0).amplitude, kLineLevel, kLineLevel * 0.05);
}

INSTANTIATE_TEST_SUITE_P(Calls, DirectSoundCaptureBadCall, ::testing::ValuesIn(kBadCalls),
                         [](const ::testing::TestParamInfo<BadCall> &i) { return std::string(i.param.Name); });

TEST_F(DirectSoundCaptureTest, FormatTheDeviceRefusesOpensNothing) {
    const GUID guid = CardCaptureGuid();
    ASSERT_EQ(DirectSoundCaptureCreate(&guid, &m_Capture, nullptr), DS_OK);
    EXPECT_EQ(OpenBuffer(m_Capture, Pcm16(2, 1000000)), DSERR_BADFORMAT);
    EXPECT_EQ(OpenBuffer(m_Capture, Pcm16(6)), DSERR_BADFORMAT) << "the pin records two channels";
    EXPECT_EQ(OpenBuffer(m_Capture, Pcm16()), DS_OK) << "the pin is free";
}

TEST_F(DirectSoundCaptureTest, ReleasedInterfacesAnswerInvalidCall) {
    ASSERT_NO_FATAL_FAILURE(Open(9600));
    LPDIRECTSOUNDCAPTUREBUFFER released = m_Buffer;
    m_Buffer = nullptr;
    EXPECT_EQ(released->AddRef(), 2u);
    EXPECT_EQ(released->Release(), 1u);
    EXPECT_EQ(released->Release(), 0u);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0, status = 0;
    EXPECT_EQ(released->Lock(0, 4, &p1, &b1, &p2, &b2, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(released->Start(0), DSERR_INVALIDCALL);
    EXPECT_EQ(released->GetStatus(&status), DSERR_INVALIDCALL);
    EXPECT_EQ(released->AddRef(), 0u);
    EXPECT_EQ(released->Release(), 0u);
    EXPECT_EQ(m_Capture->Release(), 0u);
    const WAVEFORMATEX format = Pcm16();
    DSCBUFFERDESC desc{sizeof desc, 0, 9600, 0, const_cast<LPWAVEFORMATEX>(&format), 0, nullptr};
    LPDIRECTSOUNDCAPTUREBUFFER b = nullptr;
    EXPECT_EQ(m_Capture->CreateCaptureBuffer(&desc, &b, nullptr), DSERR_INVALIDCALL);
    EXPECT_EQ(b, nullptr);
    DSCCAPS caps{sizeof caps, 0, 0, 0};
    EXPECT_EQ(m_Capture->GetCaps(&caps), DSERR_INVALIDCALL);
    m_Capture = nullptr;
    // The pin the released buffer held is free again, and the library exports what programs bind.
    ASSERT_NO_FATAL_FAILURE(Open(9600));
    HMODULE dsound = LoadLibraryA("dsound.dll");
    ASSERT_NE(dsound, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(dsound, "DirectSoundFullDuplexCreate")),
              reinterpret_cast<void *>(&DirectSoundFullDuplexCreate));
    FreeLibrary(dsound);
}

}  // namespace
}  // namespace audioapi
