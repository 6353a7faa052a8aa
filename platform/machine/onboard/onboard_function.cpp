#include "machine/onboard/onboard_function.h"

#include <cstring>

namespace machine {

namespace {

constexpr uint8_t kCfgCommand = 0x04;  // RW word
constexpr uint8_t kCfgInterruptLine = 0x3C;  // RW byte
constexpr uint32_t kClassAudioDevice = 0x040300;

}  // namespace

OnboardFunction::OnboardFunction() {
    auto put16 = [this](uint8_t at, uint16_t v) {
        config_[at] = uint8_t(v);
        config_[at + 1] = uint8_t(v >> 8);
    };
    put16(0x00, kVendorId);
    put16(0x02, kDeviceId);
    put16(kCfgCommand, 0x0006);  // memory space, bus master
    config_[0x08] = 0x02;        // revision
    config_[0x09] = uint8_t(kClassAudioDevice);
    config_[0x0A] = uint8_t(kClassAudioDevice >> 8);
    config_[0x0B] = uint8_t(kClassAudioDevice >> 16);
    put16(0x2C, kVendorId);
    put16(0x2E, 0x1001);
    config_[kCfgInterruptLine] = uint8_t(InterruptVector());
    config_[0x3D] = 1;  // INTA
    PciBus::Current().Attach(this);
}

OnboardFunction::~OnboardFunction() { PciBus::Current().Detach(this); }

uint32_t OnboardFunction::ConfigRead(uint32_t offset, int size) {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t value = 0;
    for (int i = 0; i < size && offset + i < config_.size(); ++i) value |= uint32_t(config_[offset + i]) << (8 * i);
    return value;
}

void OnboardFunction::ConfigWrite(uint32_t offset, int size, uint32_t value) {
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (at == kCfgCommand || at == kCfgCommand + 1u || at == kCfgInterruptLine) config_[at] = uint8_t(value >> (8 * i));
    }
}

std::vector<std::string> OnboardFunction::HardwareIds() {
    return {"PCI\\VEN_2E5A&DEV_0A10&SUBSYS_10012E5A&REV_02", "PCI\\VEN_2E5A&DEV_0A10&SUBSYS_10012E5A",
            "PCI\\VEN_2E5A&DEV_0A10&REV_02", "PCI\\VEN_2E5A&DEV_0A10"};
}

std::string OnboardFunction::InstanceId() { return "3&11583659&0&D8"; }

void OnboardFunction::Play(const int16_t *frames, size_t count, uint32_t rate, unsigned channels) {
    std::lock_guard<std::mutex> g(lock_);
    if (output_.rate != rate || output_.channels != channels) output_ = Output{rate, channels, {}};
    output_.samples.insert(output_.samples.end(), frames, frames + count * channels);
}

OnboardFunction::Output OnboardFunction::Played() const {
    std::lock_guard<std::mutex> g(lock_);
    return output_;
}

}  // namespace machine
