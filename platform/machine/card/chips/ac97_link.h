// The controller's AC'97 link (ports 0xD3 and 0xDC-0xDF) and the one or two codecs on it.
#pragma once
#include <cstdint>

#include "machine/scheduler.h"

namespace machine::card::chips {

constexpr uint32_t kAc97Status = 0xD3;    // RO: link status
constexpr uint8_t kAc97ReadDone = 0x01;   //   a read completed; cleared by the next command
constexpr uint8_t kAc97WriteDone = 0x02;  //   a write completed; cleared by the next command
constexpr uint32_t kAc97Command = 0xDC;   // RW dword: command on write, read data in bits 0-15
constexpr uint32_t kAc97CommandLast = 0xDF;  // the codec-index byte; a write covering it issues
constexpr uint32_t kAc97ReadFlag = 1u << 23;
constexpr uint8_t kAc97PrimaryPresent = 0x10;    // what the controller shows in 0xD0
constexpr uint8_t kAc97SecondaryPresent = 0x20;

// One AC'97 codec: 64 16-bit registers at even addresses 0x00-0x7E.
class Ac97Codec {
public:
    Ac97Codec();
    // Register by its AC'97 address (bit 0 ignored).
    uint16_t Reg(uint8_t address) const { return regs_[(address >> 1) & 0x3F]; }
    void SetVendorId(uint16_t id1, uint16_t id2);
    // What the link does: a write to 0x00 resets the codec; 0x7C/0x7E and the ready bits of
    // 0x26 are read-only.
    void LinkWrite(uint8_t address, uint16_t value);
    uint16_t LinkRead(uint8_t address) const { return Reg(address); }
    // Back to power-on values (keeps the vendor id and the dropped-write counts).
    void Reset();
    // The next Count link writes to the register are lost, as by a codec still waking up.
    void DropWrites(uint8_t address, int count) { drop_[(address >> 1) & 0x3F] = count; }
    // Link writes the register has received, lost ones included.
    int WriteCount(uint8_t address) const { return writes_[(address >> 1) & 0x3F]; }

private:
    uint16_t regs_[64];
    int drop_[64] = {};
    int writes_[64] = {};
    uint16_t vendor1_ = 0x414C, vendor2_ = 0x4770;
};

class Ac97Link {
public:
    explicit Ac97Link(Scheduler &scheduler) : scheduler_(scheduler) {}

    bool Handles(uint32_t offset) const {
        return offset == kAc97Status || (offset >= kAc97Command && offset <= kAc97CommandLast);
    }
    uint32_t Read(uint32_t offset, int size);
    void Write(uint32_t offset, int size, uint32_t value);
    // Codec registers to power-on values, status clear; presence and timing are kept.
    void Reset();

    // The codec's registers as the link has left them (a command whose time has come is applied).
    Ac97Codec &Codec(int index);
    // An absent codec never answers: its commands never complete.
    void SetCodecPresent(int index, bool present) { present_[index & 1] = present; }
    // Bits 4 (primary) and 5 (secondary) as the controller reports them in register 0xD0.
    uint8_t PresenceBits() const;
    // Time from a command to its done bit (one frame of the link by default).
    void SetCompletionDelay(Nanoseconds delay) { delay_ = delay; }
    // Commands issued so far (completed or not).
    uint64_t CommandCount() const { return commands_; }
    static constexpr Nanoseconds kDefaultCompletionDelay = 21 * kMicrosecond;

private:
    void Issue();
    void Settle();  // completes the pending command once its time has come

    struct Pending {
        bool active = false;
        int codec = 0;
        uint8_t reg = 0;
        bool read = false;
        uint16_t data = 0;
        Nanoseconds done_at = 0;
    };
    Scheduler &scheduler_;
    Ac97Codec codecs_[2];
    bool present_[2] = {true, true};
    Nanoseconds delay_ = kDefaultCompletionDelay;
    uint8_t status_ = 0;
    uint32_t command_ = 0;
    Pending pending_;
    uint64_t commands_ = 0;
};

}  // namespace machine::card::chips
