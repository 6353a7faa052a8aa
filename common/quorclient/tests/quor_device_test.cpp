// Opening the driver's device: the path record, the identity the driver answers, the time-stamp
// handshake (whose refusal does not keep a device from opening), and the state query.
#include <cstring>

#include "klevra_control.h"
#include "quor_device.h"
#include "quor_test_machine.h"

namespace {

using quortest::PathRecord;
using quortest::QuorMachineTest;

QuorDevice *Device(IQuorDevice *device) { return static_cast<QuorDevice *>(device); }

using QuorDeviceTest = QuorMachineTest;

TEST_F(QuorDeviceTest, TheRecordMustCarryItsSizeAndThePathMustOpen) {
    IQuorDevice *device = reinterpret_cast<IQuorDevice *>(uintptr_t(1));
    QuorDevicePathRecord record = PathRecord(path_);
    EXPECT_EQ(CreateQUORDevice(nullptr, &record), E_INVALIDARG);
    EXPECT_EQ(CreateQUORDevice(&device, nullptr), E_INVALIDARG);
    struct Case {
        DWORD size;
        std::string path;
        HRESULT expected;
    } cases[] = {
        {515, path_, E_INVALIDARG},
        {0, path_, E_INVALIDARG},
        {516, path_, S_OK},
        {4096, path_, S_OK},
        {516, "", E_FAIL},
        {516, path_ + "x", E_FAIL},
    };
    for (const Case &c : cases) {
        device = nullptr;
        QuorDevicePathRecord r = PathRecord(c.path, c.size);
        EXPECT_EQ(CreateQUORDevice(&device, &r), c.expected) << c.size << " " << c.path;
        EXPECT_EQ(device != nullptr, c.expected == S_OK);
        if (device) {
            // The caller holds the only reference.
            EXPECT_EQ(device->AddRef(), 2u);
            EXPECT_EQ(device->Release(), 1u);
            EXPECT_EQ(device->Release(), 0u);
        }
    }
}

TEST_F(QuorDeviceTest, TheDriverAnswersItsIdentifierAndVersion) {
    IQuorDevice *device = nullptr;
    GUID id{};
    ULONG version = 0;
    ASSERT_EQ(QuorDevice::Create(&device, nullptr, path_.c_str(), nullptr, nullptr, nullptr, &id, &version), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, DriverControlPropertySet));
    const BYTE expected[4] = {1, 0, 0, 5};
    EXPECT_EQ(std::memcmp(&version, expected, 4), 0);
    QuorIdentity identity{{'Q', 'U', 'O', 'R'}, {}, {}};
    ASSERT_EQ(Device(device)->Identify(&identity), S_OK);
    EXPECT_EQ(std::memcmp(identity.version, expected, 4), 0);
    device->Release();

    // An expected identifier must be the one answered; asking for nothing at all fails the open.
    const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        const GUID *expected;
        GUID *out;
        HRESULT result;
    } cases[] = {
        {&DriverControlPropertySet, nullptr, S_OK},
        {&other, &id, E_FAIL},
        {nullptr, nullptr, E_FAIL},
    };
    for (const Case &c : cases) {
        device = nullptr;
        EXPECT_EQ(QuorDevice::Create(&device, nullptr, path_.c_str(), c.expected, nullptr, nullptr, c.out, nullptr),
                  c.result);
        if (device) device->Release();
    }
    EXPECT_EQ(QuorDevice::Create(nullptr, nullptr, path_.c_str(), nullptr, nullptr, nullptr, &id, nullptr),
              E_INVALIDARG);
}

// Every object answers its own interface and IUnknown, nothing else; IUnknown is the same object
// whichever interface it is asked through.
TEST_F(QuorDeviceTest, QueryInterfaceAnswersTheObjectsOwnInterfaceAndIUnknown) {
    QuorDevicePathRecord record = PathRecord(path_);
    IQuorDevice *device = nullptr;
    ASSERT_EQ(CreateQUORDevice(&device, &record), S_OK);
    IUnknown *unknown = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    IQuorDevice *again = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IQuorDevice, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(again, device);
    void *none = reinterpret_cast<void *>(uintptr_t(1));
    for (const GUID *iid : {&IID_IQuorConnection, &IID_IQuorDma, &IID_IQuorFactory}) {
        EXPECT_EQ(device->QueryInterface(*iid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);
}

// The handshake's key is the driver's setting, its fall-back the same on both ends.
class QuorHandshakeKeyTest : public QuorMachineTest, public ::testing::WithParamInterface<bool> {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options;
        if (GetParam()) options.settings = {{u"QuorKeyLow", 0x89ABCDEFu}, {u"QuorKeyHigh", 0x01234567u}};
        return options;
    }
};

TEST_P(QuorHandshakeKeyTest, TheHandshakePasses) {
    QuorDevicePathRecord record = PathRecord(path_);
    IQuorDevice *device = nullptr;
    ASSERT_EQ(CreateQUORDevice(&device, &record), S_OK);
    EXPECT_EQ(Device(device)->Handshake(), S_OK);
    device->Release();
}

INSTANTIATE_TEST_SUITE_P(Keys, QuorHandshakeKeyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "InstallationKey" : "FallBackKey";
                         });

// The program's clock, as the library reads it: a detour on GetSystemTime moves it back.
LONGLONG g_clockOffset = 0;  // 100 ns units
decltype(&GetSystemTime) g_realGetSystemTime = &GetSystemTime;
void WINAPI ShiftedGetSystemTime(LPSYSTEMTIME time) {
    SYSTEMTIME now;
    g_realGetSystemTime(&now);
    FILETIME file;
    SystemTimeToFileTime(&now, &file);
    ULONGLONG t = (ULONGLONG(file.dwHighDateTime) << 32 | file.dwLowDateTime) + ULONGLONG(g_clockOffset);
    file.dwLowDateTime = DWORD(t);
    file.dwHighDateTime = DWORD(t >> 32);
    FileTimeToSystemTime(&file, time);
}

LONG ChangeClockDetour(bool detach) {
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    PVOID *slot = reinterpret_cast<PVOID *>(&g_realGetSystemTime);
    PVOID detour = quortest::CodeAddress(&ShiftedGetSystemTime);
    detach ? DetourDetach(slot, detour) : DetourAttach(slot, detour);
    return DetourTransactionCommit();
}

// A stamp the driver will not take (too old, from the future, or under another key) makes it
// refuse the handshake with STATUS_INVALID_PARAMETER; the open goes on regardless.
TEST_F(QuorDeviceTest, ARefusedHandshakeDoesNotFailTheOpen) {
    ASSERT_EQ(ChangeClockDetour(false), NO_ERROR);
    struct Case {
        const char *what;
        LONGLONG offset;
        bool otherKey;
    } cases[] = {
        {"a stamp one second old", -10000000, false},
        {"a stamp 10 ms old", -100000, false},
        {"a stamp 10 ms ahead", 100000, false},
        {"the key changed since the driver started", 0, true},
    };
    for (const Case &c : cases) {
        g_clockOffset = c.offset;
        if (c.otherKey) WriteDriverSetting(u"QuorKeyLow", 0x11111111);
        QuorDevicePathRecord record = PathRecord(path_);
        IQuorDevice *device = nullptr;
        EXPECT_EQ(CreateQUORDevice(&device, &record), S_OK) << c.what;
        if (!device) continue;
        SetLastError(0);
        EXPECT_EQ(Device(device)->Handshake(), E_FAIL) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what << ": the driver's answer";
        ULONG state = 1234;
        EXPECT_EQ(Device(device)->QueryState(&state), S_OK) << c.what << ": the device still works";
        EXPECT_EQ(state, 0u);
        device->Release();
    }
    ASSERT_EQ(ChangeClockDetour(true), NO_ERROR);
    g_clockOffset = 0;
}

class QuorDeviceWithoutIdentityTest : public QuorMachineTest {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options;
        options.settings = {{u"QuorSys", 0}};
        return options;
    }
};

// The path opens, but nothing answers the identity query on it: no device, and the handle the
// open took is closed again.
TEST_F(QuorDeviceWithoutIdentityTest, ADriverThatDoesNotAnswerTheIdentityFailsTheOpen) {
    QuorDevicePathRecord record = PathRecord(path_);
    IQuorDevice *device = nullptr;
    machine::HandleTable &handles = machine::CurrentProcess().Handles();
    const size_t open = handles.Count();
    quortest::IoControlGate gate;
    EXPECT_EQ(CreateQUORDevice(&device, &record), E_FAIL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(gate.Requests(), 1) << "the identity query alone";
    EXPECT_EQ(handles.Count(), open);
}

}  // namespace
