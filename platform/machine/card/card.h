// The card on the simulated PCI bus: configuration space with the chosen board's identity, the
// controller's 256-byte port window in the I/O space and one interrupt line. Plugs itself in on
// construction and out on destruction.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "boards.h"
#include "card_links.h"
#include "controller.h"
#include "machine/pci.h"
#include "registers.h"

namespace machine::card {

struct CardPlacement {
    uint32_t io_base = 0xD000;
    uint32_t vector = 17;
    uint8_t slot = 4;  // PCI device number, for the instance id
};

class Card : public PciFunction {
public:
    // Plugs into the current PciBus, IoSpace and InterruptController; the controller runs on the
    // current scheduler.
    explicit Card(const BoardDescription &board = DefaultBoard(), CardPlacement placement = {});
    ~Card() override;
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;

    Controller &controller() { return controller_; }
    // The chips, links and GPIO wiring of the board behind the controller.
    CardLinks &links() { return links_; }
    const BoardDescription &board() const { return board_; }
    // Plays a signal into an input jack from now on; what the record engines moved so far keeps
    // the jack's earlier signal.
    void SetJack(InputJack jack, Signal signal);
    // A cable from an output jack into an input jack (replacing what was played into the input);
    // Unplug leaves the input silent.
    void PlugLoopCable(OutputJack from, InputJack to);
    void UnplugLoopCable();

    uint32_t ConfigRead(uint32_t offset, int size) override;
    void ConfigWrite(uint32_t offset, int size, uint32_t value) override;
    std::vector<std::string> HardwareIds() override;
    std::string InstanceId() override;
    uint32_t IoBase() override { return placement_.io_base; }
    uint32_t IoLength() override { return reg::kWindowLength; }
    uint32_t InterruptVector() override { return placement_.vector; }

private:
    const BoardDescription &board_;
    CardPlacement placement_;
    std::mutex config_lock_;
    std::array<uint8_t, 256> config_{};
    Controller controller_;
    CardLinks links_;
    bool looped_ = false;
    InputJack loop_input_ = InputJack::kLineIn;
};

}  // namespace machine::card
