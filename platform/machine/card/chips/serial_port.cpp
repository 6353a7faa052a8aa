#include "machine/card/chips/serial_port.h"

namespace machine::card::chips {

void SerialPort::Attach(uint8_t control, ConverterChip *chip) { chips_.push_back({control, chip}); }

bool SerialPort::Busy() const { return stuck_ || scheduler_.Now() < busy_until_; }

uint32_t SerialPort::Read(uint32_t offset, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (!Handles(at)) continue;
        uint8_t byte = regs_[at - kSerialControl];
        if (at == kSerialControl) byte = (byte & ~kSerialStart) | (Busy() ? kSerialStart : 0);
        value |= uint32_t(byte) << (8 * i);
    }
    return value;
}

void SerialPort::Write(uint32_t offset, int size, uint32_t value) {
    // Data bytes of the same access are latched before the control byte starts the frame.
    bool control_written = false;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (!Handles(at)) continue;
        const uint8_t byte = (value >> (8 * i)) & 0xFF;
        if (at == kSerialControl) {
            control_written = true;
        }
        regs_[at - kSerialControl] = byte;
    }
    if (control_written && (regs_[0] & kSerialStart)) Start(regs_[0]);
}

void SerialPort::Start(uint8_t control) {
    if (Busy()) {
        ++refused_;  // the shifter ignores a start while a frame is still going out
        return;
    }
    const int bits = (control & kSerialWideMask) ? 24 : 16;
    uint32_t data = regs_[1] | uint32_t(regs_[2]) << 8;
    if (bits == 24) data |= uint32_t(regs_[3]) << 16;
    bool answered = false;
    for (const Attachment &a : chips_) {
        if (a.control != control) continue;
        a.chip->SerialFrame(data, bits);
        answered = true;
    }
    busy_until_ = scheduler_.Now() + bits * bit_time_;
    if (log_.size() == kLogDepth) log_.pop_front();
    log_.push_back({control, data, bits, answered, scheduler_.Now()});
}

void SerialPort::Reset() {
    for (uint8_t &r : regs_) r = 0;
    busy_until_ = 0;
    refused_ = 0;
    log_.clear();
}

}  // namespace machine::card::chips
