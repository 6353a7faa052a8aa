// The converters and board chips behind the two-wire bus and the serial port: each keeps the
// register file the driver programs, so tests can read what reached the chip.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/scheduler.h"

namespace machine::card::chips {

enum class ChipKind : uint8_t {
    kDac1796,         // two-wire, or 16-bit serial frames: high byte register (bit 7 ignored), low byte value
    kDac4398,         // two-wire
    kDac4362,         // two-wire, or 24-bit serial frames: chip address 0x30, register, value
    kDac4396,         // 16-bit serial frames: high byte 0x20 | register, low byte value
    kCodec4245,       // 24-bit serial frames: chip address 0x9E, register, value
    kAdc8785,         // 16-bit serial frames: register in bits 9-15, 9-bit value in bits 0-8
    kClockPll,        // two-wire clock generator
    kHdmiFrontEnd,    // two-wire HDMI receiver / record front end
    kRelayBoardLogic, // 16-bit serial words of the relay board: high byte register, low byte value
};

const char *ChipKindName(ChipKind kind);

// One chip: a register file (8-bit registers, 9-bit on the '8785'), written only through its link.
class ConverterChip {
public:
    ConverterChip(ChipKind kind, Scheduler &scheduler);

    ChipKind Kind() const { return kind_; }
    // Register content; registers the chip does not have read as 0.
    uint16_t Reg(unsigned index) const { return index < regs_.size() ? regs_[index] : 0; }
    size_t RegisterCount() const { return regs_.size(); }

    struct Write {
        unsigned reg;
        uint16_t value;
        Nanoseconds when;
    };
    // Every register write in arrival order (the last kLogDepth).
    const std::deque<Write> &Writes() const { return log_; }
    // Frames or transfers that were not for this chip (wrong chip address in the frame).
    uint64_t IgnoredFrames() const { return ignored_; }
    void ClearLog() { log_.clear(); }
    // Back to power-on contents.
    void Reset();

    // Link entry points. A two-wire transfer writes data[0] to reg, data[1] to reg + 1, and so on.
    void TwoWireWrite(uint8_t reg, const uint8_t *data, int count);
    // One frame shifted in over the serial port, right-aligned in frame (16 or 24 bits).
    void SerialFrame(uint32_t frame, int bits);

    static constexpr size_t kLogDepth = 4096;

private:
    void Store(unsigned reg, uint16_t value);

    ChipKind kind_;
    Scheduler &scheduler_;
    std::vector<uint16_t> regs_;
    std::deque<Write> log_;
    uint64_t ignored_ = 0;
};

// Serial chip addresses carried in the 24-bit frames.
constexpr uint8_t kChipAddress4362 = 0x30;
constexpr uint8_t kChipAddress4245 = 0x9E;
// Chip address bits in the high byte of the '4396' frame.
constexpr uint8_t kChipAddressBits4396 = 0x20;

}  // namespace machine::card::chips
