// A machine with the card on its PCI bus and the klevra driver itself loaded and started on it,
// its effects data files where the driver reads them: what the outside components and the
// Windows mixer meet on a real system. The machine is the main job's session.
#pragma once
#include <gtest/gtest.h>

#include <wdm.h>

#include <memory>
#include <optional>
#include <string>

#include "sim_session.h"

namespace realcard {

class RealCardTest : public ::testing::Test {
protected:
    // Board "J" reports jack changes as jack-state events.
    explicit RealCardTest(const char *board = "J");
    ~RealCardTest() override;

    // A value of the device's "Settings" key.
    std::optional<machine::RegistryHive::Value> Setting(const std::u16string &name) {
        return session_->Setting(name);
    }
    // Removes the device and starts it again, as a reboot does.
    void Restart() { ASSERT_EQ(session_->Restart(), STATUS_SUCCESS); }
    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx", the id the control panel filters by.
    std::string HardwareId() const { return session_->HardwareId(); }

    std::unique_ptr<klevra::sim::SimSession> session_;
    machine::card::Card *card_ = nullptr;
    machine::Scheduler &scheduler_;

private:
    static std::unique_ptr<klevra::sim::SimSession> Boot(const char *board);
};

}  // namespace realcard
