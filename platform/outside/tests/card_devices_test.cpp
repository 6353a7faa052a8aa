// The machine's audio devices as programs meet them: another maker's onboard device, started
// before the card and so listed first by every audio interface, which plays what it is given and
// refuses the card's control set; and the notices programs get as the card's driver starts and as
// the card is removed.
#include <gtest/gtest.h>

#include <dbt.h>
#include <ks.h>
#include <ksmedia.h>
#include <objbase.h>
#include <setupapi.h>
#include <windows.h>

#include <dsound.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "klevra_control.h"
#include "klevra_ioctl.h"
#include "request_packets.h"
#include "machine/process.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "onboard/onboard_audio.h"
#include "sim_session.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace {

std::vector<std::string> TopologyPaths() {
    std::vector<std::string> paths;
    HDEVINFO set = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, NULL, &KSCATEGORY_TOPOLOGY, i, &data); ++i) {
        char memory[512];
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof memory, NULL, NULL)) paths.push_back(memory + 4);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// The card's identity request (item 1 of its control set) to a topology filter: 0 when answered,
// else the error.
DWORD AskCardIdentity(const std::string &path) {
    HANDLE filter = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                                NULL);
    if (filter == INVALID_HANDLE_VALUE) return GetLastError();
    KSPROPERTY request{DriverControlPropertySet, ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET};
    BYTE answer[12] = {};
    DWORD returned = 0;
    DWORD error = DeviceIoControl(filter, IOCTL_KS_PROPERTY, &request, sizeof request, answer, sizeof answer, &returned,
                                  NULL)
                      ? 0
                      : GetLastError();
    CloseHandle(filter);
    return error;
}

// The first message the driver-client library sends on a device it opens (the identity query on
// the private request channel): 0 with the reply's tag and version when answered, else the error.
DWORD AskQuorIdentity(const std::string &path, std::vector<BYTE> *reply) {
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                                NULL);
    if (device == INVALID_HANDLE_VALUE) return GetLastError();
    std::vector<BYTE> packet(sizeof(RequestPacketHeader) + sizeof(QuorDeviceMessage) + kQuorIdentityBytes, 0);
    const RequestPacketHeader header{kRequestSystemChannel, kRequestMessage, 0, kRequestWrite,
                                     ULONG(sizeof(QuorDeviceMessage) + kQuorIdentityBytes)};
    const QuorDeviceMessage message{kQuorIdentity, kRequestRead, kQuorIdentityBytes};
    std::memcpy(packet.data(), &header, sizeof header);
    std::memcpy(packet.data() + sizeof header, &message, sizeof message);
    std::memcpy(packet.data() + sizeof header + sizeof message, kQuorTag, sizeof kQuorTag);
    DWORD returned = 0;
    DWORD error = DeviceIoControl(device, IOCTL_CONTROL_REQUEST, packet.data(), DWORD(packet.size()), packet.data(),
                                  DWORD(packet.size()), &returned, NULL)
                      ? 0
                      : GetLastError();
    CloseHandle(device);
    reply->assign(packet.begin() + long(sizeof header + sizeof message), packet.end());
    return error;
}

bool Contains(const std::string &text, const std::string &part) {
    std::string a = text, b = part;
    for (char &c : a) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char &c : b) c = char(std::toupper(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// What windows heard through WM_DEVICECHANGE.
struct Notice {
    HWND hwnd;
    WPARAM event;
    DWORD type;
    std::string name;
};
std::vector<Notice> g_notices;
HANDLE g_held = INVALID_HANDLE_VALUE;  // closed when its device's removal is asked, as programs do

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_DEVICECHANGE || !lparam) return DefWindowProcA(hwnd, message, wparam, lparam);
    auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(lparam);
    Notice n{hwnd, wparam, header->dbch_devicetype, ""};
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        n.name = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A *>(lparam)->dbcc_name;
    if (header->dbch_devicetype == DBT_DEVTYP_HANDLE && wparam == DBT_DEVICEQUERYREMOVE &&
        reinterpret_cast<const DEV_BROADCAST_HANDLE *>(lparam)->dbch_handle == g_held) {
        CloseHandle(g_held);
        g_held = INVALID_HANDLE_VALUE;
    }
    g_notices.push_back(n);
    return TRUE;
}

class CardDevicesTest : public ::testing::Test {
protected:
    CardDevicesTest() {
        std::string error;
        EXPECT_TRUE(session_.Ready(&error)) << error;
        onboard_ = std::make_unique<outside::OnboardAudio>();
        EXPECT_EQ(onboard_->StartStatus(), STATUS_SUCCESS);
        program_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Probe\\Probe.exe");
        g_notices.clear();
        g_held = INVALID_HANDLE_VALUE;
        WNDCLASSA wc{};
        wc.lpfnWndProc = NoticeProc;
        wc.lpszClassName = "NoticeWindow";
        RegisterClassA(&wc);
    }
    ~CardDevicesTest() override {
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        machine::ProcessTable::Current().Reset();
        onboard_.reset();
    }

    void StartCard() {
        std::string error;
        ASSERT_TRUE(session_.Plug("", &error)) << error;
        ASSERT_EQ(session_.LoadAndStart(), STATUS_SUCCESS);
    }
    // The card's part of an interface path, as its hardware id stands in it.
    std::string CardId() { return session_.HardwareId().substr(4); }
    static HWND NoticeWindow() {
        return CreateWindowExA(0, "NoticeWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    }

    klevra::sim::SimSession session_;  // the machine: made first, gone last
    std::unique_ptr<outside::OnboardAudio> onboard_;
    std::unique_ptr<win32::ProcessContext> program_;
};

TEST_F(CardDevicesTest, OnboardDeviceIsListedBeforeTheCardByEveryAudioInterface) {
    StartCard();
    // SetupAPI: its topology first, the card's after it.
    std::vector<std::string> paths = TopologyPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_TRUE(Contains(paths[0], "PCI#VEN_2E5A&DEV_0A10")) << paths[0];
    EXPECT_TRUE(Contains(paths[0], "\\OnboardTopology")) << paths[0];
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_TRUE(Contains(paths[i], CardId())) << paths[i];

    // The wave devices and DirectSound: its wave filter first, under its own driver's module.
    ASSERT_GE(waveOutGetNumDevs(), 2u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "OnboardWave");
    ASSERT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STRNE(caps.szPname, "OnboardWave");
    struct Listed {
        std::vector<std::string> names, modules;
    } listed;
    DirectSoundEnumerateA(
        [](LPGUID guid, LPCSTR name, LPCSTR module, LPVOID context) -> BOOL {
            if (guid) {
                static_cast<Listed *>(context)->names.push_back(name);
                static_cast<Listed *>(context)->modules.push_back(module);
            }
            return TRUE;
        },
        &listed);
    ASSERT_GE(listed.names.size(), 2u);
    EXPECT_EQ(listed.names[0], "OnboardWave");
    EXPECT_EQ(listed.modules[0], "onbaudio.sys");
    EXPECT_EQ(listed.modules[1], "klevra.sys");

    // The endpoint store: a render endpoint on its wave filter, its speakers the jack.
    CoInitialize(NULL);
    IMMDeviceEnumerator *enumerator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, NULL, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void **>(&enumerator)),
              S_OK);
    HKEY render;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, mmaudio::kRenderEndpoints, 0, KEY_READ, &render), ERROR_SUCCESS);
    int onboard_endpoints = 0;
    char id[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof id;
        if (RegEnumKeyExA(render, i, id, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
        char path[512] = {}, jack[64] = {};
        DWORD path_size = sizeof path, jack_size = sizeof jack;
        HKEY properties;
        if (RegOpenKeyExA(render, (std::string(id) + "\\Properties").c_str(), 0, KEY_READ, &properties) != ERROR_SUCCESS)
            continue;
        RegQueryValueExA(properties, mmaudio::kFilterPathProperty, NULL, NULL, reinterpret_cast<BYTE *>(path), &path_size);
        RegQueryValueExA(properties, mmaudio::kJackNameProperty, NULL, NULL, reinterpret_cast<BYTE *>(jack), &jack_size);
        RegCloseKey(properties);
        if (Contains(path, "\\OnboardWave")) {
            ++onboard_endpoints;
            EXPECT_STREQ(jack, "Speakers");
        }
    }
    RegCloseKey(render);
    EXPECT_EQ(onboard_endpoints, 1);
    enumerator->Release();
    CoUninitialize();
}

// Its topology opens like any other, but the card's control set is not among its sets: the
// identity request fails with the system's "set not found", while the card answers it. Nor does
// it answer the driver-client library's identity query, which every open of the library needs.
TEST_F(CardDevicesTest, OnboardTopologyOpensButRefusesTheCardsControlSetAndRequestChannel) {
    StartCard();
    std::vector<std::string> paths = TopologyPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(AskCardIdentity(paths[0]), DWORD(ERROR_SET_NOT_FOUND));
    int answered = 0;
    for (size_t i = 1; i < paths.size(); ++i) answered += AskCardIdentity(paths[i]) == 0;
    EXPECT_GE(answered, 1);

    std::vector<BYTE> reply;
    EXPECT_NE(AskQuorIdentity(paths[0], &reply), 0u);
    EXPECT_NE(std::memcmp(reply.data() + 4, kQuorVersion, sizeof kQuorVersion), 0) << "nothing written back";
    ASSERT_EQ(AskQuorIdentity(paths[1], &reply), 0u);
    EXPECT_EQ(std::memcmp(reply.data(), kQuorTag, sizeof kQuorTag), 0);
    EXPECT_EQ(std::memcmp(reply.data() + 4, kQuorVersion, sizeof kQuorVersion), 0);
}

TEST_F(CardDevicesTest, OnboardDevicePlaysWhatItsWaveDeviceIsGiven) {
    StartCard();
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
    HANDLE done = CreateEventA(NULL, FALSE, FALSE, NULL);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, DWORD_PTR(done), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    std::vector<int16_t> tone(4800 * 2);  // 100 ms of 1 kHz at half scale
    for (size_t f = 0; f < 4800; ++f)
        tone[2 * f] = tone[2 * f + 1] = int16_t(std::lround(16383 * std::sin(2 * M_PI * 1000.0 * double(f) / 48000)));
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(tone.data());
    header.dwBufferLength = DWORD(tone.size() * 2);
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    while (!(header.dwFlags & WHDR_DONE)) ASSERT_EQ(WaitForSingleObject(done, 1000), WAIT_OBJECT_0);
    waveOutUnprepareHeader(out, &header, sizeof header);
    waveOutClose(out);
    CloseHandle(done);

    machine::OnboardFunction::Output played = onboard_->Function().Played();
    EXPECT_EQ(played.rate, 48000u);
    EXPECT_EQ(played.channels, 2u);
    // The tone is in what it played, whole: find its first quarter-period peak and compare.
    size_t start = 0;
    while (start < played.samples.size() && played.samples[start] == 0) ++start;
    ASSERT_GE(played.samples.size(), start + tone.size() - 2);
    EXPECT_TRUE(std::equal(tone.begin() + 2, tone.end(), played.samples.begin() + long(start)));
    // The card played none of it.
    EXPECT_TRUE(session_.Card().controller().Capture(machine::card::Engine::kMultiPlay).samples.empty());
    EXPECT_TRUE(session_.Card().controller().Capture(machine::card::Engine::kFrontPlay).samples.empty());
}

// A window registered for the topology class hears the card's topology filters arrive as its
// driver starts and go as the card is removed; one registered for a handle on the card's
// topology is asked first and told after. The onboard device stays, unheard of.
TEST_F(CardDevicesTest, ProgramsHearTheCardsTopologyArriveAndTheCardGo) {
    HWND listener = NoticeWindow();
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_TOPOLOGY;
    ASSERT_NE(RegisterDeviceNotificationA(listener, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);

    StartCard();
    user::RunUntilIdle();
    std::vector<std::string> paths = TopologyPaths();
    ASSERT_GE(paths.size(), 2u);
    const std::vector<std::string> card_paths(paths.begin() + 1, paths.end());
    std::vector<std::string> arrived;
    for (const Notice &n : g_notices) {
        EXPECT_EQ(n.event, WPARAM(DBT_DEVICEARRIVAL));
        EXPECT_EQ(n.type, DWORD(DBT_DEVTYP_DEVICEINTERFACE));
        arrived.push_back(n.name);
    }
    EXPECT_EQ(arrived, card_paths);

    HANDLE card = CreateFileA(card_paths[0].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    ASSERT_NE(card, INVALID_HANDLE_VALUE);
    g_held = card;
    HWND holder = NoticeWindow();
    DEV_BROADCAST_HANDLE handle_filter{};
    handle_filter.dbch_size = sizeof handle_filter;
    handle_filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    handle_filter.dbch_handle = card;
    ASSERT_NE(RegisterDeviceNotificationA(holder, &handle_filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);

    g_notices.clear();
    ASSERT_EQ(session_.Remove(), STATUS_SUCCESS);
    user::RunUntilIdle();
    std::vector<WPARAM> held;
    std::vector<std::string> gone;
    for (const Notice &n : g_notices) {
        if (n.hwnd == holder) {
            EXPECT_EQ(n.type, DWORD(DBT_DEVTYP_HANDLE));
            held.push_back(n.event);
        } else {
            EXPECT_EQ(n.event, WPARAM(DBT_DEVICEREMOVECOMPLETE));
            gone.push_back(n.name);
        }
    }
    EXPECT_EQ(held, (std::vector<WPARAM>{DBT_DEVICEQUERYREMOVE, DBT_DEVICEREMOVECOMPLETE}));
    std::sort(gone.begin(), gone.end());
    std::vector<std::string> expected = card_paths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);
    EXPECT_EQ(g_held, INVALID_HANDLE_VALUE) << "closed when asked";
    EXPECT_EQ(TopologyPaths(), std::vector<std::string>{paths[0]});
}

}  // namespace
