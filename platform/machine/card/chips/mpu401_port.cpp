#include "machine/card/chips/mpu401_port.h"

#include <algorithm>

namespace machine::card::chips {

Mpu401Port::Mpu401Port(Scheduler &scheduler, ControllerEvents *events) : scheduler_(scheduler), events_(events) {}

Mpu401Port::~Mpu401Port() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (armed_) scheduler_.Cancel(armed_);
}

bool Mpu401Port::CannotAccept() const { return stuck_ || scheduler_.Now() < tx_busy_until_; }

void Mpu401Port::Settle() {
    const Nanoseconds now = scheduler_.Now();
    while (!arriving_.empty() && arriving_.front().when <= now) {
        if (fifo_.size() < kFifoDepth) fifo_.push_back(arriving_.front().byte);
        else ++overruns_;
        arriving_.pop_front();
        ++arrived_;
    }
}

void Mpu401Port::Arm() {
    if (arriving_.empty()) return;
    const Nanoseconds when = arriving_.front().when;
    if (armed_ && scheduler_.IsPending(armed_)) {
        if (armed_for_ <= when) return;
        scheduler_.Cancel(armed_);
    }
    armed_for_ = when;
    armed_ = scheduler_.At(when, [this] { OnArrival(); });
}

void Mpu401Port::OnArrival() {
    uint64_t announce = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        armed_ = 0;
        Settle();
        // Every byte raises the receive status once, also one the driver already read by polling.
        announce = arrived_ - announced_;
        announced_ = arrived_;
    }
    for (; announce && events_; --announce) events_->LatchStatus(kMpuReceiveStatus);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Arm();
}

void Mpu401Port::Receive(const std::vector<uint8_t> &bytes, Nanoseconds delay) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Nanoseconds when = scheduler_.Now() + delay;
    for (uint8_t b : bytes) {
        // One byte at a time on the wire: a byte cannot arrive before the previous one is in.
        if (any_arrival_) when = std::max(when, last_arrival_ + byte_time_);
        arriving_.push_back({when, b});
        last_arrival_ = when;
        any_arrival_ = true;
    }
    Arm();
}

size_t Mpu401Port::FifoCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Settle();
    return fifo_.size();
}

uint32_t Mpu401Port::Read(uint32_t offset, int size) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Settle();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        uint8_t byte = 0xFF;
        if (at == kMpuData) {
            if (!fifo_.empty()) {
                data_latch_ = fifo_.front();
                fifo_.pop_front();
            }
            byte = data_latch_;
        } else if (at == kMpuStatusCommand) {
            byte = (CannotAccept() ? kMpuCannotAccept : 0) | (fifo_.empty() ? kMpuNoByte : 0);
        }
        value |= uint32_t(byte) << (8 * i);
    }
    return value;
}

void Mpu401Port::Write(uint32_t offset, int size, uint32_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (int i = 0; i < size; ++i) {
        const uint32_t at = offset + i;
        if (!Handles(at)) continue;
        const uint8_t byte = (value >> (8 * i)) & 0xFF;
        if (CannotAccept()) {
            ++lost_writes_;
            continue;
        }
        tx_busy_until_ = scheduler_.Now() + byte_time_;
        if (at == kMpuStatusCommand) {
            if (byte == kMpuCmdReset) {
                Reset();
                if (device_) device_->OnUartReset();
                Receive({kMpuAck}, ack_delay_);
            } else if (byte == kMpuCmdUartMode && !uart_mode_) {
                uart_mode_ = true;
                Receive({kMpuAck}, ack_delay_);
            }
            // In UART mode every command but reset is ignored, as the port does.
            continue;
        }
        if (!uart_mode_) continue;  // outside UART mode data bytes are command parameters nobody takes
        if (sent_.size() == kLogDepth) sent_.pop_front();
        sent_.push_back(byte);
        if (device_) device_->OnUartByte(byte);
    }
}

void Mpu401Port::Reset() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uart_mode_ = false;
    arriving_.clear();
    fifo_.clear();
    last_arrival_ = 0;
    any_arrival_ = false;
    announced_ = arrived_;
    if (armed_) scheduler_.Cancel(armed_);
    armed_ = 0;
}

}  // namespace machine::card::chips
