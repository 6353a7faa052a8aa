// A card on a fresh machine, reached through the I/O space as a driver would.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/bus.h"
#include "machine/card/card.h"
#include "machine/card/registers.h"
#include "machine/scheduler.h"

namespace card_test {

using namespace machine;
using namespace machine::card;

// Host memory the card reaches by DMA; unregistered on destruction.
class DmaBuffer {
public:
    explicit DmaBuffer(size_t length) : bytes_(length) {
        physical_ = PhysicalMemory::Current().Register(bytes_.data(), bytes_.size());
    }
    ~DmaBuffer() { PhysicalMemory::Current().Unregister(bytes_.data()); }
    uint32_t Physical() const { return uint32_t(physical_); }
    size_t Length() const { return bytes_.size(); }
    uint8_t *data() { return bytes_.data(); }
    template <typename T>
    T At(size_t index) const {
        T v;
        std::memcpy(&v, bytes_.data() + index * sizeof(T), sizeof(T));
        return v;
    }
    template <typename T>
    void Put(size_t index, T v) {
        std::memcpy(bytes_.data() + index * sizeof(T), &v, sizeof(T));
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t physical_;
};

class CardTest : public ::testing::Test {
protected:
    explicit CardTest(const BoardDescription &board = DefaultBoard()) : scope_(scheduler_), card_(board) {}
    ~CardTest() override { InterruptController::Current().Disconnect(card_.InterruptVector()); }

    uint32_t Read(uint8_t offset, int size) { return IoSpace::Current().Read(card_.IoBase() + offset, size); }
    uint8_t Read8(uint8_t offset) { return uint8_t(Read(offset, 1)); }
    uint16_t Read16(uint8_t offset) { return uint16_t(Read(offset, 2)); }
    uint32_t Read32(uint8_t offset) { return Read(offset, 4); }
    void Write(uint8_t offset, int size, uint32_t value) {
        IoSpace::Current().Write(card_.IoBase() + offset, size, value);
    }
    void Write8(uint8_t offset, uint8_t value) { Write(offset, 1, value); }
    void Write16(uint8_t offset, uint16_t value) { Write(offset, 2, value); }
    void Write32(uint8_t offset, uint32_t value) { Write(offset, 4, value); }
    // The driver's masked byte write: read, merge, write.
    void SetBits8(uint8_t offset, uint8_t bits) { Write8(offset, Read8(offset) | bits); }
    void ClearBits8(uint8_t offset, uint8_t bits) { Write8(offset, Read8(offset) & ~bits); }
    void SetBits16(uint8_t offset, uint16_t bits) { Write16(offset, Read16(offset) | bits); }
    void ClearBits16(uint8_t offset, uint16_t bits) { Write16(offset, Read16(offset) & ~bits); }

    // Programs the eight-channel engine on buf: e bytes, half-buffer period, as the driver does.
    void ProgramMultichannel(const DmaBuffer &buf, unsigned channels, unsigned rate_index, bool wide) {
        Write8(reg::kMultiChannelPairs, uint8_t(channels / 2 - 1));
        Write8(reg::kPlaybackWidth, wide ? uint8_t(reg::kWidthCode32 << 2) : 0);
        Write8(reg::kDacFormat, uint8_t(rate_index));
        Write32(reg::kMultiPlayBase, buf.Physical());
        Write32(reg::kMultiPlaySize, uint32_t(buf.Length() / 4 - 1));
        Write32(reg::kMultiPlayPeriod, uint32_t(buf.Length() / 8 - 1));
    }

    Scheduler scheduler_;
    ScopedScheduler scope_;
    Card card_;
};

}  // namespace card_test
