// The endpoint DLL over the endpoint store: the card's active endpoints with the names the driver
// wrote, stable handles, and the default device with its callback message.
#include <cstring>
#include <string>

#include "mmaudio/audio_service.h"
#include "outside.h"
#include "program_fixture.h"

namespace cardtopology {
namespace {

using GetCount = int (*)(int, int *, const char *);
using GetHandle = int (*)(DWORD *, int, int, const char *);
using QueryInfo = int (*)(DWORD, int, void *);
using SetDefault = int (*)(DWORD);
using GetDefault = int (*)(DWORD *, int);
using SetCallbackWindow = int (*)(HWND);

const char kCardFilter[] = "{1}.\\\\?\\pci#ven_1412&dev_1724&subsys_36771412&rev_01#4&1a2b3c4d&0&00e0#"
                           "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ab_wave";
const char kOtherFilter[] = "{1}.\\\\?\\usb#vid_046d&pid_0a44#5&2f0&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave";

class KessoVmixTest : public ProgramTest {
protected:
    KessoVmixTest() {
        outside::InstallKessoVmix();
        module_ = LoadLibraryA("KessoVmix.dll");
    }
    ~KessoVmixTest() override {
        if (module_) FreeLibrary(module_);
    }
    template <class F>
    F Bind(const char *name) {
        return reinterpret_cast<F>(GetProcAddress(module_, name));
    }

    // An endpoint key as the audio service makes it, and the driver's values in it.
    void Endpoint(const char *store, const char *id, const char *filter, DWORD state, const char *port,
                  const char *jack) {
        std::string key = std::string(store) + "\\" + id;
        HKEY endpoint, properties;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &endpoint, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(endpoint, "DeviceState", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&state), sizeof state);
        ASSERT_EQ(RegCreateKeyExA(endpoint, "Properties", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &properties, NULL),
                  ERROR_SUCCESS);
        auto text = [&](const char *name, const char *value) {
            if (value)
                RegSetValueExA(properties, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                               DWORD(std::strlen(value) + 1));
        };
        text(mmaudio::kFilterPathProperty, filter);
        text(mmaudio::kPortNameProperty, port);
        text(mmaudio::kJackNameProperty, jack);
        RegCloseKey(properties);
        RegCloseKey(endpoint);
    }

    HMODULE module_ = nullptr;
};

TEST_F(KessoVmixTest, ListsTheCardsActiveEndpointsWithTheDriversNames) {
    ASSERT_NE(module_, nullptr);
    const char *render = mmaudio::kRenderEndpoints;
    Endpoint(render, "{11111111-0000-0000-0000-000000000001}", kCardFilter, 1, "Vantrel Talvine Digital Output",
             "S/PDIF Pass-through Device");
    Endpoint(render, "{11111111-0000-0000-0000-000000000002}", kOtherFilter, 1, "USB Headset", nullptr);
    Endpoint(render, "{11111111-0000-0000-0000-000000000003}", kCardFilter, 4, "Unplugged", "Unplugged");
    const char *hardwareId = "PCI\\VEN_1412&DEV_1724&SUBSYS_36771412";

    auto count = Bind<GetCount>("VistaGetNumberAudioDevices");
    auto handleAt = Bind<GetHandle>("VistaGetAudioDeviceHandleByIndex");
    auto query = Bind<QueryInfo>("VistaQueryAudioDeviceInfo");
    ASSERT_TRUE(count && handleAt && query);
    int n = 0;
    ASSERT_NE(count(1, &n, hardwareId), 0);
    EXPECT_EQ(n, 1) << "another device's endpoint and an unplugged one are not listed";
    ASSERT_NE(count(1, &n, nullptr), 0);
    EXPECT_EQ(n, 2);
    ASSERT_NE(count(0, &n, hardwareId), 0);
    EXPECT_EQ(n, 0);

    DWORD handle = 0, again = 0;
    ASSERT_NE(handleAt(&handle, 1, 0, hardwareId), 0);
    ASSERT_NE(handleAt(&again, 1, 0, hardwareId), 0);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(again, handle) << "an index keeps its handle";
    EXPECT_EQ(handleAt(&again, 1, 1, hardwareId), 0);

    char name[260] = {};
    ASSERT_NE(query(handle, 18, name), 0);
    EXPECT_STREQ(name, "S/PDIF Pass-through Device (Vantrel Talvine Digital Output)");
    BYTE guid[16] = {};
    ASSERT_NE(query(handle, 32, guid), 0);
    EXPECT_EQ(guid[0], 0x11);
    EXPECT_EQ(guid[15], 0x01);
    EXPECT_EQ(query(handle, 99, name), 0);
    EXPECT_EQ(query(0x7777, 18, name), 0);
}

TEST_F(KessoVmixTest, ChoosingTheDefaultDeviceTellsTheCallbackWindow) {
    const char *capture = mmaudio::kCaptureEndpoints;
    Endpoint(capture, "{22222222-0000-0000-0000-00000000000a}", kCardFilter, 1, "Vantrel Talvine HD Wave-In",
             "Wave In");
    Endpoint(capture, "{22222222-0000-0000-0000-00000000000b}", kCardFilter, 1, "Stereo Mix", nullptr);
    HWND window = Window();
    ASSERT_NE(Bind<SetCallbackWindow>("VistaSetAudioCallbackMsg")(window), 0);
    auto handleAt = Bind<GetHandle>("VistaGetAudioDeviceHandleByIndex");
    DWORD first = 0, second = 0, current = 0;
    ASSERT_NE(handleAt(&first, 0, 0, nullptr), 0);
    ASSERT_NE(handleAt(&second, 0, 1, nullptr), 0);
    auto getDefault = Bind<GetDefault>("VistaGetDefaultAudioDeviceHandle");
    ASSERT_NE(getDefault(&current, 0), 0);
    EXPECT_EQ(current, first);

    ASSERT_NE(Bind<SetDefault>("VistaSetDefaultAudioDevice")(second), 0);
    ASSERT_NE(getDefault(&current, 0), 0);
    EXPECT_EQ(current, second);
    auto posted = Take(window, 0x3D39);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(reinterpret_cast<const BYTE *>(posted[0].lParam)[15], 0x0b) << "the new default's GUID";
    EXPECT_EQ(Bind<SetDefault>("VistaSetDefaultAudioDevice")(0x7777), 0);
    // Entries this stand-in does not serve are there and report failure.
    auto unit = Bind<int (*)()>("VistaGetUnitCount");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit(), 0);
}

}  // namespace
}  // namespace cardtopology
