// The settings store against the machine's hive, on a started device.
#include "core_fixture.h"

#include <cstring>

#include "km/io/pnp_loader.h"
#include "machine/pci.h"
#include "settings_store.h"

namespace coretest {
namespace {

class SettingsStore : public CoreMachine {
protected:
    void SetUp() override {
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
    }
    void Store(const std::u16string &name, ULONG type, std::vector<uint8_t> data) {
        root_->Registry().SetValue(SettingsKey(u"", true), name, type, data.data(), data.size());
    }
};

TEST_F(SettingsStore, ReadsKeepTheDefaultUnlessTheValueFits) {
    Store(u"Eight", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
    Store(u"OneByte", REG_BINARY, {0x01});
    Store(u"Dword", REG_DWORD, {0x44, 0x33, 0x22, 0x11});
    struct Case {
        const wchar_t *name;
        ULONG preset;
        bool ok;
        ULONG expected;
    } cases[] = {
        {L"Missing", 0x1234, false, 0x1234},  // no value: default kept, failure
        {L"Eight", 0x1234, false, 0x1234},    // longer than the buffer: fails, default kept
        {L"OneByte", 0x100, true, 0x101},     // replaces the low byte only
        {L"Dword", 0, true, 0x11223344},      // the stored type is not checked
    };
    for (const Case &c : cases) {
        ULONG value = c.preset;
        NTSTATUS status = AccessSettingsBinary(Fdo(), kSettingsRead, &value, sizeof(value), c.name);
        EXPECT_EQ(NT_SUCCESS(status), c.ok) << std::hex << status;
        EXPECT_EQ(value, c.expected) << std::hex << value;
    }
}

TEST_F(SettingsStore, WritesLandWithTheirTypeAndSubKeysAreMadeOnDemand) {
    ULONG gain = 0xA1B2C3D4;
    ASSERT_EQ(AccessSettingsValue(Fdo(), kSettingsWrite, L"Conv", L"Gain", REG_BINARY, &gain, 4), STATUS_SUCCESS);
    auto v = Setting(u"Gain", u"Conv");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, machine::RegistryHive::kBinary);
    EXPECT_EQ(v->data, (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));

    // A read creates the sub key too, and fails for the missing value.
    ULONG value = 7;
    EXPECT_FALSE(NT_SUCCESS(AccessSettingsValue(Fdo(), kSettingsRead, L"Fresh", L"X", REG_BINARY, &value, 4)));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(SettingsKey(u"Fresh"));

    // Types other than REG_SZ, REG_BINARY and REG_DWORD never reach the registry.
    WCHAR multi[] = L"a\0b\0";
    EXPECT_EQ(AccessSettingsValue(Fdo(), kSettingsWrite, L"Untouched", L"List", REG_MULTI_SZ, multi, sizeof(multi)),
              STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(SettingsKey(u"Untouched"));
}

TEST_F(SettingsStore, AbsoluteKeysAreReadAndWritten) {
    const wchar_t *path = L"\\Registry\\Machine\\Software\\Klevra Test";
    EXPECT_FALSE(NT_SUCCESS(ReadAbsoluteRegistryValue(path)));
    ULONG state = 1;
    // A key is made one level at a time, as the registry does.
    EXPECT_EQ(AccessAbsoluteRegistryValue(path, kSettingsWrite, L"Deeper\\Sub", L"State", REG_DWORD, &state, 4),
              STATUS_UNSUCCESSFUL);
    ASSERT_EQ(AccessAbsoluteRegistryValue(path, kSettingsWrite, NULL, L"Top", REG_DWORD, &state, 4), STATUS_SUCCESS);
    ASSERT_EQ(AccessAbsoluteRegistryValue(path, kSettingsWrite, L"Sub", L"State", REG_DWORD, &state, 4),
              STATUS_SUCCESS);
    EXPECT_EQ(ReadAbsoluteRegistryValue(L"\\Registry\\Machine\\Software\\Klevra Test\\Sub"), STATUS_SUCCESS);
    ULONG back = 0;
    EXPECT_EQ(AccessAbsoluteRegistryValue(path, kSettingsRead, L"Sub", L"State", REG_DWORD, &back, 4), STATUS_SUCCESS);
    EXPECT_EQ(back, 1u);
    EXPECT_EQ(AccessAbsoluteRegistryValue(path, kSettingsRead, L"Sub", L"Missing", REG_DWORD, &back, 4),
              STATUS_UNSUCCESSFUL);
    EXPECT_EQ(AccessAbsoluteRegistryValue(NULL, kSettingsRead, NULL, NULL, REG_DWORD, &back, 4), STATUS_UNSUCCESSFUL);
}

TEST_F(SettingsStore, LatencyTimerReachesConfigSpace) {
    UCHAR latency = 0x20;
    ASSERT_EQ(WritePciLatencyTimer(Fdo(), &latency), STATUS_SUCCESS);
    EXPECT_EQ(card_->ConfigRead(0x0D, 1), 0x20u);
}

// A function whose instance id the test chooses.
class NamedFunction : public machine::PciFunction {
public:
    explicit NamedFunction(std::string id) : id_(std::move(id)) {}
    uint32_t ConfigRead(uint32_t, int) override { return 0; }
    void ConfigWrite(uint32_t, int, uint32_t) override {}
    std::vector<std::string> HardwareIds() override { return {"PCI\\VEN_6A4B&DEV_4980"}; }
    std::string InstanceId() override { return id_; }
    uint32_t IoBase() override { return 0xE000; }
    uint32_t IoLength() override { return 256; }
    uint32_t InterruptVector() override { return 18; }

private:
    std::string id_;
};

TEST_F(SettingsStore, InstanceIdFitsUpTo128Bytes) {
    for (size_t chars : {63u, 64u}) {
        NamedFunction function(std::string(chars, 'A'));
        PDEVICE_OBJECT pdo = km::io::CreatePciPdo(function);
        WCHAR out[DEVICE_INSTANCE_ID_MAX_BYTES / 2] = {};
        ULONG length = 0;
        NTSTATUS status = QueryDeviceInstanceId(pdo, out, &length);
        EXPECT_EQ(length, (chars + 1) * 2);
        if (chars == 63) {
            EXPECT_EQ(status, STATUS_SUCCESS);
            EXPECT_EQ(out[62], L'A');
            EXPECT_EQ(out[63], 0);
        } else {
            EXPECT_EQ(status, STATUS_BUFFER_TOO_SMALL);
            EXPECT_EQ(out[0], 0);
        }
        km::io::DeletePciPdo(pdo);
    }
    EXPECT_EQ(QueryDeviceInstanceId(NULL, NULL, NULL), STATUS_UNSUCCESSFUL);
}

}  // namespace
}  // namespace coretest
