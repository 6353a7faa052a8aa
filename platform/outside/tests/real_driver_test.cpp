// The device server and the endpoint DLL against the klevra driver started on the simulated card:
// every request goes from the program through CreateFile and DeviceIoControl to the driver's own
// control property set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mmaudio/audio_service.h"
#include "program_fixture.h"
#include "vt_device_client.h"

namespace cardtopology {
namespace {

class VtDeviceOnDriver : public RealProgramTest {
protected:
    IVtDeviceInstance *OpenDevice() {
        int count = 0;
        IVtDeviceInstance *device = OpenFirstVtDevice(&count);
        EXPECT_EQ(count, 1) << "one card, found by its analog topology";
        return device;
    }
    std::vector<LONG> Longs(const std::u16string &name) {
        auto value = Setting(name);
        if (!value) return {};
        std::vector<LONG> longs(value->data.size() / sizeof(LONG));
        std::memcpy(longs.data(), value->data.data(), longs.size() * sizeof(LONG));
        return longs;
    }

    VtDeviceSession session_;
};

TEST_F(VtDeviceOnDriver, TheServerDescribesTheDriversCard) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    char text[260] = {};
    ASSERT_EQ(device->GetControllerName(text), S_OK);
    EXPECT_NE(std::string(text).find(HardwareId().substr(4)), std::string::npos)
        << text << ": the identity the driver reports";
    VT_DEVICE_PATH_RECORD record = {};
    ASSERT_EQ(device->GetDevicePathRecord(&record), S_OK);
    HANDLE file = CreateFileA(record.path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << record.path;
    CloseHandle(file);
    device->Release();
}

TEST_F(VtDeviceOnDriver, EqualizerChangesTheDriversItemAndItsSettingsAndSurvivesARestart) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtEqualizer *eq = Feature<IVtEqualizer>(device, IID_IVtEqualizer);
    ASSERT_NE(eq, nullptr);

    int bands[10];
    for (int i = 0; i < 10; ++i) bands[i] = (i - 5) * 0x18000;  // -7.5 dB .. +6 dB
    ASSERT_EQ(eq->SetEqBands(bands), S_OK);
    ASSERT_EQ(eq->SetEqEnable(1), S_OK);

    // The driver's item answers what was set, band by band through its select-then-get.
    int read[10] = {};
    ASSERT_EQ(eq->GetEqBands(read), S_OK);
    EXPECT_EQ(std::vector<int>(read, read + 10), std::vector<int>(bands, bands + 10));
    int on = 0;
    ASSERT_EQ(eq->GetEqEnable(&on), S_OK);
    EXPECT_EQ(on, 1);

    // And keeps it under "Settings": ten gains, and the switch as one byte.
    EXPECT_EQ(Longs(u"EqGain"), std::vector<LONG>(bands, bands + 10));
    auto enable = Setting(u"EqEnable");
    ASSERT_TRUE(enable.has_value());
    EXPECT_EQ(enable->data, std::vector<uint8_t>{1});

    // Switching it off is kept the same way.
    ASSERT_EQ(eq->SetEqEnable(0), S_OK);
    EXPECT_EQ(Setting(u"EqEnable")->data, std::vector<uint8_t>{0});
    eq->Release();
    device->Release();

    // After a restart the driver loads what it kept.
    Restart();
    device = OpenDevice();
    ASSERT_NE(device, nullptr);
    eq = Feature<IVtEqualizer>(device, IID_IVtEqualizer);
    int again[10] = {};
    ASSERT_EQ(eq->GetEqBands(again), S_OK);
    EXPECT_EQ(std::vector<int>(again, again + 10), std::vector<int>(bands, bands + 10));
    ASSERT_EQ(eq->GetEqEnable(&on), S_OK);
    EXPECT_EQ(on, 0);
    eq->Release();
    device->Release();
}

TEST_F(VtDeviceOnDriver, AJackChangeOnTheCardReachesTheRegisteredWindow) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    HWND window = Window();
    ASSERT_EQ(device->SetNotifyWindow(window), S_OK) << "the driver takes both event registrations";
    IVtJack *jack = Feature<IVtJack>(device, IID_IVtJack);
    ASSERT_EQ(jack->RegisterJackEvent(1), S_OK);

    card_->controller().SetJack(true);
    scheduler_.Advance(machine::kMillisecond);
    auto posted = Take(window, WM_VTL_NOTIFY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, WPARAM(MSG_JACK_NOTIFICATION));
    VT_JACK_CHANGE change = {};
    ASSERT_EQ(jack->GetJackChange(&change, sizeof change), S_OK);
    EXPECT_EQ(change.detected, 1u << 3) << "board J reports a jack-state event";

    // The driver enabled its source again: the next change arrives too.
    card_->controller().SetJack(false);
    scheduler_.Advance(machine::kMillisecond);
    EXPECT_EQ(Take(window, WM_VTL_NOTIFY).size(), 1u);

    // Once the window is cleared the driver's events go nowhere.
    ASSERT_EQ(device->SetNotifyWindow(nullptr), S_OK);
    card_->controller().SetJack(true);
    scheduler_.Advance(machine::kMillisecond);
    EXPECT_TRUE(Take(window, WM_VTL_NOTIFY).empty());
    jack->Release();
    device->Release();
}

// ---- The endpoint DLL over the endpoints the audio service makes of the driver's filters ----

class KessoVmixOnDriver : public RealProgramTest {
protected:
    KessoVmixOnDriver() {
        outside::InstallKessoVmix();
        module_ = LoadLibraryA("KessoVmix.dll");
    }
    ~KessoVmixOnDriver() override {
        if (module_) FreeLibrary(module_);
    }
    template <class F>
    F Bind(const char *name) {
        return reinterpret_cast<F>(GetProcAddress(module_, name));
    }
    std::string Text(const char *store, const std::string &id, const char *name) {
        HKEY key;
        std::string path = std::string(store) + "\\" + id + "\\Properties";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
        char text[520] = {};
        DWORD size = sizeof text - 1;
        RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<LPBYTE>(text), &size);
        RegCloseKey(key);
        return text;
    }
    HMODULE module_ = nullptr;
};

using GetCount = int (*)(int, int *, const char *);
using GetHandle = int (*)(DWORD *, int, int, const char *);
using QueryInfo = int (*)(DWORD, int, void *);
using IsConverter = int (*)(DWORD);

TEST_F(KessoVmixOnDriver, ListsTheEndpointsOfTheDriversFiltersByTheirJacks) {
    ASSERT_NE(module_, nullptr);
    auto count = Bind<GetCount>("VistaGetNumberAudioDevices");
    auto handleAt = Bind<GetHandle>("VistaGetAudioDeviceHandleByIndex");
    auto query = Bind<QueryInfo>("VistaQueryAudioDeviceInfo");
    int n = -1;
    ASSERT_NE(count(1, &n, HardwareId().c_str()), 0);
    EXPECT_EQ(n, 0) << "no endpoint before the audio service has seen the driver";

    mmaudio::RefreshEndpoints();
    ASSERT_NE(count(1, &n, HardwareId().c_str()), 0);
    ASSERT_EQ(n, 2) << "the analog line out and the digital device's S/PDIF output";
    DWORD speakers = 0, digital = 0;
    char name[260] = {};
    for (int i = 0; i < n; ++i) {
        DWORD handle = 0;
        ASSERT_NE(handleAt(&handle, 1, i, HardwareId().c_str()), 0);
        ASSERT_NE(query(handle, 18, name), 0);
        if (std::string(name) == "Speakers (AA_Wave)") speakers = handle;
        if (std::string(name) == "Digital Audio (S/PDIF) (AB_Wave)") digital = handle;
    }
    ASSERT_NE(speakers, 0u) << "the line-out pin's jack on the filter the driver registered";
    ASSERT_NE(digital, 0u) << "the S/PDIF jack as the service names it, before the driver wrote its own";

    // Two seconds after its start the digital device names its jack itself, once; its endpoint
    // stays active and the analog one keeps the service's name.
    scheduler_.Advance(2100 * machine::kMillisecond);
    ASSERT_NE(query(digital, 18, name), 0);
    EXPECT_STREQ(name, "S/PDIF Pass-through Device (AB_Wave)");
    ASSERT_NE(count(1, &n, HardwareId().c_str()), 0);
    EXPECT_EQ(n, 2) << "both endpoints stay active";
    ASSERT_NE(query(speakers, 18, name), 0);
    EXPECT_STREQ(name, "Speakers (AA_Wave)");
    DWORD form = 0;
    ASSERT_NE(query(speakers, 1, &form), 0);
    EXPECT_EQ(form, 1u);
    EXPECT_EQ(Bind<IsConverter>("VistaIsConverterDevice")(speakers), 0);
    EXPECT_EQ(count(1, &n, "PCI\\VEN_1234&DEV_5678&SUBSYS_00000000"), 1);
    EXPECT_EQ(n, 0) << "another card's id lists nothing";

    // Capture endpoints: one per input the driver's topology routes to its capture bridge.
    ASSERT_NE(count(0, &n, HardwareId().c_str()), 0);
    EXPECT_GT(n, 0);
    std::vector<std::string> captures;
    for (int i = 0; i < n; ++i) {
        DWORD handle = 0;
        ASSERT_NE(handleAt(&handle, 0, i, HardwareId().c_str()), 0);
        ASSERT_NE(query(handle, 18, name), 0);
        captures.push_back(name);
    }
    EXPECT_NE(std::find(captures.begin(), captures.end(), "Microphone (AA_Wave)"), captures.end());

    // A name written into the endpoint (as a driver does) is what the DLL shows; a second pass of
    // the service keeps it and makes no new endpoint.
    BYTE guid[16] = {};
    ASSERT_NE(query(speakers, 32, guid), 0);
    GUID g;
    std::memcpy(&g, guid, sizeof g);
    char id[64];
    std::snprintf(id, sizeof id, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", (unsigned long)g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    EXPECT_NE(Text(mmaudio::kRenderEndpoints, id, mmaudio::kFilterPathProperty).find("AA_Wave"), std::string::npos);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(mmaudio::kRenderEndpoints) + "\\" + id + "\\Properties").c_str(),
                            0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const char jack[] = "Rear Speakers";
    ASSERT_EQ(RegSetValueExA(key, mmaudio::kJackNameProperty, 0, REG_SZ, reinterpret_cast<const BYTE *>(jack), sizeof jack),
              ERROR_SUCCESS);
    RegCloseKey(key);
    mmaudio::RefreshEndpoints();
    ASSERT_NE(count(1, &n, HardwareId().c_str()), 0);
    EXPECT_EQ(n, 2);
    ASSERT_NE(query(speakers, 18, name), 0);
    EXPECT_STREQ(name, "Rear Speakers (AA_Wave)");
}

}  // namespace
}  // namespace cardtopology
