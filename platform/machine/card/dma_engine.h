// One DMA engine of the controller: its register block, its position in the host buffer and how
// far the virtual clock has moved it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/scheduler.h"

namespace machine::card {

enum class Engine : uint8_t { kRecord1, kRecord2, kRecord3, kSpdifPlay, kMultiPlay, kFrontPlay };
constexpr size_t kEngineCount = 6;

struct DmaBlock {
    const char *name;
    uint8_t address;     // dword register
    uint8_t size;        // size register
    uint8_t period;      // period register
    uint8_t count_bytes; // width of the size and period registers (2 or 4)
    uint8_t bit;         // start, reset, status and mask bit
    bool playback;
};
extern const DmaBlock kDmaBlocks[kEngineCount];
inline const DmaBlock &BlockOf(Engine e) { return kDmaBlocks[size_t(e)]; }

// The size and period registers count dwords less one: the driver programs a buffer of e bytes as
// size e/4 - 1 and its half-buffer period as e/8 - 1.
constexpr uint32_t kDmaUnitBytes = 4;
constexpr uint64_t DmaBufferBytes(uint32_t size_register) { return (uint64_t(size_register) + 1) * kDmaUnitBytes; }
constexpr uint64_t DmaPeriodBytes(uint32_t period_register) { return (uint64_t(period_register) + 1) * kDmaUnitBytes; }

struct EngineFormat {
    uint32_t rate;
    unsigned channels;
    unsigned container_bytes;  // 2 or 4
    unsigned FrameBytes() const { return channels * container_bytes; }
    bool operator==(const EngineFormat &) const = default;
};

enum class DmaError : uint8_t { kNone, kBadAddress };

// What the engine's bytes come from (record) or go to (playback). Bytes are whole frames.
class EngineIo {
public:
    virtual ~EngineIo() = default;
    virtual void OnPlayed(Engine engine, const uint8_t *bytes, size_t length, const EngineFormat &format) = 0;
    virtual void OnRecord(Engine engine, uint8_t *bytes, size_t length, const EngineFormat &format) = 0;
};

class DmaEngine {
public:
    explicit DmaEngine(Engine engine) : engine_(engine) {}

    void SetBase(uint32_t address);
    void SetSizeRegister(uint32_t value);
    void SetPeriodRegister(uint32_t value);
    uint32_t Base() const { return base_; }
    uint32_t CurrentAddress() const { return uint32_t(base_ + position_); }
    uint64_t Length() const { return DmaBufferBytes(size_register_); }
    uint64_t PeriodLength() const { return DmaPeriodBytes(period_register_); }

    void Start(Nanoseconds now);
    void Stop();
    void ResetPosition();
    void Reset();
    bool Running() const { return running_; }
    DmaError Error() const { return error_; }

    // Moves the data due between the last update and now. Returns the number of period ends
    // passed; on an address the machine cannot resolve it stops moving and reports kBadAddress.
    unsigned Advance(Nanoseconds now, const EngineFormat &format, EngineIo &io);
    // When the next period ends at this format, or UINT64_MAX when the engine does not move.
    Nanoseconds NextPeriodEnd(const EngineFormat &format) const;

private:
    Engine engine_;
    uint32_t base_ = 0;
    uint32_t size_register_ = 0;
    uint32_t period_register_ = 0;
    uint64_t position_ = 0;      // bytes from base, below Length()
    uint64_t since_period_ = 0;  // bytes since the last period end
    uint64_t carry_ = 0;         // ns x rate not yet a whole frame (units of 1/1e9 frame)
    Nanoseconds last_ = 0;
    bool running_ = false;
    DmaError error_ = DmaError::kNone;
    std::vector<uint8_t> scratch_;
};

}  // namespace machine::card
