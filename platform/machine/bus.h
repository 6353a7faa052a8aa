// What joins the kernel stand-in to the simulated hardware: the I/O port space, physical memory
// that devices reach by DMA, and interrupt lines.
//
// The kernel side (READ_PORT_*, contiguous and common-buffer allocation, interrupt connection)
// calls these; device models register themselves here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace machine {

// A device model that answers a range of I/O ports.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    // size is 1, 2 or 4; offset is relative to the range's base.
    virtual uint32_t PortRead(uint32_t offset, int size) = 0;
    virtual void PortWrite(uint32_t offset, int size, uint32_t value) = 0;
};

class IoSpace {
public:
    static IoSpace &Current();
    void Map(uint32_t base, uint32_t length, PortDevice *device);
    void Unmap(PortDevice *device);
    // Every access costs bus time on the current scheduler. Unmapped ports read as all ones.
    uint32_t Read(uint32_t port, int size);
    void Write(uint32_t port, int size, uint32_t value);
    void Reset();

private:
    struct Range {
        uint32_t length;
        PortDevice *device;
    };
    std::recursive_mutex lock_;
    std::map<uint32_t, Range> ranges_;
};

// Host memory that the machine's devices may reach by physical address.
class PhysicalMemory {
public:
    static PhysicalMemory &Current();
    // Gives the block a physical address (page aligned, never 0) and returns it.
    uint64_t Register(void *host, size_t length);
    void Unregister(void *host);
    // The host address of [physical, physical + length), or nullptr when any of it is not memory.
    void *Resolve(uint64_t physical, size_t length);
    uint64_t PhysicalOf(const void *host);  // 0 when not registered
    void Reset();

private:
    struct Block {
        void *host;
        size_t length;
    };
    std::mutex lock_;
    uint64_t next_ = 0x10000000ull;
    std::map<uint64_t, Block> blocks_;
};

// Level-triggered interrupt lines. A raised line delivers to its connected service routine as an
// event on the scheduler; while the line stays raised after the routine returns, it is delivered
// again (as the hardware would), with a storm guard that reports a routine that never clears it.
class InterruptController {
public:
    static InterruptController &Current();
    using ServiceRoutine = std::function<bool()>;  // returns true when it claimed the interrupt
    void Connect(uint32_t vector, ServiceRoutine isr);
    void Disconnect(uint32_t vector);
    void SetLine(uint32_t vector, bool raised);
    bool IsRaised(uint32_t vector);
    uint64_t DeliveredCount(uint32_t vector);
    void Reset();

private:
    void Deliver(uint32_t vector);
    struct Line {
        ServiceRoutine isr;
        bool raised = false;
        bool delivery_pending = false;
        uint64_t delivered = 0;
        unsigned storm = 0;
    };
    std::recursive_mutex lock_;
    std::map<uint32_t, Line> lines_;
};

}  // namespace machine
