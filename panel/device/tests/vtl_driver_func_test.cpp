// The main window's watch on audio devices: a window registered through CVtlDriverFunc hears of
// audio device interfaces arriving and going, and the reading of each WM_DEVICECHANGE tells an
// audio arrival or removal from everything else.
#include <gtest/gtest.h>
#include <dbt.h>
#include <ks.h>
#include <windows.h>

#include <string>
#include <vector>

#include "card_machine.h"
#include "user/host.h"
#include "vt_log.h"
#include "vtl_driver_func.h"

namespace {

using paneltest::CardMachineTest;

const std::string kLog = "C:\\Users\\User\\AppData\\Local\\Temp\\driver_func.log";

// What the window made of each WM_DEVICECHANGE it got.
struct Seen {
    WPARAM event;
    int result;
    int arrived;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK WatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DEVICECHANGE) {
        int arrived = -1;
        int result = CVtlDriverFunc().CheckAudioDeviceChange(UINT(wparam), DWORD_PTR(lparam), &arrived);
        g_seen.push_back({wparam, result, arrived});
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

class VtlDriverFuncTest : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        g_seen.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = WatchProc;
        wc.lpszClassName = "DeviceWatch";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "DeviceWatch", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        ASSERT_NE(window_, nullptr);
        EnableDriverIniLog();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);  // the folder is made
        ASSERT_EQ(VtLog::GetInstance()->Open(kLog.c_str()), 1);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
        CardMachineTest::TearDown();
    }
    HWND window_ = nullptr;
};

TEST_F(VtlDriverFuncTest, AudioInterfacesArrivingAndGoingReachTheRegisteredWindow) {
    CVtlDriverFunc func;
    HDEVNOTIFY note = nullptr;
    ASSERT_EQ(func.DoRegisterDeviceInterface(window_, &note), 1);
    ASSERT_NE(note, nullptr);

    const std::string kName = "\\\\?\\PCI#VEN_6A4B&DEV_4980&SUBSYS_82697F21#4&1a2b3c4d&0&00E1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave";
    user::DeviceInterfaceEvent(DBT_DEVICEARRIVAL, KSCATEGORY_AUDIO, kName);
    user::DeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_AUDIO, kName);
    // Another class is not what the window registered for.
    user::DeviceInterfaceEvent(DBT_DEVICEARRIVAL, KSCATEGORY_TOPOLOGY, kName);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].event, WPARAM(DBT_DEVICEARRIVAL));
    EXPECT_EQ(g_seen[0].result, 1);
    EXPECT_EQ(g_seen[0].arrived, 1);
    EXPECT_EQ(g_seen[1].event, WPARAM(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(g_seen[1].result, 1);
    EXPECT_EQ(g_seen[1].arrived, 0);
    EXPECT_EQ(ReadFile(kLog), "0:0ms: Audio has arrived. -- " + kName + " \n0:0ms: Audio has removed. -- " + kName + " \n");
    EXPECT_TRUE(UnregisterDeviceNotification(note));
}

TEST_F(VtlDriverFuncTest, EveryOtherEventHeaderOrClassIsNotAnAudioChange) {
    struct Header {
        DEV_BROADCAST_DEVICEINTERFACE_A device;
        char name[16];
    };
    auto interface_of = [](const GUID &cls) {
        Header h{};
        h.device.dbcc_size = sizeof h;
        h.device.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        h.device.dbcc_classguid = cls;
        return h;
    };
    Header audio = interface_of(KSCATEGORY_AUDIO);
    Header topology = interface_of(KSCATEGORY_TOPOLOGY);
    Header volume = audio;  // a volume arriving: another device type
    volume.device.dbcc_devicetype = DBT_DEVTYP_VOLUME;
    struct Case {
        const char *name;
        UINT event;
        const void *header;
    };
    const Case kCases[] = {
        {"VolumeArrival", DBT_DEVICEARRIVAL, &volume},
        {"OtherClass", DBT_DEVICEARRIVAL, &topology},
        {"QueryRemove", DBT_DEVICEQUERYREMOVE, &audio},
        {"RemovePending", DBT_DEVICEREMOVEPENDING, &audio},
        {"NodesChanged", DBT_DEVNODES_CHANGED, nullptr},
    };
    CVtlDriverFunc func;
    for (const Case &c : kCases) {
        int arrived = 7;
        EXPECT_EQ(func.CheckAudioDeviceChange(c.event, DWORD_PTR(c.header), &arrived), 0) << c.name;
        EXPECT_EQ(arrived, 7) << c.name << ": left as it was";
    }
    EXPECT_EQ(ReadFile(kLog), "");
}

TEST_F(VtlDriverFuncTest, ARefusedRegistrationIsLoggedWithTheSystemError) {
    CVtlDriverFunc func;
    HDEVNOTIFY note = reinterpret_cast<HDEVNOTIFY>(1);
    HWND gone = window_;
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_EQ(func.DoRegisterDeviceInterface(gone, &note), 0);
    EXPECT_EQ(note, nullptr);
    EXPECT_EQ(ReadFile(kLog), "0:0ms: CVtlDriverFunc::DoRegisterDeviceInterface --  RegisterDeviceNotification failed: " +
                                  std::to_string(ERROR_INVALID_PARAMETER) + "\n");
}

}  // namespace
