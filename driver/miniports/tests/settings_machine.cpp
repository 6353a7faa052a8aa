#include "settings_machine.h"

#include <portcls.h>

#include <cstring>

#include "device_extension.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"
#include "machine/registry_hive.h"
#include "portcls/audio_stack.h"
#include "device_settings_path.h"

namespace miniportstest {
namespace {

NTSTATUS StartBare(PDEVICE_OBJECT, PIRP, PRESOURCELIST) {
    return STATUS_SUCCESS;
}

// The device carries the driver's (empty) record, as the driver's own device does: code that looks
// for the other devices through it finds none.
NTSTATUS AddBare(PDRIVER_OBJECT Driver, PDEVICE_OBJECT Pdo) {
    return PcAddAdapterDevice(Driver, Pdo, StartBare, 4, KLEVRA_DEVICE_EXTENSION_SIZE);
}

NTSTATUS BareEntry(PDRIVER_OBJECT Driver, PUNICODE_STRING Path) {
    return PcInitializeAdapterDriver(Driver, Path, AddBare);
}

}  // namespace

SettingsMachine::SettingsMachine() {
    PlugCard(machine::card::DefaultBoard());
    EXPECT_EQ(km::io::LoadDriver(BareEntry, u"klevra", &driver_), STATUS_SUCCESS);
    EXPECT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
}

void SettingsMachine::Remove() {
    if (removed_) return;
    removed_ = true;
    EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
}

SettingsMachine::~SettingsMachine() {
    Remove();
    EXPECT_EQ(pcsim::LiveObjects(), 0u);
    Unplug();
    machine::DeviceInterfaceList::Current().Reset();
    machine::ProcessTable::Current().Reset();
}

PDEVICE_OBJECT SettingsMachine::Fdo() {
    return IoGetAttachedDevice(pdo_);
}

machine::RegistryHive::KeyPtr SettingsMachine::SettingsKey() {
    std::u16string path;
    EXPECT_EQ(testnodes::DeviceSettingsPath(pdo_, &path), STATUS_SUCCESS);
    machine::RegistryHive &hive = root_->Registry();
    return hive.CreateKey(hive.Root(), path);
}

void SettingsMachine::Preset(const std::u16string &name, ULONG value) {
    root_->Registry().SetValue(SettingsKey(), name, machine::RegistryHive::kBinary, &value, sizeof(value));
}

std::map<std::u16string, ULONG> SettingsMachine::Settings() {
    std::map<std::u16string, ULONG> values;
    machine::RegistryHive &hive = root_->Registry();
    auto key = SettingsKey();
    for (size_t i = 0; i < hive.ValueCount(key); ++i) {
        auto value = hive.ValueAt(key, i);
        ULONG number = 0;
        std::memcpy(&number, value->data.data(), std::min<size_t>(value->data.size(), sizeof(number)));
        values[value->name] = number;
    }
    return values;
}

std::vector<UCHAR> SettingsMachine::SettingBytes(const std::u16string &name) {
    machine::RegistryHive &hive = root_->Registry();
    auto key = SettingsKey();
    for (size_t i = 0; i < hive.ValueCount(key); ++i) {
        auto value = hive.ValueAt(key, i);
        if (value->name == name) return std::vector<UCHAR>(value->data.begin(), value->data.end());
    }
    return {};
}

void SettingsMachine::PresetBytes(const std::u16string &name, const void *data, size_t size) {
    root_->Registry().SetValue(SettingsKey(), name, machine::RegistryHive::kBinary, data, size);
}

void SettingsMachine::ClearSettings() {
    machine::RegistryHive &hive = root_->Registry();
    auto key = SettingsKey();
    while (hive.ValueCount(key) != 0) hive.DeleteValue(key, hive.ValueAt(key, 0)->name);
}

}  // namespace miniportstest
