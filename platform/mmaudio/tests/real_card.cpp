#include "real_card.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device_extension.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/card/boards.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

namespace realcard {
namespace {

void InstallEffectsData(machine::MachineRoot &root) {
    for (const char *name : {"VtlFltr.dll", "KessoFltr.dll"}) {
        std::ifstream in(std::filesystem::path(KLEVRA_EFFECTS_DATA_DIR) / name, std::ios::binary);
        ASSERT_TRUE(in) << name << " is missing from " << KLEVRA_EFFECTS_DATA_DIR;
        std::u16string windowsName = u"C:\\Windows\\System\\";
        for (const char *c = name; *c; ++c) windowsName += char16_t(*c);
        auto to = root.HostPath(windowsName);
        ASSERT_TRUE(to.has_value());
        std::filesystem::create_directories(to->parent_path());
        std::ofstream out(*to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
}

}  // namespace

RealCardTest::RealCardTest(const char *board) : schedulerScope_(scheduler_) {
    root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
    rootScope_.emplace(*root_);
    InstallEffectsData(*root_);
    const machine::card::BoardDescription *description = machine::card::FindBoard(board);
    EXPECT_NE(description, nullptr) << board;
    card_ = std::make_unique<machine::card::Card>(description ? *description : machine::card::DefaultBoard());
    pdo_ = km::io::CreatePciPdo(*card_);
    EXPECT_EQ(km::io::LoadDriver(DriverEntry, u"klevra", &driver_), STATUS_SUCCESS);
    started_ = true;
    EXPECT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
}

RealCardTest::~RealCardTest() {
    machine::ProcessTable::Current().Reset();
    if (started_) {
        EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
    }
    if (driver_) km::io::UnloadDriver(driver_);
    km::io::DeletePciPdo(pdo_);
    machine::DeviceInterfaceList::Current().Reset();
    machine::InterruptController::Current().Disconnect(card_->InterruptVector());
    card_.reset();
    rootScope_.reset();
    root_.reset();
}

void RealCardTest::Restart() {
    ASSERT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
    started_ = false;
    km::io::UnloadDriver(driver_);
    driver_ = nullptr;
    ASSERT_EQ(km::io::LoadDriver(DriverEntry, u"klevra", &driver_), STATUS_SUCCESS);
    started_ = true;
    ASSERT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
}

std::optional<machine::RegistryHive::Value> RealCardTest::Setting(const std::u16string &name) {
    WCHAR driverKey[128] = {};
    ULONG length = 0;
    if (!NT_SUCCESS(IoGetDeviceProperty(pdo_, DevicePropertyDriverKeyName, sizeof(driverKey), driverKey, &length)))
        return std::nullopt;
    std::u16string path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
                          std::u16string(reinterpret_cast<const char16_t *>(driverKey)) + u"\\Settings";
    machine::RegistryHive &hive = root_->Registry();
    auto key = hive.OpenKey(hive.Root(), path);
    if (!key) return std::nullopt;
    return hive.QueryValue(key, name);
}

std::string RealCardTest::HardwareId() const {
    char id[64];
    std::snprintf(id, sizeof id, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X", unsigned(machine::card::kControllerVendorId),
                  unsigned(machine::card::kControllerDeviceId), unsigned(card_->board().subsystem_device),
                  unsigned(card_->board().subsystem_vendor));
    return id;
}

}  // namespace realcard
