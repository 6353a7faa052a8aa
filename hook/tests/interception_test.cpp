// The intercepted entry points: the card's devices that the driver lets the process have go to the
// hook's objects, everything else (another maker's device, the opens the hook does not serve, the
// programs it does not take wave handles from) to the platform unchanged. The DLL mapped by a
// window's creation already intercepts the first audio call after it, and a program that ends with
// handles open leaves no session in the driver.
#include <km/control.h>

#include <dsound.h>

#include <string>
#include <vector>

#include "api_replacements.h"
#include "direct_sound.h"
#include "hook_log.h"
#include "pool_tags.h"
#include "wave_machine.h"

namespace hooktest {
namespace {

const ULONG kHookSessionTag = KlevraPoolTag("HukS");

void CALLBACK NoCallback(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// The render DirectSound device of the wave filter named so, whoever's it is.
GUID RenderGuid(const std::string &name) {
    for (const ListedDevice &d : DirectSoundDevices(true))
        if (d.name == name) return d.guid;
    ADD_FAILURE() << "no DirectSound device " << name;
    return GUID{};
}

size_t ListedDirectSounds() {
    size_t n = 0;
    ForEachDirectSound(
        [](myDirectSound *, void *count) {
            ++*static_cast<size_t *>(count);
            return true;
        },
        &n);
    return n;
}

class InterceptionTest : public WaveProgramTest {
protected:
    void BootWithOnboard() {
        Detach();
        Boot(HookMachine{"A", true, {}});
    }
    // Whether a wave-out handle is the hook's: the platform knows its own handles' device numbers,
    // and only the hook's stream announces itself to the driver when a header is prepared.
    bool TakenByHook(HWAVEOUT out) {
        UINT id = 0;
        const bool platforms = waveOutGetID(out, &id) == MMSYSERR_NOERROR;
        WAVEHDR header{};
        std::vector<int16_t> data(480 * 2);
        header.lpData = reinterpret_cast<LPSTR>(data.data());
        header.dwBufferLength = DWORD(data.size() * 2);
        const size_t before = InitFlags().size();
        EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        const bool announced = InitFlags().size() == before + 1;
        EXPECT_NE(platforms, announced) << "a handle is either the platform's or the hook's";
        // The hook keeps a header that was never written as still playing.
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header),
                  announced ? MMSYSERR_NOERROR + WAVERR_STILLPLAYING : MMSYSERR_NOERROR);
        return announced;
    }
};

// A measurement program's opens, with another maker's device listed first: only a window-callback
// open of 16 bits or more on the card is the hook's.
TEST_F(InterceptionTest, WaveOpensReachTheHookOnlyForTheCardsServedOpens) {
    BootWithOnboard();
    Attach("C:\\Bench\\RMAA6.exe");
    const UINT card = WaveId();
    const UINT onboard = WaveId("OnboardWave");
    ASSERT_NE(card, onboard);
    struct Case {
        const char *what;
        UINT id;
        WORD bits;
        DWORD flags;
        bool taken;
    };
    const Case cases[] = {
        {"the card, window callback", card, 16, CALLBACK_WINDOW, true},
        {"the mapper: the first device, the other maker's", WAVE_MAPPER, 16, CALLBACK_WINDOW, false},
        {"the other maker's device", onboard, 16, CALLBACK_WINDOW, false},
        {"a function callback", card, 16, CALLBACK_FUNCTION, false},
        {"a mapped open", card, 16, CALLBACK_WINDOW | WAVE_MAPPED, false},
        {"8 bits", card, 8, CALLBACK_WINDOW, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WAVEFORMATEX format = PcmFormat(2, 48000, c.bits);
        const DWORD_PTR callback =
            (c.flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? DWORD_PTR(&NoCallback) : DWORD_PTR(window_);
        // What Windows itself says to such an open, asked past the hook.
        const MMRESULT windows = g_RealWaveOutOpen(nullptr, c.id, &format, 0, 0, WAVE_FORMAT_QUERY);
        HWAVEOUT out = nullptr;
        const MMRESULT result = waveOutOpen(&out, c.id, &format, callback, 0, c.flags);
        if (c.taken) {
            ASSERT_EQ(result, MMSYSERR_NOERROR);
        } else {
            EXPECT_EQ(result, windows) << "Windows' answer, unchanged";
        }
        if (result != MMSYSERR_NOERROR) continue;
        EXPECT_EQ(TakenByHook(out), c.taken);
        EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    }
    // A format query opens nothing anywhere, and Windows answers it.
    const std::string log = LogOf("rmaa6");
    const WAVEFORMATEX format = PcmFormat(2, 48000, 16);
    EXPECT_EQ(waveOutOpen(nullptr, card, &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW | WAVE_FORMAT_QUERY),
              MMSYSERR_NOERROR);
    WAVEFORMATEX odd = format;
    odd.nSamplesPerSec = 1000000;
    odd.nAvgBytesPerSec = odd.nSamplesPerSec * odd.nBlockAlign;
    EXPECT_EQ(waveOutOpen(nullptr, card, &odd, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR + WAVERR_BADFORMAT);
    EXPECT_EQ(LogOf("rmaa6").find("hookedWaveOutOpen() DeviceId", log.size()), std::string::npos);

    // Recording takes any bit depth.
    const WAVEFORMATEX eight = PcmFormat(2, 48000, 8);
    HWAVEIN in = nullptr;
    UINT cardIn = 99;
    for (UINT id = 0; id < waveInGetNumDevs(); ++id) {
        WAVEINCAPSA caps{};
        if (waveInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == "AA_Wave")
            cardIn = id;
    }
    ASSERT_EQ(waveInOpen(&in, cardIn, &eight, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_NE(LogOf("rmaa6").find("[WAV] hookedWaveInOpen(48000 2 8) returns 1"), std::string::npos);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// A program that is not a measurement program keeps Windows' wave handles, on the card too.
TEST_F(InterceptionTest, OtherProgramsKeepWindowsWaveHandles) {
    Attach("C:\\Games\\Racer.exe");
    const WAVEFORMATEX format = PcmFormat(2, 48000, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WaveId(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_FALSE(TakenByHook(out));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// DirectSound: the card's device is the hook's object, the other maker's is Windows' with the
// same GUID; CoCreateInstance gives the hook's object only while the card is the first render
// device.
TEST_F(InterceptionTest, DirectSoundOfTheCardIsTheHooksAndOtherDevicesAreWindows) {
    BootWithOnboard();
    Attach("C:\\Games\\Racer.exe");
    const GUID card = CardGuid(true);
    const GUID onboard = RenderGuid("OnboardWave");
    LPDIRECTSOUND hooked = nullptr;
    ASSERT_EQ(DirectSoundCreate(&card, &hooked, nullptr), S_OK);
    EXPECT_EQ(ListedDirectSounds(), 1u) << "the hook's own object";
    LPDIRECTSOUND8 windows = nullptr;
    ASSERT_EQ(DirectSoundCreate8(&onboard, &windows, nullptr), S_OK);
    EXPECT_EQ(ListedDirectSounds(), 1u);
    EXPECT_NE(LogOf("racer").find("[HKD] DirectSoundCreate() returning 0x0."), std::string::npos);

    // The first render device is the other maker's: Windows answers, as it would without the hook.
    LPDIRECTSOUND8 created = nullptr;
    CoInitialize(nullptr);
    void *direct = nullptr;
    const HRESULT expected =
        g_RealCoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &direct);
    if (direct != nullptr) static_cast<IUnknown *>(direct)->Release();
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                               reinterpret_cast<void **>(&created)),
              expected);
    EXPECT_EQ(ListedDirectSounds(), 1u) << "no object of the hook";
    if (created != nullptr) created->Release();
    windows->Release();
    hooked->Release();
    CoUninitialize();

    // The card alone: the default device is the card's.
    Detach();
    Boot(HookMachine());
    Attach("C:\\Games\\Racer.exe");
    CoInitialize(nullptr);
    created = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                               reinterpret_cast<void **>(&created)),
              S_OK);
    EXPECT_EQ(ListedDirectSounds(), 1u);
    EXPECT_NE(LogOf("racer").find("[HKD] CoCreateInstance for IDirectSound8..."), std::string::npos);
    created->Release();
    CoUninitialize();
}

// DirectSoundCreate8 logs DirectSoundCreate's line on the way in and nothing on the way out.
TEST_F(InterceptionTest, DirectSoundCreate8LogsTheCreateLineOnly) {
    Attach("C:\\Games\\Racer.exe");
    const GUID card = CardGuid(true);
    const std::string entry =
        std::string("[HKD] DirectSoundCreate() called!!! guidDevice=[") + AudioGuidNameTable(&card) + "]";
    LPDIRECTSOUND8 hooked = nullptr;
    ASSERT_EQ(DirectSoundCreate8(&card, &hooked, nullptr), S_OK);
    EXPECT_EQ(ListedDirectSounds(), 1u) << "the hook's own object";
    const std::string log = LogOf("racer");
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find("DirectSoundCreate8"), std::string::npos) << log;
    EXPECT_EQ(log.find("[HKD] DirectSoundCreate() returning"), std::string::npos) << log;
    hooked->Release();
}

// The launcher's desktop hook maps the DLL into a measurement program when it makes its window;
// the program's next call already opens the hook's handle. The program ends with the handle open:
// the DLL's detach ends its session.
TEST_F(InterceptionTest, TheFirstCallAfterTheWindowIsInterceptedAndTheEndLeavesNoSession) {
    LogTags("[WAV][HKD]");
    win32::ProcessContext launcher("C:\\Tools\\Launcher.exe");
    HMODULE dll = LoadLibraryA(kBriskoPath.c_str());
    ASSERT_NE(dll, nullptr);
    auto install = reinterpret_cast<int (*)()>(GetProcAddress(dll, "installCOMHook"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(install(), 0);
    {
        win32::ProcessContext program("C:\\Bench\\RMAA.exe");
        MakeCallbackWindow();
        ASSERT_NE(GetModuleHandleA("Brisko.dll"), nullptr);
        const WAVEFORMATEX format = PcmFormat(2, 48000, 16);
        HWAVEOUT out = nullptr;
        ASSERT_EQ(waveOutOpen(&out, WaveId(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        UINT id = 0;
        EXPECT_EQ(waveOutGetID(out, &id), MMSYSERR_INVALHANDLE) << "not a handle of the platform";
        HeaderChain chain(StereoSine(440, 0.25, 2400, 48000), {2400});
        ASSERT_EQ(waveOutPrepareHeader(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        for (int ms = 0; ms < 500 && Got(MM_WOM_DONE).empty(); ms += 5) RunMs(5);
        ASSERT_EQ(Got(MM_WOM_DONE).size(), 1u);
        EXPECT_EQ(Got(MM_WOM_DONE)[0].param, LPARAM(&chain[0]));
        EXPECT_GE(km::pool::LiveBlocks(kHookSessionTag), 1u);
        EXPECT_NE(LogOf("rmaa").find("[WAV] hookedWaveOutOpen(48000 2 16) returns 1"), std::string::npos);
        DestroyWindow(window_);
        window_ = NULL;
    }
    EXPECT_NE(LogOf("rmaa").find("[HKD] DLL detach (rmaa)"), std::string::npos);
    EXPECT_EQ(km::pool::LiveBlocks(kHookSessionTag), 0u);
    EXPECT_TRUE(FreeLibrary(dll));
}

}  // namespace
}  // namespace hooktest
