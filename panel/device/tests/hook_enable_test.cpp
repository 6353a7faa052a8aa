// The control panel's DirectSound hook switch: read and written through a session of its own on
// the driver's hook channel, kept in the driver's "HsSwitch" setting, on every board; what it logs
// and how it fails.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_instance2.h"
#include "hook_enable.h"
#include "quor_client.h"
#include "vt_log.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const std::string kLog = "C:\\Users\\User\\AppData\\Local\\Temp\\BrentaKesso.log.txt";

class HookEnableTest : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        if (HasFatalFailure()) return;
        EnableDriverIniLog();
        CoInitialize(NULL);
        if (Options().device_server) {
            ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        }
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);  // the user's temporary folder, made as an installed machine has it
        ASSERT_EQ(std::string(temp) + "BrentaKesso.log.txt", kLog);
        ASSERT_EQ(VtLog::GetInstance()->Open(kLog.c_str()), 1);
    }
    void TearDown() override {
        EXPECT_EQ(QuorLiveObjectCount(), 0) << "no device or session is left open";
        ResetVtLogForNewProcess();
        CDriverInstance2::Release();
        CoUninitialize();
        CardMachineTest::TearDown();
    }
    // The log's lines without their time prefix.
    std::vector<std::string> LogLines() const { return LogFileLines(kLog); }
};

class HookEnableOnBoard : public HookEnableTest, public ::testing::WithParamInterface<std::string> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam();
        return options;
    }
};

TEST_P(HookEnableOnBoard, TheSwitchRoundTripsThroughTheDriversSetting) {
    // The other maker's 7284 boards have no hook control: the driver refuses the switch there.
    const bool hooked = GetParam().rfind("7284:", 0) != 0;
    struct Step {
        BOOL set;
        int value;
        std::vector<int32_t> stored;  // "HsSwitch" after the step
        int read;                     // the value after a get
    } steps[] = {
        {FALSE, 7, {1}, 1},  // a fresh installation: on, and stored from now on
        {TRUE, 0, {0}, 0},
        {FALSE, 7, {0}, 0},
        {TRUE, 1, {1}, 1},
        {FALSE, 7, {1}, 1},
    };
    for (const Step &s : steps) {
        int value = s.value;
        EXPECT_EQ(SetHookEnable(s.set, &value) != FALSE, hooked) << s.set << " " << s.value;
        EXPECT_EQ(DriverSettingWords(u"HsSwitch"), hooked ? s.stored : std::vector<int32_t>{}) << s.set << " " << s.value;
        if (!s.set) {
            EXPECT_EQ(value, hooked ? s.read : 0) << "the driver's word, off where it refuses";
        }
    }
}

std::vector<std::string> StartingBoards() {
    std::vector<std::string> boards;
    for (const std::string &b : paneltest::BoardNames())
        if (b != "generic") boards.push_back(b);
    return boards;
}

INSTANTIATE_TEST_SUITE_P(Boards, HookEnableOnBoard, ::testing::ValuesIn(StartingBoards()), [](const auto &info) {
    std::string name = info.param;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Any non-zero word the driver keeps reads as on.
TEST_F(HookEnableTest, AnyStoredWordButZeroReadsAsOnAndEveryCallIsLogged) {
    WriteDriverSetting(u"HsSwitch", 5);
    int value = 0;
    EXPECT_TRUE(SetHookEnable(FALSE, &value));
    EXPECT_EQ(value, 1);
    value = 0;
    EXPECT_TRUE(SetHookEnable(TRUE, &value));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"[HKD] QuorDevice created!", "[HKD] get HookSwitch=>5, bSuccess(1)",
                                                    "[HKD] QuorDevice created!", "[HKD] set HookSwitch=>0, bSuccess(1)"}));
    EXPECT_FALSE(SetHookEnable(FALSE, nullptr));
}

class HookEnableWithoutHookChannel : public HookEnableTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.settings = {{u"HookOnPort", 0}};
        return options;
    }
};

TEST_F(HookEnableWithoutHookChannel, ARefusedSessionFailsAndIsLogged) {
    int value = 7;
    EXPECT_FALSE(SetHookEnable(FALSE, &value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(DriverSetting(u"HsSwitch").has_value());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"[HKD] Test acquire QUORConnection failed!"});
}

class HookEnableWithoutIdentity : public HookEnableTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.settings = {{u"QuorSys", 0}};
        return options;
    }
};

TEST_F(HookEnableWithoutIdentity, ADeviceThatDoesNotOpenFailsAndLogsItsRecord) {
    VT_DEVICE_PATH_RECORD record = {};
    ASSERT_TRUE(CDriverInstance2::GetInstance()->GetDevicePathRecord(&record));
    int value = 1;
    EXPECT_FALSE(SetHookEnable(TRUE, &value));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"[HKD] CreateQUORDevice() failed! (516 [" +
                                                   std::string(record.path) + "])"});
}

class HookEnableWithoutDeviceServer : public HookEnableTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.device_server = false;
        return options;
    }
};

TEST_F(HookEnableWithoutDeviceServer, WithoutTheDevicePathNothingIsTried) {
    int value = 1;
    EXPECT_FALSE(SetHookEnable(TRUE, &value));
    EXPECT_FALSE(DriverSetting(u"HsSwitch").has_value());
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

}  // namespace
