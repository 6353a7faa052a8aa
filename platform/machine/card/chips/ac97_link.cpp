#include "machine/card/chips/ac97_link.h"

namespace machine::card::chips {

namespace {

// Power-on values of the standard mixer registers (muted volumes at 0 dB gain, rates 48 kHz).
struct ResetValue {
    uint8_t address;
    uint16_t value;
};
constexpr ResetValue kResetValues[] = {
    {0x02, 0x8000}, {0x04, 0x8000}, {0x06, 0x8000}, {0x0C, 0x8008}, {0x0E, 0x8008},
    {0x10, 0x8808}, {0x12, 0x8808}, {0x14, 0x8808}, {0x16, 0x8808}, {0x18, 0x8808},
    {0x1C, 0x8000}, {0x1E, 0x8000}, {0x26, 0x000F}, {0x2C, 0xBB80}, {0x2E, 0xBB80},
    {0x30, 0xBB80}, {0x32, 0xBB80},
};
constexpr uint16_t kPowerReadyBits = 0x000F;  // 0x26: sections ready, read-only

}  // namespace

Ac97Codec::Ac97Codec() { Reset(); }

void Ac97Codec::Reset() {
    for (uint16_t &r : regs_) r = 0;
    for (const ResetValue &v : kResetValues) regs_[v.address >> 1] = v.value;
    regs_[0x7C >> 1] = vendor1_;
    regs_[0x7E >> 1] = vendor2_;
}

void Ac97Codec::SetVendorId(uint16_t id1, uint16_t id2) {
    vendor1_ = id1;
    vendor2_ = id2;
    regs_[0x7C >> 1] = id1;
    regs_[0x7E >> 1] = id2;
}

void Ac97Codec::LinkWrite(uint8_t address, uint16_t value) {
    address &= 0x7E;
    ++writes_[address >> 1];
    if (drop_[address >> 1] > 0) {
        --drop_[address >> 1];
        return;
    }
    switch (address) {
    case 0x00: Reset(); return;
    case 0x7C:
    case 0x7E: return;
    case 0x26: value = (value & ~kPowerReadyBits) | kPowerReadyBits; break;
    default: break;
    }
    regs_[address >> 1] = value;
}

Ac97Codec &Ac97Link::Codec(int index) {
    Settle();
    return codecs_[index & 1];
}

uint8_t Ac97Link::PresenceBits() const {
    return (present_[0] ? kAc97PrimaryPresent : 0) | (present_[1] ? kAc97SecondaryPresent : 0);
}

void Ac97Link::Settle() {
    if (!pending_.active || scheduler_.Now() < pending_.done_at) return;
    pending_.active = false;
    Ac97Codec &codec = codecs_[pending_.codec];
    if (pending_.read) {
        command_ = (command_ & 0xFFFF0000u) | codec.LinkRead(pending_.reg);
        status_ |= kAc97ReadDone;
    } else {
        codec.LinkWrite(pending_.reg, pending_.data);
        status_ |= kAc97WriteDone;
    }
}

uint32_t Ac97Link::Read(uint32_t offset, int size) {
    Settle();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        uint8_t byte = 0;
        if (at == kAc97Status) byte = status_;
        else if (at >= kAc97Command && at <= kAc97CommandLast) byte = (command_ >> (8 * (at - kAc97Command))) & 0xFF;
        value |= uint32_t(byte) << (8 * i);
    }
    return value;
}

void Ac97Link::Write(uint32_t offset, int size, uint32_t value) {
    Settle();
    bool issue = false;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (at < kAc97Command || at > kAc97CommandLast) continue;  // the status byte is read-only
        const int shift = 8 * (at - kAc97Command);
        command_ = (command_ & ~(0xFFu << shift)) | (((value >> (8 * i)) & 0xFF) << shift);
        if (at == kAc97CommandLast) issue = true;
    }
    if (issue) Issue();
}

void Ac97Link::Issue() {
    ++commands_;
    // A new command replaces one still in flight and clears both done bits.
    status_ &= ~(kAc97ReadDone | kAc97WriteDone);
    pending_ = Pending{};
    const uint32_t codec = command_ >> 24;
    if (codec > 1 || !present_[codec]) return;  // nobody answers: the command never completes
    pending_.active = true;
    pending_.codec = int(codec);
    pending_.reg = (command_ >> 16) & 0x7F;
    pending_.read = (command_ & kAc97ReadFlag) != 0;
    pending_.data = command_ & 0xFFFF;
    pending_.done_at = scheduler_.Now() + delay_;
    Settle();  // a zero delay completes at once
}

void Ac97Link::Reset() {
    codecs_[0].Reset();
    codecs_[1].Reset();
    status_ = 0;
    command_ = 0;
    pending_ = Pending{};
    commands_ = 0;
}

}  // namespace machine::card::chips
