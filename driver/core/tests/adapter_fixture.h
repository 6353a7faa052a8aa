// A machine with the card of a chosen board on its PCI bus and a small adapter driver loaded onto
// it whose StartDevice creates the adapter-common object and runs its Init with the start's
// resources. The hardware layers the adapter calls into are stand-ins that log every call, so a
// test sees which codec objects Init asked for, in which order, and what the destructor released.
#pragma once
#include <gtest/gtest.h>

#include <portcls.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter_common.h"
#include "adapter_stand_in.h"
#include "card_machine.h"

namespace adaptertest {

// What the stand-in layers saw, in order ("create 1796 two-wire 0x98", "init 1796@98",
// "bind 20 -> 1796@98", "release 4362@30", ...).
extern std::vector<std::string> g_log;

// The stand-in layers' table (the layers it leaves empty are left out, adapter_stand_in.h).
AdapterPieces StandInLayers();

class AdapterMachine : public ::testing::Test, protected testnodes::CardMachine {
protected:
    AdapterMachine();
    ~AdapterMachine() override;

    // Plugs in the card (by board name, or a description the test made) and loads the driver.
    void Plug(const char *board);
    void Plug(const machine::card::BoardDescription &board);
    // A "Settings" value for the coming start (4-byte binary).
    void PresetSetting(const std::u16string &name, ULONG value);
    // Gives the device record a periodic timer before the start.
    void GiveTimer();
    // AddDevice and the start; the status of Init (the start's own status).
    NTSTATUS Start();
    // Drops the test's reference: the adapter's destructor runs.
    void ReleaseAdapter();
    // Releases the adapter and removes the device.
    void Stop();
    // Puts a wave port in the device record's analog slot, as the analog device's start does, and
    // connects the adapter's node listeners (which make the hardware channels).
    void InstallAnalogWavePort();
    // Takes the port out of the record again (Stop does it after releasing the adapter).
    void RemoveAnalogWavePort();

    CAdapterCommon *Adapter();
    IHardwareAccess *Access() { return Adapter(); }
    machine::card::Card &Card() { return *card_; }
    machine::card::Controller &Controller() { return card_->controller(); }
    // Register writes the card saw since Mark() (offset, size, value).
    struct Write {
        uint32_t offset, size, value;
    };
    size_t Mark() { return Controller().Trace().size(); }
    std::vector<Write> WritesSince(size_t mark);
    machine::Nanoseconds Now() { return scheduler_.Now(); }

    std::unique_ptr<machine::card::BoardDescription> customBoard_;
    bool started_ = false;
    AdapterPieces saved_;
    IPortWaveCyclic *port_ = nullptr;
    std::vector<std::pair<std::u16string, ULONG>> settings_;
};

// Live stand-in objects (codecs, mixer controls, timer).
extern int g_live;

}  // namespace adaptertest
