// The device-server client on the machine with the started driver: connecting, holding nothing
// after a failed attempt, the master volume only before NT 6, the notification window, and the
// card's power and identity through the wrappers start-up uses. Each case runs in its own process,
// as the program does (the Windows version is taken once per process).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

class DriverInstance2Test : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
    }
    void TearDown() override {
        CDriverInstance2::Release();
        EXPECT_EQ(outside::VtDeviceObjects(), 0) << "the client released everything it held";
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    static bool Connected() {
        char id[260] = {};
        return CDriverInstance2::GetInstance()->GetHardwareInstanceId(id);
    }
};

TEST_F(DriverInstance2Test, OneClientPerProcessConnectsOnStartUpAndStartsUnconnectedAfterRelease) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    EXPECT_EQ(CDriverInstance2::GetInstance(), client);
    EXPECT_FALSE(Connected()) << "no wrapper connects by itself";
    EXPECT_EQ(client->RegisterNotifyWindow(NULL), 0);

    ASSERT_NE(client->CheckConnection(), nullptr);
    char id[260] = {};
    ASSERT_TRUE(client->GetHardwareInstanceId(id));
    EXPECT_EQ(std::string(id).rfind(HardwareId(), 0), 0u) << id;
    CString hardwareId;
    ASSERT_TRUE(CDSPFuncSDK::GetHardwareId(&hardwareId));
    EXPECT_EQ(std::string(hardwareId), HardwareId().substr(4));

    CDriverInstance2::Release();
    EXPECT_EQ(outside::VtDeviceObjects(), 0);
    EXPECT_FALSE(Connected()) << "a fresh client after Release";
    EXPECT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
}

struct FailurePoint {
    const char *name;
    const GUID *iid;
    int slot;  // 0: the interface is absent
};

const FailurePoint kFailurePoints[] = {
    {"EnumeratorAbsent", &IID_IVtDeviceEnum, 0},
    {"DeviceCountFails", &IID_IVtDeviceEnum, 3},
    {"DeviceFails", &IID_IVtDeviceEnum, 4},
    {"AudioAbsent", &IID_IVtAudio, 0},
};

class DriverInstance2Failure : public DriverInstance2Test, public ::testing::WithParamInterface<FailurePoint> {
protected:
    void Fail(bool on) {
        const FailurePoint &p = GetParam();
        if (p.slot == 0)
            outside::SetVtInterfaceAbsent(*p.iid, on);
        else
            outside::SetVtMethodFailure(*p.iid, p.slot, on ? E_FAIL : S_OK);
    }
};

TEST_P(DriverInstance2Failure, CheckConnectionHoldsNothingAfterAFailureAndTriesAgain) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    Fail(true);
    // Connect keeps what it obtained before the failure...
    EXPECT_EQ(client->Connect(), nullptr);
    EXPECT_GT(outside::VtDeviceObjects(), 0);
    // ...and lets it go when it tries again; CheckConnection holds nothing after the failure.
    EXPECT_EQ(client->Connect(), nullptr);
    EXPECT_EQ(client->CheckConnection(), nullptr);
    EXPECT_EQ(outside::VtDeviceObjects(), 0);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(client->RegisterNotifyWindow(NULL), 0);

    Fail(false);
    EXPECT_NE(client->CheckConnection(), nullptr);
    EXPECT_TRUE(Connected());
}

INSTANTIATE_TEST_SUITE_P(Steps, DriverInstance2Failure, ::testing::ValuesIn(kFailurePoints),
                         [](const auto &info) { return std::string(info.param.name); });

class DriverInstance2WithoutServer : public DriverInstance2Test {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.device_server = false;
        return options;
    }
};

TEST_F(DriverInstance2WithoutServer, NothingIsHeldUntilTheServerIsRegistered) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    EXPECT_EQ(client->CheckConnection(), nullptr);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(client->CheckConnection(), nullptr) << "a second attempt fails the same way";
    outside::InstallVtDevice();
    EXPECT_NE(client->CheckConnection(), nullptr) << "each call tries again";
}

struct VersionCase {
    const char *name;
    machine::OsVersion os;
    bool master_volume;
};

class DriverInstance2OnVersion : public DriverInstance2Test, public ::testing::WithParamInterface<VersionCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = GetParam().os;
        return options;
    }
};

TEST_P(DriverInstance2OnVersion, TheMasterVolumeExistsOnlyBeforeNt6) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    ASSERT_NE(client->CheckConnection(), nullptr);
    char name[260] = "untouched";
    ASSERT_EQ(client->VTSUP_W_GetMixerDeviceName(name), BOOL(GetParam().master_volume));
    if (!GetParam().master_volume) {
        EXPECT_STREQ(name, "untouched") << "nothing was called";
        return;
    }
    // The name of one of the machine's winmm mixers: the card's.
    bool found = false;
    for (UINT i = 0; i < mixerGetNumDevs(); ++i) {
        MIXERCAPSA caps{};
        found |= mixerGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == name;
    }
    EXPECT_TRUE(found) << name;
}

const VersionCase kVersions[] = {
    {"Xp", machine::OsVersion::kXp, true},
    {"Vista", machine::OsVersion::kVista, false},
    {"Seven", machine::OsVersion::kSeven, false},
};
INSTANTIATE_TEST_SUITE_P(Windows, DriverInstance2OnVersion, ::testing::ValuesIn(kVersions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverInstance2Test, TheNotifyWindowHearsTheServerForTheLifeOfTheClient) {
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    ASSERT_NE(client->CheckConnection(), nullptr);
    outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kPlugged);
    ASSERT_EQ(client->RegisterNotifyWindow(window), 1);

    // The registration outlives the enumerator and device references it took.
    outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kUnplugged);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_VTL_NOTIFY, WM_VTL_NOTIFY, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(VTL_NOTIFY_AUX_POWER));
    DestroyWindow(window);
}

struct PowerCase {
    const char *name;
    outside::AuxiliaryPower power;
    BOOL read;
    int plugged;
};

class AuxiliaryPower : public DriverInstance2Test, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(AuxiliaryPower, IsReadThroughTheDeviceInstance) {
    ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    outside::SetVtAuxiliaryPower(GetParam().power);
    int plugged = -1;
    EXPECT_EQ(CDSPFuncSDK::IsPCIePowerPlugged(&plugged), GetParam().read);
    EXPECT_EQ(plugged, GetParam().plugged);
    EXPECT_EQ(CDSPFuncSDK::IsPCIePowerSupported(), GetParam().read);
}

const PowerCase kPowerCases[] = {
    {"NoConnector", outside::AuxiliaryPower::kNoConnector, FALSE, 0},
    {"Plugged", outside::AuxiliaryPower::kPlugged, TRUE, 1},
    {"Unplugged", outside::AuxiliaryPower::kUnplugged, TRUE, 0},
};
INSTANTIATE_TEST_SUITE_P(Connector, AuxiliaryPower, ::testing::ValuesIn(kPowerCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
