#include "bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "scheduler.h"

namespace machine {

IoSpace &IoSpace::Current() {
    static IoSpace space;
    return space;
}

void IoSpace::Map(uint32_t base, uint32_t length, PortDevice *device) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ranges_[base] = Range{length, device};
}

void IoSpace::Unmap(PortDevice *device) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto it = ranges_.begin(); it != ranges_.end();) {
        if (it->second.device == device)
            it = ranges_.erase(it);
        else
            ++it;
    }
}

uint32_t IoSpace::Read(uint32_t port, int size) {
    Scheduler::Current().ChargeBusAccess();
    PortDevice *device = nullptr;
    uint32_t offset = 0;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto it = ranges_.upper_bound(port);
        if (it != ranges_.begin()) {
            --it;
            if (port - it->first < it->second.length) {
                device = it->second.device;
                offset = port - it->first;
            }
        }
    }
    if (!device) return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    return device->PortRead(offset, size);
}

void IoSpace::Write(uint32_t port, int size, uint32_t value) {
    Scheduler::Current().ChargeBusAccess();
    PortDevice *device = nullptr;
    uint32_t offset = 0;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto it = ranges_.upper_bound(port);
        if (it != ranges_.begin()) {
            --it;
            if (port - it->first < it->second.length) {
                device = it->second.device;
                offset = port - it->first;
            }
        }
    }
    if (device) device->PortWrite(offset, size, value);
}

void IoSpace::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ranges_.clear();
}

PhysicalMemory &PhysicalMemory::Current() {
    static PhysicalMemory memory;
    return memory;
}

namespace {
// A block's pages and the guard page after it, so an overrun never lands in a neighbour.
uint64_t PhysicalSpan(size_t length) { return ((length + 0xFFF) & ~uint64_t(0xFFF)) + 0x1000; }
constexpr uint64_t kFirstPhysical = 0x10000000ull;
constexpr uint64_t kBelow4G = 0x100000000ull;
}  // namespace

uint64_t PhysicalMemory::Register(void *host, size_t length) {
    std::lock_guard<std::mutex> g(lock_);
    const uint64_t span = PhysicalSpan(length);
    uint64_t physical = next_;
    // Addresses are not handed out again while fresh ones below 4 GiB remain, so a device that
    // still uses a freed block's address finds nothing there. Past that, freed ranges are reused
    // (lowest first), as a long-running machine reuses its pages: 32-bit DMA stays served.
    if (physical + span > kBelow4G) {
        physical = kFirstPhysical;
        for (const auto &[start, block] : blocks_) {
            if (physical + span <= start) break;
            physical = std::max(physical, start + PhysicalSpan(block.length));
        }
    } else {
        next_ += span;
    }
    blocks_[physical] = Block{host, length};
    return physical;
}

void PhysicalMemory::Unregister(void *host) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->second.host == host) {
            blocks_.erase(it);
            return;
        }
    }
}

void *PhysicalMemory::Resolve(uint64_t physical, size_t length) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = blocks_.upper_bound(physical);
    if (it == blocks_.begin()) return nullptr;
    --it;
    uint64_t offset = physical - it->first;
    if (offset > it->second.length || length > it->second.length - offset) return nullptr;
    return static_cast<char *>(it->second.host) + offset;
}

uint64_t PhysicalMemory::PhysicalOf(const void *host) {
    std::lock_guard<std::mutex> g(lock_);
    auto p = static_cast<const char *>(host);
    for (auto &[physical, block] : blocks_) {
        auto base = static_cast<const char *>(block.host);
        if (p >= base && p < base + block.length) return physical + uint64_t(p - base);
    }
    return 0;
}

void PhysicalMemory::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    blocks_.clear();
}

InterruptController &InterruptController::Current() {
    static InterruptController controller;
    return controller;
}

void InterruptController::Connect(uint32_t vector, ServiceRoutine isr) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Line &line = lines_[vector];
    line.isr = std::move(isr);
    if (line.raised && !line.delivery_pending) {
        line.delivery_pending = true;
        Scheduler::Current().After(0, [this, vector] { Deliver(vector); });
    }
}

void InterruptController::Disconnect(uint32_t vector) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    lines_[vector].isr = nullptr;
}

void InterruptController::SetLine(uint32_t vector, bool raised) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Line &line = lines_[vector];
    line.raised = raised;
    if (raised && line.isr && !line.delivery_pending) {
        line.delivery_pending = true;
        Scheduler::Current().After(0, [this, vector] { Deliver(vector); });
    }
    if (!raised) line.storm = 0;
}

void InterruptController::Deliver(uint32_t vector) {
    ServiceRoutine isr;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Line &line = lines_[vector];
        line.delivery_pending = false;
        if (!line.raised || !line.isr) return;
        isr = line.isr;
        ++line.delivered;
    }
    isr();
    std::lock_guard<std::recursive_mutex> g(lock_);
    Line &line = lines_[vector];
    if (line.raised && line.isr && !line.delivery_pending) {
        if (++line.storm > 10000) {
            std::fprintf(stderr, "machine: interrupt storm on vector %u: the service routine never clears the line\n",
                         vector);
            std::abort();
        }
        line.delivery_pending = true;
        Scheduler::Current().After(0, [this, vector] { Deliver(vector); });
    }
}

bool InterruptController::IsRaised(uint32_t vector) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return lines_[vector].raised;
}

uint64_t InterruptController::DeliveredCount(uint32_t vector) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return lines_[vector].delivered;
}

void InterruptController::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    lines_.clear();
}

}  // namespace machine
