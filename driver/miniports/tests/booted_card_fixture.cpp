#include "booted_card_fixture.h"

#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/card/boards.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

namespace miniportstest {

BootedCard::BootedCard() : schedulerScope_(scheduler_) {
    root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
    rootScope_.emplace(*root_);
    savedAnalog_ = g_AnalogMiniportComponents;
}

BootedCard::~BootedCard() {
    if (started_) Remove();
    EXPECT_EQ(pcsim::LiveObjects(), 0u) << "PortCls objects left after removal";
    if (driver_ != nullptr) km::io::UnloadDriver(driver_);
    if (pdo_ != nullptr) km::io::DeletePciPdo(pdo_);
    g_AnalogMiniportComponents = savedAnalog_;
    machine::DeviceInterfaceList::Current().Reset();
    machine::ProcessTable::Current().Reset();
    if (card_ != nullptr) machine::InterruptController::Current().Disconnect(card_->InterruptVector());
    card_.reset();
    os_.reset();
    rootScope_.reset();
    root_.reset();
}

void BootedCard::Plug(const char *board) {
    ASSERT_EQ(card_, nullptr) << "one card per test";
    const machine::card::BoardDescription *description =
        board != nullptr ? machine::card::FindBoard(board) : &machine::card::DefaultBoard();
    ASSERT_NE(description, nullptr) << board;
    card_ = std::make_unique<machine::card::Card>(*description);
    pdo_ = km::io::CreatePciPdo(*card_);
}

machine::RegistryHive::KeyPtr BootedCard::SettingsKey(bool create) {
    WCHAR name[128] = {};
    ULONG length = 0;
    EXPECT_EQ(IoGetDeviceProperty(pdo_, DevicePropertyDriverKeyName, sizeof(name), name, &length), STATUS_SUCCESS);
    std::u16string path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
                          std::u16string(reinterpret_cast<const char16_t *>(name)) + u"\\Settings";
    machine::RegistryHive &hive = root_->Registry();
    return create ? hive.CreateKey(hive.Root(), path) : hive.OpenKey(hive.Root(), path);
}

void BootedCard::Preset(const std::u16string &name, ULONG value) {
    if (card_ == nullptr) Plug();
    root_->Registry().SetValue(SettingsKey(true), name, machine::RegistryHive::kBinary, &value, sizeof(value));
}

std::optional<machine::RegistryHive::Value> BootedCard::Setting(const std::u16string &name) {
    auto key = SettingsKey(false);
    if (!key) return std::nullopt;
    return root_->Registry().QueryValue(key, name);
}

NTSTATUS BootedCard::Boot() {
    if (card_ == nullptr) Plug();
    NTSTATUS status = km::io::LoadDriver(DriverEntry, u"klevra", &driver_);
    if (!NT_SUCCESS(status)) return status;
    started_ = true;
    removed_ = false;
    return km::io::AddAndStartDevice(driver_, pdo_);
}

NTSTATUS BootedCard::Remove() {
    if (removed_ || !started_) return STATUS_SUCCESS;
    removed_ = true;
    return km::io::RemoveDevice(pdo_);
}

PDEVICE_OBJECT BootedCard::Fdo() { return IoGetAttachedDevice(pdo_); }

std::unique_ptr<pcsim::KsFilter> BootedCard::OpenFilter(const std::u16string &name) {
    std::unique_ptr<pcsim::KsFilter> filter;
    EXPECT_EQ(pcsim::KsFilter::Open(Fdo(), name, &filter), STATUS_SUCCESS);
    return filter;
}

}  // namespace miniportstest
