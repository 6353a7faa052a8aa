// The simulated machine with the card on its PCI bus and the klevra driver loaded and started on
// it, as the main job and the end-to-end tests use it: one machine root (a temporary one unless a
// folder is given), its own virtual clock, the effects data files installed where the driver
// reads them, and "Settings" values preset before the start.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wdm.h>

#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/registry_hive.h"
#include "machine/scheduler.h"

namespace klevra::sim {

struct SessionOptions {
    std::string board;                  // a name of machine::card::Boards(); empty: the default board
    std::filesystem::path machineDir;   // empty: a fresh temporary root, removed at the end
    // Values written to the device's "Settings" key (4-byte binary, as the driver stores them)
    // before the driver starts.
    std::vector<std::pair<std::u16string, uint32_t>> settings;
};

class SimSession {
public:
    // Boots the machine, loads the driver and starts the device. nullptr with *error set when any
    // step fails.
    static std::unique_ptr<SimSession> Start(const SessionOptions &options, std::string *error);

    // The same in steps, for tests that set the machine up between them: a machine with its root
    // (a temporary one unless a folder is given) and the effects data files...
    explicit SimSession(const std::filesystem::path &machineDir = {});
    ~SimSession();  // removes the device and unloads the driver
    SimSession(const SimSession &) = delete;
    SimSession &operator=(const SimSession &) = delete;
    // ...false with the reason when the machine could not be set up...
    bool Ready(std::string *error) const;
    // ...the card of a board (empty: the default board) on the PCI bus...
    bool Plug(const std::string &board, std::string *error);
    // ..."Settings" values (4-byte binary, as the driver stores them) for the coming start...
    bool Preset(const std::u16string &name, uint32_t value);
    // ...and the driver loaded and the device started: the status of the start.
    NTSTATUS LoadAndStart();
    // Removes the device (PortCls lets the miniports go); the destructor does it otherwise.
    NTSTATUS Remove();

    PDEVICE_OBJECT Pdo() const { return pdo_; }
    PDEVICE_OBJECT Fdo() const;
    machine::card::Card &Card() { return *card_; }
    machine::Scheduler &Scheduler() { return scheduler_; }
    machine::MachineRoot &Root() { return *root_; }

    // Runs the machine for that much virtual time.
    void Advance(uint64_t ns);
    // Removes the device, unloads the driver, then loads and starts it again, as a reboot does.
    NTSTATUS Restart();
    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx": the card's hardware id as Windows lists it.
    std::string HardwareId() const;

    // What the machine's start did that a user should hear of (a damaged registry replaced).
    const std::vector<std::string> &Notices() const { return notices_; }

    // A value of the device's "Settings" key.
    std::optional<machine::RegistryHive::Value> Setting(const std::u16string &name);

private:
    machine::RegistryHive::KeyPtr SettingsKey(bool create);

    std::optional<machine::TemporaryDirectory> tempDir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::optional<machine::ScopedMachineRoot> rootScope_;
    machine::Scheduler scheduler_;
    machine::ScopedScheduler schedulerScope_;
    std::string setupError_;
    std::vector<std::string> notices_;
    std::unique_ptr<machine::card::Card> card_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
    bool started_ = false;
};

// The names the session knows boards by, in the card model's order.
std::vector<std::string> BoardNames();

}  // namespace klevra::sim
