// A machine with the card on its PCI bus and the klevra driver itself loaded and started on it,
// its effects data files where the driver reads them: what the outside components and the
// Windows mixer meet on a real system.
#pragma once
#include <gtest/gtest.h>

#include <wdm.h>

#include <memory>
#include <optional>
#include <string>

#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/registry_hive.h"
#include "machine/scheduler.h"

namespace realcard {

class RealCardTest : public ::testing::Test {
protected:
    // Board "J" reports jack changes as jack-state events.
    explicit RealCardTest(const char *board = "J");
    ~RealCardTest() override;

    // A value of the device's "Settings" key.
    std::optional<machine::RegistryHive::Value> Setting(const std::u16string &name);
    // Removes the device and starts it again, as a reboot does.
    void Restart();
    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx", the id the control panel filters by.
    std::string HardwareId() const;

    machine::TemporaryDirectory dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::optional<machine::ScopedMachineRoot> rootScope_;
    machine::Scheduler scheduler_;
    machine::ScopedScheduler schedulerScope_;
    std::unique_ptr<machine::card::Card> card_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
    bool started_ = false;
};

}  // namespace realcard
