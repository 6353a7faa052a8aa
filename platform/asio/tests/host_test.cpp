#include <gtest/gtest.h>

#include <asiodrivers.h>
#include <combaseapi.h>
#include <windows.h>

#include "asio/driver_list.h"
#include "asio/host.h"
#include "asio_install.h"
#include "machine/scheduler.h"
#include "user_mode_fixture.h"

namespace {

// {8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E51}, the test driver's class.
DEFINE_GUID(CLSID_TestAsio, 0x8E2C6F10, 0x5A3B, 0x4C2D, 0x9E, 0x1F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);

using asiotest::Register;

class AsioHostTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        asiotest::Install(*root_, ASIO_TEST_DRIVER, "asiotest.dll");
        asiotest::Install(*root_, ASIO_NO_FACTORY, "nofactory.dll");
        asiotest::Install(*root_, ASIO_UNRESOLVED, "unresolved.dll");
        Register("Klevra Test", "{8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E51}", "asiotest.dll");
        Register("Missing File", "{8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E52}", "missing.dll");
        Register("No Factory", "{8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E53}", "nofactory.dll");
        Register("Unresolved", "{8E2C6F10-5A3B-4C2D-9E1F-0A1B2C3D4E54}", "unresolved.dll");
        SetCard(1);
    }

    void SetCard(DWORD card) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KlevraAsioTest", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                  &key, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Card", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&card), sizeof card);
        RegCloseKey(key);
    }

    static void ExpectInputsContinuous(const asio::HostReport &r, size_t frames) {
        ASSERT_EQ(r.input.size(), 2u);
        for (size_t c = 0; c < r.input.size(); ++c) {
            ASSERT_EQ(r.input[c].size(), frames) << "input " << c;
            for (size_t f = 0; f < frames; ++f)
                ASSERT_EQ(r.input[c][f], int32_t((c + 1) * 1000000 + f)) << "input " << c << " frame " << f;
        }
    }
};

TEST_F(AsioHostTest, ListsTheRegisteredDriversInRegistryOrder) {
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    auto drivers = asio::InstalledDrivers();
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_EQ(drivers[0].name, "Klevra Test");
    EXPECT_TRUE(drivers[0].clsid_valid);
    EXPECT_TRUE(IsEqualCLSID(drivers[0].clsid, CLSID_TestAsio));
    EXPECT_EQ(drivers[0].description, "Klevra Test driver");

    // The host list of asiodrivers.h, as a host application uses it.
    AsioDrivers list;
    char storage[8][32];
    char *names[8];
    for (int i = 0; i < 8; ++i) names[i] = storage[i];
    ASSERT_EQ(list.asioGetNumDev(), 4);
    ASSERT_EQ(list.getDriverNames(names, 8), 4);
    EXPECT_STREQ(names[0], "Klevra Test");
    EXPECT_STREQ(names[3], "Unresolved");
    EXPECT_EQ(list.getDriverNames(names, 2), 2);
    asioDrivers = &list;
    char wanted[] = "Klevra Test";
    ASSERT_TRUE(list.loadDriver(wanted));
    EXPECT_EQ(list.getCurrentDriverIndex(), 0);
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    EXPECT_STREQ(info.name, "Klevra Test ASIO");
    EXPECT_EQ(info.driverVersion, 3);
    EXPECT_EQ(ASIOExit(), ASE_OK);
    EXPECT_EQ(list.getCurrentDriverIndex(), -1);
    EXPECT_EQ(ASIOStart(), ASE_NotPresent);
    asioDrivers = nullptr;
}

TEST_F(AsioHostTest, RunsTheDriverForHundredsOfSwitchesOnTheVirtualClock) {
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    uint64_t before = machine::Scheduler::Current().Now();
    asio::HostReport r = asio::RunHost({"Klevra Test", 300});
    uint64_t elapsed_ms = (machine::Scheduler::Current().Now() - before) / machine::kMillisecond;
    ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
    EXPECT_EQ(r.driver_name, "Klevra Test ASIO");
    EXPECT_EQ(r.driver_version, 3);
    EXPECT_EQ(r.input_channels, 2);
    EXPECT_EQ(r.output_channels, 2);
    EXPECT_EQ(r.rate, 48000.0);
    EXPECT_EQ(r.preferred_size, 48);
    EXPECT_EQ(r.output_latency, 96);
    ASSERT_EQ(r.channels.size(), 4u);
    EXPECT_EQ(r.channels[0].type, ASIOSTInt32LSB);
    EXPECT_STREQ(r.channels[3].name, "Out 1");
    EXPECT_EQ(r.switches, 300);
    ASSERT_EQ(r.indices.size(), 300u);
    for (size_t i = 0; i < r.indices.size(); ++i) ASSERT_EQ(r.indices[i], LONG(i % 2)) << "switch " << i;
    // What the driver put in its input buffers reached the host, every frame of every half.
    ExpectInputsContinuous(r, 300 * 48);
    // A millisecond a switch, on the machine's clock.
    EXPECT_GE(elapsed_ms, 300u);
    EXPECT_LE(elapsed_ms, 310u);
    // The DLL wrote into the debug output of the program that loaded it: one platform.
    EXPECT_NE(win32::DebugOutput().find("Klevra test ASIO: init\n"), std::string::npos);
}

TEST_F(AsioHostTest, AnswersAResetRequestByCreatingTheBuffersAgain) {
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    asio::HostOptions options{"Klevra Test", 200};
    options.change_rate_to = 44100.0;
    asio::HostReport r = asio::RunHost(options);
    ASSERT_TRUE(r.ok) << r.stage << ": " << r.error;
    EXPECT_EQ(r.reset_requests, 1);
    EXPECT_EQ(r.latency_changes, 1);
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.rate, 44100.0);
    EXPECT_EQ(r.preferred_size, 44);
    EXPECT_EQ(r.switches, 200);
    // Every switch before the reset had 48 frames, every one after it 44.
    ASSERT_EQ(r.input.size(), 2u);
    size_t frames = r.input[0].size();
    size_t before = (frames - 200 * 44) / 4;
    EXPECT_EQ(before * 48 + (200 - before) * 44, frames);
    EXPECT_GE(before, 8u);
}

struct Failure {
    const char *test;
    const char *driver;
    const char *stage;
    const char *error;
};

class AsioHostFailureTest : public AsioHostTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(AsioHostFailureTest, IsReportedWithItsReasonAndTheHostRunsOn) {
    const Failure &f = GetParam();
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    if (std::string(f.stage) == "init") SetCard(0);
    asio::HostReport r = asio::RunHost({f.driver, 50});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.stage, f.stage);
    EXPECT_EQ(r.error, f.error);
    EXPECT_EQ(r.switches, 0);

    // The same host goes on to run a driver that works.
    SetCard(1);
    asio::HostReport next = asio::RunHost({"Klevra Test", 50});
    ASSERT_TRUE(next.ok) << next.stage << ": " << next.error;
    ExpectInputsContinuous(next, 50 * 48);
}

const Failure kFailures[] = {
    {"MissingFile", "Missing File", "load", "0x8007007E The specified module could not be found."},
    {"NoDllGetClassObject", "No Factory", "load", "0x8007007F The specified procedure could not be found."},
    {"UnresolvedImport", "Unresolved", "load", "0x8007007F The specified procedure could not be found."},
    {"InitFails", "Klevra Test", "init", "no card for this driver"},
    {"NotListed", "Nobody", "list", "\"Nobody\" is not an installed ASIO driver"},
};
INSTANTIATE_TEST_SUITE_P(Drivers, AsioHostFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.test); });

TEST_F(AsioHostTest, LoaderReportsItsOwnReason) {
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    EXPECT_EQ(LoadLibraryA("C:\\Program Files\\KlevraTest\\unresolved.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    std::string debug = win32::DebugOutput();
    EXPECT_NE(debug.find("LDR: LoadLibrary(\"C:\\Program Files\\KlevraTest\\unresolved.dll\") failed with error 127: "),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("KlevraNoSuchImport"), std::string::npos) << debug;

    WriteHost("C:\\Program Files\\KlevraTest\\text.dll", "not a library");
    EXPECT_EQ(LoadLibraryA("C:\\Program Files\\KlevraTest\\text.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_NE(win32::DebugOutput().find("text.dll\") failed with error 193: "), std::string::npos);
}

TEST_F(AsioHostTest, CoCreateInstanceExAnswersEachInterface) {
    win32::ProcessContext host("C:\\Program Files\\Host\\host.exe");
    CoInitialize(NULL);
    const IID bogus = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    MULTI_QI qi[3] = {{&CLSID_TestAsio, nullptr, 0}, {&IID_IUnknown, nullptr, 0}, {&bogus, nullptr, 0}};
    EXPECT_EQ(CoCreateInstanceEx(CLSID_TestAsio, NULL, CLSCTX_INPROC_SERVER, NULL, 3, qi), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(qi[0].hr, S_OK);
    EXPECT_EQ(qi[1].hr, S_OK);
    EXPECT_EQ(qi[2].hr, E_NOINTERFACE);
    EXPECT_EQ(qi[2].pItf, nullptr);
    ASSERT_NE(qi[0].pItf, nullptr);
    char name[32] = {};
    static_cast<IASIO *>(qi[0].pItf)->getDriverName(name);
    EXPECT_STREQ(name, "Klevra Test ASIO");
    qi[0].pItf->Release();
    qi[1].pItf->Release();

    const CLSID missing = {0x8E2C6F10, 0x5A3B, 0x4C2D, {0x9E, 0x1F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x52}};
    MULTI_QI one = {&IID_IUnknown, nullptr, 0};
    EXPECT_EQ(CoCreateInstanceEx(missing, NULL, CLSCTX_INPROC_SERVER, NULL, 1, &one), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(one.hr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(one.pItf, nullptr);
    CoUninitialize();
}

}  // namespace
