// The hook DLL's build of the library: it opens the path it is given, while the device path of the
// record still names the device's sessions.
#include <cstring>

#include "quor_device.h"
#include "quor_test_machine.h"

namespace {

using quortest::IoControlGate;
using quortest::PathRecord;
using quortest::QuorMachineTest;

const ULONG kHookChannelType = 1;

class QuorHookBuildTest : public QuorMachineTest {
protected:
    void SetUp() override {
        QuorMachineTest::SetUp();
        if (HasFatalFailure()) return;
        wave_ = quortest::CardInterfacePath(KSCATEGORY_AUDIO, "AA_Wave");
        ASSERT_FALSE(wave_.empty());
    }
    std::string wave_;
};

TEST_F(QuorHookBuildTest, TheOpenPathIsOpenedAndTheDevicePathNamesTheSessions) {
    QuorDevicePathRecord record = PathRecord(path_);
    struct Case {
        const char *what;
        const char *openPath;
    } cases[] = {
        {"the wave filter opened", wave_.c_str()},
        {"no open path: the device path opened", nullptr},
        {"an empty open path: the device path opened", ""},
    };
    for (const Case &c : cases) {
        IQuorDevice *device = nullptr;
        ASSERT_EQ(CreateQUORDevice(&device, &record, c.openPath), S_OK) << c.what;
        IoControlGate gate;
        IQuorConnection *connection = nullptr;
        EXPECT_EQ(device->AcquireQuorConnection(&connection, kHookChannelType), S_OK) << c.what;
        EXPECT_EQ(gate.Commands(), std::vector<ULONG>{kRequestOpenNamedSession}) << c.what;
        if (connection) connection->Release();
        device->Release();
    }
    // The path that is opened must be a device of the driver.
    IQuorDevice *device = nullptr;
    EXPECT_EQ(CreateQUORDevice(&device, &record, (wave_ + "x").c_str()), E_FAIL);
    record.size = 515;
    EXPECT_EQ(CreateQUORDevice(&device, &record, wave_.c_str()), E_INVALIDARG);
}

// A device path that fills the record's whole field has no room for a session name: the
// connection asks for an unnamed session once, and the driver's refusal fails it at once.
TEST_F(QuorHookBuildTest, ADevicePathOf512CharactersOpensUnnamedAndFails) {
    std::string longPath = path_;
    longPath.resize(kQuorDevicePathChars, 'x');
    QuorDevicePathRecord record = PathRecord(path_);
    std::memcpy(record.path, longPath.data(), kQuorDevicePathChars);
    IQuorDevice *device = nullptr;
    ASSERT_EQ(CreateQUORDevice(&device, &record, path_.c_str()), S_OK);
    EXPECT_EQ(std::strlen(static_cast<QuorDevice *>(device)->DevicePath()), size_t(kQuorDevicePathChars));
    IoControlGate gate;
    IQuorConnection *connection = nullptr;
    EXPECT_EQ(device->AcquireQuorConnection(&connection, kHookChannelType), E_FAIL);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(gate.Commands(), (std::vector<ULONG>{kRequestOpenSession}));
    device->Release();
}

// The driver refuses a session under a name that is none of its devices: the hook's build does not
// fall back to an unnamed session.
TEST_F(QuorHookBuildTest, ARefusedNamedSessionFailsAtOnce) {
    QuorDevicePathRecord record = PathRecord("\\\\?\\no#such#device");
    IQuorDevice *device = nullptr;
    ASSERT_EQ(CreateQUORDevice(&device, &record, path_.c_str()), S_OK);
    IoControlGate gate;
    IQuorConnection *connection = nullptr;
    EXPECT_EQ(device->AcquireQuorConnection(&connection, kHookChannelType), E_FAIL);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(gate.Commands(), std::vector<ULONG>{kRequestOpenNamedSession});
    device->Release();
}

}  // namespace
