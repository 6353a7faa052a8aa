// The simulated PCI bus: functions with a 256-byte configuration space.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace machine {

class PciFunction {
public:
    virtual ~PciFunction() = default;
    // offset < 256, size 1, 2 or 4 (naturally aligned accesses only).
    virtual uint32_t ConfigRead(uint32_t offset, int size) = 0;
    virtual void ConfigWrite(uint32_t offset, int size, uint32_t value) = 0;
    // "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssssss&REV_rr" and the shorter forms Windows lists after it.
    virtual std::vector<std::string> HardwareIds() = 0;
    virtual std::string InstanceId() = 0;
    // First I/O port base and length, and the interrupt vector, as Plug and Play assigns them.
    virtual uint32_t IoBase() = 0;
    virtual uint32_t IoLength() = 0;
    virtual uint32_t InterruptVector() = 0;
};

class PciBus {
public:
    static PciBus &Current();
    void Attach(PciFunction *function);
    void Detach(PciFunction *function);
    std::vector<PciFunction *> Functions();
    void Reset();

private:
    std::mutex lock_;
    std::vector<PciFunction *> functions_;
};

}  // namespace machine
