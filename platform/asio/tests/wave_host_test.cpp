// The simulated host on a machine with the card, running a driver that streams through the card's
// wave device: the host's tone reaches the card, the driver's inputs reach the host's record, and
// a device's removal reaches the window the driver made on the host's thread while the host waits
// for its switches.
#include <gtest/gtest.h>

#include <ksmedia.h>
#include <setupapi.h>
#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "asio/host.h"
#include "asio_install.h"
#include "machine/process.h"
#include "mmsystem.h"
#include "onboard/onboard_audio.h"
#include "sim_session.h"
#include "tone_measure.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace {

const char kDriverKey[] = "SOFTWARE\\KlevraWaveAsio";

DWORD Seen(const char *name) {
    DWORD value = 0, size = sizeof value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kDriverKey) + "\\Seen").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return value;
}

std::string FirstTopologyPath() {
    HDEVINFO set = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    std::string path;
    char memory[512];
    auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiEnumDeviceInterfaces(set, NULL, &KSCATEGORY_TOPOLOGY, 0, &data) &&
        SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof memory, NULL, NULL))
        path = memory + 4;
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

class WaveHostTest : public ::testing::Test {
protected:
    WaveHostTest() {
        std::string error;
        EXPECT_TRUE(session_.Ready(&error)) << error;
    }
    ~WaveHostTest() override {
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        machine::ProcessTable::Current().Reset();
        onboard_.reset();
    }

    // The machine (with the onboard device ahead of the card when asked), the driver installed
    // and set to the card's first wave output, and the host's program.
    void Start(bool onboard) {
        if (onboard) onboard_ = std::make_unique<outside::OnboardAudio>();
        std::string error;
        ASSERT_TRUE(session_.Plug("", &error)) << error;
        // The analog pair registers first: the card's first wave output is its analog one.
        ASSERT_TRUE(session_.Preset(u"DigitalPortFirst", 0));
        ASSERT_EQ(session_.LoadAndStart(), STATUS_SUCCESS);
        asiotest::Install(session_.Root(), ASIO_WAVE_DRIVER, "waveasio.dll");
        asiotest::Register("Klevra Wave", "{8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E61}", "waveasio.dll");
        program_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Host\\host.exe");
        std::string device;
        for (UINT i = 0; i < waveOutGetNumDevs() && device.empty(); ++i) {
            WAVEOUTCAPSA caps{};
            if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) != "OnboardWave")
                device = caps.szPname;
        }
        ASSERT_FALSE(device.empty());
        asiotest::SetString(HKEY_CURRENT_USER, kDriverKey, "Device", device);
    }

    static asio::HostOptions Options(int switches) {
        asio::HostOptions o;
        o.driver = "Klevra Wave";
        o.switches = switches;
        o.tone_hz = 1000;
        o.tone_level = 0.5;
        return o;
    }

    // The tone on one of the card's analog outputs, over the stretch that carried sound.
    struct Heard {
        double frequency = 0, amplitude = 0;
    };
    Heard Output(unsigned channel) {
        const machine::card::PcmCapture capture =
            session_.Card().controller().Capture(machine::card::Engine::kMultiPlay);
        Heard heard;
        std::vector<int32_t> all = capture.Channel(channel), sound;
        const int64_t quiet = int64_t(0.01 * 2147483648.0);
        size_t first = 0, last = all.size();
        while (first < last && std::abs(int64_t(all[first])) <= quiet) ++first;
        while (last > first && std::abs(int64_t(all[last - 1])) <= quiet) --last;
        const size_t margin = capture.rate / 200;
        if (last - first <= 2 * margin) return heard;
        sound.assign(all.begin() + long(first + margin), all.begin() + long(last - margin));
        heard.frequency = klevra::play::MeasureTone(sound, capture.rate).frequency;
        heard.amplitude = klevra::play::ToneAmplitude(sound, capture.rate, heard.frequency);
        return heard;
    }

    klevra::sim::SimSession session_;  // the machine: made first, gone last
    std::unique_ptr<outside::OnboardAudio> onboard_;
    std::unique_ptr<win32::ProcessContext> program_;
};

TEST_F(WaveHostTest, HostsToneReachesTheCardAndTheDriversInputsReachItsRecord) {
    Start(false);
    asio::HostReport r = asio::RunHost(Options(50));
    ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
    EXPECT_EQ(r.driver_name, "Klevra Wave ASIO");
    EXPECT_EQ(r.switches, 50);

    // What the driver put on its inputs, every frame, as the host kept it.
    ASSERT_EQ(r.input.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(r.input[c].size(), 50u * 480) << "input " << c;
        for (size_t f = 0; f < r.input[c].size(); ++f)
            ASSERT_EQ(r.input[c][f], int16_t((c + 1) * 1000 + f)) << "input " << c << " frame " << f;
    }
    // What the host played: its tone on both outputs, and on the card's front pair.
    ASSERT_EQ(r.output.size(), 2u);
    EXPECT_EQ(r.output[0], r.output[1]);
    EXPECT_EQ(r.output[0][12], int32_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000 * 12 / 48000.0))));
    for (unsigned channel : {0u, 1u}) {
        const Heard heard = Output(channel);
        EXPECT_NEAR(heard.frequency, 1000, 2) << "channel " << channel;
        EXPECT_NEAR(heard.amplitude, 0.5, 0.03) << "channel " << channel;
    }
}

TEST_F(WaveHostTest, RemovalReachesTheDriversWindowOnTheHostsThreadWhileItWaits) {
    Start(true);
    // The driver watches the onboard device, listed first; another thread removes it while the
    // host streams on the card.
    const std::string watch = FirstTopologyPath();
    ASSERT_NE(watch.find("OnboardTopology"), std::string::npos) << watch;
    asiotest::SetString(HKEY_CURRENT_USER, kDriverKey, "Watch", watch);
    struct Remover {
        HANDLE go;
        outside::OnboardAudio *onboard;
        NTSTATUS status;
    } remover{CreateEventA(NULL, TRUE, FALSE, NULL), onboard_.get(), STATUS_PENDING};
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            auto *r = static_cast<Remover *>(p);
            WaitForSingleObject(r->go, INFINITE);
            r->status = r->onboard->Remove();
            return 0;
        },
        &remover, 0, NULL);
    ASSERT_NE(thread, nullptr);

    asio::HostOptions options = Options(60);
    options.notify = remover.go;
    options.notify_at = 10;
    asio::HostReport r = asio::RunHost(options);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(remover.go);
    EXPECT_EQ(remover.status, STATUS_SUCCESS);

    // The host's thread handled both notices (it called init and made the window) while it
    // waited; the driver asked once for a reset, and the host went on to its switches.
    EXPECT_EQ(Seen("QueryRemoveThread"), GetCurrentThreadId());
    EXPECT_EQ(Seen("RemoveCompleteThread"), GetCurrentThreadId());
    ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
    EXPECT_EQ(r.reset_requests, 1);
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.switches, 60);
}

}  // namespace
