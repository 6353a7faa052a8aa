// A bounded ring of what the card did, for tests to read (never printed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "machine/scheduler.h"

namespace machine::card {

enum class TraceKind : uint8_t {
    kWrite,        // a: offset, b: size, c: value
    kEngineStart,  // a: engine index
    kEngineStop,   // a: engine index
    kEngineReset,  // a: engine index
    kPeriod,       // a: engine index, b: current address
    kEngineError,  // a: engine index, b: address, c: length
    kIrqLine,      // a: 1 raised, 0 lowered; b: status; c: mask
};

struct TraceEntry {
    Nanoseconds time;
    TraceKind kind;
    uint32_t a, b, c;
};

class TraceRing {
public:
    explicit TraceRing(size_t capacity = 4096) : capacity_(capacity) {}
    void Push(const TraceEntry &entry);
    // Oldest first.
    std::vector<TraceEntry> Snapshot() const;
    void Clear();

private:
    mutable std::mutex lock_;
    size_t capacity_;
    size_t next_ = 0;
    std::vector<TraceEntry> entries_;
};

}  // namespace machine::card
