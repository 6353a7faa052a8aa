// The board ROM and its in-circuit programming port on three GPIO lines: a mode line that opens a
// session, CLK (idles high) and DAT. Bits are sampled on CLK rising edges, most significant first.
//
// A session starts when the mode line rises: the 16-bit entry code, then frames of a 16-bit
// address and a 7-bit command. Write (0x21): bytes of 8 bits, each followed by one stop bit,
// 0 for another byte, 1 to end the frame. Read (0x0A): the ROM shifts each byte out on DAT, a bit
// per CLK falling edge, while the controller has DAT as an input; one stop bit follows as for
// write. Hold (0x26): one data byte, then one long CLK-low pulse that holds the board's
// microcontroller. The set-up frame writes 0xBC to 0xFD00, which erases the array and enables
// programming for the session; programming clears bits (erased bytes read 0xFF).
#pragma once
#include <cstdint>
#include <vector>

#include "machine/scheduler.h"

namespace machine::card::chips {

constexpr uint16_t kIcpModeLine = 0x0020;  // GPIO bit 5
constexpr uint16_t kIcpClock = 0x0040;     // GPIO bit 6
constexpr uint16_t kIcpData = 0x0080;      // GPIO bit 7
constexpr uint16_t kIcpEntryCode = 0xB5A4;
constexpr uint16_t kIcpSetupAddress = 0xFD00;
constexpr uint8_t kIcpSetupUnlock = 0xBC;
constexpr uint8_t kIcpCmdWrite = 0x21;
constexpr uint8_t kIcpCmdRead = 0x0A;
constexpr uint8_t kIcpCmdHold = 0x26;

class FlashRom {
public:
    FlashRom(Scheduler &scheduler, size_t size);

    // The levels on the three lines after a change; dat is what is on DAT (the controller's
    // level while it drives DAT, else whatever this ROM drives, else the pull-up).
    void OnLines(bool mode, bool clk, bool dat);
    // The level the ROM drives on DAT, when it drives it.
    bool DrivesData() const { return driving_; }
    bool DataOut() const { return data_out_; }

    size_t Size() const { return contents_.size(); }
    uint8_t Byte(size_t address) const { return address < contents_.size() ? contents_[address] : 0xFF; }
    const std::vector<uint8_t> &Contents() const { return contents_; }
    // Fault injection: flips the given bits of one stored byte.
    void Corrupt(size_t address, uint8_t flip);
    void Load(const std::vector<uint8_t> &image);

    bool InSession() const { return state_ != State::kIdle; }
    // Times the mode line went up (sessions opened, whether anything followed or not).
    uint64_t ModeRises() const { return mode_rises_; }
    // Sessions refused for a wrong entry code or an unknown command.
    uint64_t Refusals() const { return refusals_; }
    uint64_t BytesProgrammed() const { return programmed_; }
    uint64_t Holds() const { return holds_; }
    Nanoseconds LastHoldPulse() const { return last_hold_pulse_; }

private:
    enum class State { kIdle, kLocked, kEntry, kAddress, kCommand, kWrite, kWriteStop, kRead, kReadStop, kHoldData, kHoldPulse };
    void Rising(bool dat);
    void Falling();
    void Shift(bool dat) {
        shift_ = uint32_t(shift_ << 1) | (dat ? 1 : 0);
        ++bits_;
    }

    Scheduler &scheduler_;
    std::vector<uint8_t> contents_;
    State state_ = State::kIdle;
    bool mode_ = false;
    bool clk_ = true;
    bool driving_ = false;
    bool data_out_ = true;
    bool write_enabled_ = false;
    uint32_t shift_ = 0;
    int bits_ = 0;
    uint32_t address_ = 0;
    uint8_t read_byte_ = 0;
    Nanoseconds clk_fell_ = 0;
    uint64_t refusals_ = 0;
    uint64_t mode_rises_ = 0;
    uint64_t programmed_ = 0;
    uint64_t holds_ = 0;
    Nanoseconds last_hold_pulse_ = 0;
};

}  // namespace machine::card::chips
