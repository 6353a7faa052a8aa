#include "fault_log.h"

#include <cstdio>

namespace machine {

FaultLog &FaultLog::Current() {
    static FaultLog log;
    return log;
}

void FaultLog::Record(std::string what) {
    std::fprintf(stderr, "machine fault: %s\n", what.c_str());
    std::lock_guard<std::mutex> g(lock_);
    entries_.push_back(std::move(what));
}

std::vector<std::string> FaultLog::Entries() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_;
}

std::vector<std::string> FaultLog::Take() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
}

size_t FaultLog::Count() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_.size();
}

void FaultLog::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
}

}  // namespace machine
