// Plays the controller and the driver for the chip tests: port accesses with their bus cost, and
// the link sequences the driver sends (waits are stalls on the virtual clock).
#pragma once
#include <cstdint>

#include "machine/card/card_links.h"
#include "machine/scheduler.h"

namespace chips_test {

using machine::kMicrosecond;
using machine::Nanoseconds;

class LinkDriver {
public:
    LinkDriver(machine::Scheduler &s, machine::card::LinkPorts &links) : s_(s), links_(links) {}

    uint32_t Rd(uint32_t offset, int size) {
        s_.ChargeBusAccess();
        return links_.Read(offset, size);
    }
    void Wr(uint32_t offset, int size, uint32_t value) {
        s_.ChargeBusAccess();
        links_.Write(offset, size, value);
    }

    void WriteTwoWireByte(uint8_t reg, uint8_t data, uint8_t address) {
        s_.Stall(kMicrosecond);
        Wr(0x91, 1, reg);
        Wr(0x92, 1, data);
        Wr(0x90, 1, address);
    }
    void WriteTwoWireWord(uint8_t reg, uint16_t data, uint8_t address) {
        s_.Stall(kMicrosecond);
        Wr(0x91, 1, reg);
        Wr(0x92, 2, data);
        Wr(0x90, 1, address);
    }

    // False (the driver's time-out) when the port stays busy for 1024 polls.
    bool WaitSerialIdle() {
        for (int polls = 0; (Rd(0x98, 1) & 1) != 0; ++polls) {
            if (polls >= 1024) return false;
            s_.Stall(kMicrosecond);
        }
        return true;
    }
    bool WriteSerialWord(uint16_t data, uint8_t control) {
        if (!WaitSerialIdle()) return false;
        Wr(0x99, 2, data);
        Wr(0x98, 1, control);
        return true;
    }
    bool WriteSerialDword(uint32_t data, uint8_t control) {
        if (!WaitSerialIdle()) return false;
        Wr(0x99, 4, data);
        Wr(0x98, 1, control);
        return true;
    }

    // The driver's AC'97 read: command, completion wait of 100 us, one retry. True when done.
    bool ReadCodec(uint8_t codec, uint8_t reg, uint16_t &value) {
        s_.Stall(5 * kMicrosecond);
        const uint32_t command = uint32_t(codec) << 24 | uint32_t(reg | 0x80) << 16 | value;
        Wr(0xDC, 4, command);
        s_.Stall(10 * kMicrosecond);
        bool done = WaitAc97(0x01);
        if (!done) {
            s_.Stall(5 * kMicrosecond);
            Wr(0xDC, 4, command);
            done = WaitAc97(0x01);
        }
        value = Rd(0xDC, 2) & 0xFFFF;
        return done;
    }
    // The driver's AC'97 write with a read-modify-write under a partial mask. True when acknowledged.
    bool WriteCodec(uint8_t codec, uint8_t reg, uint16_t value, uint16_t mask = 0xFFFF) {
        s_.Stall(5 * kMicrosecond);
        if (mask != 0xFFFF) {
            uint16_t current = 0;
            ReadCodec(codec, reg, current);
            value = (current & ~mask) | (value & mask);
        }
        const uint32_t command = uint32_t(codec) << 24 | uint32_t(reg) << 16 | value;
        Wr(0xDC, 4, command);
        bool done = WaitAc97(0x02);
        if (!done) {
            s_.Stall(5 * kMicrosecond);
            Wr(0xDC, 4, command);
            done = WaitAc97(0x02);
        }
        return done;
    }

private:
    bool WaitAc97(uint8_t bit) {
        const Nanoseconds start = s_.Now();
        s_.Stall(5 * kMicrosecond);
        for (;;) {
            const bool seen = (Rd(0xD3, 1) & bit) != 0;
            s_.Stall(5 * kMicrosecond);
            if (seen) return true;
            s_.Stall(10 * kMicrosecond);
            if (s_.Now() - start >= 100 * kMicrosecond) return false;
        }
    }

    machine::Scheduler &s_;
    machine::card::LinkPorts &links_;
};

}  // namespace chips_test
