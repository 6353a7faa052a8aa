// The hook's DirectSound device and buffers as a program calls them: what CreateSoundBuffer accepts
// and in which order it refuses, how the hardware buffers are counted and given back, which
// released 3-D buffers are held back, what happens to buffers that outlive their device, and the
// speaker configuration as the program sees it.
#include <ksmedia.h>

#include <memory>
#include <string>
#include <vector>

#include "direct_sound_buffer.h"
#include "dsound_machine.h"
#include "process_policy.h"

namespace hooktest {
namespace {

size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class DirectSoundTest : public HookMachineTest {
protected:
    void SetUp() override {
        HookMachineTest::SetUp();
        if (HasFatalFailure()) return;
        LogTags("[DSI][DSB][FOC]");
        Attach("C:\\Games\\Racer.exe");
    }
    void TearDown() override {
        if (sound_) sound_->Release();
        sound_ = nullptr;
        watch_.reset();
        HookProcessDetach();
        HookMachineTest::TearDown();
    }
    // The test thread as the program at that path, with the hook attached and its device made.
    void Attach(const std::string &exe) {
        if (sound_) sound_->Release();
        sound_ = nullptr;
        watch_.reset();
        HookProcessDetach();
        RunAs(exe);
        HookProcessAttach(nullptr);
        watch_ = std::make_unique<HookMessageWatch>();
        sound_ = HookedCardDirectSound();
        ASSERT_NE(sound_, nullptr);
    }
    IDirectSoundBuffer *Create(DWORD flags, DWORD bytes = 4800, HRESULT expected = S_OK) {
        DSBUFFERDESC d = BufferDesc(flags, bytes, (flags & DSBCAPS_PRIMARYBUFFER) ? nullptr : &format_);
        IDirectSoundBuffer *buffer = reinterpret_cast<IDirectSoundBuffer *>(1);
        EXPECT_EQ(sound_->CreateSoundBuffer(&d, &buffer, nullptr), expected) << "flags 0x" << std::hex << flags;
        if (expected != S_OK) {
            EXPECT_EQ(buffer, nullptr);
        }
        return buffer;
    }
    DSCAPS Caps() {
        DSCAPS caps{};
        caps.dwSize = sizeof caps;
        EXPECT_EQ(sound_->GetCaps(&caps), S_OK);
        return caps;
    }
    // The free-hardware count as GetCaps reports it; the six counters agree.
    DWORD Free() {
        const DSCAPS c = Caps();
        for (DWORD v : {c.dwFreeHwMixingStaticBuffers, c.dwFreeHwMixingStreamingBuffers, c.dwFreeHw3DAllBuffers,
                        c.dwFreeHw3DStaticBuffers, c.dwFreeHw3DStreamingBuffers})
            EXPECT_EQ(v, c.dwFreeHwMixingAllBuffers);
        return c.dwFreeHwMixingAllBuffers;
    }
    // A deferred 3-D setting that no commit has followed.
    static void Defer3D(IDirectSoundBuffer *buffer) {
        IDirectSound3DBuffer *threeD = nullptr;
        ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&threeD)), S_OK);
        threeD->SetPosition(1, 0, 0, DS3D_DEFERRED);
        EXPECT_TRUE(static_cast<myDirectSoundBuffer *>(buffer)->Deferred3D());
        threeD->Release();
    }
    // Buffers destroyed so far, by their destructor's log line.
    size_t Destroyed() { return Count(LogOf("racer"), "[DSB] ~myDirectSoundBuffer()"); }

    WAVEFORMATEX format_ = PcmFormat(2, 48000, 16);
    IDirectSound8 *sound_ = nullptr;
    std::unique_ptr<HookMessageWatch> watch_;
};

// The extensible sub-format of IEEE floats: the PCM one with the float format tag in front.
GUID FloatSubFormat() {
    GUID g = KSDATAFORMAT_SUBTYPE_PCM;
    g.Data1 = 3;  // WAVE_FORMAT_IEEE_FLOAT
    return g;
}

WAVEFORMATEXTENSIBLE Extensible(const GUID &subFormat) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format = PcmFormat(2, 48000, 32);
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.cbSize = sizeof f - sizeof f.Format;
    f.Samples.wValidBitsPerSample = 32;
    f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    f.SubFormat = subFormat;
    return f;
}

// What CreateSoundBuffer refuses, and that the format is looked at before the description's size.
TEST_F(DirectSoundTest, CreateSoundBufferAcceptsPcmAndAc3AndRefusesTheRest) {
    WAVEFORMATEXTENSIBLE pcm = Extensible(KSDATAFORMAT_SUBTYPE_PCM);
    WAVEFORMATEXTENSIBLE floats = Extensible(FloatSubFormat());
    WAVEFORMATEX ac3 = PcmFormat(2, 48000, 16);
    ac3.wFormatTag = WAVE_FORMAT_DOLBY_AC3_SPDIF;
    WAVEFORMATEX adpcm = PcmFormat(2, 48000, 4);
    adpcm.wFormatTag = 2;
    struct Case {
        const char *what;
        DWORD size;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX *format;
        HRESULT expected;
    };
    const Case cases[] = {
        {"PCM", sizeof(DSBUFFERDESC), 0, 4800, &format_, S_OK},
        {"the short description", sizeof(DSBUFFERDESC1), 0, 4800, &format_, S_OK},
        {"AC-3 over S/PDIF", sizeof(DSBUFFERDESC), 0, 4800, &ac3, S_OK},
        {"extensible PCM", sizeof(DSBUFFERDESC), 0, 4800, &pcm.Format, S_OK},
        {"extensible float", sizeof(DSBUFFERDESC), 0, 4800, &floats.Format, E_NOTIMPL},
        {"ADPCM", sizeof(DSBUFFERDESC), 0, 4800, &adpcm, E_NOTIMPL},
        {"ADPCM with a bad size", 99, 0, 4800, &adpcm, E_NOTIMPL},
        {"a bad size", 99, 0, 4800, &format_, E_INVALIDARG},
        {"a primary buffer with a format", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, &format_, E_INVALIDARG},
        {"no format", sizeof(DSBUFFERDESC), 0, 4800, nullptr, E_INVALIDARG},
        {"3 bytes", sizeof(DSBUFFERDESC), 0, 3, &format_, E_INVALIDARG},
        {"past the largest size", sizeof(DSBUFFERDESC), 0, DSBSIZE_MAX + 1, &format_, E_INVALIDARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DSBUFFERDESC d = BufferDesc(c.flags, c.bytes, c.format);
        d.dwSize = c.size;
        IDirectSoundBuffer *buffer = reinterpret_cast<IDirectSoundBuffer *>(1);
        EXPECT_EQ(sound_->CreateSoundBuffer(&d, &buffer, nullptr), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(buffer, nullptr);
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        WAVEFORMATEXTENSIBLE back{};
        DWORD written = 0;
        EXPECT_EQ(buffer->GetFormat(&back.Format, sizeof back, &written), S_OK);
        EXPECT_EQ(written, c.format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 40u : 18u);
        EXPECT_EQ(std::memcmp(&back, c.format, written), 0);
        EXPECT_EQ(buffer->Release(), 0u);
    }
    IDirectSoundBuffer *buffer = reinterpret_cast<IDirectSoundBuffer *>(1);
    EXPECT_EQ(sound_->CreateSoundBuffer(nullptr, &buffer, nullptr), E_INVALIDARG);
    EXPECT_EQ(Free(), 128u) << "nothing refused was counted";
}

// The device's fixed answers: its capabilities, its interfaces, its cooperative levels, and one
// primary buffer handed out again to every request.
TEST_F(DirectSoundTest, DeviceAnswersFixedCapabilitiesAndOnePrimaryBuffer) {
    DSCAPS caps{};
    caps.dwSize = 20;
    EXPECT_EQ(sound_->GetCaps(&caps), E_INVALIDARG);
    EXPECT_EQ(sound_->GetCaps(nullptr), E_INVALIDARG);
    caps = Caps();
    EXPECT_EQ(caps.dwFlags, 0xF5Fu);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 192000u);
    EXPECT_EQ(caps.dwPrimaryBuffers, 1u);
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 129u);
    EXPECT_EQ(caps.dwMaxHw3DStreamingBuffers, 129u);
    EXPECT_EQ(Free(), 128u);
    EXPECT_EQ(caps.dwTotalHwMemBytes, 0u);

    for (DWORD level : {DSSCL_NORMAL, DSSCL_PRIORITY, DSSCL_EXCLUSIVE})
        EXPECT_EQ(sound_->SetCooperativeLevel(NULL, level), S_OK) << level;
    EXPECT_EQ(sound_->SetCooperativeLevel(NULL, DSSCL_WRITEPRIMARY), E_NOTIMPL);

    for (const GUID *iid : {&IID_IDirectSound, &IID_IDirectSound8, &IID_IUnknown}) {
        void *object = nullptr;
        EXPECT_EQ(sound_->QueryInterface(*iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<void *>(sound_));
        EXPECT_EQ(sound_->Release(), 1u);
    }
    void *object = nullptr;
    EXPECT_EQ(sound_->QueryInterface(IID_IDirectSoundBuffer, &object), E_NOINTERFACE);
    EXPECT_EQ(sound_->QueryInterface(IID_IDirectSound, nullptr), E_POINTER);

    DWORD certified = 99;
    EXPECT_EQ(sound_->VerifyCertification(&certified), S_OK);
    EXPECT_EQ(certified, 0u) << "what Windows answers for the device";

    IDirectSoundBuffer *primary = Create(DSBCAPS_PRIMARYBUFFER, 0);
    IDirectSoundBuffer *again = Create(DSBCAPS_PRIMARYBUFFER, 0);
    EXPECT_EQ(again, primary);
    DSBCAPS bufferCaps{};
    ASSERT_EQ(primary->GetCaps(&bufferCaps), S_OK);
    EXPECT_EQ(bufferCaps.dwSize, 20u);
    EXPECT_EQ(bufferCaps.dwBufferBytes, 32768u) << "a primary buffer has at least 32 KiB";
    EXPECT_EQ(bufferCaps.dwFlags, DWORD(DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCSOFTWARE));
    EXPECT_EQ(watch_->Of(kHookInit).size(), 1u) << "announced once";
    IDirectSoundBuffer *copy = reinterpret_cast<IDirectSoundBuffer *>(1);
    EXPECT_EQ(sound_->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Free(), 128u);
    EXPECT_EQ(primary->Release(), 1u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(Destroyed(), 1u);
}

// A buffer's settings are checked before anything reaches the driver; frequency 0 is the buffer's
// own rate; its size grows to whole frames and its position stays on one.
TEST_F(DirectSoundTest, BufferChecksItsSettingsBeforeTheDriverSeesThem) {
    format_ = PcmFormat(2, 44100, 16);
    IDirectSoundBuffer *buffer = Create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, 4001);
    ASSERT_NE(buffer, nullptr);
    DSBCAPS caps{};
    ASSERT_EQ(buffer->GetCaps(&caps), S_OK);
    EXPECT_EQ(caps.dwBufferBytes, 4004u);
    watch_->Clear();
    EXPECT_EQ(buffer->SetVolume(1), E_INVALIDARG);
    EXPECT_EQ(buffer->SetVolume(-10001), E_INVALIDARG);
    EXPECT_EQ(buffer->SetPan(10001), E_INVALIDARG);
    EXPECT_EQ(buffer->SetPan(-10001), E_INVALIDARG);
    EXPECT_EQ(buffer->SetFrequency(99), E_INVALIDARG);
    EXPECT_EQ(buffer->SetFrequency(200001), E_INVALIDARG);
    EXPECT_EQ(buffer->GetVolume(nullptr), E_INVALIDARG);
    EXPECT_TRUE(watch_->All().empty());
    EXPECT_EQ(buffer->SetFrequency(0), S_OK);
    const auto sent = watch_->Of(kHookFrequency);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, std::vector<ULONG>{44100});

    EXPECT_EQ(buffer->SetCurrentPosition(1003), S_OK);
    DWORD play = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, 1000u);
    IDirectSoundBuffer8 *buffer8 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void **>(&buffer8)), S_OK);
    EXPECT_EQ(buffer8->SetFX(0, nullptr, nullptr), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer8->AcquireResources(0, 0, nullptr), S_OK);
    EXPECT_EQ(buffer8->AcquireResources(1, 0, nullptr), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer8->Release(), 1u);
    DWORD written = 0;
    EXPECT_EQ(buffer->GetFormat(nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(buffer->GetFormat(nullptr, 0, &written), S_OK);
    EXPECT_EQ(written, 18u);
    WAVEFORMATEX small{};
    EXPECT_EQ(buffer->GetFormat(&small, 17, &written), E_INVALIDARG);
    WAVEFORMATEXTENSIBLE floats = Extensible(FloatSubFormat());
    EXPECT_EQ(buffer->SetFormat(&floats.Format), E_NOTIMPL);
    EXPECT_EQ(buffer->Initialize(sound_, nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(buffer->Release(), 0u);
}

// A duplicate plays the same memory as its source and is never a hardware buffer of its own.
TEST_F(DirectSoundTest, DuplicateSharesItsSourcesSamplesAndIsNotCounted) {
    IDirectSoundBuffer *source = Create(0);
    ASSERT_EQ(Free(), 127u);
    IDirectSoundBuffer *copy = nullptr;
    ASSERT_EQ(sound_->DuplicateSoundBuffer(source, &copy), S_OK);
    EXPECT_EQ(Free(), 127u);
    void *p1 = nullptr, *q1 = nullptr;
    DWORD n1 = 0, m1 = 0;
    ASSERT_EQ(source->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), S_OK);
    std::memset(p1, 0x5A, n1);
    ASSERT_EQ(source->Unlock(p1, n1, nullptr, 0), S_OK);
    ASSERT_EQ(copy->Lock(0, 0, &q1, &m1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), S_OK);
    EXPECT_EQ(q1, p1);
    EXPECT_EQ(m1, n1);
    ASSERT_EQ(copy->Unlock(q1, m1, nullptr, 0), S_OK);
    EXPECT_EQ(copy->Release(), 0u);
    IDirectSoundBuffer *foreign = reinterpret_cast<IDirectSoundBuffer *>(&format_);
    EXPECT_EQ(sound_->DuplicateSoundBuffer(foreign, &copy), E_INVALIDARG) << "not a buffer of this device";
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(Free(), 128u);
}

// Which buffers count as hardware buffers: the secondary ones that ask for hardware or name no
// location; software, primary and duplicate buffers do not. Each counted one gives its count back
// when it is destroyed.
TEST_F(DirectSoundTest, HardwareBuffersAreCountedByLocation) {
    struct Case {
        const char *what;
        DWORD flags;
        bool counted;
        DWORD location;  // as the buffer reports it
    };
    const Case cases[] = {
        {"no location", DSBCAPS_CTRLVOLUME, true, DSBCAPS_LOCHARDWARE},
        {"hardware", DSBCAPS_LOCHARDWARE, true, DSBCAPS_LOCHARDWARE},
        {"software", DSBCAPS_LOCSOFTWARE, false, DSBCAPS_LOCSOFTWARE},
        {"3-D, no location", DSBCAPS_CTRL3D, true, DSBCAPS_LOCHARDWARE},
        {"primary", DSBCAPS_PRIMARYBUFFER, false, DSBCAPS_LOCSOFTWARE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IDirectSoundBuffer *buffer = Create(c.flags);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(Free(), c.counted ? 127u : 128u);
        DSBCAPS caps{};
        buffer->GetCaps(&caps);
        EXPECT_EQ(caps.dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE), c.location);
        EXPECT_EQ(buffer->Release(), 0u);
        EXPECT_EQ(Free(), 128u);
    }
}

// The limit: with every hardware buffer taken, an explicit hardware request fails (before the
// description's size is looked at, after its format) while software buffers are still made; a
// released 3-D buffer held back for its deferred settings is destroyed to make room.
TEST_F(DirectSoundTest, ExplicitHardwareRequestPastTheLimitFailsUnlessAHeldBackBufferIsSalvaged) {
    std::vector<IDirectSoundBuffer *> buffers;
    IDirectSoundBuffer *held = Create(DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D);
    for (int i = 1; i < 128; ++i) buffers.push_back(Create(DSBCAPS_LOCHARDWARE));
    ASSERT_EQ(Free(), 0u);
    Create(DSBCAPS_LOCHARDWARE, 4800, E_FAIL);
    DSBUFFERDESC d = BufferDesc(DSBCAPS_LOCHARDWARE, 4800, &format_);
    d.dwSize = 99;
    IDirectSoundBuffer *none = nullptr;
    EXPECT_EQ(sound_->CreateSoundBuffer(&d, &none, nullptr), E_FAIL);
    WAVEFORMATEX adpcm = format_;
    adpcm.wFormatTag = 2;
    d.lpwfxFormat = &adpcm;
    EXPECT_EQ(sound_->CreateSoundBuffer(&d, &none, nullptr), E_NOTIMPL);
    IDirectSoundBuffer *software = Create(DSBCAPS_LOCSOFTWARE);
    EXPECT_EQ(software->Release(), 0u);

    Defer3D(held);
    const size_t destroyed = Destroyed();
    EXPECT_EQ(held->Release(), 0u);
    EXPECT_EQ(Destroyed(), destroyed) << "held back";
    EXPECT_EQ(Free(), 0u) << "a held-back buffer keeps its hardware";
    EXPECT_NE(LogOf("racer").find("[DSI] IDirectSoundBuffer::Release() not destructed... Flags=0x14 Deferred=1 "
                                  "Duplicated=0 (LateRelease=0)"),
              std::string::npos);

    buffers.push_back(Create(DSBCAPS_LOCHARDWARE));
    EXPECT_EQ(Destroyed(), destroyed + 1) << "salvaged";
    EXPECT_NE(LogOf("racer").find("[DSI] Buffer waiting for release...("), std::string::npos);
    EXPECT_EQ(Free(), 0u);
    Create(DSBCAPS_LOCHARDWARE, 4800, E_FAIL);
    for (IDirectSoundBuffer *b : buffers) EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(Free(), 128u);
}

// Buffers that name no location are counted past the limit: the counters go below zero, GetCaps
// reports none free, and explicit hardware requests stay refused until enough buffers are gone.
TEST_F(DirectSoundTest, DefaultLocationBuffersPastTheLimitLeaveNoneForExplicitRequests) {
    std::vector<IDirectSoundBuffer *> buffers;
    for (int i = 0; i < 129; ++i) buffers.push_back(Create(0));
    EXPECT_EQ(Free(), 0u);
    Create(DSBCAPS_LOCHARDWARE, 4800, E_FAIL);
    EXPECT_EQ(buffers.back()->Release(), 0u);
    buffers.pop_back();
    EXPECT_EQ(Free(), 0u);
    Create(DSBCAPS_LOCHARDWARE, 4800, E_FAIL);
    EXPECT_EQ(buffers.back()->Release(), 0u);
    buffers.pop_back();
    EXPECT_EQ(Free(), 1u);
    buffers.push_back(Create(DSBCAPS_LOCHARDWARE));
    EXPECT_EQ(Free(), 0u);
    for (IDirectSoundBuffer *b : buffers) EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(Free(), 128u);
}

// A release past the count destroys a held-back buffer once; from then on every 3-D buffer of the
// device is held back at its release, until the device's buffer list is empty again. Duplicates
// and buffers without 3-D control are never held back.
TEST_F(DirectSoundTest, ReleasePastTheCountDestroysOnceAndHoldsBackLater3DBuffers) {
    IDirectSoundBuffer *first = Create(DSBCAPS_CTRL3D);
    IDirectSoundBuffer *plain = Create(0);
    Defer3D(first);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(Free(), 126u);
    size_t destroyed = Destroyed();
    EXPECT_EQ(first->Release(), 0u) << "the release past the count";
    EXPECT_EQ(Destroyed(), destroyed + 1);
    EXPECT_EQ(Free(), 127u) << "its hardware comes back once";
    EXPECT_NE(LogOf("racer").find("[DSI] IDirectSoundBuffer::Release() called on count=0 !!!"), std::string::npos);

    IDirectSoundBuffer *later = Create(DSBCAPS_CTRL3D);
    IDirectSoundBuffer *copy = nullptr;
    ASSERT_EQ(sound_->DuplicateSoundBuffer(later, &copy), S_OK);
    EXPECT_EQ(Free(), 126u);
    destroyed = Destroyed();
    EXPECT_EQ(copy->Release(), 0u) << "a duplicate is not held back";
    EXPECT_EQ(Destroyed(), destroyed + 1);
    EXPECT_EQ(later->Release(), 0u);
    EXPECT_EQ(Destroyed(), destroyed + 1) << "held back: the device had a release past the count";
    EXPECT_EQ(Free(), 126u);
    EXPECT_EQ(later->Release(), 0u);
    EXPECT_EQ(Destroyed(), destroyed + 2);
    EXPECT_EQ(Free(), 127u);

    EXPECT_EQ(plain->Release(), 0u) << "a buffer without 3-D control goes at once";
    EXPECT_EQ(Destroyed(), destroyed + 3);
    EXPECT_EQ(Free(), 128u);
    // The list emptied: the next 3-D buffer goes at its release.
    IDirectSoundBuffer *next = Create(DSBCAPS_CTRL3D);
    EXPECT_EQ(next->Release(), 0u);
    EXPECT_EQ(Destroyed(), destroyed + 4);
    EXPECT_EQ(Free(), 128u);
}

// Buffers outlive a device released before them: it stops them and gives their rings back, destroys
// the held-back ones, and the live ones go on answering and are destroyed at their own release
// without reaching for it.
TEST_F(DirectSoundTest, BuffersReleasedAfterTheirDeviceForgetIt) {
    IDirectSoundBuffer *primary = Create(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0);
    IDirectSoundBuffer *playing = Create(DSBCAPS_CTRLVOLUME);
    IDirectSoundBuffer *held = Create(DSBCAPS_CTRL3D);
    ASSERT_EQ(playing->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    Defer3D(held);
    EXPECT_EQ(held->Release(), 0u);
    const size_t destroyed = Destroyed();
    watch_->Clear();

    EXPECT_EQ(sound_->Release(), 0u);
    sound_ = nullptr;
    const std::string log = LogOf("racer");
    EXPECT_EQ(Count(log, "[DSI] Not released DirectSoundBuffer="), 3u);
    EXPECT_EQ(Destroyed(), destroyed + 1) << "the held-back buffer went with the device";

    DWORD status = 99;
    EXPECT_EQ(playing->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 0u) << "stopped with its device";
    EXPECT_EQ(playing->Play(0, 0, 0), S_OK);
    EXPECT_EQ(playing->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(Destroyed(), destroyed + 3);
    EXPECT_TRUE(watch_->Of(kHookVocalEffect).empty()) << "a primary without its device has no token to send";
}

// Process detach stops every buffer of every hooked device and gives their rings back; the program
// may still release what it holds afterwards.
TEST_F(DirectSoundTest, ProcessDetachStopsEveryBuffer) {
    IDirectSoundBuffer *playing = Create(0);
    ASSERT_EQ(playing->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    HookProcessDetach();
    DWORD status = 99;
    EXPECT_EQ(playing->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 0u);
    int listed = 0;
    ForEachDirectSound(
        [](myDirectSound *, void *count) {
            ++*static_cast<int *>(count);
            return true;
        },
        &listed);
    EXPECT_EQ(listed, 0) << "the list is empty";
    EXPECT_NE(LogOf("racer").find("[DSI] ForceStopAllBuffer() Buffer = "), std::string::npos);
    EXPECT_EQ(playing->Release(), 0u);
    EXPECT_EQ(Free(), 128u);
}

// A buffer whose sample store cannot be had is not handed out.
TEST_F(DirectSoundTest, BufferWithoutSampleStoreIsNotCreated) {
    auto *const factory = g_NewSampleStore;
    g_NewSampleStore = [](IDataBuffer **store) {
        *store = nullptr;
        return E_OUTOFMEMORY;
    };
    Create(0, 4800, E_OUTOFMEMORY);
    Create(DSBCAPS_PRIMARYBUFFER, 0, E_OUTOFMEMORY);
    g_NewSampleStore = factory;
    EXPECT_EQ(Free(), 128u);
    IDirectSoundBuffer *primary = Create(DSBCAPS_PRIMARYBUFFER, 0);
    ASSERT_NE(primary, nullptr) << "the failed primary is not the device's";
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(sound_->Release(), 0u);
    sound_ = nullptr;
    EXPECT_EQ(Count(LogOf("racer"), "[DSI] Not released"), 0u);

    // A buffer that never got a store refuses to hand out memory.
    myDirectSoundBuffer *bare = new myDirectSoundBuffer();
    void *p1 = reinterpret_cast<void *>(1);
    DWORD n1 = 0;
    EXPECT_EQ(bare->Lock(0, 16, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(bare->Unlock(p1, 16, nullptr, 0), DSERR_INVALIDCALL);
    bare->Destroy();
}

// The speaker configuration: the system's, read and set through Windows' DirectSound, with the two
// surround layouts a program asked for answered as it asked.
TEST_F(DirectSoundTest, SpeakerConfigurationAnswersTheLayoutTheProgramAskedFor) {
    struct Case {
        const char *exe;
        DWORD system;   // before
        DWORD set;      // 0: none
        DWORD stored;   // the system's afterwards
        DWORD answered;
    };
    const Case cases[] = {
        {"C:\\Games\\Racer.exe", DSSPEAKER_STEREO, DSSPEAKER_5POINT1, DSSPEAKER_5POINT1_SURROUND, DSSPEAKER_5POINT1},
        {"C:\\Games\\Racer.exe", DSSPEAKER_5POINT1_SURROUND, 0, DSSPEAKER_5POINT1_SURROUND,
         DSSPEAKER_5POINT1_SURROUND},
        {"C:\\Games\\RA3Game.exe", DSSPEAKER_5POINT1_SURROUND, 0, DSSPEAKER_5POINT1_SURROUND, DSSPEAKER_5POINT1},
        {"C:\\Games\\Racer.exe", DSSPEAKER_STEREO, DSSPEAKER_7POINT1, DSSPEAKER_7POINT1_SURROUND, DSSPEAKER_7POINT1},
        {"C:\\Games\\Racer.exe", DSSPEAKER_7POINT1_SURROUND, 0, DSSPEAKER_7POINT1_SURROUND,
         DSSPEAKER_7POINT1_SURROUND},
        {"C:\\Games\\Racer.exe", DSSPEAKER_5POINT1_SURROUND, DSSPEAKER_QUAD, DSSPEAKER_QUAD, DSSPEAKER_QUAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " set " + std::to_string(c.set));
        Attach(c.exe);
        g_SpeakerConfig = DSSPEAKER_STEREO;  // as the DLL loads into the program
        LPDIRECTSOUND windows = nullptr;
        ASSERT_EQ(g_RealDirectSoundCreate(nullptr, &windows, nullptr), S_OK) << "Windows' own, past the hook";
        ASSERT_EQ(windows->SetSpeakerConfig(c.system), S_OK);
        if (c.set != 0) {
            EXPECT_EQ(sound_->SetSpeakerConfig(c.set), S_OK);
        }
        DWORD stored = 0;
        windows->GetSpeakerConfig(&stored);
        EXPECT_EQ(stored, c.stored);
        DWORD answered = 0;
        EXPECT_EQ(sound_->GetSpeakerConfig(&answered), S_OK);
        EXPECT_EQ(answered, c.answered);
        windows->Release();
    }
    EXPECT_EQ(sound_->GetSpeakerConfig(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace hooktest
