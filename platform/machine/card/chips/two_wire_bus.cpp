#include "machine/card/chips/two_wire_bus.h"

namespace machine::card::chips {

void TwoWireBus::Attach(uint8_t address, ConverterChip *chip) { chips_.push_back({address, chip}); }

uint32_t TwoWireBus::Read(uint32_t offset, int size) const {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (Handles(at)) value |= uint32_t(regs_[at - kTwoWireAddress]) << (8 * i);
    }
    return value;
}

void TwoWireBus::Write(uint32_t offset, int size, uint32_t value) {
    // Latch every byte first; the address byte starts the transfer with what the same access wrote.
    bool start = false;
    bool data_low = false, data_high = false;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (!Handles(at)) continue;
        regs_[at - kTwoWireAddress] = (value >> (8 * i)) & 0xFF;
        if (at == kTwoWireAddress) start = true;
        if (at == kTwoWireData) data_low = true;
        if (at == kTwoWireData + 1) data_high = true;
    }
    if (data_low) data_bytes_ = data_high ? 2 : 1;
    if (start) Start();
}

void TwoWireBus::Start() {
    const uint8_t address = regs_[0];
    const uint8_t reg = regs_[1];
    const uint8_t *data = &regs_[2];
    bool answered = false;
    for (const Attachment &a : chips_) {
        if (a.address != address) continue;
        a.chip->TwoWireWrite(reg, data, data_bytes_);
        answered = true;
    }
    if (log_.size() == kLogDepth) log_.pop_front();
    log_.push_back({address, reg, uint16_t(data[0] | (data_bytes_ == 2 ? data[1] << 8 : 0)), data_bytes_, answered});
}

void TwoWireBus::Reset() {
    for (uint8_t &r : regs_) r = 0;
    data_bytes_ = 1;
    log_.clear();
}

}  // namespace machine::card::chips
