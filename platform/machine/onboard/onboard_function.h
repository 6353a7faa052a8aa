// The motherboard's own audio device, of another maker than the card: a PCI audio function with
// its configuration space and nothing behind it that the card's driver knows. Its driver (an
// outside component) moves the sound itself; what it played is kept here, as the device's output.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "machine/pci.h"

namespace machine {

class OnboardFunction : public PciFunction {
public:
    static constexpr uint16_t kVendorId = 0x2E5A;
    static constexpr uint16_t kDeviceId = 0x0A10;

    // Plugs into the current PciBus; out again on destruction.
    OnboardFunction();
    ~OnboardFunction() override;
    OnboardFunction(const OnboardFunction &) = delete;
    OnboardFunction &operator=(const OnboardFunction &) = delete;

    uint32_t ConfigRead(uint32_t offset, int size) override;
    void ConfigWrite(uint32_t offset, int size, uint32_t value) override;
    std::vector<std::string> HardwareIds() override;
    std::string InstanceId() override;
    uint32_t IoBase() override { return 0xC000; }
    uint32_t IoLength() override { return 0x40; }
    uint32_t InterruptVector() override { return 22; }

    // What the device played: interleaved 16-bit frames at `rate` (a new rate or channel count
    // starts the record anew).
    struct Output {
        uint32_t rate = 0;
        unsigned channels = 0;
        std::vector<int16_t> samples;
    };
    void Play(const int16_t *frames, size_t count, uint32_t rate, unsigned channels);
    Output Played() const;

private:
    mutable std::mutex lock_;
    std::array<uint8_t, 256> config_{};
    Output output_;
};

}  // namespace machine
