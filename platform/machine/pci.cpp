#include "pci.h"

#include <algorithm>

namespace machine {

PciBus &PciBus::Current() {
    static PciBus bus;
    return bus;
}

void PciBus::Attach(PciFunction *function) {
    std::lock_guard<std::mutex> g(lock_);
    functions_.push_back(function);
}

void PciBus::Detach(PciFunction *function) {
    std::lock_guard<std::mutex> g(lock_);
    functions_.erase(std::remove(functions_.begin(), functions_.end(), function), functions_.end());
}

std::vector<PciFunction *> PciBus::Functions() {
    std::lock_guard<std::mutex> g(lock_);
    return functions_;
}

void PciBus::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    functions_.clear();
}

}  // namespace machine
