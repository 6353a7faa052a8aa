#include "machine/card/chips/converter_chips.h"

namespace machine::card::chips {

namespace {

size_t RegisterCountOf(ChipKind kind) {
    switch (kind) {
    case ChipKind::kAdc8785: return 128;  // 7-bit register field
    case ChipKind::kDac4396: return 32;   // 5-bit register field
    default: return 256;
    }
}

// Power-on contents where the chip's data sheet values matter to the driver's register image.
std::vector<uint16_t> PowerOnValues(ChipKind kind) {
    switch (kind) {
    case ChipKind::kDac4396:
    case ChipKind::kCodec4245: return {0x05, 0x02, 0x00, 0xFF, 0xFF};
    case ChipKind::kAdc8785: return {0x000, 0x00A, 0x003};
    default: return {};
    }
}

}  // namespace

const char *ChipKindName(ChipKind kind) {
    switch (kind) {
    case ChipKind::kDac1796: return "1796";
    case ChipKind::kDac4398: return "4398";
    case ChipKind::kDac4362: return "4362";
    case ChipKind::kDac4396: return "4396";
    case ChipKind::kCodec4245: return "4245";
    case ChipKind::kAdc8785: return "8785";
    case ChipKind::kClockPll: return "clock";
    case ChipKind::kHdmiFrontEnd: return "hdmi";
    case ChipKind::kRelayBoardLogic: return "relay";
    }
    return "?";
}

ConverterChip::ConverterChip(ChipKind kind, Scheduler &scheduler) : kind_(kind), scheduler_(scheduler) {
    Reset();
}

void ConverterChip::Reset() {
    regs_.assign(RegisterCountOf(kind_), 0);
    std::vector<uint16_t> init = PowerOnValues(kind_);
    for (size_t i = 0; i < init.size(); ++i) regs_[i] = init[i];
    log_.clear();
    ignored_ = 0;
}

void ConverterChip::Store(unsigned reg, uint16_t value) {
    if (reg >= regs_.size()) {
        ++ignored_;
        return;
    }
    regs_[reg] = value;
    if (log_.size() == kLogDepth) log_.pop_front();
    log_.push_back({reg, value, scheduler_.Now()});
}

void ConverterChip::TwoWireWrite(uint8_t reg, const uint8_t *data, int count) {
    // Two-wire converters advance the register pointer after every data byte.
    for (int i = 0; i < count; ++i) Store((reg + i) & 0xFF, data[i]);
}

void ConverterChip::SerialFrame(uint32_t frame, int bits) {
    const uint8_t hi = (frame >> 8) & 0xFF;
    const uint8_t lo = frame & 0xFF;
    switch (kind_) {
    case ChipKind::kDac1796:
    case ChipKind::kRelayBoardLogic:
        if (bits != 16) break;
        // The '1796' takes the register in bits 8-14; bit 15 is the write flag, which its
        // rate frame leaves clear, and the chip latches either form.
        Store(kind_ == ChipKind::kDac1796 ? (hi & 0x7F) : hi, lo);
        return;
    case ChipKind::kDac4396:
        if (bits != 16 || (hi & 0xE0) != kChipAddressBits4396) break;
        Store(hi & 0x1F, lo);
        return;
    case ChipKind::kAdc8785:
        if (bits != 16) break;
        Store((frame >> 9) & 0x7F, frame & 0x1FF);
        return;
    case ChipKind::kDac4362:
    case ChipKind::kCodec4245: {
        const uint8_t address = kind_ == ChipKind::kDac4362 ? kChipAddress4362 : kChipAddress4245;
        if (bits != 24 || ((frame >> 16) & 0xFF) != address) break;
        Store(hi, lo);
        return;
    }
    default: break;
    }
    ++ignored_;
}

}  // namespace machine::card::chips
