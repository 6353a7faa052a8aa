#include "machine/card/chips/flash_rom.h"

#include <algorithm>

namespace machine::card::chips {

FlashRom::FlashRom(Scheduler &scheduler, size_t size) : scheduler_(scheduler), contents_(size, 0xFF) {}

void FlashRom::Corrupt(size_t address, uint8_t flip) {
    if (address < contents_.size()) contents_[address] ^= flip;
}

void FlashRom::Load(const std::vector<uint8_t> &image) {
    std::fill(contents_.begin(), contents_.end(), 0xFF);
    std::copy_n(image.begin(), std::min(image.size(), contents_.size()), contents_.begin());
}

void FlashRom::OnLines(bool mode, bool clk, bool dat) {
    if (mode != mode_) {
        mode_ = mode;
        // Raising the mode line opens a session; lowering it ends whatever was going on.
        state_ = mode ? State::kEntry : State::kIdle;
        if (mode) ++mode_rises_;
        shift_ = 0;
        bits_ = 0;
        write_enabled_ = false;
        driving_ = false;
    }
    if (clk == clk_) return;
    clk_ = clk;
    if (!mode_) return;
    if (clk) Rising(dat);
    else Falling();
}

void FlashRom::Falling() {
    clk_fell_ = scheduler_.Now();
    // The ROM puts a bit out on each falling edge of a read and keeps it there until the next
    // falling edge, so the controller can sample it after the rising edge.
    driving_ = state_ == State::kRead;
    if (driving_) data_out_ = (read_byte_ >> (7 - bits_)) & 1;
}

void FlashRom::Rising(bool dat) {
    switch (state_) {
    case State::kIdle:
    case State::kLocked: return;
    case State::kEntry:
        Shift(dat);
        if (bits_ < 16) return;
        if ((shift_ & 0xFFFF) == kIcpEntryCode) {
            state_ = State::kAddress;
        } else {
            state_ = State::kLocked;
            ++refusals_;
        }
        break;
    case State::kAddress:
        Shift(dat);
        if (bits_ < 16) return;
        address_ = shift_ & 0xFFFF;
        state_ = State::kCommand;
        break;
    case State::kCommand:
        Shift(dat);
        if (bits_ < 7) return;
        switch (shift_ & 0x7F) {
        case kIcpCmdWrite: state_ = State::kWrite; break;
        case kIcpCmdRead:
            state_ = State::kRead;
            read_byte_ = Byte(address_);
            break;
        case kIcpCmdHold: state_ = State::kHoldData; break;
        default:
            state_ = State::kLocked;
            ++refusals_;
            break;
        }
        break;
    case State::kWrite:
        Shift(dat);
        if (bits_ < 8) return;
        if (address_ == kIcpSetupAddress) {
            if ((shift_ & 0xFF) == kIcpSetupUnlock) {
                std::fill(contents_.begin(), contents_.end(), 0xFF);
                write_enabled_ = true;
            }
        } else if (write_enabled_ && address_ < contents_.size()) {
            contents_[address_] &= shift_ & 0xFF;
            ++programmed_;
        }
        ++address_;
        state_ = State::kWriteStop;
        break;
    case State::kWriteStop: state_ = dat ? State::kAddress : State::kWrite; break;
    case State::kRead:
        // The controller samples the bit the ROM put out on the falling edge.
        if (++bits_ < 8) return;
        state_ = State::kReadStop;
        break;
    case State::kReadStop:
        if (dat) {
            state_ = State::kAddress;
        } else {
            state_ = State::kRead;
            read_byte_ = Byte(++address_);
        }
        break;
    case State::kHoldData:
        Shift(dat);
        if (bits_ < 8) return;
        state_ = State::kHoldPulse;
        break;
    case State::kHoldPulse:
        ++holds_;
        last_hold_pulse_ = scheduler_.Now() - clk_fell_;
        state_ = State::kAddress;
        break;
    }
    shift_ = 0;
    bits_ = 0;
}

}  // namespace machine::card::chips
