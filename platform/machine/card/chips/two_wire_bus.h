// The controller's two-wire bus master (ports 0x90-0x93): write-only transfers to the chips.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/card/chips/converter_chips.h"

namespace machine::card::chips {

// Register offsets in the controller window.
constexpr uint32_t kTwoWireAddress = 0x90;  // RW: device address; a write starts the transfer
constexpr uint32_t kTwoWireIndex = 0x91;    // RW: register index
constexpr uint32_t kTwoWireData = 0x92;     // RW: data byte; 0x92-0x93 data word
constexpr uint32_t kTwoWireLast = 0x93;

class TwoWireBus {
public:
    // Several chips may answer one address; each takes the transfer.
    void Attach(uint8_t address, ConverterChip *chip);

    bool Handles(uint32_t offset) const { return offset >= kTwoWireAddress && offset <= kTwoWireLast; }
    uint32_t Read(uint32_t offset, int size) const;
    void Write(uint32_t offset, int size, uint32_t value);
    void Reset();

    struct Transfer {
        uint8_t address;
        uint8_t reg;
        uint16_t data;
        int bytes;       // 1 or 2
        bool answered;   // some chip holds that address
    };
    // The last kLogDepth transfers, oldest first.
    const std::deque<Transfer> &Transfers() const { return log_; }
    static constexpr size_t kLogDepth = 4096;

private:
    void Start();

    struct Attachment {
        uint8_t address;
        ConverterChip *chip;
    };
    std::vector<Attachment> chips_;
    uint8_t regs_[4] = {};
    int data_bytes_ = 1;  // width of the last data write
    std::deque<Transfer> log_;
};

}  // namespace machine::card::chips
