#include "dma_engine.h"

#include <algorithm>
#include <cstring>

#include "machine/bus.h"
#include "registers.h"

namespace machine::card {

const DmaBlock kDmaBlocks[kEngineCount] = {
    {"record1", reg::kRecord1Base, reg::kRecord1Base + reg::kBlockSize, reg::kRecord1Base + reg::kBlockPeriod, 2,
     reg::kEngineRecord1, false},
    {"record2", reg::kRecord2Base, reg::kRecord2Base + reg::kBlockSize, reg::kRecord2Base + reg::kBlockPeriod, 2,
     reg::kEngineRecord2, false},
    {"record3", reg::kRecord3Base, reg::kRecord3Base + reg::kBlockSize, reg::kRecord3Base + reg::kBlockPeriod, 2,
     reg::kEngineRecord3, false},
    {"spdif", reg::kSpdifPlayBase, reg::kSpdifPlayBase + reg::kBlockSize, reg::kSpdifPlayBase + reg::kBlockPeriod, 2,
     reg::kEngineSpdifPlay, true},
    {"multichannel", reg::kMultiPlayBase, reg::kMultiPlaySize, reg::kMultiPlayPeriod, 4, reg::kEngineMultiPlay, true},
    {"front", reg::kFrontPlayBase, reg::kFrontPlayBase + reg::kBlockSize, reg::kFrontPlayBase + reg::kBlockPeriod, 2,
     reg::kEngineFrontPlay, true},
};

namespace {
using u128 = unsigned __int128;
constexpr uint64_t kNsPerSecond = kSecond;
}  // namespace

void DmaEngine::SetBase(uint32_t address) {
    base_ = address;
    position_ = 0;
    since_period_ = 0;
    error_ = DmaError::kNone;
}

void DmaEngine::SetSizeRegister(uint32_t value) {
    size_register_ = value;
    if (position_ >= Length()) position_ = 0;
}

void DmaEngine::SetPeriodRegister(uint32_t value) {
    period_register_ = value;
    if (since_period_ >= PeriodLength()) since_period_ = 0;
}

void DmaEngine::Start(Nanoseconds now) {
    if (running_) return;
    running_ = true;
    last_ = now;
    carry_ = 0;
}

void DmaEngine::Stop() { running_ = false; }

void DmaEngine::ResetPosition() {
    position_ = 0;
    since_period_ = 0;
    carry_ = 0;
}

void DmaEngine::Reset() {
    *this = DmaEngine(engine_);
}

unsigned DmaEngine::Advance(Nanoseconds now, const EngineFormat &format, EngineIo &io) {
    if (!running_ || error_ != DmaError::kNone || now <= last_ || format.rate == 0) {
        if (now > last_) last_ = now;
        return 0;
    }
    const u128 due = u128(now - last_) * format.rate + carry_;
    last_ = now;
    const uint64_t frames = uint64_t(due / kNsPerSecond);
    carry_ = uint64_t(due % kNsPerSecond);
    if (frames == 0) return 0;

    const uint64_t length = Length();
    auto *host = static_cast<uint8_t *>(PhysicalMemory::Current().Resolve(base_, size_t(length)));
    if (!host) {
        error_ = DmaError::kBadAddress;
        return 0;
    }
    const uint64_t bytes = frames * format.FrameBytes();
    scratch_.resize(size_t(bytes));
    if (BlockOf(engine_).playback) {
        uint64_t pos = position_;
        for (uint64_t done = 0; done < bytes;) {
            uint64_t chunk = std::min(bytes - done, length - pos);
            std::memcpy(scratch_.data() + done, host + pos, size_t(chunk));
            done += chunk;
            pos = (pos + chunk) % length;
        }
        io.OnPlayed(engine_, scratch_.data(), size_t(bytes), format);
    } else {
        io.OnRecord(engine_, scratch_.data(), size_t(bytes), format);
        uint64_t pos = position_;
        for (uint64_t done = 0; done < bytes;) {
            uint64_t chunk = std::min(bytes - done, length - pos);
            std::memcpy(host + pos, scratch_.data() + done, size_t(chunk));
            done += chunk;
            pos = (pos + chunk) % length;
        }
    }
    position_ = (position_ + bytes) % length;
    since_period_ += bytes;
    const uint64_t period = PeriodLength();
    const unsigned ends = unsigned(std::min<uint64_t>(since_period_ / period, 0xFFFFFFFFu));
    since_period_ %= period;
    return ends;
}

Nanoseconds DmaEngine::NextPeriodEnd(const EngineFormat &format) const {
    if (!running_ || error_ != DmaError::kNone || format.rate == 0 || format.FrameBytes() == 0) return UINT64_MAX;
    const uint64_t left = PeriodLength() - since_period_;
    const uint64_t frames = (left + format.FrameBytes() - 1) / format.FrameBytes();
    const u128 need = u128(frames) * kNsPerSecond - carry_;
    const u128 ns = (need + format.rate - 1) / format.rate;
    const u128 when = u128(last_) + ns;
    return when >= UINT64_MAX ? UINT64_MAX : Nanoseconds(when);
}

}  // namespace machine::card
