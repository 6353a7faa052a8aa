// Device discovery inside a hooked program: a DirectSound device GUID, a wave device number or an
// endpoint id becomes an opened driver-client device of the card, when the driver's policy and
// hook switch let the program have it.
#include <detours.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>

#include "device_discovery.h"
#include "hook_attach.h"
#include "hook_log.h"
#include "hook_machine.h"
#include "klevra_ioctl.h"
#include "mmaudio/audio_endpoint.h"
#include "mmaudio/audio_service.h"
#include "quor_device_fallback.h"

namespace hooktest {
namespace {

std::string Upper(std::string text) {
    for (char &c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class DeviceDiscoveryTest : public HookMachineTest {
protected:
    // The program at that path with the hook attached in it.
    void Attach(const std::string &exe) {
        RunAs(exe);
        HookProcessAttach(nullptr);
    }
    void TearDown() override {
        HookProcessDetach();
        HookMachineTest::TearDown();
    }

    // The id of the capture endpoint DirectSound names the card's analog capture device by: the first
    // one on its wave filter.
    static std::u16string CardCaptureEndpoint() {
        mmaudio::RefreshEndpoints();
        for (const mmaudio::Endpoint &e : mmaudio::Endpoints(false)) {
            const std::string path = Upper(std::string(e.filterPath.begin(), e.filterPath.end()));
            if (path.size() > 8 && path.compare(path.size() - 8, 8, "\\AA_WAVE") == 0) return e.id;
        }
        ADD_FAILURE() << "no capture endpoint on the analog wave filter";
        return u"";
    }

    // A lookup by each of the three identities; whether a device came back (released at once).
    struct Lookups {
        bool directSound, wave, endpoint;
    };
    Lookups LookUpCard() {
        Lookups found{};
        const GUID guid = CardGuid(true);
        const UINT waveId = WaveId();
        const std::u16string endpoint = CardCaptureEndpoint();
        IQuorDevice *device = GetQuorDeviceForDirectSound(true, &guid);
        found.directSound = device != nullptr;
        if (device) device->Release();
        device = GetQuorDeviceForWave(waveId, true);
        found.wave = device != nullptr;
        if (device) device->Release();
        device = GetQuorDeviceForEndpoint(reinterpret_cast<const WCHAR *>(endpoint.c_str()));
        found.endpoint = device != nullptr;
        if (device) device->Release();
        return found;
    }
};

// The driver's policy answer as another release of the driver gives it: the reply of every policy
// request in this process is replaced by `value` (none: the driver's own answer stands).
class PolicyReply {
public:
    explicit PolicyReply(std::optional<ULONG> value) {
        value_ = value;
        asked_ = 0;
        EXPECT_EQ(Change(false), NO_ERROR);
    }
    ~PolicyReply() { EXPECT_EQ(Change(true), NO_ERROR); }
    PolicyReply(const PolicyReply &) = delete;
    PolicyReply &operator=(const PolicyReply &) = delete;
    // Policy requests the driver answered.
    static int Asked() { return asked_; }

private:
    static BOOL WINAPI Reply(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                             LPDWORD returned, LPOVERLAPPED overlapped) {
        const BOOL result = real_(device, code, in, inSize, out, outSize, returned, overlapped);
        const size_t valueAt = sizeof(RequestPacketHeader) + sizeof(QuorDeviceMessage);
        if (!result || code != IOCTL_CONTROL_REQUEST || out == nullptr || outSize < valueAt + sizeof(ULONG))
            return result;
        RequestPacketHeader header;
        QuorDeviceMessage message;
        std::memcpy(&header, out, sizeof header);
        std::memcpy(&message, static_cast<BYTE *>(out) + sizeof header, sizeof message);
        if (header.ChannelIndex != kHookChannel || header.Command != kRequestMessage || message.Id != kHookAvailability)
            return result;
        ++asked_;
        if (value_) std::memcpy(static_cast<BYTE *>(out) + valueAt, &*value_, sizeof(ULONG));
        return result;
    }
    static LONG Change(bool detach) { return ChangeDetour(&real_, &Reply, detach); }
    static inline std::optional<ULONG> value_;
    static inline std::atomic<int> asked_{0};
    static inline decltype(&DeviceIoControl) real_ = &DeviceIoControl;
};

TEST_F(DeviceDiscoveryTest, DriverPolicyDecidesForEachIdentity) {
    struct Case {
        ULONG policy;
        const char *exe;
        Lookups found;  // the three lookups in turn: DirectSound, wave, endpoint
        bool measurementAfter;
        bool fakeEax30, translateEax30, fakeEax40, fakeEax50;
    };
    const Case cases[] = {
        {0x00, "C:\\Games\\Racer.exe", {true, true, true}, false, false, false, false, false},
        // Refused once, the measurement program is an ordinary one from then on.
        {0x00, "C:\\Bench\\RMAA.exe", {false, true, true}, false, false, false, false, false},
        {0x11, "C:\\Games\\Racer.exe", {true, true, true}, false, false, false, false, true},
        {0x11, "C:\\Bench\\RMAA.exe", {true, true, true}, true, false, false, false, true},
        {0x0E, "C:\\Games\\Racer.exe", {true, true, true}, false, true, true, true, false},
        {0x0E, "C:\\Bench\\RMAA.exe", {false, true, true}, false, true, true, true, false},
        {0xFFFFFFFF, "C:\\Games\\Racer.exe", {false, false, false}, false, true, true, true, true},
        {0xFFFFFFFF, "C:\\Bench\\RMAA.exe", {false, false, false}, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " policy " + std::to_string(c.policy));
        LogTags("[HKD]");
        Attach(c.exe);
        PolicyReply reply(c.policy);
        const Lookups found = LookUpCard();
        EXPECT_EQ(found.directSound, c.found.directSound);
        EXPECT_EQ(found.wave, c.found.wave);
        EXPECT_EQ(found.endpoint, c.found.endpoint);
        EXPECT_EQ(PolicyReply::Asked(), 3);
        const ProcessPolicy &p = g_ProcessPolicy;
        EXPECT_EQ(p.isMeasurementProgram, c.measurementAfter);
        EXPECT_EQ(p.fakeEax30, c.fakeEax30);
        EXPECT_EQ(p.translateEax30, c.translateEax30);
        EXPECT_EQ(p.fakeEax40, c.fakeEax40);
        EXPECT_EQ(p.fakeEax50, c.fakeEax50);
        // Every refusal followed a successful test connection.
        const std::string log = LogOf(c.exe[3] == 'G' ? "racer" : "rmaa");
        EXPECT_EQ(log.find("Test acquire QUORConnection failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("CreateQUORDevice() failed"), std::string::npos) << log;
        HookProcessDetach();
    }
}

TEST_F(DeviceDiscoveryTest, HookSwitchOffRefusesOrdinaryProgramsOnly) {
    Boot(HookMachine{"A", false, {{u"HsSwitch", 0}}});
    struct Case {
        const char *exe;
        const char *name;
        DWORD useHookSwitch;
        bool found;
        bool asked;
    };
    const Case cases[] = {
        {"C:\\Games\\Racer.exe", "racer", 1, false, true},
        {"C:\\Games\\Racer.exe", "racer", 0, true, false},
        {"C:\\Bench\\RMAA.exe", "rmaa", 1, true, false},
        {"C:\\Bench\\RightMark3DSoundBench.exe", "rightmark3dsoundbench", 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " UseHookSwitch " + std::to_string(c.useHookSwitch));
        LogTags("[HKD]");
        SetHookValue("UseHookSwitch", c.useHookSwitch);
        Attach(c.exe);
        PolicyReply reply(0x11);
        const Lookups found = LookUpCard();
        EXPECT_EQ(found.directSound, c.found);
        EXPECT_EQ(found.wave, c.found);
        EXPECT_EQ(found.endpoint, c.found);
        const std::string log = LogOf(c.name);
        EXPECT_EQ(log.find("[HKD] HookSwitch=>0\n") != std::string::npos, c.asked) << log;
        EXPECT_NE(log.find("[HKD] Policy=0x11 (0x0)\n"), std::string::npos) << log;
        HookProcessDetach();
    }
}

TEST_F(DeviceDiscoveryTest, OverwritePolicySendsNoPolicyRequest) {
    LogTags("[HKD]");
    SetHookValue("OverwritePolicy", 1);
    SetHookValue("FakeEAX40Support", 1);
    Attach("C:\\Bench\\RMAA.exe");
    PolicyReply reply(0xFFFFFFFF);
    const Lookups found = LookUpCard();
    EXPECT_EQ(PolicyReply::Asked(), 0);
    EXPECT_TRUE(found.directSound && found.wave && found.endpoint);
    EXPECT_TRUE(g_ProcessPolicy.isMeasurementProgram);
    EXPECT_TRUE(g_ProcessPolicy.fakeEax40);
    EXPECT_FALSE(g_ProcessPolicy.fakeEax50);
    const std::string log = LogOf("rmaa");
    EXPECT_EQ(log.find("Policy="), std::string::npos) << log;
    EXPECT_NE(log.find("[HKD] QuorDevice for RMAA created!"), std::string::npos) << log;
}

// The default render device is the first one listed: the card's digital output, or another maker's
// device that comes first in every list.
TEST_F(DeviceDiscoveryTest, DefaultDeviceIsTheFirstListed) {
    struct Case {
        bool onboard;
        const char *exe;
        bool defaultFound;
    };
    const Case cases[] = {
        {false, "C:\\Games\\Racer.exe", true},
        {false, "C:\\Bench\\RMAA.exe", true},
        {true, "C:\\Games\\Racer.exe", false},
        {true, "C:\\Bench\\RMAA.exe", false},
    };
    bool booted = false, onboard = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.onboard ? "onboard device first, " : "the card alone, ") + c.exe);
        if (!booted || onboard != c.onboard) {
            HookProcessDetach();
            Boot(HookMachine{"A", c.onboard, {}});
            booted = true;
            onboard = c.onboard;
        }
        Attach(c.exe);
        PolicyReply reply(0x11);
        for (const GUID *asked : {&DSDEVID_DefaultPlayback, &DSDEVID_DefaultVoicePlayback,
                                  static_cast<const GUID *>(nullptr)}) {
            IQuorDevice *device = GetQuorDeviceForDirectSound(true, asked);
            EXPECT_EQ(device != nullptr, c.defaultFound) << AudioGuidNameTable(asked);
            if (device) device->Release();
        }
        // The other device only plays: the first capture device is the card's either way.
        IQuorDevice *device = GetQuorDeviceForDirectSound(false, &DSDEVID_DefaultCapture);
        EXPECT_NE(device, nullptr);
        if (device) device->Release();
        const Lookups found = LookUpCard();
        EXPECT_TRUE(found.directSound && found.wave && found.endpoint);
        if (c.onboard) {
            const std::vector<ListedDevice> listed = DirectSoundDevices(true);
            ASSERT_FALSE(listed.empty());
            EXPECT_EQ(listed[0].module, "onbaudio.sys");
            EXPECT_EQ(GetQuorDeviceForDirectSound(true, &listed[0].guid), nullptr);
            EXPECT_EQ(GetQuorDeviceForWave(0, true), nullptr);
        }
        // No device of that GUID, and a wave id past the last device.
        const GUID none = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
        EXPECT_EQ(GetQuorDeviceForDirectSound(true, &none), nullptr);
        EXPECT_STREQ(g_DeviceSearchContext.resultPath, "");
        EXPECT_EQ(GetQuorDeviceForWave(40, true), nullptr);
        EXPECT_STREQ(g_QuorDevicePath.path, "");
        HookProcessDetach();
    }
}

TEST_F(DeviceDiscoveryTest, VoiceChatListOfTheCardAddsTheProgram) {
    const std::string key = "Software\\Kelpra\\Tarquel\\" + HardwareId().substr(4);
    ASSERT_EQ(HardwareId().substr(4).size(), 33u);
    // A full path stored without its terminator, filling the 256 bytes read.
    std::string unterminated = "C:\\" + std::string(256 - 3 - 9, 'd') + "\\chat.exe";
    ASSERT_EQ(unterminated.size(), 256u);
    struct Case {
        const char *what;
        const char *name;
        DWORD type;
        std::string data;
        DWORD bytes;  // 0: the text with its terminator
        bool voip;
    };
    const Case cases[] = {
        {"full path", "VOIPList0", REG_SZ, "C:\\Program Files\\Chat\\Chat.exe", 0, true},
        {"no extension", "MyVOIPList", REG_SZ, "C:\\Chat\\CHAT", 0, true},
        {"no backslash", "VOIPList1", REG_SZ, "chat.exe", 0, false},
        {"another program", "VOIPList2", REG_SZ, "C:\\chat\\chatter.exe", 0, false},
        {"name without VOIPList", "Programs", REG_SZ, "C:\\Chat\\chat.exe", 0, false},
        {"not a string", "VOIPList3", REG_BINARY, "C:\\Chat\\chat.exe", 0, false},
        {"without terminator", "VOIPList4", REG_SZ, unterminated, 256, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        HKEY list;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &list, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(list, c.name, 0, c.type, reinterpret_cast<const BYTE *>(c.data.data()),
                       c.bytes ? c.bytes : DWORD(c.data.size() + 1));
        RegCloseKey(list);
        LogTags("[HKD]");
        Attach("C:\\Chat\\Chat.exe");
        EXPECT_FALSE(g_ProcessPolicy.isVoipApp);
        // The wave device's path is upper case: the card's id is found in it.
        IQuorDevice *device = GetQuorDeviceForWave(WaveId(), true);
        ASSERT_NE(device, nullptr) << LogOf("chat");
        device->Release();
        EXPECT_EQ(g_ProcessPolicy.isVoipApp, c.voip);
        HookProcessDetach();
    }
}

// A wave device of another driver whose interface name is `name`, reporting `reportedBytes` as its
// size; it refuses a buffer too small for the name, and remembers the largest size it was given.
struct NamedWaveDevice {
    static constexpr UINT kId = 9;
    static inline std::u16string name;
    static inline ULONG reportedBytes = 0;
    static inline DWORD_PTR largestBuffer = 0;
    static inline decltype(&waveOutMessage) real = &waveOutMessage;

    static MMRESULT WINAPI Message(HWAVEOUT device, UINT message, DWORD_PTR p1, DWORD_PTR p2) {
        if (reinterpret_cast<UINT_PTR>(device) != kId) return real(device, message, p1, p2);
        if (message == DRV_QUERYDEVICEINTERFACESIZE) {
            *reinterpret_cast<ULONG *>(p1) = reportedBytes;
            return MMSYSERR_NOERROR;
        }
        if (message != DRV_QUERYDEVICEINTERFACE) return MMSYSERR_NOTSUPPORTED;
        largestBuffer = std::max(largestBuffer, p2);
        const size_t bytes = (name.size() + 1) * sizeof(char16_t);
        if (p2 < bytes) return MMSYSERR_INVALPARAM;
        std::memcpy(reinterpret_cast<void *>(p1), name.c_str(), bytes);
        return MMSYSERR_NOERROR;
    }
    static LONG Change(bool detach) { return ChangeDetour(&real, &Message, detach); }
};

TEST_F(DeviceDiscoveryTest, WaveInterfaceNameIsReadIntoItsBufferOnly) {
    Attach("C:\\Games\\Racer.exe");
    ASSERT_EQ(NamedWaveDevice::Change(false), NO_ERROR);
    struct Case {
        const char *what;
        size_t chars;
        ULONG reportedBytes;
        bool read;
    };
    const Case cases[] = {
        {"a name longer than the buffer", 300, 602, false},
        {"a longer name whose size is reported short", 300, 100, false},
        {"a name that just fits", 255, 512, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string name = u"\\\\?\\root#other#0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\";
        name.resize(c.chars, u'w');
        NamedWaveDevice::name = name;
        NamedWaveDevice::reportedBytes = c.reportedBytes;
        NamedWaveDevice::largestBuffer = 0;
        EXPECT_EQ(GetQuorDeviceForWave(NamedWaveDevice::kId, true), nullptr);
        EXPECT_EQ(NamedWaveDevice::largestBuffer, DWORD_PTR(kWaveInterfaceBytes));
        EXPECT_EQ(std::string(g_QuorDevicePath.path), c.read ? Upper(std::string(name.begin(), name.end())) : "");
        EXPECT_EQ(g_QuorDevicePath.size, 516u);
    }
    EXPECT_EQ(NamedWaveDevice::Change(true), NO_ERROR);
}

// The private interface class of the fallback: nothing of the system registers it, so a path that
// does not open finds nothing further.
TEST_F(DeviceDiscoveryTest, FallbackClassListsNothingHere) {
    Attach("C:\\Games\\Racer.exe");
    char buffer[kQuorFallbackPathBytes];
    char *paths[1] = {buffer};
    ULONG count = 7;
    EXPECT_EQ(EnumQUORDevicePaths(&count, 1, paths), E_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(EnumQUORDevicePaths(&count, 0, paths), E_INVALIDARG);
    EXPECT_EQ(EnumQUORDevicePaths(nullptr, 1, paths), E_INVALIDARG);
    IQuorDevice *device = reinterpret_cast<IQuorDevice *>(uintptr_t(1));
    EXPECT_EQ(OpenFirstQUORDevice(&device, "SPDIF\\\\?\\x"), E_FAIL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(OpenFirstQUORDevice(nullptr, "x"), E_INVALIDARG);
    QuorDevicePathRecord record{};
    record.size = 4;
    EXPECT_EQ(CreateQUORDeviceWithFallback(&device, &record), E_INVALIDARG);
    EXPECT_EQ(CreateQUORDeviceWithFallback(&device, nullptr), E_INVALIDARG);
    record.size = 5;
    std::strcpy(record.path, "SPDIF\\\\?\\nothing");
    EXPECT_EQ(CreateQUORDeviceWithFallback(&device, &record), E_FAIL);
}

// Lookups share one search context and one path record: a second lookup waits until the first
// is done. The first is held on its first request to the driver; the second must not get there.
struct HeldRequests {
    static inline HANDLE release = NULL;
    static inline std::atomic<int> held{0};
    static inline decltype(&DeviceIoControl) real = &DeviceIoControl;

    static BOOL WINAPI Gate(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED overlapped) {
        if (code == IOCTL_CONTROL_REQUEST && release != NULL) {
            ++held;
            WaitForSingleObject(release, INFINITE);
        }
        return real(device, code, in, inSize, out, outSize, returned, overlapped);
    }
    static LONG Change(bool detach) { return ChangeDetour(&real, &Gate, detach); }
};

struct LookupThread {
    std::function<IQuorDevice *()> lookup;
    IQuorDevice *device = nullptr;
    static DWORD WINAPI Run(LPVOID context) {
        auto *self = static_cast<LookupThread *>(context);
        self->device = self->lookup();
        return 0;
    }
};

TEST_F(DeviceDiscoveryTest, ConcurrentLookupsRunOneAtATime) {
    Attach("C:\\Games\\Racer.exe");
    const GUID capture = CardGuid(false);
    const UINT waveId = WaveId();
    LookupThread byWave{[waveId] { return GetQuorDeviceForWave(waveId, true); }};
    LookupThread byGuid{[capture] { return GetQuorDeviceForDirectSound(false, &capture); }};
    HeldRequests::release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HeldRequests::held = 0;
    ASSERT_EQ(HeldRequests::Change(false), NO_ERROR);

    HANDLE first = CreateThread(NULL, 0, &LookupThread::Run, &byWave, 0, NULL);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(win32::Settle());
    ASSERT_EQ(HeldRequests::held.load(), 1) << "the first lookup waits at its first request";
    HANDLE second = CreateThread(NULL, 0, &LookupThread::Run, &byGuid, 0, NULL);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(win32::Settle());
    EXPECT_EQ(HeldRequests::held.load(), 1) << "the second lookup waits for the first";

    HANDLE copy = HeldRequests::release;
    HeldRequests::release = NULL;
    SetEvent(copy);
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(HeldRequests::Change(true), NO_ERROR);
    // Each got the device it asked for.
    ASSERT_NE(byWave.device, nullptr);
    ASSERT_NE(byGuid.device, nullptr);
    byWave.device->Release();
    byGuid.device->Release();
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(copy);
}

}  // namespace
}  // namespace hooktest
