// The simulated machine a driver test plugs the card into: its registry and files under a fresh
// temporary root, its virtual clock, and the card on the PCI bus with its device object. A
// fixture derives from it beside ::testing::Test, loads its driver into driver_ and removes its
// device before Unplug; the destructor unplugs a card the fixture left in.
#pragma once
#include <wdm.h>

#include <memory>
#include <optional>

#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/scheduler.h"

namespace testnodes {

class CardMachine {
protected:
    CardMachine() : schedulerScope_(scheduler_) {
        root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
        rootScope_.emplace(*root_);
    }
    ~CardMachine() {
        if (card_) Unplug();
        rootScope_.reset();
        root_.reset();
    }
    CardMachine(const CardMachine &) = delete;
    CardMachine &operator=(const CardMachine &) = delete;

    void PlugCard(const machine::card::BoardDescription &board) {
        card_ = std::make_unique<machine::card::Card>(board);
        pdo_ = km::io::CreatePciPdo(*card_);
    }
    // Unloads the driver, then takes the card and its device object off the bus.
    void Unplug() {
        if (driver_ != nullptr) km::io::UnloadDriver(driver_);
        driver_ = nullptr;
        km::io::DeletePciPdo(pdo_);
        pdo_ = nullptr;
        machine::InterruptController::Current().Disconnect(card_->InterruptVector());
        card_.reset();
    }

    machine::TemporaryDirectory dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::optional<machine::ScopedMachineRoot> rootScope_;
    machine::Scheduler scheduler_;
    machine::ScopedScheduler schedulerScope_;
    std::unique_ptr<machine::card::Card> card_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
};

}  // namespace testnodes
